// The checker: each part of a book read through the container and the readers the reader itself
// uses, and every place where the reader would refuse it or read it otherwise turned into a
// finding.
#include "book/QBCheck.h"

#include "book/QBCompare.h"
#include "book/QBContents.h"
#include "book/QBEntryNames.h"
#include "book/QBKeywords.h"
#include "book/QBTable.h"
#include "book/QBTemplate.h"
#include "components/CodePage.h"

#include <QSet>

namespace {

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

// Serves a single run over a single book. It keeps the book and the hooks by reference and
// pointer, so both must outlive the call to Run. Findings pile up in FResult in the order the
// checks run, which is the order the caller sees.
class TChecker {
public:
    TChecker(TQBFile& Book, const TBookCheckHooks* Hooks) : FBook(Book), FHooks(Hooks) {}
    TBookCheck Run();

private:
    // Counted and Place are passed only for references that can be missing from many places. Text
    // is always complete by itself, with the place included.
    void Problem(const QString& Text, const QString& Counted = {}, const QString& Place = {}) {
        FResult.Findings.append({TCheckFinding::Problem, Text, Counted, Place});
    }
    void Note(const QString& Text) { FResult.Findings.append({TCheckFinding::Note, Text}); }
    // Decodes with FCharset, so a name shown before Run has set that field would be decoded as
    // character set 0.
    QString Show(const QByteArray& Name) const { return Quoted(DecodeBookText(Name, FCharset)); }
    // False both for an entry the book lacks and for one CheckEntries found damaged. A check that
    // returns on false therefore adds no second finding for a damaged entry, and treats a missing
    // one as optional.
    bool Readable(const QByteArray& Name) const {
        const int32_t Index = FBook.SearchIndex(Name);
        return Index >= 0 && !FDamaged.contains(Index);
    }
    bool CheckDirectory();
    void CheckEntries();
    void CheckOrder();
    void CheckSettings();
    void CheckWindowTemplate();
    void CheckContents();
    void CheckKeywords();

