// The book container: round trips through the write mode, files damaged in every part, books
// behind a prefix, streams from other deflate encoders, sharing, and write failures.
#include "book/QBCompare.h"
#include "book/QBFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

// Packs Data as one raw deflate stream: the window bits of -15 suppress the zlib header and
// checksum, which the book format does not carry. deflateBound is asked after deflateInit2, so the
// buffer fits the worst case at these settings and a single Z_FINISH call must reach Z_STREAM_END.
// Empty input still yields a short valid stream.
QByteArray RawDeflate(const QByteArray& Data, int Level = 6) {
    z_stream Z{};
    EXPECT_EQ(deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray Out(qsizetype(deflateBound(&Z, uLong(Data.size()))), '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    Z.avail_in = uInt(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = uInt(Out.size());
    EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
    Out.resize(qsizetype(Z.total_out));
    deflateEnd(&Z);
    return Out;
}

// The counterpart of RawDeflate for looking into a written file without going through TQBFile. The
// output buffer is fixed at 1 MiB, so a stream that inflates to more fails the Z_STREAM_END check;
// the data it serves here is an empty directory of 8 bytes.
QByteArray RawInflate(const QByteArray& Data) {
    z_stream Z{};
    EXPECT_EQ(inflateInit2(&Z, -15), Z_OK);
    QByteArray Out(1 << 20, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    Z.avail_in = uInt(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = uInt(Out.size());
    EXPECT_EQ(inflate(&Z, Z_FINISH), Z_STREAM_END);
    Out.resize(qsizetype(Z.total_out));
    inflateEnd(&Z);
    return Out;
}

// Four bytes, least significant first, whatever the byte order of the machine. The value is
// shifted as unsigned so that negative numbers come out in two's complement: 100 gives 64 00 00 00
// and -1 gives ff ff ff ff.
QByteArray Int32(int32_t V) {
    QByteArray B(4, '\0');
    for (int I = 0; I < 4; ++I)
        B[I] = char(uint32_t(V) >> (8 * I) & 0xFF);
    return B;
}

// The last 11 bytes of a book: directory position (4), version (4), magic (3). Tests that cut or
// patch files count on these offsets from the end: -11, -7 and -3. Exactly three bytes of Magic
// are taken, so a replacement needs at least that many.
QByteArray Trailer(int32_t DirectoryPosition, int32_t Version = 100, const char* Magic = "QBF") {
    return Int32(DirectoryPosition) + Int32(Version) + QByteArray(Magic, 3);
}

// One directory record as it lies in the file. Position counts from the start of the file, not
// from the start of the book, and there is no length: a reader learns where an entry ends from its
// deflate stream alone.
struct TRawRecord {
    QByteArray Name;
    QByteArray Title;
    int32_t Position;
};

// Name and title each carry their own length in front, then comes the position. {"a", "A", 0}
// takes 4 + 1 + 4 + 1 + 4 = 14 bytes. Nothing is checked, so negative or far too large positions
// can be put into a test file.
QByteArray RecordBytes(const TRawRecord& R) {
    return Int32(int32_t(R.Name.size())) + R.Name + Int32(int32_t(R.Title.size())) + R.Title +
           Int32(R.Position);
}

// The directory before compression: header length, header, record count, records. A negative Count
// stands for the true number of records, so a directory with a negative count on disk cannot be
// made here and has to be put together from Int32 values by hand.
QByteArray DirectoryBytes(const std::vector<TRawRecord>& Records, int32_t Count = -1,
                          const QByteArray& Header = {}) {
    QByteArray D =
        Int32(int32_t(Header.size())) + Header + Int32(Count < 0 ? int32_t(Records.size()) : Count);
    for (const TRawRecord& R : Records)
        D += RecordBytes(R);
    return D;
}

// Entries in the order given, then the directory exactly as the records list them.
QByteArray BookBytes(const std::vector<std::pair<QByteArray, QByteArray>>& Entries,
                     QByteArray Prefix = {}) {
    std::vector<TRawRecord> Records;
    for (const auto& [Name, Data] : Entries) {
        // The position is the size of the file so far, taken before the stream is appended. With a
        // prefix of 4096 bytes the first entry is recorded at 4096 and the second at 4096 plus the
        // length of the first stream. Titles stay empty.
        Records.push_back({Name, {}, int32_t(Prefix.size())});
        Prefix += RawDeflate(Data);
    }
    // Taken once the entries are in place, since the directory stream starts where the last of
    // them ends.
    const int32_t At = int32_t(Prefix.size());
    return Prefix + RawDeflate(DirectoryBytes(Records)) + Trailer(At);
}

// Repeatable noise: the same size and seed give the same bytes. Such data hardly compresses, so an
// entry made from it takes about its full size in the file, which the tests on truncation and on
// the file size limit depend on.
QByteArray RandomBytes(qsizetype Size, quint32 Seed) {
    QRandomGenerator G(Seed);
    QByteArray B(Size, '\0');
    for (qsizetype I = 0; I < Size; ++I)
        B[I] = char(G.generate() & 0xFF);
    return B;
}

// Reads the file with plain QFile, so what is on disk can be compared without the container's
// help. A file that does not open is recorded as a test failure, but the call still returns, with
// an empty array.
QByteArray ReadAll(const QString& Path) {
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Path.toStdString();
    return F.readAll();
}

// Gives each test its own temporary directory, removed with all its files when the fixture is
// destroyed. Names can therefore repeat between tests, while within one test a second Write to the
// same name replaces the earlier content.
class ContainerTest : public ::testing::Test {
protected:
    QString PathOf(const char* Name) const { return FDir.filePath(Name); }
    QString Write(const char* Name, const QByteArray& Bytes) const {
        QFile F(PathOf(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        // QFile may still hold these bytes in its buffer here; they reach the disk when F is
        // destroyed on return. Callers open the path after Write has come back and so see the
        // whole file.
        F.write(Bytes);
        return PathOf(Name);
    }
    QTemporaryDir FDir;
};

// What is put in and expected back out for one entry. It has no position, as these entries go
// through the container's own writer.
struct TEntry {
    QByteArray Name;
    QByteArray Title;
    QByteArray Data;
};

// Reading and writing share one position. Six bytes are written and the position is set back to 4,
// so a request for 8 bytes yields the 2 that remain. Out starts zeroed, which gives the string
// comparison its terminator.
TEST(MemoryStream, ReadsAndWritesAtItsPosition) {
    TMemoryStream S;
    S.Write("abcdef", 6);
    S.SetPosition(4);
    char Out[8] = {};
    EXPECT_EQ(S.Read(Out, 8), 2) << "a read stops at the end";
    EXPECT_STREQ(Out, "ef");
    EXPECT_EQ(S.Read(Out, 8), 0);
    // The size is 6 here, so writing at 8 leaves a gap at 6 and 7 and the stream grows to 10
    // bytes.
    S.SetPosition(8);
    S.Write("XY", 2); // past the end: the gap reads as zero bytes
    EXPECT_EQ(S.Bytes(), QByteArray("abcdef\0\0XY", 10));
    // A write inside the existing data replaces bytes in place and does not cut off what follows:
    // the size stays at 10.
    S.SetPosition(1);
    S.Write("Q", 1);
    EXPECT_EQ(S.Bytes(), QByteArray("aQcdef\0\0XY", 10));
    S.Clear();
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(S.Position(), 0);
}

// Writes a book with the container and reads it back with a second object. The input covers an
// empty entry, empty titles, data that does not compress, data that compresses very well, and
// names given out of collation order.
TEST_F(ContainerTest, RoundTripKeepsEveryEntryNameTitleAndByte) {
    const std::vector<TEntry> Input = {
        {"index.htm", "Start page", "<html><body>Hello</body></html>"},
        {"|CONFIG", "", "TITLE=Book\r\nCONTENTS=index.htm\r\n"},
        {"empty.txt", "", ""},
        {"noise.bin", "", RandomBytes(700 * 1024, 1)}, // spans several read windows
        {"big.htm", "Big", QByteArray(5 << 20, 'x') + "end"},
        {"Zeta.htm", "Last", "z"},
    };
    {
        TQBFile W;
        // The header is set before Open and must outlast it, since it goes out with the directory
        // when the writer finishes.
        W.SetHeader("made by a test");
        ASSERT_TRUE(W.Open(PathOf("book.qbf"), -1));
        for (const TEntry& E : Input)
            W.AddEntry(E.Name, E.Title, E.Data);
        EXPECT_EQ(W.Count(), int32_t(Input.size()));
    } // the destructor writes the directory
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("book.qbf"), 0));
    EXPECT_EQ(R.Version(), 100);
    EXPECT_EQ(R.Header(), "made by a test");
    ASSERT_EQ(R.Count(), int32_t(Input.size()));
    // The writer was given "index.htm" first, yet the reader lists "|CONFIG" ahead of it: records
    // lie in the file in collation order, which the binary search of later lookups relies on.
    for (int32_t I = 1; I < R.Count(); ++I)
        EXPECT_LT(CompareNames(R.GetName(I - 1), R.GetName(I)), 0) << I;
    for (const TEntry& E : Input) {
        SCOPED_TRACE(E.Name.toStdString());
        EXPECT_TRUE(R.Exists(E.Name));
        EXPECT_EQ(R.GetTitleOf(E.Name), E.Title);
        // A reference to the container's single buffer, not a copy. The next GetEntry overwrites
        // it, so the comparison has to come before the loop moves on.
        const TMemoryStream& S = R.GetEntry(E.Name);
        EXPECT_EQ(S.Position(), 0);
        EXPECT_TRUE(S.Bytes() == E.Data);
    }
}

// Entries of 1000 to 3793 bytes, fetched in an order unrelated to their place in the file, so a
// read must not depend on where the previous one stopped.
TEST_F(ContainerTest, ManySmallEntriesReadInAnyOrder) {
    std::vector<QByteArray> Data;
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(PathOf("many.qbf"), -1));
        for (int I = 0; I < 400; ++I) {
            Data.push_back(RandomBytes(1000 + I * 7, quint32(I)));
            W.AddEntry("e" + QByteArray::number(I), {}, Data.back());
        }
        W.Close();
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("many.qbf"), 0));
    // Starts as 399 down to 0. The first 200 places stay that way and read backwards through 399
    // to 200; the others, 199 to 0, are shuffled with a fixed seed, so a failure repeats. The
    // numbers are those in the names, not record indexes, since "e10" sorts before "e9".
    std::vector<int> Order(Data.size());
    for (size_t I = 0; I < Order.size(); ++I)
        Order[I] = int(Order.size() - 1 - I);
    std::shuffle(Order.begin() + 200, Order.end(), std::mt19937(7));
    for (int I : Order)
        ASSERT_TRUE(R.GetEntry("E" + QByteArray::number(I)).Bytes() == Data[size_t(I)]) << I;
}

TEST_F(ContainerTest, LookupsIgnoreLetterCaseAndMissesReadEmpty) {
    TQBFile W;
    ASSERT_TRUE(W.Open(PathOf("b.qbf"), -1));
    W.AddEntry("|CONFIG", "", "TITLE=x");
    W.AddEntry("a.htm", "A", "aaa");
    W.AddEntry("c.htm", "C", "ccc");
    W.Close();

    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("b.qbf"), 0));
    EXPECT_TRUE(R.Exists("|config"));
    EXPECT_EQ(R.GetEntry("|config").Bytes(), "TITLE=x");
    EXPECT_EQ(R.GetTitleOf("C.HTM"), "C");
    // "|CONFIG" sorts first and has index 0, which leaves 1 for "a.htm". SearchIndex gives the
    // place in the directory, SearchEntry the position in the file; both answer -1 for a name not
    // found.
    EXPECT_EQ(R.SearchIndex("A.htm"), 1);
    EXPECT_EQ(R.FindEntry("a.htm"), R.SearchEntry("A.HTM"));
    // "b.htm" sorts between two records.
    EXPECT_FALSE(R.Exists("b.htm"));
    EXPECT_EQ(R.SearchEntry("b.htm"), -1);
    EXPECT_EQ(R.SearchIndex("b.htm"), -1);
    EXPECT_EQ(R.GetTitleOf("b.htm"), "");
    // Fills the shared buffer with "aaa" first. The miss that follows must empty it, or the caller
    // would get the previous page under the wrong name.
    R.GetEntry("a.htm");
    EXPECT_EQ(R.GetEntry("b.htm").Size(), 0);
}

