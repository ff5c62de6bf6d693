// The strict checker: a table of broken books made by the test with the container's writer and
// damaged afterwards, each judged as qbc judges it.
#include "book/QBCheck.h"

#include "book/QBContents.h"
#include "book/QBFile.h"
#include "book/QBTemplate.h"
#include "tests/support/BookSurgery.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

// A resource header with a name of NameLength characters, then a root record with nothing in it.
QByteArray WindowResource(int NameLength = 8) {
    // The lengths are given because the literals hold zero bytes, at which a plain C string would
    // end. Byte 0 is the marker 0xFF, bytes 1 and 2 the type 10 in little-endian order. The stream
    // signature TPF0 starts at 3 + NameLength + 7, which is 18 for the default name.
    QByteArray R("\xFF\x0A\x00", 3);
    R += QByteArray(NameLength, 'N');
    R += QByteArray("\0\x30\x10\0\0\0\0", 7);
    R += "TPF0";
    // The literal is split after \x07 because a hex escape takes every hex digit that follows:
    // joined, the F of FrmMain would become part of the escape.
    R += QByteArray("\x08TFrmMain\x07"
                    "FrmMain\0\0",
                    18);
    return R;
}

QByteArray PageName(int I) {
    // Padded to two digits, so 7 gives "page07", the form in which the tables below name pages.
    return "page" + QByteArray::number(I).rightJustified(2, '0');
}

// What Make writes into a book. The defaults together make a sound book, so a test changes just
// the field it is about. They depend on each other: CONTENTS and the contents records name page00
// and page01, so a book with fewer than two pages needs other Contents as well.
struct TBookMade {
    int32_t Version = QBFileVersion;
    QByteArray Config = "TITLE=Check\r\nCONTENTS=page00\r\n";
    // An absent value leaves the entry out, while an empty byte array writes an entry with no
    // bytes. The two lead to different findings.
    std::optional<QByteArray> MainForm = WindowResource();
    // Each record is level, image number, title and topic.
    QByteArray Contents = WriteContents({{0, 0, "Start", "page00"}, {1, 0, "Next", "page01"}});
    QByteArray Keywords; // none when empty
    bool About = false;
    int Pages = 33; // with "|CONFIG", "|MAINFORM" and "|TOC", 36 entries
    // Make puts the page's name after this text, so no two pages of a book have the same bytes.
    QByteArray PageText = "<html>";
};

// EXPECT instead of ASSERT, since a fatal assertion can only stand in a function that returns
// void.
QByteArray ReadAll(const QString& Path) {
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
}

// The file is flushed and closed when F goes out of scope, so a caller can open it for reading as
// soon as this returns.
void WriteAll(const QString& Path, const QByteArray& Bytes) {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Bytes);
}

// Makes books in a temporary directory and records what the checker hands to its hooks. GoogleTest
// builds a new fixture for each test, so the book counter and the recorded lists start afresh
// there, but they add up over the checks within one test.
class BookCheck : public ::testing::Test {
protected:
    // Writes the book under a number of its own, so books made in one test never overwrite each
    // other. It is closed before the path is returned, since callers go on to damage the finished
    // file or open it again.
    QString Make(const TBookMade& Made) {
        const QString Path = FDir.filePath(QStringLiteral("book%1.qbf").arg(++FBooks));
        TQBFile W;
        EXPECT_TRUE(W.Open(Path, -1));
        W.SetVersion(Made.Version);
        W.AddEntry("|CONFIG", "", Made.Config);
        if (Made.MainForm) W.AddEntry("|MAINFORM", "", *Made.MainForm);
        W.AddEntry("|TOC", "", Made.Contents);
        if (!Made.Keywords.isEmpty()) W.AddEntry("|KEYWORDS", "", Made.Keywords);
        if (Made.About) W.AddEntry("|ABOUT", "", "<html>about</html>");
        for (int I = 0; I < Made.Pages; ++I)
            W.AddEntry(PageName(I), "Page " + QByteArray::number(I), Made.PageText + PageName(I));
        W.Close();
        return Path;
    }

