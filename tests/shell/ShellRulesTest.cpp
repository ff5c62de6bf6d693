// The main window's window-free rules: command parsing, font steps, link and entry tests, the
// picture pages and the settings arithmetic.
#include "shell/QBViewRules.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tables of inputs with their expected results drive the window-free functions of the shell: each
// loop passes one row to the function under test and streams the input into the failure message,
// so that a failing row can be told from its neighbours. No window or application object is made
// here; values go in as arguments and the answer is compared directly. The tests share no state
// and need no order among themselves. Where a limit or a rounding matters, the rows stand on both
// sides of it, so a changed rule shows up at its edge.
TEST(ShellRules, CommandFormsPrefixesAndCase) {
    const struct {
        const char* Command;
        TCommandKind Kind;
        // For a word this is the whole command in capitals, less any leading run of slashes and
        // dashes: --/PRINT gives PRINT, and -/- leaves an empty word. For the forms with a colon
        // it is what follows the colon, with its case kept and blanks and control characters cut
        // from both ends; the blank inside "two words" stays.
        const char* Argument;
    } Cases[] = {
        {"d:Intro.htm", TCommandKind::Display, "Intro.htm"},
        {"D:Intro.htm", TCommandKind::Display, "Intro.htm"},
        {"d:  Intro.htm \t", TCommandKind::Display, "Intro.htm"},
        {"d: ", TCommandKind::Display, ""}, // blank argument: the default topic, once
        {"d:\x01", TCommandKind::Display, ""},
        {"d:", TCommandKind::Word, "D:"}, // two characters are a word, not a display command
        {"d:page.htm#part", TCommandKind::Display, "page.htm#part"},
        {"/d:a.htm", TCommandKind::Display, "a.htm"},
        {"k:word", TCommandKind::Keyword, "word"},
        {"K: two words ", TCommandKind::Keyword, "two words"},
        {"k: ", TCommandKind::Keyword, ""},
        {"x:anything", TCommandKind::Other, "anything"},
        {"goback", TCommandKind::Word, "GOBACK"},
        {"GoBack", TCommandKind::Word, "GOBACK"},
        {"/print", TCommandKind::Word, "PRINT"},
        {"-print", TCommandKind::Word, "PRINT"},
        {"--/PRINT", TCommandKind::Word, "PRINT"},
        {" GOBACK", TCommandKind::Word, " GOBACK"}, // a leading blank is kept: no such word
        {"-/-", TCommandKind::Word, ""},
        {"", TCommandKind::Word, ""},
        {"Button1", TCommandKind::Word, "BUTTON1"},
        {"gonext\xc3\xa4", TCommandKind::Word, "GONEXT\xc3\xa4"}, // only ASCII letters change
    };
    for (const auto& Case : Cases) {
        const TCommand C = ParseCommand(QString::fromUtf8(Case.Command));
        EXPECT_EQ(C.Kind, Case.Kind) << Case.Command;
        EXPECT_EQ(C.Argument, QString::fromUtf8(Case.Argument)) << Case.Command;
    }
}

TEST(ShellRules, FontStepsWrapAndStop) {
    std::vector<int> Up;
    // Each result is assigned back to S and so becomes the next size. The steps go round without
    // end, so only the count of results stops the loop.
    for (int S = 12; Up.size() < 8;)
        Up.push_back(S = IncreasedFontSize(S));
    // Steps of two lead up to 24, and the step from 24 starts again at 8.
    EXPECT_EQ(Up, (std::vector<int>{14, 16, 18, 20, 22, 24, 8, 10}));
    Up.clear();
    for (int S = 9; Up.size() < 10;)
        Up.push_back(S = IncreasedFontSize(S));
    // An odd start may still step from 23 to 25, but 25 wraps to 8 as 24 does, so the sizes are
    // even from then on.
    EXPECT_EQ(Up, (std::vector<int>{11, 13, 15, 17, 19, 21, 23, 25, 8, 10}));

    std::vector<int> Down;
    // The condition both steps and tests: the empty optional returned for 4 ends the loop before
    // anything is pushed, so the list holds just the sizes reached.
    for (std::optional<int> S = 12; (S = DecreasedFontSize(*S));)
        Down.push_back(*S);
    EXPECT_EQ(Down, (std::vector<int>{10, 8, 6, 4}));
    // 5 is the smallest size shown that still steps down; both 4 and 3 have no smaller one.
    EXPECT_EQ(DecreasedFontSize(5), 3);
    EXPECT_EQ(DecreasedFontSize(3), std::nullopt);
}

