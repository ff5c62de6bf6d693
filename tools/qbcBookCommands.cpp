// list, cat, extract, verify and append: reading books as the reader reads them, and checking
// every part of them more strictly than the reader does.
#include "tools/qbcBookCommands.h"

#include "book/QBCompare.h"
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "shell/TemplateCheck.h"
#include "tools/qbcOutline.h"
#include "tools/qbcPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zlib.h>

namespace {

constexpr int64_t TrailerSize = 11;
// More than any book holds; a stream that inflates beyond it is treated as damaged.
constexpr qsizetype MaxInflated = qsizetype(1) << 30;
constexpr int MaxImage = 42;

const char* const SoundKeys[] = {"SPLASHWAV",        "PAGEWAV",           "LOCALLINKCOVERWAV",
                                 "HTTPLINKCOVERWAV", "LOCALLINKCLICKWAV", "HTTPLINKCLICKWAV"};

int32_t ReadInt32(const QByteArray& Bytes, qsizetype At) {
    const auto* B = reinterpret_cast<const uint8_t*>(Bytes.constData() + At);
    return int32_t(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 |
                   uint32_t(B[3]) << 24);
}

QByteArray FoldName(const QByteArray& Name) {
    QByteArray Folded = Name;
    for (char& C : Folded)
        C = char(FoldNameByte(uint8_t(C)));
    return Folded;
}

// Opens a book through the container, with a message that says why a file is no book.
void OpenBook(TQBFile& Book, const QString& FileName) {
    const QFileInfo Info(FileName);
    RequireFile(FileName);
    if (Info.size() < TrailerSize)
        throw EQbcError(QStringLiteral("%1: too short to be a book").arg(FileName));
    if (!Book.Open(FileName, 0)) {
        QFile File(FileName);
        if (!File.open(QIODevice::ReadOnly))
            throw EQbcError(
                QStringLiteral("%1: cannot read: %2").arg(FileName, File.errorString()));
        File.seek(Info.size() - 3);
        if (File.read(3) != "QBF")
            throw EQbcError(QStringLiteral("%1: not a book (it does not end with a book trailer)")
                                .arg(FileName));
        throw EQbcError(QStringLiteral("%1: the book's directory cannot be read").arg(FileName));
    }
}

int CharsetOf(TQBFile& Book) {
    TQBTable Config;
    Config.LoadFromBytes(Book.GetEntry("|CONFIG").Bytes());
    return Config.Integer("CHARSET").value_or(0) & 0xFF;
}

// An entry name as a relative path below the extraction folder, or empty when it would reach
// outside it or cannot be a file name.
QString ExtractPath(const QString& Name) {
    QString Path;
    const QStringList Parts = QString(Name).replace(u'\\', u'/').split(u'/');
    if (Name.isEmpty() || (Name.size() >= 2 && Name[1] == u':')) return {};
    for (const QString& Part : Parts) {
        if (Part.isEmpty() || Part == u"." || Part == u"..") return {};
        QString Clean;
        for (const QChar C : Part)
            Clean += C.unicode() < 0x20 || C.unicode() == 0x7F ? QChar(u'_') : C;
        Path += (Path.isEmpty() ? QString() : QStringLiteral("/")) + Clean;
    }
    return Path;
}

} // namespace

TInflated InflateRaw(const QByteArray& File, int64_t Position) {
    TInflated Result;
    if (Position < 0 || Position >= File.size()) {
        Result.Problem = QStringLiteral("position %1 lies outside the file").arg(Position);
        return Result;
    }
    z_stream Z{};
    if (inflateInit2(&Z, -15) != Z_OK) {
        Result.Problem = QStringLiteral("inflate cannot start");
        return Result;
    }
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(File.constData() + Position));
    Z.avail_in = uInt(std::min<int64_t>(File.size() - Position, 0x7FFFFFFF));
    char Chunk[64 * 1024];
    int Status = Z_OK;
    while (Status == Z_OK) {
        Z.next_out = reinterpret_cast<Bytef*>(Chunk);
        Z.avail_out = sizeof Chunk;
        Status = inflate(&Z, Z_NO_FLUSH);
        const qsizetype Produced = qsizetype(sizeof Chunk - Z.avail_out);
        if (Result.Data.size() + Produced > MaxInflated) {
            Status = Z_MEM_ERROR;
            break;
        }
        Result.Data.append(Chunk, Produced);
        if (Status == Z_BUF_ERROR && Z.avail_in == 0) break;
        if (Status == Z_BUF_ERROR) Status = Z_OK;
    }
    Result.End = Position + int64_t(Z.total_in);
    inflateEnd(&Z);
    if (Status != Z_STREAM_END) {
        Result.Problem = Status == Z_MEM_ERROR ? QStringLiteral("inflates to more than 1 GiB")
                         : Status == Z_BUF_ERROR
                             ? QStringLiteral("the deflate data ends before its final block")
                             : QStringLiteral("damaged deflate data");
        Result.Data.clear();
    }
    return Result;
}

