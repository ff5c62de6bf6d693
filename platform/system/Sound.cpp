// Wave decoding through the sound module, conversion for the device and playback.
#include "platform/system/Sound.h"

#include "platform/system/SoundModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Always returns false, so that a caller can set the error and leave in one statement. Error may
// be null when the caller does not ask why.
bool Fail(TSoundError* Error, TSoundError Value) {
    if (Error) *Error = Value;
    return false;
}

// Sample I of output channel C, mixed from the source frame's channels.
float Mixed(const float* Frame, int InChannels, int OutChannels, int C) {
    if (InChannels == OutChannels) return Frame[C];
    // Down to mono, the input channels are averaged rather than summed, so the result stays within
    // their range: 0.8 and 0.4 give 0.6.
    if (OutChannels == 1) {
        float Sum = 0;
        for (int I = 0; I < InChannels; ++I)
            Sum += Frame[I];
        return Sum / float(InChannels);
    }
    // Otherwise the input channels are dealt out in turn: mono to stereo repeats channel 0, stereo
    // to four gives 0, 1, 0, 1, and six to two keeps only channels 0 and 1.
    return Frame[C % InChannels];
}

// Copies bytes instead of writing through a cast pointer, since Out need not be aligned for T. Out
// moves on by the sample's size; the caller must have made room.
template <typename T> void Put(char*& Out, T Value) {
    std::memcpy(Out, &Value, sizeof Value);
    Out += sizeof Value;
}

void PutSample(char*& Out, float V, TSampleFormat Format) {
    // Float waves may hold values beyond full scale; clamped here, they cannot wrap round in the
    // integer formats.
    V = std::clamp(V, -1.0f, 1.0f);
    switch (Format) {
    case TSampleFormat::UInt8:
        // Unsigned samples have their silence at 128: -1 becomes 0, 0 becomes 128, and 1 would be
        // 256, so it is held at 255.
        Put<uint8_t>(Out, uint8_t(std::clamp(std::lround(V * 128.0f) + 128, 0L, 255L)));
        break;
    case TSampleFormat::Int16:
        Put<int16_t>(Out, int16_t(std::clamp(std::lround(V * 32768.0f), -32768L, 32767L)));
        break;
    case TSampleFormat::Int32:
        // Full scale rounds to 2147483648, one more than an int32_t holds, so rounding and
        // clamping are done in long long before the cast.
        Put<int32_t>(Out, int32_t(std::clamp(std::llround(double(V) * 2147483648.0), -2147483648LL,
                                             2147483647LL)));
        break;
    default:
        Put<float>(Out, V);
        break;
    }
}

} // namespace

bool DecodeWave(const QByteArray& Wave, TDecodedWave& Out, TSoundError* Error) {
    Out = TDecodedWave();
    if (Error) *Error = TSoundError::None;
    if (Wave.isEmpty()) return Fail(Error, TSoundError::NotAWave);
    TSoundModule* Module = SoundModule();
    if (!Module) return Fail(Error, TSoundError::NoModule);
    return Module->DecodeWave(Wave, Out, Error);
}

TPcmFormat NaturalFormat(const TDecodedWave& Wave) {
    return {Wave.SampleRate, Wave.Channels, Wave.NearestSample};
}