    // The hooks hold a pointer to the fixture and read FTemplateFailure when they are called, so a
    // test may set it any time before CheckBook runs.
    TBookCheckHooks Hooks() {
        TBookCheckHooks H;
        // No value means that the template could be read; a text is the reason why not, which
        // CheckBook puts into its finding.
        H.ReadTemplate = [this](const QByteArray& Resource, int) -> std::optional<QString> {
            FTemplates << Resource;
            return FTemplateFailure;
        };
        // Stands in for a real judgement of the page: bytes containing "report" give one problem
        // that names the page, others give none. That lets a test choose through PageText whether
        // pages have findings.
        H.CheckPage = [this](const TQBFile& Book, const QByteArray& Name, const QByteArray& Bytes,
                             int) -> QList<TCheckFinding> {
            FPages << Name;
            if (!Book.Exists(Name)) ADD_FAILURE() << "the page is not in its book";
            if (Bytes.contains("report")) return {{TCheckFinding::Problem, "page " + Name}};
            return {};
        };
        return H;
    }

    QTemporaryDir FDir;
    int FBooks = 0;
    QList<QByteArray> FTemplates;
    std::optional<QString> FTemplateFailure;
    QList<QByteArray> FPages;
};

// Keeps the order in which the checker reported the findings, which the comparisons of whole lists
// below rely on.
QStringList Texts(const TBookCheck& Check, TCheckFinding::TKind Kind) {
    QStringList Texts;
    for (const TCheckFinding& Finding : Check.Findings)
        if (Finding.Kind == Kind) Texts << Finding.Text;
    return Texts;
}

// Every expected text is part of one finding, and there are no others.
void ExpectFindings(const QStringList& Found, const QStringList& Expected) {
    // The sizes are compared first so that an unexpected finding shows up too. The message prints
    // all the findings, as the count alone would not tell which one is extra.
    EXPECT_EQ(Found.size(), Expected.size()) << Found.join(u'\n').toStdString();
    // Matching a part lets a table leave out what varies, such as the offset after "entry "page07"
    // at ". An expected text must still be specific enough to match a single finding.
    for (const QString& Text : Expected)
        EXPECT_EQ(Found.filter(Text).size(), 1) << Text.toStdString() << "\nin\n"
                                                << Found.join(u'\n').toStdString();
}

// A name of 76 characters fills bytes 3 to 78, so the signature stands at 79 + 7 = 86 and the
// components begin at 90. With 77 characters the signature moves on to 87, but it is still looked
// for at 86, hence the refusal there.
TEST(TemplateHeader, TheReaderLooksAtTheFirst79BytesOnly) {
    QByteArray WrongMarker = WindowResource();
    WrongMarker[0] = char(0xFE);
    QByteArray WrongType = WindowResource();
    // Sets the high byte of the type, making it 0x010A instead of 10. The refusal gives offset 1,
    // where the type begins, not the changed byte.
    WrongType[2] = 1;
    // In the last row 20 bytes are left: the signature begins at 18 and needs four, so the stream
    // ends after two of them, and the offset reported is that end.
    const struct {
        const char* What;
        QByteArray Resource;
        const char* Reason;
        int64_t At; // ComponentsAt when sound, else the offset of the refusal
    } Cases[] = {
        {"a short name", WindowResource(8), "", 3 + 8 + 7 + 4},
        {"a name of 76 characters", WindowResource(76), "", 3 + 76 + 7 + 4},
        {"a name of 77 characters", WindowResource(77), "The stream signature is not TPF0", 86},
        {"empty", {}, "The resource header is missing", 0},
        {"two bytes", QByteArray("\xFF\x0A", 2), "The resource header is missing", 0},
        {"a wrong marker", WrongMarker, "The resource marker is wrong", 0},
        {"a wrong type", WrongType, "The resource type is not 10", 1},
        {"no room for the signature", WindowResource(8).left(20), "The stream ends early", 20},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTemplateHeader Header = ReadTemplateHeader(Case.Resource);
        EXPECT_EQ(Header.Reason.toStdString(), Case.Reason);
        EXPECT_EQ(Header.Ok() ? Header.ComponentsAt : Header.Offset, Case.At);
    }
}