TBookImage ReadBookImage(const QString& FileName) {
    TBookImage Image;
    Image.FileName = FileName;
    Image.Bytes = ReadWholeFile(FileName);
    const QByteArray& Bytes = Image.Bytes;
    if (Bytes.size() < TrailerSize)
        throw EQbcError(QStringLiteral("%1: too short to be a book").arg(FileName));
    const qsizetype Trailer = Bytes.size() - TrailerSize;
    if (Bytes.mid(Trailer + 8, 3) != "QBF")
        throw EQbcError(
            QStringLiteral("%1: not a book (it does not end with a book trailer)").arg(FileName));
    Image.DirectoryPosition = ReadInt32(Bytes, Trailer);
    Image.Version = ReadInt32(Bytes, Trailer + 4);
    if (Image.Version != 100)
        Image.Problems << QStringLiteral("the format version is %1, not 100%2")
                              .arg(Image.Version)
                              .arg(Image.Version > 100 ? QStringLiteral(" (the reader refuses it)")
                                                       : QString());
    if (Image.DirectoryPosition <= 0) {
        Image.Problems << QStringLiteral("the trailer names no directory, so the book is empty");
        return Image;
    }
    if (Image.DirectoryPosition >= Trailer) {
        Image.Problems << QStringLiteral("the directory position %1 lies outside the book")
                              .arg(Image.DirectoryPosition);
        return Image;
    }
    const TInflated Directory = InflateRaw(Bytes, Image.DirectoryPosition);
    if (!Directory.Problem.isEmpty()) {
        Image.Problems << QStringLiteral("directory at %1: %2")
                              .arg(Image.DirectoryPosition)
                              .arg(Directory.Problem);
        return Image;
    }
    if (Directory.End != Trailer)
        Image.Problems << QStringLiteral("%1 bytes lie between the directory and the trailer")
                              .arg(Trailer - Directory.End);
    const QByteArray& D = Directory.Data;
    qsizetype At = 0;
    const auto ReadInt = [&](int32_t& Value) {
        if (D.size() - At < 4) return false;
        Value = ReadInt32(D, At);
        At += 4;
        return true;
    };
    const auto ReadText = [&](QByteArray& Text) {
        int32_t Length = 0;
        if (!ReadInt(Length) || Length < 0 || D.size() - At < Length) return false;
        Text = D.mid(At, Length);
        At += Length;
        return true;
    };
    int32_t Count = 0;
    if (!ReadText(Image.Header) || !ReadInt(Count)) {
        Image.Problems << QStringLiteral("the directory header is damaged");
        return Image;
    }
    for (int32_t I = 0; I < Count; ++I) {
        TBookRecord Record;
        if (!ReadText(Record.Name) || !ReadText(Record.Title) || !ReadInt(Record.Position)) {
            Image.Problems << QStringLiteral("the directory holds %1 of its %2 records; the "
                                             "rest is damaged")
                                  .arg(I)
                                  .arg(Count);
            return Image;
        }
        Image.Records.append(Record);
    }
    if (At != D.size())
        Image.Problems
            << QStringLiteral("%1 bytes follow the last directory record").arg(D.size() - At);
    return Image;
}

void ListBook(const QString& BookName, const TQbcOutput& Output) {
    TQBFile Book;
    OpenBook(Book, BookName);
    const QByteArray Bytes = ReadWholeFile(BookName);
    const int Charset = CharsetOf(Book);
    for (int32_t I = 0; I < Book.Count(); ++I) {
        const TQBFileRecord Record = Book.GetRecord(I);
        const TInflated Entry = InflateRaw(Bytes, Record.Position);
        *Output.Out << DecodeBookText(Record.Name, Charset) << '\t'
                    << DecodeBookText(Record.Title, Charset) << '\t' << Record.Position << '\t'
                    << (Entry.Problem.isEmpty() ? QString::number(Entry.Data.size())
                                                : QStringLiteral("damaged"))
                    << '\n';
    }
    Output.Out->flush();
}

