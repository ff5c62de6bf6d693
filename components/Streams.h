// An in-memory byte stream with a read position: the buffer the container hands out and the
// stream the template reader consumes.
#pragma once

#include <QByteArray>
#include <cstdint>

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
