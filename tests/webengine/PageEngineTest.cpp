// The frame viewer's behaviour on both page engines: loading a page, pictures and sheets through
// the request events and nothing from outside, link clicks with address and target as written,
// anchors, selection and copying. The web engine works asynchronously, so each check waits for
// what it expects (a bound, not a measure); the text engine has it at once.
#include "platform/viewer/FramView.h"

#include "platform/viewer/FindBar.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/PageEngine.h"
#include "popup/uQBViewPopup.h"
#include "tests/platform/ViewerFixtures.h"
#include "tests/support/EffectsRecorder.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Qt's web engine frees some of its own objects with a sized delete of another size, inside the
// engine's library, which the sanitizer cannot tell from ours; every other check stays on.
extern "C" const char* __asan_default_options() {
    // The sanitizer's runtime looks this function up by its C name as it starts, before main, so
    // the setting needs no environment variable. The name and the C linkage must stay exactly as
    // they are, or the runtime does not find it and the default options apply.
    return "new_delete_type_mismatch=0";
}
#endif
#endif

namespace {

// The plugin is loaded before the application object is made, as the reader does when the
// command line chooses it: Qt's web engine registers its schemes only then. Software rendering
// needs no screen or graphics device.
struct TWebPlugin {
    // Built and Failure keep two outcomes apart. A plugin file that does not exist leaves Built
    // false and Failure empty, and the web engine's cases are skipped; a file that exists but does
    // not load leaves its message in Failure, and they fail.
    bool Built = false;
    QString Failure;
    TWebPlugin() {
        // The last argument, 0, keeps a value the environment has already, so a run can bring its
        // own flags. It has to come before the load below, as the engine takes its flags from the
        // environment when it starts.
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        // The macro must expand to a plain string literal, since QStringLiteral builds its data at
        // compile time.
        const QString Path = QStringLiteral(QBV_WEBENGINE_PLUGIN);
        Built = QFileInfo::exists(Path);
        if (Built) Failure = LoadWebEnginePlugin(Path);
    }
};
// The object is made at the first call and shared by all later ones, so the plugin is loaded at
// most once in the process, and SetUp reads the outcome of that one load.
const TWebPlugin& WebPlugin() {
    static const TWebPlugin Plugin;
    return Plugin;
}
// Initialising this constant makes the first call to WebPlugin, during static initialisation and
// so before main can make the application object. Without it the load would wait for the first
// SetUp, when the application object exists already.
const bool PluginLoadedEarly = WebPlugin().Built;

// Runs the event loop until Done holds, within a bound. The loop runs throughout: the web
// engine's work arrives as events, and a wait that sleeps between looks would hold it up.
bool Eventually(const std::function<bool()>& Done, int BoundMs = 15000) {
    // A condition that holds already returns without running the loop, so no pending event is
    // handled in that case. Done is called again and again and must bear that: the condition in
    // Shows, for one, selects the whole page at each look.
    if (Done()) return true;
    QEventLoop Loop;
    // Both timers are declared after Loop and so go before it, and exec does not return until one
    // of them has ended the loop. The references the lambda captures are therefore valid whenever
    // it runs.
    QTimer Look, Bound;
    QObject::connect(&Look, &QTimer::timeout, &Loop, [&] {
        if (Done()) Loop.quit();
    });
    QObject::connect(&Bound, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Look.start(5);
    // A Done that never holds turns the call into a plain wait of BoundMs in which events are
    // still handled. The tests use this, with 100 to 500 milliseconds, before they check that
    // something did not happen.
    Bound.start(BoundMs);
    Loop.exec();
    // Done is asked once more, so a condition that came true just as the bound ran out still
    // counts, and the result tells how things stand at the return and not which timer fired.
    return Done();
}

// Each test runs once for each engine. It puts its pages, sheets and pictures into Book, loads one
// through V, and reads what the viewer asked for from Requests and which links it reported from
// Clicks. The handlers that connect these are set in SetUp, and a test may replace them before it
// loads a page.
class PageEngines : public testing::TestWithParam<TEngineKind> {
protected:
    void SetUp() override {
        if (GetParam() == TEngineKind::Web) {
            // Skipping returns from SetUp before V is made, and the test's body does not run.
            // TearDown still does, which is why it must cope with an empty V.
            if (!WebPlugin().Built) GTEST_SKIP() << "the web engine's plugin was not built";
            ASSERT_EQ(WebPlugin().Failure, QString());
        }
        // The engine is chosen before the viewer is made, because a viewer is on the engine in
        // force when it is made. The kind that comes back is compared with the one asked for, so a
        // test cannot quietly run on the other engine.
        ASSERT_EQ(ChoosePageEngine(GetParam()), GetParam());
        V = std::make_unique<TFrameViewer>(nullptr);
        // The tests' click points are chosen for this size: a point such as (350, 28) has to lie
        // inside the page area, and a block 3000 wide has to run out of it.
        ShowAlone(V->Widget(), {600, 400});
        // The viewer is handed a pointer to the fixture's Buffer and not a stream of its own. The
        // name is recorded before it is looked up, so requests the book cannot answer show in
        // Requests too.
        V->FOnStreamRequest = [this](TObject*, const QString& Src, TMemoryStream*& S) {
            Requests << Src;
            S = Serve(Src);
        };
        // The prefix tells a picture's request from that of a page or a sheet: pics/dot.png asked
        // for as a picture is recorded as img:pics/dot.png.
        V->FOnImageRequest = [this](TObject*, const QString& Src, TMemoryStream*& S) {
            Requests << "img:" + Src;
            S = Serve(Src);
        };
        // THtmlLink takes the address first and the target second, the reverse of this handler's
        // parameters. Handled is set so that the viewer stays on its page; tests that want the
        // link followed put in a handler that leaves it alone.
        V->FOnHotSpotTargetClick = [this](TObject*, const QString& Target, const QString& URL,
                                          bool& Handled) {
            Clicks.push_back({URL, Target});
            Handled = true;
        };
    }
    // V is declared first among the members and would be destroyed last, after Buffer, Requests
    // and Clicks, which its handlers use. Dropping it here lets it go while they still exist, and
    // before the engine is switched back to the text engine for whatever runs next.
    void TearDown() override {
        V.reset();
        ChoosePageEngine(TEngineKind::Text);
    }
    // One Buffer serves every request, so a returned stream holds its contents only until the next
    // call, which clears it. A name the book lacks gives a null stream, the viewer's sign that
    // there is nothing to show.
    TMemoryStream* Serve(const QString& Name) {
        Buffer.Clear();
        // The lookup folds the name to lower case, so keys of Book must be written in lower case
        // or they are never found. A page loaded as OtherLetterCase.htm, for instance, has to be
        // stored as otherlettercase.htm.
        auto It = Book.find(Name.toLower());
        if (It == Book.end()) return nullptr;
        Buffer.Write(It->second.constData(), It->second.size());
        return &Buffer;
    }
    // The active viewer is asked for at each call, so a condition that polls through Page() looks
    // at whichever viewer is active at that moment.
    THTMLViewer& Page() { return *V->ActiveViewer(); }
    // The page's whole text, once it holds Expected.
    bool Shows(const QString& Expected) {
        // Everything is selected anew at each look, since a page still loading may have more text
        // by then. The selection stays when this returns: tests that compare colours, copy, or
        // step with Tab have to allow for it or wait in another way.
        return Eventually([&] {
            Page().SelectAll();
            return Page().SelText().contains(Expected);
        });
    }
    // A left click at a point of the page area, on whatever widget draws the page there.
    void ClickAt(QPoint P) {
        // P is in the frame's coordinates, while the click has to go to the child that draws the
        // page there, in that child's own coordinates. The assertion returns only from this
        // function, so after a miss the calling test goes on with the failure recorded.
        QFrame* Frame = Page().Engine().Frame();
        QWidget* Surface = Frame->childAt(P);
        ASSERT_NE(Surface, nullptr);
        QTest::mouseClick(Surface, Qt::LeftButton, {}, Surface->mapFrom(Frame, P));
    }

    std::unique_ptr<TFrameViewer> V;
    std::map<QString, QByteArray> Book;
    TMemoryStream Buffer;
    QStringList Requests;
    std::vector<THtmlLink> Clicks;
};

INSTANTIATE_TEST_SUITE_P(Both, PageEngines, testing::Values(TEngineKind::Text, TEngineKind::Web),
                         [](const testing::TestParamInfo<TEngineKind>& Info) {
                             // The name becomes the last part of the test's full name, so one
                             // engine's tests can be chosen by a filter. It may hold only letters,
                             // digits and underscores, and must differ for each value.
                             return Info.param == TEngineKind::Web ? "Web" : "Text";
                         });

TEST_P(PageEngines, ViewersAndPopupsAreOnTheEngineInForce) {
    const THTMLViewer Viewer(nullptr);
    // Browser() is null on the web engine and set on the text engine. TargetFromTop further down
    // uses the same difference to choose how it measures.
    EXPECT_EQ(Viewer.Browser() == nullptr, GetParam() == TEngineKind::Web);
    const TPopupViewer Popup(nullptr);
    EXPECT_EQ(Popup.Browser() == nullptr, GetParam() == TEngineKind::Web);
}

TEST_P(PageEngines, ShowsThePageOfTheRequest) {
    Book["dir/page.htm"] = "<html><head><title>The title</title></head>"
                           "<body><p>Hello <b>world</b></p></body></html>";
    V->LoadFromFile("dir/page.htm");
    // The two words are split by an element in the markup, so this also checks that the
    // selection's text runs across it.
    EXPECT_TRUE(Shows("Hello world"));
    EXPECT_TRUE(Eventually([&] { return Page().DocumentHeight() > 0; }));
    EXPECT_EQ(V->CurrentFile(), "dir/page.htm");
    EXPECT_TRUE(Requests.contains("dir/page.htm"));
}

TEST_P(PageEngines, AsksForPicturesAndSheetsAsWrittenAndNothingOutside) {
    // Anything that reaches this server came from outside the book.
    QTcpServer Outside;
    // No port is named, so the system picks a free one, and the page's outside address is built
    // from it. Listening on the local host alone keeps the check independent of any network.
    ASSERT_TRUE(Outside.listen(QHostAddress::LocalHost));
    Book["dir/page.htm"] =
        QStringLiteral("<html><head><link rel=stylesheet href=\"look.css\"></head><body>"
                       "<p>Pictures</p><img src=\"pics/dot.png\">"
                       "<img src=\"http://127.0.0.1:%1/leak.png\"></body></html>")
            .arg(Outside.serverPort())
            .toUtf8();
    Book["look.css"] = "p { font-weight: bold }";
    Book["pics/dot.png"] = PictureBytes("PNG");
    V->LoadFromFile("dir/page.htm");
    ASSERT_TRUE(Shows("Pictures"));
    // The picture comes under the name its tag has: img:pics/dot.png, without the page's folder
    // dir/ and not as a full address. Book holds the file under that same name.
    EXPECT_TRUE(Eventually([&] { return Requests.contains("img:pics/dot.png"); }))
        << Requests.join(", ").toStdString();
    EXPECT_TRUE(Requests.contains("look.css")) << Requests.join(", ").toStdString();
    // Every request of the page has been answered once the book's picture was asked for; a
    // connection from the page would be waiting by now.
    Eventually([] { return false; }, 200);
    // Nothing takes connections from this server, so one that came at any time since the load
    // would still be pending. The wait before it also runs the loop the server needs to notice a
    // connection at all.
    EXPECT_FALSE(Outside.hasPendingConnections());
}

TEST_P(PageEngines, ReadsNothingFromTheMachinesFiles) {
    // A picture and a sheet beside the book on disk, each of which would make the page far
    // taller than its one line.
    QTemporaryDir Disk;
    ASSERT_TRUE(Disk.isValid());
    QFile Picture(Disk.filePath("tall.png")), Sheet(Disk.filePath("tall.css"));
    ASSERT_TRUE(Picture.open(QIODevice::WriteOnly));
    // The picture is 20 by 2000 so that its height alone would give it away if it were shown.
    Picture.write(PictureBytes("PNG", Qt::red, {20, 2000}));
    Picture.close();
    ASSERT_TRUE(Sheet.open(QIODevice::WriteOnly));
    Sheet.write("p { margin-top: 3000px }");
    Sheet.close();
    const QString Url = QUrl::fromLocalFile(Disk.path()).toString();
    Book["page.htm"] = QStringLiteral("<html><head><link rel=stylesheet href=\"%1/tall.css\">"
                                      "</head><body><img src=\"%1/tall.png\"><p>Files</p>"
                                      "</body></html>")
                           .arg(Url)
                           .toUtf8();
    V->LoadFromFile("page.htm");
    ASSERT_TRUE(Shows("Files"));
    ASSERT_TRUE(Eventually([&] { return Page().DocumentHeight() > 0; }));
    // Anything the page could read would be laid out by now.
    Eventually([] { return false; }, 300);
    // The limit lies between the two outcomes. The page's own line needs far less than 1000 even
    // if the view's height of 400 is counted, while the picture would add 2000 and the sheet's
    // margin 3000, so either of them alone would exceed it.
    EXPECT_LT(Page().DocumentHeight(), 1000);
}

TEST_P(PageEngines, AsksForASheetsPicturesAsTheSheetWroteThem) {
    // Names in a book's sheet are the book's, as in its pages: not relative to the sheet's folder.
    Book["dir/page.htm"] = "<html><head><link rel=stylesheet href=\"css/look.css\"></head>"
                           "<body><p>Sheet pictures</p></body></html>";
    Book["css/look.css"] = "body { background-image: url(\"pics/dot.png\") }";
    // The picture is in the book only under the name the sheet writes. Resolved against the
    // sheet's folder, as a browser would do, the request would be img:css/pics/dot.png, and the
    // check below would not find it.
    Book["pics/dot.png"] = PictureBytes("PNG");
    V->LoadFromFile("dir/page.htm");
    ASSERT_TRUE(Shows("Sheet pictures"));
    EXPECT_TRUE(Eventually([&] { return Requests.contains("img:pics/dot.png"); }))
        << Requests.join(", ").toStdString();
}

// One link as a page writes it and the report expected for it. The click test and the hover test
// both run through the same table, so a case added here has to hold for both.
struct TLinkCase {
    const char* Name;
    // The link's attributes as the page writes them, and the page's <base> element if any.
    const char* Attributes;
    // Placed in the page's head as it stands; an empty string leaves the head empty.
    const char* Base;
    THtmlLink Expected;
};

// The expected address is the attribute's text unchanged: the space in "sub/Page Two.htm" is not
// encoded and the dots of "../up.htm" are not resolved against dir/. The target is the link's own,
// else the base element's, so "right" gives way to "_top" where both are there; with neither it is
// empty.
const TLinkCase LinkCases[] = {
    {"RelativeWithTarget",
     R"(href="sub/Page Two.htm" target="main")",
     "",
     {"sub/Page Two.htm", "main"}},
    {"UpAFolder", R"(href="../up.htm")", "", {"../up.htm", ""}},
    {"AnchorOnThePage", R"(href="#far")", "", {"#far", ""}},
    {"BaseTarget", R"(href="next.htm")", R"(<base target="right">)", {"next.htm", "right"}},
    {"OwnTargetOverBase",
     R"(href="next.htm" target="_top")",
     R"(<base target="right">)",
     {"next.htm", "_top"}},
    {"Outside", R"(href="http://example.com/a b.htm")", "", {"http://example.com/a b.htm", ""}},
    {"ShellName", R"(href="|ABOUT")", "", {"|ABOUT", ""}},
    // The other kinds of link a book has, which the shell tells apart by the address.
    {"FileBeside", R"(href="file:qbc-cheatsheet.txt")", "", {"file:qbc-cheatsheet.txt", ""}},
    {"Mail", R"(href="mailto:guide@example.org")", "", {"mailto:guide@example.org", ""}},
    {"Popup", R"(href="popup-note" target="popup")", "", {"popup-note", "popup"}},
};

TEST_P(PageEngines, ReportsClicksWithAddressAndTargetAsWritten) {
    for (const TLinkCase& C : LinkCases) {
        SCOPED_TRACE(C.Name);
        Clicks.clear();
        // Both texts go in through one call of arg, which replaces the two places together. With
        // two calls, a percent sign and digit in the first text could be taken for a place to
        // fill.
        Book["dir/links.htm"] = QStringLiteral("<html><head>%1</head><body><p style=\"margin:0;"
                                               "font-size:40px\"><a %2>GOGOGOGO</a></p>"
                                               "<p id=\"far\">far</p></body></html>")
                                    .arg(QString::fromUtf8(C.Base), QString::fromUtf8(C.Attributes))
                                    .toUtf8();
        V->LoadFromFile("dir/links.htm");
        ASSERT_TRUE(Shows("GOGOGOGO"));
        // Well inside the link's first letters, below the page's margins.
        ClickAt({40, 28});
        ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
        // Exactly one report is expected: a click that was reported twice would make the shell
        // follow its link twice.
        ASSERT_EQ(Clicks.size(), 1u);
        EXPECT_EQ(Clicks[0].URL, C.Expected.URL);
        EXPECT_EQ(Clicks[0].Target, C.Expected.Target);
        // Every case shows the same words, so the page is cleared before the next load. Otherwise
        // Shows could find GOGOGOGO on the last case's page and the click could land on the old
        // link.
        V->Clear();
    }
}

// A press and a release of the left button on the same link is a click on it; from one link to
// another, or from the text onto a link (a selection dragged), it is a click on neither, nor is
// the middle button's. Each case ends with a
// plain click on the second link, whose report comes after any of the gesture's.
TEST_P(PageEngines, ReportsAClickOnlyWherePressAndReleaseAreOnTheSameLink) {
    Book["links.htm"] = "<html><body><p style=\"margin:0;font-size:40px;white-space:nowrap\">"
                        "<a href=\"one.htm\">ONE</a> plain text <a href=\"two.htm\">TWO</a></p>"
                        "<p>below</p></body></html>";
    V->LoadFromFile("links.htm");
    ASSERT_TRUE(Shows("below"));
    // The page's line does not wrap and starts at the top, so the three points differ only in x:
    // 30 is in ONE, 200 in the plain text and 350 in TWO.
    const QPoint One(30, 28), Text(200, 28), Two(350, 28);
    const struct {
        const char* Name;
        QPoint Down, Up;
        Qt::MouseButton Button;
        QStringList Expected;
    } Cases[] = {
        {"OnOneLink", One, One, Qt::LeftButton, {"one.htm", "two.htm"}},
        {"FromOneLinkToAnother", One, Two, Qt::LeftButton, {"two.htm"}},
        {"FromTheTextOntoALink", Text, One, Qt::LeftButton, {"two.htm"}},
        {"MiddleButton", One, One, Qt::MiddleButton, {"two.htm"}},
    };
    QFrame* Frame = Page().Engine().Frame();
    // One widget gets the whole gesture. While a button is held, real mouse events go to the
    // widget that was pressed, wherever the pointer is, so the release is sent there too.
    QWidget* Surface = Frame->childAt(One);
    ASSERT_NE(Surface, nullptr);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Clicks.clear();
        QTest::mousePress(Surface, C.Button, {}, Surface->mapFrom(Frame, C.Down));
        // The move goes by way of the middle, so the engine sees a drag and not a jump: from (30,
        // 28) to (350, 28) it passes (190, 28). Where both ends are the same point, the moves go
        // nowhere.
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, (C.Down + C.Up) / 2));
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, C.Up));
        QTest::mouseRelease(Surface, C.Button, {}, Surface->mapFrom(Frame, C.Up));
        ClickAt(Two);
        ASSERT_TRUE(Eventually([&] { return !Clicks.empty() && Clicks.back().URL == "two.htm"; }));
        QStringList Found;
        for (const THtmlLink& L : Clicks)
            Found << L.URL;
        // The whole list is compared, in order, and not just its last entry. For OnOneLink it must
        // be one.htm and then two.htm; for MiddleButton a report of one.htm would stand before
        // two.htm and fail the case.
        EXPECT_EQ(Found, C.Expected) << Found.join(u',').toStdString();
    }
}