// The container reads a damaged entry as an empty one; these commands say so instead.
static QByteArray EntryBytes(const QByteArray& File, const QString& BookName, const QString& Name,
                             int32_t Position) {
    TInflated Entry = InflateRaw(File, Position);
    if (!Entry.Problem.isEmpty())
        throw EQbcError(QStringLiteral("%1: entry %2 at %3: %4")
                            .arg(BookName, Quoted(Name))
                            .arg(Position)
                            .arg(Entry.Problem));
    return std::move(Entry.Data);
}

void CatEntry(const QString& BookName, const QString& Name, QIODevice& Out) {
    TQBFile Book;
    OpenBook(Book, BookName);
    const std::optional<QByteArray> Bytes = EncodeBookText(Name, CharsetOf(Book));
    if (!Bytes || !Book.Exists(*Bytes))
        throw EQbcError(QStringLiteral("%1: no entry %2").arg(BookName, Quoted(Name)));
    const QByteArray Entry =
        EntryBytes(ReadWholeFile(BookName), BookName, Name, Book.SearchEntry(*Bytes));
    if (Out.write(Entry) != Entry.size())
        throw EQbcError(
            QStringLiteral("%1: cannot write the entry: %2").arg(BookName, Out.errorString()));
}

void ExtractBook(const QString& BookName, const QString& Dir, const TQbcOutput& Output) {
    TQBFile Book;
    OpenBook(Book, BookName);
    const QByteArray Bytes = ReadWholeFile(BookName);
    const int Charset = CharsetOf(Book);
    if (QFileInfo(Dir).exists() && !QFileInfo(Dir).isDir())
        throw EQbcError(QStringLiteral("%1: is a file, not a folder").arg(Dir));
    if (!QDir().mkpath(Dir))
        throw EQbcError(QStringLiteral("%1: cannot create the folder").arg(Dir));
    const QString Root = QFileInfo(Dir).canonicalFilePath();
    QStringList Refused;
    for (int32_t I = 0; I < Book.Count(); ++I) {
        const QString Name = DecodeBookText(Book.GetName(I), Charset);
        const QString Path = ExtractPath(Name);
        if (Path.isEmpty()) {
            Refused << QStringLiteral("%1: the entry %2 would leave the folder; not extracted")
                           .arg(Dir, Quoted(Name));
            continue;
        }
        QByteArray Entry;
        try {
            Entry = EntryBytes(Bytes, BookName, Name, Book.GetRecord(I).Position);
        } catch (const EQbcError& Error) {
            Refused << Error.Message() + QStringLiteral("; not extracted");
            continue;
        }
        // Never follow a link that already sits in the folder out of it.
        QString Through = Root;
        bool Safe = true;
        const QStringList Parts = Path.split(u'/');
        for (qsizetype P = 0; P < Parts.size() && Safe; ++P) {
            Through += u'/' + Parts[P];
            const QFileInfo Info(Through);
            Safe = !Info.isSymLink() &&
                   (P + 1 == Parts.size() ? !Info.isDir() : !Info.exists() || Info.isDir());
            if (Safe && P + 1 < Parts.size() && !Info.exists()) Safe = QDir().mkdir(Through);
        }
        if (!Safe) {
            Refused << QStringLiteral("%1: cannot write %2 for the entry %3")
                           .arg(Dir, Path, Quoted(Name));
            continue;
        }
        // A full disk mid-entry must leave the file that was there, not a truncated one.
        ReplaceFileWith(Through, [&](const QString& Temporary) {
            QFile File(Temporary);
            if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                File.write(Entry) != Entry.size() || !File.flush())
                throw EQbcError(
                    QStringLiteral("%1: cannot write: %2").arg(Through, File.errorString()));
        });
        if (Output.Out) *Output.Out << Path << '\n';
    }
    if (Output.Out) Output.Out->flush();
    if (!Refused.isEmpty()) throw EQbcError(Refused.join(u'\n'));
}