TEST_F(ContainerTest, SecondGetEntryReusesTheBuffer) {
    Write("b.qbf", BookBytes({{"one", "first entry"}, {"two", "2"}}));
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("b.qbf"), 0));
    TMemoryStream& First = R.GetEntry("one");
    char Skip[3];
    // Moves the position to 3, so that the later check for 0 shows that loading an entry rewinds
    // the stream and does not merely leave it where it was.
    First.Read(Skip, 3);
    TMemoryStream& Second = R.GetEntry("two");
    EXPECT_EQ(&First, &Second);
    EXPECT_EQ(Second.Bytes(), "2");
    EXPECT_EQ(Second.Position(), 0);
}

TEST_F(ContainerTest, IndexPastTheEndIsEmptyAndNegativeIndexRaises) {
    Write("b.qbf", BookBytes({{"one", "1"}}));
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("b.qbf"), 0));
    // Count() is the first index past the end. It is answered with an empty string, while -1
    // raises an error; callers cannot treat the two ends of the range alike.
    EXPECT_EQ(R.GetName(R.Count()), "");
    EXPECT_EQ(R.GetTitle(R.Count()), "");
    for (auto Get : {&TQBFile::GetName, &TQBFile::GetTitle}) {
        try {
            (R.*Get)(-1);
            ADD_FAILURE() << "no error for index -1";
        } catch (const EQBFileError& E) {
            EXPECT_STREQ(E.what(), "List index out of bounds (-1)");
        }
    }
}

