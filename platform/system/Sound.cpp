// Wave decoding through libsndfile's virtual I/O over a byte array, conversion and playback.
#include "platform/system/Sound.h"

#include "platform/system/Effects.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Far beyond any book's sound, but small enough that a damaged header cannot make us allocate
// the machine away: 2^28 samples are 1 GiB of floats.
constexpr int64_t MaxSamples = int64_t(1) << 28;

// The byte array that libsndfile reads through the five callbacks below, each of which gets it as
// User. Data is borrowed, so the array must outlive the open SNDFILE. Position stays within 0 and
// Size: it starts at 0, MemSeek clamps it and MemRead moves it by no more than what is left.
struct TMemoryFile {
    const char* Data;
    sf_count_t Size;
    sf_count_t Position;
};

sf_count_t MemLength(void* User) {
    return static_cast<TMemoryFile*>(User)->Size;
}

sf_count_t MemSeek(sf_count_t Offset, int Whence, void* User) {
    auto* F = static_cast<TMemoryFile*>(User);
    sf_count_t Base = 0;
    if (Whence == SEEK_CUR)
        Base = F->Position;
    else if (Whence == SEEK_END)
        Base = F->Size;
    else if (Whence != SEEK_SET)
        return -1;
    // Offsets come from the file's own header: keep the sum from overflowing.
    if ((Offset > 0 && Base > INT64_MAX - Offset) || Base + Offset < 0) return -1;
    // A seek past the end stops at Size, so the subtraction in MemRead cannot go negative. With
    // 100 bytes, a seek to 250 lands on 100 and the next read returns 0.
    F->Position = std::min(Base + Offset, F->Size);
    return F->Position;
}

sf_count_t MemRead(void* Buffer, sf_count_t Count, void* User) {
    auto* F = static_cast<TMemoryFile*>(User);
    if (Count <= 0) return 0;
    // Near the end a read is cut to what remains: with Size 100 and Position 90, a request for 64
    // bytes copies 10.
    const sf_count_t N = std::min(Count, F->Size - F->Position);
    std::memcpy(Buffer, F->Data + F->Position, size_t(N));
    F->Position += N;
    return N;
}

// The wave is opened with SFM_READ only; this fills the write slot of SF_VIRTUAL_IO and reports
// that no bytes were taken.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemTell(void* User) {
    return static_cast<TMemoryFile*>(User)->Position;
}

// Returns false whatever the value, so that DecodeWave can set the error and leave in one
// statement; Error may be null.
bool Fail(TSoundError* Error, TSoundError Value) {
    if (Error) *Error = Value;
    return false;
}

QAudioFormat FormatOf(int Rate, int Channels, QAudioFormat::SampleFormat Sample) {
    QAudioFormat F;
    F.setSampleRate(Rate);
    F.setChannelCount(Channels);
    F.setSampleFormat(Sample);
    return F;
}

// Sample I of output channel C, mixed from the source frame's channels.
float Mixed(const float* Frame, int InChannels, int OutChannels, int C) {
    if (InChannels == OutChannels) return Frame[C];
    // Down to mono the channels are averaged, so the sum cannot exceed full scale: 0.5 and -0.25
    // give 0.125.
    if (OutChannels == 1) {
        float Sum = 0;
        for (int I = 0; I < InChannels; ++I)
            Sum += Frame[I];
        return Sum / float(InChannels);
    }
    // Otherwise the source channels repeat in turn. Mono to stereo puts channel 0 on both sides;
    // six channels to two keep the first two and drop the others.
    return Frame[C % InChannels];
}

// Writes Value in the machine's byte order and moves the caller's pointer past it. The copy
// through memcpy keeps this valid where Out is not aligned for T.
template <typename T> void Put(char*& Out, T Value) {
    std::memcpy(Out, &Value, sizeof Value);
    Out += sizeof Value;
}