// The areas of a picture's map are links as any other, each with its own target or the base's.
TEST_P(PageEngines, ReportsAClickOnAnAreaOfAPicturesMapWithItsTarget) {
    if (GetParam() == TEngineKind::Text) GTEST_SKIP() << "the text engine has no picture maps";
    Book["pics/map.png"] = PictureBytes("PNG");
    // The picture is shown 300 by 100 in a page without margins, so the areas' coordinates are
    // also points of the page area. (60, 40) lies in the left area, from 0 to 150, and (220, 40)
    // in the right one, from 150 to 300, which has no target of its own and takes the base's.
    Book["map.htm"] = "<html><head><base target=\"right\"></head><body style=\"margin:0\">"
                      "<img src=\"pics/map.png\" usemap=\"#m\" width=\"300\" height=\"100\" "
                      "style=\"display:block\"><map name=\"m\">"
                      "<area shape=\"rect\" coords=\"0,0,150,100\" href=\"left.htm\" "
                      "target=\"main\"><area shape=\"rect\" coords=\"150,0,300,100\" "
                      "href=\"sub/right.htm\"></map><p>below</p></body></html>";
    V->LoadFromFile("map.htm");
    ASSERT_TRUE(Shows("below"));
    const struct {
        const char* Name;
        QPoint At;
        THtmlLink Expected;
    } Cases[] = {
        {"OwnTarget", {60, 40}, {"left.htm", "main"}},
        {"BaseTarget", {220, 40}, {"sub/right.htm", "right"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Clicks.clear();
        ClickAt(C.At);
        ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
        ASSERT_EQ(Clicks.size(), 1u);
        EXPECT_EQ(Clicks[0].URL, C.Expected.URL);
        EXPECT_EQ(Clicks[0].Target, C.Expected.Target);
    }
}

// Each paragraph is long enough to wrap in a narrow view, so the page gets lower as it is made
// wider. The measuring and popup tests rest on that, and the word "paragraph" is what the
// measuring test waits for.
QByteArray NotePage(int Paragraphs) {
    QByteArray Html = "<html><body>";
    for (int I = 0; I < Paragraphs; ++I)
        Html += "<p>A note that says a little more, paragraph " + QByteArray::number(I) + ".</p>";
    return Html + "</body></html>";
}

// The 120 lines put the far anchor more than 1000 pixels down, so a scroll to it cannot be
// mistaken for the page's start. The top anchor is given by an id and the far one by a name, so
// both ways of writing an anchor are tried.
QByteArray LongPage() {
    QByteArray Html = "<html><body><p id=\"top\">Top</p>";
    for (int I = 0; I < 120; ++I)
        Html += "<p>Line " + QByteArray::number(I) + "</p>";
    return Html + "<p><a name=\"far\">Far</a> away</p><p>End</p></body></html>";
}

TEST_P(PageEngines, MovesToTheAnchorOfTheNameAndBack) {
    Book["long.htm"] = LongPage();
    // The book has only long.htm, so the viewer has to cut off the anchor before it asks for the
    // page, and move to it once the page is laid out.
    V->LoadFromFile("long.htm#far");
    ASSERT_TRUE(Shows("Far away"));
    EXPECT_TRUE(Eventually([&] { return Page().VScrollBarPosition() > 1000; }))
        << Page().VScrollBarPosition();
    EXPECT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("far") >= 0; }));
    // The answer is -1 for a name the page does not have. Other tests wait for an answer of 0 or
    // more as their sign that the page is laid out, which, unlike Shows, leaves nothing selected.
    EXPECT_EQ(Page().Engine().AnchorPosition("nowhere"), -1);
    // The result tells at once whether the page has the anchor, while the scrolling may come
    // later; hence the wait on the scroll bar that follows.
    EXPECT_TRUE(Page().PositionTo("top"));
    EXPECT_TRUE(Eventually([&] { return Page().VScrollBarPosition() < 100; }))
        << Page().VScrollBarPosition();
    EXPECT_FALSE(Page().PositionTo("nowhere"));
}