namespace {

class TBookChecker {
public:
    TBookChecker(const QString& FileName, const TQbcOutput& Output)
        : FImage(ReadBookImage(FileName)), FOutput(Output) {}
    int Run();

private:
    void Report(const QString& Problem) {
        *FOutput.Out << FImage.FileName << ": " << Problem << '\n';
        ++FProblems;
    }
    void Note(const QString& Text) {
        *FOutput.Out << FImage.FileName << ": note: " << Text << '\n';
    }
    bool Exists(const QByteArray& Name) const { return FNames.contains(FoldName(Name)); }
    QString Show(const QByteArray& Name) const { return Quoted(DecodeBookText(Name, FCharset)); }
    void CheckOrder();
    void CheckEntries();
    void CheckSettings();
    void CheckWindowForm();
    void CheckContents();
    void CheckKeywords();
    void CheckPage(const TBookRecord& Record, const QByteArray& Data);

    TBookImage FImage;
    const TQbcOutput& FOutput;
    int FProblems = 0;
    int FCharset = 0;
    QSet<QByteArray> FNames;
    QHash<QByteArray, QByteArray> FData; // reserved entries and pages, by name
};

int TBookChecker::Run() {
    for (const QString& Problem : FImage.Problems)
        Report(Problem);
    // Without a directory every further check would only repeat that.
    if (FImage.Records.isEmpty() && FProblems > 0) {
        FOutput.Out->flush();
        return FProblems;
    }
    for (const TBookRecord& Record : FImage.Records)
        FNames.insert(FoldName(Record.Name));
    CheckOrder();
    CheckEntries();
    CheckSettings();
    CheckWindowForm();
    CheckContents();
    CheckKeywords();
    for (const TBookRecord& Record : FImage.Records)
        if (FData.contains(Record.Name) && IsPageName(Record.Name) &&
            (!Record.Name.startsWith('|') || Record.Name == "|ABOUT"))
            CheckPage(Record, FData.value(Record.Name));
    if (FProblems == 0)
        *FOutput.Out << FImage.FileName << ": ok, " << FImage.Records.size() << " entries\n";
    FOutput.Out->flush();
    return FProblems;
}

void TBookChecker::CheckOrder() {
    for (qsizetype I = 1; I < FImage.Records.size(); ++I) {
        const QByteArray& A = FImage.Records[I - 1].Name;
        const QByteArray& B = FImage.Records[I].Name;
        const int Order = CompareNames(A, B);
        if (Order == 0)
            Report(QStringLiteral("the names %1 and %2 are the same entry name")
                       .arg(Show(A), Show(B)));
        else if (Order > 0)
            Report(QStringLiteral("the directory is out of order: %1 comes before %2")
                       .arg(Show(A), Show(B)));
    }
}

void TBookChecker::CheckEntries() {
    const QByteArray Config = "|CONFIG";
    for (const TBookRecord& Record : FImage.Records)
        if (Record.Name == Config) {
            const TInflated Entry = InflateRaw(FImage.Bytes, Record.Position);
            TQBTable Table;
            Table.LoadFromBytes(Entry.Data);
            FCharset = Table.Integer("CHARSET").value_or(0) & 0xFF;
        }
    for (const TBookRecord& Record : FImage.Records) {
        if (Record.Position < 0 || Record.Position >= FImage.DirectoryPosition) {
            Report(QStringLiteral("entry %1: its position %2 lies outside the entries")
                       .arg(Show(Record.Name))
                       .arg(Record.Position));
            continue;
        }
        TInflated Entry = InflateRaw(FImage.Bytes, Record.Position);
        if (!Entry.Problem.isEmpty()) {
            Report(QStringLiteral("entry %1 at %2: %3")
                       .arg(Show(Record.Name))
                       .arg(Record.Position)
                       .arg(Entry.Problem));
            continue;
        }
        if (Record.Name.startsWith('|') || IsPageName(Record.Name))
            FData.insert(Record.Name, std::move(Entry.Data));
    }
}

void TBookChecker::CheckSettings() {
    if (!FData.contains("|CONFIG")) return;
    TQBTable Table;
    Table.LoadFromBytes(FData.value("|CONFIG"));
    const QByteArray Charset = Table.Value("CHARSET");
    if (!Charset.isEmpty() && !ReadSettingInteger(Charset))
        Report(QStringLiteral("|CONFIG: CHARSET=%1 is not a number")
                   .arg(QString::fromLatin1(Charset)));
    const QByteArray Contents = Table.Value("CONTENTS");
    if (!Contents.isEmpty() && !Exists(Contents))
        Report(QStringLiteral("|CONFIG: the start topic CONTENTS=%1 is no entry")
                   .arg(DecodeBookText(Contents, FCharset)));
    for (const char* Key : SoundKeys) {
        const QByteArray Sound = Table.Value(Key);
        if (!Sound.isEmpty() && !Exists(Sound))
            Report(QStringLiteral("|CONFIG: the sound %1=%2 is no entry")
                       .arg(QLatin1String(Key), DecodeBookText(Sound, FCharset)));
    }
}

// The window template: its resource header is checked here, and the place where the template
// would be read as the reader reads it.
void TBookChecker::CheckWindowForm() {
    if (!FNames.contains(FoldName("|MAINFORM"))) {
        Report(QStringLiteral("the book has no window template |MAINFORM"));
        return;
    }
    const QByteArray Form = FData.value("|MAINFORM");
    if (Form.isEmpty()) return; // a damaged entry is reported already
    const QByteArray Head = Form.left(79);
    const qsizetype Zero = Head.indexOf('\0', 3);
    if (Head.size() < 3 || uint8_t(Head[0]) != 0xFF || Head[1] != 10 || Head[2] != 0 || Zero < 0 ||
        Form.mid(Zero + 7, 4) != "TPF0") {
        Report(QStringLiteral("|MAINFORM: no window template resource (0xFF, type 10, name, "
                              "TPF0)"));
        return;
    }
    if (const std::optional<QString> Problem = CheckWindowTemplate(Form, FCharset))
        Report(QStringLiteral("|MAINFORM: the reader cannot read the window template: ") +
               *Problem);
}

void TBookChecker::CheckContents() {
    if (!FData.contains("|TOC")) return;
    QString Problem;
    const QList<TContentsRecord> Records = ReadContents(FData.value("|TOC"), &Problem);
    if (!Problem.isEmpty()) Report(QStringLiteral("|TOC: ") + Problem);
    int32_t Previous = 0;
    for (qsizetype I = 0; I < Records.size(); ++I) {
        const TContentsRecord& Record = Records[I];
        const QString Which =
            QStringLiteral("|TOC: record %1 (%2)").arg(I + 1).arg(Show(Record.Caption));
        if (Record.Level < 0 || Record.Level > Previous + 1 || (I == 0 && Record.Level != 0))
            Report(Which + QStringLiteral(": level %1 after level %2; the reader puts it at the "
                                          "top")
                               .arg(Record.Level)
                               .arg(Previous));
        Previous = Record.Level > Previous + 1 ? 0 : Record.Level;
        if (Record.Image < 0 || Record.Image > MaxImage)
            Report(Which + QStringLiteral(": image number %1 is not one of 0 to %2")
                               .arg(Record.Image)
                               .arg(MaxImage));
        if (!Record.Topic.isEmpty() && !IsExternalLink(Record.Topic) && !Exists(Record.Topic))
            Report(Which + QStringLiteral(": the topic %1 is no entry").arg(Show(Record.Topic)));
    }
}

void TBookChecker::CheckKeywords() {
    if (!FData.contains("|KEYWORDS")) return;
    for (const TKeywordLine& Line : ReadKeywords(FData.value("|KEYWORDS"))) {
        const QString Which = QStringLiteral("|KEYWORDS: line %1").arg(Line.Line);
        if (!Line.HasTab) {
            if (!Line.Untaken.trimmed().isEmpty())
                Report(Which + QStringLiteral(": no TAB, so the reader leaves the line out"));
            continue;
        }
        if (Line.Keyword.trimmed().isEmpty())
            Report(Which + QStringLiteral(": the keyword is empty"));
        if (!Line.Untaken.isEmpty())
            Report(Which +
                   QStringLiteral(": %1 has no TAB after it, so the reader does not take it")
                       .arg(Show(Line.Untaken)));
        for (const QByteArray& Topic : Line.Topics)
            if (!Exists(Topic))
                Report(Which + QStringLiteral(": the topic %1 is no entry").arg(Show(Topic)));
    }
}

void TBookChecker::CheckPage(const TBookRecord& Record, const QByteArray& Data) {
    const QString Html = DecodeBookText(Data, FCharset);
    const QString BookFolder = QFileInfo(FImage.FileName).absolutePath();
    for (const TPageReference& Reference : ScanPage(Html).References) {
        const QString Value = Reference.Value.trimmed();
        const QString Which =
            QStringLiteral("page %1, line %2").arg(Show(Record.Name)).arg(Reference.Line);
        if (Value.isEmpty() || IsExternalLink(Value)) continue;
        if (Value.startsWith(u"file:", Qt::CaseInsensitive)) {
            const QString Path = Value.mid(5).trimmed();
            // Files beside the book travel apart from it, so their absence is no fault of the book.
            if (!QFileInfo(QDir(BookFolder).absoluteFilePath(Path)).exists())
                Note(Which + QStringLiteral(": the file %1 is not beside the book; ship it there")
                                 .arg(Quoted(Path)));
            continue;
        }
        if (HasUrlScheme(Value)) continue;
        if (Value.startsWith(u'#')) {
            if (Reference.Attribute == u"href")
                Report(Which + QStringLiteral(": the link %1 names no page, so the reader beeps")
                                   .arg(Quoted(Value)));
            continue;
        }
        const QString Name = Value.left(Value.indexOf(u'#'));
        const std::optional<QByteArray> Bytes = EncodeBookText(Name, FCharset);
        if (Bytes && Exists(*Bytes)) continue;
        if (Reference.Attribute == u"href")
            Report(Which + QStringLiteral(": the link %1 names no entry").arg(Quoted(Value)));
        else
            Report(Which + QStringLiteral(": the %1 %2 of <%3> names no entry")
                               .arg(Reference.Attribute, Quoted(Value), Reference.Tag));
    }
}

} // namespace