// The keys run the same steps as the buttons but stop where the buttons wrap; 0 is the size the
// book opened with.
TEST(ShellRules, FontKeysStopAtTheEnds) {
    const struct {
        int Size, Step, Own;
        // Empty means that the key changes nothing. That covers a step past either end, such as 24
        // up or 4 down, and also step 0 when the size is already Own. Otherwise step 0 gives Own
        // itself, whatever the current size: 20 with an own size of 12 gives 12.
        std::optional<int> After;
    } Cases[] = {
        {12, +1, 12, 14},           {22, +1, 12, 24}, {23, +1, 12, 25}, {24, +1, 12, std::nullopt},
        {25, +1, 12, std::nullopt}, {12, -1, 12, 10}, {6, -1, 12, 4},   {5, -1, 12, 3},
        {4, -1, 12, std::nullopt},  {20, 0, 12, 12},  {4, 0, 16, 16},   {12, 0, 12, std::nullopt},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FontSizeAfterKey(Case.Size, Case.Step, Case.Own), Case.After)
            << Case.Size << " " << Case.Step << " " << Case.Own;
}

TEST(ShellRules, ExternalLinksAndHoverClassification) {
    const struct {
        const char* URL;
        bool External;
        bool HoverExternal;
    } Cases[] = {
        {"http://example.org", true, true},
        {"HtTp://Example.org", true, true},
        {"https://x", true, true},
        {"ftp://x", true, true},
        {"nntp://news", true, false},
        {"www.example.org", true, false},
        {"WWW.example.org", true, false},
        {"mailto:a@b", true, true},
        {"ftp", false, true}, // short links: all of them must occur in the list
        {"http", false, true},
        {"intro.htm", false, false},
        {"http:/x", false, true}, // only five characters count for hovering
        {"file:a.txt", false, false},
        {"#part", false, false},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(IsExternalLink(Case.URL), Case.External) << Case.URL;
        EXPECT_EQ(IsExternalForHover(Case.URL), Case.HoverExternal) << Case.URL;
    }
}

// A popup target is known by how it begins, a centred one by the whole name, both without regard
// to case. PopupCenterLeft is therefore a popup but not a centred one.
TEST(ShellRules, PopupTargetsAndAnchors) {
    EXPECT_TRUE(IsPopupTarget("popup"));
    EXPECT_TRUE(IsPopupTarget("POPUP"));
    EXPECT_TRUE(IsPopupTarget("PopupCenterLeft"));
    EXPECT_FALSE(IsPopupTarget("popu"));
    EXPECT_FALSE(IsPopupTarget(""));
    EXPECT_FALSE(IsPopupTarget("_popup"));
    EXPECT_TRUE(IsPopupCenterTarget("popupcenter"));
    EXPECT_TRUE(IsPopupCenterTarget("PopupCenter"));
    EXPECT_FALSE(IsPopupCenterTarget("PopupCenterLeft"));
    EXPECT_FALSE(IsPopupCenterTarget("Popup"));

    EXPECT_EQ(WithoutAnchor("page.htm#part"), "page.htm");
    // The cut is at the first #, so a second one goes with the anchor.
    EXPECT_EQ(WithoutAnchor("page.htm#a#b"), "page.htm");
    // A link with only an anchor has no page name left, and the result is empty.
    EXPECT_EQ(WithoutAnchor("#part"), "");
    EXPECT_EQ(WithoutAnchor("#"), "");
    EXPECT_EQ(WithoutAnchor("page.htm"), "page.htm");
}

