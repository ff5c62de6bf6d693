// The frame viewer's behaviour on both page engines: loading a page, pictures and sheets through
// the request events and nothing from outside, link clicks with address and target as written,
// anchors, selection and copying. The web engine works asynchronously, so each check waits for
// what it expects (a bound, not a measure); the text engine has it at once.
#include "platform/viewer/FramView.h"

#include "platform/viewer/FindBar.h"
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
#include <QPrinter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <map>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Qt's web engine frees some of its own objects with a sized delete of another size, inside the
// engine's library, which the sanitizer cannot tell from ours; every other check stays on.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
#endif

namespace {

// The plugin is loaded before the application object is made, as the reader does when the
// command line chooses it: Qt's web engine registers its schemes only then. Software rendering
// needs no screen or graphics device.
struct TWebPlugin {
    bool Built = false;
    QString Failure;
    TWebPlugin() {
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        const QString Path = QStringLiteral(QBV_WEBENGINE_PLUGIN);
        Built = QFileInfo::exists(Path);
        if (Built) Failure = LoadWebEnginePlugin(Path);
    }
};
const TWebPlugin& WebPlugin() {
    static const TWebPlugin Plugin;
    return Plugin;
}
const bool PluginLoadedEarly = WebPlugin().Built;

// Runs the event loop until Done holds, within a bound. The loop runs throughout: the web
// engine's work arrives as events, and a wait that sleeps between looks would hold it up.
bool Eventually(const std::function<bool()>& Done, int BoundMs = 15000) {
    if (Done()) return true;
    QEventLoop Loop;
    QTimer Look, Bound;
    QObject::connect(&Look, &QTimer::timeout, &Loop, [&] {
        if (Done()) Loop.quit();
    });
    QObject::connect(&Bound, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Look.start(5);
    Bound.start(BoundMs);
    Loop.exec();
    return Done();
}

class PageEngines : public testing::TestWithParam<TEngineKind> {
protected:
    void SetUp() override {
        if (GetParam() == TEngineKind::Web) {
            if (!WebPlugin().Built) GTEST_SKIP() << "the web engine's plugin was not built";
            ASSERT_EQ(WebPlugin().Failure, QString());
        }
        ASSERT_EQ(ChoosePageEngine(GetParam()), GetParam());
        V = std::make_unique<TFrameViewer>(nullptr);
        ShowAlone(V->Widget(), {600, 400});
        V->FOnStreamRequest = [this](TObject*, const QString& Src, TMemoryStream*& S) {
            Requests << Src;
            S = Serve(Src);
        };
        V->FOnImageRequest = [this](TObject*, const QString& Src, TMemoryStream*& S) {
            Requests << "img:" + Src;
            S = Serve(Src);
        };
        V->FOnHotSpotTargetClick = [this](TObject*, const QString& Target, const QString& URL,
                                          bool& Handled) {
            Clicks.push_back({URL, Target});
            Handled = true;
        };
    }
    void TearDown() override {
        V.reset();
        ChoosePageEngine(TEngineKind::Text);
    }
    TMemoryStream* Serve(const QString& Name) {
        Buffer.Clear();
        auto It = Book.find(Name.toLower());
        if (It == Book.end()) return nullptr;
        Buffer.Write(It->second.constData(), It->second.size());
        return &Buffer;
    }
    THTMLViewer& Page() { return *V->ActiveViewer(); }
    // The page's whole text, once it holds Expected.
    bool Shows(const QString& Expected) {
        return Eventually([&] {
            Page().SelectAll();
            return Page().SelText().contains(Expected);
        });
    }
    // A left click at a point of the page area, on whatever widget draws the page there.
    void ClickAt(QPoint P) {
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
                             return Info.param == TEngineKind::Web ? "Web" : "Text";
                         });

TEST_P(PageEngines, ViewersAreOnTheEngineInForceAndPopupsOnTheTextEngine) {
    const THTMLViewer Viewer(nullptr);
    EXPECT_EQ(Viewer.Browser() == nullptr, GetParam() == TEngineKind::Web);
    const TPopupViewer Popup(nullptr);
    EXPECT_NE(Popup.Browser(), nullptr);
}

TEST_P(PageEngines, ShowsThePageOfTheRequest) {
    Book["dir/page.htm"] = "<html><head><title>The title</title></head>"
                           "<body><p>Hello <b>world</b></p></body></html>";
    V->LoadFromFile("dir/page.htm");
    EXPECT_TRUE(Shows("Hello world"));
    EXPECT_TRUE(Eventually([&] { return Page().DocumentHeight() > 0; }));
    EXPECT_EQ(V->CurrentFile(), "dir/page.htm");
    EXPECT_TRUE(Requests.contains("dir/page.htm"));
}

TEST_P(PageEngines, AsksForPicturesAndSheetsAsWrittenAndNothingOutside) {
    // Anything that reaches this server came from outside the book.
    QTcpServer Outside;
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
    EXPECT_TRUE(Eventually([&] { return Requests.contains("img:pics/dot.png"); }))
        << Requests.join(", ").toStdString();
    EXPECT_TRUE(Requests.contains("look.css")) << Requests.join(", ").toStdString();
    // Every request of the page has been answered once the book's picture was asked for; a
    // connection from the page would be waiting by now.
    Eventually([] { return false; }, 200);
    EXPECT_FALSE(Outside.hasPendingConnections());
}

TEST_P(PageEngines, AsksForASheetsPicturesAsTheSheetWroteThem) {
    // Names in a book's sheet are the book's, as in its pages: not relative to the sheet's folder.
    Book["dir/page.htm"] = "<html><head><link rel=stylesheet href=\"css/look.css\"></head>"
                           "<body><p>Sheet pictures</p></body></html>";
    Book["css/look.css"] = "body { background-image: url(\"pics/dot.png\") }";
    Book["pics/dot.png"] = PictureBytes("PNG");
    V->LoadFromFile("dir/page.htm");
    ASSERT_TRUE(Shows("Sheet pictures"));
    EXPECT_TRUE(Eventually([&] { return Requests.contains("img:pics/dot.png"); }))
        << Requests.join(", ").toStdString();
}

struct TLinkCase {
    const char* Name;
    // The link's attributes as the page writes them, and the page's <base> element if any.
    const char* Attributes;
    const char* Base;
    THtmlLink Expected;
};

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
        ASSERT_EQ(Clicks.size(), 1u);
        EXPECT_EQ(Clicks[0].URL, C.Expected.URL);
        EXPECT_EQ(Clicks[0].Target, C.Expected.Target);
        V->Clear();
    }
}