TEST_F(ContainerTest, FilesThatAreNoBookDoNotOpen) {
    const QByteArray Entries = RawDeflate("page");
    // Each file is opened by a container that has read a book of version 7: a trailer whose
    // magic does not match leaves the version as it was, a matching one replaces it.
    const struct {
        const char* What;
        QByteArray Bytes;
        int32_t Version; // afterwards
    } Cases[] = {
        {"empty", {}, 7},
        {"shorter than a trailer", QByteArray("0123456789"), 7},
        {"lower-case magic", Entries + Trailer(0, 101, "QBf"), 7},
        {"other magic", Entries + Trailer(0, 101, "ZIP"), 7},
        {"directory not deflate", Entries + QByteArray("\xff\xff\xff\xff", 4) + Trailer(4), 100},
        {"directory shorter than its header length",
         Entries + RawDeflate(Int32(50) + "short") + Trailer(int32_t(Entries.size())), 100},
        {"negative header length",
         Entries + RawDeflate(Int32(-1) + Int32(0)) + Trailer(int32_t(Entries.size())), 100},
        {"no record count",
         Entries + RawDeflate(Int32(2) + "hd") + Trailer(int32_t(Entries.size())), 100},
        {"directory position past the end", Entries + Trailer(1 << 30), 100},
    };
    // Its directory position of 0 means that there is no directory, so this file opens with no
    // records and leaves version 7 in the object.
    const QString Seven = Write("seven.qbf", Entries + Trailer(0, 7));
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TQBFile R;
        ASSERT_TRUE(R.Open(Seven, 0));
        ASSERT_EQ(R.Version(), 7);
        // The same object is opened again on purpose of the state it holds: a failed Open must
        // leave it closed and without records, with the version as the only trace of either file.
        EXPECT_FALSE(R.Open(Write("bad.qbf", Case.Bytes), 0));
        EXPECT_FALSE(R.IsOpen());
        EXPECT_EQ(R.Count(), 0);
        // Asking a closed container for an entry gives an empty stream instead of an error.
        EXPECT_EQ(R.GetEntryAt(0).Size(), 0);
        EXPECT_EQ(R.Version(), Case.Version);
    }
    TQBFile R;
    EXPECT_FALSE(R.Open(PathOf("missing.qbf"), 0));
    EXPECT_FALSE(R.Open(FDir.path(), 0));
    EXPECT_FALSE(R.Open("/dev/zero", 0));
    // Opening a named pipe for reading normally blocks until some process opens it for writing. No
    // writer exists here, so an ordinary open would hang the test run.
    ASSERT_EQ(mkfifo(PathOf("pipe").toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(R.Open(PathOf("pipe"), 0)) << "returns rather than waiting for a writer";
}

TEST_F(ContainerTest, TrailerWithoutDirectoryOpensEmpty) {
    // A position of zero or below counts as "no directory" and is no error, unlike a position past
    // the end of the file, which keeps the book from opening. The version is taken over in either
    // case.
    for (int32_t Position : {0, -1, INT32_MIN}) {
        TQBFile R;
        ASSERT_TRUE(R.Open(Write("b.qbf", RawDeflate("x") + Trailer(Position, 7)), 0)) << Position;
        EXPECT_EQ(R.Count(), 0);
        EXPECT_EQ(R.Version(), 7);
        EXPECT_FALSE(R.Exists("x"));
    }
}

TEST_F(ContainerTest, NewerVersionOpensAndIsReported) {
    QByteArray Book = BookBytes({{"p", "page"}});
    // The version starts 7 bytes before the end: 4 bytes of its own and 3 of magic. It is replaced
    // by the same number of bytes, so the directory position in front of it stays right.
    Book.replace(Book.size() - 7, 4, Int32(101));
    TQBFile R;
    ASSERT_TRUE(R.Open(Write("b.qbf", Book), 0));
    EXPECT_EQ(R.Version(), 101);
    EXPECT_EQ(R.GetEntry("p").Bytes(), "page");
}

TEST_F(ContainerTest, DamagedRecordListKeepsTheRecordsRead) {
    const QByteArray A = RawDeflate("aaa"), B = RawDeflate("bbb");
    const QByteArray Entries = A + B;
    // Two sound records, with "b" placed right behind the stream of "a". The damage in each case
    // starts after them, so they must survive whatever follows.
    const QByteArray Good = RecordBytes({"a", "A", 0}) + RecordBytes({"b", "B", int32_t(A.size())});
    const struct {
        const char* What;
        QByteArray Directory;
    } Cases[] = {
        {"count larger than records", Int32(0) + Int32(9) + Good},
        {"count far larger than records", Int32(0) + Int32(INT32_MAX) + Good},
        {"third name runs past the end", Int32(0) + Int32(3) + Good + Int32(100) + "cc"},
        {"third name length negative", Int32(0) + Int32(3) + Good + Int32(-4) + "cc"},
        {"third title runs past the end",
         Int32(0) + Int32(3) + Good + Int32(1) + "c" + Int32(1000) + "t"},
        {"third position cut short",
         Int32(0) + Int32(3) + Good + RecordBytes({"c", "", 0}).chopped(2)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TQBFile R;
        ASSERT_TRUE(R.Open(
            Write("b.qbf", Entries + RawDeflate(Case.Directory) + Trailer(int32_t(Entries.size()))),
            0));
        ASSERT_EQ(R.Count(), 2);
        EXPECT_EQ(R.GetEntry("a").Bytes(), "aaa");
        EXPECT_EQ(R.GetEntry("B").Bytes(), "bbb");
        EXPECT_EQ(R.GetTitle(1), "B");
        EXPECT_FALSE(R.Exists("c"));
        // The reading report keeps the promised count apart from the records obtained: 9 against 2
        // in the first case, INT32_MAX against 2 in the second. A caller can tell a shortened
        // directory from a complete one by comparing the two, though Open succeeds for both.
        const TQBDirectoryReading& Reading = R.DirectoryReading();
        EXPECT_EQ(Reading.Read, 2);
        EXPECT_GT(Reading.Counted, 2);
        EXPECT_EQ(Reading.BytesAfterRecords, 0) << "only counted once every record was read";
    }
    TQBFile R;
    // Put together by hand because DirectoryBytes would turn -3 into the real count. The two good
    // records are present but go unread, and the book still opens.
    ASSERT_TRUE(R.Open(Write("b.qbf", Entries + RawDeflate(Int32(0) + Int32(-3) + Good) +
                                          Trailer(int32_t(Entries.size()))),
                       0));
    EXPECT_EQ(R.Count(), 0) << "a negative count reads no records";
}

TEST_F(ContainerTest, DamagedEntryReadsEmptyAtZero) {
    const QByteArray Good = RawDeflate("good entry");
    // The lowest bit of 0x07 marks the final block and the next two, both set, give the type 3, so
    // inflating fails on the first byte.
    const QByteArray BadBlockType("\x07\x00\x00", 3); // final block of the reserved type 3
    // A stored block gives its length twice, the second time with every bit inverted. For a LEN of
    // 5 the NLEN would be 0xfffa; here it is 5 again.
    const QByteArray BadStoredLength("\x01\x05\x00\x05\x00hello", 10); // LEN and NLEN disagree
    const QByteArray TooFarBack("\x63\x00\x42\x00", 4); // a match before the first byte
    QByteArray File = Good;
    std::vector<TRawRecord> Records = {{"good", "", 0}};
    for (const auto& [Name, Bytes] : {std::pair<QByteArray, QByteArray>{"badtype", BadBlockType},
                                      {"badstored", BadStoredLength},
                                      {"toofarback", TooFarBack}}) {
        Records.push_back({Name, "", int32_t(File.size())});
        // The padding leaves inflate with input to spare, so a stream fails by its own defect and
        // not because the file ran out.
        File += Bytes + QByteArray(100, '\xff');
    }
    Records.push_back({"negative", "", -5});
    Records.push_back({"pastend", "", 1 << 30});
    // Puts the records in the order the container's writer leaves them in, so the names can be
    // found by binary search.
    std::sort(Records.begin(), Records.end(),
              [](const auto& A, const auto& B) { return CompareNames(A.Name, B.Name) < 0; });
    const int32_t At = int32_t(File.size());
    File += RawDeflate(DirectoryBytes(Records)) + Trailer(At);

    TQBFile R;
    ASSERT_TRUE(R.Open(Write("b.qbf", File), 0));
    for (const char* Name : {"badtype", "badstored", "toofarback", "negative", "pastend"}) {
        SCOPED_TRACE(Name);
        // Loads ten good bytes before every damaged entry. Without this, an entry that failed but
        // left the buffer untouched could pass as empty merely because the one before it was.
        ASSERT_EQ(R.GetEntry("good").Bytes(), "good entry");
        const TMemoryStream& S = R.GetEntry(Name);
        EXPECT_EQ(S.Size(), 0);
        EXPECT_EQ(S.Position(), 0);
    }
    EXPECT_EQ(R.GetEntryAt(-1).Size(), 0);
    EXPECT_EQ(R.GetEntryAt(int32_t(File.size())).Size(), 0);

    // A stream that the end of the file cuts short (random bytes deflate to stored blocks).
    QByteArray Truncated = RawDeflate(RandomBytes(5000, 3));
    // The random data sits in stored blocks, so the cut takes 40 bytes of content. The trailer
    // appended next supplies 11 bytes that inflate takes for content, which still leaves it 29
    // short at the end of the file.
    Truncated.chop(40);
    TQBFile T;
    // There is no directory, but GetEntryAt needs none: it inflates from any position it is given.
    ASSERT_TRUE(T.Open(Write("t.qbf", Truncated + Trailer(0)), 0));
    EXPECT_EQ(T.GetEntryAt(0).Size(), 0);
}

TEST_F(ContainerTest, StrictReadingTellsWhereEachStreamEndedAndWhy) {
    const QByteArray Good = RawDeflate("good entry");
    QByteArray Truncated = RawDeflate(RandomBytes(5000, 3));
    Truncated.chop(40);
    const QByteArray BadBlockType("\x07\x00\x00", 3);
    const QByteArray Directory = RawDeflate(DirectoryBytes({{"good", "", 0}}));
    const int64_t DamagedAt = Good.size();
    // The directory starts after the 3 bytes of the damaged block and its 10 bytes of padding, 13
    // behind DamagedAt. This sum has to follow the layout of WithTrailer below.
    const int32_t DirectoryAt = int32_t(DamagedAt + BadBlockType.size() + 10);
    const QByteArray Junk("junk!");
    // A good stream, a damaged one, the directory, junk, and a stream that the end of the file
    // cuts short (the trailer's bytes read as its last ones).
    const QByteArray WithTrailer = Good + BadBlockType + QByteArray(10, '\xff') + Directory + Junk +
                                   Truncated + Trailer(DirectoryAt);
    TQBFile R;
    ASSERT_TRUE(R.Open(Write("b.qbf", WithTrailer), 0));
    const struct {
        const char* What;
        int32_t Position;
        TQBStreamEnd::TStatus Status;
        int64_t End; // -1: not checked
    } Cases[] = {
        {"complete", 0, TQBStreamEnd::Complete, Good.size()},
        {"directory", DirectoryAt, TQBStreamEnd::Complete, DirectoryAt + Directory.size()},
        {"damaged", int32_t(DamagedAt), TQBStreamEnd::Damaged, -1},
        {"cut short by the end of the file", int32_t(WithTrailer.size() - Truncated.size() - 11),
         TQBStreamEnd::Truncated, WithTrailer.size()},
        {"negative", -1, TQBStreamEnd::Outside, 0},
        {"past the end", int32_t(WithTrailer.size()), TQBStreamEnd::Outside, WithTrailer.size()},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TQBStreamEnd End;
        // This overload also reports how the stream ended. The bytes alone cannot tell a damaged
        // stream from an entry that is really empty, since both give a size of 0.
        const TMemoryStream& S = R.GetEntryAt(Case.Position, End);
        EXPECT_EQ(End.Status, Case.Status);
        // Where inflate gives up inside damaged data is left open. For the other outcomes End is
        // exact: just behind the final block, at the file size for a stream cut short, and clamped
        // to 0 or the file size for a position outside.
        if (Case.End >= 0) {
            EXPECT_EQ(End.End, Case.End);
        }
        EXPECT_EQ(S.Position(), 0);
        // Bytes inflated before an error are dropped, so a caller gets a whole entry or nothing.
        EXPECT_EQ(S.Size() > 0, Case.Status == TQBStreamEnd::Complete);
    }

    const TQBDirectoryReading& Reading = R.DirectoryReading();
    EXPECT_EQ(Reading.Trailer, TQBDirectoryReading::Found);
    EXPECT_EQ(Reading.Position, DirectoryAt);
    EXPECT_EQ(Reading.TrailerAt, WithTrailer.size() - 11);
    EXPECT_EQ(Reading.Stream.Status, TQBStreamEnd::Complete);
    EXPECT_EQ(Reading.Stream.End, DirectoryAt + Directory.size());
    EXPECT_TRUE(Reading.HeaderRead);
    EXPECT_EQ(Reading.Counted, 1);
    EXPECT_EQ(Reading.Read, 1);

    // Bytes behind the last record inside the directory, and files that are no book.
    TQBFile Extra;
    ASSERT_TRUE(
        Extra.Open(Write("x.qbf", Good + RawDeflate(DirectoryBytes({{"good", "", 0}}) + "tail") +
                                      Trailer(int32_t(Good.size()))),
                   0));
    EXPECT_EQ(Extra.DirectoryReading().BytesAfterRecords, 4);
    // One object goes through all the failing files, so each check also shows that a new Open
    // replaces the report of the one before.
    TQBFile No;
    EXPECT_FALSE(No.Open(Write("s.qbf", "QBF"), 0));
    EXPECT_EQ(No.DirectoryReading().Trailer, TQBDirectoryReading::TooShort);
    EXPECT_FALSE(No.Open(Write("m.qbf", Good + Trailer(0, 100, "ZIP")), 0));
    EXPECT_EQ(No.DirectoryReading().Trailer, TQBDirectoryReading::NoMagic);
    EXPECT_FALSE(No.Open(
        Write("d.qbf", Good + QByteArray("\xff\xff", 2) + Trailer(int32_t(Good.size()))), 0));
    // The trailer was fine and the directory behind it was not. Trailer and Stream record these
    // two steps separately, so the report tells how far opening got.
    EXPECT_EQ(No.DirectoryReading().Trailer, TQBDirectoryReading::Found);
    EXPECT_NE(No.DirectoryReading().Stream.Status, TQBStreamEnd::Complete);
    EXPECT_FALSE(No.DirectoryReading().HeaderRead);
    EXPECT_FALSE(No.Open(PathOf("missing.qbf"), 0));
    EXPECT_EQ(No.DirectoryReading().Trailer, TQBDirectoryReading::NotRead) << "nothing kept";
}

TEST_F(ContainerTest, EntryInflatingPastOneGibibyteReadsEmpty) {
    // About 1 MiB of deflate that expands to 1 GiB and one byte more.
    z_stream Z{};
    // Fed in pieces through one stream so that the gibibyte of zeros never has to exist in memory;
    // RawDeflate would need all of it at once.
    ASSERT_EQ(deflateInit2(&Z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray Zeros(1 << 20, '\0');
    QByteArray Out(4 << 20, '\0');
    qsizetype Written = 0;
    // Chunks 0 to 1023 carry 1 MiB each, together exactly 1 GiB. Chunk 1024 adds a single byte and
    // finishes the stream, which puts it one byte over the limit.
    for (int Chunk = 0; Chunk <= 1024; ++Chunk) {
        const bool Last = Chunk == 1024;
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Zeros.constData()));
        Z.avail_in = Last ? 1 : uInt(Zeros.size());
        // An output space of 0 after the call means deflate may hold back more, so it is called
        // again with fresh room. The buffer doubles only when full, and the output pointer is
        // derived anew each round because resizing can move the data.
        do {
            if (Written == Out.size()) Out.resize(Out.size() * 2);
            Z.next_out = reinterpret_cast<Bytef*>(Out.data() + Written);
            Z.avail_out = uInt(Out.size() - Written);
            deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
            Written = Out.size() - Z.avail_out;
        } while (Z.avail_out == 0 || (Last && Z.avail_in != 0));
    }
    deflateEnd(&Z);
    Out.resize(Written);

    TQBFile R;
    ASSERT_TRUE(R.Open(Write("huge.qbf", Out + Trailer(0)), 0));
    TQBStreamEnd End;
    const TMemoryStream& S = R.GetEntryAt(0, End);
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(S.Position(), 0);
    // A status of its own: the stream is well formed, and a caller can tell it from a damaged one
    // although both read as empty.
    EXPECT_EQ(End.Status, TQBStreamEnd::TooLarge);
}

TEST_F(ContainerTest, StreamEndsAtItsFinalBlockWhateverFollows) {
    // Entries of any encoder, packed without gaps or followed by junk, as their final block ends.
    const QByteArray A = RawDeflate("first"), B = RawDeflate("second");
    // Nothing separates the two entries and no record holds a length. Reading "a" must therefore
    // stop at its final block and not run on into "b", and "b" must not take the text after it for
    // data or for an error.
    const QByteArray File = A + B + QByteArray("junk after the last entry");
    const int32_t At = int32_t(File.size());
    TQBFile R;
    ASSERT_TRUE(R.Open(
        Write("b.qbf",
              File + RawDeflate(DirectoryBytes({{"a", "", 0}, {"b", "", int32_t(A.size())}})) +
                  Trailer(At)),
        0));
    EXPECT_EQ(R.GetEntry("a").Bytes(), "first");
    EXPECT_EQ(R.GetEntry("b").Bytes(), "second");
}

TEST_F(ContainerTest, StreamsOfOtherEncodersInflate) {
    const QString Data = QBV_SOURCE_DIR "/tests/book/data/";
    const QByteArray Plain = ReadAll(Data + "plain.txt");
    // Guards against a missing or nearly empty data file, with which the comparisons below would
    // show very little.
    ASSERT_GT(Plain.size(), 20000);

    // Stored blocks by hand: two non-final blocks, an empty one, then the final block.
    auto Stored = [](const QByteArray& Bytes, bool Final) {
        // The length field has 16 bits, so a piece may hold at most 65535 bytes; a longer one
        // would have its length wrapped. For 100 bytes LEN is 0x0064 and NLEN 0xff9b, each written
        // low byte first.
        const auto Len = uint16_t(Bytes.size());
        const auto NLen = uint16_t(~Len);
        return QByteArray(1, char(Final ? 1 : 0)) + char(Len & 0xFF) + char(Len >> 8) +
               char(NLen & 0xFF) + char(NLen >> 8) + Bytes;
    };
    // Cuts at 65535, the largest stored block, and at 65635, 100 bytes further. Should the text be
    // shorter than a cut, mid gives an empty piece, which makes a valid empty block, and the
    // blocks still add up to Plain.
    const QByteArray ByHand = Stored(Plain.left(65535), false) +
                              Stored(Plain.mid(65535, 100), false) + Stored({}, false) +
                              Stored(Plain.mid(65635), true);
    // A fixed-Huffman stream with just the end-of-block code.
    const QByteArray EmptyFixed("\x03\x00", 2);

    const struct {
        const char* Name;
        QByteArray Stream;
        QByteArray Expected;
    } Cases[] = {
        {"fixed", ReadAll(Data + "fixed.deflate"), Plain},
        {"huffman-only", ReadAll(Data + "huffman-only.deflate"), Plain},
        {"stored", ReadAll(Data + "stored.deflate"), Plain},
        {"small window, best", ReadAll(Data + "best-small-window.deflate"), Plain},
        {"stored by hand", ByHand, Plain},
        {"empty fixed block", EmptyFixed, {}},
    };
    {
        // AddDeflatedEntry takes a stream that is already compressed. AddEntry takes plain data
        // and would compress it itself, so the blocks of another encoder would never get into the
        // book.
        TQBFile W;
        ASSERT_TRUE(W.Open(PathOf("foreign.qbf"), -1));
        for (const auto& Case : Cases)
            W.AddDeflatedEntry(Case.Name, {}, Case.Stream);
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("foreign.qbf"), 0));
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ASSERT_TRUE(R.Exists(Case.Name));
        EXPECT_TRUE(R.GetEntry(Case.Name).Bytes() == Case.Expected);
    }
}