TEST_P(PageEngines, FindsThroughTheFindBarThatTheKeysOpen) {
    // The word stands three times, once with a capital, so a count of 3 also shows that the find
    // bar ignores letter case.
    Book["page.htm"] = "<html><body><p>apple banana Apple cherry apple</p></body></html>";
    V->LoadFromFile("page.htm");
    ASSERT_TRUE(Shows("cherry"));
    // The keys reach the viewer from whatever widget of the engine has them.
    QFrame* Frame = Page().Engine().Frame();
    // The text engine's frame is a scroll area and takes the keys itself. The web engine's is a
    // plain frame around the widget that does, so that child is looked up at a point of the page.
    QWidget* Keys = qobject_cast<QAbstractScrollArea*>(Frame) ? Frame : Frame->childAt({50, 50});
    ASSERT_NE(Keys, nullptr);
    QTest::keyClick(Keys, Qt::Key_F, Qt::ControlModifier);
    TFindBar& Bar = *V->FindBar();
    ASSERT_TRUE(Bar.isVisible());
    QTest::keyClicks(Bar.Edit(), "apple");
    EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "1 of 3"; }))
        << Bar.Status()->text().toStdString();
    EXPECT_EQ(Bar.MatchCount(), 3);
    Bar.FindNext();
    EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "2 of 3"; }))
        << Bar.Status()->text().toStdString();
    // True steps backwards, from the second match to the first.
    Bar.FindNext(true);
    EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "1 of 3"; }))
        << Bar.Status()->text().toStdString();
    // The letter is added to what the box holds already, so the search is now for "applex", which
    // the page does not have.
    QTest::keyClicks(Bar.Edit(), "x");
    EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "Not found"; }))
        << Bar.Status()->text().toStdString();
}

TEST_P(PageEngines, ReportsTheLinkUnderTheMouseAsWritten) {
    QStringList Covered;
    // The viewer also calls this with an empty address when the mouse leaves a link; the last
    // check of the test waits for that call.
    V->FOnHotSpotTargetCovered = [&](TObject*, const QString&, const QString& URL) {
        Covered << URL;
    };
    Book["dir/links.htm"] = "<html><body><p style=\"margin:0;font-size:40px\">"
                            "<a href=\"sub/Page Two.htm\">GOGOGOGO</a></p>"
                            "<p style=\"margin-top:200px\">below</p></body></html>";
    V->LoadFromFile("dir/links.htm");
    ASSERT_TRUE(Shows("below"));
    QFrame* Frame = Page().Engine().Frame();
    QWidget* Surface = Frame->childAt({40, 28});
    ASSERT_NE(Surface, nullptr);
    // The pointer starts below the link, in the gap that the second paragraph's margin of 200
    // leaves, so the next move is one from outside onto the link.
    QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 120)));
    QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 28)));
    EXPECT_TRUE(Eventually([&] { return Covered.contains("sub/Page Two.htm"); }))
        << Covered.join(", ").toStdString();
    QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 150)));
    EXPECT_TRUE(Eventually([&] { return !Covered.isEmpty() && Covered.last().isEmpty(); }))
        << Covered.join(", ").toStdString();
}

TEST_P(PageEngines, ReportsTheLinkUnderTheMouseWithItsTarget) {
    std::vector<THtmlLink> Covered;
    V->FOnHotSpotTargetCovered = [&](TObject*, const QString& Target, const QString& URL) {
        Covered.push_back({URL, Target});
    };
    for (const TLinkCase& C : LinkCases) {
        SCOPED_TRACE(C.Name);
        Covered.clear();
        Book["dir/links.htm"] = QStringLiteral("<html><head>%1</head><body><p style=\"margin:0;"
                                               "font-size:40px\"><a %2>GOGOGOGO</a></p>"
                                               "<p style=\"margin-top:200px\">below</p>"
                                               "<p id=\"far\">far</p></body></html>")
                                    .arg(QString::fromUtf8(C.Base), QString::fromUtf8(C.Attributes))
                                    .toUtf8();
        V->LoadFromFile("dir/links.htm");
        ASSERT_TRUE(Shows("below"));
        QFrame* Frame = Page().Engine().Frame();
        QWidget* Surface = Frame->childAt({40, 28});
        ASSERT_NE(Surface, nullptr);
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 150)));
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 28)));
        // Reports with an empty address may come before the link's own, from the move outside it,
        // so the wait is for a last report that has an address.
        ASSERT_TRUE(Eventually([&] { return !Covered.empty() && !Covered.back().URL.isEmpty(); }));
        EXPECT_EQ(Covered.back().URL, C.Expected.URL);
        EXPECT_EQ(Covered.back().Target, C.Expected.Target);
        // The pointer leaves the link before the next round. A report still due from this link
        // then comes before Covered is cleared, and the next case's hover starts from no link.
        // Back() is valid in the wait, as Covered has at least the link's report by now.
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 150)));
        ASSERT_TRUE(Eventually([&] { return Covered.back().URL.isEmpty(); }));
        V->Clear();
    }
}

// Whether the page shows text in Colour: glyphs of a large font have many pixels of it exactly.
bool ShowsColour(THTMLViewer& Page, QColor Colour) {
    // Grabbing the frame draws its child widgets as well, so the same look works for both engines.
    const QImage Shot = Page.Engine().Frame()->grab().toImage();
    int Count = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X)
            Count += Shot.pixelColor(X, Y) == Colour;
    // Pixels are compared exactly, so the blended edges of letters do not count. Asking for more
    // than 20 keeps a few chance pixels from passing for text.
    return Count > 20;
}

TEST_P(PageEngines, ColoursLinksAsTheViewerSaysAndFollowedOnesAsVisited) {
    const QColor Normal(0, 0, 192), Visited(0, 160, 0);
    // A TColor has blue in its high byte and red in its low one, so 0x00C00000 is blue 192, the
    // Normal colour above, and 0x0000A000 is green 160, the Visited one.
    V->SetDefHotSpotColor(TColor(0x00C00000));
    V->SetDefVisitedLinkColor(TColor(0x0000A000));
    // This handler replaces the fixture's and leaves Handled alone, so the viewer follows the link
    // to b.htm itself and notes it as visited.
    V->FOnHotSpotTargetClick = [](TObject*, const QString&, const QString&, bool&) {};
    Book["a.htm"] = "<html><body><p style=\"margin:0;font-size:40px\"><a href=\"b.htm\">"
                    "GOGOGOGO</a></p></body></html>";
    Book["b.htm"] = "<html><body><p>Bee</p></body></html>";
    // Waited for by its colours alone: a selection would colour the text its own way.
    V->LoadFromFile("a.htm");
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Normal); }));
    EXPECT_FALSE(ShowsColour(Page(), Visited));
    ClickAt({40, 28});
    ASSERT_TRUE(Eventually([&] { return V->CurrentFile() == "b.htm"; }));
    // The page is built again on the way back, so the visited colour has to come from what the
    // viewer remembers and not from the page that was clicked.
    V->GoBack();
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Visited); }));
    EXPECT_FALSE(ShowsColour(Page(), Normal));
}

// A followed link is in the visited colour whatever the letter case of its address, and however
// the page's markup writes the address's characters, on the page shown and on the page shown
// again.
TEST_P(PageEngines, ColoursFollowedLinksAsVisitedHoweverTheirAddressIsWritten) {
    const QColor Normal(0, 0, 192), Visited(0, 160, 0);
    V->SetDefHotSpotColor(TColor(0x00C00000));
    V->SetDefVisitedLinkColor(TColor(0x0000A000));
    // Written is the address as the markup has it, Followed the address it stands for: it&quot;s
    // becomes it"s, and caf&eacute; ends in the letter itself. Each case has an address of its
    // own, so a mark left by one cannot colour the link of another.
    const struct {
        const char* Name;
        const char* Written;
        const char* Followed;
    } Cases[] = {
        {"OtherLetterCase", "Sub/Bee.HTM", "sub/bee.htm"},
        {"Quotes", "it&quot;s &apos;one&apos;.htm", "it\"s 'one'.htm"},
        {"Ampersand", "a&amp;b.htm", "a&b.htm"},
        {"Backslash", "a\\b.htm", "a\\b.htm"},
        {"NotAscii", "caf&eacute;.htm", "caf\u00e9.htm"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Name = QStringLiteral("%1.htm").arg(C.Name);
        // The key is in lower case because Serve folds the name it is asked for; the load below
        // uses the mixed case on purpose of nothing more than the case's name.
        Book[Name.toLower()] = QStringLiteral("<html><body><p style=\"margin:0;font-size:40px\">"
                                              "<a href=\"%1\">GOGOGOGO</a></p></body></html>")
                                   .arg(QString::fromUtf8(C.Written))
                                   .toUtf8();
        V->LoadFromFile(Name);
        ASSERT_TRUE(Eventually([&] { return ShowsColour(Page(), Normal); }));
        // The link is marked directly and not clicked, so the page stays and has to change its
        // colour in place. The address is given in the form a click would report, not as the
        // markup writes it.
        Page().Engine().MarkVisited(QString::fromUtf8(C.Followed));
        EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Visited); }));
        EXPECT_FALSE(ShowsColour(Page(), Normal));
        // Clearing and loading again tries the other way: the page is new, so its links must be
        // coloured from the remembered addresses as it is shown.
        V->Clear();
        V->LoadFromFile(Name);
        EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Visited); }));
        EXPECT_FALSE(ShowsColour(Page(), Normal));
    }
}

