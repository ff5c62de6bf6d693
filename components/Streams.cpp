// The memory stream the container hands out: a byte array with a read/write position.
#include "components/Streams.h"

#include <algorithm>
#include <cstring>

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