QByteArray LongPage() {
    QByteArray Html = "<html><body><p id=\"top\">Top</p>";
    for (int I = 0; I < 120; ++I)
        Html += "<p>Line " + QByteArray::number(I) + "</p>";
    return Html + "<p><a name=\"far\">Far</a> away</p><p>End</p></body></html>";
}

TEST_P(PageEngines, MovesToTheAnchorOfTheNameAndBack) {
    Book["long.htm"] = LongPage();
    V->LoadFromFile("long.htm#far");
    ASSERT_TRUE(Shows("Far away"));
    EXPECT_TRUE(Eventually([&] { return Page().VScrollBarPosition() > 1000; }))
        << Page().VScrollBarPosition();
    EXPECT_TRUE(Eventually([&] { return Page().Engine().AnchorPosition("far") >= 0; }));
    EXPECT_EQ(Page().Engine().AnchorPosition("nowhere"), -1);
    EXPECT_TRUE(Page().PositionTo("top"));
    EXPECT_TRUE(Eventually([&] { return Page().VScrollBarPosition() < 100; }))
        << Page().VScrollBarPosition();
    EXPECT_FALSE(Page().PositionTo("nowhere"));
}

TEST_P(PageEngines, FindsThroughTheFindBarThatTheKeysOpen) {
    Book["page.htm"] = "<html><body><p>apple banana Apple cherry apple</p></body></html>";
    V->LoadFromFile("page.htm");
    ASSERT_TRUE(Shows("cherry"));
    // The keys reach the viewer from whatever widget of the engine has them.
    QFrame* Frame = Page().Engine().Frame();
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
    Bar.FindNext(true);
    EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "1 of 3"; }))
        << Bar.Status()->text().toStdString();
    QTest::keyClicks(Bar.Edit(), "x");
    EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "Not found"; }))
        << Bar.Status()->text().toStdString();
}

TEST_P(PageEngines, ReportsTheLinkUnderTheMouseAsWritten) {
    QStringList Covered;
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
        ASSERT_TRUE(Eventually([&] { return !Covered.empty() && !Covered.back().URL.isEmpty(); }));
        EXPECT_EQ(Covered.back().URL, C.Expected.URL);
        EXPECT_EQ(Covered.back().Target, C.Expected.Target);
        QTest::mouseMove(Surface, Surface->mapFrom(Frame, QPoint(40, 150)));
        ASSERT_TRUE(Eventually([&] { return Covered.back().URL.isEmpty(); }));
        V->Clear();
    }
}

// Whether the page shows text in Colour: glyphs of a large font have many pixels of it exactly.
bool ShowsColour(THTMLViewer& Page, QColor Colour) {
    const QImage Shot = Page.Engine().Frame()->grab().toImage();
    int Count = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X)
            Count += Shot.pixelColor(X, Y) == Colour;
    return Count > 20;
}

