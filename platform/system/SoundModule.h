// What the sound module (qbv-sound.so: Qt Multimedia and libsndfile) gives the reader. The
// module is loaded with the first sound, so that a start that plays none maps neither library
// nor connects to the sound server.
#pragma once

#include "platform/system/Sound.h"

#include <memory>

class TSoundModule {
public:
    // As DecodeWave of Sound.h, which calls this.
    virtual bool DecodeWave(const QByteArray& Wave, TDecodedWave& Out, TSoundError* Error) = 0;
    // The default sound device, asked for when a sound is to play.
    virtual std::unique_ptr<TAudioOutput> NewAudioOutput() = 0;

protected:
    ~TSoundModule() = default;
};

// The module's file, and the entry function that returns its TSoundModule. The number changes
// with the interface, so that a module of another build is refused rather than misread.
inline constexpr char SoundModuleFile[] = "qbv-sound.so";
inline constexpr char SoundModuleEntry[] = "qbv_sound_module_1";

// The module, loaded on the first call; null after one "qbv: ..." line through the effects when
// it cannot be had, and from then on without a word.
TSoundModule* SoundModule();