TEST_P(PageEngines, ColoursLinksAsThePageSays) {
    // The local Page is a colour and hides the fixture's function of that name, which is why the
    // viewer is reached through this->Page() below.
    const QColor Normal(0, 0, 192), Page(0, 160, 0);
    V->SetDefHotSpotColor(TColor(0x00C00000));
    // The page's own colour for its links, as a sheet or as the body's attribute gives it.
    const struct {
        const char* Name;
        const char* Head;
        const char* Body;
    } Cases[] = {
        {"Sheet", "<style>a { color: #00a000 }</style>", "<body>"},
        {"BodyAttribute", "", "<body link=\"#00a000\">"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Name = QStringLiteral("%1.htm").arg(C.Name);
        Book[Name.toLower()] = QStringLiteral("<html><head>%1</head>%2<p style=\"margin:0;"
                                              "font-size:40px\"><a href=\"b.htm\">GOGOGOGO</a>"
                                              "</p></body></html>")
                                   .arg(C.Head, C.Body)
                                   .toUtf8();
        V->LoadFromFile(Name);
        EXPECT_TRUE(Eventually([&] { return ShowsColour(this->Page(), Page); }));
        EXPECT_FALSE(ShowsColour(this->Page(), Normal));
    }
}

TEST_P(PageEngines, LaysOutAListInsideAListWithoutMarginsAboveAndBelow) {
    // Contents pages nest definition lists: each entry's line follows the one before it.
    Book["toc.htm"] = "<html><body style=\"font-size:20px;line-height:30px\"><dl>"
                      "<dt id=\"one\">One</dt><dd><dl><dt id=\"inner\">Inner</dt></dl></dd>"
                      "<dt id=\"two\">Two</dt></dl></body></html>";
    V->LoadFromFile("toc.htm");
    ASSERT_TRUE(Shows("Inner"));
    ASSERT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("two") >= 0; }));
    const int One = Page().Engine().AnchorPosition("one");
    const int Inner = Page().Engine().AnchorPosition("inner");
    const int Two = Page().Engine().AnchorPosition("two");
    // Neighbouring lines stand 30 pixels apart by the page's line height. A margin as high as the
    // text, 20 pixels, would make it 50, so a limit of 40 tells the two apart.
    EXPECT_LT(Inner - One, 40) << One << " " << Inner;
    EXPECT_LT(Two - Inner, 40) << Inner << " " << Two;
}

TEST_P(PageEngines, MeasuresThePageAtEachWidthInOneAnswer) {
    // The widths lie on both sides of the picture's 500: at 150 and 300 the page is wider than it
    // was given, at 600 and 900 it is not.
    const std::vector<int> Widths = {150, 300, 600, 900};
    // Fits decides where the measuring stops. Left empty, all four widths are answered; where it
    // accepts a page that is not too wide, the list ends with the first such width, here 600, so
    // three answers are expected and 900 is not among them. Wider therefore gives the expected
    // length as well as the values.
    const struct {
        const char* Name;
        QByteArray Page;
        std::function<bool(const TPageExtent&)> Fits;
        std::vector<bool> Wider;
    } Cases[] = {
        {"text that wraps less as it widens", NotePage(6), {}, {false, false, false, false}},
        {"a picture 500 wide",
         "<html><body><img src=\"wide.png\"><p>under</p></body></html>",
         {},
         {true, true, false, false}},
        {"up to the first that fits",
         "<html><body><img src=\"wide.png\"><p>under</p></body></html>",
         [](const TPageExtent& E) { return !E.Wider; },
         {true, true, false}},
    };
    Book["wide.png"] = PictureBytes("PNG", Qt::green, {500, 40});
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Book["page.htm"] = C.Page;
        V->LoadFromFile("page.htm");
        ASSERT_TRUE(Shows(C.Page.contains("under") ? "under" : "paragraph"));
        std::optional<std::vector<TPageExtent>> Answer;
        // Counts the calls of the answer function, as Answer alone would not show a second one.
        // Both are captured by reference, so they have to live until the waiting below is over.
        int Answers = 0;
        Page().Engine().MeasureAt(Widths, C.Fits, [&](const std::vector<TPageExtent>& E) {
            Answer = E;
            ++Answers;
        });
        ASSERT_TRUE(Eventually([&] { return Answer.has_value(); }));
        ASSERT_EQ(Answer->size(), C.Wider.size());
        for (size_t I = 0; I < Answer->size(); ++I) {
            SCOPED_TRACE(Widths[I]);
            const TPageExtent& E = (*Answer)[I];
            EXPECT_EQ(E.Width, Widths[I]);
            EXPECT_EQ(E.Wider, C.Wider[I]);
            EXPECT_GT(E.Height, 20);
            if (I > 0) {
                // Between two widths the height may stay the same, as it does where the picture
                // decides it, but it must not grow.
                EXPECT_LE(E.Height, (*Answer)[I - 1].Height) << "no taller for being wider";
            }
        }
        // This is for the page of text alone: the pages with the picture are too wide at the first
        // step, and their one short line has nothing to gain from more room.
        if (!C.Wider[0]) {
            EXPECT_GT(Answer->front().Height, Answer->back().Height) << "the text wrapped less";
        }
        Eventually([] { return false; }, 100);
        EXPECT_EQ(Answers, 1);
    }
}

TEST_P(PageEngines, LaysOutAPageWithADocumentTypeByTodaysRules) {
    // A table takes its text's size from the body by today's rules; an old browser's rules,
    // which a page without a document type gets, start it at the default size again. The text
    // engine has one set of rules for every page.
    if (GetParam() == TEngineKind::Text) GTEST_SKIP() << "one set of rules for every page";
    const struct {
        const char* Name;
        const char* Before;
    } Cases[] = {
        {"TypeFirst", "<!DOCTYPE html>"},
        {"AfterAComment", "<!-- saved from a browser -->\n<!DOCTYPE html>"},
        {"AfterAnXmlDeclaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE html>"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Name = QStringLiteral("%1.htm").arg(C.Name).toLower();
        Book[Name] = QStringLiteral("%1<html><body style=\"font-size:40px\"><p id=\"before\" "
                                    "style=\"margin:0\">Before</p><table><tr><td>One</td></tr>"
                                    "<tr><td>Two</td></tr><tr><td>Three</td></tr></table>"
                                    "<p id=\"after\" style=\"margin:0\">After</p></body></html>")
                         .arg(C.Before)
                         .toUtf8();
        V->LoadFromFile(Name);
        ASSERT_TRUE(Shows("After"));
        ASSERT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("after") >= 0; }));
        // A line and three rows of 40 pixels, not rows of the default 16.
        EXPECT_GT(Page().Engine().AnchorPosition("after") -
                      Page().Engine().AnchorPosition("before"),
                  150);
    }
}

// The pages of a PDF as Qt's printer writes them, by their page objects.
int PdfPages(const QByteArray& Pdf) {
    // The line end is part of what is looked for, because the object that holds the list of pages
    // has the type /Pages and would be counted too if the search stopped at /Page.
    return int(Pdf.count("/Type /Page\n") + Pdf.count("/Type /Page\r"));
}

TEST_P(PageEngines, PrintsThePagesAskedFor) {
    QByteArray Long = "<html><body>";
    for (int I = 0; I < 300; ++I)
        Long += "<p>printed line</p>";
    Book["long.htm"] = Long + "</body></html>";
    V->LoadFromFile("long.htm");
    ASSERT_TRUE(Shows("printed line"));
    QTemporaryDir Dir;
    // Each call writes the same file anew and reads it as soon as Print returns, so Print must
    // have finished the file by then. A file that cannot be opened gives empty bytes, which fail
    // the check for the PDF's first characters.
    const auto Print = [&](int From, int To) {
        QPrinter Printer(QPrinter::HighResolution);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Dir.filePath("out.pdf"));
        V->Print(From, To, Printer);
        QFile F(Dir.filePath("out.pdf"));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    // The last page may be given far beyond the end, which prints as many pages as there are. Both
    // ends count: 1 to 2 gives two pages and 2 to 2 gives one.
    const QByteArray All = Print(1, 9999);
    EXPECT_TRUE(All.startsWith("%PDF"));
    EXPECT_GT(PdfPages(All), 2);
    const QByteArray First = Print(1, 2);
    EXPECT_TRUE(First.startsWith("%PDF"));
    EXPECT_EQ(PdfPages(First), 2);
    const QByteArray Second = Print(2, 2);
    EXPECT_TRUE(Second.startsWith("%PDF"));
    EXPECT_EQ(PdfPages(Second), 1);
}

TEST_P(PageEngines, FollowsALinkOfAFrameIntoItsTargetFrame) {
    V->FOnHotSpotTargetClick = [](TObject*, const QString&, const QString&, bool&) {};
    Book["help.htm"] = "<html><frameset cols=\"200,*\"><frame name=\"menu\" src=\"menu.htm\">"
                       "<frame name=\"main\" src=\"start.htm\"></frameset></html>";
    Book["menu.htm"] = "<html><body><p style=\"margin:0;font-size:40px\"><a href=\"next.htm\" "
                       "target=\"main\">GOGO</a></p></body></html>";
    Book["start.htm"] = "<html><body><p>Start</p></body></html>";
    Book["next.htm"] = "<html><body><p>Next page</p></body></html>";
    V->LoadFromFile("help.htm");
    THTMLViewer* Menu = V->FindViewer("menu");
    ASSERT_NE(Menu, nullptr);
    ASSERT_NE(V->FindViewer("main"), nullptr);
    const auto Text = [](THTMLViewer* P) {
        P->SelectAll();
        return P->SelText();
    };
    ASSERT_TRUE(Eventually([&] { return Text(Menu).contains("GOGO"); }));
    // The main frame's viewer is looked up at each look and not kept, so the checks do not depend
    // on the same object staying there while the frame goes to another page.
    ASSERT_TRUE(Eventually([&] { return Text(V->FindViewer("main")).contains("Start"); }));
    QFrame* Frame = Menu->Engine().Frame();
    QWidget* Surface = Frame->childAt({40, 28});
    ASSERT_NE(Surface, nullptr);
    // ClickAt works on the active viewer's page, so the click in the menu frame is made here from
    // that frame's own widget.
    QTest::mouseClick(Surface, Qt::LeftButton, {}, Surface->mapFrom(Frame, QPoint(40, 28)));
    EXPECT_TRUE(Eventually([&] { return V->FrameSource("main") == "next.htm"; }))
        << V->FrameSource("main").toStdString();
    EXPECT_TRUE(Eventually([&] { return Text(V->FindViewer("main")).contains("Next page"); }));
    EXPECT_EQ(V->FrameSource("menu"), "menu.htm");
}

TEST_P(PageEngines, CopiesTheSelectionThroughTheEffects) {
    TRecordingEffects Rec;
    // While Scope lives, text copied by the program goes to Rec and not to the desktop's
    // clipboard. It is declared after Rec and so ends before it.
    TEffectsScope Scope(Rec);
    Book["page.htm"] = "<html><body><p>Copy me</p></body></html>";
    V->LoadFromFile("page.htm");
    // This has to come before Shows, which leaves the whole page selected; the copy after it finds
    // that selection.
    V->CopyToClipboard();
    EXPECT_EQ(Rec.ClipboardTexts, QStringList()) << "nothing is selected yet";
    ASSERT_TRUE(Shows("Copy me"));
    V->CopyToClipboard();
    ASSERT_EQ(Rec.ClipboardTexts.size(), 1);
    EXPECT_EQ(Rec.ClipboardTexts[0].trimmed(), "Copy me");
}