    // Not const: a run sets the book's character set and fetches entries through it.
    TQBFile& FBook;
    const TBookCheckHooks* FHooks; // none: the container alone
    TBookCheck FResult;
    int FCharset = 0;
    QSet<int32_t> FDamaged; // records whose entry does not read
    // Gathered while CheckEntries walks the directory and appended at the end of Run, so what is
    // wrong inside pages follows what is wrong with the book as a whole.
    QList<TCheckFinding> FPageFindings;
};

// The order of steps matters: the character set comes first because names are shown and compared
// by it, then the directory, then the entries, whose damage the later checks consult through
// Readable. An early return still hands back the findings made so far.
TBookCheck TChecker::Run() {
    // Set before any check can end the run, so the count is there even when the directory is
    // refused.
    FResult.Entries = FBook.Count();
    TQBTable Config;
    Config.LoadFromBytes(FBook.GetEntry("|CONFIG").Bytes());
    FCharset = BookCharset(Config);
    // Every later lookup, and the order itself, fold names as the reader does once it has read
    // the settings.
    FBook.SetCharset(FCharset);
    if (!CheckDirectory()) return FResult;
    CheckEntries();
    // Container checks end here. The checks below may use FHooks without testing it for null, as
    // CheckWindowTemplate does.
    if (!FHooks) return FResult;
    // Without a directory every further check would only repeat that.
    if (FBook.Count() == 0 && FResult.Problems() > 0) return FResult;
    CheckOrder();
    CheckSettings();
    CheckWindowTemplate();
    CheckContents();
    CheckKeywords();
    FResult.Findings += FPageFindings;
    return FResult;
}

// False when there is no directory to go on with.
bool TChecker::CheckDirectory() {
    // Only a newer version is a problem; an older one is a note, and neither stops the checks that
    // follow.
    const int32_t Version = FBook.Version();
    if (Version > QBFileVersion)
        Problem(QStringLiteral("the format version is %1, not %2 (the reader refuses it)")
                    .arg(Version)
                    .arg(QBFileVersion));
    else if (Version != QBFileVersion)
        Note(QStringLiteral("the format version is %1, not %2; the reader opens it")
                 .arg(Version)
                 .arg(QBFileVersion));
    const TQBDirectoryReading& Reading = FBook.DirectoryReading();
    if (Reading.Position <= 0) {
        Problem(QStringLiteral("the trailer names no directory, so the book is empty"));
        return false;
    }
    // Position is now known to be above zero, and past this test it is also below the trailer.
    // CheckEntries relies on that when it takes the position as the upper bound for entries.
    if (Reading.Position >= Reading.TrailerAt) {
        Problem(QStringLiteral("the directory position %1 lies outside the book")
                    .arg(Reading.Position));
        return false;
    }
    // The directory's stream has to end exactly where the trailer begins. With the trailer at 1000
    // and the stream ending at 990, the finding speaks of 10 bytes between them.
    if (Reading.Stream.End > Reading.TrailerAt)
        Problem(QStringLiteral("the directory's stream runs into the trailer"));
    else if (Reading.Stream.End < Reading.TrailerAt)
        Problem(QStringLiteral("%1 bytes lie between the directory and the trailer")
                    .arg(Reading.TrailerAt - Reading.Stream.End));
    // At most one of these three is reported, since bytes after the records mean something only
    // once all counted records were read. With 12 counted and 9 read, the finding says 9 of its
    // 12. None of them returns false: the records that were read still get checked.
    if (Reading.Counted < 0)
        Problem(QStringLiteral("the directory's record count %1 is negative").arg(Reading.Counted));
    else if (Reading.Read < Reading.Counted)
        Problem(QStringLiteral("the directory holds %1 of its %2 records; the rest is damaged")
                    .arg(Reading.Read)
                    .arg(Reading.Counted));
    else if (Reading.BytesAfterRecords > 0)
        Problem(QStringLiteral("%1 bytes follow the last directory record")
                    .arg(Reading.BytesAfterRecords));
    return true;
}

// Judges each record by position first and by stream second. A record that fails either goes into
// FDamaged by its index and is not passed to the page hook.
void TChecker::CheckEntries() {
    const int32_t DirectoryAt = FBook.DirectoryReading().Position;
    // Looked up once and compared by index below, so the entry is recognised by the book's own
    // name folding and not by exact spelling. When it is absent the index is negative and matches
    // no record.
    const int32_t About = FBook.SearchIndex("|ABOUT");
    for (int32_t I = 0; I < FBook.Count(); ++I) {
        const TQBFileRecord Record = FBook.GetRecord(I);
        // Entries lie before the directory, so a valid position runs from 0 to DirectoryAt - 1.
        if (Record.Position < 0 || Record.Position >= DirectoryAt) {
            Problem(QStringLiteral("entry %1: its position %2 lies outside the entries")
                        .arg(Show(Record.Name))
                        .arg(Record.Position));
            FDamaged.insert(I);
            continue;
        }
        TQBStreamEnd End;
        // This refers to the book's own buffer, which is why the page hook gets the bytes at once
        // and must not fetch another entry while it works on them.
        const TMemoryStream& Entry = FBook.GetEntryAt(Record.Position, End);
        if (End.Status != TQBStreamEnd::Complete) {
            Problem(QStringLiteral("entry %1 at %2: %3")
                        .arg(Show(Record.Name))
                        .arg(Record.Position)
                        .arg(DescribeStreamEnd(End)));
            FDamaged.insert(I);
            continue;
        }
        // A leading bar marks a reserved name, which is no page; |ABOUT is the one exception. The
        // hook itself may be unset, and then pages go unjudged.
        if (FHooks && FHooks->CheckPage && (!Record.Name.startsWith('|') || I == About))
            FPageFindings += FHooks->CheckPage(FBook, Record.Name, Entry.Bytes(), FCharset);
    }
}

// Comparing neighbours is enough, because the collation is a total order. Names equal but for
// letter case, such as Start and START, compare as 0. A hyphen only breaks ties: co-op and coop
// weigh the same, then the hyphen's lower byte puts co-op first. With fewer than two entries there
// is nothing to compare.
void TChecker::CheckOrder() {
    for (int32_t I = 1; I < FBook.Count(); ++I) {
        const QByteArray A = FBook.GetName(I - 1);
        const QByteArray B = FBook.GetName(I);
        const int Order = CompareNames(A, B, NameCollation(FCharset));
        if (Order == 0)
            Problem(QStringLiteral("the names %1 and %2 are the same entry name")
                        .arg(Show(A), Show(B)));
        else if (Order > 0)
            Problem(QStringLiteral("the directory is out of order: %1 comes before %2")
                        .arg(Show(A), Show(B)));
    }
}

void TChecker::CheckSettings() {
    if (!Readable("|CONFIG")) return;
    TQBTable Table;
    Table.LoadFromBytes(FBook.GetEntry("|CONFIG").Bytes());
    const QByteArray Charset = Table.Value("CHARSET");
    // An absent or empty CHARSET is accepted without a finding. Latin-1 has a character for every
    // byte, so the message can show whatever the value holds.
    if (!Charset.isEmpty() && !ReadSettingInteger(Charset))
        Problem(QStringLiteral("|CONFIG: CHARSET=%1 is not a number")
                    .arg(QString::fromLatin1(Charset)));
    const QByteArray Contents = Table.Value("CONTENTS");
    // TopicEntry turns the topic as written into the entry name to look up, here and for contents
    // and keywords. Exists is enough: a target that is present but damaged already has its finding
    // from CheckEntries.
    if (!Contents.isEmpty() && !FBook.Exists(TopicEntry(Contents)))
        Problem(QStringLiteral("|CONFIG: the start topic CONTENTS=%1 is no entry")
                    .arg(DecodeBookText(Contents, FCharset)));
    const QByteArray Engine = Table.Value("ENGINE");
    // Kind stays in scope in the else branch, which runs only when it holds a value, so reading it
    // there is valid. The text engine, when named, brings no note.
    if (const std::optional<TEngineSetting> Kind = ReadEngineSetting(Engine); !Kind)
        Note(QStringLiteral("|CONFIG: ENGINE=%1 is neither web nor text; the reader uses its "
                            "text engine")
                 .arg(QString::fromLatin1(Engine)));
    else if (*Kind == TEngineSetting::Web)
        Note(QStringLiteral("|CONFIG: ENGINE=web: the reader shows the pages on its web engine "
                            "where that is installed (package qbv-webengine), else on its text "
                            "engine"));
    for (const char* Key : SoundSettings) {
        const QByteArray Sound = Table.Value(Key);
        // Sounds are looked up by the name as written, without TopicEntry.
        if (!Sound.isEmpty() && !FBook.Exists(Sound))
            Problem(QStringLiteral("|CONFIG: the sound %1=%2 is no entry")
                        .arg(QLatin1String(Key), DecodeBookText(Sound, FCharset)));
    }
}

// Unlike the settings, contents and keywords, the window template is required, so its absence is a
// problem. The checks go from presence to readable stream to header to the full read by the hook,
// and stop at the first that fails.
void TChecker::CheckWindowTemplate() {
    if (!FBook.Exists("|MAINFORM")) {
        Problem(QStringLiteral("the book has no window template |MAINFORM"));
        return;
    }
    if (!Readable("|MAINFORM")) return; // reported with the entries
    const QByteArray Form = FBook.GetEntry("|MAINFORM").Bytes();
    const TTemplateHeader Header = ReadTemplateHeader(Form);
    if (!Header.Ok()) {
        Problem(QStringLiteral("|MAINFORM: no window template resource (0xFF, type 10, name, "
                               "TPF0): %1 at byte %2")
                    .arg(Header.Reason)
                    .arg(Header.Offset));
        return;
    }
    // Without this hook the check ends at the header. With it, the hook sees only resources whose
    // header was accepted, and a returned text means failure.
    if (!FHooks->ReadTemplate) return;
    if (const std::optional<QString> Failure = FHooks->ReadTemplate(Form, FCharset))
        Problem(QStringLiteral("|MAINFORM: the reader cannot read the window template: ") +
                *Failure);
}

void TChecker::CheckContents() {
    if (!Readable("|TOC")) return;
    const TContents Contents = ReadContents(FBook.GetEntry("|TOC").Bytes());
    if (!Contents.Problem.isEmpty()) Problem(QStringLiteral("|TOC: ") + Contents.Problem);
    // The level at which the record before was placed, used only to word the finding.
    int32_t Previous = 0;
    for (qsizetype I = 0; I < Contents.Items.size(); ++I) {
        const TContentsItem& Item = Contents.Items[I];
        const TContentsRecord& Record = Item.Record;
        const QString Which =
            QStringLiteral("|TOC: record %1 (%2)").arg(I + 1).arg(Show(Record.Caption));
        // PlacedLevel is where the reader puts the record, so a difference from the written level
        // means the level was not honoured. A negative level is tested by itself and is reported
        // whatever the placement.
        if (Record.Level < 0 || Item.PlacedLevel != Record.Level)
            Problem(Which + QStringLiteral(": level %1 after level %2; the reader puts it at the "
                                           "top")
                                .arg(Record.Level)
                                .arg(Previous));
        // Takes the placed level, not the written one. If a record written at level 3 was placed
        // at 0, a finding for the next record says "after level 0".
        Previous = Item.PlacedLevel;
        if (Record.Image < 0 || Record.Image > MaxContentsImage)
            Problem(Which + QStringLiteral(": image number %1 is not one of 0 to %2")
                                .arg(Record.Image)
                                .arg(MaxContentsImage));
        // A record without a topic is accepted, and external addresses are not looked for in the
        // book. Counted leaves out the record number, so records 4 and 9 naming the same missing
        // topic share one wording and differ only in Place, |TOC:4 and |TOC:9.
        if (!Record.Topic.isEmpty() && !IsExternalAddress(Record.Topic) &&
            !FBook.Exists(TopicEntry(Record.Topic)))
            Problem(Which + QStringLiteral(": the topic %1 is no entry").arg(Show(Record.Topic)),
                    QStringLiteral("contents records name the topic %1, which is no entry")
                        .arg(Show(Record.Topic)),
                    QStringLiteral("|TOC:%1").arg(I + 1));
    }
}

// Works in two passes. The first follows the list as the reader builds it and finds sub-keywords
// that land under the wrong keyword; the second goes through the raw lines and finds what the list
// leaves out, using Listed to tell which lines produced an item.
void TChecker::CheckKeywords() {
    if (!Readable("|KEYWORDS")) return;
    const QList<QByteArray> Lines = ReadKeywordLines(FBook.GetEntry("|KEYWORDS").Bytes());
    const QList<TKeywordItem> Items = ListKeywords(Lines);
    // Line indexes counted from 0, as in Lines; the messages add 1.
    QSet<qsizetype> Listed;
    QByteArray Main;
    for (const TKeywordItem& Item : Items) {
        Listed.insert(Item.Line);
        if (!Item.Sub) {
            // Sub-keywords that follow belong to this keyword until the next main one replaces it.
            Main = Item.Text;
            continue;
        }
        const QByteArray Keyword = TrimKeyword(KeywordOfLine(Lines[Item.Line]));
        // The part before the comma is the keyword the line itself asks for: "paint, red" gives
        // "paint". If the last main item was "paper", the two differ and the line is reported. The
        // comparison is by bytes, so a difference in letter case counts too.
        const QByteArray Own = TrimKeyword(Keyword.left(Keyword.indexOf(',')));
        if (Own != Main)
            Problem(
                QStringLiteral("|KEYWORDS: line %1: the reader lists %2 under the keyword %3, "
                               "not under %4")
                    .arg(Item.Line + 1)
                    .arg(Show(Item.Text.mid(qstrlen(SubKeywordIndent))), Show(Main), Show(Own)));
    }
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QString Which = QStringLiteral("|KEYWORDS: line %1").arg(I + 1);
        const QByteArray& Line = Lines[I];
        // Without a TAB there is no boundary between keyword and topics, so the rest of the loop
        // is skipped. Blank lines pass silently.
        if (!Line.contains('\t')) {
            if (!TrimKeyword(Line).isEmpty())
                Problem(Which + QStringLiteral(": no TAB, so the reader leaves the line out"));
            continue;
        }
        const QByteArray Keyword = TrimKeyword(KeywordOfLine(Line));
        // The order of the tests picks the most exact reason: ", red" is reported for its missing
        // main keyword, and only a line with text before the comma can reach the test of Listed.
        if (Keyword.isEmpty())
            Problem(Which + QStringLiteral(": the keyword is empty"));
        else if (Keyword.startsWith(','))
            Problem(Which + QStringLiteral(": the keyword before the comma is empty"));
        else if (!Listed.contains(I))
            Problem(Which + QStringLiteral(": the sub-keyword is empty, so the reader lists "
                                           "nothing for the line"));
        // Receives the text at the end of the line that no TAB closes. It is reported here and is
        // not among the topics looked up below.
        QByteArray Untaken;
        const QList<QByteArray> Topics = SplitTopics(TopicsOfLine(Line), &Untaken);
        if (!Untaken.isEmpty())
            Problem(Which +
                    QStringLiteral(": %1 has no TAB after it, so the reader does not take it")
                        .arg(Show(Untaken)));
        for (const QByteArray& Topic : Topics)
            if (!FBook.Exists(TopicEntry(Topic)))
                Problem(Which + QStringLiteral(": the topic %1 is no entry").arg(Show(Topic)),
                        QStringLiteral("keyword lines name the topic %1, which is no entry")
                            .arg(Show(Topic)),
                        QStringLiteral("|KEYWORDS:%1").arg(I + 1));
    }
}

} // namespace

