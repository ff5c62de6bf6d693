// Byte streams: the memory stream that the container hands out and the template reader
// consumes, the one bounded little-endian reader over bytes from outside, and the value codes
// and extended float of the component stream.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>

class TMemoryStream {
public:
    const QByteArray& Bytes() const { return FData; }
    const char* Memory() const { return FData.constData(); }
    int64_t Size() const { return FData.size(); }
    int64_t Position() const { return FPosition; }
    void SetPosition(int64_t Position);
    void Clear();
    // Copies up to Count bytes from the position on; returns how many were copied.
    int64_t Read(void* Buffer, int64_t Count);
    void Write(const void* Buffer, int64_t Count);
    QByteArray& Data() { return FData; }

private:
    QByteArray FData;
    int64_t FPosition = 0;
};

// Little-endian integers at a place already known to hold them (a record checked when it was
// read); everything else reads through TByteReader.
inline uint16_t LittleUInt16(const char* P) {
    const auto* B = reinterpret_cast<const uint8_t*>(P);
    return uint16_t(B[0] | B[1] << 8);
}
inline uint32_t LittleUInt32(const char* P) {
    const auto* B = reinterpret_cast<const uint8_t*>(P);
    return uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
}
inline int32_t LittleInt32(const char* P) {
    return int32_t(LittleUInt32(P));
}
inline uint64_t LittleUInt64(const char* P) {
    return uint64_t(LittleUInt32(P)) | uint64_t(LittleUInt32(P + 4)) << 32;
}
void AppendLittleInt16(QByteArray& Out, int16_t Value);
void AppendLittleInt32(QByteArray& Out, int32_t Value);

// The stream's 80-bit extended float: a 64-bit mantissa with its integer bit, then the sign and
// a 15-bit exponent, little-endian. DoubleToExtended holds Value exactly; ExtendedToDouble reads
// 10 bytes known to be there and rounds to the nearest double. Infinities and NaNs keep their
// class both ways.
QByteArray DoubleToExtended(double Value);
double ExtendedToDouble(const char* Bytes);

// Reads little-endian values and byte runs from bytes that came from outside. Every read checks
// what is left first; a read that does not fit returns false and leaves the position where it
// was, so a caller keeps what it read before and decides what the shortfall means.
class TByteReader {
public:
    // A start outside the bytes stands at the nearer end of them.
    TByteReader(const char* Data, int64_t Size, int64_t Position = 0)
        : FData(Data), FSize(std::max<int64_t>(Size, 0)),
          FPos(std::clamp<int64_t>(Position, 0, FSize)) {}
    explicit TByteReader(const QByteArray& Bytes, int64_t Position = 0)
        : TByteReader(Bytes.constData(), Bytes.size(), Position) {}

    int64_t Position() const { return FPos; }
    int64_t Size() const { return FSize; }
    int64_t Left() const { return FPos >= FSize ? 0 : FSize - FPos; }
    bool AtEnd() const { return Left() == 0; }
    bool Has(int64_t Count) const { return Count >= 0 && Count <= Left(); }
    // The bytes from the position on (valid while the underlying bytes are).
    const char* Here() const { return FData + FPos; }
    bool Seek(int64_t Position) {
        if (Position < 0 || Position > FSize) return false;
        FPos = Position;
        return true;
    }
    bool Skip(int64_t Count) {
        if (!Has(Count)) return false;
        FPos += Count;
        return true;
    }

    bool ReadUInt8(uint8_t& Value) {
        if (!PeekUInt8(Value)) return false;
        ++FPos;
        return true;
    }
    // The next byte, leaving the position where it is.
    bool PeekUInt8(uint8_t& Value) const {
        if (!Has(1)) return false;
        Value = uint8_t(FData[FPos]);
        return true;
    }
    bool ReadInt8(int8_t& Value) {
        uint8_t V = 0;
        if (!ReadUInt8(V)) return false;
        Value = int8_t(V);
        return true;
    }
    bool ReadUInt16(uint16_t& Value) {
        if (!Has(2)) return false;
        Value = LittleUInt16(FData + FPos);
        FPos += 2;
        return true;
    }
    bool ReadInt16(int16_t& Value) {
        uint16_t V = 0;
        if (!ReadUInt16(V)) return false;
        Value = int16_t(V);
        return true;
    }
    bool ReadUInt32(uint32_t& Value) {
        if (!Has(4)) return false;
        Value = LittleUInt32(FData + FPos);
        FPos += 4;
        return true;
    }
    bool ReadInt32(int32_t& Value) {
        uint32_t V = 0;
        if (!ReadUInt32(V)) return false;
        Value = int32_t(V);
        return true;
    }
    bool ReadInt64(int64_t& Value) {
        if (!Has(8)) return false;
        Value = int64_t(LittleUInt64(FData + FPos));
        FPos += 8;
        return true;
    }
    // Count bytes copied out.
    bool ReadBytes(int64_t Count, QByteArray& Out) {
        if (!Has(Count)) return false;
        Out = QByteArray(FData + FPos, qsizetype(Count));
        FPos += Count;
        return true;
    }
    // Count bytes as a view into the underlying bytes, for bytes used at once and not kept.
    bool ReadView(int64_t Count, const char*& Begin) {
        if (!Has(Count)) return false;
        Begin = FData + FPos;
        FPos += Count;
        return true;
    }
    // A 32-bit length (refused when negative), then that many bytes.
    bool ReadLengthPrefixed(QByteArray& Out) {
        const int64_t Start = FPos;
        int32_t Length = 0;
        if (!ReadInt32(Length) || Length < 0 || !ReadBytes(Length, Out)) {
            FPos = Start;
            return false;
        }
        return true;
    }

private:
    const char* FData;
    int64_t FSize;
    int64_t FPos;
};

// The type byte in front of every value of a component stream.
enum TValueType : uint8_t {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
};
