// Feeds arbitrary bytes to the container as a book file: open, list, look up, extract everything,
// plainly and strictly.
#include "book/QBFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

QString BookPath() {
    static const QString Path = QStringLiteral("/tmp/fuzz_container_%1.qbf").arg(getpid());
    return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString Path = BookPath();
    if (FILE* F = std::fopen(Path.toLocal8Bit().constData(), "wb")) {
        std::fwrite(Data, 1, Size, F);
        std::fclose(F);
    } else {
        return 0;
    }
    TQBFile Book;
    if (!Book.Open(Path, 0)) return 0;
    uint64_t Sum = 0;
    for (int32_t I = 0; I <= Book.Count(); ++I) {
        const QByteArray Name = Book.GetName(I);
        const QByteArray Title = Book.GetTitle(I);
        Sum += uint64_t(Title.size()) + Book.Exists(Name);
        if (Book.SearchIndex(Name) < 0 && I < Book.Count())
            __builtin_trap(); // every listed name must be found again
        Sum += uint64_t(Book.GetEntry(Name).Size());
        // The strict extraction reads what the plain one reads, and a stream it read ends in the
        // file.
        TQBStreamEnd End;
        const int64_t Strict = Book.GetEntryAt(Book.SearchEntry(Name), End).Size();
        if (End.End < 0 || (End.Status != TQBStreamEnd::Outside && End.End > int64_t(Size)) ||
            (End.Status != TQBStreamEnd::Complete && Strict != 0))
            __builtin_trap();
        Sum += uint64_t(Book.GetEntry(Name.toLower()).Size());
        Sum += uint64_t(Book.GetTitleOf(Name.toUpper()).size());
    }
    TMemoryStream& Buffer = Book.GetEntryAt(int32_t(Size / 2));
    if (Buffer.Position() != 0) __builtin_trap();
    Sum += uint64_t(Buffer.Size());
    Book.Close();
    return Sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
