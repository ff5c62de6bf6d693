// The sound module, qbv-sound.so: wave decoding through libsndfile's virtual I/O over a byte
// array, and the default device through Qt Multimedia's audio sink. Loaded with the first sound;
// it uses nothing of the reader but the interfaces of SoundModule.h.
#include "platform/system/SoundModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// The wave's bytes as a file for libsndfile, with Data borrowed from the caller. Position stays
// between 0 and Size; MemRead relies on that for its copy.
struct TMemoryFile {
    const char* Data;
    sf_count_t Size;
    sf_count_t Position;
};

sf_count_t MemLength(void* User) {
    return static_cast<TMemoryFile*>(User)->Size;
}

// Gives the new position, or -1 for an unknown Whence, an overflowing sum or a place before the
// start; Position is then left as it was.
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
    // A seek past the end stops at the end instead of failing: with Size 100 and Position 40,
    // moving on by 80 gives 100, and the next read returns 0.
    F->Position = std::min(Base + Offset, F->Size);
    return F->Position;
}

sf_count_t MemRead(void* Buffer, sf_count_t Count, void* User) {
    auto* F = static_cast<TMemoryFile*>(User);
    // A negative count must not get as far as the cast to size_t, where it would become a huge
    // length.
    if (Count <= 0) return 0;
    const sf_count_t N = std::min(Count, F->Size - F->Position);
    std::memcpy(Buffer, F->Data + F->Position, size_t(N));
    F->Position += N;
    return N;
}

// The wave is opened for reading only; this fills the write slot of SF_VIRTUAL_IO and reports
// nothing written.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemTell(void* User) {
    return static_cast<TMemoryFile*>(User)->Position;
}

bool Fail(TSoundError* Error, TSoundError Value) {
    if (Error) *Error = Value;
    return false;
}

// 24-bit samples go to Int32, as Int16 would lose their low eight bits. Encodings not named here,
// 16-bit PCM and the ADPCM kinds among them, count as Int16.
TSampleFormat NearestSample(int Encoding) {
    switch (Encoding) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return TSampleFormat::UInt8;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return TSampleFormat::Int32;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return TSampleFormat::Float;
    default:
        return TSampleFormat::Int16;
    }
}

bool Decode(const QByteArray& Wave, TDecodedWave& Out, TSoundError* Error) {
    Out = TDecodedWave();
    if (Error) *Error = TSoundError::None;
    // The callbacks get File's address with each call, so File must outlive Sf: every way out
    // after a successful open closes Sf first.
    TMemoryFile File{Wave.constData(), sf_count_t(Wave.size()), 0};
    SF_VIRTUAL_IO Io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO Info;
    // libsndfile wants the format field to be zero when a file is opened for reading.
    std::memset(&Info, 0, sizeof Info);
    SNDFILE* Sf = Wave.isEmpty() ? nullptr : sf_open_virtual(&Io, SFM_READ, &Info, &File);
    if (!Sf) return Fail(Error, TSoundError::NotAWave);
    // libsndfile reads many containers; the system player takes RIFF waves only.
    const int Major = Info.format & SF_FORMAT_TYPEMASK;
    if (Major != SF_FORMAT_WAV && Major != SF_FORMAT_WAVEX) {
        sf_close(Sf);
        return Fail(Error, TSoundError::NotAWave);
    }
    // Both are needed as positive numbers later: the channel count sizes the block, and the rate
    // is a divisor in the conversion.
    if (Info.channels <= 0 || Info.samplerate <= 0) {
        sf_close(Sf);
        return Fail(Error, TSoundError::Unsupported);
    }
    Out.SampleRate = Info.samplerate;
    Out.Channels = Info.channels;
    Out.Encoding = Info.format & SF_FORMAT_SUBMASK;
    Out.NearestSample = NearestSample(Out.Encoding);
    // The header's frame count is not trusted: read in blocks until the data ends.
    constexpr sf_count_t BlockFrames = 4096;
    std::vector<float> Block(size_t(BlockFrames * Info.channels));
    for (;;) {
        // Counts frames, not samples: a full stereo block is 4096 frames and 8192 floats. Zero
        // ends the loop, so a wave without data succeeds with no frames.
        const sf_count_t Got = sf_readf_float(Sf, Block.data(), BlockFrames);
        if (Got <= 0) break;
        const int64_t Samples = int64_t(Got) * Info.channels;
        // Checked before the block is added, so Samples never holds more than the limit. The limit
        // counts samples over all channels: 2^28 allows 2^27 stereo frames.
        if (int64_t(Out.Samples.size()) + Samples > MaxWaveSamples) {
            sf_close(Sf);
            Out = TDecodedWave();
            return Fail(Error, TSoundError::Unsupported);
        }
        // The last block is usually short; only the part just read is taken, as the rest of Block
        // is left from the read before.
        Out.Samples.insert(Out.Samples.end(), Block.begin(), Block.begin() + Samples);
        Out.Frames += Got;
    }
    sf_close(Sf);
    return true;
}