TEST_F(ContainerTest, AppendModeAddsAnEmptyDirectoryToAnExistingOrAMissingFile) {
    const struct {
        const char* What;
        bool Exists;
        QByteArray Prefix;
    } Cases[] = {
        {"a file of 1234 bytes", true, RandomBytes(1234, 9)},
        {"an empty file", true, {}},
        {"no file", false, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const QString Path = PathOf("prog");
        // All cases share one path, so the file of the previous round has to go, or the "no file"
        // case would find one. On the first round there is nothing to remove, and the result is
        // ignored.
        QFile::remove(Path);
        if (Case.Exists) Write("prog", Case.Prefix);
        {
            TQBFile W;
            ASSERT_TRUE(W.Open(Path, 1));
            W.Close();
        }
        const QByteArray File = ReadAll(Path);
        // The directory starts right behind the old content, so N is both the prefix length and
        // the position in the trailer. For an empty prefix N is 0, which a reader takes for "no
        // directory"; the count comes out as 0 either way.
        const auto N = int32_t(Case.Prefix.size());
        ASSERT_GT(File.size(), N + 11);
        EXPECT_TRUE(File.startsWith(Case.Prefix));
        EXPECT_EQ(File.right(11), Trailer(N, 100));
        // Between the prefix and the 11 trailer bytes lies the deflated directory: a header length
        // of 0 and a record count of 0, 8 bytes once inflated.
        EXPECT_EQ(RawInflate(File.mid(N, File.size() - N - 11)), Int32(0) + Int32(0));
        TQBFile R;
        EXPECT_TRUE(R.Open(Path, 0));
        EXPECT_EQ(R.Count(), 0);
    }
}

TEST_F(ContainerTest, BookBehindAProgramCountsPositionsFromTheFileStart) {
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the E of "ELF" would become part of the escape.
    QByteArray Program = "\x7f"
                         "ELF" +
                         RandomBytes(4096, 5);
    Program += Trailer(77, 100, "QBX"); // looks almost like a book; nothing reads it
    const QString Path = Write("selfrunning", Program);
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(Path, 1));
        W.AddEntry("|CONFIG", "", "TITLE=Inside");
        W.AddEntry("index.htm", "Index", "<p>inside</p>");
        W.Close();
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(Path, 0));
    ASSERT_EQ(R.Count(), 2);
    // SearchEntry returns the offset from the start of the file, so it can be handed to GetEntryAt
    // unchanged, without adding the length of the program.
    EXPECT_EQ(R.SearchEntry("|CONFIG"), Program.size()) << "the first entry follows the program";
    EXPECT_EQ(R.GetEntry("index.htm").Bytes(), "<p>inside</p>");
    EXPECT_EQ(R.GetEntryAt(int32_t(Program.size())).Bytes(), "TITLE=Inside");
    EXPECT_TRUE(ReadAll(Path).startsWith(Program));
}