QByteArray ConvertWave(const TDecodedWave& Wave, const TPcmFormat& Format) {
    const int InChannels = Wave.Channels;
    const int OutChannels = Format.Channels;
    const int InRate = Wave.SampleRate;
    const int OutRate = Format.SampleRate;
    if (Wave.Frames <= 0 || InChannels <= 0 || OutChannels <= 0 || InRate <= 0 || OutRate <= 0 ||
        Format.BytesPerSample() <= 0 || int64_t(Wave.Samples.size()) < Wave.Frames * InChannels)
        return {};
    // 1000 frames at 22050 Hz become 2000 at 44100 Hz. The division rounds down, and a single
    // frame going from 44100 to 8000 Hz would come out as 0, hence the minimum of 1.
    const int64_t OutFrames =
        InRate == OutRate ? Wave.Frames : std::max<int64_t>(1, Wave.Frames * OutRate / InRate);
    // The conversion may grow the data (rate, channels, sample size); keep it within bounds too.
    if (OutFrames > MaxWaveSamples / OutChannels) return {};
    QByteArray Pcm(qsizetype(OutFrames * OutChannels * Format.BytesPerSample()), Qt::Uninitialized);
    char* Out = Pcm.data();
    const float* In = Wave.Samples.data();
    std::vector<float> Frame(static_cast<size_t>(InChannels));
    for (int64_t I = 0; I < OutFrames; ++I) {
        const float* Source;
        if (InRate == OutRate) {
            // At equal rates the source frame is used where it lies, without copying it into
            // Frame.
            Source = In + I * InChannels;
        } else {
            const double At = double(I) * InRate / OutRate;
            const int64_t A = std::min<int64_t>(int64_t(At), Wave.Frames - 1);
            const int64_t B = std::min<int64_t>(A + 1, Wave.Frames - 1);
            const float T = float(At - double(A));
            for (int C = 0; C < InChannels; ++C)
                Frame[size_t(C)] = In[A * InChannels + C] * (1 - T) + In[B * InChannels + C] * T;
            Source = Frame.data();
        }
        for (int C = 0; C < OutChannels; ++C)
            PutSample(Out, Mixed(Source, InChannels, OutChannels, C), Format.Sample);
    }
    return Pcm;
}

void TSoundPlayer::Play(const QByteArray& Wave) {
    TAudioOutput& Output = Effects().AudioOutput();
    // The old sound ends before the new data is looked at, so it stops even when Wave turns out to
    // be unplayable.
    Output.Stop();
    FDecodedFrames = 0;
    FOutputFormat = TPcmFormat();
    TDecodedWave Decoded;
    if (!DecodeWave(Wave, Decoded, &FLastError)) return;
    FDecodedFrames = Decoded.Frames;
    // A wave without frames is no error: LastError stays None and the device is not touched.
    if (Decoded.Frames == 0) return;
    if (!Output.IsAvailable()) {
        FLastError = TSoundError::NoDevice;
        return;
    }
    // The wave's own format if the device takes it, then the common sample formats at the
    // wave's rate, and last whatever the device prefers.
    const TPcmFormat Natural = NaturalFormat(Decoded);
    TPcmFormat Chosen;
    // The wave's own sample format may come up twice; the second question only repeats a refusal.
    // All candidates keep rate and channels, so a match here needs no resampling or mixing.
    for (TSampleFormat Sample : {Natural.Sample, TSampleFormat::Int16, TSampleFormat::Float,
                                 TSampleFormat::Int32, TSampleFormat::UInt8}) {
        const TPcmFormat Candidate{Decoded.SampleRate, Decoded.Channels, Sample};
        if (Output.IsFormatSupported(Candidate)) {
            Chosen = Candidate;
            break;
        }
    }
    // The preferred format may differ in rate and channels as well; ConvertWave then resamples and
    // mixes.
    if (!Chosen.IsValid()) Chosen = Output.PreferredFormat();
    if (!Chosen.IsValid()) {
        FLastError = TSoundError::Unsupported;
        return;
    }
    const QByteArray Pcm = ConvertWave(Decoded, Chosen);
    if (Pcm.isEmpty()) {
        FLastError = TSoundError::Unsupported;
        return;
    }
    // Set before the start, so OutputFormat still tells what was tried when the device fails.
    FOutputFormat = Chosen;
    if (!Output.Start(Chosen, Pcm)) FLastError = TSoundError::DeviceFailed;
}

void TSoundPlayer::Stop() {
    Effects().AudioOutput().Stop();
}

bool TSoundPlayer::IsPlaying() const {
    return Effects().AudioOutput().IsPlaying();
}

TSoundPlayer& SoundPlayer() {
    static TSoundPlayer Player;
    return Player;
}