// The comparison adds 1 for a problem and 0 for a warning or note. Run also uses this to tell an
// empty book from one whose directory failed.
qsizetype TBookCheck::Problems() const {
    qsizetype N = 0;
    for (const TCheckFinding& Finding : Findings)
        N += Finding.Kind == TCheckFinding::Problem;
    return N;
}

// First in the order of the checks, so a problem of the container comes before one found in a
// page.
QString TBookCheck::FirstProblem() const {
    for (const TCheckFinding& Finding : Findings)
        if (Finding.Kind == TCheckFinding::Problem) return Finding.Text;
    return {};
}

// When opening fails, the book's directory reading tells how far it got. The tests follow the
// order of reading, trailer, position, stream, then header, so the reason given is the earliest
// step that failed.
std::optional<QString> OpenForChecking(TQBFile& Book, const QString& FileName) {
    if (Book.Open(FileName, 0)) return std::nullopt;
    const TQBDirectoryReading& Reading = Book.DirectoryReading();
    switch (Reading.Trailer) {
    case TQBDirectoryReading::NotRead:
        return QStringLiteral("cannot be opened for reading");
    case TQBDirectoryReading::TooShort:
        return QStringLiteral("too short to be a book");
    case TQBDirectoryReading::NoMagic:
        return QStringLiteral("not a book (it does not end with a book trailer)");
    // The trailer is good, so the cause lies in the directory, examined below.
    case TQBDirectoryReading::Found:
        break;
    }
    if (Reading.Position >= Reading.TrailerAt)
        return QStringLiteral("the directory position %1 lies outside the book")
            .arg(Reading.Position);
    if (Reading.Stream.Status != TQBStreamEnd::Complete)
        return QStringLiteral("directory at %1: %2")
            .arg(Reading.Position)
            .arg(DescribeStreamEnd(Reading.Stream));
    // Reached only when the stream inflated completely, which leaves its content as the cause.
    return QStringLiteral("the directory header is damaged");
}

// Either kind of check leaves the book set to the character set from its own settings.
TBookCheck CheckContainer(TQBFile& Book) {
    return TChecker(Book, nullptr).Run();
}

TBookCheck CheckBook(TQBFile& Book, const TBookCheckHooks& Hooks) {
    return TChecker(Book, &Hooks).Run();
}

// The texts are fragments meant to follow a place and a colon, as in "directory at 512: cannot be
// read".
QString DescribeStreamEnd(const TQBStreamEnd& End) {
    switch (End.Status) {
    case TQBStreamEnd::Complete:
        return {};
    case TQBStreamEnd::Outside:
        return QStringLiteral("no stream starts there, outside the file");
    case TQBStreamEnd::Truncated:
        return QStringLiteral("the deflate data ends before its final block");
    case TQBStreamEnd::Damaged:
        return QStringLiteral("damaged deflate data at byte %1").arg(End.End);
    case TQBStreamEnd::TooLarge:
        // Shifting by 30 turns bytes into whole GiB: a limit of 2147483648 would read as 2.
        return QStringLiteral("inflates to more than %1 GiB").arg(QBMaxEntrySize >> 30);
    case TQBStreamEnd::Unreadable:
        return QStringLiteral("cannot be read");
    }
    return {};
}