TEST_P(PageEngines, CopiesOnCtrlCOnlyThroughTheKeyHandler) {
    TRecordingEffects Rec;
    TEffectsScope Scope(Rec);
    // The key handler copies, as the reader's window does.
    V->FOnKeyDown = [&](TObject*, uint16_t& Key, TShiftState Shift) {
        // The modifiers must be Ctrl alone, so Ctrl+Shift+C does not copy here.
        if (Key == 'C' && Shift == SetOf({ssCtrl})) V->CopyToClipboard();
    };
    // The real clipboard gets a known text first. The handler's copy goes to Rec, so this text
    // could be replaced only by the engine copying on its own, which the last check rules out.
    QGuiApplication::clipboard()->setText("before");
    Book["page.htm"] = "<html><body><p>Copy me</p></body></html>";
    V->LoadFromFile("page.htm");
    ASSERT_TRUE(Shows("Copy me"));
    QFrame* Frame = Page().Engine().Frame();
    QWidget* Keys = qobject_cast<QAbstractScrollArea*>(Frame) ? Frame : Frame->childAt({50, 50});
    ASSERT_NE(Keys, nullptr);
    QTest::keyClick(Keys, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Eventually([&] { return !Rec.ClipboardTexts.isEmpty(); }));
    EXPECT_EQ(Rec.ClipboardTexts.size(), 1);
    EXPECT_EQ(Rec.ClipboardTexts[0].trimmed(), "Copy me");
    // An engine's own copy would reach the clipboard a little later.
    Eventually([] { return false; }, 300);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// MarkWords gets this to fold the letters it compares, so that Apple on the page is a match for
// the word apple.
QChar Lower(QChar C) {
    return C.toLower();
}

struct TWordsCase {
    const char* Name;
    QStringList Words;
    // What the find bar says once the words are marked; empty for a bar that stays closed.
    const char* Status;
};

// The count comes from the page in the test below: apple and pie in the first paragraph and Apple
// in the last make 3.
const TWordsCase WordsCases[] = {
    // "ap" and "ple" are in paragraphs of their own: no word runs from one into the next.
    {"Found", {"apple", "pie"}, "1 of 3"},
    {"NoneOnThePage", {"plum"}, ""},
};

TEST_P(PageEngines, MarksTheWordsOfASearchAndStepsThroughThem) {
    // Current is the colour of the match the bar stands on and Mark that of the others, so with
    // three matches both must be on the page at once.
    const QColor Mark(255, 255, 0), Current(255, 150, 50);
    Book["page.htm"] = "<html><body style=\"font-size:40px\"><p>apple pie</p><p>ap</p>"
                       "<p>ple</p><p>Apple tart</p></body></html>";
    for (const TWordsCase& C : WordsCases) {
        SCOPED_TRACE(C.Name);
        V->LoadFromFile("page.htm");
        // The words are given straight after the load, without a wait for the page, so they have
        // to take effect even when the page arrives later.
        V->MarkWords(TPageWords{C.Words.join(u' '), C.Words, Lower});
        TFindBar& Bar = *V->FindBar();
        // Nothing marks the moment at which the bar would have opened, so the test gives it half a
        // second and then checks that it stayed closed.
        if (!*C.Status) {
            Eventually([] { return false; }, 500);
            EXPECT_FALSE(Bar.isVisible());
            continue;
        }
        EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == C.Status; }))
            << Bar.Status()->text().toStdString();
        EXPECT_TRUE(Bar.isVisible());
        EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Current); }));
        EXPECT_TRUE(ShowsColour(Page(), Mark));
        Bar.FindNext();
        EXPECT_EQ(Bar.Status()->text(), "2 of 3");
        // Two steps back from the second match pass the first and go round to the last, 3 of 3.
        Bar.FindNext(true);
        Bar.FindNext(true);
        EXPECT_EQ(Bar.Status()->text(), "3 of 3");
        // Typing searches the typed text instead, the words' marks gone.
        QTest::keyClicks(Bar.Edit(), "x");
        EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "Not found"; }))
            << Bar.Status()->text().toStdString();
        EXPECT_TRUE(Eventually([&] { return !ShowsColour(Page(), Mark); }));
        // The next round must start from a closed bar, as a case without a match checks that it is
        // not visible.
        Bar.Close();
    }
}

TEST_P(PageEngines, NamesEachFramesWidgetThatTabTakesTo) {
    Book["help.htm"] = "<html><frameset cols=\"200,*\"><frame name=\"menu\" src=\"menu.htm\">"
                       "<frame name=\"main\" src=\"start.htm\"></frameset></html>";
    Book["menu.htm"] = "<html><body><p>Menu</p></body></html>";
    Book["start.htm"] = "<html><body><p>Start</p></body></html>";
    V->LoadFromFile("help.htm");
    // The widgets come in the order of the frames, menu before main, which the loop below relies
    // on when it pairs them by index.
    const QList<QWidget*> Pages = V->PageFocusWidgets();
    ASSERT_EQ(Pages.size(), 2);
    const char* const Frames[] = {"menu", "main"};
    for (int I = 0; I < 2; ++I) {
        SCOPED_TRACE(Frames[I]);
        QFrame* Frame = V->FindViewer(Frames[I])->Engine().Frame();
        QWidget* W = Pages[I];
        // The widget may be the engine's frame or one inside it, depending on the engine.
        EXPECT_TRUE(W == Frame || Frame->isAncestorOf(W));
        EXPECT_TRUE(W->focusPolicy() & Qt::TabFocus) << W->focusPolicy();
        W->setFocus(Qt::TabFocusReason);
        // The focus may end on a widget inside the one it was given to, so any widget within the
        // frame counts.
        EXPECT_TRUE(Eventually([&] {
            QWidget* Focus = QApplication::focusWidget();
            return Focus && (Focus == Frame || Frame->isAncestorOf(Focus));
        }));
    }
}

TEST_P(PageEngines, LeavesOutTheHorizontalBarTheViewerTurnsOff) {
    const QColor Red(255, 0, 0);
    Book["wide.htm"] = "<html><body style=\"background:#ff0000\"><div style=\"width:3000px\">"
                       "wide</div></body></html>";
    // The bars are set before the page is loaded, so the setting has to hold for a page that comes
    // after it.
    Page().SetScrollBars(ssVertical);
    V->LoadFromFile("wide.htm");
    ASSERT_TRUE(Shows("wide"));
    QFrame* Frame = Page().Engine().Frame();
    // The row just above the frame's lower edge, where a horizontal bar would be.
    const auto BottomIsPage = [&] {
        const QImage Shot = Frame->grab().toImage();
        // The sample lies inside the frame's own border, 4 pixels further up and half way across.
        // The whole page is red and 3000 wide, so any other colour there means that a horizontal
        // bar covers it.
        const int Y = Shot.height() - Frame->frameWidth() - 4;
        return Shot.pixelColor(Shot.width() / 2, Y) == Red;
    };
    EXPECT_TRUE(Eventually(BottomIsPage));
}

// The main window as a popup sees it: the main page's viewer, and what the popup hands it.
class TPopupMain : public TPopupOwner {
public:
    // The object keeps a reference to the viewer and a function that reads the fixture's book, so
    // it must go before both; the fixture's TearDown sees to that.
    TPopupMain(TFrameViewer& Viewer, std::function<TMemoryStream*(const QString&)> Serve)
        : FViewer(Viewer), FServe(std::move(Serve)) {}
    void VIEWHotSpotTargetClick(TObject* Sender, const QString& Target, const QString& URL,
                                bool& Handled) override {
        Clicks.push_back({URL, Target});
        Senders.push_back(Sender);
        Handled = URL.startsWith("http:");
    }
    void VIEWHotSpotTargetCovered(TObject*, const QString&, const QString& URL) override {
        Covered << URL;
    }
    void VIEWImageRequest(TObject*, const QString& SRC, TMemoryStream*& Stream) override {
        Pictures << SRC;
        Stream = FServe(SRC);
    }
    bool LoadTopic(const QString& Topic) override {
        Loaded << Topic;
        return true;
    }
    // The popup names this viewer, and not its own, as the sender of a click; the tests compare it
    // with Senders.
    TObject* ActivePageViewer() override { return FViewer.ActiveViewer(); }

    std::vector<THtmlLink> Clicks;
    std::vector<TObject*> Senders;
    QStringList Covered, Pictures, Loaded;

private:
    TFrameViewer& FViewer;
    std::function<TMemoryStream*(const QString&)> FServe;
};

// Records the sizes a window had each time it appeared.
class TShowWatch : public QObject {
public:
    // The watch has to be made before the window is shown, or it misses the first appearance.
    explicit TShowWatch(QWidget* W) { W->installEventFilter(this); }
    std::vector<QSize> Shown;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The size is taken at the event itself, since a later look would not show that a window
        // appeared at one size and then changed to another. The cast is valid because the filter
        // is installed only on the widget given to the constructor.
        if (Event->type() == QEvent::Show) Shown.push_back(static_cast<QWidget*>(Watched)->size());
        return false;
    }
};

// Adds the popup's side to the page fixture: Main takes the main window's place, and NewPopup
// makes popups that report to it. A popup deletes itself after it closes, so the tests follow its
// life through a QPointer to its widget and do not touch the popup again.
class PopupsOnEngines : public PageEngines {
protected:
    void SetUp() override {
        PageEngines::SetUp();
        // A skip or a failed assertion in the base returns only from the base's SetUp. V is not
        // made then, so going on would use an empty pointer in the next line.
        if (IsSkipped() || HasFatalFailure()) return;
        Main = std::make_unique<TPopupMain>(*V, [this](const QString& Src) { return Serve(Src); });
    }
    void TearDown() override {
        // Main refers to the viewer, which the base's TearDown destroys, so it goes first.
        Main.reset();
        PageEngines::TearDown();
    }
    // A popup of the main window showing the topic Name, made as the main window makes one.
    TFrmPopup* NewPopup(const QString& Name) {
        auto* Popup = new TFrmPopup(*Main);
        // FrmPopup is the program's one current popup. It is set here as the main window does it,
        // and the tests expect it to be null again once the popup has closed.
        FrmPopup = Popup;
        TPopupViewer* View = Popup->pView;
        View->SetDefBackground(V->DefBackground());
        View->SetDefFontSize(V->DefFontSize());
        View->SetDefHotSpotColor(V->DefHotSpotColor());
        // The bytes are looked up by the part before the anchor, while the viewer gets the full
        // name: note.htm#x loads note.htm and opens it at x. A name the book lacks gives empty
        // bytes, since the map's index operator adds an empty entry.
        View->LoadFromBuffer(Book[Name.section(u'#', 0, 0).toLower()], Name);
        return Popup;
    }
    // A point inside the popup's viewer, on whatever widget draws its page there.
    static void ClickInPopup(TFrmPopup& Popup, QPoint P) {
        QFrame* Frame = Popup.pView->Engine().Frame();
        QWidget* Surface = Frame->childAt(P);
        ASSERT_NE(Surface, nullptr);
        QTest::mouseClick(Surface, Qt::LeftButton, {}, Surface->mapFrom(Frame, P));
    }