TEST_F(ContainerTest, AppendingToABookLeavesOnlyTheNewRecordsReachable) {
    const QString Path = Write("b.qbf", BookBytes({{"old", "old entry"}}));
    {
        TQBFile W;
        // Append mode does not load the directory already there. The new one lists just the
        // entries added now, and its trailer, being last in the file, is the one a reader finds.
        // To keep the old entries a caller has to add them again.
        ASSERT_TRUE(W.Open(Path, 1));
        W.AddEntry("new", "", "new entry");
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(Path, 0));
    EXPECT_EQ(R.Count(), 1);
    EXPECT_FALSE(R.Exists("old"));
    EXPECT_EQ(R.GetEntry("new").Bytes(), "new entry");
}

TEST_F(ContainerTest, SecondOpenClosesTheFirstWithoutWritingToIt) {
    const QByteArray First = BookBytes({{"one", "1"}});
    const QString A = Write("a.qbf", First);
    const QString B = Write("b.qbf", BookBytes({{"two", "2"}, {"three", "3"}}));
    {
        TQBFile R;
        ASSERT_TRUE(R.Open(A, 0));
        ASSERT_TRUE(R.Open(B, 0));
        EXPECT_EQ(R.Count(), 2);
        EXPECT_FALSE(R.Exists("one"));
        // A failed Open still closes what was open before: the book in B does not stay available
        // as a fallback.
        EXPECT_FALSE(R.Open(PathOf("missing"), 0));
        EXPECT_FALSE(R.IsOpen());
        EXPECT_EQ(R.Count(), 0);
    }
    EXPECT_EQ(ReadAll(A), First);
    // A writer, however, finishes its file before the next one opens.
    TQBFile W;
    ASSERT_TRUE(W.Open(PathOf("w.qbf"), -1));
    W.AddEntry("w", "", "written");
    // Opening another file implies Close, so the directory of w.qbf is written at this point.
    // Check can open that file while W still exists because W no longer holds it.
    ASSERT_TRUE(W.Open(A, 0));
    TQBFile Check;
    ASSERT_TRUE(Check.Open(PathOf("w.qbf"), 0));
    EXPECT_EQ(Check.GetEntry("W").Bytes(), "written");
}

