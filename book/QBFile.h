// The book container: raw deflate entries, a compressed directory and the 11-byte trailer that
// ends every book file (or every executable that carries a book).
#pragma once

#include "components/Streams.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

struct TNameCollation;

// Raised by the write paths (a full disk, a duplicate name, writing while open for reading) and
// by GetName/GetTitle with a negative index. Read paths never raise.
class EQBFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TQBFileRecord {
    QByteArray Name;
    QByteArray Title;
    int32_t Position = 0;
};

class TQBFile {
public:
    TQBFile();
    // Closes an open file first; a write error at that point is swallowed, since a destructor
    // cannot report it. Call Close() to see it.
    ~TQBFile();
    TQBFile(const TQBFile&) = delete;
    TQBFile& operator=(const TQBFile&) = delete;

    // Mode 0: read; 1: append a book behind an existing file (or create it); -1: create.
    // Closes an open file first; a failure writing that file's directory raises EQBFileError.
    bool Open(const QString& FileName, int16_t Mode);
    // Writes directory and trailer in write mode; the file is closed even when that fails.
    void Close();

    bool Exists(const QByteArray& Name) const;
    // The one shared extraction buffer, emptied and refilled by every call, positioned at 0.
    TMemoryStream& GetEntry(const QByteArray& Name);
    TMemoryStream& GetEntryAt(int32_t Position);
    int32_t FindEntry(const QByteArray& Name) const;
    int32_t SearchEntry(const QByteArray& Name) const;
    int32_t SearchIndex(const QByteArray& Name) const;
    int32_t Count() const;
    QByteArray GetName(int32_t Index) const;
    QByteArray GetTitle(int32_t Index) const;
    QByteArray GetTitleOf(const QByteArray& Name) const;
    // The whole record; empty past the last one, EQBFileError for a negative index.
    TQBFileRecord GetRecord(int32_t Index) const;
    int32_t Version() const { return FVersion; }
    const QByteArray& Header() const { return FHeader; }
    int16_t Mode() const { return FMode; }
    bool IsOpen() const;

    // Write mode only. Deflates Data, appends the stream at the end of the file and records it.
    // A name that already exists (compared as every lookup compares) raises EQBFileError, as
    // does a failed write, which leaves nothing of the entry in the file.
    void AddEntry(const QByteArray& Name, const QByteArray& Title, const QByteArray& Data);
    // As AddEntry, for a stream that is already raw deflate (written by another encoder).
    void AddDeflatedEntry(const QByteArray& Name, const QByteArray& Title,
                          const QByteArray& Deflated);
    // Names fold by the code page of this Windows character set from now on (the default is
    // Windows-1252): the reader sets it once "|CONFIG", an ASCII name, is read; a writer before
    // it adds entries, so that the directory is sorted as the reader will search it.
    void SetCharset(int Charset);
    void SetHeader(const QByteArray& Header) { FHeader = Header; }
    void SetVersion(int32_t Version) { FVersion = Version; }

private:
    bool ReadTrailer();
    bool ReadDirectory(int32_t Position);
    void WriteDirectory();
    void ClearDirectory();
    void Release();
    void Inflate(int64_t Position, QByteArray& Out);
    int32_t EndPosition(const char* What) const;
    void WriteBytes(const char* Data, int64_t Size);
    void Rewind(int64_t Position);
    void DeflateToFile(const char* Data, int64_t Size);

    struct TDirectory;
    struct TCodec;
    int16_t FMode = 0;
    TMemoryStream FBuffer;
    std::unique_ptr<class QFile> FStream;
    std::unique_ptr<TDirectory> FList;
    std::unique_ptr<TCodec> FCodec;
    const TNameCollation* FCollation;
    int32_t FVersion = 100;
    QByteArray FHeader;
};