    std::unique_ptr<TPopupMain> Main;
};

INSTANTIATE_TEST_SUITE_P(Both, PopupsOnEngines,
                         testing::Values(TEngineKind::Text, TEngineKind::Web),
                         [](const testing::TestParamInfo<TEngineKind>& Info) {
                             return Info.param == TEngineKind::Web ? "Web" : "Text";
                         });

TEST_P(PopupsOnEngines, OpenFromALinkSizedWithinTheWideningStepsAtOnce) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char* Name;
        QByteArray Page;
        bool Widened; // wider than the first step
    } Cases[] = {
        {"a short note stays at the first step", NotePage(1), false},
        {"a long note is widened until it is no taller than wide", NotePage(10), true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Book["note.htm"] = C.Page;
        Book["page.htm"] = "<html><body><p style=\"margin:0;font-size:40px\"><a href=\"note.htm\" "
                           "target=\"popup\">GOGOGOGO</a></p></body></html>";
        TFrmPopup* Popup = nullptr;
        std::unique_ptr<TShowWatch> Watch;
        // The handler refers to this round's locals, so it is set anew in each round before
        // anything is clicked. It does what the main window does with a link to a popup: make it,
        // then show it.
        V->FOnHotSpotTargetClick = [&](TObject*, const QString& Target, const QString& URL,
                                       bool& Handled) {
            Handled = true;
            if (!Target.startsWith("popup")) return;
            Popup = NewPopup(URL);
            Watch = std::make_unique<TShowWatch>(Popup->Widget());
            Popup->Show();
        };
        V->LoadFromFile("page.htm");
        ASSERT_TRUE(Shows("GOGOGOGO"));
        ClickAt({40, 28});
        ASSERT_TRUE(Eventually([&] { return Popup && Popup->Widget()->isVisible(); }));
        // The popup deletes itself after Close, so its own pointer is no use for telling when it
        // has gone; this one turns null when the widget is destroyed.
        QPointer<QWidget> Alive = Popup->Widget();
        const std::vector<int> Steps = PopupWidths(170, Screen.width(), Popup->FShadowSize);
        ASSERT_FALSE(Steps.empty());
        const int W = Popup->pView->Width(), H = Popup->pView->Height();
        // The width must be exactly one of the steps, not merely lie between the first and the
        // last.
        EXPECT_NE(std::find(Steps.begin(), Steps.end(), W), Steps.end()) << W;
        if (C.Widened) {
            EXPECT_GT(W, Steps[0]);
            // Widening stops once the topic is no taller than wide, so both halves are checked: it
            // left the first step, and it ended at a width that meets the rule.
            EXPECT_LE(H, W);
        } else {
            EXPECT_EQ(W, Steps[0]);
            EXPECT_LT(H, W / 2);
        }
        ASSERT_EQ(Watch->Shown.size(), 1u);
        EXPECT_EQ(Watch->Shown[0], QSize(W, H)) << "it appears at its size, never at another first";
        // The whole topic shows: there is nothing to scroll.
        Popup->pView->SetVScrollBarPosition(10000);
        Eventually([] { return false; }, 300);
        // Asked to scroll to 10000, the bar goes as far as it can. Staying at 0 means that the
        // whole topic fits into the popup.
        EXPECT_EQ(Popup->pView->VScrollBarPosition(), 0);
        Popup->Close();
        ASSERT_TRUE(Eventually([&] { return Alive.isNull(); }));
        EXPECT_EQ(FrmPopup, nullptr);
    }
}

TEST_P(PopupsOnEngines, ShowATopicTheBookCannotDeliverAsTheViewersBorderAlone) {
    TFrmPopup* Popup = NewPopup("missing.htm");
    QPointer<QWidget> Alive = Popup->Widget();
    Popup->Show();
    ASSERT_TRUE(Eventually([&] { return Popup->Widget()->isVisible(); }));
    // The two sides are equal only when the page area's height is 0, that is, when the viewer's
    // height is made up of its border alone.
    EXPECT_EQ(Popup->pView->Height(), Popup->pView->Height() - Popup->pView->PageAreaHeight());
    Popup->Close();
    EXPECT_TRUE(Eventually([&] { return Alive.isNull(); }));
}

TEST_P(PopupsOnEngines, HandTheirLinksAndHoversToTheMainWindowAndClose) {
    const struct {
        const char* Name;
        const char* Href;
        QStringList Loaded; // what the main window was asked to show
    } Cases[] = {
        {"a topic", "b.htm", {"b.htm"}},
        {"an outside address", "http://x.org/", {}}, // the main window opened it and said so
    };
    // The pointer finds the popup, not the main page beneath it.
    V->Widget()->hide();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Main lives through all the rounds, so what it recorded in the last one is dropped before
        // the next popup is made.
        Main->Clicks.clear(), Main->Senders.clear(), Main->Loaded.clear(), Main->Covered.clear();
        Book["note.htm"] = QStringLiteral("<html><body><p style=\"margin:0;font-size:40px\">"
                                          "<a href=\"%1\">GOGOGOGO</a></p><p>and more</p>"
                                          "</body></html>")
                               .arg(C.Href)
                               .toUtf8();
        TFrmPopup* Popup = NewPopup("note.htm");
        QPointer<QWidget> Alive = Popup->Widget();
        Popup->Show();
        // The wait is for the active window and not just a visible one, as a popup closes when it
        // loses the activation and the mouse is sent to it next.
        ASSERT_TRUE(Eventually([&] { return Popup->Widget()->isActiveWindow(); }));
        QFrame* Frame = Popup->pView->Engine().Frame();
        QWidget* Surface = Frame->childAt({40, 28});
        ASSERT_NE(Surface, nullptr);
        // The pointer starts in the far corner, away from the link, so the move that follows is
        // one onto it and the hover is reported.
        QTest::mouseMove(Surface,
                         Surface->mapFrom(Frame, QPoint(Frame->width() - 3, Frame->height() - 3)));
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 28)));
        EXPECT_TRUE(Eventually([&] { return Main->Covered.contains(C.Href); }))
            << Main->Covered.join(", ").toStdString();
        ClickInPopup(*Popup, {40, 28});
        ASSERT_TRUE(Eventually([&] { return !Main->Clicks.empty(); }));
        ASSERT_EQ(Main->Clicks.size(), 1u);
        EXPECT_EQ(Main->Clicks[0].URL, C.Href);
        EXPECT_EQ(Main->Clicks[0].Target, "");
        // The sender is the main page's viewer, though the link was clicked in the popup's, so the
        // main window treats it like a link of its own page.
        EXPECT_EQ(Main->Senders[0], V->ActiveViewer());
        EXPECT_EQ(Main->Loaded, C.Loaded);
        EXPECT_TRUE(Eventually([&] { return Alive.isNull(); })) << "closed after the click";
        EXPECT_EQ(FrmPopup, nullptr);
    }
}

TEST_P(PopupsOnEngines, ShowTheTemplatesColoursAndTheShadowAndCloseOnEscape) {
    const QColor Link(0, 0, 192), Background(255, 255, 208);
    V->SetDefHotSpotColor(TColor(0x00C00000));
    // Read as blue, green, red, 0x00D0FFFF is blue 208 with green and red 255, the Background
    // colour above.
    V->SetDefBackground(TColor(0x00D0FFFF));
    Book["note.htm"] = "<html><body><p style=\"margin:0;font-size:40px\"><a href=\"b.htm\">"
                       "GOGOGOGO</a></p></body></html>";
    TFrmPopup* Popup = NewPopup("note.htm");
    QPointer<QWidget> Alive = Popup->Widget();
    Popup->Show();
    ASSERT_TRUE(Eventually([&] { return Popup->Widget()->isActiveWindow(); }));
    const int S = Popup->FShadowSize, W = Popup->pView->Width(), H = Popup->pView->Height();
    EXPECT_EQ(QSize(Popup->Width(), Popup->Height()), QSize(W + S, H + S)) << "grown by the shadow";
    // The right strip starts S below the top and ends where the bottom strip begins, and the
    // bottom one starts S from the left and takes the corner. With W 170, H 60 and S 4 they cover
    // x 170 to 173 with y 4 to 59, and x 4 to 173 with y 60 to 63, so they meet without
    // overlapping.
    EXPECT_EQ(Popup->FRightShadow, QRect(QPoint(W, S), QSize(S, H - S)));
    EXPECT_EQ(Popup->FBottomShadow, QRect(QPoint(S, H), QSize(W, S)));
    EXPECT_TRUE(Eventually([&] { return ShowsColour(*Popup->pView, Link); }));
    EXPECT_TRUE(ShowsColour(*Popup->pView, Background)) << "the main page's background";
    // The key goes to the window and not to a chosen widget, so it reaches whichever widget has
    // the focus, as a real key press would.
    QTest::keyClick(Popup->Widget()->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(Eventually([&] { return Alive.isNull(); }));
    EXPECT_EQ(FrmPopup, nullptr);
}

TEST_P(PopupsOnEngines, CloseWhenTheProgramOrAnotherOfItsWindowsTakesTheActivation) {
    const struct {
        const char* Name;
        std::function<void(QWidget& Other)> Do;
    } Cases[] = {
        {"another window of the program activated",
         [](QWidget& Other) {
             Other.show();
             Other.activateWindow();
         }},
        {"another program activated",
         [](QWidget&) {
             // There is no second program to switch to, so the signals Qt sends on such a switch
             // are sent by hand, first the leaving and then the return. The popup must close on
             // the first and stay closed on the second.
             emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
             emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
         }},
    };
    Book["note.htm"] = NotePage(2);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Data is the object part of the program's handler for losing the activation. It is noted
        // before the popup is made, so that the end of the round can tell that the popup put the
        // earlier handler back.
        const void* Before = ApplicationOnDeactivate().Data;
        QWidget Other;
        Other.setGeometry(0, 0, 300, 200);
        TFrmPopup* Popup = NewPopup("note.htm");
        QPointer<QWidget> Alive = Popup->Widget();
        Popup->Show();
        ASSERT_TRUE(Eventually([&] { return Popup->Widget()->isActiveWindow(); }));
        EXPECT_EQ(ApplicationOnDeactivate().Data, Popup) << "hooked while it shows";
        C.Do(Other);
        EXPECT_TRUE(Eventually([&] { return Alive.isNull(); }));
        EXPECT_EQ(FrmPopup, nullptr);
        EXPECT_EQ(ApplicationOnDeactivate().Data, Before) << "the handler from before is back";
    }
}

