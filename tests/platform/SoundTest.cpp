// Wave sounds from memory: decoding, conversion for the device, replacing and stopping.
#include "platform/system/Sound.h"
#include "components/Streams.h"
#include "tests/support/EffectsRecorder.h"
#include "tests/support/Waves.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Checks decoding of wave data and what a player passes to the audio device. The fixture puts a
// recorder in the device's place, so each Play shows up as an entry in Starts with its format and
// bytes, and the recorder's Accepts and Available settle what the pretended device can do. Input
// comes from ramps wrapped in wave headers or from files written by libsndfile. One test at the
// end goes without the recorder and meets the machine's own audio output.
QByteArray Ramp8(int Frames) {
    QByteArray D;
    // The bytes rise by 7 and wrap at 256, so frame 37 holds 259 - 256 = 3. In 256 frames each
    // byte value occurs once.
    for (int I = 0; I < Frames; ++I)
        D.append(char(uint8_t(I * 7)));
    return D;
}

QByteArray Ramp16(int Samples) {
    QByteArray D;
    // Starts at -20000 and rises by 311. Sample 170 would be 32870 and wraps to -32666, so longer
    // ramps cover both signs again and again.
    for (int I = 0; I < Samples; ++I)
        AppendLittleInt16(D, int16_t(I * 311 - 20000));
    return D;
}

// A wave in an encoding that only libsndfile's own writer makes easily.
QByteArray WrittenBySndfile(int Format, int Channels, int Frames) {
    QTemporaryDir Dir;
    const QByteArray Path = Dir.filePath("w.wav").toLocal8Bit();
    // For writing, libsndfile needs rate, channels and format filled in before sf_open.
    SF_INFO Info{};
    Info.samplerate = 11025;
    Info.channels = Channels;
    Info.format = Format;
    SNDFILE* F = sf_open(Path.constData(), SFM_WRITE, &Info);
    // The empty result tells the caller that the file could not be made; the tests assert on it.
    if (!F) return {};
    // Holds interleaved samples, frames times channels, whereas sf_writef_short below counts
    // frames.
    std::vector<short> Samples(size_t(Frames * Channels));
    for (size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = short(8000 * std::sin(double(I) / 9));
    sf_writef_short(F, Samples.data(), Frames);
    // Closing writes out what is still buffered and completes the header, so the file is read only
    // afterwards. It must also be read before Dir goes and takes the file with it.
    sf_close(F);
    QFile File(QString::fromLocal8Bit(Path));
    File.open(QIODevice::ReadOnly);
    return File.readAll();
}

class Sound : public testing::Test {
protected:
    TRecordingEffects Recorder;
    // The order of the members matters: Scope refers to Recorder, and Player is made last and so
    // destroyed first, while the other two still exist.
    TEffectsScope Scope{Recorder};
    TSoundPlayer Player;
};

} // namespace

TEST_F(Sound, WavesDecodeToTheirFrameCount) {
    struct {
        const char* Name;
        QByteArray Wave;
        // Counts frames, not samples: 1400 16-bit samples in stereo are 700 frames, and 150 bytes
        // of 24-bit mono are 50. The last case claims 2000000 bytes but carries 20, which gives 10
        // frames.
        int64_t Frames;
        int Channels;
        int Rate;
    } Cases[] = {
        {"8-bit mono", WaveBytes(1, 8, 1, 11025, Ramp8(1000)), 1000, 1, 11025},
        {"16-bit stereo", WaveBytes(1, 16, 2, 22050, Ramp16(2 * 700)), 700, 2, 22050},
        {"24-bit mono", WaveBytes(1, 24, 1, 44100, QByteArray(3 * 50, '\x10')), 50, 1, 44100},
        {"float mono", WaveBytes(3, 32, 1, 8000, QByteArray(4 * 64, '\0')), 64, 1, 8000},
        {"mu-law mono", WaveBytes(7, 8, 1, 8000, QByteArray(300, '\x7f')), 300, 1, 8000},
        {"A-law stereo", WaveBytes(6, 8, 2, 8000, QByteArray(2 * 40, '\x55')), 40, 2, 8000},
        {"data shorter than its header says", WaveBytes(1, 16, 1, 8000, Ramp16(10), 2000000), 10, 1,
         8000},
    };
    for (const auto& C : Cases) {
        TDecodedWave W;
        // Starts with an error so that the check for None shows DecodeWave writing the value
        // itself.
        TSoundError Error = TSoundError::DeviceFailed;
        ASSERT_TRUE(DecodeWave(C.Wave, W, &Error)) << C.Name;
        EXPECT_EQ(Error, TSoundError::None) << C.Name;
        EXPECT_EQ(W.Frames, C.Frames) << C.Name;
        EXPECT_EQ(W.Channels, C.Channels) << C.Name;
        EXPECT_EQ(W.SampleRate, C.Rate) << C.Name;
        EXPECT_EQ(W.Samples.size(), size_t(C.Frames * C.Channels)) << C.Name;
    }
}