int VerifyBook(const QString& Book, const TQbcOutput& Output) {
    TBookChecker Checker(Book, Output);
    return Checker.Run();
}

void AppendBook(const QString& BookName, const QString& Executable, const QString& OutputFile,
                const TQbcOutput& Output) {
    const TBookImage Image = ReadBookImage(BookName);
    if (Image.Records.isEmpty() && !Image.Problems.isEmpty())
        throw EQbcError(QStringLiteral("%1: %2").arg(BookName, Image.Problems.first()));
    struct TStream {
        const TBookRecord* Record;
        QByteArray Deflated;
    };
    QList<TStream> Streams;
    for (const TBookRecord& Record : Image.Records) {
        const TInflated Entry = InflateRaw(Image.Bytes, Record.Position);
        if (!Entry.Problem.isEmpty())
            throw EQbcError(
                QStringLiteral("%1: entry %2: %3")
                    .arg(BookName, Quoted(QString::fromLatin1(Record.Name)), Entry.Problem));
        Streams.append({&Record, Image.Bytes.mid(Record.Position, Entry.End - Record.Position)});
    }
    const QByteArray Program = ReadWholeFile(Executable);
    if (Program.endsWith("QBF"))
        Output.Warn(
            QStringLiteral("%1 carries a book already; the reader will find only the new one")
                .arg(Executable));
    ReplaceFileWith(
        OutputFile,
        [&](const QString& Temporary) {
            QFile File(Temporary);
            if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                File.write(Program) != Program.size() || !File.flush())
                throw EQbcError(
                    QStringLiteral("%1: cannot write: %2").arg(OutputFile, File.errorString()));
            File.close();
            try {
                TQBFile Book;
                if (!Book.Open(Temporary, 1))
                    throw EQbcError(QStringLiteral("%1: cannot append the book").arg(OutputFile));
                Book.SetHeader(Image.Header);
                Book.SetVersion(Image.Version);
                for (const TStream& Stream : Streams)
                    Book.AddDeflatedEntry(Stream.Record->Name, Stream.Record->Title,
                                          Stream.Deflated);
                Book.Close();
            } catch (const EQBFileError& Error) {
                throw EQbcError(
                    QStringLiteral("%1: %2").arg(OutputFile, QString::fromUtf8(Error.what())));
            }
        },
        true);
    if (Output.Out)
        *Output.Out << QStringLiteral("%1: %2 behind %3 (%4 entries)")
                           .arg(OutputFile, BookName, Executable)
                           .arg(Streams.size())
                    << Qt::endl;
}
