// The full-text search: the words of a search text, one page scanned for a word, the topics of
// a book that the search lists, the parallel scan against the one-thread scan, and the Search
// page of the pane.
#include "book/QBCompare.h"
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "navigation/FTSearch.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// One entry of a test book. Build passes the three arrays to AddEntry as raw bytes, so a title or
// page with letters beyond ASCII must already be in the book's code page.
struct TPage {
    QByteArray Name, Title, Data;
};

// Fixture for the tests that need a real book file: Build writes a book and returns its path, the
// test opens that path again, searches it and compares the hits through Names. A book held by a
// derived fixture is destroyed before FDir, so the directory is removed last.
class Search : public ::testing::Test {
protected:
    // Writes a whole book and closes it. Config is stored as the |CONFIG entry and also decides
    // the charset, so a caller changes the code page by passing, say, CHARSET=204; that replaces
    // the whole default text, title included.
    QString Build(const std::vector<TPage>& Pages, const QByteArray& Config = "TITLE=t") {
        // The counter names the files b0.qbf, b1.qbf and so on, so a second Build in one test does
        // not overwrite the first book.
        const QString Path = FDir.filePath(QStringLiteral("b%1.qbf").arg(FBooks++));
        TQBFile W;
        EXPECT_TRUE(W.Open(Path, -1));
        // The lambda runs on the spot and hands BookCharset a table read from the same bytes that
        // are stored below, so the writer and a later reader go by one charset. It is set before
        // the first entry is added.
        const int Charset = BookCharset([&] {
            TQBTable T;
            T.LoadFromBytes(Config);
            return T;
        }());
        W.SetCharset(Charset);
        W.AddEntry("|CONFIG", "", Config);
        for (const TPage& P : Pages)
            W.AddEntry(P.Name, P.Title, P.Data);
        // Closed before the path is handed out, because the callers open the finished file again
        // themselves.
        W.Close();
        return Path;
    }
    // Keeps the order and any duplicates of the hits, so one comparison checks both what was found
    // and how it was sorted.
    static QStringList Names(const std::vector<TSearchHit>& Hits) {
        QStringList N;
        for (const TSearchHit& H : Hits)
            N.append(QString::fromLatin1(H.Name));
        return N;
    }

    QTemporaryDir FDir;
    int FBooks = 0;
};

// The rules: blanks, commas and semicolons split words outside quotes, a quote is dropped and
// switches that splitting off or on, and empty words vanish. Angle brackets come out as entities,
// the form in which a page's source holds them.
TEST(SearchWords, SplitAsTheSearchTextIsRead) {
    // An opening quote in mid-word joins what follows, but a closing one ends the word: a"b c"d
    // gives "ab c" and then "d". A tab does not split, as a\tb shows, yet it is trimmed from the
    // ends of a word, so ab\t followed by a blank gives "ab".
    const struct {
        const char* Text;
        QStringList Words;
    } Cases[] = {
        {"form events", {"form", "events"}},
        {"\"form events\"", {"form events"}},
        {"ab\"cd ef\"", {"abcd ef"}},
        {"a\"b c\"d", {"ab c", "d"}},
        {"\"x, y; z\"", {"x, y; z"}},
        {"\"open end", {"open end"}},
        {",;, ;", {}},
        {"\"\"", {}},
        {"  one,two;three  ", {"one", "two", "three"}},
        {"a<b >", {"a&lt;b", "&gt;"}},
        {"\"<\"", {"&lt;"}},
        {"\tab\t c", {"ab", "c"}},
        {"a\tb", {"a\tb"}},
        {"same same", {"same", "same"}},
        {"\xc2\xa0nbsp", {"\xc2\xa0nbsp"}}, // a no-break space is no blank
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(SplitSearchText(QString::fromUtf8(C.Text)), C.Words);
    }
    // QString compares a null and an empty string as equal, so this accepts either from a text
    // that is trimmed away entirely.
    EXPECT_EQ(TrimSearchText(QStringLiteral(" \t\r\n")), QString());
    // Trimming takes the control character 0x01 as well as blanks, but leaves 0xA0, which a trim
    // by Unicode white space would remove.
    EXPECT_EQ(TrimSearchText(QString::fromLatin1("\xa0x\x01")), QString::fromLatin1("\xa0x"));
}

