// The pane's Index page on real books: the keyword list made from "|KEYWORDS", the incremental
// search against the walk it shortens, the keyword command and the list's clicks.
#include "book/QBFile.h"
#include "book/QBKeywords.h"
#include "components/CodePage.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"
#include "tests/support/KeywordWalk.h"

#include <QApplication>
#include <QFocusEvent>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One row of the keyword list. Line is the row's item data: the zero-based number of the line in
// the entry that produced it, so a main keyword and its sub-keyword can share one.
struct TItem {
    QString Text;
    intptr_t Line;
    bool operator==(const TItem&) const = default;
};

void PrintTo(const TItem& Item, std::ostream* Out) {
    *Out << "[" << Item.Text.toStdString() << "] (" << Item.Line << ")";
}

// A literal with the zero bytes in it.
template <size_t N> QByteArray Bytes(const char (&Text)[N]) {
    // N counts the terminating zero, which is dropped. Passing the length keeps the zeros inside
    // the text, where building from a plain pointer would stop at the first.
    return QByteArray(Text, qsizetype(N - 1));
}

// Gives each test a loaded pane on a form, books written to a temporary directory, and a record of
// the keyword clicks the pane reports.
class KeywordIndex : public ::testing::Test {
protected:
    KeywordIndex() {
        Pane = new TQBPagecontrol(&Form);
        Pane->SetParent(&Form);
        // No template reader runs here, so the call that ends loading is made by hand.
        Pane->Loaded();
        // Each click adds its sender, so the tests can check both how often the event came and
        // from which control.
        Pane->FOnKeywordClick = [this](TObject* Sender) { Clicks.push_back(Sender); };
    }

    // A book of its own for each call, open for reading. Without Keywords it has no
    // "|KEYWORDS" at all.
    TQBFile& Open(const std::optional<QByteArray>& Keywords, int Charset = 0) {
        // The counter gives every book a new file name, so no call writes over an earlier book.
        const QString Path = FDir.filePath(QStringLiteral("book%1.qbf").arg(++FBooks));
        {
            // The writer is closed and gone before the same file is opened for reading.
            TQBFile W;
            EXPECT_TRUE(W.Open(Path, -1));
            W.AddEntry("|CONFIG", "", "TITLE=Keywords\r\n");
            // No value means no entry at all, while an empty array would still add an empty one.
            if (Keywords) W.AddEntry("|KEYWORDS", "", *Keywords);
            W.AddEntry("t1", "Topic one", "<html>t1</html>");
            W.Close();
        }
        // This frees the previous book, so a reference returned by an earlier call is no longer
        // valid.
        FBook = std::make_unique<TQBFile>();
        EXPECT_TRUE(FBook->Open(Path, 0));
        // Set before the book reaches the pane, because the keyword bytes are decoded with it.
        FBook->SetCharset(Charset);
        return *FBook;
    }

    std::vector<TItem> Items() const {
        std::vector<TItem> Out;
        TListBox* List = Pane->Keywordlist();
        for (int I = 0; I < List->Count(); ++I)
            Out.push_back({List->Items()->Strings()[I], List->ItemData(I)});
        return Out;
    }

    std::string Selected() const {
        TListBox* List = Pane->Keywordlist();
        // Sub-keywords come back with their three leading blanks, as listed, so "   events" cannot
        // be mistaken for a main keyword.
        return List->ItemIndex() < 0 ? "(none)"
                                     : List->Items()->Strings()[List->ItemIndex()].toStdString();
    }

    TForm Form{nullptr};
    TQBPagecontrol* Pane;
    std::vector<TObject*> Clicks;

private:
    QTemporaryDir FDir;
    int FBooks = 0;
    std::unique_ptr<TQBFile> FBook;
};