TEST_F(ContainerTest, ModesOtherThanReadAppendAndCreateFail) {
    const QByteArray Book = BookBytes({{"x", "x"}});
    const QString Path = Write("b.qbf", Book);
    for (int16_t Mode : {2, -2, 100}) {
        TQBFile F;
        EXPECT_FALSE(F.Open(Path, Mode)) << Mode;
        EXPECT_FALSE(F.IsOpen());
    }
    // An unknown mode must be turned down before the file is touched; compare create mode, which
    // empties it.
    EXPECT_EQ(ReadAll(Path), Book);
    TQBFile F;
    EXPECT_FALSE(F.Open(PathOf("no/such/dir/b.qbf"), -1));
    EXPECT_FALSE(F.Open(PathOf("no/such/dir/b.qbf"), 1));
}

TEST_F(ContainerTest, CreateModeEmptiesAnExistingFile) {
    const QString Path = Write("b.qbf", RandomBytes(5000, 2));
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(Path, -1));
        W.AddEntry("only", "", "x");
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(Path, 0));
    // The entry starts at 0, not at 5000: the earlier content is gone and not merely followed by
    // the new book.
    EXPECT_EQ(R.SearchEntry("only"), 0);
}

TEST_F(ContainerTest, WriteModeRules) {
    TQBFile W;
    EXPECT_THROW(W.AddEntry("a", "", "x"), EQBFileError) << "closed";
    ASSERT_TRUE(W.Open(PathOf("w.qbf"), -1));
    W.AddEntry("Page.htm", "Title", "abc");
    W.AddEntry("other", "", "");
    // Read while the writer is still open, as the size to return to. The duplicates below must be
    // refused before any of their data is written.
    const qint64 Size = QFileInfo(PathOf("w.qbf")).size();
    for (const char* Duplicate : {"Page.htm", "PAGE.HTM", "page.htm"}) {
        try {
            W.AddDeflatedEntry(Duplicate, "", RawDeflate("dup"));
            ADD_FAILURE() << Duplicate;
        } catch (const EQBFileError& E) {
            // The message repeats the name as the caller spelled it, not as the stored record has
            // it.
            EXPECT_NE(std::string(E.what()).find(Duplicate), std::string::npos) << E.what();
        }
        EXPECT_THROW(W.AddEntry(Duplicate, "", "dup"), EQBFileError);
    }
    EXPECT_EQ(QFileInfo(PathOf("w.qbf")).size(), Size) << "a refused entry leaves no bytes";
    EXPECT_EQ(W.Count(), 2);
    // "other" sorts before "Page.htm", so index 0 would change if the records were kept sorted.
    // Indexes taken from a writer do not carry over to a reader of the same file.
    EXPECT_EQ(W.GetName(0), "Page.htm") << "insertion order while writing";
    EXPECT_TRUE(W.Exists("page.HTM"));
    EXPECT_EQ(W.FindEntry("other"), W.SearchEntry("OTHER"));
    EXPECT_EQ(W.GetTitleOf("page.htm"), "Title");
    // The entry exists and has three bytes, but a container open for writing does not read entries
    // back.
    EXPECT_EQ(W.GetEntry("Page.htm").Size(), 0);
    W.Close();

    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("w.qbf"), 0));
    try {
        R.AddEntry("b", "", "x");
        ADD_FAILURE() << "added in read mode";
    } catch (const EQBFileError& E) {
        EXPECT_STREQ(E.what(), "File is not open for write access");
    }
    EXPECT_THROW(R.AddDeflatedEntry("b", "", RawDeflate("x")), EQBFileError);
    EXPECT_EQ(R.Count(), 2);
}