// FindIn scans raw page bytes from the first lower-case "<body " on, or from the start when there
// is none, and begins a comparison only outside tags. Letters compare through the collation's
// folding table.
TEST(SearchWords, FindInLooksOutsideTagsFromTheBodyOn) {
    // Alpha, kappa, red and zeta stand only in the title, the keywords or attributes, so finding
    // one of them would mean that the scan looked at the head or inside a tag.
    const QByteArray Head = "<html><head><title>Alpha</title><meta name=keywords content=kappa>"
                            "</head><body bgcolor=\"red\" class=\"zeta\">";
    // In ab<i>c the word b<i>c matches, as its comparison starts at b, outside a tag, and then
    // runs over raw bytes; abc fails there because "<" follows b. In x<y the tag never closes, so
    // y stays hidden. The split literals keep the b and e of "ber" from being read as further hex
    // digits.
    const struct {
        QByteArray Page;
        const char* Word;
        bool Found;
    } Cases[] = {
        {Head + "Beta gamma</body></html>", "beta", true},
        {Head + "Beta gamma</body></html>", "GAMMA", true},
        {Head + "Beta gamma</body></html>", "ta ga", true},
        {Head + "Beta gamma</body></html>", "alpha", false},
        {Head + "Beta gamma</body></html>", "kappa", false},
        {Head + "Beta gamma</body></html>", "body", false},
        {Head + "Beta gamma</body></html>", "red", false},
        {Head + "Beta gamma</body></html>", "bgcolor", false},
        {Head + "Beta gamma</body></html>", "html", false},
        {"<title>Alpha</title><body>x", "alpha", true}, // no "<body ": the head counts
        {"<p>early</p><BODY class=x>late", "early", true},
        {"<p>early</p><body class=x>late<body class=y>", "early", false},
        {"<b class=zeta>x</b>", "zeta", false},
        {"a &lt; b", "&lt;", true},
        {"a < b > c", "b", false},
        {"a > b", "b", true},
        {"a > b", ">", false},
        {"ab<i>c</i>", "abc", false},
        {"ab<i>c", "b<i>c", true}, // a comparison that began outside a tag runs on
        {"x<y", "y", false},
        {"text abc", "abc", true},
        {"text abc", "abcd", false},
        {"ab", "abc", false},
        {"info", "", false},
        {"information", "form", true},
        {"\xdc"
         "ber",
         "\xfc"
         "ber",
         true},
        {"caf\xc9", "caf\xe9", true},
        {"caf\xc9", "cafe", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE((C.Page + " / " + C.Word).constData());
        // Each case gets a new searcher, so no word or table is left from the case before.
        // Collation 0 folds as windows-1252, where 0xDC and 0xFC are one letter in two cases.
        TFTSearch S(NameCollation(0));
        S.SetWord(C.Word);
        EXPECT_EQ(S.FindIn(C.Page.constData(), C.Page.size()), C.Found);
    }
    TFTSearch S(NameCollation(0));
    S.SetWord("beta");
    // No page at all must be answered with false, without the null pointer being read.
    EXPECT_FALSE(S.FindIn(nullptr, 0));
    const QByteArray Page = "beta";
    // The buffer does hold the fourth letter, but the size given is 3. A scan that compared past
    // the size would find the word and fail here.
    EXPECT_FALSE(S.FindIn(Page.constData(), 3)) << "the word must lie wholly within the text";
}

// SetWord prepares a table of 256 flags, one per byte value. Both cases of each letter must be
// flagged, or a scan that goes by the table would pass over a match in the other case.
TEST(SearchWords, TableFlagsTheWordsCharactersInBothCases) {
    TFTSearch S(NameCollation(204));
    // Both letters exist in windows-1251, so the encoding succeeds and can be dereferenced; it
    // gives one byte per letter, hence the length 2 below.
    S.SetWord(*EncodeBookText(QStringLiteral("Aж"), 204));
    EXPECT_EQ(S.Length(), 2);
    std::vector<int> Flagged;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int C = 0; C < 256; ++C)
        if (S.Flagged(uint8_t(C))) Flagged.push_back(C);
    // A, a, and Cyrillic zhe in both cases (0xC6, 0xE6 in windows-1251).
    EXPECT_EQ(Flagged, (std::vector<int>{'A', 'a', 0xC6, 0xE6}));
}

