// Wave files made in memory for tests.
#include "tests/support/Waves.h"

#include "components/Streams.h"

QByteArray WaveBytes(uint16_t Tag, uint16_t Bits, uint16_t Channels, uint32_t Rate,
                     const QByteArray& Data, int64_t DeclaredData) {
    const uint16_t Align = uint16_t(Channels * Bits / 8);
    QByteArray W("RIFF");
    // 36 counts what follows this field before the samples: 4 for "WAVE", 24 for the format chunk,
    // 8 for the data chunk's head. It uses the true size even when DeclaredData differs.
    AppendLittleInt32(W, int32_t(36 + Data.size()));
    W += "WAVEfmt ";
    AppendLittleInt32(W, 16);
    AppendLittleInt16(W, int16_t(Tag));
    AppendLittleInt16(W, int16_t(Channels));
    AppendLittleInt32(W, int32_t(Rate));
    AppendLittleInt32(W, int32_t(Rate * Align));
    AppendLittleInt16(W, int16_t(Align));
    AppendLittleInt16(W, int16_t(Bits));
    W += "data";
    AppendLittleInt32(W, int32_t(DeclaredData < 0 ? Data.size() : DeclaredData));
    W += Data;
    return W;
}

QByteArray ToneWave(int Frames) {
    QByteArray Samples;
    // A rising ramp from 0 to 15000 that starts again every 16 samples, which is 500 times a
    // second at 8000 Hz.
    for (int I = 0; I < Frames; ++I)
        AppendLittleInt16(Samples, int16_t((I % 16) * 1000));
    return WaveBytes(1, 16, 1, 8000, Samples);
}