TEST_P(PageEngines, ColoursLinksAsTheViewerSaysAndFollowedOnesAsVisited) {
    const QColor Normal(0, 0, 192), Visited(0, 160, 0);
    V->SetDefHotSpotColor(TColor(0x00C00000));
    V->SetDefVisitedLinkColor(TColor(0x0000A000));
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
    V->GoBack();
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Visited); }));
    EXPECT_FALSE(ShowsColour(Page(), Normal));
}

TEST_P(PageEngines, ColoursLinksAsThePagesOwnSheetSays) {
    const QColor Normal(0, 0, 192), Page(0, 160, 0);
    V->SetDefHotSpotColor(TColor(0x00C00000));
    Book["a.htm"] = "<html><head><style>a { color: #00a000 }</style></head><body>"
                    "<p style=\"margin:0;font-size:40px\"><a href=\"b.htm\">GOGOGOGO</a></p>"
                    "</body></html>";
    V->LoadFromFile("a.htm");
    EXPECT_TRUE(Eventually([&] { return ShowsColour(this->Page(), Page); }));
    EXPECT_FALSE(ShowsColour(this->Page(), Normal));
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
    EXPECT_LT(Inner - One, 40) << One << " " << Inner;
    EXPECT_LT(Two - Inner, 40) << Inner << " " << Two;
}

// The pages of a PDF as Qt's printer writes them, by their page objects.
int PdfPages(const QByteArray& Pdf) {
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
    const auto Print = [&](int From, int To) {
        QPrinter Printer(QPrinter::HighResolution);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Dir.filePath("out.pdf"));
        V->Print(From, To, Printer);
        QFile F(Dir.filePath("out.pdf"));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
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
    ASSERT_TRUE(Eventually([&] { return Text(V->FindViewer("main")).contains("Start"); }));
    QFrame* Frame = Menu->Engine().Frame();
    QWidget* Surface = Frame->childAt({40, 28});
    ASSERT_NE(Surface, nullptr);
    QTest::mouseClick(Surface, Qt::LeftButton, {}, Surface->mapFrom(Frame, QPoint(40, 28)));
    EXPECT_TRUE(Eventually([&] { return V->FrameSource("main") == "next.htm"; }))
        << V->FrameSource("main").toStdString();
    EXPECT_TRUE(Eventually([&] { return Text(V->FindViewer("main")).contains("Next page"); }));
    EXPECT_EQ(V->FrameSource("menu"), "menu.htm");
}

TEST_P(PageEngines, CopiesTheSelectionThroughTheEffects) {
    TRecordingEffects Rec;
    TEffectsScope Scope(Rec);
    Book["page.htm"] = "<html><body><p>Copy me</p></body></html>";
    V->LoadFromFile("page.htm");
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
        if (Key == 'C' && Shift == SetOf({ssCtrl})) V->CopyToClipboard();
    };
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

QChar Lower(QChar C) {
    return C.toLower();
}

struct TWordsCase {
    const char* Name;
    QStringList Words;
    // What the find bar says once the words are marked; empty for a bar that stays closed.
    const char* Status;
};

const TWordsCase WordsCases[] = {
    // "ap" and "ple" are in paragraphs of their own: no word runs from one into the next.
    {"Found", {"apple", "pie"}, "1 of 3"},
    {"NoneOnThePage", {"plum"}, ""},
};

TEST_P(PageEngines, MarksTheWordsOfASearchAndStepsThroughThem) {
    const QColor Mark(255, 255, 0), Current(255, 150, 50);
    Book["page.htm"] = "<html><body style=\"font-size:40px\"><p>apple pie</p><p>ap</p>"
                       "<p>ple</p><p>Apple tart</p></body></html>";
    for (const TWordsCase& C : WordsCases) {
        SCOPED_TRACE(C.Name);
        V->LoadFromFile("page.htm");
        V->MarkWords(TPageWords{C.Words.join(u' '), C.Words, Lower});
        TFindBar& Bar = *V->FindBar();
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
        Bar.FindNext(true);
        Bar.FindNext(true);
        EXPECT_EQ(Bar.Status()->text(), "3 of 3");
        // Typing searches the typed text instead, the words' marks gone.
        QTest::keyClicks(Bar.Edit(), "x");
        EXPECT_TRUE(Eventually([&] { return Bar.Status()->text() == "Not found"; }))
            << Bar.Status()->text().toStdString();
        EXPECT_TRUE(Eventually([&] { return !ShowsColour(Page(), Mark); }));
        Bar.Close();
    }
}