TEST_F(ContainerTest, ReadersShareAFileAndAWriterExcludesOthers) {
    const QByteArray Book = BookBytes({{"x", "shared"}});
    const QString Path = Write("b.qbf", Book);
    {
        // All these objects live in one process, so the exclusion has to work between separate
        // opens. A lock owned by the process as a whole, such as a classic POSIX fcntl record
        // lock, would let the writer below through.
        TQBFile A, B;
        ASSERT_TRUE(A.Open(Path, 0));
        ASSERT_TRUE(B.Open(Path, 0));
        EXPECT_EQ(B.GetEntry("x").Bytes(), "shared");
        TQBFile W;
        EXPECT_FALSE(W.Open(Path, -1)) << "a file being read is not rewritten";
        EXPECT_FALSE(W.Open(Path, 1));
    }
    // The refused create must not have emptied the file first, so the lock has to be gained before
    // anything is cut off.
    EXPECT_EQ(ReadAll(Path), Book);
    TQBFile W;
    ASSERT_TRUE(W.Open(Path, 1));
    TQBFile R;
    EXPECT_FALSE(R.Open(Path, 0)) << "a file being written is not read";
}

TEST_F(ContainerTest, WriteFailuresReachCloseAndOpenButNotTheDestructor) {
    // On Linux every write to /dev/full fails for lack of space while opening it succeeds, which
    // separates write errors from open errors.
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        GTEST_SKIP() << "no writable /dev/full";
    {
        TQBFile W;
        ASSERT_TRUE(W.Open("/dev/full", 1));
        EXPECT_THROW(W.AddEntry("a", "", "data"), EQBFileError);
        // Close fails in its turn because the directory cannot be written, yet the object ends up
        // closed. The second Close then has nothing to do and does not throw.
        EXPECT_THROW(W.Close(), EQBFileError);
        EXPECT_FALSE(W.IsOpen());
        W.Close(); // nothing left to write
    }
    {
        TQBFile W;
        ASSERT_TRUE(W.Open("/dev/full", 1));
        // The error belongs to the old file, not to the good book named here: the implied Close
        // raises it before the new file is opened.
        EXPECT_THROW(W.Open(Write("b.qbf", BookBytes({{"x", "x"}})), 0), EQBFileError);
    }
    // The destructor has the same directory to write and fails the same way, but must keep it to
    // itself: an exception leaving a destructor normally ends the program. Callers who need to
    // know of the failure have to call Close.
    EXPECT_NO_THROW({
        TQBFile W;
        ASSERT_TRUE(W.Open("/dev/full", -1));
    });
}

TEST_F(ContainerTest, EntryThatFailsToWriteLeavesNothingBehind) {
    // A file size limit makes the large entry fail part-way, as a full disk would.
    struct TLimit {
        TLimit(rlim_t Bytes) {
            // Comes before the limit is lowered. By default SIGXFSZ ends the process; ignored, it
            // lets the write return EFBIG instead, which the container can report.
            Handler = signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &Old);
            rlimit New = Old;
            // Lowers just the soft limit. The hard one stays, so the destructor is allowed to
            // raise the soft limit again without privileges.
            New.rlim_cur = Bytes;
            setrlimit(RLIMIT_FSIZE, &New);
        }
        ~TLimit() {
            // Undone in reverse order, so that the low limit is never in force together with the
            // default signal action.
            setrlimit(RLIMIT_FSIZE, &Old);
            signal(SIGXFSZ, Handler);
        }
        rlimit Old;
        void (*Handler)(int);
    };
    const QByteArray Noise = RandomBytes(600 * 1024, 4);
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(PathOf("w.qbf"), -1));
        W.AddEntry("first", "", "first entry");
        for (bool Deflated : {false, true}) {
            SCOPED_TRACE(Deflated ? "deflated" : "plain");
            const qint64 Size = QFileInfo(PathOf("w.qbf")).size();
            try {
                // Allows 300 KiB beyond the present size, while the noise needs about 600 KiB even
                // when deflated, so the write breaks off midway. Limit lives inside the try block:
                // unwinding restores the old limit before the catch runs, and "last" can be
                // written later.
                const TLimit Limit(rlim_t(Size) + 300 * 1024);
                if (Deflated)
                    W.AddDeflatedEntry("big", "", RawDeflate(Noise));
                else
                    W.AddEntry("big", "", Noise);
                ADD_FAILURE() << "the entry was written past the limit";
            } catch (const EQBFileError& E) {
                // The system's reason, though the write stopped part-way.
                EXPECT_STREQ(E.what(), "Cannot write: File too large");
                EXPECT_EQ(E.SystemError(), EFBIG);
            }
            // The part already written has been cut off again. The second round starts from this
            // size, and the next entry goes where the failed one began.
            EXPECT_EQ(QFileInfo(PathOf("w.qbf")).size(), Size);
            EXPECT_FALSE(W.Exists("big"));
        }
        W.AddEntry("last", "", "last entry");
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("w.qbf"), 0));
    EXPECT_EQ(R.Count(), 2);
    EXPECT_EQ(R.GetEntry("first").Bytes(), "first entry");
    EXPECT_EQ(R.GetEntry("last").Bytes(), "last entry");
}

TEST_F(ContainerTest, BookSortedByAnotherCollationLosesNoEntry) {
    // Plain byte order, then reversed: neither is our collation, so the binary search misses.
    std::vector<QByteArray> Names = {"B.htm",     "a.htm", "_x",   "co-op", "coop", "Z9", "z10",
                                     "\xc9t\xe9", "|TOC",  "it's", "its",   "10",   "9"};
    for (bool Reverse : {false, true}) {
        std::sort(Names.begin(), Names.end());
        if (Reverse) std::reverse(Names.begin(), Names.end());
        std::vector<std::pair<QByteArray, QByteArray>> Entries;
        for (const QByteArray& N : Names)
            Entries.push_back({N, "data of " + N});
        TQBFile R;
        ASSERT_TRUE(R.Open(Write("foreign.qbf", BookBytes(Entries)), 0));
        for (const QByteArray& N : Names) {
            SCOPED_TRACE(N.toStdString());
            EXPECT_EQ(R.GetEntry(N).Bytes(), "data of " + N);
            EXPECT_TRUE(R.Exists(N.toUpper()));
            // The index is the place in the file's own order. The container does not sort a
            // foreign directory anew, so its indexes keep matching the records as stored.
            EXPECT_EQ(R.SearchIndex(N.toLower()),
                      std::find(Names.begin(), Names.end(), N) - Names.begin());
        }
        // Both accented letters have their case swapped, so the lookup that stands in for the
        // binary search must fold by the code page and not merely by ASCII.
        EXPECT_EQ(R.GetEntry("\xe9t\xc9").Bytes(), "data of \xc9t\xe9");
        EXPECT_FALSE(R.Exists("coop "));
        EXPECT_FALSE(R.Exists("c-oop")) << "hyphens only break ties; they still count";
    }
}

