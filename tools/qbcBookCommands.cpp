// list, cat, extract, verify and append: reading books through the container as the reader reads
// them, and judging them with the book's strict checker.
#include "tools/qbcBookCommands.h"

#include "book/QBCheck.h"
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "shell/TemplateCheck.h"
#include "tools/qbcPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

void OpenBook(TQBFile& Book, const QString& FileName) {
    const QString Path = BookFilePath(FileName);
    if (Path == FileName) RequireFile(FileName);
    if (const std::optional<QString> Failure = OpenForChecking(Book, Path))
        throw EQbcError(QStringLiteral("%1: %2").arg(BookShownName(FileName), *Failure));
}

// The character set is worked out from the book itself, so the book has to be open before
// SetCharset can be given it.
void OpenBookAsTheReader(TQBFile& Book, const QString& FileName) {
    OpenBook(Book, FileName);
    Book.SetCharset(BookCharsetOf(Book));
}

namespace {

// The container reads a damaged entry as an empty one; these commands say so instead.
QByteArray EntryBytes(TQBFile& Book, const QString& BookName, const QString& Name, int32_t Position,
                      TQBStreamEnd& End) {
    const TMemoryStream& Entry = Book.GetEntryAt(Position, End);
    if (End.Status != TQBStreamEnd::Complete)
        throw EQbcError(QStringLiteral("%1: entry %2 at %3: %4")
                            .arg(BookName, Quoted(Name))
                            .arg(Position)
                            .arg(DescribeStreamEnd(End)));
    return Entry.Bytes();
}

QByteArray EntryBytes(TQBFile& Book, const QString& BookName, const QString& Name,
                      int32_t Position) {
    TQBStreamEnd End;
    return EntryBytes(Book, BookName, Name, Position, End);
}

// An entry name as a relative path below the extraction folder, or empty when it would reach
// outside it or cannot be a file name.
QString ExtractPath(const QString& Name) {
    QString Path;
    // Backslashes count as separators too, so "img\a.png" becomes "img/a.png", and "img\..\..\a"
    // is split and refused for its ".." parts on every platform.
    const QStringList Parts = QString(Name).replace(u'\\', u'/').split(u'/');
    // A colon in second place marks a drive, as in "C:a.htm", which would ignore the extraction
    // folder on Windows.
    if (Name.isEmpty() || (Name.size() >= 2 && Name[1] == u':')) return {};
    for (const QString& Part : Parts) {
        // An empty part comes from a leading, doubled or trailing slash: "/a" splits into "" and
        // "a", so absolute paths are refused here as well.
        if (Part.isEmpty() || Part == u"." || Part == u"..") return {};
        QString Clean;
        for (const QChar C : Part)
            Clean += C.unicode() < 0x20 || C.unicode() == 0x7F ? QChar(u'_') : C;
        Path += (Path.isEmpty() ? QString() : QStringLiteral("/")) + Clean;
    }
    return Path;
}

// The links, pictures and frames of one page, or the imports and pictures of one style sheet:
// each must name an entry, a file beside the book (only noted: such files travel apart from it)
// or an outside address.
QList<TCheckFinding> CheckReferences(const TQBFile& Book, const QString& BookFolder,
                                     const QByteArray& Name, const QByteArray& Data, int Charset) {
    QList<TCheckFinding> Findings;
    const QString Text = DecodeBookText(Data, Charset);
    // Judged as the reader judges what it shows as a page.
    const bool IsPage = GetDataType(Name) == dtPage;
    if (!IsPage && !Name.toLower().endsWith(".css")) return Findings;
    const QString Entry = DecodeBookText(Name, Charset);
    // Where a line that tells the same finding in many places names it: the entry and the line.
    QString Place;
    // Judged by the table build judges its sources by.
    const auto Report = [&Findings, &Place](TPageFinding Finding, const QString& Text,
                                            const QString& Counted) {
        const TSeverity Severity = SeverityOf(Finding);
        Findings.append({Severity == TSeverity::Problem   ? TCheckFinding::Problem
                         : Severity == TSeverity::Warning ? TCheckFinding::Warning
                                                          : TCheckFinding::Note,
                         Text, Counted, Place});
    };
    for (const TPageReference& Reference :
         IsPage ? ScanPage(Text).References : ScanStyleSheet(Text)) {
        const QString Value = Reference.Value.trimmed();
        const QString Which =
            QStringLiteral("%1 %2, line %3")
                .arg(IsPage ? QStringLiteral("page") : QStringLiteral("style sheet"), Quoted(Entry))
                .arg(Reference.Line);
        Place = Entry + u':' + QString::number(Reference.Line);
        if (Value.isEmpty() || IsExternalLink(Value)) continue;
        if (Value.startsWith(u"file:", Qt::CaseInsensitive)) {
            const QString Path = Value.mid(5).trimmed();
            // Files beside the book travel apart from it, so their absence is no fault of the book.
            if (!QFileInfo(QDir(BookFolder).absoluteFilePath(Path)).exists())
                Report(TPageFinding::FileNotBeside,
                       Which + QStringLiteral(": the file %1 is not beside the book; ship it there")
                                   .arg(Quoted(Path)),
                       QStringLiteral("links to the file %1, which is not beside the book; ship it "
                                      "there")
                           .arg(Quoted(Path)));
            continue;
        }
        if (HasUrlScheme(Value)) continue;
        if (Value.startsWith(u'#')) {
            if (Reference.Attribute == u"href")
                Report(TPageFinding::BareAnchor,
                       Which + QStringLiteral(": the link %1 names no page, so the reader beeps")
                                   .arg(Quoted(Value)),
                       QStringLiteral("links to a bare anchor name no page, so the reader "
                                      "beeps"));
            continue;
        }
        const QString Target = Value.left(Value.indexOf(u'#'));
        const std::optional<QByteArray> Bytes = EncodeBookText(Target, Charset);
        if (Bytes && Book.Exists(*Bytes)) continue;
        if (Reference.Attribute == u"href")
            Report(TPageFinding::MissingTarget,
                   Which + QStringLiteral(": the link %1 names no entry").arg(Quoted(Value)),
                   QStringLiteral("links to %1 name no entry").arg(Quoted(Target)));
        else if (Reference.Css)
            Report(TPageFinding::MissingTarget,
                   Which + QStringLiteral(": the %1 %2 names no entry")
                               .arg(Reference.Attribute, Quoted(Value)),
                   QStringLiteral("%1 references to %2 name no entry")
                       .arg(Reference.Attribute, Quoted(Target)));
        else
            Report(TPageFinding::MissingTarget,
                   Which + QStringLiteral(": the %1 %2 of <%3> names no entry")
                               .arg(Reference.Attribute, Quoted(Value), Reference.Tag),
                   QStringLiteral("<%1 %2> references to %3 name no entry")
                       .arg(Reference.Tag, Reference.Attribute, Quoted(Target)));
    }
    return Findings;
}

} // namespace