// The words as the page that the search finds by them shows them, for marking them there.
TEST(SearchWords, ShownAsThePageShowsThem) {
    // Unlike SplitSearchText these words keep plain angle brackets, since they are compared with
    // shown text and not with page source. A word that the charset cannot hold is dropped: with
    // 204 "café" goes and the Cyrillic word stays, with 0 it is the other way round.
    const struct {
        const char* Text;
        int Charset;
        QStringList Words;
    } Cases[] = {
        {"form events", 0, {"form", "events"}},
        {"\"form events\"", 0, {"form events"}},
        {"a<b >", 0, {"a<b", ">"}},
        {"caf\xc3\xa9 \xd0\xb4\xd0\xb0", 0, {"caf\xc3\xa9"}}, // windows-1252 has no Cyrillic
        {"caf\xc3\xa9 \xd0\xb4\xd0\xb0", 204, {"\xd0\xb4\xd0\xb0"}},
        {",;", 0, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(SearchWordsAsShown(QString::fromUtf8(C.Text), C.Charset), C.Words);
    }
}

// Two characters fold alike exactly when the search folds their bytes alike, so that a page's
// marks are where the search found it; no Unicode case rule that the code page lacks.
TEST(SearchWords, CharactersFoldAsTheSearchFoldsTheirBytes) {
    // The characters are written as UTF-8 bytes and lie within one UTF-16 unit, so the index [0]
    // below takes the whole character.
    const struct {
        const char* Character;
        int Charset;
        const char* Folded;
    } Cases[] = {
        {"A", 0, "a"},
        {"\xc3\x89", 0, "\xc3\xa9"},           // É, é in windows-1252
        {"\xc5\xb8", 0, "\xc3\xbf"},           // Ÿ, ÿ
        {"\xd0\x96", 204, "\xd0\xb6"},         // Ж, ж in windows-1251
        {"\xd0\x96", 0, "\xd0\x96"},           // not in windows-1252
        {"\xce\x91", 161, "\xce\xb1"},         // Α, α in windows-1253
        {"\xcf\x82", 161, "\xcf\x82"},         // final ς stays: the code page folds no byte to it
        {"\xef\xbc\xa1", 128, "\xef\xbc\xa1"}, // a full-width A is two bytes in Shift-JIS
        {"Z", 128, "z"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Character) + " in " + std::to_string(C.Charset));
        // SearchFold returns a function for one charset; where the code page has no single byte
        // for a character, the function must give the character back unchanged.
        EXPECT_EQ(SearchFold(C.Charset)(QString::fromUtf8(C.Character)[0]),
                  QString::fromUtf8(C.Folded)[0]);
    }
    // Compares every pair of byte values from 1 to 255, up to 65025 pairs per charset. Comparing
    // the two equalities checks both directions: characters fold together when their bytes do, and
    // stay apart when their bytes do.
    for (const int Charset : {0, 161, 162, 177, 204, 238}) {
        SCOPED_TRACE(Charset);
        const TNameCollation& Collation = NameCollation(Charset);
        const std::function<QChar(QChar)> Fold = SearchFold(Charset);
        for (int A = 1; A < 256; ++A) {
            const QString CA = DecodeBookText(QByteArray(1, char(A)), Charset);
            // A byte that decodes to no single character has nothing for Fold to take, so it is
            // left out here and again for B.
            if (CA.size() != 1 || CA[0] == QChar::ReplacementCharacter) continue;
            for (int B = 1; B < 256; ++B) {
                const QString CB = DecodeBookText(QByteArray(1, char(B)), Charset);
                if (CB.size() != 1 || CB[0] == QChar::ReplacementCharacter) continue;
                // An assertion that stops the test at the first differing pair; otherwise one
                // wrong fold could report hundreds of pairs.
                ASSERT_EQ(Fold(CA[0]) == Fold(CB[0]),
                          Collation.Folds[size_t(A)] == Collation.Folds[size_t(B)])
                    << A << " and " << B;
            }
        }
    }
}

// The same matching page is stored under different names and titles, so whatever is missing from
// the hits was left out for its name or title and not for its text.
TEST_F(Search, ListsTopicPagesOnly) {
    const QByteArray Page = "<body >needle</body>";
    // Left out are a name that starts with "|", an entry without a title, and a name with a dot in
    // its last part. The last part begins after a backslash or colon, so dir.v2\page and a.b:c
    // count as topics although they contain dots.
    const QString Path = Build({
        {"|TOC", "", Page},
        {"pic.gif", "Picture", Page},
        {"untitled", "", Page},
        {"page.htm", "Dotted", Page},
        {"dir.v2\\page", "Backslash after the dot", Page},
        {"a.b:c", "Colon after the dot", Page},
        {"plain", "Plain", Page},
        {"other", "Other", "<body >haystack</body>"},
    });
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    const std::vector<TSearchHit> Hits = SearchTopics(Book, QStringLiteral("needle"), 0);
    // The order is that of the titles: Backslash, Colon, Plain.
    EXPECT_EQ(Names(Hits), (QStringList{"dir.v2\\page", "a.b:c", "plain"}));
    // Index must lead back to the same entry, since callers open a hit by its directory index.
    for (const TSearchHit& H : Hits)
        EXPECT_EQ(Book.GetName(H.Index), H.Name);
}