TEST_F(ContainerTest, AForeignBookOfThousandsOfEntriesFindsEachThroughTheFoldedIndex) {
    // Enough records that the index is built in batches and its table grows several times;
    // sorted in reverse, so the lookups go through the index.
    std::vector<std::pair<QByteArray, QByteArray>> Entries;
    for (int I = 0; I < 3000; ++I)
        Entries.push_back({"dir" + QByteArray::number(I % 7) + "/page" + QByteArray::number(I),
                           "data " + QByteArray::number(I)});
    std::sort(Entries.begin(), Entries.end(), std::greater<>());
    TQBFile R;
    ASSERT_TRUE(R.Open(Write("foreign-large.qbf", BookBytes(Entries)), 0));
    // This miss makes the container build its folded-name index before the hits are tried, so the
    // 3000 lookups that follow run with the index in place.
    ASSERT_FALSE(R.Exists("no such page"));
    for (const auto& [Name, Data] : Entries)
        ASSERT_EQ(R.GetEntry(Name.toUpper()).Bytes(), Data) << Name.toStdString();
    // The numbers end at 2999, so page3000 belongs to no directory.
    EXPECT_FALSE(R.Exists("dir1/page3000"));

    // The writer's check for a name taken, over as many records.
    TQBFile W;
    ASSERT_TRUE(W.Open(PathOf("written-large.qbf"), -1));
    // Starts at 1 and leaves Entries[0] out, which keeps one name free for the last check. The two
    // refused names are the last and the first one added, so the check for taken names has to
    // reach both ends.
    for (size_t I = 1; I < Entries.size(); ++I)
        W.AddDeflatedEntry(Entries[I].first, {}, RawDeflate("x"));
    EXPECT_THROW(W.AddEntry(Entries[2999].first.toUpper(), {}, "again"), EQBFileError);
    EXPECT_THROW(W.AddEntry(Entries[1].first.toUpper(), {}, "again"), EQBFileError);
    EXPECT_NO_THROW(W.AddEntry(Entries[0].first, {}, "new"));
}

TEST_F(ContainerTest, NamesDifferingOnlyInCaseAnswerAlikeBeforeAndAfterAMiss) {
    // Our writer refuses such a pair; a book from elsewhere may carry one. The first miss builds
    // the folded-name index, which must not change which record a name finds.
    const QString Path =
        Write("dup.qbf", BookBytes({{"A", "upper"}, {"a", "lower"}, {"b", "bee"}}));
    TQBFile R;
    ASSERT_TRUE(R.Open(Path, 0));
    // Collected before any miss, while the index does not exist yet. Which of the two records wins
    // is left open; it has to be the same one for "A" and "a", and the same one again afterwards.
    std::vector<int32_t> Before;
    for (const char* Name : {"A", "a", "B"})
        Before.push_back(R.SearchIndex(Name));
    EXPECT_GE(Before[0], 0);
    EXPECT_EQ(Before[0], Before[1]);
    EXPECT_FALSE(R.Exists("missing"));
    std::vector<int32_t> After;
    for (const char* Name : {"A", "a", "B"})
        After.push_back(R.SearchIndex(Name));
    EXPECT_EQ(Before, After);
}

TEST_F(ContainerTest, NamesFoldByTheCodePageTheBookIsSetTo) {
    // A Cyrillic book: each pair is one name in windows-1251, and "\x9f" (dzhe) and "\xff" (ya),
    // which windows-1252 would take for one name, are two entries.
    const QByteArray Reading = "\xd7\xf2\xe5\xed\xe8\xe5"; // the word for reading
    const std::vector<TEntry> Entries = {{Reading, "t", "reading"},
                                         {"\x9f", "", "dzhe"},
                                         {"\xff", "", "ya"},
                                         {"|CONFIG", "", "CHARSET=204"}};
    const QString Path = PathOf("cyrillic.qbf");
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(Path, -1));
        // Set before the first entry is added, because the check for duplicates folds names by it.
        // Under windows-1252 "\xff" would be refused as a second "\x9f".
        W.SetCharset(204);
        for (const TEntry& E : Entries)
            ASSERT_NO_THROW(W.AddEntry(E.Name, E.Title, E.Data)) << E.Name.toHex().toStdString();
        // Each letter of the word with its case swapped: 0xd7 becomes 0xf7, 0xf2 becomes 0xd2, a
        // distance of 0x20 each time. In windows-1251 that is the same name.
        EXPECT_THROW(W.AddEntry("\xf7\xd2\xc5\xcd\xc8\xc5", "", "again"), EQBFileError);
        W.Close();
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(Path, 0));
    // The charset is itself stored in this entry, so a reader has to find it before it knows the
    // code page. This works because ASCII letters fold alike in the collations.
    EXPECT_EQ(R.GetEntry("|config").Bytes(), "CHARSET=204") << "ASCII names fold before";
    // Changes the folding of a book that is already open; the lookups below must follow it, with
    // nothing carried over from the read above.
    R.SetCharset(204);
    // The writer sorted by the collation it was set to, so the order holds when compared with the
    // same one.
    for (int I = 1; I < R.Count(); ++I)
        EXPECT_LT(CompareNames(R.GetName(I - 1), R.GetName(I), NameCollation(204)), 0) << I;
    // 0x8f is the capital of 0x9f and 0xdf that of 0xff. The four spellings must lead to two
    // entries, first by the search and then, for 0x8f, through the index.
    const std::pair<QByteArray, QByteArray> Lookups[] = {{"\xf7\xd2\xc5\xcd\xc8\xc5", "reading"},
                                                         {"\x8f", "dzhe"},
                                                         {"\xdf", "ya"},
                                                         {"\x9f", "dzhe"},
                                                         {"\xff", "ya"}};
    for (const auto& [Name, Data] : Lookups) {
        SCOPED_TRACE(Name.toHex().toStdString());
        EXPECT_EQ(R.GetEntry(Name).Bytes(), Data);
        EXPECT_TRUE(R.Exists(Name));
    }
    EXPECT_FALSE(R.Exists("missing"));
    EXPECT_EQ(R.GetEntry("\x8f").Bytes(), "dzhe") << "and again after a miss built the index";
    EXPECT_EQ(R.GetTitleOf("\xf7\xf2\xe5\xed\xe8\xe5"), "t");
}

TEST_F(ContainerTest, NegativePositionRecordIsNoEntry) {
    // The trailer needs the length of the first stream, which is deflated a second time for it;
    // equal input and level give equal bytes, so the position is right.
    Write("b.qbf", RawDeflate("x") + RawDeflate(DirectoryBytes({{"gone", "", -1}, {"x", "", 0}})) +
                       Trailer(int32_t(RawDeflate("x").size())));
    TQBFile R;
    ASSERT_TRUE(R.Open(PathOf("b.qbf"), 0));
    EXPECT_EQ(R.Count(), 2);
    // SearchEntry uses -1 for "not found", so a record at -1 cannot be told from a missing one and
    // Exists denies it. It still counts and shows its name by index, so code that walks the
    // directory may meet names without an entry.
    EXPECT_FALSE(R.Exists("gone"));
    EXPECT_EQ(R.GetName(0), "gone");
    EXPECT_EQ(R.GetEntry("gone").Size(), 0);
}

} // namespace