void ListBook(const QString& BookName, const TQbcOutput& Output) {
    TQBFile Book;
    OpenBook(Book, BookName);
    const int Charset = BookCharsetOf(Book);
    for (int32_t I = 0; I < Book.Count(); ++I) {
        const TQBFileRecord Record = Book.GetRecord(I);
        TQBStreamEnd End;
        const int64_t Size = Book.GetEntryAt(Record.Position, End).Size();
        const QString Name = DecodeBookText(Record.Name, Charset);
        const QString Title = DecodeBookText(Record.Title, Charset);
        const bool Complete = End.Status == TQBStreamEnd::Complete;
        // A damaged entry has no size: null in JSON, "damaged" in the text.
        Output.Result(QStringLiteral("%1\t%2\t%3\t%4")
                          .arg(Name, Title, QString::number(Record.Position),
                               Complete ? QString::number(Size) : QStringLiteral("damaged")),
                      {{"name", Name},
                       {"title", Title},
                       {"position", qint64(Record.Position)},
                       {"size", Complete ? QJsonValue(qint64(Size)) : QJsonValue()}});
    }
    Output.Out->flush();
}

void CatEntry(const QString& Given, const QString& Name, QIODevice& Out) {
    TQBFile Book;
    OpenBook(Book, Given);
    const QString BookName = BookShownName(Given);
    const std::optional<QByteArray> Bytes = EncodeBookText(Name, BookCharsetOf(Book));
    if (!Bytes || !Book.Exists(*Bytes))
        throw EQbcError(QStringLiteral("%1: no entry %2").arg(BookName, Quoted(Name)));
    WriteAll(Out, EntryBytes(Book, BookName, Name, Book.SearchEntry(*Bytes)));
}