// Titles sort without regard to case, and equal ones keep directory order: same, Same and SAME
// stay as a1, d4, e5 between alpha and Zebra.
TEST_F(Search, ResultsSortByTitleAndKeepEqualTitles) {
    const QByteArray Page = "<body >word</body>";
    const QString Path = Build({
        {"a1", "same", Page},
        {"b2", "Zebra", Page},
        {"c3", "alpha", Page},
        {"d4", "Same", Page},
        {"e5", "SAME", Page},
        {"f6", "nothing", "<body >else</body>"},
    });
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    // 1 is the one-thread scan; the list must not depend on the number of workers, so 0 has to
    // give the same result.
    for (int Workers : {1, 0}) {
        SCOPED_TRACE(Workers);
        const std::vector<TSearchHit> Hits = SearchTopics(Book, QStringLiteral("word"), 0, Workers);
        EXPECT_EQ(Names(Hits), (QStringList{"c3", "a1", "d4", "e5", "b2"}));
        // Stops here if hits are missing, because the lines below index into the vector.
        ASSERT_EQ(Hits.size(), 5u);
        EXPECT_EQ(Hits[1].Title, QStringLiteral("same"));
        EXPECT_EQ(Hits[0].Index, Book.SearchIndex("c3"));
    }
}

// Titles in windows-1252, in directory order: accents, letter case and digits.
TEST_F(Search, ResultsSortByTitleAsTheUsersLocaleOrdersThem) {
    // The names t01 to t10 make the directory order the order written here, so Item (t02) must
    // come before item (t06) wherever the two compare equal.
    const QByteArray Page = "<body >word</body>";
    const QString Path = Build({
        {"t01", "zoo", Page},
        {"t02", "Item", Page},
        {"t03",
         "\xC9"
         "cole",
         Page},
        {"t04", "10 items", Page},
        {"t05", "apple", Page},
        {"t06", "item", Page},
        {"t07",
         "\xDC"
         "ber",
         Page},
        {"t08", "Zebra", Page},
        {"t09", "2 items", Page},
        {"t10",
         "\xC4"
         "pfel",
         Page},
    });
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    // In each order "10 items" stands before "2 items", because 1 sorts before 2 as a character
    // and the numbers are not read as values.
    const struct {
        const char* Locale;
        const char* Order;
    } Cases[] = {
        // Accented letters beside their base letters; equal but for case in directory order;
        // digits by character, before letters.
        {"en_US", "10 items/2 items/\u00C4pfel/apple/\u00C9cole/Item/item/\u00DCber/Zebra/zoo"},
        // A language that puts its own letters after z.
        {"sv_SE", "10 items/2 items/apple/\u00C9cole/Item/item/\u00DCber/Zebra/zoo/\u00C4pfel"},
        // No language: by character code, case ignored.
        {"C", "10 items/2 items/apple/Item/item/Zebra/zoo/\u00C4pfel/\u00C9cole/\u00DCber"},
    };
    // The default locale belongs to the whole process, so it is kept here and put back after the
    // loops. The checks between are EXPECT, which do not leave the function; an ASSERT there could
    // skip the restoring and change the sorting in later tests.
    const QLocale Kept;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(C.Locale)));
        for (int Workers : {1, 0}) {
            SCOPED_TRACE(Workers);
            QStringList Titles;
            for (const TSearchHit& H : SearchTopics(Book, QStringLiteral("word"), 0, Workers))
                Titles.append(H.Title);
            EXPECT_EQ(Titles.join(u'/').toStdString(), C.Order);
        }
    }
    QLocale::setDefault(Kept);
}