TEST_F(Sound, ImaAdpcmWaveDecodesToAtLeastTheFramesWritten) {
    // The encoder pads its last block, so a few more frames may come back.
    const QByteArray Wave = WrittenBySndfile(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 3000);
    ASSERT_FALSE(Wave.isEmpty());
    TDecodedWave W;
    ASSERT_TRUE(DecodeWave(Wave, W));
    EXPECT_EQ(W.Encoding, SF_FORMAT_IMA_ADPCM);
    EXPECT_GE(W.Frames, 3000);
    EXPECT_LT(W.Frames, 3000 + 1024);
}

TEST_F(Sound, PcmPlaysUnchangedWhenTheDeviceTakesItsFormat) {
    struct {
        const char* Name;
        uint16_t Bits;
        uint16_t Channels;
        QByteArray Data;
        TSampleFormat Sample;
    } Cases[] = {
        {"8-bit", 8, 1, Ramp8(256), TSampleFormat::UInt8},
        {"16-bit", 16, 2, Ramp16(2 * 128), TSampleFormat::Int16},
    };
    for (const auto& C : Cases) {
        // Cleared so that Starts[0] is the sound of this case and not of the one before.
        Recorder.Audio.Starts.clear();
        Player.Play(WaveBytes(1, C.Bits, C.Channels, 22050, C.Data));
        ASSERT_EQ(Recorder.Audio.Starts.size(), 1u) << C.Name;
        const auto& S = Recorder.Audio.Starts[0];
        EXPECT_EQ(S.Format.Sample, C.Sample) << C.Name;
        EXPECT_EQ(S.Format.SampleRate, 22050) << C.Name;
        EXPECT_EQ(S.Format.Channels, C.Channels) << C.Name;
        // Equal bytes show that no rounding or scaling took place. The 8-bit ramp holds all 256
        // values, so a change to a single one would be seen.
        EXPECT_EQ(S.Pcm, C.Data) << C.Name;
        EXPECT_TRUE(Player.IsPlaying()) << C.Name;
        EXPECT_EQ(Player.LastError(), TSoundError::None) << C.Name;
    }
}

TEST_F(Sound, WaveIsConvertedToWhatTheDevicePrefers) {
    // A device that takes only 48 kHz stereo float, as many do.
    Recorder.Audio.Accepts = [](const TPcmFormat& F) {
        return F.SampleRate == 48000 && F.Channels == 2 && F.Sample == TSampleFormat::Float;
    };
    QByteArray Data;
    // A constant level makes the result predictable at any rate: 16384 / 32768 is 0.5, at the
    // edges of the sound as well.
    for (int I = 0; I < 240; ++I)
        AppendLittleInt16(Data, 16384);
    Player.Play(WaveBytes(1, 16, 1, 24000, Data));
    ASSERT_EQ(Recorder.Audio.Starts.size(), 1u);
    const auto& S = Recorder.Audio.Starts[0];
    EXPECT_EQ(S.Format, Recorder.Audio.Preferred);
    EXPECT_EQ(Player.DecodedFrames(), 240);
    // 240 frames at 24000 Hz last as long as 480 at 48000 Hz; two channels of four-byte floats
    // make 3840 bytes.
    ASSERT_EQ(S.Pcm.size(), qsizetype(480 * 2 * sizeof(float)));
    const auto* Samples = reinterpret_cast<const float*>(S.Pcm.constData());
    for (int I = 0; I < 480 * 2; ++I)
        ASSERT_FLOAT_EQ(Samples[I], 0.5f) << I;
}

TEST_F(Sound, SixteenBitFallsBackToAnotherSampleFormatAtItsOwnRate) {
    Recorder.Audio.Accepts = [](const TPcmFormat& F) { return F.Sample == TSampleFormat::Int32; };
    Player.Play(WaveBytes(1, 16, 1, 8000, Ramp16(4)));
    ASSERT_EQ(Recorder.Audio.Starts.size(), 1u);
    const auto& S = Recorder.Audio.Starts[0];
    EXPECT_EQ(S.Format.SampleRate, 8000);
    // Four samples of four bytes each, so neither the rate nor the length has changed.
    ASSERT_EQ(S.Pcm.size(), 16);
    const auto* Samples = reinterpret_cast<const int32_t*>(S.Pcm.constData());
    // Widening moves the 16 bits to the top of the 32: -20000 becomes -1310720000.
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(Samples[I], int32_t(int16_t(I * 311 - 20000)) << 16);
}