void PutSample(char*& Out, float V, QAudioFormat::SampleFormat Format) {
    V = std::clamp(V, -1.0f, 1.0f);
    switch (Format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit samples have their silence at 128: 0.0 gives 128, -1.0 gives 0, and 1.0
        // would give 256, hence the second clamp to 255.
        Put<uint8_t>(Out, uint8_t(std::clamp(std::lround(V * 128.0f) + 128, 0L, 255L)));
        break;
    case QAudioFormat::Int16:
        // Positive full scale is one step beyond the type: 1.0 rounds to 32768 and is cut to
        // 32767.
        Put<int16_t>(Out, int16_t(std::clamp(std::lround(V * 32768.0f), -32768L, 32767L)));
        break;
    case QAudioFormat::Int32:
        // 2147483648 does not fit a long of 32 bits, so this case rounds to long long before it
        // clamps.
        Put<int32_t>(Out, int32_t(std::clamp(std::llround(double(V) * 2147483648.0), -2147483648LL,
                                             2147483647LL)));
        break;
    default:
        Put<float>(Out, V);
        break;
    }
}

} // namespace

// Opens the array through the callbacks, checks container and header, then appends blocks of
// interleaved floats to Out. Sf refers to the local File, so each way out after a successful open
// closes it first. A wave without any frames still returns true, with Frames at 0.
bool DecodeWave(const QByteArray& Wave, TDecodedWave& Out, TSoundError* Error) {
    Out = TDecodedWave();
    if (Error) *Error = TSoundError::None;
    TMemoryFile File{Wave.constData(), sf_count_t(Wave.size()), 0};
    SF_VIRTUAL_IO Io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO Info;
    // For reading, libsndfile wants the format field to be zero before the open; it fills Info in
    // itself.
    std::memset(&Info, 0, sizeof Info);
    SNDFILE* Sf = Wave.isEmpty() ? nullptr : sf_open_virtual(&Io, SFM_READ, &Info, &File);
    if (!Sf) return Fail(Error, TSoundError::NotAWave);
    // libsndfile reads many containers; the system player takes RIFF waves only.
    const int Major = Info.format & SF_FORMAT_TYPEMASK;
    if (Major != SF_FORMAT_WAV && Major != SF_FORMAT_WAVEX) {
        sf_close(Sf);
        return Fail(Error, TSoundError::NotAWave);
    }
    if (Info.channels <= 0 || Info.samplerate <= 0) {
        sf_close(Sf);
        return Fail(Error, TSoundError::Unsupported);
    }
    Out.SampleRate = Info.samplerate;
    Out.Channels = Info.channels;
    Out.Encoding = Info.format & SF_FORMAT_SUBMASK;
    // The header's frame count is not trusted: read in blocks until the data ends.
    constexpr sf_count_t BlockFrames = 4096;
    std::vector<float> Block(size_t(BlockFrames * Info.channels));
    for (;;) {
        // Counts are in frames here, while Block and Out.Samples count single samples: 4096 stereo
        // frames are 8192 floats.
        const sf_count_t Got = sf_readf_float(Sf, Block.data(), BlockFrames);
        if (Got <= 0) break;
        const int64_t Samples = int64_t(Got) * Info.channels;
        // Checked before the block is appended, so Samples never grows beyond the limit. What was
        // read so far is thrown away rather than played cut short.
        if (int64_t(Out.Samples.size()) + Samples > MaxSamples) {
            sf_close(Sf);
            Out = TDecodedWave();
            return Fail(Error, TSoundError::Unsupported);
        }
        Out.Samples.insert(Out.Samples.end(), Block.begin(), Block.begin() + Samples);
        Out.Frames += Got;
    }
    sf_close(Sf);
    return true;
}

QAudioFormat NaturalFormat(const TDecodedWave& Wave) {
    QAudioFormat::SampleFormat Sample = QAudioFormat::Int16;
    switch (Wave.Encoding) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        Sample = QAudioFormat::UInt8;
        break;
    // QAudioFormat has no 24-bit sample format, so such waves go into 32 bits, which lose nothing.
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        Sample = QAudioFormat::Int32;
        break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        Sample = QAudioFormat::Float;
        break;
    // 16-bit PCM and the compressed encodings, ADPCM for one, keep Int16.
    default:
        break;
    }
    return FormatOf(Wave.SampleRate, Wave.Channels, Sample);
}