// Unquoted words are alternatives, so a page with either one is a hit and a page with both is
// listed once; quoted, they must occur side by side. The hits come in title order: Events only,
// Form only, Phrase.
TEST_F(Search, AnyWordOrTheQuotedPhrase) {
    const QString Path = Build({
        {"p1", "Form only", "<body >a form here</body>"},
        {"p2", "Events only", "<body >some events</body>"},
        {"p3", "Phrase", "<body >form events</body>"},
        {"p4", "Neither", "<body >nothing</body>"},
    });
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    EXPECT_EQ(Names(SearchTopics(Book, QStringLiteral("form events"), 0)),
              (QStringList{"p2", "p1", "p3"}));
    EXPECT_EQ(Names(SearchTopics(Book, QStringLiteral("\"form events\""), 0)), (QStringList{"p3"}));
    // A text made of separators yields no words and must find nothing rather than every page.
    EXPECT_TRUE(SearchTopics(Book, QStringLiteral(",;"), 0).empty());
}

// The page holds ПРИВЕТ in capitals and the words come in three mixtures of case, so a match needs
// the folding of windows-1251 for bytes above 0x7F.
TEST_F(Search, CyrillicWordsFoldByTheBooksCodePage) {
    const auto Cp1251 = [](const char* Utf8) {
        return *EncodeBookText(QString::fromUtf8(Utf8), 204);
    };
    const QString Path = Build(
        {
            {"hello", Cp1251("Привет"), "<body >" + Cp1251("ПРИВЕТ, мир") + "</body>"},
            {"other", Cp1251("Другое"), "<body >" + Cp1251("ничего") + "</body>"},
        },
        "CHARSET=204");
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    // The charset is read back from the stored |CONFIG, so this also checks that what Build wrote
    // reaches the search.
    const int Charset = BookCharsetOf(Book);
    EXPECT_EQ(Charset, 204);
    for (const char* Word : {"привет", "МИР", "пРиВеТ"}) {
        SCOPED_TRACE(Word);
        const std::vector<TSearchHit> Hits = SearchTopics(Book, QString::fromUtf8(Word), Charset);
        ASSERT_EQ(Names(Hits), QStringList{"hello"});
        EXPECT_EQ(Hits[0].Title, QString::fromUtf8("Привет"));
    }
    // Read as windows-1252 the same bytes are other letters, which fold otherwise.
    EXPECT_TRUE(SearchTopics(Book, QString::fromUtf8("привет"), 0).empty());
}

// Makes a page whose words also turn up in titles, class attributes and link targets, so a scan
// that goes wrong about tags or the head changes the result. The bound 15 is the length of
// Vocabulary and must change with it.
QByteArray RandomPage(QRandomGenerator& R) {
    static const char* const Vocabulary[] = {"alpha", "Beta",  "gamma", "delta", "form",
                                             "event", "x",     "lorem", "ipsum", "&lt;",
                                             "Zeta",  "omega", "kappa", "sigma", "q"};
    QByteArray Page = "<html><head><title>";
    Page += Vocabulary[R.bounded(15)];
    Page += "</title></head>";
    // About one page in four has no body tag, so its scan starts at the top and its title counts.
    if (R.bounded(4) != 0) Page += "<body class=\"" + QByteArray(Vocabulary[R.bounded(15)]) + "\">";
    const int Words = int(R.bounded(1, 400));
    for (int I = 0; I < Words; ++I) {
        // About one word in ten is preceded by a link tag that hides another vocabulary word in
        // its address.
        if (R.bounded(10) == 0)
            Page += "<a href=\"" + QByteArray(Vocabulary[R.bounded(15)]) + "\">";
        Page += Vocabulary[R.bounded(15)];
        Page += R.bounded(20) == 0 ? "</a> " : " ";
    }
    return Page + "</body></html>";
}

