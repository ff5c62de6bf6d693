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
    explicit EQBFileError(const std::string& Message, int SystemError = 0)
        : std::runtime_error(Message), FSystemError(SystemError) {}
    // The errno of a failed write ("No space left on device"), so that a caller can tell the
    // system's own reason; 0 for the container's own refusals.
    int SystemError() const { return FSystemError; }

private:
    int FSystemError;
};

// The version this system writes into a book, and the newest one the reader opens.
constexpr int32_t QBFileVersion = 100;
// No page, picture or sound comes near this; a stream that inflates past it is damaged or
// hostile (deflate expands up to 1032 times) and must not take the reader's memory.
constexpr int64_t QBMaxEntrySize = int64_t(1) << 30;

// How one raw deflate stream of the file ended. The reader only needs the bytes (a failure reads
// as empty); tools that judge a book strictly need to know where and why.
struct TQBStreamEnd {
    enum TStatus : uint8_t {
        Complete,   // the final block ended at End
        Outside,    // no stream starts there: not open for reading, or outside the file
        Truncated,  // the file ends before the final block
        Damaged,    // the bytes are no valid deflate data
        TooLarge,   // the stream inflates to more than an entry may hold
        Unreadable, // reading the file or taking memory failed
    };
    TStatus Status = Outside;
    int64_t End = 0; // file offset after the last byte inflated: after the final block if Complete
};

// What the last opening for reading found of the trailer and the directory, beyond the records
// it kept.
struct TQBDirectoryReading {
    enum TTrailer : uint8_t { NotRead, TooShort, NoMagic, Found };
    TTrailer Trailer = NotRead;
    int64_t TrailerAt = 0;         // offset of the trailer, the file size less 11
    int32_t Position = 0;          // the directory position that the trailer gives
    TQBStreamEnd Stream;           // how the directory's stream ended (when Position > 0)
    bool HeaderRead = false;       // the header text and the record count were read
    int32_t Counted = 0;           // the record count that the directory states
    int32_t Read = 0;              // records read before any damage: Count()
    int64_t BytesAfterRecords = 0; // directory bytes after the last counted record, all read
};

struct TQBFileRecord {
    QByteArray Name;
    QByteArray Title;
    int32_t Position = 0;
};

class TQBFile {
    friend class TQBEntryReader;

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
    // A container is used by one thread at a time; TQBEntryReader extracts beside it.
    TMemoryStream& GetEntry(const QByteArray& Name);
    TMemoryStream& GetEntryAt(int32_t Position);
    // As GetEntryAt, and says how the stream ended.
    TMemoryStream& GetEntryAt(int32_t Position, TQBStreamEnd& End);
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
    const TQBDirectoryReading& DirectoryReading() const { return FReading; }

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
    // The character set last given to SetCharset (0 until then): the code page of the book's
    // 8-bit texts.
    int Charset() const { return FCharset; }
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
    int FCharset = 0;
    int32_t FVersion = QBFileVersion;
    QByteArray FHeader;
    TQBDirectoryReading FReading;
};

// Inflates entries of a book open for reading over a handle of its own into a buffer of its
// own, so that several threads may extract at once, one reader each. Make it on the thread that
// uses the container; it reads nothing of the container afterwards and may outlive it.
class TQBEntryReader {
public:
    // Over a container that is not open for reading every entry reads as empty.
    explicit TQBEntryReader(const TQBFile& Book);
    ~TQBEntryReader();
    TQBEntryReader(const TQBEntryReader&) = delete;
    TQBEntryReader& operator=(const TQBEntryReader&) = delete;

    // The bytes of the stream at Position as TQBFile::GetEntryAt gives them (empty when damaged,
    // absent or negative), in the reader's buffer, valid until its next call.
    const QByteArray& EntryAt(int32_t Position);

private:
    struct TState;
    std::unique_ptr<TState> F;
};
