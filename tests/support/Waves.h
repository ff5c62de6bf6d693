// Wave sounds as the files a book carries, written by hand.
#pragma once

#include <QByteArray>
#include <cstdint>

// A RIFF wave: the format chunk as given (Tag 1 is PCM), then Data. DeclaredData, when not
// negative, is written as the data chunk's length instead of the true one.
QByteArray WaveBytes(uint16_t Tag, uint16_t Bits, uint16_t Channels, uint32_t Rate,
                     const QByteArray& Data, int64_t DeclaredData = -1);
// A 16-bit mono PCM wave of Frames samples at 8000 Hz.
QByteArray ToneWave(int Frames);
