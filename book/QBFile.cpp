// The book container: opening and closing, the in-memory directory, lookups, extraction by raw
// inflate, and the write mode that appends entries, the directory and the trailer.
#include "book/QBFile.h"

#include "book/QBCompare.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int64_t TrailerSize = 11;
constexpr int64_t InputChunk = int64_t(256) * 1024;
// A read that jumps to another place of the file takes this much first: an entry of a few
// kilobytes then costs no more than its own bytes, while reading on takes whole chunks.
constexpr int64_t JumpChunk = int64_t(8) * 1024;
constexpr qsizetype FirstOutput = qsizetype(64) * 1024;
// No page, picture or sound comes near this; a stream that inflates past it is damaged or
// hostile (deflate expands up to 1032 times) and must not take the reader's memory.
constexpr qsizetype MaxInflated = qsizetype(QBMaxEntrySize);
constexpr const char* NotForWriting = "File is not open for write access";

bool IsRegularFile(int Fd) {
    struct stat St;
    return fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
}

// Advisory locks stand in for share modes: readers share, a writer excludes everyone.
bool LockFile(int Fd, bool Exclusive) {
    if (!IsRegularFile(Fd)) return true;
    while (flock(Fd, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

// A large directory is written once into fresh memory; huge pages save most of the faults.
void AdviseHugePages(char* Data, qsizetype Size) {
    constexpr uintptr_t Huge = 2 << 20;
    const auto Start = reinterpret_cast<uintptr_t>(Data);
    const uintptr_t Begin = (Start + Huge - 1) & ~(Huge - 1);
    const uintptr_t End = (Start + uintptr_t(Size)) & ~(Huge - 1);
    if (End > Begin) madvise(Data + (Begin - Start), End - Begin, MADV_HUGEPAGE);
}

int64_t ReadAt(int Fd, char* Buffer, int64_t Count, int64_t Offset) {
    for (;;) {
        const ssize_t N = pread(Fd, Buffer, size_t(Count), off_t(Offset));
        if (N >= 0 || errno != EINTR) return N;
    }
}

// One raw inflater and a window of the file's bytes, kept across extractions, so that
// neighbouring entries are inflated from one read.
struct TInflater {
    z_stream Inflater{};
    bool InflaterReady = false;
    std::unique_ptr<char[]> Input{new char[InputChunk]};
    int64_t InputStart = 0;
    int64_t InputLength = 0;
    TQBStreamEnd Last; // how the last inflation ended

    TInflater() = default;
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    ~TInflater() {
        if (InflaterReady) inflateEnd(&Inflater);
    }
};

// Inflates the raw deflate stream at Position into Out; an empty Out and C.Last say why it failed.
void InflateAt(int Fd, TInflater& C, int64_t Position, QByteArray& Out) {
    Out.resize(0);
    z_stream& Z = C.Inflater;
    C.Last = {TQBStreamEnd::Unreadable, Position};
    if (!C.InflaterReady) {
        if (inflateInit2(&Z, -15) != Z_OK) return;
        C.InflaterReady = true;
    } else if (inflateReset(&Z) != Z_OK) {
        return;
    }
    Out.resize(std::max(Out.capacity(), FirstOutput));
    int64_t Produced = 0;
    int64_t InputAt = Position; // file offset of the next byte zlib will see
    Z.avail_in = 0;
    for (;;) {
        if (Z.avail_in == 0) {
            if (InputAt < C.InputStart || InputAt >= C.InputStart + C.InputLength) {
                const bool ReadingOn = InputAt == C.InputStart + C.InputLength;
                const int64_t N =
                    ReadAt(Fd, C.Input.get(), ReadingOn ? InputChunk : JumpChunk, InputAt);
                if (N <= 0) {
                    C.InputLength = 0;
                    C.Last = {N == 0 ? TQBStreamEnd::Truncated : TQBStreamEnd::Unreadable, InputAt};
                    break;
                }
                C.InputStart = InputAt;
                C.InputLength = N;
            }
            const int64_t Offset = InputAt - C.InputStart;
            Z.next_in = reinterpret_cast<Bytef*>(C.Input.get() + Offset);
            Z.avail_in = uInt(C.InputLength - Offset);
        }
        if (Produced == Out.size()) {
            if (Out.size() >= MaxInflated) {
                C.Last = {TQBStreamEnd::TooLarge, InputAt};
                break;
            }
            Out.resize(std::min(Out.size() * 2, MaxInflated));
        }
        const int64_t Room = std::min<int64_t>(Out.size() - Produced, 1 << 30);
        Z.next_out = reinterpret_cast<Bytef*>(Out.data() + Produced);
        Z.avail_out = uInt(Room);
        const uInt InBefore = Z.avail_in;
        // Z_FINISH lets zlib skip its window when the stream ends within this call; otherwise it
        // carries on as with Z_NO_FLUSH.
        const int Status = inflate(&Z, Z_FINISH);
        Produced += Room - Z.avail_out;
        InputAt += InBefore - Z.avail_in;
        if (Status == Z_STREAM_END) {
            Out.resize(Produced);
            C.Last = {TQBStreamEnd::Complete, InputAt};
            return;
        }
        if ((Status != Z_OK && Status != Z_BUF_ERROR) ||
            (Status == Z_BUF_ERROR && Z.avail_in != 0 && Z.avail_out != 0)) {
            C.Last = {Status == Z_MEM_ERROR ? TQBStreamEnd::Unreadable : TQBStreamEnd::Damaged,
                      InputAt};
            break;
        }
    }
    Out.resize(0);
}

} // namespace

// The directory keeps records in their file form, one after another in one pool (in read mode
// the inflated directory itself), and finds each by its offset there; a record is checked once,
// when it joins. The folded-name index answers lookups the binary search misses, e.g. in a book
// that another collation sorted, and the duplicate check of the write mode.
struct TQBFile::TDirectory {
    explicit TDirectory(const TNameCollation& Names) : Collation(&Names) {}
    const TNameCollation* Collation;
    QByteArray Pool;
    std::vector<uint32_t> Records; // offset of each record's name length
    // Record index + 1 in the low half, 0 when free; the high half holds the high half of the
    // folded name's hash, so that a probe past another name reads no name from the pool.
    mutable std::vector<uint64_t> Slots;
    mutable bool Indexed = false;
    mutable bool Unique = true; // no two records share a folded name

    struct TView {
        const char* Name;
        uint32_t NameLength;
        const char* Title;
        uint32_t TitleLength;
        int32_t Position;
    };

    TView At(size_t I) const {
        const char* P = Pool.constData() + Records[I];
        TView V;
        V.NameLength = uint32_t(LittleInt32(P));
        V.Name = P + 4;
        V.TitleLength = uint32_t(LittleInt32(V.Name + V.NameLength));
        V.Title = V.Name + V.NameLength + 4;
        V.Position = LittleInt32(V.Title + V.TitleLength);
        return V;
    }
    const char* NameOf(size_t I) const { return Pool.constData() + Records[I] + 4; }
    size_t NameLengthOf(size_t I) const {
        return uint32_t(LittleInt32(Pool.constData() + Records[I]));
    }
    static size_t SizeOf(const TView& V) { return 12 + size_t(V.NameLength) + V.TitleLength; }

    int32_t BinarySearch(const QByteArray& Name) const {
        int64_t Low = 0, High = int64_t(Records.size()) - 1;
        while (Low <= High) {
            const int64_t Middle = (Low + High) / 2;
            const int C = CompareNames(NameOf(size_t(Middle)), NameLengthOf(size_t(Middle)),
                                       Name.constData(), size_t(Name.size()), *Collation);
            if (C == 0) return int32_t(Middle);
            if (C < 0)
                Low = Middle + 1;
            else
                High = Middle - 1;
        }
        return -1;
    }

    static uint64_t Fingerprint(uint64_t Hash) { return Hash & ~uint64_t(0xFFFFFFFF); }

    int32_t FindFolded(const QByteArray& Name) const {
        if (!Indexed) BuildIndex();
        const uint64_t Hash = HashFoldedName(Name.constData(), size_t(Name.size()), *Collation);
        const size_t Mask = Slots.size() - 1;
        for (size_t S = Hash & Mask;; S = (S + 1) & Mask) {
            const uint64_t Slot = Slots[S];
            if (Slot == 0) return -1;
            const uint32_t Index = uint32_t(Slot) - 1;
            if (Fingerprint(Slot) == Fingerprint(Hash) &&
                SameTextIgnoreCase(NameOf(Index), NameLengthOf(Index), Name.constData(),
                                   size_t(Name.size()), *Collation))
                return int32_t(Index);
        }
    }

    // Keeps the first record of every folded name.
    void Insert(uint32_t Index, uint64_t Hash) const {
        const size_t Mask = Slots.size() - 1;
        for (size_t S = Hash & Mask;; S = (S + 1) & Mask) {
            const uint64_t Slot = Slots[S];
            if (Slot == 0) {
                Slots[S] = Fingerprint(Hash) | (uint64_t(Index) + 1);
                return;
            }
            const uint32_t Other = uint32_t(Slot) - 1;
            if (Fingerprint(Slot) == Fingerprint(Hash) &&
                SameTextIgnoreCase(NameOf(Other), NameLengthOf(Other), NameOf(Index),
                                   NameLengthOf(Index), *Collation)) {
                Unique = false;
                return;
            }
        }
    }

    uint64_t HashOf(size_t I) const {
        return HashFoldedName(NameOf(I), NameLengthOf(I), *Collation);
    }

    void BuildIndex() const {
        size_t Capacity = 16;
        while (Capacity < Records.size() * 2)
            Capacity *= 2;
        Slots.assign(Capacity, 0);
        Unique = true;
        // The slots of a large directory lie far beyond the caches: each record's slot is
        // fetched while the records before it are inserted.
        constexpr size_t Ahead = 16;
        const size_t Mask = Capacity - 1;
        uint64_t Hashes[Ahead];
        const size_t Count = Records.size();
        for (size_t I = 0; I < std::min(Ahead, Count); ++I) {
            Hashes[I] = HashOf(I);
            __builtin_prefetch(&Slots[Hashes[I] & Mask], 1);
        }
        for (size_t I = 0; I < Count; ++I) {
            const uint64_t Hash = Hashes[I % Ahead];
            if (I + Ahead < Count) {
                Hashes[I % Ahead] = HashOf(I + Ahead);
                __builtin_prefetch(&Slots[Hashes[I % Ahead] & Mask], 1);
            }
            Insert(uint32_t(I), Hash);
        }
        Indexed = true;
    }

    void Add(const QByteArray& Name, const QByteArray& Title, int32_t Position) {
        if (uint64_t(Pool.size()) + 12 + uint64_t(Name.size()) + uint64_t(Title.size()) >
                std::numeric_limits<uint32_t>::max() ||
            Records.size() >= std::numeric_limits<int32_t>::max() / 2)
            throw EQBFileError("The directory of the book is too large");
        Records.push_back(uint32_t(Pool.size()));
        AppendLittleInt32(Pool, int32_t(Name.size()));
        Pool.append(Name);
        AppendLittleInt32(Pool, int32_t(Title.size()));
        Pool.append(Title);
        AppendLittleInt32(Pool, Position);
        if (!Indexed || Records.size() * 2 > Slots.size())
            BuildIndex();
        else
            Insert(uint32_t(Records.size() - 1), HashOf(Records.size() - 1));
    }
};

// Deflate and the file size of the write mode, and the inflater of the read mode.
struct TQBFile::TCodec {
    TInflater In;
    z_stream Deflater{};
    bool DeflaterReady = false;
    std::unique_ptr<char[]> Output;
    int64_t FileSize = 0;

    ~TCodec() {
        if (DeflaterReady) deflateEnd(&Deflater);
    }
};

TQBFile::TQBFile() : FCodec(std::make_unique<TCodec>()), FCollation(&NameCollation()) {}

TQBFile::~TQBFile() {
    try {
        Close();
    } catch (...) {
    }
}

bool TQBFile::IsOpen() const {
    return FStream != nullptr;
}

bool TQBFile::Open(const QString& FileName, int16_t Mode) {
    if (FStream) Close();
    FReading = {};
    bool Result = false;
    try {
        switch (Mode) {
        case 0: {
            // Only a regular file can end with a trailer; opening a pipe would also block.
            if (!QFileInfo(FileName).isFile()) break;
            FMode = 0;
            FStream = std::make_unique<QFile>(FileName);
            if (!FStream->open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
                !LockFile(FStream->handle(), false))
                break;
            Result = ReadTrailer();
            break;
        }
        case 1:
        case -1: {
            FMode = 1;
            FStream = std::make_unique<QFile>(FileName);
            // Truncate only once the lock is held, so that a reader's file is never emptied.
            if (!FStream->open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
                !LockFile(FStream->handle(), true))
                break;
            if (Mode == -1 && FStream->size() != 0 && !FStream->resize(0)) break;
            FCodec->FileSize = FStream->size();
            if (!FStream->isSequential() && !FStream->seek(FCodec->FileSize)) break;
            FList = std::make_unique<TDirectory>(*FCollation);
            FList->BuildIndex();
            Result = true;
            break;
        }
        default:
            break;
        }
    } catch (...) {
        Result = false;
    }
    if (!Result) Release();
    return Result;
}

void TQBFile::Close() {
    std::exception_ptr Failure;
    if (FStream && FMode == 1) {
        try {
            WriteDirectory();
        } catch (...) {
            Failure = std::current_exception();
        }
    }
    Release();
    if (Failure) std::rethrow_exception(Failure);
}

void TQBFile::Release() {
    FStream.reset();
    FCodec->In.InputLength = 0;
    FCodec->FileSize = 0;
    ClearDirectory();
    FBuffer.Clear();
}

void TQBFile::SetCharset(int Charset) {
    FCharset = Charset;
    FCollation = &NameCollation(Charset);
    if (!FList || FList->Collation == FCollation) return;
    FList->Collation = FCollation;
    // The folded-name index and its uniqueness depend on the folding; made again when next asked.
    FList->Indexed = false;
}

void TQBFile::ClearDirectory() {
    FList.reset();
}

bool TQBFile::ReadTrailer() {
    const int64_t Size = FStream->size();
    if (Size < TrailerSize) {
        FReading.Trailer = TQBDirectoryReading::TooShort;
        return false;
    }
    char Trailer[TrailerSize];
    if (ReadAt(FStream->handle(), Trailer, TrailerSize, Size - TrailerSize) != TrailerSize)
        return false;
    if (std::memcmp(Trailer + 8, "QBF", 3) != 0) {
        FReading.Trailer = TQBDirectoryReading::NoMagic;
        return false;
    }
    FCodec->FileSize = Size;
    FVersion = LittleInt32(Trailer + 4);
    FBuffer.Clear();
    const int32_t Position = LittleInt32(Trailer);
    FReading.Trailer = TQBDirectoryReading::Found;
    FReading.TrailerAt = Size - TrailerSize;
    FReading.Position = Position;
    if (Position > 0) return ReadDirectory(Position);
    return true;
}

bool TQBFile::ReadDirectory(int32_t Position) {
    ClearDirectory();
    auto List = std::make_unique<TDirectory>(*FCollation);
    // Room reserved up front is only address space until written, and spares the copies of a
    // growing buffer; directories of repetitive names deflate well beyond 10:1.
    const int64_t Stream = FCodec->FileSize - TrailerSize - Position;
    if (Stream > 0) {
        try {
            List->Pool.reserve(qsizetype(std::min<int64_t>(Stream * 32, 256 << 20)));
            AdviseHugePages(List->Pool.data(), List->Pool.capacity());
        } catch (const std::bad_alloc&) {
        }
    }
    Inflate(Position, List->Pool);
    FReading.Stream = FCodec->In.Last;
    List->Pool.squeeze();
    TByteReader In(List->Pool);
    int32_t RecordCount = 0;
    if (!In.ReadLengthPrefixed(FHeader) || !In.ReadInt32(RecordCount)) return false;
    FReading.HeaderRead = true;
    FReading.Counted = RecordCount;

    // A record takes at least 12 bytes, so a count beyond that is a lie not worth reserving for.
    if (RecordCount > 0)
        List->Records.reserve(size_t(std::min<int64_t>(RecordCount, In.Left() / 12)));
    for (int32_t I = 0; I < RecordCount; ++I) {
        const int64_t Start = In.Position();
        int32_t NameLength = 0, TitleLength = 0;
        if (Start > int64_t(std::numeric_limits<uint32_t>::max()) || !In.ReadInt32(NameLength) ||
            NameLength < 0 || !In.Skip(NameLength) || !In.ReadInt32(TitleLength) ||
            TitleLength < 0 || !In.Skip(TitleLength) || !In.Skip(4))
            break;
        List->Records.push_back(uint32_t(Start));
    }
    FReading.Read = int32_t(List->Records.size());
    if (FReading.Read == RecordCount) FReading.BytesAfterRecords = In.Left();
    FList = std::move(List);
    return true;
}

void TQBFile::Inflate(int64_t Position, QByteArray& Out) {
    InflateAt(FStream->handle(), FCodec->In, Position, Out);
}

TMemoryStream& TQBFile::GetEntryAt(int32_t Position) {
    FBuffer.Clear();
    if (FStream && FMode == 0 && Position >= 0) {
        try {
            Inflate(Position, FBuffer.Data());
        } catch (...) {
            FBuffer.Clear();
            FCodec->In.Last = {TQBStreamEnd::Unreadable, Position};
        }
    }
    FBuffer.SetPosition(0);
    return FBuffer;
}

TMemoryStream& TQBFile::GetEntryAt(int32_t Position, TQBStreamEnd& End) {
    if (!FStream || FMode != 0 || Position < 0 || Position >= FCodec->FileSize) {
        FBuffer.Clear();
        End = {TQBStreamEnd::Outside, std::max<int64_t>(Position, 0)};
        return FBuffer;
    }
    GetEntryAt(Position);
    End = FCodec->In.Last;
    return FBuffer;
}

TMemoryStream& TQBFile::GetEntry(const QByteArray& Name) {
    return GetEntryAt(SearchEntry(Name));
}

int32_t TQBFile::SearchIndex(const QByteArray& Name) const {
    if (!FList) return -1;
    // With every name unique the index gives what the binary search would find, only faster.
    if (FMode == 0 && !(FList->Indexed && FList->Unique)) {
        const int32_t Found = FList->BinarySearch(Name);
        if (Found >= 0) return Found;
    }
    return FList->FindFolded(Name);
}

int32_t TQBFile::SearchEntry(const QByteArray& Name) const {
    const int32_t Index = SearchIndex(Name);
    return Index < 0 ? -1 : FList->At(size_t(Index)).Position;
}

int32_t TQBFile::FindEntry(const QByteArray& Name) const {
    return SearchEntry(Name);
}

bool TQBFile::Exists(const QByteArray& Name) const {
    return FindEntry(Name) >= 0;
}

int32_t TQBFile::Count() const {
    return FList ? int32_t(FList->Records.size()) : 0;
}

TQBFileRecord TQBFile::GetRecord(int32_t Index) const {
    if (Index < 0) throw EQBFileError("List index out of bounds (" + std::to_string(Index) + ")");
    if (Index >= Count()) return {};
    const TDirectory::TView V = FList->At(size_t(Index));
    return {QByteArray(V.Name, V.NameLength), QByteArray(V.Title, V.TitleLength), V.Position};
}

QByteArray TQBFile::GetName(int32_t Index) const {
    if (Index < 0) throw EQBFileError("List index out of bounds (" + std::to_string(Index) + ")");
    if (Index >= Count()) return {};
    return QByteArray(FList->NameOf(size_t(Index)), qsizetype(FList->NameLengthOf(size_t(Index))));
}

QByteArray TQBFile::GetTitle(int32_t Index) const {
    if (Index < 0) throw EQBFileError("List index out of bounds (" + std::to_string(Index) + ")");
    if (Index >= Count()) return {};
    const TDirectory::TView V = FList->At(size_t(Index));
    return QByteArray(V.Title, V.TitleLength);
}

QByteArray TQBFile::GetTitleOf(const QByteArray& Name) const {
    const int32_t Index = SearchIndex(Name);
    return Index < 0 ? QByteArray() : GetTitle(Index);
}

void TQBFile::AddEntry(const QByteArray& Name, const QByteArray& Title, const QByteArray& Data) {
    if (!FStream || FMode != 1) throw EQBFileError(NotForWriting);
    if (FList->FindFolded(Name) >= 0)
        throw EQBFileError("Duplicate entry name: " + Name.toStdString());
    const int32_t Position = EndPosition(Name.constData());
    try {
        DeflateToFile(Data.constData(), Data.size());
    } catch (...) {
        Rewind(Position);
        throw;
    }
    FList->Add(Name, Title, Position);
}

void TQBFile::AddDeflatedEntry(const QByteArray& Name, const QByteArray& Title,
                               const QByteArray& Deflated) {
    if (!FStream || FMode != 1) throw EQBFileError(NotForWriting);
    if (FList->FindFolded(Name) >= 0)
        throw EQBFileError("Duplicate entry name: " + Name.toStdString());
    const int32_t Position = EndPosition(Name.constData());
    try {
        WriteBytes(Deflated.constData(), Deflated.size());
    } catch (...) {
        Rewind(Position);
        throw;
    }
    FList->Add(Name, Title, Position);
}

// Cuts off what a failed entry left, so that the next entry starts where its record will say.
void TQBFile::Rewind(int64_t Position) {
    if (!FStream->isSequential() && FStream->resize(Position)) FStream->seek(Position);
    FCodec->FileSize = FStream->isSequential() ? Position : FStream->size();
}

// Positions are 32-bit, so nothing may start beyond 2 GiB.
int32_t TQBFile::EndPosition(const char* What) const {
    const int64_t At = FCodec->FileSize;
    if (At > std::numeric_limits<int32_t>::max())
        throw EQBFileError(std::string("The book grows past 2 GiB at ") + What);
    return int32_t(At);
}

// Written with the system's own calls: a write that stops part-way (a full disk after 8 KiB)
// reads as a success with no error string through QFile, and errno is all that tells why.
void TQBFile::WriteBytes(const char* Data, int64_t Size) {
    int64_t Done = 0;
    while (Done < Size) {
        const ssize_t N = ::write(FStream->handle(), Data + Done, size_t(Size - Done));
        if (N > 0) {
            Done += N;
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        // A write of nothing without an error would repeat for ever; the disk is as good as full.
        const int Error = N < 0 ? errno : ENOSPC;
        throw EQBFileError(std::string("Cannot write: ") + std::strerror(Error), Error);
    }
    FCodec->FileSize += Size;
}

// Plain raw deflate at the default level and a 32 KiB window, written out in chunks.
void TQBFile::DeflateToFile(const char* Data, int64_t Size) {
    TCodec& C = *FCodec;
    z_stream& Z = C.Deflater;
    if (!C.DeflaterReady) {
        if (deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EQBFileError("Cannot start the compressor");
        C.DeflaterReady = true;
        C.Output.reset(new char[InputChunk]);
    } else if (deflateReset(&Z) != Z_OK) {
        throw EQBFileError("Cannot restart the compressor");
    }
    int64_t Left = Size;
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    for (;;) {
        const uInt Take = uInt(std::min<int64_t>(Left, 1 << 30));
        Z.avail_in = Take;
        Left -= Take;
        const int Flush = Left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int Status;
        do {
            Z.next_out = reinterpret_cast<Bytef*>(C.Output.get());
            Z.avail_out = uInt(InputChunk);
            Status = deflate(&Z, Flush);
            if (Status == Z_STREAM_ERROR) throw EQBFileError("Cannot compress");
            WriteBytes(C.Output.get(), InputChunk - Z.avail_out);
        } while (Z.avail_out == 0);
        if (Flush == Z_FINISH && Status == Z_STREAM_END) return;
    }
}

void TQBFile::WriteDirectory() {
    if (!FStream || FMode != 1) throw EQBFileError(NotForWriting);
    FBuffer.Clear();
    QByteArray& D = FBuffer.Data();
    AppendLittleInt32(D, int32_t(FHeader.size()));
    D.append(FHeader);
    const TDirectory& L = *FList;
    std::vector<uint32_t> Order(L.Records.size());
    std::iota(Order.begin(), Order.end(), 0u);
    std::stable_sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) {
        return CompareNames(L.NameOf(A), L.NameLengthOf(A), L.NameOf(B), L.NameLengthOf(B),
                            *L.Collation) < 0;
    });
    AppendLittleInt32(D, int32_t(L.Records.size()));
    for (uint32_t I : Order)
        D.append(L.Pool.constData() + L.Records[I], qsizetype(TDirectory::SizeOf(L.At(I))));
    FBuffer.SetPosition(0);

    const int32_t DirectoryAt = EndPosition("its directory");
    DeflateToFile(D.constData(), D.size());
    QByteArray Trailer;
    AppendLittleInt32(Trailer, DirectoryAt);
    AppendLittleInt32(Trailer, FVersion);
    Trailer.append("QBF", 3);
    WriteBytes(Trailer.constData(), Trailer.size());
}

struct TQBEntryReader::TState {
    int Fd = -1;
    int64_t FileSize = 0;
    TInflater In;
    QByteArray Buffer;

    ~TState() {
        if (Fd >= 0) close(Fd);
    }
};

TQBEntryReader::TQBEntryReader(const TQBFile& Book) : F(std::make_unique<TState>()) {
    if (Book.FStream && Book.FMode == 0) {
        F->Fd = fcntl(Book.FStream->handle(), F_DUPFD_CLOEXEC, 0);
        F->FileSize = Book.FCodec->FileSize;
    }
}

TQBEntryReader::~TQBEntryReader() = default;

const QByteArray& TQBEntryReader::EntryAt(int32_t Position) {
    F->Buffer.resize(0);
    if (F->Fd >= 0 && Position >= 0 && Position < F->FileSize) {
        try {
            InflateAt(F->Fd, F->In, Position, F->Buffer);
        } catch (...) {
            F->Buffer.resize(0);
        }
    }
    return F->Buffer;
}