namespace {

// Where the streams that an extraction has written lie in the book: disjoint extents by their
// first byte. A directory whose records share or overlap one stream would otherwise write its
// bytes once for every name (a 1 MB book, 193 GB of files).
class TWrittenStreams {
public:
    // The entry whose stream holds the byte at Position, or null.
    const QString* Holding(int64_t Position) const {
        auto It = FExtents.upper_bound(Position);
        if (It == FExtents.begin()) return nullptr;
        --It;
        return Position < It->second.End ? &It->second.Name : nullptr;
    }
    // The entry whose stream shares a byte with [Start, End), or null.
    const QString* Overlapping(int64_t Start, int64_t End) const {
        if (const QString* Name = Holding(Start)) return Name;
        const auto It = FExtents.upper_bound(Start);
        return It != FExtents.end() && It->first < End ? &It->second.Name : nullptr;
    }
    void Add(int64_t Start, int64_t End, const QString& Name) {
        FExtents.emplace(Start, TExtent{std::max(End, Start + 1), Name});
    }

private:
    struct TExtent {
        int64_t End;
        QString Name;
    };
    std::map<int64_t, TExtent> FExtents;
};

// A name as a message shows it: a hostile one of thousands of characters is cut.
QString ShownName(const QString& Name) {
    constexpr qsizetype Longest = 120;
    if (Name.size() <= Longest) return Quoted(Name);
    return QStringLiteral("%1... (%2 characters)").arg(Quoted(Name.left(Longest))).arg(Name.size());
}

// Writes Bytes as the file Path below Root, making only the folders that it needs and taking
// them away again when the file cannot be written, so that a refused entry leaves nothing.
// Never follows a link that already sits in the folder out of it.
void WriteBelow(const QString& Root, const QString& Path, const QByteArray& Bytes,
                const QString& Shown) {
    QStringList Made;
    const auto TakeBack = [&Made] {
        for (qsizetype I = Made.size() - 1; I >= 0; --I)
            ::rmdir(QFile::encodeName(Made[I]).constData());
    };
    try {
        QString Through = Root;
        const QStringList Parts = Path.split(u'/');
        for (qsizetype P = 0; P < Parts.size(); ++P) {
            Through += u'/' + Parts[P];
            const bool Last = P + 1 == Parts.size();
            struct stat Info;
            if (::lstat(QFile::encodeName(Through).constData(), &Info) != 0) {
                if (errno != ENOENT)
                    throw EQbcSystemError(Shown, QStringLiteral("cannot write"), errno);
                if (Last) break;
                if (::mkdir(QFile::encodeName(Through).constData(), 0777) != 0)
                    throw EQbcSystemError(Shown, QStringLiteral("cannot write"), errno);
                Made.append(Through);
                continue;
            }
            if (S_ISLNK(Info.st_mode))
                throw EQbcError(
                    QStringLiteral("%1: cannot write: a link is in the way").arg(Shown));
            if (Last ? S_ISDIR(Info.st_mode) : !S_ISDIR(Info.st_mode))
                throw EQbcError(QStringLiteral("%1: cannot write: %2 is in the way")
                                    .arg(Shown, S_ISDIR(Info.st_mode) ? QStringLiteral("a folder")
                                                                      : QStringLiteral("a file")));
        }
        // A full disk mid-entry must leave the file that was there, not a truncated one.
        ReplaceFileWith(Through, [&](TOutputFile& File) { File.Write(Bytes); });
    } catch (const EQbcSystemError& Error) {
        TakeBack();
        // Named as the entry, not by a path that may run to thousands of characters.
        throw EQbcSystemError(Shown, QStringLiteral("cannot write"), Error.Code());
    } catch (...) {
        TakeBack();
        throw;
    }
}

} // namespace