TEST_P(PopupsOnEngines, APopupReplacedOrClosedBeforeItsMeasurementAnsweredNeverShows) {
    Book["first.htm"] = NotePage(3);
    Book["second.htm"] = NotePage(2);
    const struct {
        const char* Name;
        bool Replaced; // a newer popup is made; otherwise the first is closed
    } Cases[] = {{"replaced by a newer popup", true}, {"closed", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFrmPopup* First = NewPopup("first.htm");
        TShowWatch FirstWatch(First->Widget());
        QPointer<QWidget> FirstAlive = First->Widget();
        First->Show();
        // On an engine that measures later the first has not appeared yet.
        const bool Waiting = !First->Widget()->isVisible();
        // The text engine measures within Show, so its popup is visible when Show returns. The web
        // engine answers later, and that gap is what this test is about.
        EXPECT_EQ(Waiting, GetParam() == TEngineKind::Web);
        TFrmPopup* Second = nullptr;
        QPointer<QWidget> SecondAlive;
        if (C.Replaced) {
            Second = NewPopup("second.htm");
            SecondAlive = Second->Widget();
            Second->Show();
            ASSERT_TRUE(Eventually([&] { return Second->Widget()->isVisible(); }));
        } else {
            First->Close();
        }
        EXPECT_TRUE(Eventually([&] { return FirstAlive.isNull(); }));
        // On the text engine the first popup did appear, rightly, so this check is for the engine
        // that answers later.
        if (Waiting) {
            EXPECT_TRUE(FirstWatch.Shown.empty()) << "it never appeared";
        }
        if (Second) {
            EXPECT_FALSE(SecondAlive.isNull());
            // The end of the first popup must not clear FrmPopup, which belongs to the second by
            // then.
            EXPECT_EQ(FrmPopup, Second);
            Second->Close();
            EXPECT_TRUE(Eventually([&] { return SecondAlive.isNull(); }));
        }
        EXPECT_EQ(FrmPopup, nullptr);
    }
}

// The page view of a web engine's viewer.
QWebEnginePage* WebPage(THTMLViewer& Viewer) {
    // The view is looked for among everything inside the frame; a frame that holds none, as on the
    // text engine, gives null.
    auto* View = Viewer.Engine().Frame()->findChild<QWebEngineView*>();
    return View ? View->page() : nullptr;
}

TEST_P(PopupsOnEngines, APopupWhoseMeasurementNeverComesClosesWithoutShowing) {
    if (GetParam() != TEngineKind::Web) GTEST_SKIP() << "the text engine measures in the call";
    Book["note.htm"] = NotePage(3);
    const struct {
        const char* Name;
        bool Killed; // the page's process ends; otherwise the popup's bound passes first
    } Cases[] = {{"its page's process ended", true}, {"no answer within the bound", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const void* Before = ApplicationOnDeactivate().Data;
        TFrmPopup* Popup = NewPopup("note.htm");
        TShowWatch Watch(Popup->Widget());
        QPointer<QWidget> Alive = Popup->Widget();
        if (C.Killed) {
            QWebEnginePage* Page = WebPage(*Popup->pView);
            ASSERT_NE(Page, nullptr);
            bool Ended = false;
            // The popup's widget is the connection's context, so the connection ends with the
            // popup and cannot write to Ended after that.
            QObject::connect(Page, &QWebEnginePage::renderProcessTerminated, Popup->Widget(),
                             [&] { Ended = true; });
            // The number is 0 until the page has a process. The wait matters for the next line, as
            // kill with 0 sends the signal to the whole process group, these tests included.
            ASSERT_TRUE(Eventually([&] { return Page->renderProcessPid() > 0; }));
            ASSERT_EQ(kill(pid_t(Page->renderProcessPid()), SIGKILL), 0);
            ASSERT_TRUE(Eventually([&] { return Ended; }));
            // The engine says so itself: the popup does not wait out its bound.
            Popup->FMeasureBound = 600000;
        } else {
            // A bound of 0 runs out as soon as the loop gets to it, ahead of an answer that has to
            // come from the page's process.
            Popup->FMeasureBound = 0;
        }
        Popup->Show();
        EXPECT_TRUE(Eventually([&] { return Alive.isNull(); }));
        EXPECT_TRUE(Watch.Shown.empty()) << "it never appeared";
        EXPECT_EQ(FrmPopup, nullptr);
        EXPECT_EQ(ApplicationOnDeactivate().Data, Before) << "nothing hooked, nothing left";
        // The engine's late answer, if any, finds nothing to show.
        Eventually([] { return false; }, 300);
    }
}

// Where the heading "Target" stands from the top of the view, in pixels; none until known.
std::optional<int> TargetFromTop(THTMLViewer& Viewer) {
    if (THtmlBrowser* B = Viewer.Browser()) return BlockOffsetFromTop(*B, "Target");
    QWebEnginePage* Page = WebPage(Viewer);
    if (!Page) return std::nullopt;
    // The reader's own world: page scripts are off.
    static std::optional<int> Last;
    // Last is static so that an answer arriving after the wait gave up still has somewhere valid
    // to go. It is emptied here so that the value of an earlier call is not taken for this one's.
    Last.reset();
    // The rectangle is measured from the top of the view and not of the page: 0 is at the top
    // edge, and a heading scrolled past it gives a negative number.
    Page->runJavaScript("Math.round(document.getElementById('target').getBoundingClientRect().top)",
                        QWebEngineScript::ApplicationWorld,
                        [](const QVariant& V) { Last = V.toInt(); });
    Eventually([] { return Last.has_value(); });
    return Last;
}

TEST_P(PopupsOnEngines, OpenATallTopicAtItsAnchor) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    Book["note.htm"] =
        ("<html><body>" + PageAround("<a name=\"x\"></a><h2 id=\"target\">Target</h2>") +
         "</body></html>")
            .toUtf8();
    V->Widget()->hide();
    TFrmPopup* Popup = NewPopup("note.htm#x");
    Popup->Show();
    ASSERT_TRUE(Eventually([&] { return Popup->Widget()->isActiveWindow(); }));
    // The topic is taller than the screen, so the viewer gets all the height there is less the
    // shadow below it.
    EXPECT_EQ(Popup->pView->Height(), Screen.height() - Popup->FShadowSize)
        << "window and shadow end at the screen's bottom edge";
    EXPECT_TRUE(Eventually([&] {
        const std::optional<int> Top = TargetFromTop(*Popup->pView);
        // The anchor stands right before the heading, so the heading should be at the top of the
        // view. Up to 40 pixels leave room for its own margin, and 2 above the edge for rounding.
        return Top && *Top >= -2 && *Top < 40;
    })) << TargetFromTop(*Popup->pView).value_or(-99999);
}

struct TBarCase {
    const char* Name;
    TScrollStyle Bars;
    int Lines;
    // Whether a vertical bar is expected; it depends on the page's height alone, with the
    // horizontal bar allowed or not.
    bool Bar;
};

const TBarCase BarCases[] = {
    {"TallerThanTheView", ssBoth, 200, true},
    {"ShorterThanTheView", ssBoth, 2, false},
    {"TallerWithoutTheHorizontalBar", ssVertical, 200, true},
    {"ShorterWithoutTheHorizontalBar", ssVertical, 2, false},
};

TEST_P(PageEngines, ShowsTheVerticalBarWhenThePageIsTallerThanTheView) {
    const QColor Red(255, 0, 0);
    for (const TBarCase& C : BarCases) {
        SCOPED_TRACE(C.Name);
        QByteArray Html = "<html><body style=\"background:#ff0000\">";
        for (int I = 0; I < C.Lines; ++I)
            Html += "<p>tall</p>";
        Book["tall.htm"] = Html + "<p>end</p></body></html>";
        // Set before each load, so the page is laid out under the case's own setting and not the
        // last one's.
        Page().SetScrollBars(C.Bars);
        V->LoadFromFile("tall.htm");
        ASSERT_TRUE(Shows("end"));
        QFrame* Frame = Page().Engine().Frame();
        // The column just inside the frame's right edge, where a vertical bar would be, half way
        // down.
        const auto RightIsPage = [&] {
            const QImage Shot = Frame->grab().toImage();
            const int X = Shot.width() - Frame->frameWidth() - 4;
            return Shot.pixelColor(X, Shot.height() / 2) == Red;
        };
        // The page is red throughout, so red at the sample point means there is no bar. With Bar
        // true the wait ends once the sample is not red, with Bar false once it is.
        EXPECT_TRUE(Eventually([&] { return RightIsPage() != C.Bar; }));
        // Still so once the engine had time to change its mind.
        Eventually([] { return false; }, 300);
        EXPECT_EQ(RightIsPage(), !C.Bar);
        V->Clear();
    }
}

TEST_P(PageEngines, TabStepsThroughThePagesLinksAndReturnFollowsOne) {
    Book["links.htm"] = "<html><body><p id=\"top\"><a href=\"one.htm\">one</a></p><p>text</p>"
                        "<p><a href=\"two.htm\" target=\"main\">two</a></p>"
                        "<p><a href=\"three.htm\">three</a></p></body></html>";
    // Waited for by its anchors: a selection of the whole page would have Tab start after it.
    V->LoadFromFile("links.htm");
    ASSERT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("top") >= 0; }));
    QWidget* Keys = Page().Engine().FocusWidget();
    Keys->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Eventually([&] { return Keys->hasFocus(); }));
    const THtmlLink Expected[] = {{"one.htm", ""}, {"two.htm", "main"}, {"three.htm", ""}};
    for (const THtmlLink& Link : Expected) {
        SCOPED_TRACE(Link.URL.toStdString());
        Clicks.clear();
        // The widget with the focus is looked up for each key, as it may be one inside Keys. The
        // fixture's handler marks the click as handled, so the page stays and the next Tab goes on
        // from the link just followed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
        EXPECT_EQ(Clicks.back().URL, Link.URL);
        EXPECT_EQ(Clicks.back().Target, Link.Target);
    }
}

// A page inside the page: the book's through the requests, outside ones refused; the text engine
// shows none but keeps the text around it.
TEST_P(PageEngines, ShowsAnInnerPageOfTheBookAndNothingFromOutside) {
    QTcpServer Outside;
    ASSERT_TRUE(Outside.listen(QHostAddress::LocalHost));
    const QColor Green(0, 160, 0);
    Book["dir/page.htm"] =
        QStringLiteral("<html><body><p>Before</p>"
                       "<iframe src=\"sub/inner.htm\" style=\"border:0;width:400px;height:200px\">"
                       "</iframe><iframe src=\"http://127.0.0.1:%1/leak.htm\"></iframe>"
                       "<p id=\"after\">After</p></body></html>")
            .arg(Outside.serverPort())
            .toUtf8();
    // The inner page writes dot.png and lies in sub, so the request must be img:sub/dot.png. The
    // outer page's folder dir does not come into it, just as it does not for the outer page's own
    // names.
    Book["sub/inner.htm"] = "<html><body style=\"background:#00a000\"><p>Inner</p>"
                            "<img src=\"dot.png\"></body></html>";
    Book["sub/dot.png"] = PictureBytes("PNG");
    // Waited for by its anchors and colours: a selection would tint the inner page.
    V->LoadFromFile("dir/page.htm");
    ASSERT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("after") >= 0; }));
    if (GetParam() == TEngineKind::Web) {
        EXPECT_TRUE(Requests.contains("sub/inner.htm")) << Requests.join(", ").toStdString();
        // The inner page's own names are relative to its folder, named as the outer page would.
        EXPECT_TRUE(Eventually([&] { return Requests.contains("img:sub/dot.png"); }))
            << Requests.join(", ").toStdString();
        EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Green); }));
    } else {
        EXPECT_FALSE(ShowsColour(Page(), Green));
    }
    // These come last because they select the page, which would change the colours looked at
    // above.
    EXPECT_TRUE(Shows("Before"));
    EXPECT_TRUE(Shows("After"));
    Eventually([] { return false; }, 200);
    EXPECT_FALSE(Outside.hasPendingConnections());
}

