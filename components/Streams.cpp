// The memory stream the container hands out, the little-endian writers and the extended float
// of the component stream.
#include "components/Streams.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

void TMemoryStream::SetPosition(int64_t Position) {
    FPosition = std::max<int64_t>(Position, 0);
}

void TMemoryStream::Clear() {
    // Keeping the capacity lets the next extraction refill the same memory.
    FData.resize(0);
    FPosition = 0;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0 || FPosition >= FData.size()) return 0;
    const int64_t N = std::min<int64_t>(Count, FData.size() - FPosition);
    std::memcpy(Buffer, FData.constData() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
}

void TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return;
    const int64_t End = FPosition + Count;
    const int64_t OldSize = FData.size();
    if (End > OldSize) FData.resize(End);
    if (FPosition > OldSize)
        std::memset(FData.data() + OldSize, 0, static_cast<size_t>(FPosition - OldSize));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = End;
}

void AppendLittleInt16(QByteArray& Out, int16_t Value) {
    const auto V = uint16_t(Value);
    const char B[2] = {char(V & 0xFF), char(V >> 8 & 0xFF)};
    Out.append(B, 2);
}

void AppendLittleInt32(QByteArray& Out, int32_t Value) {
    const auto V = uint32_t(Value);
    const char B[4] = {char(V & 0xFF), char(V >> 8 & 0xFF), char(V >> 16 & 0xFF),
                       char(V >> 24 & 0xFF)};
    Out.append(B, 4);
}

QByteArray DoubleToExtended(double Value) {
    const auto Bits = std::bit_cast<uint64_t>(Value);
    const auto Sign = uint16_t((Bits >> 63) << 15);
    const int Exponent = int((Bits >> 52) & 0x7FF);
    const uint64_t Fraction = Bits & ((uint64_t(1) << 52) - 1);
    uint64_t Mantissa = 0;
    int ExtExponent = 0;
    if (Exponent == 0 && Fraction == 0) {
        // zero keeps only its sign
    } else if (Exponent == 0) {
        // A subnormal double is a normal extended: shift its leading one up to the integer bit.
        const int Shift = std::countl_zero(Fraction);
        Mantissa = Fraction << Shift;
        ExtExponent = 16383 + 63 - 1074 - Shift;
    } else if (Exponent == 0x7FF) {
        Mantissa = (uint64_t(1) << 63) | (Fraction << 11);
        ExtExponent = 0x7FFF;
    } else {
        Mantissa = (uint64_t(1) << 63) | (Fraction << 11);
        ExtExponent = Exponent - 1023 + 16383;
    }
    QByteArray Out;
    Out.reserve(10);
    AppendLittleInt32(Out, int32_t(uint32_t(Mantissa)));
    AppendLittleInt32(Out, int32_t(uint32_t(Mantissa >> 32)));
    AppendLittleInt16(Out, int16_t(Sign | uint16_t(ExtExponent)));
    return Out;
}

double ExtendedToDouble(const char* Bytes) {
    const uint64_t Mantissa = LittleUInt64(Bytes);
    const uint16_t Top = LittleUInt16(Bytes + 8);
    const bool Negative = (Top & 0x8000) != 0;
    const int Exponent = Top & 0x7FFF;
    double Value;
    if (Exponent == 0x7FFF) {
        Value = (Mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else if (Mantissa == 0) {
        Value = 0.0;
    } else {
        // The 64-bit mantissa rounds to the nearest double; the scaling is exact unless the
        // value lies below the normal double range.
        Value = std::ldexp(double(Mantissa), Exponent - 16383 - 63);
    }
    return Negative ? -Value : Value;
}
