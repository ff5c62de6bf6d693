// qbc build: collects the pages, style sheets, pictures, sounds and well-known files of a source
// folder, rewrites the references between them to the names the reader asks for, and writes the
// book, or tells every problem of the sources and writes none.
#include "tools/qbcBuild.h"

#include "book/QBCompare.h"
#include "book/QBContents.h"
#include "book/QBEntryNames.h"
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "shell/TemplateCheck.h"
#include "tools/TextForm.h"
#include "tools/qbcOutline.h"
#include "tools/qbcPages.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

#include <algorithm>
#include <map>

const TWellKnownFile WellKnownFiles[] = {
    {"book.cfg", "|CONFIG", "settings, NAME=value lines (TITLE, CONTENTS, CHARSET, sounds...)"},
    {"language.txt", "|LANGUAGE", "language strings, NAME=value lines"},
    {"window.dfm", "|MAINFORM",
     "window template in its text form, compiled; refused if the reader refuses it"},
    {"window.bin", "|MAINFORM",
     "window template in its binary form; refused if the reader refuses it"},
    {"contents.txt", "|TOC", "contents outline, compiled"},
    {"keywords.txt", "|KEYWORDS", "keyword index, compiled"},
    {"book.ico", "|MAINICON", "window icon"},
    {"splash.bmp", "|SPLASHBMP", "splash picture shown while the book opens"},
    {"about.htm", "|ABOUT", "about page, shown by the ABOUT command"},
    {"about.html", "|ABOUT", "about page, shown by the ABOUT command"},
};
const int WellKnownFileCount = int(std::size(WellKnownFiles));

namespace {

enum class TSourceKind {
    Page,
    Text,
    StyleSheet,
    Binary,
    Settings,
    Language,
    Form,
    Contents,
    Keywords
};

struct TSourceFile {
    QString Path;     // relative to the source folder, "/" between folders, as on disk
    QString Entry;    // the entry name
    QString Reserved; // the reserved entry of a well-known file, else empty
    TSourceKind Kind = TSourceKind::Binary;
    bool Refused = false; // its name cannot be an entry's; it is not compiled
    // "|TOC" taken from the table of contents of the start page, which Path names, for a folder
    // without contents.txt.
    bool Derived = false;
};

struct TBookEntry {
    QByteArray Name;
    QByteArray Title;
    QByteArray Data;
};

// Entry names in the order the reader searches them: the book's code page folds them.
struct TNameLess {
    const TNameCollation* Collation;
    bool operator()(const QByteArray& A, const QByteArray& B) const {
        return CompareNames(A, B, *Collation) < 0;
    }
};

bool IsPagePath(const QString& Path) {
    return Path.endsWith(u".htm", Qt::CaseInsensitive) ||
           Path.endsWith(u".html", Qt::CaseInsensitive);
}

// Reserved entries that pages may name: the about page and the two pictures.
bool IsReferable(const QString& Reserved) {
    return Reserved == u"|ABOUT" || Reserved == u"|MAINICON" || Reserved == u"|SPLASHBMP";
}

// Which characters the book's code page has, asked once per character of a build.
class TCodePageCharacters {
public:
    explicit TCodePageCharacters(int Charset) : FCharset(Charset), FBasic(0x10000, Unknown) {}
    int Charset() const { return FCharset; }
    bool Has(char32_t Code) {
        if (Code < FBasic.size()) {
            if (FBasic[Code] == Unknown) FBasic[Code] = Ask(Code) ? Yes : No;
            return FBasic[Code] == Yes;
        }
        auto Known = FOther.find(Code);
        if (Known == FOther.end()) Known = FOther.insert(Code, Ask(Code));
        return *Known;
    }

private:
    enum : uint8_t { Unknown, Yes, No };
    bool Ask(char32_t Code) const {
        return EncodeBookText(QString::fromUcs4(&Code, 1), FCharset).has_value();
    }
    int FCharset;
    std::vector<uint8_t> FBasic;
    QHash<char32_t, bool> FOther;
};

// Why a reference names no entry: as it reads in one place, and as many such read after their
// count.
struct TReferenceProblem {
    QString Text;
    QString Counted;
};

// Raised to give up the book being written once its sources have shown errors.
struct EBuildAbandoned {};

class TBookBuilder {
public:
    TBookBuilder(const QString& SourceDir, const QString& OutputFile, const TQbcOutput& Output)
        : FRoot(QDir(SourceDir).absolutePath()),
          FOutputFile(QFileInfo(OutputFile).absoluteFilePath()), FOutput(Output), FLog(FRoot) {}

    void Run();

private:
    void Build();
    void CollectFiles();
    void ReadCharset();
    void AddDerivedContents();
    void SeparateEntryNames();
    void NameEntries();
    void RefuseName(TSourceFile& File, const QString& Text, const QString& Counted);
    // The entry, or none when the file has errors, which are in FLog then.
    std::optional<TBookEntry> CompileFile(const TSourceFile& File);
    QByteArray CompilePage(const TSourceFile& File, QString& Title, int& TitleLine);
    QByteArray CompileStyleSheet(const TSourceFile& File);
    // The name a reference of File is to be written with, or none to leave it as written.
    std::optional<QString> RewriteReference(const TSourceFile& File,
                                            const TPageReference& Reference);
    QByteArray CompileText(const TSourceFile& File);
    // The records of the start page's table of contents, or none when it names no other page.
    std::optional<QByteArray> DeriveContents(const TSourceFile& StartPage);
    QByteArray DerivedCaption(const QString& Caption, const QString& Where, int Line);
    QByteArray CompileSettings(const TSourceFile& File);
    QByteArray CompileWindowForm(const TSourceFile& File, const QByteArray& Bytes);
    void CheckWindowForm(const TSourceFile& File, const QByteArray& Resource) const;
    QString SourceName(const TSourceFile& File) const { return FRoot + u'/' + File.Path; }
    const TSourceFile* FindFile(const QString& Path) const;
    std::optional<QString> ResolvePath(const QString& Folder, const QString& Path,
                                       TReferenceProblem& Problem) const;
    std::optional<QString> ResolveTopic(const QString& Written, QString& Problem) const;
    void Write();