TEST_F(Search, ParallelScanGivesTheOneThreadAnswer) {
    // A fixed seed gives the same pages in each run, so a failure can be repeated.
    QRandomGenerator R(20240611);
    std::vector<TPage> Pages;
    for (int I = 0; I < 900; ++I) {
        // Titles repeat, so equal titles must keep one order too.
        const QByteArray Title = I % 7 == 0 ? "" : "Title " + QByteArray::number(I % 50);
        Pages.push_back({"topic" + QByteArray::number(I), Title, RandomPage(R)});
    }
    // Contains a searched word but has a dot in its name, so neither scan may list it.
    Pages.push_back({"pic.png", "Picture", "alpha"});
    const QString Path = Build(Pages);
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    for (const char* Text :
         {"omega", "x", "q", "zeta kappa", "\"lorem ipsum\"", "<", "absent", "ALPHA", "e"}) {
        SCOPED_TRACE(Text);
        const std::vector<TSearchHit> One = SearchTopics(Book, QString::fromLatin1(Text), 0, 1);
        // Whole vectors are compared, so the parallel scan must agree in order as well as in
        // content, however its workers share out the pages.
        for (int Workers : {2, 5, 0}) {
            SCOPED_TRACE(Workers);
            const std::vector<TSearchHit> Many =
                SearchTopics(Book, QString::fromLatin1(Text), 0, Workers);
            EXPECT_EQ(Many, One);
        }
        // Two empty lists would agree without proving anything, so each text except "absent" must
        // have hits.
        EXPECT_FALSE(One.empty() && QByteArray(Text) != "absent");
    }
    // The shared buffer holds the last page looked at, as after the one-thread scan.
    TMemoryStream& Shared = Book.GetEntry("|CONFIG");
    // Run for its effect on the book's buffer; the hits are not needed.
    SearchTopics(Book, QStringLiteral("alpha"), 0, 1);
    const QByteArray Last = Shared.Data();
    EXPECT_TRUE(Last.startsWith("<html>"));
    // Puts another entry into the buffer first, so the page can only be back there if the parallel
    // scan put it there.
    Book.GetEntry("|CONFIG");
    SearchTopics(Book, QStringLiteral("alpha"), 0, 4);
    EXPECT_EQ(Shared.Data(), Last);
}

// A reader has its own handle and buffer, which lets it read entries while the book is in use:
// GetEntry hands out one shared stream that its next call refills, and EntryAt must not touch that
// stream.
TEST_F(Search, EntryReadersInflateBesideTheBook) {
    const QString Path = Build({{"a", "A", "first page"}, {"b", "B", "second page"}});
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    TQBEntryReader Reader(Book);
    TMemoryStream& Shared = Book.GetEntry("a");
    EXPECT_EQ(Reader.EntryAt(Book.SearchEntry("b")), QByteArray("second page"));
    EXPECT_EQ(Shared.Data(), QByteArray("first page")) << "the reader leaves the book's buffer";
    // An index below 0 or far beyond the directory gives an empty array.
    EXPECT_TRUE(Reader.EntryAt(-1).isEmpty());
    EXPECT_TRUE(Reader.EntryAt(1 << 30).isEmpty());
    Book.Close();
    EXPECT_EQ(Reader.EntryAt(0), QByteArray("TITLE=t")) << "its own handle outlives the book's";
    TQBFile Closed;
    // A reader made from a book that was never opened has nothing to read and must answer with
    // empty entries.
    TQBEntryReader None(Closed);
    EXPECT_TRUE(None.EntryAt(0).isEmpty());
}

// A pane on a shown form, with a book of three pages, for driving the search through its controls.
// FForm is declared after FBook and so destroyed first: the pane is gone before the book it points
// to.
class SearchPage : public Search {
protected:
    void SetUp() override {
        FPath = Build({
            {"one", "First", "<body >apple pie</body>"},
            {"two", "Second", "<body >apple tart</body>"},
            {"three", "Third", "<body >plum</body>"},
        });
        ASSERT_TRUE(FBook.Open(FPath, 0));
        FPane = new TQBPagecontrol(&FForm);
        FPane->SetParent(&FForm);
        // The pane is made in code and not read from a template, so the test calls Loaded itself,
        // before a book is set.
        FPane->Loaded();
        FPane->SetBook(&FBook);
        // Page 2 is the Search page; 0 is the contents and 1 the keyword list.
        FPane->SetTabIndex(2);
        FForm.Show();
    }
    // Reads the lines from the view's model, so it checks what the user would see.
    QStringList Shown() const {
        QStringList Lines;
        const QAbstractItemModel* M = FPane->ResultList()->ListView()->model();
        for (int I = 0; I < M->rowCount(); ++I)
            Lines.append(M->index(I, 0).data().toString());
        return Lines;
    }

    QString FPath;
    TQBFile FBook;
    TForm FForm{nullptr};
    TQBPagecontrol* FPane = nullptr;
};