QAudioFormat::SampleFormat QtSample(TSampleFormat Sample) {
    switch (Sample) {
    case TSampleFormat::UInt8:
        return QAudioFormat::UInt8;
    case TSampleFormat::Int16:
        return QAudioFormat::Int16;
    case TSampleFormat::Int32:
        return QAudioFormat::Int32;
    case TSampleFormat::Float:
        return QAudioFormat::Float;
    default:
        return QAudioFormat::Unknown;
    }
}

// The reverse of QtSample, for the format a device prefers. A format without a counterpart becomes
// Unknown.
TSampleFormat OwnSample(QAudioFormat::SampleFormat Sample) {
    switch (Sample) {
    case QAudioFormat::UInt8:
        return TSampleFormat::UInt8;
    case QAudioFormat::Int16:
        return TSampleFormat::Int16;
    case QAudioFormat::Int32:
        return TSampleFormat::Int32;
    case QAudioFormat::Float:
        return TSampleFormat::Float;
    default:
        return TSampleFormat::Unknown;
    }
}

QAudioFormat QtFormat(const TPcmFormat& Format) {
    QAudioFormat F;
    F.setSampleRate(Format.SampleRate);
    F.setChannelCount(Format.Channels);
    F.setSampleFormat(QtSample(Format.Sample));
    return F;
}

TPcmFormat OwnFormat(const QAudioFormat& Format) {
    if (!Format.isValid()) return {};
    return {Format.sampleRate(), Format.channelCount(), OwnSample(Format.sampleFormat())};
}

// Plays one sound at a time on the default device, which is asked for anew in each call, so a
// change of default counts from the next sound on. The sink pulls from FBuffer, and FBuffer reads
// FPcm in place, so both must stay alive and unchanged while the sink exists.
class TQtAudioOutput : public TAudioOutput {
public:
    bool IsAvailable() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }

    bool IsFormatSupported(const TPcmFormat& Format) const override {
        const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
        return !Device.isNull() && Format.IsValid() && Device.isFormatSupported(QtFormat(Format));
    }

    TPcmFormat PreferredFormat() const override {
        const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
        return Device.isNull() ? TPcmFormat() : OwnFormat(Device.preferredFormat());
    }

    bool Start(const TPcmFormat& Format, const QByteArray& Pcm) override {
        // The old sink and buffer must be gone before FPcm is replaced under them.
        Stop();
        const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
        if (Device.isNull() || !Format.IsValid() || Pcm.isEmpty()) return false;
        FPcm = Pcm;
        FBuffer = std::make_unique<QBuffer>(&FPcm);
        FBuffer->open(QIODevice::ReadOnly);
        FSink = std::make_unique<QAudioSink>(Device, QtFormat(Format));
        QAudioSink* Sink = FSink.get();
        // Idle means the buffer is drained: the sound has ended.
        QObject::connect(Sink, &QAudioSink::stateChanged, Sink, [Sink](QAudio::State State) {
            // Stopping moves the sink on to the stopped state. That calls this function again,
            // where the test for idle lets it pass.
            if (State == QAudio::IdleState) Sink->stop();
        });
        FSink->start(FBuffer.get());
        // QAudioSink::start returns nothing for a given buffer, so a failure shows only in the
        // error and the state. Stop then lets go of the samples too.
        if (FSink->error() != QAudio::NoError || FSink->state() == QAudio::StoppedState) {
            Stop();
            return false;
        }
        return true;
    }

    void Stop() override {
        if (FSink) {
            // Disconnected first, so that stopping does not call the state function. The sink goes
            // before the buffer it reads, and the buffer before its bytes. With nothing playing,
            // this does no harm.
            FSink->disconnect();
            FSink->stop();
            FSink.reset();
        }
        FBuffer.reset();
        FPcm.clear();
    }

    bool IsPlaying() const override {
        // A suspended sound still counts as playing; a drained one does not.
        return FSink &&
               (FSink->state() == QAudio::ActiveState || FSink->state() == QAudio::SuspendedState);
    }

private:
    // Members are destroyed in reverse order, so the sink goes first and the bytes last, as in
    // Stop. Keep this order.
    QByteArray FPcm;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QAudioSink> FSink;
};

class TModule : public TSoundModule {
public:
    bool DecodeWave(const QByteArray& Wave, TDecodedWave& Out, TSoundError* Error) override {
        return Decode(Wave, Out, Error);
    }
    std::unique_ptr<TAudioOutput> NewAudioOutput() override {
        return std::make_unique<TQtAudioOutput>();
    }
};

} // namespace

// C linkage keeps the name unmangled, so that dlsym finds it as SoundModuleEntry spells it. The
// reader casts the void pointer back to TSoundModule, so it must be made from that type and not
// from TModule. The object is static and stays the module's own; nobody deletes it.
extern "C" __attribute__((visibility("default"))) void* qbv_sound_module_1() {
    static TModule Module;
    return static_cast<TSoundModule*>(&Module);
}