TEST_F(KeywordIndex, ListIsMadeFromTheLinesAsTheyCome) {
    struct TCase {
        const char* Name;
        QByteArray Entry;
        std::vector<TItem> Expected;
    };
    const std::vector<TCase> Cases = {
        {"sub-keywords follow their main keyword",
         "Form\tt1\t\r\nForm, events\tt2\t\r\nForm, methods\tt3\t\r\n",
         {{"Form", 0}, {"   events", 1}, {"   methods", 2}}},
        {"a main keyword only seen with a sub-keyword comes first, on its line",
         "Button , caption\tt4\t\r\n",
         {{"Button", 0}, {"   caption", 0}}},
        {"a longer main keyword that begins with the current one is taken as a sub-keyword",
         "Form\tt1\t\r\nFormula, x\tt5\t\r\n",
         {{"Form", 0}, {"   x", 1}}},
        {"the prefix test is with case",
         "Form\tt1\t\r\nform, x\tt6\t\r\n",
         {{"Form", 0}, {"form", 1}, {"   x", 1}}},
        {"an empty sub-keyword adds nothing", "Form\tt1\t\r\nForm,   \tt7\t\r\n", {{"Form", 0}}},
        {"a line without a TAB is left out", "Form", {}},
        {"spaces and control characters are trimmed, CR, LF and CR LF all end lines",
         "\x01 Alpha \x02\tt1\t\rBeta\tt1\t\nGamma\t\t\r\n",
         {{"Alpha", 0}, {"Beta", 1}, {"Gamma", 2}}},
        {"an empty keyword part is left out, but keeps its line number",
         "   \tt1\t\r\nDelta\tt1\t\r\n",
         {{"Delta", 1}}},
        {"a sub-keyword may hold commas, the main keyword ends at the first",
         "Tree, nodes, children\tt1\t\r\n",
         {{"Tree", 0}, {"   nodes, children", 0}}},
        {"a zero byte ends the text", Bytes("Alpha\tt1\t\r\nBe\0ta\tt1\t\r\n"), {{"Alpha", 0}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The same pane takes all cases in turn, so each load also has to clear the rows of the
        // one before.
        Pane->LoadKeywords(&Open(C.Entry));
        EXPECT_EQ(Items(), C.Expected);
    }
}

TEST_F(KeywordIndex, LinesKeepTheirKeywordAndTopicParts) {
    // Handing the book to the pane fills its keyword lines.
    Pane->SetBook(&Open("Form\tt1\t\r\nForm\r\nButton\tt1\tt2\r\n"));
    EXPECT_EQ(Items(), (std::vector<TItem>{{"Form", 0}, {"Button", 2}}));
    TKeywordList* Lines = Pane->Keywordstrings();
    ASSERT_EQ(Lines->Count(), 3);
    EXPECT_EQ(Lines->GetKeyword(0), QStringLiteral("Form"));
    // Topics are everything after the first TAB, with the closing TAB still on.
    EXPECT_EQ(Lines->GetTopics(0), QStringLiteral("t1\t"));
    EXPECT_EQ(Lines->GetKeyword(1), QString());
    EXPECT_EQ(Lines->GetTopics(1), QString());
    // The shell takes only names that a TAB ends; the rest of the line is handed over as is.
    EXPECT_EQ(Lines->GetTopics(2), QStringLiteral("t1\tt2"));
    // A line number outside the list, past the end or negative, gives an empty text instead of
    // failing.
    EXPECT_EQ(Lines->GetTopics(3), QString());
    EXPECT_EQ(Lines->GetKeyword(-1), QString());
}

TEST_F(KeywordIndex, TextsAreReadInTheBooksCodePage) {
    // Windows-1251: "Окно" (window), then a sub-keyword "свойства" (properties).
    Pane->LoadKeywords(&Open("\xCE\xEA\xED\xEE, \xF1\xE2\xEE\xE9\xF1\xF2\xE2\xE0\tt1\t\r\n", 204));
    EXPECT_EQ(Items(), (std::vector<TItem>{{QStringLiteral("Окно"), 0},
                                           {QStringLiteral("   свойства"), 0}}));
    // The stored line keeps its keyword part whole; only the list splits it.
    EXPECT_EQ(Pane->Keywordstrings()->GetKeyword(0), QStringLiteral("Окно, свойства"));
}

TEST_F(KeywordIndex, ItemsAreThePartsOfTheDecodedLines) {
    // The pane takes its items from the lines it decoded; they must be what each item's bytes
    // decode to on their own, also for two-byte characters whose second byte is a backslash or a
    // letter.
    struct TCase {
        int Charset;
        QByteArray Entry;
    };
    const TCase Cases[] = {
        {128, "\x93\xfa\x96\x7b, \x8c\xea\tt1\t\r\n\x93\xfa\x96\x7b, \x90\x6c\tt1\t\r\n"
              "\x95\x5c\x83\x5c, \x83\x41\tt1\t\n"},
        {134, "\xd6\xd0\xce\xc4, \xd7\xd6\tt1\t\r\n\xd6\xd0\r\xce\xc4\tt1\t\n"},
        {136, "\xa4\xa4\xa4\xe5\tt1\t\n\xa5\x5c\tt1\t"},
        {204, "\xce\xea\xed\xee, \xf1\xe2\xee\xe9\tt1\t\r\n\x98\tt1\t\n"},
        {0, "caf\xe9, cr\xe8me\tt1\t\r\n\x81\x8d\x8f\x90\x9d\tt1\t\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Charset);
        SCOPED_TRACE(C.Entry.toHex().toStdString());
        Pane->LoadKeywords(&Open(C.Entry, C.Charset));
        const QList<QByteArray> Lines = ReadKeywordLines(C.Entry);
        QStringList Texts;
        for (const QByteArray& Line : Lines)
            Texts << DecodeBookText(Line, C.Charset);
        EXPECT_EQ(Pane->Keywordstrings()->Strings(), Texts);
        std::vector<TItem> Expected;
        for (const TKeywordItem& Item : ListKeywords(Lines))
            Expected.push_back({DecodeBookText(Item.Text, C.Charset), intptr_t(Item.Line)});
        EXPECT_EQ(Items(), Expected);
    }
    // A character cut by a TAB, a comma or a line end decodes to the code page's substitute, a
    // control character, which is trimmed like any; the items still lead to their own lines.
    Pane->LoadKeywords(&Open("A\x82\r\nB\x82\tt1\t\r\nC\x82,\x82\tt1\t\n\x82\tt1\t", 128));
    EXPECT_EQ(Items(), (std::vector<TItem>{{"B", 1}, {"C", 2}}));
}

TEST_F(KeywordIndex, ABookWithoutTheEntryKeepsWhatWasThere) {
    Pane->LoadKeywords(&Open("Form\tt1\t\r\n"));
    Pane->KeywordEdit()->SetText(QStringLiteral("fo"));
    // With no entry in the book the load changes nothing: rows, lines and the typed text all stay.
    Pane->LoadKeywords(&Open(std::nullopt));
    EXPECT_EQ(Items(), (std::vector<TItem>{{"Form", 0}}));
    EXPECT_EQ(Pane->Keywordstrings()->Count(), 1);
    EXPECT_EQ(Pane->KeywordEdit()->Text(), QStringLiteral("fo"));
    // An entry with lines replaces both and empties the edit.
    Pane->LoadKeywords(&Open("Button\tt1\t\r\n"));
    EXPECT_EQ(Items(), (std::vector<TItem>{{"Button", 0}}));
    EXPECT_EQ(Pane->KeywordEdit()->Text(), QString());
    EXPECT_EQ(Selected(), "(none)");
}

TEST_F(KeywordIndex, IndexTabShowsForKeywordsOrWhenThereAreNoContents) {
    struct TCase {
        const char* Name;
        std::optional<QByteArray> Entry;
        bool Contents;
        bool Visible;
    };
    const TCase Cases[] = {
        {"keywords and contents", QByteArray("Form\tt1\t\r\n"), true, true},
        {"contents only", std::nullopt, true, false},
        {"an entry whose lines list nothing, with contents", QByteArray("Form\r\n"), true, false},
        {"lines that list nothing before one that does",
         QByteArray("Form\r\n \tt1\t\r\nForm\tt1\t\r\n"), true, true},
        {"only a sub-keyword with an empty main part", QByteArray(", events\tt1\t\r\n"), true,
         true},
        {"neither", std::nullopt, false, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TQBPagecontrol Fresh(nullptr);
        Fresh.Loaded();
        if (C.Contents) Fresh.ContentTree()->Items()->Add(nullptr, QStringLiteral("Start"));
        Fresh.SetIndexVisible(!C.Visible);
        Fresh.LoadKeywords(&Open(C.Entry));
        EXPECT_EQ(Fresh.IndexVisible(), C.Visible);
    }
}

// A book opens on its Contents page and fills its keyword list later, when the Index page or
// the list is first wanted; each way there finds the book's keywords, and what the reader typed
// before stays.
TEST_F(KeywordIndex, ListIsFilledWhenTheIndexIsFirstWanted) {
    struct TCase {
        const char* Name;
        std::function<void(TQBPagecontrol&)> Reach;
        QString Edit;
        QString Selected;
    };
    const TCase Cases[] = {
        {"Index tab", [](TQBPagecontrol& P) { P.SetTabIndex(1); }, {}, {}},
        {"next page", [](TQBPagecontrol& P) { P.StepPage(true); }, {}, {}},
        {"keyword command", [](TQBPagecontrol& P) { P.ShowKeyword(QStringLiteral("Form")); },
         QStringLiteral("Form"), QStringLiteral("Form")},
        {"typed on the Contents page",
         [](TQBPagecontrol& P) { P.KeywordEdit()->SetText(QStringLiteral("fo")); },
         QStringLiteral("fo"), QStringLiteral("Form")},
        {"the list asked for", [](TQBPagecontrol& P) { P.Keywordlist(); }, {}, {}},
        {"the lines asked for", [](TQBPagecontrol& P) { P.Keywordstrings(); }, {}, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TForm Window(nullptr);
        auto* P = new TQBPagecontrol(&Window);
        P->SetParent(&Window);
        P->Loaded();
        P->ContentTree()->Items()->Add(nullptr, QStringLiteral("Start"));
        // An earlier book's keywords, never shown, give way to the next book's.
        P->LoadKeywords(&Open("Apple\tt1\t\r\n"));
        P->LoadKeywords(&Open("Button\tt1\t\r\nForm\tt1\t\r\n"));
        ASSERT_EQ(P->TabIndex(), 0);
        EXPECT_EQ(P->KeywordlistControl()->Count(), 0) << "filled before it was wanted";
        C.Reach(*P);
        TListBox* List = P->KeywordlistControl();
        EXPECT_EQ(List->Items()->Strings(), (QStringList{"Button", "Form"}));
        EXPECT_EQ(List->ListView()->model()->rowCount(), 2);
        EXPECT_EQ(P->Keywordstrings()->GetTopics(1), QStringLiteral("t1\t"));
        EXPECT_EQ(P->KeywordEdit()->Text(), C.Edit);
        EXPECT_EQ(List->ItemIndex() < 0 ? QString() : List->Items()->Strings()[List->ItemIndex()],
                  C.Selected);
    }
}

// A closed book leaves no keywords for later either.
TEST_F(KeywordIndex, AClosedBookLeavesNoKeywordsToFill) {
    Pane->ContentTree()->Items()->Add(nullptr, QStringLiteral("Start"));
    Pane->LoadKeywords(&Open("Form\tt1\t\r\n"));
    Pane->SetBook(nullptr);
    Pane->SetTabIndex(1);
    EXPECT_EQ(Pane->KeywordlistControl()->Count(), 0);
    EXPECT_EQ(Pane->Keywordstrings()->Count(), 0);
}

TEST_F(KeywordIndex, TypingSelectsTheNearestMainKeywordWithoutAClick) {
    Pane->LoadKeywords(&Open("Button\tt1\t\r\nForm\tt1\t\r\nForm, events\tt1\t\r\n"));
    // The choice is the first main keyword that does not sort before the typed text, letter case
    // aside. "c" passes Button and stops at Form; "formz" sorts after Form, and as sub-keywords do
    // not count, nothing is selected.
    const std::pair<const char*, const char*> Cases[] = {
        {"f", "Form"},   {"c", "Form"},   {"FORM", "Form"}, {"b", "Button"},
        {"a", "Button"}, {"z", "(none)"}, {"", "(none)"},   {"formz", "(none)"},
    };
    for (const auto& [Typed, Expected] : Cases) {
        SCOPED_TRACE(Typed);
        Pane->KeywordEdit()->SetText(QString::fromUtf8(Typed));
        EXPECT_EQ(Selected(), Expected);
    }
    // Selecting through the edit must not report a click, or each typed letter would open a topic.
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(KeywordIndex, SearchFindsWhatTheWalkFinds) {
    const QByteArray Lists[] = {
        "Apple\tt1\t\nBanana\tt1\t\nBanana, ripe\tt1\t\nCherry\tt1\t\n",
        // In order, with keywords equal but for letter case.
        "apple\tt1\t\nApple\tt1\t\nAPPLE, x\tt1\t\nbanana\tt1\t\nBANANA\tt1\t\n",
        // Out of order, repeated, letter case mixed, and an empty main keyword.
        "Zebra\tt1\t\napple\tt1\t\nMango\tt1\t\napple\tt1\t\n, lone\tt1\t\nBANANA\tt1\t\n",
        // Accents, which some locales sort after Z.
        "Aal\tt1\t\n\xC4rger\tt1\t\nEtage\tt1\t\n\xE9t\xE9\tt1\t\nOrange, s\xFC\xDF\tt1\t\n"
        "Zoo\tt1\t\n",
        "Only, subs\tt1\t\nOnly, more\tt1\t\n",
        // As a book made by another writer may come: hyphens and accents sorted as if absent.
        "os\tt1\t\nW\tt1\t\n-W\tt1\t\nX\tt1\t\n-X\tt1\t\nX (in module re)\tt1\t\n"
        "e\tt1\t\n\xE9\tt1\t\nf\tt1\t\n",
    };
    const char* Typed[] = {"a",        "ap",       "apple", "b",  "banana", "c", "d",  "e",
                           "\xC3\xA9", "\xC3\xA4", "m",     "o",  "ON",     "z", "zz", " ",
                           "0",        ",",        "-",     "-x", "os",     "w", "x"};
    const QLocale Kept;
    for (const char* Locale : {"C", "en_US", "sv_SE"}) {
        SCOPED_TRACE(Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(Locale)));
        for (const QByteArray& List : Lists) {
            SCOPED_TRACE(List.toStdString());
            Pane->LoadKeywords(&Open(List));
            const QStringList Shown = Pane->Keywordlist()->Items()->Strings();
            for (const char* T : Typed) {
                SCOPED_TRACE(T);
                const QString Text = QString::fromUtf8(T);
                Pane->KeywordEdit()->SetText(Text);
                EXPECT_EQ(Pane->Keywordlist()->ItemIndex(), WalkedKeyword(Shown, Text));
            }
        }
    }
    QLocale::setDefault(Kept);
}

TEST_F(KeywordIndex, TypingFindsTheSameKeywordInEveryLocale) {
    // Windows-1252 lines in the order qbc writes them, searched by readers in their own locales.
    const QByteArray Entry = "-X\tt1\t\n"
                             "_thread\tt1\t\n"
                             "Aal\tt1\t\n"
                             "\xC4rger\tt1\t\n"
                             "\xEEle\tt1\t\n"
                             "Index\tt1\t\n"
                             "indigo\tt1\t\n"
                             "os\tt1\t\n"
                             "os.path\tt1\t\n"
                             "X (in module re)\tt1\t\n"
                             "Zoo\tt1\t\n";
    const std::pair<const char*, const char*> Cases[] = {
        // An accent counts only between keywords equal without it.
        {"-", "-X"},     {"_", "_thread"},    {"\xC3\xA4", "Aal"},       {"ar", "\xC4rger"},
        {"b", "\xEEle"}, {"i", "\xEEle"},     {"I", "\xEEle"},           {"in", "Index"},
        {"os", "os"},    {"os.p", "os.path"}, {"x", "X (in module re)"}, {"y", "Zoo"},
    };
    const QLocale Kept;
    for (const char* Locale : {"C", "en_US", "sv_SE", "tr_TR", "de_DE"}) {
        SCOPED_TRACE(Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(Locale)));
        Pane->LoadKeywords(&Open(Entry));
        for (const auto& [Typed, Expected] : Cases) {
            SCOPED_TRACE(Typed);
            Pane->KeywordEdit()->SetText(QString::fromUtf8(Typed));
            EXPECT_EQ(QString::fromStdString(Selected()), DecodeBookText(Expected, 0));
        }
    }
    QLocale::setDefault(Kept);
}

TEST_F(KeywordIndex, SearchFollowsAListChangedBehindIt) {
    Pane->LoadKeywords(&Open("Apple\tt1\t\nCherry\tt1\t\n"));
    // Adds a row without going through LoadKeywords, so a search relying on what it knew at load
    // time would miss it.
    Pane->Keywordlist()->AddItem(QStringLiteral("Damson"), 1);
    Pane->KeywordEdit()->SetText(QStringLiteral("d"));
    EXPECT_EQ(Selected(), "Damson");
}

TEST_F(KeywordIndex, KeywordCommandNeedsTheIndexTab) {
    Pane->LoadKeywords(&Open("Button\tt1\t\r\nForm\tt1\t\r\nForm, events\tt1\t\r\n"));
    Pane->SetIndexVisible(false);
    // With the tab hidden the command refuses and leaves tab, edit, selection and clicks as they
    // were.
    EXPECT_FALSE(Pane->ShowKeyword(QStringLiteral("form")));
    EXPECT_EQ(Pane->TabIndex(), 0);
    EXPECT_EQ(Pane->KeywordEdit()->Text(), QString());
    EXPECT_EQ(Selected(), "(none)");
    EXPECT_TRUE(Clicks.empty());

    Pane->SetIndexVisible(true);
    // One call switches to the Index tab, puts the text into the edit, selects the nearest keyword
    // and reports one click with the list as sender.
    EXPECT_TRUE(Pane->ShowKeyword(QStringLiteral("form")));
    EXPECT_EQ(Pane->TabIndex(), 1);
    EXPECT_EQ(Pane->KeywordEdit()->Text(), QStringLiteral("form"));
    EXPECT_EQ(Selected(), "Form");
    EXPECT_EQ(Clicks, std::vector<TObject*>{Pane->Keywordlist()});

    // The same text again after the reader moved the selection still chooses its keyword.
    Pane->Keywordlist()->SetItemIndex(0);
    EXPECT_TRUE(Pane->ShowKeyword(QStringLiteral("form")));
    EXPECT_EQ(Selected(), "Form");
    // Two clicks for two commands: setting the selection from code in between reported none.
    EXPECT_EQ(Clicks.size(), 2u);

    // Nothing near: the click still comes, with nothing selected for the shell to show.
    EXPECT_TRUE(Pane->ShowKeyword(QStringLiteral("zz")));
    EXPECT_EQ(Selected(), "(none)");
    EXPECT_EQ(Clicks.size(), 3u);
}

TEST_F(KeywordIndex, KeyboardAndMouseChooseAKeywordAlike) {
    Pane->LoadKeywords(&Open("Button\tt1\t\r\nForm\tt1\t\r\nForm, events\tt1\t\r\n"));
    Pane->SetTabIndex(1);
    Form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
    QListView* List = Pane->Keywordlist()->ListView();
    // Taking the focus by keyboard chooses nothing.
    List->setFocus(Qt::TabFocusReason);
    QFocusEvent FocusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(List, &FocusIn);
    EXPECT_EQ(Selected(), "(none)");
    EXPECT_TRUE(Clicks.empty());

    QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                      List->visualRect(List->model()->index(1, 0)).center());
    EXPECT_EQ(Selected(), "Form");
    ASSERT_EQ(Clicks, std::vector<TObject*>{Pane->Keywordlist()});

    QTest::keyClick(List, Qt::Key_Down);
    EXPECT_EQ(Selected(), "   events");
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[1], Pane->Keywordlist());
    EXPECT_EQ(Pane->Keywordlist()->ItemData(Pane->Keywordlist()->ItemIndex()), 2);

    // Return on the chosen keyword shows it again, as a click on it does.
    QTest::keyClick(List, Qt::Key_Return);
    ASSERT_EQ(Clicks.size(), 3u);
    EXPECT_EQ(Selected(), "   events");
}

// A template's own list takes the pane's Return while the pane shows in it; once another list
// took its place, or the pane has gone before it, Return there reaches no pane.
TEST_F(KeywordIndex, ATemplatesListTakesReturnWhileItIsThePanes) {
    auto* Own = new TListBox(&Form);
    Own->SetParent(&Form);
    Pane->SetKeywordlist(Own);
    Pane->LoadKeywords(&Open("Button\tt1\t\r\nForm\tt1\t\r\n"));
    Pane->SetTabIndex(1);
    Form.Show();
    QListView* List = Own->ListView();
    Own->SetItemIndex(1);
    Clicks.clear();
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_EQ(Clicks, std::vector<TObject*>{Own});
    Pane->SetKeywordlist(nullptr);
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_EQ(Clicks.size(), 1u);
    Pane->SetKeywordlist(Own);
    delete Pane;
    Own->SetItemIndex(0);
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_EQ(Clicks.size(), 1u);
}

TEST_F(KeywordIndex, HostileEntriesEndQuietly) {
    // 1 << 20 is 1,048,576 characters. The TAB put in at 500,000 makes the first part a keyword,
    // so this line is listed while the same length without a TAB is not.
    QByteArray Long(1 << 20, 'x');
    Long.insert(500000, '\t');
    struct TCase {
        const char* Name;
        QByteArray Entry;
        qsizetype Lines;
        int Items;
    };
    // Lines and rows are counted apart. In the first case the zero byte ends the text after
    // "Beta", which is still a second line but has lost its TAB, so only "Alpha" is listed.
    const TCase Cases[] = {
        {"a zero byte in the middle of a line", Bytes("Alpha\tt1\t\r\nBeta\0\tt2\t\n"), 2, 1},
        {"a line of one megabyte", "Alpha\tt1\t\r\n" + Long + "\r\n", 2, 2},
        {"a megabyte without a TAB", QByteArray(1 << 20, 'k'), 1, 0},
        {"line breaks only", QByteArray(10000, '\n'), 10000, 0},
        // Listed, as a main keyword before the first comma is, even when empty.
        {"commas only", QByteArray(5000, ',') + "\t\r\n,\t\r\n", 2, 3},
        {"control bytes", QByteArray("\x01\x02\x7F\xFF\t\x1F\t\r\n\x80,\x81\t\t"), 2, 3},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Pane->LoadKeywords(&Open(C.Entry));
        EXPECT_EQ(Pane->Keywordstrings()->Count(), C.Lines);
        EXPECT_EQ(Pane->Keywordlist()->Count(), C.Items);
        // The selection is not checked here; the searches only have to come to an end on such
        // lists.
        for (const char* T : {"a", "x", "\xEF\xBF\xBD", ""})
            Pane->KeywordEdit()->SetText(QString::fromUtf8(T));
        // True even for the cases without rows, because this pane has no contents and therefore
        // keeps its Index tab.
        EXPECT_TRUE(Pane->ShowKeyword(QStringLiteral("k")));
    }
}

} // namespace