void ExtractBook(const QString& Given, const QString& Dir, const TQbcOutput& Output) {
    TQBFile Book;
    OpenBook(Book, Given);
    const QString BookName = BookShownName(Given);
    const int Charset = BookCharsetOf(Book);
    if (QFileInfo(Dir).exists() && !QFileInfo(Dir).isDir())
        throw EQbcError(QStringLiteral("%1: is a file, not a folder").arg(Dir));
    if (!QDir().mkpath(Dir))
        throw EQbcError(QStringLiteral("%1: cannot create the folder").arg(Dir));
    const QString Root = QFileInfo(Dir).canonicalFilePath();
    QStringList Refused;
    TWrittenStreams Written;
    for (int32_t I = 0; I < Book.Count(); ++I) {
        const QString Name = DecodeBookText(Book.GetName(I), Charset);
        const QString Shown = ShownName(Name);
        const QString Path = ExtractPath(Name);
        if (Path.isEmpty()) {
            Refused << QStringLiteral("%1: the entry %2 would leave the folder; not extracted")
                           .arg(Dir, Shown);
            continue;
        }
        const int32_t Position = Book.GetRecord(I).Position;
        // Known before inflating: a stream that starts inside one already written.
        const QString* Sharing = Written.Holding(Position);
        QByteArray Entry;
        TQBStreamEnd End;
        if (!Sharing) {
            try {
                Entry = EntryBytes(Book, BookName, Name, Position, End);
            } catch (const EQbcError& Error) {
                Refused << Error.Message() + QStringLiteral("; not extracted");
                continue;
            }
            Sharing = Written.Overlapping(Position, End.End);
        }
        if (Sharing) {
            Refused << QStringLiteral("%1: the entry %2 shares its data with the entry %3; not "
                                      "extracted")
                           .arg(Dir, Shown, ShownName(*Sharing));
            continue;
        }
        try {
            WriteBelow(Root, Path, Entry, QStringLiteral("%1: the entry %2").arg(Dir, Shown));
        } catch (const EQbcSystemError& Error) {
            if (Error.StopsEveryWrite()) {
                Refused << Error.Message() + QStringLiteral("; the extraction stops here");
                break;
            }
            Refused << Error.Message() + QStringLiteral("; not extracted");
            continue;
        } catch (const EQbcError& Error) {
            Refused << Error.Message() + QStringLiteral("; not extracted");
            continue;
        }
        Written.Add(Position, End.End, Name);
        if (Output.Out) *Output.Out << Path << '\n';
    }
    if (Output.Out) Output.Out->flush();
    if (!Refused.isEmpty()) throw EQbcError(Refused.join(u'\n'));
}

int VerifyBook(const QString& Given, const TQbcOutput& Output) {
    TQBFile Book;
    OpenBook(Book, Given);
    const QString BookName = BookShownName(Given);
    // A book from standard input has no folder of its own: files beside it are looked for here.
    const QString Folder = QFileInfo(Given).absolutePath();
    TBookCheckHooks Hooks;
    Hooks.ReadTemplate = CheckWindowTemplate;
    Hooks.CheckPage = [&Folder](const TQBFile& Book, const QByteArray& Name,
                                const QByteArray& Bytes, int Charset) {
        return CheckReferences(Book, Folder, Name, Bytes, Charset);
    };
    const TBookCheck Check = CheckBook(Book, Hooks);
    // The same finding in many places is one line, as build tells it; problems come first.
    TProblemLog Log(BookName);
    for (const TCheckFinding& Finding : Check.Findings) {
        const TQbcProblem Problem{BookName, 0, Finding.Text, Finding.Counted, Finding.Place};
        if (Finding.Kind == TCheckFinding::Note)
            Log.Note(Problem);
        else if (Finding.Kind == TCheckFinding::Warning)
            Log.Warn(Problem);
        else
            Log.Error(Problem);
    }
    // Every line of the log starts with the book's name, its root, and ": ".
    const auto Tell = [&](const QString& Line, const char* Kind) {
        const QString Text = Line.mid(BookName.size() + 2);
        const QString Tag = QLatin1String(Kind);
        Output.Result(
            BookName +
                (Tag == u"problem" ? QStringLiteral(": ") : QStringLiteral(": %1: ").arg(Tag)) +
                Text,
            {{"book", BookName}, {"kind", Tag}, {"text", Text}});
    };
    for (const QString& Line : Log.Errors())
        Tell(Line, "problem");
    if (!Output.Quiet) {
        for (const QString& Line : Log.Warnings())
            Tell(Line, "warning");
        for (const QString& Line : Log.Notes())
            Tell(Line, "note");
    }
    const int Problems = int(Check.Problems());
    // The JSON form always ends with its verdict, so a reader of it need not count lines.
    if (Output.Json)
        Output.Result({}, {{"book", BookName},
                           {"ok", Problems == 0},
                           {"problems", Problems},
                           {"entries", qint64(Check.Entries)}});
    else if (Problems == 0 && !Output.Quiet)
        *Output.Out << BookName << ": ok, " << Check.Entries << " entries\n";
    Output.Out->flush();
    return Problems;
}

