// Wave sounds played from memory: decoded by the sound module (libsndfile), converted to a
// format the sound device takes and played asynchronously through the effects' audio output.
#pragma once

#include "platform/system/Effects.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

enum class TSoundError {
    None,
    NotAWave,    // not a RIFF wave libsndfile can read
    Unsupported, // a wave, but an encoding, rate or size that cannot be played
    NoDevice,    // nothing to play on: silence
    DeviceFailed,
    NoModule, // the sound module could not be loaded: said once, then silence
};

// Far beyond any book's sound, but small enough that a damaged header cannot make us allocate
// the machine away: 2^28 samples are 1 GiB of floats.
constexpr int64_t MaxWaveSamples = int64_t(1) << 28;

// A decoded wave: interleaved samples in [-1, 1].
struct TDecodedWave {
    int SampleRate = 0;
    int Channels = 0;
    int64_t Frames = 0;
    // libsndfile's sub-format (SF_FORMAT_PCM_16, SF_FORMAT_IMA_ADPCM, ...).
    int Encoding = 0;
    // The sample format nearest that encoding.
    TSampleFormat NearestSample = TSampleFormat::Int16;
    std::vector<float> Samples;
};

// Decodes Wave, which is read in place and not kept, loading the sound module unless Wave is
// empty. False (and Error set) when it is no wave that can be played.
bool DecodeWave(const QByteArray& Wave, TDecodedWave& Out, TSoundError* Error = nullptr);

// The format the wave would be played in if the device takes it: its own rate and channels,
// in the sample format nearest its encoding.
TPcmFormat NaturalFormat(const TDecodedWave& Wave);

// Samples converted to Format: sample format, channel count and (by linear interpolation)
// sample rate.
QByteArray ConvertWave(const TDecodedWave& Wave, const TPcmFormat& Format);

class TSoundPlayer {
public:
    // Stops the sound playing, copies Wave and plays it. Data that is no wave, or no device,
    // gives silence and no failure; LastError says which.
    void Play(const QByteArray& Wave);
    void Stop();
    bool IsPlaying() const;

    TSoundError LastError() const { return FLastError; }
    // Of the last Play: frames decoded, and the format handed to the device (invalid when none).
    int64_t DecodedFrames() const { return FDecodedFrames; }
    TPcmFormat OutputFormat() const { return FOutputFormat; }

private:
    TSoundError FLastError = TSoundError::None;
    int64_t FDecodedFrames = 0;
    TPcmFormat FOutputFormat;
};

// The one player of the program: like the system's, one sound at a time.
TSoundPlayer& SoundPlayer();