// Separates damage to the container from faults in what an entry holds. A bad or absent window
// template is a problem for CheckBook, yet CheckContainer finds nothing and the book may still be
// copied.
TEST_F(BookCheck, BrokenBooksAreFoundOutAndSoundOnesPass) {
    const struct {
        const char* What;
        // A function, not a finished path, so that each book is built inside the loop, where a
        // failure is traced to its row.
        std::function<QString()> Build;
        QStringList Problems;
        QStringList Notes;
        bool ContainerDamaged; // a copy of the book must not be made
    } Cases[] = {
        {"a sound book", [&] { return Make({}); }, {}, {}, false},
        {"a damaged directory",
         [&] {
             const QString Path = Make({});
             // The record count stays at 36 (33 pages and three reserved entries) while 33 records
             // remain, and the finding reports both numbers.
             RewriteDirectory(Path, [](QByteArray& D) { KeepDirectoryRecords(D, 33); });
             return Path;
         },
         {"the directory holds 33 of its 36 records; the rest is damaged"},
         {},
         true},
        {"a newer version",
         [&] {
             TBookMade Made;
             // The reader refuses such a book, but OpenForChecking must still open it, so that the
             // version comes out as a finding and not as a failure to open.
             Made.Version = 101;
             return Make(Made);
         },
         {"the format version is 101, not 100 (the reader refuses it)"},
         {},
         true},
        {"an older version the reader opens",
         [&] {
             TBookMade Made;
             Made.Version = 99;
             return Make(Made);
         },
         {},
         {"the format version is 99, not 100; the reader opens it"},
         false},
        {"an empty window template",
         [&] {
             TBookMade Made;
             // Spelled out because assigning {} would clear the optional and so leave the entry
             // out, which is the next case.
             Made.MainForm = QByteArray();
             return Make(Made);
         },
         {"|MAINFORM: no window template resource (0xFF, type 10, name, TPF0): The resource "
          "header is missing at byte 0"},
         {},
         false},
        {"no window template",
         [&] {
             TBookMade Made;
             Made.MainForm.reset();
             return Make(Made);
         },
         {"the book has no window template |MAINFORM"},
         {},
         false},
        {"a resource name of 76 characters",
         [&] {
             TBookMade Made;
             Made.MainForm = WindowResource(76);
             return Make(Made);
         },
         {},
         {},
         false},
        {"a resource name of 77 characters",
         [&] {
             TBookMade Made;
             Made.MainForm = WindowResource(77);
             return Make(Made);
         },
         {"The stream signature is not TPF0 at byte 86"},
         {},
         false},
        {"bytes between the directory and the trailer",
         [&] {
             const QString Path = Make({});
             // The directory itself is left as it is; the five bytes go behind it. In the next
             // case the extra bytes are inside the directory, after its last record, and the
             // finding differs accordingly.
             RewriteDirectory(
                 Path, [](QByteArray&) {}, "junk!");
             return Path;
         },
         {"5 bytes lie between the directory and the trailer"},
         {},
         true},
        {"bytes after the last directory record",
         [&] {
             const QString Path = Make({});
             RewriteDirectory(Path, [](QByteArray& D) { D += "tail"; });
             return Path;
         },
         {"4 bytes follow the last directory record"},
         {},
         true},
        {"a damaged entry",
         [&] {
             const QString Path = Make({});
             DamageEntry(Path, "page07");
             return Path;
         },
         {"entry \"page07\" at "},
         {},
         true},
        {"a negative record count",
         [&] {
             const QString Path = Make({});
             RewriteDirectory(Path, [](QByteArray& D) {
                 // The count is the second 32-bit number of the directory, so four zero bytes go
                 // before it. Nothing follows it, as a negative count must be refused before any
                 // record is read.
                 D = QByteArray(4, '\0');
                 AppendLittleInt32(D, -1);
             });
             return Path;
         },
         {"the directory's record count -1 is negative"},
         {},
         true},
        {"no directory",
         [&] {
             const QString Path = Make({});
             // Position 0 stands for no directory. Just one problem is expected: the entries that
             // are gone with it, such as |MAINFORM, are not reported one by one.
             SetTrailer(Path, 0, std::nullopt);
             return Path;
         },
         {"the trailer names no directory, so the book is empty"},
         {},
         true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const QString Path = Case.Build();
        TQBFile Book;
        // Fatal, because the checks below need an open book. Every book in this table opens,
        // however damaged; files that do not open have a test of their own at the end.
        ASSERT_EQ(OpenForChecking(Book, Path), std::nullopt);
        const TBookCheck Check = CheckBook(Book, Hooks());
        ExpectFindings(Texts(Check, TCheckFinding::Problem), Case.Problems);
        ExpectFindings(Texts(Check, TCheckFinding::Note), Case.Notes);
        EXPECT_EQ(Check.Problems(), Case.Problems.size());
        const TBookCheck Container = CheckContainer(Book);
        EXPECT_EQ(Container.Problems() > 0, Case.ContainerDamaged);
        if (Case.ContainerDamaged) {
            // A row marked as damaged must list at least one problem, since first() needs a list
            // that is not empty. Its first text has to be the container's damage.
            EXPECT_TRUE(Container.FirstProblem().contains(Case.Problems.first()));
        }
    }
}

TEST_F(BookCheck, WhatTheReaderReadsFromTheEntriesIsJudgedByItsOwnRules) {
    // The records are written as given, impossible levels and image numbers included, so the
    // faults reach the checker.
    const auto WithContents = [](QList<TContentsRecord> Records) {
        TBookMade Made;
        Made.Contents = WriteContents(Records);
        return Made;
    };
    // The bytes are the entry as stored: a line is the keyword, a TAB, then topics each followed
    // by a TAB. A comma divides main keyword and sub-keyword.
    const auto WithKeywords = [](const QByteArray& Keywords) {
        TBookMade Made;
        Made.Keywords = Keywords;
        return Made;
    };
    const auto WithConfig = [](const QByteArray& Config) {
        TBookMade Made;
        Made.Config = Config;
        return Made;
    };
    // Records and lines are counted from 1, and the first contents record is judged as if it
    // followed level 0. The sound rows mark the limits: image 42, an empty topic, a web address,
    // and "PAGE02" for page02. "Formula, x" is sound after a line "Formula"; without that line it
    // lands under "Form". In the last row SPLASHWAV names a page and passes, since only the
    // entry's existence is judged.
    const struct {
        const char* What;
        TBookMade Made;
        QStringList Problems;
    } Cases[] = {
        {"contents that are sound",
         WithContents({{0, 42, "A", "page00"}, {1, 0, "B", ""}, {2, 0, "C", "HTTP://x"}}),
         {}},
        {"a contents level two deeper",
         WithContents({{0, 0, "A", "page00"}, {2, 0, "B", "page01"}}),
         {"|TOC: record 2 (\"B\"): level 2 after level 0; the reader puts it at the top"}},
        {"a first contents record below the top",
         WithContents({{1, 0, "A", "page00"}}),
         {"|TOC: record 1 (\"A\"): level 1 after level 0; the reader puts it at the top"}},
        {"a contents image without a picture",
         WithContents({{0, 43, "A", "page00"}}),
         {"|TOC: record 1 (\"A\"): image number 43 is not one of 0 to 42"}},
        {"a contents topic that is no entry",
         WithContents({{0, 0, "A", "nowhere"}}),
         {"|TOC: record 1 (\"A\"): the topic \"nowhere\" is no entry"}},
        {"contents cut short",
         [&] {
             TBookMade Made;
             // Cuts into the second record while the count still says two. The lambda is called on
             // the spot because this table holds finished descriptions, not builders.
             Made.Contents.chop(3);
             return Made;
         }(),
         {"|TOC: record 2 of 2 runs past the end"}},
        {"keywords that are sound",
         WithKeywords("Form\tpage00\t\r\nForm, events\tpage01\tPAGE02\t\r\nFormula\tpage03\t\r\n"
                      "Formula, x\tpage03\t\r\n"),
         {}},
        {"a sub-keyword listed under a shorter main keyword",
         WithKeywords("Form\tpage00\t\r\nFormula, x\tpage01\t\r\n"),
         {"|KEYWORDS: line 2: the reader lists \"x\" under the keyword \"Form\", not under "
          "\"Formula\""}},
        {"a topic without its TAB",
         WithKeywords("k\tpage00\tlost\r\n"),
         {"|KEYWORDS: line 1: \"lost\" has no TAB after it, so the reader does not take it"}},
        {"a line without a TAB",
         WithKeywords("k\tpage00\t\r\nno tab\r\n\r\n"),
         {"|KEYWORDS: line 2: no TAB, so the reader leaves the line out"}},
        {"an empty keyword",
         WithKeywords(" \tpage00\t\r\n"),
         {"|KEYWORDS: line 1: the keyword is empty"}},
        {"an empty main keyword",
         WithKeywords(", x\tpage00\t\r\n"),
         {"|KEYWORDS: line 1: the keyword before the comma is empty"}},
        {"an empty sub-keyword",
         WithKeywords("k\tpage00\t\r\nk,  \tpage01\t\r\n"),
         {"|KEYWORDS: line 2: the sub-keyword is empty, so the reader lists nothing for the "
          "line"}},
        {"a keyword topic that is no entry",
         WithKeywords("k\tpage00\tmissing\t\r\n"),
         {"|KEYWORDS: line 1: the topic \"missing\" is no entry"}},
        {"settings naming nothing",
         WithConfig("CHARSET=cyr\r\nCONTENTS=nowhere\r\nPAGEWAV=none.wav\r\nSPLASHWAV=page01\r\n"),
         {"|CONFIG: CHARSET=cyr is not a number",
          "|CONFIG: the start topic CONTENTS=nowhere is no entry",
          "|CONFIG: the sound PAGEWAV=none.wav is no entry"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TQBFile Book;
        ASSERT_EQ(OpenForChecking(Book, Make(Case.Made)), std::nullopt);
        const TBookCheck Check = CheckBook(Book, Hooks());
        ExpectFindings(Texts(Check, TCheckFinding::Problem), Case.Problems);
        // However wrong the contents, keywords or settings are, the container holding them is
        // sound.
        EXPECT_EQ(CheckContainer(Book).Problems(), 0);
    }
}

// The engine setting gives notes and never a problem. The value is matched without regard to case:
// "Web" is reported as "web". The empty settings also show that a book without CONTENTS has no
// finding for it.
TEST_F(BookCheck, NotesTheEngineTheSettingsAskFor) {
    const struct {
        const char* Config;
        QStringList Notes;
    } Cases[] = {
        {"", {}},
        {"ENGINE=text\r\n", {}},
        {"ENGINE=Web\r\n",
         {"|CONFIG: ENGINE=web: the reader shows the pages on its web engine where that is "
          "installed (package qbv-webengine), else on its text engine"}},
        {"ENGINE=gecko\r\n",
         {"|CONFIG: ENGINE=gecko is neither web nor text; the reader uses its text engine"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Config);
        TBookMade Made;
        Made.Config = Case.Config;
        TQBFile Book;
        ASSERT_EQ(OpenForChecking(Book, Make(Made)), std::nullopt);
        const TBookCheck Check = CheckBook(Book, Hooks());
        // Compared whole, not by parts, so the wording of the note is fixed here.
        EXPECT_EQ(Texts(Check, TCheckFinding::Note), Case.Notes);
        EXPECT_EQ(Texts(Check, TCheckFinding::Problem), QStringList());
    }
}

TEST_F(BookCheck, HooksJudgeTheTemplateAndThePagesOnly) {
    TBookMade Made;
    Made.Pages = 3;
    Made.About = true;
    const QString Path = Make(Made);
    // Damaged after the book is finished, so page01 keeps its directory record. It must be
    // reported as an entry and must not reach the page hook.
    DamageEntry(Path, "page01");
    TQBFile Book;
    ASSERT_EQ(OpenForChecking(Book, Path), std::nullopt);
    FTemplateFailure = QStringLiteral("Class TEdit not found");
    const TBookCheck Check = CheckBook(Book, Hooks());
    EXPECT_EQ(FTemplates, QList<QByteArray>{WindowResource()});
    EXPECT_EQ(FPages, (QList<QByteArray>{"|ABOUT", "page00", "page02"}))
        << "reserved entries and damaged pages are no pages to judge";
    ExpectFindings(Texts(Check, TCheckFinding::Problem),
                   {"entry \"page01\" at ",
                    "|MAINFORM: the reader cannot read the window template: Class TEdit not "
                    "found"});
    // Four reserved entries, |ABOUT among them, and three pages; the damaged one counts too.
    EXPECT_EQ(Check.Entries, 7);

    // Both lists still hold what the first check recorded and must be emptied before the next one
    // is judged.
    FTemplates.clear();
    FPages.clear();
    CheckContainer(Book);
    EXPECT_TRUE(FTemplates.isEmpty());
    EXPECT_TRUE(FPages.isEmpty());

    // A page's own findings follow the book's.
    FTemplateFailure.reset();
    TBookMade Reported;
    Reported.Pages = 1;
    Reported.PageText = "<html>report ";
    Reported.Config = "CONTENTS=nowhere\r\n";
    // The default contents name page01, which a book of one page lacks; that would add a finding
    // to the two expected below.
    Reported.Contents = WriteContents({});
    TQBFile Other;
    ASSERT_EQ(OpenForChecking(Other, Make(Reported)), std::nullopt);
    // Comparing the lists whole also checks the order: the settings' finding first, then the
    // page's.
    EXPECT_EQ(
        Texts(CheckBook(Other, Hooks()), TCheckFinding::Problem),
        (QStringList{"|CONFIG: the start topic CONTENTS=nowhere is no entry", "page page00"}));
}

TEST_F(BookCheck, FilesThatCannotBeReadAsBooksSayWhy) {
    const QString Good = Make({});
    const QByteArray Bytes = ReadAll(Good);
    // Gives a copy of the good book whose trailer names another directory position. The position
    // is a little-endian 32-bit number that begins 11 bytes before the end of the file.
    const auto Patched = [&](int32_t Position) {
        QByteArray B = Bytes;
        QByteArray P;
        AppendLittleInt32(P, Position);
        return B.replace(B.size() - 11, 4, P);
    };
    QByteArray DamagedAtZero = Patched(0x100);
    // Overwrites what the book has at 256, the position the trailer now names. Otherwise the
    // outcome would depend on whichever entry's bytes happen to lie there.
    DamagedAtZero.replace(0x100, 4, QByteArray(4, '\xFF'));
    // The place of an intact entry, used below as a directory position. The refusal expected there
    // is of the directory's header, not of the deflate data as at 256.
    int32_t Form = 0;
    {
        TQBFile R;
        ASSERT_TRUE(R.Open(Good, 0));
        Form = R.SearchEntry("|MAINFORM");
    }
    // The 400 bytes are long enough to hold a trailer, so that row gets past the length check that
    // stops "QBF". 0x7F000000 is 2130706432, far behind the end but still positive as a signed
    // number.
    const struct {
        const char* What;
        QByteArray Bytes;
        const char* Failure;
    } Cases[] = {
        {"shorter than a trailer", "QBF", "too short to be a book"},
        {"no trailer", QByteArray(400, 'x'), "not a book (it does not end with a book trailer)"},
        {"a directory position behind the end", Patched(0x7F000000),
         "the directory position 2130706432 lies outside the book"},
        {"a directory that is no deflate data", DamagedAtZero,
         "directory at 256: damaged deflate data"},
        {"a directory whose header is damaged", Patched(Form), "the directory header is damaged"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const QString Path = FDir.filePath(QStringLiteral("bad.qbf"));
        WriteAll(Path, Case.Bytes);
        TQBFile Book;
        const std::optional<QString> Failure = OpenForChecking(Book, Path);
        // Must be fatal, since the next line reads the text out of the optional.
        ASSERT_TRUE(Failure.has_value());
        EXPECT_TRUE(Failure->startsWith(QLatin1String(Case.Failure))) << Failure->toStdString();
        // A refused file must not leave the book object open.
        EXPECT_FALSE(Book.IsOpen());
    }
    TQBFile Book;
    EXPECT_EQ(OpenForChecking(Book, FDir.filePath("missing.qbf")),
              QStringLiteral("cannot be opened for reading"));
}

} // namespace