void AppendBook(const QString& Given, const QString& Executable, const QString& OutputFile,
                const TQbcOutput& Output) {
    TQBFile Source;
    OpenBook(Source, Given);
    const QString BookName = BookShownName(Given);
    // A copy would carry the damage behind the program, where the reader refuses it.
    const TBookCheck Check = CheckContainer(Source);
    if (Check.Problems() > 0)
        throw EQbcError(QStringLiteral("%1: %2").arg(BookName, Check.FirstProblem()));
    const QByteArray Bytes = ReadWholeFile(BookFilePath(Given));
    struct TStream {
        TQBFileRecord Record;
        QByteArray Deflated;
    };
    QList<TStream> Streams;
    for (int32_t I = 0; I < Source.Count(); ++I)
        Streams.append({Source.GetRecord(I), {}});
    // Names that share one stream keep sharing one copy of it: recorded without bytes of their
    // own just before it, they start where it starts. A copy per name would let a small book
    // that gives one stream thousands of names fill the disk.
    std::stable_sort(Streams.begin(), Streams.end(), [](const TStream& A, const TStream& B) {
        return A.Record.Position < B.Record.Position;
    });
    for (qsizetype I = 0; I < Streams.size(); ++I) {
        const int32_t Position = Streams[I].Record.Position;
        if (I + 1 < Streams.size() && Streams[I + 1].Record.Position == Position) continue;
        TQBStreamEnd End;
        Source.GetEntryAt(Position, End);
        Streams[I].Deflated = Bytes.mid(Position, End.End - Position);
    }
    const QByteArray Program = ReadWholeFile(Executable);
    {
        TQBFile Probe;
        Probe.Open(Executable, 0);
        if (Probe.DirectoryReading().Trailer == TQBDirectoryReading::Found)
            Output.Warn(
                QStringLiteral("%1 carries a book already; the reader will find only the new one")
                    .arg(Executable));
    }
    ReplaceFileWith(
        OutputFile,
        [&](TOutputFile& Temporary) {
            Temporary.Write(Program);
            try {
                TQBFile Book;
                if (!Book.Open(Temporary.Path(), 1))
                    throw EQbcError(QStringLiteral("%1: cannot append the book").arg(OutputFile));
                Book.SetHeader(Source.Header());
                Book.SetVersion(Source.Version());
                for (const TStream& Stream : Streams)
                    Book.AddDeflatedEntry(Stream.Record.Name, Stream.Record.Title, Stream.Deflated);
                Book.Close();
            } catch (const EQBFileError& Error) {
                RaiseBookWriteError(OutputFile, Error);
            }
        },
        true);
    if (Output.Out)
        *Output.Out << QStringLiteral("%1: %2 behind %3 (%4 entries)")
                           .arg(OutputFile, BookName, Executable)
                           .arg(Streams.size())
                    << Qt::endl;
}