TEST_P(PageEngines, NamesEachFramesWidgetThatTabTakesTo) {
    Book["help.htm"] = "<html><frameset cols=\"200,*\"><frame name=\"menu\" src=\"menu.htm\">"
                       "<frame name=\"main\" src=\"start.htm\"></frameset></html>";
    Book["menu.htm"] = "<html><body><p>Menu</p></body></html>";
    Book["start.htm"] = "<html><body><p>Start</p></body></html>";
    V->LoadFromFile("help.htm");
    const QList<QWidget*> Pages = V->PageFocusWidgets();
    ASSERT_EQ(Pages.size(), 2);
    const char* const Frames[] = {"menu", "main"};
    for (int I = 0; I < 2; ++I) {
        SCOPED_TRACE(Frames[I]);
        QFrame* Frame = V->FindViewer(Frames[I])->Engine().Frame();
        QWidget* W = Pages[I];
        EXPECT_TRUE(W == Frame || Frame->isAncestorOf(W));
        EXPECT_TRUE(W->focusPolicy() & Qt::TabFocus) << W->focusPolicy();
        W->setFocus(Qt::TabFocusReason);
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
    Page().SetScrollBars(ssVertical);
    V->LoadFromFile("wide.htm");
    ASSERT_TRUE(Shows("wide"));
    QFrame* Frame = Page().Engine().Frame();
    // The row just above the frame's lower edge, where a horizontal bar would be.
    const auto BottomIsPage = [&] {
        const QImage Shot = Frame->grab().toImage();
        const int Y = Shot.height() - Frame->frameWidth() - 4;
        return Shot.pixelColor(Shot.width() / 2, Y) == Red;
    };
    EXPECT_TRUE(Eventually(BottomIsPage));
}

struct TBarCase {
    const char* Name;
    TScrollStyle Bars;
    int Lines;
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
    EXPECT_TRUE(Shows("Before"));
    EXPECT_TRUE(Shows("After"));
    Eventually([] { return false; }, 200);
    EXPECT_FALSE(Outside.hasPendingConnections());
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
    ASSERT_TRUE(Eventually([&] { return Requests.contains("sub/inner.htm"); }));
    // Inside the inner page's link, which is inside the outer page's margins.
    Eventually([] { return false; }, 300);
    ClickAt({50, 38});
    ASSERT_TRUE(Eventually([&] { return !Clicks.empty(); }));
    EXPECT_EQ(Clicks[0].URL, "sub/next.htm");
    EXPECT_EQ(Clicks[0].Target, "main");
}

TEST_P(PageEngines, SetsCodeInTheSizeOfTheText) {
    // Ten lines of code and ten of text, each block's height from the anchor after it.
    QByteArray Lines;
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
    EXPECT_FALSE(Covered.contains("one.htm") || Covered.contains("two.htm"))
        << Covered.join(", ").toStdString();
    EXPECT_FALSE(Page().Engine().LinkCovered());
}

// Where ink is on a printed sheet, in millimetres from its top left corner.
struct TInk {
    double Left = -1, Top = -1;
    bool Foot = false;
};

TInk InkOf(const QString& Pdf) {
    QPdfDocument Document;
    if (Document.load(Pdf) != QPdfDocument::Error::None || Document.pageCount() < 1) return {};
    const QSizeF Points = Document.pagePointSize(0);
    // Two pixels to the millimetre; the sheet's paper is left transparent.
    const double PerMm = 2;
    const QImage Sheet = Document.render(0, (Points / 72 * 25.4 * PerMm).toSize());
    TInk Ink;
    int Left = Sheet.width(), Top = Sheet.height();
    const int FootTop = Sheet.height() - int(40 * PerMm),
              FootBottom = Sheet.height() - int(15 * PerMm);
    for (int Y = 0; Y < Sheet.height(); ++Y)
        for (int X = 0; X < Sheet.width(); ++X)
            if (const QRgb P = Sheet.pixel(X, Y); qAlpha(P) > 128 && qGray(P) < 128) {
                if (Y >= FootTop && Y < FootBottom && X > Sheet.width() / 2) {
                    Ink.Foot = true;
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
    ASSERT_TRUE(Eventually([&] { return Page().DocumentHeight() > 1000; }));
    QTemporaryDir Dir;
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Dir.filePath("out.pdf"));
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
    const QColor Highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    Book["page.htm"] = "<html><body><p style=\"font-size:40px\">Selected words</p></body></html>";
    V->LoadFromFile("page.htm");
    QWidget* Keys = Page().Engine().FocusWidget();
    Keys->setFocus();
    ASSERT_TRUE(Shows("Selected words"));
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Highlight); }));
    Keys->clearFocus();
    // The engine repaints a little after the focus has gone.
    Eventually([] { return false; }, 300);
    EXPECT_TRUE(Eventually([&] { return ShowsColour(Page(), Highlight); }));
}

} // namespace