TEST_F(Sound, ASecondSoundStopsTheFirst) {
    const QByteArray First = WaveBytes(1, 8, 1, 8000, Ramp8(100));
    const QByteArray Second = WaveBytes(1, 8, 1, 8000, Ramp8(50));
    Player.Play(First);
    // Taken after the first Play, so that only the stop caused by the second is counted.
    const int StopsBefore = Recorder.Audio.Stops;
    Player.Play(Second);
    EXPECT_EQ(Recorder.Audio.Stops, StopsBefore + 1);
    ASSERT_EQ(Recorder.Audio.Starts.size(), 2u);
    EXPECT_EQ(Recorder.Audio.Starts[1].Pcm, Ramp8(50));
    EXPECT_TRUE(Player.IsPlaying());
    EXPECT_EQ(Player.DecodedFrames(), 50);
    Player.Stop();
    EXPECT_FALSE(Player.IsPlaying());
}

TEST_F(Sound, DataThatIsNoWavePlaysNothingAndStopsTheSoundBefore) {
    // Sound that libsndfile can write but that is not in a wave container.
    QByteArray Aiff = WrittenBySndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 100);
    ASSERT_FALSE(Aiff.isEmpty());
    const QByteArray Good = WaveBytes(1, 8, 1, 8000, Ramp8(100));
    struct {
        const char* Name;
        // The AVI case has zero bytes inside its literal and so passes the length 16; without it
        // the array would end at the first zero.
        QByteArray Data;
    } Cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("<html><body>no sound</body></html>")},
        {"header cut short", Good.left(30)},
        {"RIFF of another kind", QByteArray("RIFF\x20\0\0\0AVI LIST", 16) + QByteArray(32, '\0')},
        {"AIFF", Aiff},
        {"unknown encoding", WaveBytes(0x1234, 8, 1, 8000, Ramp8(100))},
        {"no channels", WaveBytes(1, 8, 0, 8000, Ramp8(100))},
        {"zero rate", WaveBytes(1, 16, 1, 0, Ramp16(100))},
    };
    for (const auto& C : Cases) {
        // A good sound plays before each case, so there is something to stop and its 100 decoded
        // frames must fall back to 0.
        Player.Play(Good);
        ASSERT_TRUE(Player.IsPlaying());
        const size_t Starts = Recorder.Audio.Starts.size();
        Player.Play(C.Data);
        EXPECT_EQ(Recorder.Audio.Starts.size(), Starts) << C.Name;
        EXPECT_FALSE(Player.IsPlaying()) << C.Name;
        EXPECT_NE(Player.LastError(), TSoundError::None) << C.Name;
        EXPECT_EQ(Player.DecodedFrames(), 0) << C.Name;
    }
}

TEST_F(Sound, WithoutADeviceNothingIsHeardAndNothingFails) {
    Recorder.Audio.Available = false;
    Player.Play(WaveBytes(1, 16, 1, 8000, Ramp16(100)));
    EXPECT_EQ(Player.LastError(), TSoundError::NoDevice);
    // The wave is decoded even without a device, so the frame count is that of the sound and the
    // error names the device.
    EXPECT_EQ(Player.DecodedFrames(), 100);
    EXPECT_FALSE(Player.IsPlaying());
    EXPECT_TRUE(Recorder.Audio.Starts.empty());
}

TEST(SoundOnTheRealDevice, PlaysOrIsSilentlySkipped) {
    TSoundPlayer Player;
    QByteArray Data;
    // 8000 samples at 8000 Hz last one second, long enough to be still playing when IsPlaying is
    // checked below.
    for (int I = 0; I < 8000; ++I)
        AppendLittleInt16(Data, int16_t(3000 * std::sin(I / 3.0)));
    Player.Play(WaveBytes(1, 16, 1, 8000, Data));
    EXPECT_EQ(Player.DecodedFrames(), 8000);
    // A machine without an audio output, such as a build server, takes this branch and still
    // passes.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_EQ(Player.LastError(), TSoundError::NoDevice);
        EXPECT_FALSE(Player.IsPlaying());
    } else {
        EXPECT_EQ(Player.LastError(), TSoundError::None);
        EXPECT_TRUE(Player.IsPlaying());
    }
    Player.Stop();
    EXPECT_FALSE(Player.IsPlaying());
}