TEST_F(SearchPage, ButtonListsTitlesWithTheirDirectoryIndex) {
    FPane->SearchEdit()->SetText(QStringLiteral("apple"));
    QTest::mouseClick(FPane->SearchButton()->Widget(), Qt::LeftButton);
    // Must hold before ItemData is asked for rows 0 and 1.
    ASSERT_EQ(Shown(), (QStringList{"First", "Second"}));
    TListBox* L = FPane->ResultList();
    EXPECT_EQ(FBook.GetName(int32_t(L->ItemData(0))), QByteArray("one"));
    EXPECT_EQ(FBook.GetName(int32_t(L->ItemData(1))), QByteArray("two"));
    EXPECT_EQ(L->ItemIndex(), -1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the default cursor returns";

    // A blank text leaves the results; a text of separators empties them.
    FPane->SearchEdit()->SetText(QStringLiteral("  \t"));
    FPane->ListTopics();
    EXPECT_EQ(Shown(), (QStringList{"First", "Second"}));
    // The quotes are not blank, so this text is searched, but it splits into no words and the list
    // comes out empty.
    FPane->SearchEdit()->SetText(QStringLiteral("\"\""));
    FPane->ListTopics();
    EXPECT_TRUE(Shown().isEmpty());
}

// Pages of one title (the letter pages of a manual's index) show their entry names beside it,
// and only they; the order is the titles', equal titles in directory order.
TEST_F(Search, ResultsOfARepeatedTitleShowTheirEntryNames) {
    const QByteArray Page = "<body >word</body>";
    // Stored with genindex-b first, yet genindex-a is listed first, which shows that directory
    // order is by name and not by writing. The entry "last" shares the title Zeta but has no
    // match, so the one Zeta among the hits needs no name beside it.
    const QString Path = Build({{"zeta", "Zeta", Page},
                                {"genindex-b", "Index", Page},
                                {"genindex-a", "Index", Page},
                                {"other", "INDEX", Page},
                                {"modindex", "Index of modules", Page},
                                {"lone", "Alone", "<body >nothing</body>"},
                                {"last", "Zeta", "<body >none</body>"}});
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    TForm Form{nullptr};
    auto* Pane = new TQBPagecontrol(&Form);
    Pane->SetParent(&Form);
    Pane->Loaded();
    Pane->SetBook(&Book);
    Pane->SearchEdit()->SetText(QStringLiteral("word"));
    Pane->ListTopics();
    TListBox* L = Pane->ResultList();
    EXPECT_EQ(L->Items()->Strings(), (QStringList{"Index  (genindex-a)", "Index  (genindex-b)",
                                                  "INDEX  (other)", "Index of modules", "Zeta"}));
    QStringList Names;
    for (int I = 0; I < L->Count(); ++I)
        Names.append(QString::fromLatin1(Book.GetName(int32_t(L->ItemData(I)))));
    EXPECT_EQ(Names, (QStringList{"genindex-a", "genindex-b", "other", "modindex", "zeta"}));
    EXPECT_EQ(Pane->ListedText(), "word");
}

// A line the narrow pane cuts off shows in full as a tip while the pointer rests on it, in the
// Search list and in the Index list; a line that fits shows none.
TEST_F(Search, LinesThePaneCutsOffShowInFullAsTips) {
    const QByteArray Page = "<body >word</body>";
    const QByteArray Long = "Keys of the reader from the contents to the find bar";
    // Two pages share the long title, so their lines also carry the entry names and are longer
    // still; at a pane width of 150 they are cut off while Short fits.
    const QString Path =
        Build({{"keys-one", Long, Page}, {"keys-two", Long, Page}, {"s", "Short", Page}});
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    TForm Form{nullptr};
    Form.SetBounds(0, 0, 400, 400);
    auto* Pane = new TQBPagecontrol(&Form);
    Pane->SetParent(&Form);
    Pane->Loaded();
    Pane->SetBounds(0, 0, 150, 300);
    Pane->SetBook(&Book);
    // Each keyword line is the word, a tab, the target, a tab and a line end. The second word is
    // long enough to be cut off.
    Pane->LoadKeywordEntry("ab\ts.htm\t\r\n" + Long + " and more\ts.htm\t\r\n", 0);
    Pane->SearchEdit()->SetText(QStringLiteral("word"));
    Pane->ListTopics();
    Form.Show();
    // Tips show in the active window only.
    Form.Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.Widget()));
    // Results sort by title, so rows 0 and 1 are the long lines and row 2 is Short; in the keyword
    // list row 0 is "ab" and row 1 the long one.
    const struct {
        int Tab;
        TListBox* List;
        int Row;
        bool Tip;
    } Cases[] = {
        {2, Pane->ResultList(), 2, false}, {2, Pane->ResultList(), 0, true},
        {2, Pane->ResultList(), 1, true},  {1, Pane->Keywordlist(), 0, false},
        {1, Pane->Keywordlist(), 1, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Row);
        // The list's page has to be in front before a row's rectangle is taken and hovered.
        Pane->SetTabIndex(C.Tab);
        QListView* View = C.List->ListView();
        const QModelIndex At = View->model()->index(C.Row, 0);
        const QString Line = At.data().toString();
        ASSERT_FALSE(Line.isEmpty());
        const QPoint Point = View->visualRect(At).topLeft() + QPoint(8, 4);
        // The help event is made and sent directly, which avoids waiting for the hover delay. The
        // point lies a few pixels inside the row.
        QHelpEvent Hover(QEvent::ToolTip, Point, View->viewport()->mapToGlobal(Point));
        QApplication::sendEvent(View->viewport(), &Hover);
        // The other branch compares with the line and not with an empty text, because a tip from
        // the case before may still be showing.
        if (C.Tip)
            EXPECT_EQ(QToolTip::text(), Line);
        else
            EXPECT_NE(QToolTip::text(), Line);
    }
}