TEST_P(PageEngines, GivesAnInnerPageTheViewersLinkColour) {
    if (GetParam() == TEngineKind::Text) GTEST_SKIP() << "the text engine shows no inner pages";
    const QColor Normal(0, 0, 192);
    V->SetDefHotSpotColor(TColor(0x00C00000));
    Book["page.htm"] = "<html><body><iframe src=\"inner.htm\" "
                       "style=\"border:0;width:500px;height:200px;display:block\"></iframe>"
                       "<p>After</p></body></html>";
    Book["inner.htm"] = "<html><body><p style=\"margin:0;font-size:40px\">"
                        "<a href=\"next.htm\">GOGOGOGO</a></p></body></html>";
    // Waited for by its colours alone: a selection would colour the text its own way.
    V->LoadFromFile("page.htm");
    // The colour has to be on the inner page, as the outer page has no link of its own.
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Normal); }));
}

TEST_P(PageEngines, ReportsALinkOfAnInnerPageAsTheOuterPageNamesIt) {
    if (GetParam() == TEngineKind::Text) GTEST_SKIP() << "the text engine shows no inner pages";
    Book["dir/page.htm"] = "<html><body><iframe src=\"sub/inner.htm\" "
                           "style=\"border:0;width:500px;height:200px;display:block\"></iframe>"
                           "<p>After</p></body></html>";
    Book["sub/inner.htm"] = "<html><body><p style=\"margin:0;font-size:40px\">"
                            "<a href=\"next.htm\" target=\"main\">GOGOGOGO</a></p></body></html>";
    V->LoadFromFile("dir/page.htm");
    ASSERT_TRUE(Shows("After"));
    // Shows waits for the outer page's text, which says nothing about the inner one. Its request
    // is waited for here, and the short wait that follows gives it time to be laid out before the
    // click.
    ASSERT_TRUE(Eventually([&] { return Requests.contains("sub/inner.htm"); }));
    // Inside the inner page's link, which is inside the outer page's margins.
    Eventually([] { return false; }, 300);
    // Two default page margins of 8 pixels, the outer page's and the inner one's, put the link at
    // (16, 16), so this point is 34 to the right of and 22 below its corner.
    ClickAt({50, 38});
    ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
    // The inner page writes next.htm and lies in sub, so the viewer is told sub/next.htm, the name
    // by which the outer page would reach it.
    EXPECT_EQ(Clicks[0].URL, "sub/next.htm");
    EXPECT_EQ(Clicks[0].Target, "main");
}

// A link of an inner page to its own anchor moves that page and tells the viewer nothing; a link
// of the outer page clicked after it is the one click reported.
TEST_P(PageEngines, LeavesAnInnerPagesOwnAnchorToThatPage) {
    if (GetParam() == TEngineKind::Text) GTEST_SKIP() << "the text engine shows no inner pages";
    Book["page.htm"] = "<html><body style=\"margin:0\"><iframe src=\"inner.htm\" "
                       "style=\"border:0;width:500px;height:100px;display:block\"></iframe>"
                       "<p style=\"margin:0;font-size:40px\"><a href=\"next.htm\">NEXT</a></p>"
                       "</body></html>";
    QByteArray Lines;
    // The lines make the inner page much taller than its 100 pixels, so going to the anchor is a
    // real scroll within it.
    for (int I = 0; I < 60; ++I)
        Lines += "<p>line</p>";
    Book["inner.htm"] = "<html><body style=\"margin:0\"><p style=\"margin:0;font-size:40px\">"
                        "<a href=\"#down\">DOWN</a></p>" +
                        Lines + "<p id=\"down\">down</p></body></html>";
    V->LoadFromFile("page.htm");
    ASSERT_TRUE(Shows("NEXT"));
    ASSERT_TRUE(Eventually([&] { return Requests.contains("inner.htm"); }));
    Eventually([] { return false; }, 300);
    ClickAt({30, 20});
    // The inner page takes the first 100 pixels, so y 20 is in its DOWN link and y 125 is 25 below
    // it, in the outer page's NEXT.
    ClickAt({30, 125});
    ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
    // Time for a report of the anchor to come after all.
    Eventually([] { return false; }, 500);
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0].URL, "next.htm");
}

TEST_P(PageEngines, SetsCodeInTheSizeOfTheText) {
    // Ten lines of code and ten of text, each block's height from the anchor after it.
    QByteArray Lines;
    // The text's lines end in br elements and the code's in line breaks, which a pre block keeps,
    // so both blocks have ten lines of the same letters and differ only in how the engine sets
    // them.
    for (int I = 0; I < 10; ++I)
        Lines += "MMMM<br>";
    Book["code.htm"] = "<html><body><div id=\"text\">" + Lines + "</div><pre id=\"code\">" +
                       QByteArray("MMMM\n").repeated(10) + "</pre><p id=\"end\">end</p>" +
                       "</body></html>";
    V->SetDefFontSize(16);
    V->LoadFromFile("code.htm");
    ASSERT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("end") >= 0; }));
    const int Text =
        Page().Engine().AnchorPosition("code") - Page().Engine().AnchorPosition("text");
    const int Code = Page().Engine().AnchorPosition("end") - Page().Engine().AnchorPosition("code");
    // For text 200 high the code must be between 170 and 250. Browsers by default set code at 13
    // pixels beside text of 16, about 81 percent, which falls below the lower limit; the room
    // above allows for the lines of another font.
    EXPECT_GT(Code, Text * 85 / 100) << Text << " " << Code;
    EXPECT_LT(Code, Text * 125 / 100) << Text << " " << Code;
}

TEST_P(PageEngines, ReportsNoLinkUnderTheMouseForTheLinkTabReaches) {
    QStringList Covered;
    V->FOnHotSpotTargetCovered = [&](TObject*, const QString&, const QString& URL) {
        Covered << URL;
    };
    Book["links.htm"] = "<html><body><p id=\"top\"><a href=\"one.htm\">one</a></p>"
                        "<p><a href=\"two.htm\">two</a></p></body></html>";
    V->LoadFromFile("links.htm");
    ASSERT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("top") >= 0; }));
    QWidget* Keys = Page().Engine().FocusWidget();
    Keys->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Eventually([&] { return Keys->hasFocus(); }));
    for (int I = 0; I < 2; ++I)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Time for the engine's report of the focused link to arrive.
    Eventually([] { return false; }, 500);
    // The two addresses are looked for, and not an empty list, because reports with an empty
    // address are allowed here.
    EXPECT_FALSE(Covered.contains("one.htm") || Covered.contains("two.htm"))
        << Covered.join(", ").toStdString();
    EXPECT_FALSE(Page().Engine().LinkCovered());
}

// Where ink is on a printed sheet, in millimetres from its top left corner.
struct TInk {
    // A sheet that could not be read keeps -1 here, which is below the test's lower limits, so it
    // fails and does not pass for a sheet without margins.
    double Left = -1, Top = -1;
    bool Foot = false;
};

// Draws the first page small and looks at it dot by dot: dark dots in the lower right, where the
// sheet's number goes, set Foot, and all the others move Left and Top towards the edges.
TInk InkOf(const QString& Pdf) {
    QPdfDocument Document;
    if (Document.load(Pdf) != QPdfDocument::Error::None || Document.pageCount() < 1) return {};
    const QSizeF Points = Document.pagePointSize(0);
    // Two pixels to the millimetre; the sheet's paper is left transparent.
    const double PerMm = 2;
    // Points are 72 to the inch and an inch is 25.4 millimetres, so an A4 page, 595 points wide,
    // is 210 millimetres and is drawn 420 pixels wide.
    const QImage Sheet = Document.render(0, (Points / 72 * 25.4 * PerMm).toSize());
    TInk Ink;
    // Both start at the far edges, so the first ink found is always nearer. A blank sheet leaves
    // them there, far above the test's upper limits.
    int Left = Sheet.width(), Top = Sheet.height();
    // The band runs from 40 to 15 millimetres above the sheet's lower edge. On A4, 594 pixels high
    // at this scale, that is rows 514 to 563.
    const int FootTop = Sheet.height() - int(40 * PerMm),
              FootBottom = Sheet.height() - int(15 * PerMm);
    // Transparent paper has the value 0, which reads as black, so a dot counts as ink only if it
    // is both opaque and dark.
    for (int Y = 0; Y < Sheet.height(); ++Y)
        for (int X = 0; X < Sheet.width(); ++X)
            if (const QRgb P = Sheet.pixel(X, Y); qAlpha(P) > 128 && qGray(P) < 128) {
                if (Y >= FootTop && Y < FootBottom && X > Sheet.width() / 2) {
                    Ink.Foot = true;
                    // Ink of the number is left out of Left and Top, which are to tell where the
                    // text begins.
                    continue;
                }
                Left = std::min(Left, X), Top = std::min(Top, Y);
            }
    Ink.Left = Left / PerMm, Ink.Top = Top / PerMm;
    return Ink;
}

TEST_P(PageEngines, PrintsInTheSameMarginsWithTheSheetsNumber) {
    QByteArray Long = "<html><body>";
    for (int I = 0; I < 200; ++I)
        Long += "<p>Printed line</p>";
    Book["long.htm"] = Long + "</body></html>";
    V->LoadFromFile("long.htm");
    // The height is waited for and not the text, so nothing is selected when the page is printed.
    ASSERT_TRUE(Eventually([&] { return Page().DocumentHeight() > 1000; }));
    QTemporaryDir Dir;
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Dir.filePath("out.pdf"));
    // The size is fixed so that the sheet does not depend on the default printer settings of the
    // machine.
    Printer.setPageSize(QPageSize(QPageSize::A4));
    V->Print(1, 1, Printer);
    const TInk Ink = InkOf(Dir.filePath("out.pdf"));
    // The viewer's margins are 2 cm; the text begins 2 cm inside them, where the engine's own
    // margin around the page's text adds a few millimetres at most.
    EXPECT_GT(Ink.Left, 39) << Ink.Left;
    EXPECT_LT(Ink.Left, 46) << Ink.Left;
    EXPECT_GT(Ink.Top, 39) << Ink.Top;
    EXPECT_LT(Ink.Top, 46) << Ink.Top;
    EXPECT_TRUE(Ink.Foot);
}

TEST_P(PageEngines, ShowsTheSelectionInTheDesktopsColoursWithOrWithoutTheFocus) {
    // The active window's colour is taken for both checks. Many desktops have a paler one for a
    // selection without the focus, and the page is expected not to change to it.
    const QColor Highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    Book["page.htm"] = "<html><body><p style=\"font-size:40px\">Selected words</p></body></html>";
    V->LoadFromFile("page.htm");
    QWidget* Keys = Page().Engine().FocusWidget();
    Keys->setFocus();
    // Shows leaves the page's text selected, and that selection is what the colour checks look at.
    ASSERT_TRUE(Shows("Selected words"));
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Highlight); }));
    Keys->clearFocus();
    // The engine repaints a little after the focus has gone.
    Eventually([] { return false; }, 300);
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Highlight); }));
}

} // namespace