    QString FRoot;
    QString FOutputFile;
    const TQbcOutput& FOutput;
    TProblemLog FLog;
    QList<TSourceFile> FFiles;
    QHash<QString, qsizetype> FByPath;
    QHash<QString, qsizetype> FByFoldedPath;
    QHash<QString, qsizetype> FByFoldedEntry;
    int FCharset = 0;
    std::optional<TCodePageCharacters> FCodePage;
    // Indices into FFiles in the order of their entry names: the order of the directory, which
    // the entries follow in the file, so that reading in directory order reads on.
    std::vector<qsizetype> FOrder;
    int FPages = 0;
    int FEntries = 0;   // written into the book
    QString FStartPage; // CONTENTS of book.cfg, as written
};

// The sources are read to their end whatever they hold, so that one run tells every problem;
// an error that leaves nothing to read on with (no folder, no page, an ambiguous name, no
// code page) ends the reading at once.
void TBookBuilder::Run() {
    try {
        Build();
    } catch (const EQbcError& Fault) {
        FLog.Error(Fault.Problem());
    } catch (const EBuildAbandoned&) {
    }
    for (const QString& Line : FLog.Warnings())
        FOutput.Warn(Line);
    for (const QString& Line : FLog.Notes())
        FOutput.Note(Line);
    if (FLog.HasErrors()) throw EQbcError(FLog.Errors().join(u'\n'));
    if (FOutput.Out)
        *FOutput.Out << QStringLiteral("%1: %2 entries, %3 topics")
                            .arg(FOutputFile)
                            .arg(FEntries)
                            .arg(FPages)
                     << Qt::endl;
}

void TBookBuilder::Build() {
    if (!QFileInfo(FRoot).isDir()) throw EQbcError(QStringLiteral("%1: no such folder").arg(FRoot));
    CollectFiles();
    ReadCharset();
    SeparateEntryNames();
    AddDerivedContents();
    NameEntries();
    for (const TSourceFile& File : FFiles)
        if (File.Kind == TSourceKind::Page && File.Reserved.isEmpty()) ++FPages;
    if (FPages == 0)
        throw EQbcError(QStringLiteral("%1: the folder holds no .htm or .html page").arg(FRoot));
    Write();
}

void TBookBuilder::CollectFiles() {
    QDirIterator It(FRoot, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList Paths;
    const QString Prefix = FRoot + u'/';
    while (It.hasNext()) {
        const QString Name = It.next();
        const QFileInfo Info = It.fileInfo();
        if (Info.isDir() || Info.absoluteFilePath() == FOutputFile) continue;
        const QString Path = Name.mid(Prefix.size());
        if (Path.startsWith(u'.') || Path.contains(QStringLiteral("/."))) continue;
        Paths.append(Path);
    }
    Paths.sort();
    QHash<QString, QString> Reserved;
    for (const QString& Path : Paths) {
        TSourceFile File;
        File.Path = Path;
        if (!Path.contains(u'/'))
            for (const TWellKnownFile& Known : WellKnownFiles)
                if (Path.compare(QLatin1String(Known.File), Qt::CaseInsensitive) == 0)
                    File.Reserved = QLatin1String(Known.Entry);
        if (!File.Reserved.isEmpty()) {
            const QString Other = Reserved.value(File.Reserved);
            if (!Other.isEmpty())
                throw EQbcError(QStringLiteral("%1: both %2 and %3 give the entry %4")
                                    .arg(FRoot, Quoted(Other), Quoted(Path), File.Reserved));
            Reserved.insert(File.Reserved, Path);
            File.Entry = File.Reserved;
            const QString Lower = Path.toLower();
            File.Kind = Lower == u"book.cfg"       ? TSourceKind::Settings
                        : Lower == u"language.txt" ? TSourceKind::Language
                        : Lower == u"window.dfm"   ? TSourceKind::Form
                        : Lower == u"contents.txt" ? TSourceKind::Contents
                        : Lower == u"keywords.txt" ? TSourceKind::Keywords
                        : IsPagePath(Path)         ? TSourceKind::Page
                                                   : TSourceKind::Binary;
        } else if (IsPagePath(Path)) {
            File.Kind = TSourceKind::Page;
            File.Entry = PageTopicName(Path);
        } else {
            File.Kind = Path.endsWith(u".txt", Qt::CaseInsensitive)   ? TSourceKind::Text
                        : Path.endsWith(u".css", Qt::CaseInsensitive) ? TSourceKind::StyleSheet
                                                                      : TSourceKind::Binary;
            File.Entry = Path;
        }
        FByPath.insert(File.Path, FFiles.size());
        FByFoldedPath.insert(File.Path.toCaseFolded(), FFiles.size());
        FByFoldedEntry.insert(File.Entry.toCaseFolded(), FFiles.size());
        FFiles.append(File);
    }
}

// A page of an older site may be written in the charset it declares, with a charset
// declaration or else in its XML prolog; a page that is valid UTF-8, and every other source text,
// is read as UTF-8.
QString DecodePage(const QByteArray& Bytes, const QString& Where) {
    if (FirstInvalidUtf8(Bytes) >= 0) {
        const QString Latin = QString::fromLatin1(Bytes);
        const TPageScan Scan = ScanPage(Latin);
        const TPageReference* Declared = !Scan.Charsets.isEmpty() ? &Scan.Charsets.first()
                                         : Scan.PrologEncoding    ? &*Scan.PrologEncoding
                                                                  : nullptr;
        if (Declared) {
            const QByteArray Name =
                Latin.mid(Declared->Start, Declared->Length).trimmed().toLatin1();
            QStringDecoder Decoder(Name.constData());
            if (Decoder.isValid() && Name.compare("utf-8", Qt::CaseInsensitive) != 0 &&
                Name.compare("utf8", Qt::CaseInsensitive) != 0) {
                QString Text = Decoder.decode(Bytes);
                if (!Decoder.hasError()) return Text;
            }
        }
    }
    return DecodeSourceText(Bytes, Where);
}

// Text with each character that the book's code page lacks handed to Write, which appends
// what stands for it to Out; the characters between are copied as they are. Write learns where
// the character starts (At) and where the text goes on (Next).
using TUnwritableWriter =
    std::function<void(QString& Out, char32_t Code, qsizetype At, qsizetype Next)>;
QString ReplaceUnwritable(const QString& Text, TCodePageCharacters& CodePage,
                          const TUnwritableWriter& Write) {
    QString Out;
    Out.reserve(Text.size() + Text.size() / 8);
    qsizetype Copied = 0; // the characters before it are in Out
    for (qsizetype I = 0; I < Text.size();) {
        const QChar C = Text[I];
        const bool Pair =
            C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate();
        const char32_t Code = Pair ? QChar::surrogateToUcs4(C, Text[I + 1]) : C.unicode();
        const qsizetype Next = I + (Pair ? 2 : 1);
        if (!CodePage.Has(Code)) {
            Out += QStringView(Text).mid(Copied, I - Copied);
            Write(Out, Code, I, Next);
            Copied = Next;
        }
        I = Next;
    }
    Out += QStringView(Text).mid(Copied);
    return Out;
}

// A page in the book's code page. A character the code page lacks is written as a numeric
// character reference, which the reader decodes back; inside a script or style block a
// reference is not read, so there the character is an error that names its line.
QByteArray EncodePage(const QString& Html, TCodePageCharacters& CodePage, const QString& Where) {
    // The blocks are looked for only once a character needs them.
    std::optional<QList<std::pair<qsizetype, qsizetype>>> RawTexts;
    qsizetype Raw = 0;
    const QString Out = ReplaceUnwritable(
        Html, CodePage, [&](QString& Written, char32_t Code, qsizetype At, qsizetype) {
            if (!RawTexts) RawTexts = ScanPage(Html).RawTexts;
            while (Raw < RawTexts->size() && (*RawTexts)[Raw].first + (*RawTexts)[Raw].second <= At)
                ++Raw;
            if (Raw < RawTexts->size() && (*RawTexts)[Raw].first <= At)
                Written += QString::fromUcs4(&Code, 1);
            else
                Written += QStringLiteral("&#%1;").arg(uint(Code));
        });
    return EncodeSourceText(Out, CodePage.Charset(), Where);
}

// A style sheet in the book's code page, so that the reader, which reads sheets in that code
// page, shows what the author wrote. A character the code page lacks becomes a CSS escape of six
// hex digits, which needs no blank to end it; a blank is added only where one follows, since
// the escape would take that one as its end. Its @charset rule names the code page.
QByteArray EncodeStyleSheet(const QString& Css, TCodePageCharacters& CodePage,
                            const QString& Where) {
    const int Charset = CodePage.Charset();
    const auto IsCssSpace = [](QChar C) {
        return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
    };
    QString Out = ReplaceUnwritable(
        Css, CodePage, [&](QString& Written, char32_t Code, qsizetype, qsizetype Next) {
            qsizetype Backslashes = 0;
            while (Backslashes < Written.size() &&
                   Written[Written.size() - 1 - Backslashes] == u'\\')
                ++Backslashes;
            // "\中" is an escape of the character itself; the new escape takes its place.
            if (Backslashes % 2 == 1) Written.chop(1);
            Written += u'\\' + QString::number(uint(Code), 16).toUpper().rightJustified(6, u'0');
            if (Next < Css.size() && IsCssSpace(Css[Next])) Written += u' ';
        });
    static const QRegularExpression CharsetRule(QStringLiteral("^@charset\\s+([\"'])([^\"']*)\\1"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch Match = CharsetRule.match(Out); Match.hasMatch())
        Out.replace(Match.capturedStart(2), Match.capturedLength(2),
                    QString::fromLatin1(CodePageOfCharset(Charset)));
    return EncodeSourceText(Out, Charset, Where);
}

void TBookBuilder::ReadCharset() {
    const qsizetype Index = FByFoldedEntry.value(QStringLiteral("|config").toCaseFolded(), -1);
    if (Index < 0) {
        FLog.Warn(
            {FRoot, 0, QStringLiteral("no book.cfg; the book has no title and no start page"), {}});
    } else {
        const TSourceFile& File = FFiles[Index];
        const QString Text = DecodeSourceText(ReadWholeFile(SourceName(File)), SourceName(File));
        TQBTable Table;
        Table.LoadFromBytes(Text.toUtf8());
        const QByteArray Value = Table.Value("CHARSET");
        if (!Value.isEmpty()) {
            const std::optional<int32_t> Charset = ReadSettingInteger(Value);
            if (!Charset)
                throw EQbcError(TQbcProblem{
                    SourceName(File),
                    0,
                    QStringLiteral("CHARSET=%1 is not a number").arg(QString::fromUtf8(Value)),
                    {}});
            FCharset = *Charset & 0xFF;
        }
        FStartPage = QString::fromUtf8(Table.Value("CONTENTS")).trimmed();
    }
    const QByteArray CodePage = CodePageOfCharset(FCharset);
    if (!QStringEncoder(CodePage.constData()).isValid())
        throw EQbcError(QStringLiteral("%1: CHARSET %2 needs the code page %3, which this system "
                                       "does not know")
                            .arg(FRoot)
                            .arg(FCharset)
                            .arg(QString::fromLatin1(CodePage)));
    FCodePage.emplace(FCharset);
}

// Sites hold files whose names give one entry name (gettext.1.html beside gettext_1.html, or
// names that differ only in letter case): in the order of their paths the first keeps it, each
// later one gets a name that no file of the folder has, and every reference to it follows, as
// references find entries through the file they name. Names are compared as the reader
// compares them, in the book's code page.
void TBookBuilder::SeparateEntryNames() {
    std::map<QByteArray, qsizetype, TNameLess> Taken(TNameLess{&NameCollation(FCharset)});
    QList<qsizetype> Later;
    for (qsizetype Index = 0; Index < FFiles.size(); ++Index) {
        const TSourceFile& File = FFiles[Index];
        // Two well-known files of one entry stop the build earlier; a name the code page
        // cannot write is refused when the entries are named.
        if (!File.Reserved.isEmpty()) continue;
        const std::optional<QByteArray> Name = EncodeBookText(File.Entry, FCharset);
        if (Name && !Taken.emplace(*Name, Index).second) Later.append(Index);
    }
    for (const qsizetype Index : Later) {
        TSourceFile& File = FFiles[Index];
        const qsizetype First = Taken.find(*EncodeBookText(File.Entry, FCharset))->second;
        for (int N = 2;; ++N) {
            const QString Distinct = DistinctEntryName(File.Entry, N);
            const std::optional<QByteArray> Name = EncodeBookText(Distinct, FCharset);
            if (!Name) break; // never: "~N" is written in every code page
            if (!Taken.emplace(*Name, Index).second) continue;
            FLog.Note({SourceName(File), 0,
                       QStringLiteral("%1 gives the entry name %2, which %3 has; it is named %4")
                           .arg(Quoted(File.Path), Quoted(File.Entry), Quoted(FFiles[First].Path),
                                Quoted(Distinct)),
                       QStringLiteral("files give an entry name an earlier file has; each is "
                                      "named with \"~N\" before its extension, and the links "
                                      "to it follow")});
            File.Entry = Distinct;
            break;
        }
    }
    FByFoldedEntry.clear();
    // The first of files that differ only in letter case is the one a topic name finds.
    for (qsizetype Index = FFiles.size(); Index-- > 0;)
        FByFoldedEntry.insert(FFiles[Index].Entry.toCaseFolded(), Index);
}

// A site folder without contents.txt still has its table of contents on its start page.
void TBookBuilder::AddDerivedContents() {
    // A start topic at a place of its page still has the page's table of contents.
    const QString StartPage = FStartPage.left(FStartPage.indexOf(u'#'));
    if (StartPage.isEmpty()) return;
    for (const TSourceFile& File : FFiles)
        if (File.Reserved == u"|TOC") return;
    // A start page that names nothing is an error of book.cfg, told there.
    QString Problem;
    const std::optional<QString> Entry = ResolveTopic(StartPage, Problem);
    const qsizetype Index = Entry ? FByFoldedEntry.value(Entry->toCaseFolded(), -1) : -1;
    if (Index < 0 || FFiles[Index].Kind != TSourceKind::Page || !FFiles[Index].Reserved.isEmpty())
        return;
    TSourceFile Contents;
    Contents.Path = FFiles[Index].Path;
    Contents.Entry = Contents.Reserved = QStringLiteral("|TOC");
    Contents.Kind = TSourceKind::Contents;
    Contents.Derived = true;
    FFiles.append(Contents);
}

// Entry names must survive the reader's handling of links: no anchors, no drive or folder
// marks of another system, no name it would take for an outside address.
void TBookBuilder::NameEntries() {
    std::map<QByteArray, qsizetype, TNameLess> Taken(TNameLess{&NameCollation(FCharset)});
    for (qsizetype Index = 0; Index < FFiles.size(); ++Index) {
        TSourceFile& File = FFiles[Index];
        if (File.Reserved.isEmpty()) {
            for (const QChar C : File.Path) {
                if (C.unicode() < 0x20 || C.unicode() == 0x7F) {
                    RefuseName(File, QStringLiteral("the file name holds a control character"),
                               QStringLiteral("file names hold a control character"));
                    break;
                }
                if (C == u'#' || C == u'?' || C == u'\\' || C == u':' || C == u'|' || C == u'\t') {
                    RefuseName(File,
                               QStringLiteral("the file name holds %1, which a link cannot carry; "
                                              "rename the file")
                                   .arg(Quoted(C)),
                               QStringLiteral("file names hold %1, which a link cannot carry; "
                                              "rename the files")
                                   .arg(Quoted(C)));
                    break;
                }
            }
            // A page's topic name has no "www." left, but the links the site writes to it do.
            if (!File.Refused && IsExternalLink(File.Path))
                RefuseName(File,
                           QStringLiteral("the reader would take a link to %1 for an outside "
                                          "address; rename the file")
                               .arg(Quoted(File.Path)),
                           QStringLiteral("names the reader would take for outside addresses "
                                          "in links; rename the files"));
        }
        if (File.Refused) continue;
        const std::optional<QByteArray> Name = EncodeBookText(File.Entry, FCharset);
        if (!Name) {
            const QString CodePage = QString::fromLatin1(CodePageOfCharset(FCharset));
            RefuseName(
                File,
                QStringLiteral("the name cannot be written in the book's code page %1")
                    .arg(CodePage),
                QStringLiteral("names cannot be written in the book's code page %1").arg(CodePage));
            continue;
        }
        const auto [It, Added] = Taken.emplace(*Name, Index);
        if (!Added)
            throw EQbcError(QStringLiteral("%1: %2 and %3 both give the entry name %4 (letter "
                                           "case does not count)")
                                .arg(FRoot, Quoted(FFiles[It->second].Path), Quoted(File.Path),
                                     Quoted(File.Entry)));
    }
    for (const auto& [Name, Index] : Taken)
        FOrder.push_back(Index);
}

void TBookBuilder::RefuseName(TSourceFile& File, const QString& Text, const QString& Counted) {
    File.Refused = true;
    FLog.Error({SourceName(File), 0, Text, Counted});
}

const TSourceFile* TBookBuilder::FindFile(const QString& Path) const {
    qsizetype Index = FByPath.value(Path, -1);
    if (Index < 0) Index = FByFoldedPath.value(Path.toCaseFolded(), -1);
    return Index < 0 ? nullptr : &FFiles[Index];
}

// The path a reference names, from the top of the source folder; "../" in front when it leaves
// the folder.
QString JoinedPath(const QString& Folder, const QString& Path) {
    const QString Joined = Path.startsWith(u'/') ? Path.mid(1)
                           : Folder.isEmpty()    ? Path
                                                 : Folder + u'/' + Path;
    const QString Clean = QDir::cleanPath(Joined);
    return Clean == u"." ? QString() : Clean;
}

// The folder of a path from the top of the source folder; empty at the top.
QString FolderOf(const QString& Path) {
    return Path.contains(u'/') ? Path.left(Path.lastIndexOf(u'/')) : QString();
}

// A reference to a file of the folder as pages write it, apart.
struct TLocalReference {
    QString Path;       // percent escapes read; folders separated by "/"
    QString Anchor;     // "#..." as written, or empty
    bool Query = false; // a "?..." was cut off
};

TLocalReference SplitLocalReference(const QString& Value) {
    TLocalReference Local;
    const qsizetype Hash = Value.indexOf(u'#');
    Local.Anchor = Hash < 0 ? QString() : Value.mid(Hash);
    QString Path = Hash < 0 ? Value : Value.left(Hash);
    const qsizetype Question = Path.indexOf(u'?');
    Local.Query = Question >= 0;
    if (Local.Query) Path.truncate(Question);
    // Pages written on Windows may separate folders with backslashes.
    Local.Path = QUrl::fromPercentEncoding(Path.toUtf8()).replace(u'\\', u'/');
    return Local;
}

std::optional<QString> TBookBuilder::ResolvePath(const QString& Folder, const QString& Path,
                                                 TReferenceProblem& Problem) const {
    const QString Clean = JoinedPath(Folder, Path);
    if (Clean == u".." || Clean.startsWith(u"../")) {
        Problem = {QStringLiteral("%1 points outside the source folder").arg(Quoted(Path)),
                   QStringLiteral("references to %1 outside the source folder").arg(Quoted(Clean))};
        return std::nullopt;
    }
    const TSourceFile* File = Path.endsWith(u'/') ? nullptr : FindFile(Clean);
    if (!File && QFileInfo(FRoot + u'/' + Clean).isDir()) {
        const QString Base = Clean.isEmpty() ? QString() : Clean + u'/';
        for (const char* Index : {"index.htm", "index.html", "default.htm", "default.html"})
            if ((File = FindFile(Base + QLatin1String(Index)))) break;
    }
    if (!File) {
        Problem = {QStringLiteral("%1 names no file of the source folder").arg(Quoted(Path)),
                   QStringLiteral("references to the missing %1").arg(Quoted(Clean))};
        return std::nullopt;
    }
    if (!File->Reserved.isEmpty() && !IsReferable(File->Reserved)) {
        Problem = {QStringLiteral("%1 names %2, which becomes %3 and is no page")
                       .arg(Quoted(Path), File->Path, File->Reserved),
                   QStringLiteral("references to %1, which becomes %2 and is no page,")
                       .arg(File->Path, File->Reserved)};
        return std::nullopt;
    }
    return File->Entry;
}

std::optional<QString> TBookBuilder::ResolveTopic(const QString& Written, QString& Problem) const {
    if (IsExternalLink(Written) || HasUrlScheme(Written)) {
        Problem = QStringLiteral("%1 is an outside address; only a topic of the book serves here")
                      .arg(Quoted(Written));
        return std::nullopt;
    }
    TReferenceProblem PathProblem;
    if (std::optional<QString> Entry = ResolvePath(QString(), Written, PathProblem)) return Entry;
    const qsizetype Index = FByFoldedEntry.value(Written.toCaseFolded(), -1);
    if (Index >= 0) return FFiles[Index].Entry;
    // A page named by its file without the extension, dots and all.
    for (const char* Extension : {".htm", ".html"})
        if (std::optional<QString> Entry =
                ResolvePath(QString(), Written + QLatin1String(Extension), PathProblem))
            return Entry;
    Problem = QStringLiteral("%1 names no page or file of the book").arg(Quoted(Written));
    return std::nullopt;
}

std::optional<TBookEntry> TBookBuilder::CompileFile(const TSourceFile& File) {
    const QString Where = SourceName(File);
    TBookEntry Entry;
    Entry.Name = *EncodeBookText(File.Entry, FCharset);
    const auto Resolve = [this](const QString& Written, QString& Problem) {
        return ResolveTopic(Written, Problem);
    };
    // A page's title is checked even when its text has faults, so that both are told.
    bool PageCompiled = true;
    bool Empty = false;
    const bool Compiled = FLog.Attempt([&] {
        switch (File.Kind) {
        case TSourceKind::Page: {
            QString Title;
            int TitleLine = 1;
            PageCompiled = FLog.Attempt([&] { Entry.Data = CompilePage(File, Title, TitleLine); });
            // Reserved pages are no topics: the search and the keyword menus never list them.
            if (File.Reserved.isEmpty()) {
                // A code page without the no-break space (the East Asian ones) takes a plain
                // space in the directory's title, where no reference can stand; the page keeps it.
                if (!EncodeBookText(QString(QChar(0xA0)), FCharset))
                    Title.replace(QChar(0xA0), u' ');
                Entry.Title = EncodeSourceText(Title, FCharset, Where, TitleLine);
            }
            break;
        }
        case TSourceKind::Text:
            Entry.Data = CompileText(File);
            break;
        case TSourceKind::StyleSheet:
            Entry.Data = CompileStyleSheet(File);
            break;
        case TSourceKind::Language:
            Entry.Data =
                EncodeSourceText(DecodeSourceText(ReadWholeFile(Where), Where), FCharset, Where);
            break;
        case TSourceKind::Settings:
            Entry.Data = CompileSettings(File);
            break;
        case TSourceKind::Form:
            Entry.Data = CompileWindowForm(File, ReadWholeFile(Where));
            break;
        case TSourceKind::Contents:
            if (File.Derived) {
                const std::optional<QByteArray> Data = DeriveContents(File);
                Empty = !Data;
                Entry.Data = Data.value_or(QByteArray());
                break;
            }
            Entry.Data = CompileContents(DecodeSourceText(ReadWholeFile(Where), Where), Where,
                                         FCharset, Resolve, FLog);
            break;
        case TSourceKind::Keywords:
            Entry.Data = CompileKeywords(DecodeSourceText(ReadWholeFile(Where), Where), Where,
                                         FCharset, Resolve, FLog);
            break;
        case TSourceKind::Binary:
            Entry.Data = ReadWholeFile(Where);
            break;
        }
        if (File.Reserved == u"|MAINFORM") CheckWindowForm(File, Entry.Data);
    });
    if (!Compiled || !PageCompiled || Empty) return std::nullopt;
    return Entry;
}

std::optional<QString> TBookBuilder::RewriteReference(const TSourceFile& File,
                                                      const TPageReference& Reference) {
    const QString Value = Reference.Value.trimmed();
    const QString Where = SourceName(File);
    if (Value.isEmpty() || IsExternalLink(Value) || HasUrlScheme(Value)) return std::nullopt;
    if (Value.startsWith(u'#')) {
        // The reader finds no entry for a bare anchor; naming the page itself makes it work.
        if (Reference.Attribute != u"href") return std::nullopt;
        if (!File.Reserved.isEmpty()) {
            FLog.Add(TPageFinding::BareAnchor,
                     {Where, Reference.Line,
                      QStringLiteral("the anchor link %1 does not work in the about page")
                          .arg(Quoted(Value)),
                      QStringLiteral("anchor links do not work in the about page")});
            return std::nullopt;
        }
        return File.Entry + Value;
    }
    const QString Folder = FolderOf(File.Path);
    const TLocalReference Local = SplitLocalReference(Value);
    // A sheet's query (style.css?v=3) only makes a browser's cache fetch a new version; the
    // reader loses nothing without it, so every such reference is one note.
    if (Local.Query && (Reference.Css || Reference.Tag == u"link"))
        FLog.Add(TPageFinding::SheetQuery,
                 {Where, Reference.Line,
                  QStringLiteral("the query of %1 is dropped").arg(Quoted(Value)),
                  QStringLiteral("references to style sheets and the pictures in them lose their "
                                 "query, which only tells a browser of a new version")});
    else if (Local.Query)
        FLog.Add(TPageFinding::DroppedQuery,
                 {Where, Reference.Line,
                  QStringLiteral("the query of %1 is dropped").arg(Quoted(Value)),
                  QStringLiteral("references to %1 lose their query")
                      .arg(Quoted(JoinedPath(Folder, Local.Path)))});
    TReferenceProblem Problem;
    const std::optional<QString> Entry = ResolvePath(Folder, Local.Path, Problem);
    if (!Entry) {
        const QString Advice = QStringLiteral("as written (a file beside the book is written "
                                              "\"file:NAME\")");
        FLog.Add(TPageFinding::MissingTarget,
                 {Where, Reference.Line, Problem.Text + QStringLiteral("; it stays ") + Advice,
                  Problem.Counted + QStringLiteral(" stay ") + Advice});
        return std::nullopt;
    }
    return *Entry + Local.Anchor;
}

// A character of a caption that the code page lacks, in letters it has: the arrows of
// manuals' headings as ASCII arrows, anything else as a question mark.
QString CaptionStandIn(char32_t Code) {
    switch (Code) {
    case 0x2192:
        return QStringLiteral("->");
    case 0x2190:
        return QStringLiteral("<-");
    case 0x2194:
        return QStringLiteral("<->");
    case 0x21D2:
        return QStringLiteral("=>");
    case 0x21D0:
        return QStringLiteral("<=");
    default:
        return QStringLiteral("?");
    }
}

// Where the contents came from, as build's note names it.
QString ContentsSource(TContentsRegion Region) {
    switch (Region) {
    case TContentsRegion::ContentsClass:
        return QStringLiteral("table of contents (the element of class \"toc\" or "
                              "\"toctree-wrapper\")");
    case TContentsRegion::FirstDefinitionList:
        return QStringLiteral("first definition list of links");
    case TContentsRegion::Nav:
        return QStringLiteral("<nav> elements");
    case TContentsRegion::BodyLists:
        return QStringLiteral("lists of links");
    case TContentsRegion::BodyTables:
        return QStringLiteral("tables of links");
    }
    return {};
}

// The links of the first kind of region that names other pages of the book: the tables of
// contents that documentation generators mark, else the <nav> elements, else the first
// definition list of links (such a table without its class), else any list, else any table (texinfo
// writes its menus as tables). When none does, one note tells why. A DocBook or asciidoc table
// of contents (class "toc", or the first definition list) lists sections as anchors, of other
// pages and of the start page itself (a manual of one page has nothing else): there each link is
// an entry, anchor and all, once. Elsewhere (a Sphinx toctree lists every heading of every page)
// each page is listed once, where a link first names it, without its anchor, and links to the
// start page itself are passed over. Links to outside addresses are passed over everywhere.
std::optional<QByteArray> TBookBuilder::DeriveContents(const TSourceFile& StartPage) {
    const QString Where = SourceName(StartPage);
    const QString Html = DecodePage(ReadWholeFile(Where), Where);
    const QString Folder = FolderOf(StartPage.Path);
    const QString StartEntry = FFiles[FByPath.value(StartPage.Path)].Entry;
    bool AnyLink = false;
    for (const TContentsRegion Region : {TContentsRegion::ContentsClass, TContentsRegion::Nav,
                                         TContentsRegion::FirstDefinitionList,
                                         TContentsRegion::BodyLists, TContentsRegion::BodyTables}) {
        struct TFound {
            TContentsLink Link;
            QString Topic;
        };
        QList<TFound> Found;
        QSet<QString> Seen{StartEntry.toCaseFolded()};
        const QList<TContentsLink> Links = ScanContentsLinks(Html, Region);
        AnyLink = AnyLink || !Links.isEmpty();
        for (const TContentsLink& Link : Links) {
            const QString Value = Link.Href.trimmed();
            const bool KeepsAnchors = Link.InSectionTable;
            if (Value.isEmpty() || IsExternalLink(Value) || HasUrlScheme(Value) ||
                Link.Caption.isEmpty())
                continue;
            const TLocalReference Local = SplitLocalReference(Value);
            if (Local.Path.isEmpty() && !KeepsAnchors) continue;
            std::optional<QString> Entry = StartEntry;
            if (!Local.Path.isEmpty()) {
                TReferenceProblem Problem;
                Entry = ResolvePath(Folder, Local.Path, Problem);
            }
            if (!Entry) continue;
            const qsizetype Index = FByFoldedEntry.value(Entry->toCaseFolded(), -1);
            const QString Topic =
                KeepsAnchors && Local.Anchor.size() > 1 ? *Entry + Local.Anchor : *Entry;
            if (Index < 0 || FFiles[Index].Kind != TSourceKind::Page ||
                !FFiles[Index].Reserved.isEmpty() || Seen.contains(Topic.toCaseFolded()))
                continue;
            Seen.insert(Topic.toCaseFolded());
            Found.append({Link, Topic});
        }
        if (Found.isEmpty()) continue;
        int Top = Found.first().Link.Depth;
        for (const TFound& Item : Found)
            Top = std::min(Top, Item.Link.Depth);
        // The pane puts an entry more than one level below the one before it at the top.
        QList<TContentsRecord> Records;
        int Previous = -1;
        for (const TFound& Item : Found) {
            const int Level = std::min(Item.Link.Depth - Top, Previous + 1);
            Records.append({Level, 0, DerivedCaption(Item.Link.Caption, Where, Item.Link.Line),
                            *EncodeBookText(Item.Topic, FCharset)});
            Previous = Level;
        }
        FLog.Note(
            {Where,
             0,
             QStringLiteral("contents taken from the start page's %1: %2 %3")
                 .arg(ContentsSource(Region))
                 .arg(Records.size())
                 .arg(Records.size() == 1 ? QStringLiteral("entry") : QStringLiteral("entries")),
             {}});
        return WriteContents(Records);
    }
    // A page without a link (a book of one page) has no contents to tell of.
    const QList<TPageReference> References = ScanPage(Html).References;
    if (!AnyLink && std::none_of(References.begin(), References.end(), [](const auto& Reference) {
            return Reference.Tag == u"a" && Reference.Attribute == u"href";
        }))
        return std::nullopt;
    FLog.Note({Where,
               0,
               AnyLink ? QStringLiteral("no contents.txt, and no link of the start page's table "
                                        "of contents, lists or tables names another page of the "
                                        "book (an anchor counts only in a table of contents): "
                                        "the book has no contents")
                       : QStringLiteral("no contents.txt, and the start page's links stand in "
                                        "no table of contents, list or table: the book has no "
                                        "contents"),
               {}});
    return std::nullopt;
}

// The caption of a contents entry taken from the start page, in the book's code page. The
// author wrote it for the page, where a reference writes any character; the contents tree
// shows only the code page's, so a character it lacks is written in others, with one note.
QByteArray TBookBuilder::DerivedCaption(const QString& Caption, const QString& Where, int Line) {
    if (const std::optional<QByteArray> Bytes = EncodeBookText(Caption, FCharset)) return *Bytes;
    QString Written;
    for (const char32_t Code : Caption.toUcs4()) {
        const QString Character = QString::fromUcs4(&Code, 1);
        Written += EncodeBookText(Character, FCharset) ? Character : CaptionStandIn(Code);
    }
    FLog.Note({Where, Line,
               QStringLiteral("the contents caption %1 holds characters the code page %2 lacks; "
                              "it reads %3")
                   .arg(Quoted(Caption), QString::fromLatin1(CodePageOfCharset(FCharset)),
                        Quoted(Written)),
               QStringLiteral("contents captions hold characters the code page %1 lacks, written "
                              "as others (\"->\" for an arrow, else \"?\")")
                   .arg(QString::fromLatin1(CodePageOfCharset(FCharset)))});
    return EncodeSourceText(Written, FCharset, Where, Line);
}

QByteArray TBookBuilder::CompilePage(const TSourceFile& File, QString& Title, int& TitleLine) {
    const QString Where = SourceName(File);
    const QString Html = DecodePage(ReadWholeFile(Where), Where);
    const TPageScan Scan = ScanPage(Html);
    const QString Rewritten = RewritePage(
        Html, Scan,
        [&](const TPageReference& Reference) { return RewriteReference(File, Reference); },
        QString::fromLatin1(CodePageOfCharset(FCharset)));
    Title = Scan.Title;
    TitleLine = Scan.TitleLine;
    return EncodePage(Rewritten, *FCodePage, Where);
}

// The reader takes the names in a sheet's @import and url() as they are written, not from the
// sheet's folder: they are written as entry names, as in pages.
QByteArray TBookBuilder::CompileStyleSheet(const TSourceFile& File) {
    const QString Where = SourceName(File);
    const QByteArray Bytes = ReadWholeFile(Where);
    if (FirstInvalidUtf8(Bytes) < 0) {
        const QString Css = DecodeSourceText(Bytes, Where);
        const QString Rewritten =
            RewriteStyleSheet(Css, ScanStyleSheet(Css), [&](const TPageReference& Reference) {
                return RewriteReference(File, Reference);
            });
        return EncodeStyleSheet(Rewritten, *FCodePage, Where);
    }
    // A sheet in another encoding was written for the code page the reader reads it in, most
    // likely; it is kept as it is but for its references, whose names go in that code page.
    const QString Css = QString::fromLatin1(Bytes);
    return RewriteStyleSheet(Css, ScanStyleSheet(Css),
                             [&](const TPageReference& Reference) -> std::optional<QString> {
                                 const std::optional<QString> Name =
                                     RewriteReference(File, Reference);
                                 if (!Name) return std::nullopt;
                                 const std::optional<QByteArray> Encoded =
                                     EncodeBookText(*Name, FCharset);
                                 if (!Encoded) return std::nullopt;
                                 return QString::fromLatin1(*Encoded);
                             })
        .toLatin1();
}

// A text in the book's code page, which the reader shows it in. One that holds a character the
// code page lacks, where no reference or escape is read, keeps its UTF-8 bytes as written; the
// byte-order mark in front makes the reader show it as UTF-8.
QByteArray TBookBuilder::CompileText(const TSourceFile& File) {
    const QString Where = SourceName(File);
    const QByteArray Bytes = ReadWholeFile(Where);
    if (const std::optional<QByteArray> Encoded =
            EncodeBookText(DecodeSourceText(Bytes, Where), FCharset))
        return *Encoded;
    FLog.Note({Where, 0,
               QStringLiteral("the text holds characters the code page %1 lacks; it is stored as "
                              "written, in UTF-8 with a byte-order mark, which the reader honours")
                   .arg(QString::fromLatin1(CodePageOfCharset(FCharset))),
               QStringLiteral("texts hold characters the code page %1 lacks; they are stored as "
                              "written, in UTF-8 with a byte-order mark, which the reader honours")
                   .arg(QString::fromLatin1(CodePageOfCharset(FCharset)))});
    const QByteArray Mark = "\xEF\xBB\xBF";
    return Bytes.startsWith(Mark) ? Bytes : Mark + Bytes;
}

// Page and sound settings name entries; authors write file names, the reader wants entry names.
QByteArray TBookBuilder::CompileSettings(const TSourceFile& File) {
    const QString Where = SourceName(File);
    const QString Text = DecodeSourceText(ReadWholeFile(Where), Where);
    // Lines break where the reader breaks them (CR LF, CR or LF); each keeps its own break.
    QStringList Lines, Breaks;
    for (qsizetype Start = 0, I = 0; Start <= Text.size(); Start = I) {
        while (I < Text.size() && Text[I] != u'\r' && Text[I] != u'\n')
            ++I;
        Lines << Text.mid(Start, I - Start);
        const qsizetype Break =
            I == Text.size()
                ? 0
                : (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n' ? 2 : 1);
        Breaks << Text.mid(I, Break);
        if (Break == 0) break;
        I += Break;
    }
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        QString& Setting = Lines[I];
        const qsizetype Equals = Setting.indexOf(u'=');
        const QString Name = Equals < 0 ? QString() : Setting.left(Equals);
        const QString Value = Setting.mid(Equals + 1).trimmed();
        const int Line = int(I) + 1;
        bool IsSound = false;
        for (const char* Key : SoundSettings)
            IsSound = IsSound || Name.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0;
        const bool IsContents = Name.compare(u"CONTENTS", Qt::CaseInsensitive) == 0;
        if (Equals >= 0 && Name != Name.trimmed())
            FLog.Warn({Where,
                       Line,
                       QStringLiteral("the blank around the name %1 makes the reader ignore the "
                                      "line")
                           .arg(Quoted(Name)),
                       {}});
        if ((IsSound || IsContents) && !Value.isEmpty()) {
            // The start topic may name a place in its page, which the reader opens there; a sound
            // has no places.
            const qsizetype Hash = IsContents ? Value.indexOf(u'#') : -1;
            const QString Anchor = Hash < 0 ? QString() : Value.mid(Hash);
            const QString Written = Hash < 0 ? Value : Value.left(Hash);
            if (IsSound && Value.contains(u'#')) {
                FLog.Error({Where,
                            Line,
                            QStringLiteral("%1: the reader cannot open a topic with an anchor "
                                           "from here")
                                .arg(Quoted(Value)),
                            {}});
                continue;
            }
            QString Problem;
            const std::optional<QString> Entry =
                Written.isEmpty() ? std::nullopt : ResolveTopic(Written, Problem);
            if (!Entry) {
                FLog.Error({Where,
                            Line,
                            Written.isEmpty()
                                ? QStringLiteral("%1 names a place but no page; write the page "
                                                 "before the \"#\"")
                                      .arg(Quoted(Value))
                                : Problem,
                            {}});
                continue;
            }
            Setting = Name + u'=' + *Entry + (Anchor.size() > 1 ? Anchor : QString());
        }
    }
    QString Out;
    for (qsizetype I = 0; I < Lines.size(); ++I)
        Out += Lines[I] + Breaks[I];
    return EncodeSourceText(Out, FCharset, Where);
}

// The window template's text form is compiled here, with the book's code page; its binary
// form (window.bin) is taken as it is. Either is then read as the reader reads it.
QByteArray TBookBuilder::CompileWindowForm(const TSourceFile& File, const QByteArray& Bytes) {
    TTextFormError Error;
    if (const std::optional<QByteArray> Resource =
            TextFormToResource(Bytes, FCharset, &Error, SourceName(File)))
        return *Resource;
    throw EQbcError(FormatTextFormError(Error));
}

// A book whose template the reader refuses would only show "No form template defined".
void TBookBuilder::CheckWindowForm(const TSourceFile& File, const QByteArray& Resource) const {
    if (const std::optional<QString> Problem = CheckWindowTemplate(Resource, FCharset))
        throw EQbcError(QStringLiteral("%1: the reader cannot read the window template: %2")
                            .arg(SourceName(File), *Problem));
}

// Each file is compiled as it is written, so that no more than one entry is held at a time.
// After the first error the files are still compiled, to tell their problems, but no longer
// written, and the book is given up: the target stays as it was.
void TBookBuilder::Write() {
    ReplaceFileWith(FOutputFile, [&](TOutputFile& Temporary) {
        try {
            TQBFile Book;
            if (!Book.Open(Temporary.Path(), -1))
                throw EQbcError(QStringLiteral("%1: cannot create the book").arg(FOutputFile));
            Book.SetCharset(FCharset);
            for (const qsizetype Index : FOrder) {
                const std::optional<TBookEntry> Entry = CompileFile(FFiles[Index]);
                if (Entry && !FLog.HasErrors()) {
                    Book.AddEntry(Entry->Name, Entry->Title, Entry->Data);
                    ++FEntries;
                }
            }
            if (FLog.HasErrors()) throw EBuildAbandoned();
            Book.Close();
        } catch (const EQBFileError& Error) {
            RaiseBookWriteError(FOutputFile, Error);
        }
    });
}

} // namespace

void BuildBook(const QString& SourceDir, const QString& OutputFile, const TQbcOutput& Output) {
    TBookBuilder Builder(SourceDir, OutputFile, Output);
    Builder.Run();
}
