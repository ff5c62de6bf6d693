// Rewriting parts of a book file through the container's own reading and writing.
#include "tests/support/BookSurgery.h"

#include "book/QBFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Changes finished book files as plain bytes: TQBFile finds the positions and inflates the
// directory, then the whole file is read, patched in memory and written back. Each TQBFile lives
// in an inner block where the same file is rewritten afterwards, so it is gone by then. A failed
// ASSERT leaves only the function it stands in, and the caller carries on.
QByteArray ReadAll(const QString& Path) {
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Path.toStdString();
    return F.readAll();
}

void WriteAll(const QString& Path, const QByteArray& Bytes) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    F.write(Bytes);
}

QByteArray Int32(int32_t Value) {
    QByteArray B;
    AppendLittleInt32(B, Value);
    return B;
}

} // namespace

QByteArray DeflateWithWriter(const QByteArray& Data) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("one.qbf"));
    {
        // Nothing calls Close, so the end of this block has to finish the file before it is opened
        // for reading.
        TQBFile W;
        EXPECT_TRUE(W.Open(Path, -1));
        W.AddEntry("x", "", Data);
    }
    TQBFile R;
    EXPECT_TRUE(R.Open(Path, 0));
    TQBStreamEnd End;
    R.GetEntryAt(0, End);
    EXPECT_EQ(End.Status, TQBStreamEnd::Complete);
    // The only entry starts at 0, so the bytes up to its end are exactly its stream, without
    // directory and trailer.
    return ReadAll(Path).left(End.End);
}

void RewriteDirectory(const QString& Book, const std::function<void(QByteArray&)>& Change,
                      const QByteArray& Between) {
    int32_t Position = 0, Version = 0;
    QByteArray Directory;
    {
        TQBFile R;
        ASSERT_TRUE(R.Open(Book, 0));
        Position = R.DirectoryReading().Position;
        Version = R.Version();
        Directory = R.GetEntryAt(Position).Bytes();
    }
    Change(Directory);
    // Everything before the old directory stays, so Position remains right for the new one.
    WriteAll(Book, ReadAll(Book).left(Position) + DeflateWithWriter(Directory) + Between +
                       Int32(Position) + Int32(Version) + "QBF");
}

void KeepDirectoryRecords(QByteArray& Directory, int Keep) {
    TByteReader In(Directory);
    QByteArray Text;
    int32_t Count = 0;
    ASSERT_TRUE(In.ReadLengthPrefixed(Text) && In.ReadInt32(Count));
    // A record is two length-prefixed texts and four more bytes; Text is read only to move
    // forward.
    for (int I = 0; I < Keep; ++I)
        ASSERT_TRUE(In.ReadLengthPrefixed(Text) && In.ReadLengthPrefixed(Text) && In.Skip(4));
    Directory.truncate(qsizetype(In.Position()));
}

void SetTrailer(const QString& Book, std::optional<int32_t> Position,
                std::optional<int32_t> Version) {
    QByteArray Bytes = ReadAll(Book);
    ASSERT_GE(Bytes.size(), 11);
    // The trailer is position, version and "QBF", 4 + 4 + 3 bytes: in a file of 100 they start at
    // 89, 93 and 97.
    if (Position) Bytes.replace(Bytes.size() - 11, 4, Int32(*Position));
    if (Version) Bytes.replace(Bytes.size() - 7, 4, Int32(*Version));
    WriteAll(Book, Bytes);
}

void DamageEntry(const QString& Book, const QByteArray& Name) {
    int32_t Position = -1;
    {
        TQBFile R;
        ASSERT_TRUE(R.Open(Book, 0));
        Position = R.SearchEntry(Name);
    }
    ASSERT_GE(Position, 0) << Name.toStdString();
    QByteArray Bytes = ReadAll(Book);
    // Six bytes replace six, so the other positions in the book still hold.
    Bytes.replace(Position, 6, QByteArray(6, '\xFF'));
    WriteAll(Book, Bytes);
}