// The books folder and the files are never created, so the expected paths must come from the names
// alone and not from a look at the disk.
TEST(ShellRules, LocalFilesResolveBesideTheBook) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("books/guide.qbf");
    const QString Folder = Dir.path() + "/books";
    EXPECT_EQ(LocalFilePath("notes.txt", Book), Folder + "/notes.txt");
    EXPECT_EQ(LocalFilePath("file: notes.txt ", Book), Folder + "/notes.txt");
    // The prefix is matched in any case, the tab after it is dropped, and sub/.. is folded away
    // although no such folder exists.
    EXPECT_EQ(LocalFilePath("FILE:\tsub/../notes.txt", Book), Folder + "/notes.txt");
    // An absolute path stays as it is, with or without the prefix; the book's folder is added only
    // to relative names.
    EXPECT_EQ(LocalFilePath("file:/etc/hosts", Book), "/etc/hosts");
    EXPECT_EQ(LocalFilePath("/tmp/x", Book), "/tmp/x");
    // A book named without a folder lies in the current one.
    EXPECT_EQ(LocalFilePath("a.txt", "guide.qbf"), QDir::currentPath() + "/a.txt");
}

TEST(ShellRules, PicturePages) {
    // The name goes into the page unchanged, its blank and capitals included.
    EXPECT_EQ(PictureWrapperPage("Pics/Big One.JPEG"),
              "<html><body><center><img src=\"Pics/Big One.JPEG\"></center></body></html>");
    EXPECT_EQ(PicturePopupPage("map.gif"), "<img src=\"map.gif\">");
}

// Exact halves go to the even neighbour, so 62.5 gives 62 but 187.5 gives 188, and the sign makes
// no difference to the size of the result. The extreme settings go beyond the range of int on an
// 8000 pixel screen and must come out as its limits, not wrapped round.
TEST(ShellRules, PlacementRoundsHalvesToEven) {
    const struct {
        // Counted in 1024ths of the screen's length: 512 on 768 pixels is 512 * 768 / 1024 = 384.
        int32_t Setting;
        int Screen;
        int Pixels;
    } Cases[] = {
        {64, 1000, 62},   // 62.5
        {192, 1000, 188}, // 187.5
        {320, 1000, 312}, // 312.5
        {448, 1000, 438}, // 437.5
        {1024, 1000, 1000},
        {512, 768, 384},
        {100, 1000, 98}, // 97.65625
        {-64, 1000, -62},
        {0, 1000, 0},
        {INT32_MAX, 8000, INT_MAX},
        {INT32_MIN, 8000, INT_MIN},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(PlacementPixels(Case.Setting, Case.Screen), Case.Pixels)
            << Case.Setting << " of " << Case.Screen;
}

// A 2x scale halves a 1280 x 1024 screen to 640 x 512 (less a panel): a window designed for
// 1x must be cut to it and moved in, and one that fits keeps its size and place.
TEST(ShellRules, TheFirstWindowFitsTheScreensFreeArea) {
    // The area begins at y 24 and ends at 24 + 488 = 512, so a window has to respect the top
    // offset as well as the size.
    const QRect Free(0, 24, 640, 488);
    const struct {
        const char* Name;
        // The size is cut first, then the place is moved by as little as brings the window inside.
        // The 300 x 200 window at 500, 400 ends up at 640 - 300 = 340 and 512 - 200 = 312. An
        // empty area leaves the window alone.
        QRect Window, Area, Expected;
    } Cases[] = {
        {"fits", {10, 30, 600, 400}, Free, {10, 30, 600, 400}},
        {"too wide and high", {0, 0, 768, 600}, Free, {0, 24, 640, 488}},
        {"too high", {100, 100, 300, 900}, Free, {100, 24, 300, 488}},
        {"fits but hangs over the edge", {500, 400, 300, 200}, Free, {340, 312, 300, 200}},
        {"left of the area", {-50, 30, 200, 100}, Free, {0, 30, 200, 100}},
        {"no screen area known", {0, 0, 2000, 2000}, {}, {0, 0, 2000, 2000}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FirstWindowBounds(C.Window, C.Area), C.Expected) << C.Name;
}

TEST(ShellRules, DefaultFontSizeTable) {
    const struct {
        // An index outside 0 to 4 gives the fallback passed as second argument, here 11, whereas
        // no index at all gives 12 and ignores the fallback.
        std::optional<int32_t> Index;
        int Points;
    } Cases[] = {{0, 8}, {1, 10}, {2, 12}, {3, 16}, {4, 20}, {5, 11}, {-1, 11}, {std::nullopt, 12}};
    // The 999 only labels the row without an index in a failure message.
    for (const auto& Case : Cases)
        EXPECT_EQ(DefFontSizeOf(Case.Index, 11), Case.Points) << Case.Index.value_or(999);
}

} // namespace