TEST_F(SearchPage, ReturnInTheEditSearchesOnce) {
    FPane->SearchEdit()->SetText(QStringLiteral("plum"));
    int Searches = 0;
    // Each filling of the list resets its model once, so counting resets counts searches. A Return
    // handled by both the edit and the default button would count two.
    const QMetaObject::Connection Counting =
        QObject::connect(FPane->ResultList()->ListView()->model(), &QAbstractItemModel::modelReset,
                         [&] { ++Searches; });
    FForm.Widget()->activateWindow();
    QTest::keyClick(FPane->SearchEdit()->LineEdit(), Qt::Key_Return);
    EXPECT_EQ(Shown(), QStringList{"Third"});
    // The lambda refers to the local counter while the model lives on until the fixture is
    // destroyed, so the connection is cut within the test.
    QObject::disconnect(Counting);
    EXPECT_EQ(Searches, 1) << "the list is filled once";
}

TEST_F(SearchPage, ResultsChosenByMouseOrKeyboardRaiseTheEvent) {
    std::vector<int32_t> Chosen;
    // An ASSERT here leaves just the handler, and the entry is then not recorded, so the size
    // checks below fail as well.
    FPane->FOnSearchResultClick = [&](TObject* Sender) {
        auto* L = dynamic_cast<TListBox*>(Sender);
        ASSERT_EQ(L, FPane->ResultList());
        Chosen.push_back(int32_t(L->ItemData(L->ItemIndex())));
    };
    // Either word matches, so all three pages are listed in the order First, Second, Third.
    FPane->SearchEdit()->SetText(QStringLiteral("apple plum"));
    FPane->ListTopics();
    EXPECT_TRUE(Chosen.empty()) << "filling the list chooses nothing";
    QListView* L = FPane->ResultList()->ListView();
    ASSERT_EQ(L->model()->rowCount(), 3);
    L->setFocus();
    // The click takes row 1 and Down moves on to row 2, so the event comes once for "two" and once
    // for "three".
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {},
                      L->visualRect(L->model()->index(1, 0)).center());
    QTest::keyClick(L, Qt::Key_Down);
    ASSERT_EQ(Chosen.size(), 2u);
    EXPECT_EQ(FBook.GetName(Chosen[0]), QByteArray("two"));
    EXPECT_EQ(FBook.GetName(Chosen[1]), QByteArray("three"));

    // Return on the chosen result shows it again, as a click on it does, and is not the
    // default button's: the list stays as it was made, the result chosen. Nothing chosen,
    // Return is the button's.
    FForm.Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.Widget()));
    for (const auto& [Key, Mods] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        Chosen.clear();
        QTest::keyClick(L, Key, Mods);
        ASSERT_EQ(Chosen.size(), 1u);
        EXPECT_EQ(FBook.GetName(Chosen[0]), QByteArray("three"));
        EXPECT_EQ(FPane->ResultList()->ItemIndex(), 2);
    }
    // The new text is not searched yet. If Return with nothing chosen reaches the default button,
    // the list shrinks from three lines to the two for apple.
    FPane->SearchEdit()->SetText(QStringLiteral("apple"));
    FPane->ResultList()->SetItemIndex(-1);
    Chosen.clear();
    QTest::keyClick(L, Qt::Key_Return);
    EXPECT_EQ(Shown(), (QStringList{"First", "Second"}));
    EXPECT_TRUE(Chosen.empty());
}

} // namespace