// Makes each output frame from one source frame, or from a blend of two when the rates differ,
// then mixes the channels and writes the samples in Format. An empty result means that the input
// or Format cannot be used; Play reports it as Unsupported.
QByteArray ConvertWave(const TDecodedWave& Wave, const QAudioFormat& Format) {
    const int InChannels = Wave.Channels;
    const int OutChannels = Format.channelCount();
    const int InRate = Wave.SampleRate;
    const int OutRate = Format.sampleRate();
    if (Wave.Frames <= 0 || InChannels <= 0 || OutChannels <= 0 || InRate <= 0 || OutRate <= 0 ||
        Format.bytesPerSample() <= 0 || int64_t(Wave.Samples.size()) < Wave.Frames * InChannels)
        return {};
    // The product comes before the division to keep precision: 1000 frames from 22050 to 44100 Hz
    // give 2000. A very short wave still yields one frame: 1 * 8000 / 48000 would be 0.
    const int64_t OutFrames =
        InRate == OutRate ? Wave.Frames : std::max<int64_t>(1, Wave.Frames * OutRate / InRate);
    // The conversion may grow the data (rate, channels, sample size); keep it within bounds too.
    if (OutFrames > MaxSamples / OutChannels) return {};
    QByteArray Pcm(qsizetype(OutFrames * OutChannels * Format.bytesPerSample()), Qt::Uninitialized);
    char* Out = Pcm.data();
    const float* In = Wave.Samples.data();
    std::vector<float> Frame(static_cast<size_t>(InChannels));
    for (int64_t I = 0; I < OutFrames; ++I) {
        const float* Source;
        if (InRate == OutRate) {
            Source = In + I * InChannels;
        } else {
            // From 22050 to 44100 Hz, output frame 3 lies at 1.5, halfway between source frames 1
            // and 2. Behind the last source frame B is held at it, so no sample past the end is
            // read.
            const double At = double(I) * InRate / OutRate;
            const int64_t A = std::min<int64_t>(int64_t(At), Wave.Frames - 1);
            const int64_t B = std::min<int64_t>(A + 1, Wave.Frames - 1);
            const float T = float(At - double(A));
            for (int C = 0; C < InChannels; ++C)
                Frame[size_t(C)] = In[A * InChannels + C] * (1 - T) + In[B * InChannels + C] * T;
            Source = Frame.data();
        }
        for (int C = 0; C < OutChannels; ++C)
            PutSample(Out, Mixed(Source, InChannels, OutChannels, C), Format.sampleFormat());
    }
    return Pcm;
}

void TSoundPlayer::Play(const QByteArray& Wave) {
    TAudioOutput& Output = Effects().AudioOutput();
    Output.Stop();
    FDecodedFrames = 0;
    FOutputFormat = QAudioFormat();
    TDecodedWave Decoded;
    // DecodeWave also resets FLastError to None, so an earlier failure does not stay behind.
    if (!DecodeWave(Wave, Decoded, &FLastError)) return;
    FDecodedFrames = Decoded.Frames;
    // A wave without frames plays nothing and counts as no error.
    if (Decoded.Frames == 0) return;
    if (!Output.IsAvailable()) {
        FLastError = TSoundError::NoDevice;
        return;
    }
    // The wave's own format if the device takes it, then the common sample formats at the
    // wave's rate, and last whatever the device prefers.
    const QAudioFormat Natural = NaturalFormat(Decoded);
    QAudioFormat Chosen;
    for (QAudioFormat::SampleFormat Sample :
         {Natural.sampleFormat(), QAudioFormat::Int16, QAudioFormat::Float, QAudioFormat::Int32,
          QAudioFormat::UInt8}) {
        const QAudioFormat Candidate = FormatOf(Decoded.SampleRate, Decoded.Channels, Sample);
        if (Output.IsFormatSupported(Candidate)) {
            Chosen = Candidate;
            break;
        }
    }
    // The preferred format may have another rate and channel count than the wave; ConvertWave
    // bridges both.
    if (!Chosen.isValid()) Chosen = Output.PreferredFormat();
    if (!Chosen.isValid()) {
        FLastError = TSoundError::Unsupported;
        return;
    }
    const QByteArray Pcm = ConvertWave(Decoded, Chosen);
    if (Pcm.isEmpty()) {
        FLastError = TSoundError::Unsupported;
        return;
    }
    // Set before Start, so OutputFormat tells what was tried even when the device fails.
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
