// The popup topic window with a recording main window: its make-up, size and place, shadow,
// the ways it closes, what it hands back to the main window, and its lifetime beside other
// popups and its main window.
#include "popup/uQBViewPopup.h"

#include "platform/viewer/HtmlBrowser.h"
#include "tests/platform/ViewerFixtures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <map>

namespace {

// The main window as the popup sees it, recording what it is handed.
class TRecordingMain : public TPopupOwner {
public:
    // One record serves three lists: clicks and covers fill all the fields, while a picture
    // request leaves Target empty and keeps its SRC in URL.
    struct TCall {
        TObject* Sender;
        QString Target, URL;
    };

    void VIEWHotSpotTargetClick(TObject* Sender, const QString& Target, const QString& URL,
                                bool& Handled) override {
        Clicks.push_back({Sender, Target, URL});
        Handled = URL.startsWith("http:");
    }
    void VIEWHotSpotTargetCovered(TObject* Sender, const QString& Target,
                                  const QString& URL) override {
        Covers.push_back({Sender, Target, URL});
    }
    // Stream is left null for a picture that is not in Pictures. Otherwise it points at the member
    // Picture, which stays owned by this object and is overwritten by the next request that finds
    // its picture.
    void VIEWImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream) override {
        PictureRequests.push_back({Sender, QString(), SRC});
        Stream = nullptr;
        if (const auto It = Pictures.find(SRC); It != Pictures.end()) {
            Picture.Data() = It->second;
            Stream = &Picture;
        }
    }
    bool LoadTopic(const QString& Topic) override {
        Loaded.push_back(Topic);
        return true;
    }
    // The address of a member, so a test can recognise it as the Sender of a click.
    TObject* ActivePageViewer() override { return &PageViewer; }

    std::vector<TCall> Clicks, Covers, PictureRequests;
    QStringList Loaded;
    std::map<QString, QByteArray> Pictures;
    TMemoryStream Picture;
    TComponent PageViewer{nullptr}; // stands for the main page's active page viewer
};

// A popup of Main showing Page, as the main window makes one before it shows it.
TFrmPopup* NewPopup(TPopupOwner& Main, const QString& Page, const QString& Reference = "note.htm") {
    // Made with new and not deleted by the tests: a popup frees itself after closing, and one
    // still open goes with Main. Main must therefore outlive each use of the returned pointer.
    auto* Popup = new TFrmPopup(Main);
    // The global names the popup made last; the tests expect it to be null again once the popups
    // are gone.
    FrmPopup = Popup;
    // Loading already asks Main for the page's pictures, so a test has to fill Main.Pictures
    // before it calls this. A "#x" at the end of Reference names the anchor to open at.
    Popup->pView->LoadFromString(Page, Reference);
    return Popup;
}

// Shows Popup and waits until it is the active window, its shadow drawn.
void ShowActive(TFrmPopup& Popup) {
    Popup.Show();
    // A failed wait is reported but does not stop the caller, since this is a separate function
    // and the expectation is not fatal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Popup.Widget()->isActiveWindow(); }));
}

// Waits until the event loop has freed the popup whose widget Alive watched.
bool Freed(const QPointer<QWidget>& Alive) {
    // The QPointer turns null by itself when the widget is destroyed, so it can be asked after the
    // TFrmPopup pointer has gone stale. False means the widget outlived the wait.
    return QTest::qWaitFor([&] { return Alive.isNull(); });
}

// The test's own application deactivation handler, in place for the test's duration.
class TDeactivationSentinel {
public:
    // Keeps the handler found at construction and installs one whose Data is this object, which is
    // how InPlace recognises it. Declare it before the popups, so that theirs are hooked over it
    // and are gone before it is.
    TDeactivationSentinel() : FSaved(ApplicationOnDeactivate()) {
        SetApplicationOnDeactivate({[this](TObject*) { ++Calls; }, this});
    }
    // The installed handler captured this, so it must not stay behind once the object is gone.
    ~TDeactivationSentinel() { SetApplicationOnDeactivate(FSaved); }
    bool InPlace() const { return ApplicationOnDeactivate().Data == this; }
    int Calls = 0;

private:
    TNotifyMethod FSaved;
};

// As the platform reports another program taking the activation, and then giving it back.
void DeactivateApplication() {
    // The signals are emitted by hand, so the handlers run while the real application state and
    // the active window stay as they were. The pair counts as one deactivation: the tests expect
    // one call of the sentinel for it.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

// A screen that the test paints itself, for as long as it lives; a null image for none.
class TKnownScreen {
public:
    explicit TKnownScreen(bool Readable) {
        // Readable is captured by value because the function is kept and called after the
        // constructor has returned.
        SetScreenGrab([Readable](const QRect& Area) {
            if (!Readable) return QImage();
            QImage Image(Area.size(), QImage::Format_RGB32);
            // Colours follow from screen coordinates, not from the position within Area, so any
            // two grabs agree where they overlap. Screen point (40, 60) gives red 280 & 255 = 24
            // and green 300 & 255 = 44.
            for (int Y = 0; Y < Area.height(); ++Y)
                for (int X = 0; X < Area.width(); ++X)
                    Image.setPixel(X, Y, Beneath(Area.topLeft() + QPoint(X, Y)));
            return Image;
        });
    }
    ~TKnownScreen() { SetScreenGrab({}); }
    // What the screen shows at P.
    static QRgb Beneath(QPoint P) { return qRgb((P.x() * 7) & 255, (P.y() * 5) & 255, 90); }
};

// Clicks the link whose text is Text, with the mouse, as a person would.
void ClickLink(THTMLViewer& View, const QString& Text) {
    QTextBrowser& B = *View.Browser();
    // One position past the start of the text, so the click lands within the link rather than on
    // its leading edge.
    QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, PointAt(B, PositionOf(B, Text) + 1));
}

// One link that TRecordingMain leaves unhandled and one that it reports as handled.
const QString Links = "<p><a href=\"b.htm\">to b</a> and <a href=\"http://x.org/\">web</a></p>";

TEST(Popup, ItsDescriptionIsScaledToTheScreenAndBindsEveryHandler) {
    TRecordingMain Main;
    // On the stack, unlike the popups of NewPopup, because it is neither shown nor closed here and
    // so does not free itself. It is declared after Main and therefore destroyed before it.
    TFrmPopup Popup(Main);
    // The offscreen screen has 96 pixels per inch; the design's 212 x 118 were drawn at 120.
    ASSERT_EQ(ScreenPixelsPerInch(), 96);
    // 212 * 96 / 120 = 169.6 rounds to 170, and 118 * 96 / 120 = 94.4 rounds to 94.
    EXPECT_EQ(Popup.ClientWidth(), 170);
    EXPECT_EQ(Popup.ClientHeight(), 94);
    EXPECT_EQ(Popup.Font()->Height(), -10);
    EXPECT_EQ(Popup.Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(Popup.BorderStyle(), bsNone);
    EXPECT_EQ(Popup.FormStyle(), fsStayOnTop);
    EXPECT_EQ(Popup.Color(), clWhite);
    EXPECT_TRUE(Popup.KeyPreview());
    EXPECT_EQ(Popup.Name(), "FrmPopup");
    const struct {
        const char* Event;
        bool Bound;
    } Events[] = {
        {"OnCreate", bool(Popup.FOnCreate)},     {"OnShow", bool(Popup.FOnShow)},
        {"OnActivate", bool(Popup.FOnActivate)}, {"OnDeactivate", bool(Popup.FOnDeactivate)},
        {"OnKeyDown", bool(Popup.FOnKeyDown)},   {"OnClose", bool(Popup.FOnClose)},
        {"OnDestroy", bool(Popup.FOnDestroy)},
    };
    for (const auto& E : Events) {
        SCOPED_TRACE(E.Event);
        EXPECT_TRUE(E.Bound);
    }
    // The creation handler ran from the description's OnCreate.
    EXPECT_EQ(Popup.Brush()->Style(), bsClear);
    EXPECT_EQ(Popup.FShadowSize, 6);
    EXPECT_FALSE(Popup.FCenter);
    ASSERT_NE(Popup.pView, nullptr);
    // The viewer's size before any topic is measured; CalcPopupSize later stretches it over the
    // whole window.
    EXPECT_EQ(
        QRect(Popup.pView->Left(), Popup.pView->Top(), Popup.pView->Width(), Popup.pView->Height()),
        QRect(0, 0, 100, 20));
    EXPECT_EQ(Popup.pView->ScrollBars(), ssBoth);
    EXPECT_EQ(Popup.pView->BorderStyle(), htSingle);
    EXPECT_TRUE(Popup.pView->NoSelect());
    EXPECT_EQ(Popup.pView->DefBackground(), clWhite);
}

// CalcPopupSize is given the mouse and the screen as arguments and the popups are not shown, so
// the results do not hang on the real pointer or the real screen.
TEST(Popup, SizesAndPlacesItselfOnTheScreen) {
    const QRect Screen(0, 0, 1024, 768);
    // Has to equal the FShadowSize that the creation handler sets. As a constant it can be used in
    // the lambdas below without being captured.
    const int S = 6;
    const QString Short = "<p>A short note.</p>";
    const QString Tall = PageAround("<a name=\"x\"></a><h2>Target</h2>");
    const QString Wide = "<p><img src=\"wide.png\"></p><p>Under the picture</p>";
    struct TPlaced {
        int X, Y, W, H;
    };
    const struct {
        const char* Name;
        QString Page;
        bool Center;
        QPoint Mouse;
        QRect Screen;
        std::function<void(const TPlaced&)> Check;
    } Cases[] = {
        {"a short topic becomes a fifth of the screen wide, under the mouse",
         Short,
         false,
         {500, 300},
         Screen,
         [](const TPlaced& P) {
             // 1024 / 5 is 204 in whole pixels. The window is centred on the mouse, 500 - 102 =
             // 398, and its top lies 10 pixels below it. With the mouse at 1019 the same sum gives
             // 917, and 917 + 204 + 6 passes 1024, so there the window is moved left until its
             // shadow ends at the edge.
             EXPECT_EQ(P.W, 204);
             EXPECT_EQ(P.X, 500 - 204 / 2);
             EXPECT_EQ(P.Y, 310);
         }},
        {"a picture wider than the screen widens it as far as the screen allows",
         Wide,
         false,
         {500, 300},
         Screen,
         [](const TPlaced& P) {
             // The widest width allowed is 1024 - 6 - 1 = 1017. Steps of 25 from 204 reach 1004,
             // and the next, 1029, would be too wide, so the result lies less than one step below
             // the limit.
             EXPECT_LE(P.W, 1024 - S - 1);
             EXPECT_GT(P.W, 1024 - S - 1 - 25);
         }},
        {"the mouse 5 pixels from the right edge",
         Short,
         false,
         {1019, 300},
         Screen,
         [](const TPlaced& P) { EXPECT_EQ(P.X + P.W + S, 1024); }},
        {"the mouse near the bottom",
         Short,
         false,
         {500, 760},
         Screen,
         [](const TPlaced& P) {
             // Ten pixels below the mouse would be 770, already off the screen, so the window
             // moves up until its shadow ends at the bottom edge and thereby comes to lie above
             // the mouse position.
             EXPECT_EQ(P.Y + P.H + S, 768);
             EXPECT_LT(P.Y, 760);
         }},
        {"the mouse in the top left corner",
         Short,
         false,
         {0, 0},
         Screen,
         [](const TPlaced& P) {
             // Centring on the mouse would give 0 - 102, which is held at the screen's left edge;
             // the distance of 10 below the mouse needs no correction.
             EXPECT_EQ(P.X, 0);
             EXPECT_EQ(P.Y, 10);
         }},
        {"centred",
         Short,
         true,
         {0, 0},
         Screen,
         [](const TPlaced& P) {
             // Window and shadow are centred as one: a width of 204 gives (1024 - 204 - 6) / 2 =
             // 407.
             EXPECT_EQ(P.X, (1024 - P.W - S) / 2);
             EXPECT_EQ(P.Y, (768 - P.H - S) / 2);
         }},
        {"centred and taller than the screen",
         Tall,
         true,
         {0, 0},
         Screen,
         [](const TPlaced& P) {
             // For a window taller than the screen the centring sum is negative, so the top is
             // held at 0 and the start of the topic stays in view.
             EXPECT_EQ(P.Y, 0);
             EXPECT_GT(P.H, 768) << "cut off at the bottom";
         }},
        {"on a second screen right of the first",
         Short,
         false,
         {1024 + 500, 300},
         QRect(1024, 0, 1024, 768),
         [](const TPlaced& P) {
             // The edges and the width come from the screen passed in, not from the whole desktop:
             // the width is still 204, and X is 1524 - 102 = 1422.
             EXPECT_EQ(P.X, 1024 + 500 - 204 / 2);
             EXPECT_EQ(P.Y, 310);
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TRecordingMain Main;
        // Must be in place before NewPopup, which requests the pictures while loading. At 2000
        // pixels it is wider than the 1024 of the screen, which forces the widening.
        Main.Pictures["wide.png"] = PictureBytes("PNG", Qt::green, {2000, 40});
        TFrmPopup* Popup = NewPopup(Main, C.Page);
        // Set between creation and CalcPopupSize, which reads it to choose between centring and
        // placing under the mouse.
        Popup->FCenter = C.Center;
        Popup->CalcPopupSize(C.Mouse, C.Screen);
        const TPlaced P{Popup->Left(), Popup->Top(), Popup->Width(), Popup->Height()};
        C.Check(P);
        EXPECT_EQ(Popup->pView->ScrollBars(), ssNone);
        EXPECT_FALSE(Popup->pView->Browser()->horizontalScrollBar()->isVisible());
        EXPECT_EQ(QRect(Popup->pView->Left(), Popup->pView->Top(), Popup->pView->Width(),
                        Popup->pView->Height()),
                  QRect(0, 0, P.W, P.H));
        // The viewer's frame takes room above and below the text, hence twice its width; without
        // it the last line would not fit and the view could scroll.
        if (C.Page != Tall) {
            EXPECT_EQ(P.H,
                      Popup->pView->DocumentHeight() + 2 * Popup->pView->Browser()->frameWidth())
                << "the whole topic, without a vertical scroll bar";
        }
    }
}

// Every 25 pixels from First to Last.
std::vector<int> Every25(int First, int Last) {
    std::vector<int> Widths;
    // Both ends count: 275 to 375 gives 275, 300, 325, 350 and 375. A First above Last gives an
    // empty list.
    for (int W = First; W <= Last; W += 25)
        Widths.push_back(W);
    return Widths;
}

// The widths tried stop at SW - S - 1. From 250 on a screen of 400 the first is 275, as 250
// already exceeds the fifth of 80, and 375 is the last because 400 passes 393. At 1024 the limit
// is 1017: 993 + 25 = 1018 tries none, while 992 + 25 = 1017 just fits.
TEST(Popup, WidensInStepsFromAFifthOfTheScreenToJustShortOfItsRightEdge) {
    const struct {
        const char* Name;
        int From, SW, S;
        std::vector<int> Expected;
    } Cases[] = {
        {"the first step is a fifth of the screen", 170, 1024, 6, Every25(204, 1004)},
        {"a window already wider than a fifth steps by 25", 250, 400, 6, Every25(275, 375)},
        {"a window within 25 and the shadow of the edge tries none", 993, 1024, 6, {}},
        {"one pixel less tries one more, up to the edge less the shadow", 992, 1024, 6, {1017}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(PopupWidths(C.From, C.SW, C.S), C.Expected);
    }
}

TEST(Popup, OpensAtTheAnchorOfATopicTallerThanTheScreen) {
    // Show takes the real screen instead of one passed in, so the expected height has to be
    // derived from it.
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const QString Tall = PageAround("<a name=\"x\"></a><h2>Target</h2>");
    const QString Short = "<p>Top of the page</p><a name=\"x\"></a><h2>Target</h2><p>end</p>";
    // Only a tall topic with an anchor that exists is limited to the screen's height, because it
    // needs a scroll range to bring the anchor to the top. The others get the full height of their
    // page, even where that passes the bottom of the screen.
    const struct {
        const char* Name;
        QString Page, Reference;
        bool Scrolled;  // opened at the anchor rather than at the top
        bool WholePage; // as tall as the page, whatever the screen
    } Cases[] = {
        {"a tall topic opened at its anchor", Tall, "note.htm#x", true, false},
        {"a tall topic without an anchor", Tall, "note.htm", false, true},
        {"a tall topic at a name it lacks", Tall, "note.htm#nothere", false, true},
        {"a short topic at its anchor", Short, "note.htm#x", false, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TRecordingMain Main;
        TFrmPopup* Popup = NewPopup(Main, C.Page, C.Reference);
        Popup->Show();
        THtmlBrowser& B = *Popup->pView->Browser();
        // The viewer keeps the height it was given when the shadow grows the window.
        const int Height = Popup->pView->Height();
        if (C.WholePage) {
            EXPECT_EQ(Height, Popup->pView->DocumentHeight() + 2 * B.frameWidth());
        } else {
            EXPECT_EQ(Height, Screen.height() - Popup->FShadowSize)
                << "window and shadow end at the screen's bottom edge";
        }
        if (C.Scrolled) {
            EXPECT_GT(B.verticalScrollBar()->value(), 0);
            // The heading may miss the top edge by up to one line of text, which leaves room for
            // margins around the block.
            EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, B.fontMetrics().height());
        } else {
            EXPECT_EQ(B.verticalScrollBar()->value(), 0);
        }
    }
}

// The result is V * P / 100 with halves rounded up: 3 at 50 % is 1.5 and gives 2, 99 at 70 % is
// 69.3 and gives 69. 255 at 120 % would be 306 and is held at 255, so a shadow does not brighten
// what it covers.
TEST(PopupShadow, ShadeChannelRoundsHalvesUpAndCapsAtTheWholeValue) {
    const struct {
        int V, P, Shaded;
    } Cases[] = {
        {200, 60, 120},  {255, 60, 153}, {1, 50, 1},      {3, 50, 2},   {101, 90, 91},
        {255, 120, 255}, {0, 90, 0},     {255, 100, 255}, {99, 70, 69},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.V << " at " << C.P << " %");
        EXPECT_EQ(ShadeChannel(C.V, C.P), C.Shaded);
    }
}

// A strip beneath whose every pixel differs, so that a row taken for a column shows.
QImage KnownStrip(QSize Size) {
    QImage Image(Size, QImage::Format_RGB32);
    // The channels stay within a byte for the sizes used here: in a strip 50 wide red ends at 101
    // + 3 * 49 = 248. Widths above 52 would wrap it round and spoil the pattern.
    for (int R = 0; R < Size.height(); ++R)
        for (int C = 0; C < Size.width(); ++C)
            Image.setPixel(C, R, qRgb(101 + 3 * C, 51 + 2 * R, 251 - C - R));
    return Image;
}

TEST(PopupShadow, StripsDarkenWhatLiesBeneathByTheirPercentages) {
    const int S = 6, W = 50, H = 40;
    // The right strip starts S below the window's top, so it is S shorter than the window. The
    // bottom strip starts S from the left and runs S past the right edge, so it keeps the full
    // width W.
    const QImage RightBeneath = KnownStrip({S, H - S});
    const QImage BottomBeneath = KnownStrip({W, S});
    const QImage Right =
        ShadeBeneath(RightBeneath, [](int C, int R) { return RightShadowPercent(C, R, S); });
    const QImage Bottom =
        ShadeBeneath(BottomBeneath, [](int C, int R) { return BottomShadowPercent(C, R, W, S); });
    // The percentage is the brightness kept, so 60 is the darkest. From 60, the three outermost
    // lines add 10, 20 and 30 towards the edge, and the strip's ends do the same. Where both apply
    // they are summed: right (3, 2) is 60 + 10 + 10 = 80, and right (5, 0) would be 120 and is
    // capped at 100.
    const struct {
        const char* Name;
        bool InRight;
        int C, R, Percent;
    } Cases[] = {
        {"right: the column next to the window", true, 0, 10, 60},
        {"right: next to the window, top row", true, 0, 0, 90},
        {"right: next to the window, second row", true, 0, 1, 80},
        {"right: next to the window, third row", true, 0, 2, 70},
        {"right: the outermost column", true, 5, 10, 90},
        {"right: the second outermost column", true, 4, 10, 80},
        {"right: the third outermost column", true, 3, 10, 70},
        {"right: top row, second column", true, 1, 0, 90},
        {"right: top row, third column", true, 2, 0, 90},
        {"right: the outer top corner, capped", true, 5, 0, 100},
        {"right: where both terms meet", true, 3, 2, 80},
        {"bottom: its left end", false, 0, 0, 90},
        {"bottom: second from its left end", false, 1, 0, 80},
        {"bottom: third from its left end", false, 2, 0, 70},
        {"bottom: inside, next to the window", false, 25, 0, 60},
        {"bottom: its right end", false, W - 1, 0, 90},
        {"bottom: second from its right end", false, W - 2, 0, 80},
        {"bottom: third from its right end", false, W - 3, 0, 70},
        {"bottom: the outermost row", false, 25, S - 1, 90},
        {"bottom: the second outermost row", false, 25, S - 2, 80},
        {"bottom: the third outermost row", false, 25, S - 3, 70},
        {"bottom: its outer left corner, capped", false, 0, S - 1, 100},
        {"bottom: its outer right corner, capped", false, W - 1, S - 1, 100},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The expected colour goes through ShadeChannel, which has its own test above, so a
        // failure here points at the percentages or at columns and rows being exchanged.
        const QRgb Was = (Case.InRight ? RightBeneath : BottomBeneath).pixel(Case.C, Case.R);
        const QRgb Is = (Case.InRight ? Right : Bottom).pixel(Case.C, Case.R);
        EXPECT_EQ(Is, qRgb(ShadeChannel(qRed(Was), Case.Percent),
                           ShadeChannel(qGreen(Was), Case.Percent),
                           ShadeChannel(qBlue(Was), Case.Percent)));
    }
}

// The veil is the way to a shadow when the screen cannot be read: black whose alpha is the share
// to take away. At 60 % that is 255 * 40 / 100 = 102, and drawing it over a value leaves 153 /
// 255, again 60 %.
TEST(PopupShadow, AVeilDarkensWhatLiesBeneathAsTheShadingDoes) {
    const int S = 6, W = 50;
    const TShadowPercent Percents[] = {
        [](int C, int R) { return RightShadowPercent(C, R, S); },
        [](int C, int R) { return BottomShadowPercent(C, R, W, S); },
    };
    const QSize Sizes[] = {{S, 34}, {W, S}};
    for (int I = 0; I < 2; ++I) {
        SCOPED_TRACE(I == 0 ? "right strip" : "bottom strip");
        const QImage Beneath = KnownStrip(Sizes[I]);
        const QImage Shaded = ShadeBeneath(Beneath, Percents[I]);
        QImage Veiled = Beneath.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The painter is a temporary, so it has finished with Veiled by the end of the statement
        // and the pixels can be read below.
        QPainter(&Veiled).drawImage(0, 0, ShadowVeil(Sizes[I], Percents[I]));
        int Worst = 0;
        for (int R = 0; R < Beneath.height(); ++R)
            for (int C = 0; C < Beneath.width(); ++C) {
                const QRgb A = Shaded.pixel(C, R), B = Veiled.pixel(C, R);
                Worst = std::max({Worst, std::abs(qRed(A) - qRed(B)),
                                  std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B))});
            }
        // At 90 % the exact alpha of 25.5 becomes 26, so a value of 250 comes out near 224.5
        // instead of 225; premultiplied bytes can add a little more.
        EXPECT_LE(Worst, 2) << "the same percentages, within the rounding of an alpha byte";
    }
}

TEST(PopupShadow, IsDrawnOnceAtActivationAndGrowsTheWindow) {
    const struct {
        const char* Name;
        bool Readable; // the screen beneath can be read
        int ShadowSize;
    } Cases[] = {
        {"a screen that can be read", true, 6},
        {"a screen that cannot be read", false, 6},
        {"no shadow", true, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // In place before the popup is shown, because the shadow asks for the screen's contents
        // when the window is activated.
        TKnownScreen Screen(C.Readable);
        TRecordingMain Main;
        TFrmPopup* Popup = NewPopup(Main, "<p>A short note.</p>");
        // Set before Show, since both the placing and the drawing at activation use it.
        Popup->FShadowSize = C.ShadowSize;
        Popup->Show();
        // Read before the wait below lets the activation through, so this is the window without
        // its shadow.
        const QRect Placed(Popup->Left(), Popup->Top(), Popup->Width(), Popup->Height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Popup->Widget()->isActiveWindow(); }));
        const int S = C.ShadowSize, W = Placed.width(), H = Placed.height();
        EXPECT_EQ(QRect(Popup->Left(), Popup->Top(), Popup->Width(), Popup->Height()),
                  QRect(Placed.topLeft(), QSize(W + S, H + S)))
            << "grown by the shadow, keeping left and top";
        if (S == 0) continue;
        // The strips leave two squares of S x S free, above the right one and left of the bottom
        // one; they are checked among the pixels below. The corner where the strips would meet
        // belongs to the bottom strip.
        EXPECT_EQ(Popup->FRightShadow, QRect(QPoint(W, S), QSize(S, H - S)));
        EXPECT_EQ(Popup->FBottomShadow, QRect(QPoint(S, H), QSize(W, S)));
        // A second activation draws nothing more.
        Popup->FormActivate(Popup);
        // A second run of the handler that did not notice the first would make the window W + 2 *
        // S wide.
        EXPECT_EQ(Popup->Width(), W + S);

        const QImage Drawn =
            Popup->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Drawn.size(), QSize(W + S, H + S));
        // At is in window coordinates. Adding Placed.topLeft() turns it into a screen point, which
        // holds after the growth because left and top do not move.
        const auto Shaded = [&](QPoint At, int Percent) {
            const QRgb V = TKnownScreen::Beneath(Placed.topLeft() + At);
            return qRgb(ShadeChannel(qRed(V), Percent), ShadeChannel(qGreen(V), Percent),
                        ShadeChannel(qBlue(V), Percent));
        };
        const struct {
            const char* Name;
            QPoint At;
            int Percent; // 0: the screen as it was
        } Pixels[] = {
            {"right strip next to the window", {W, S + 10}, 60},
            {"right strip, top row", {W + 1, S}, 90},
            {"right strip, outermost column", {W + S - 1, S + 10}, 90},
            {"bottom strip next to the window", {S + 20, H}, 60},
            {"bottom strip, left end", {S, H}, 90},
            {"bottom strip, right end, outermost row", {W + S - 1, H + S - 1}, 100},
            {"square above the right strip", {W + 1, 1}, 0},
            {"square left of the bottom strip", {1, H + 1}, 0},
        };
        for (const auto& P : Pixels) {
            SCOPED_TRACE(P.Name);
            const QRgb Is = Drawn.pixel(P.At);
            // With a readable screen the popup paints finished colours, so they are compared
            // exactly, and the two free squares must repeat the screen. Otherwise the strips are
            // black with an alpha, 102 at 60 % and 0 at 100 %, and the squares stay transparent.
            if (C.Readable) {
                EXPECT_EQ(Is, P.Percent ? Shaded(P.At, P.Percent)
                                        : TKnownScreen::Beneath(Placed.topLeft() + P.At));
            } else if (P.Percent) {
                EXPECT_EQ(qRgb(qRed(Is), qGreen(Is), qBlue(Is)), qRgb(0, 0, 0));
                EXPECT_EQ(qAlpha(Is), MulDiv(255, 100 - std::min(P.Percent, 100), 100));
            } else {
                EXPECT_EQ(qAlpha(Is), 0) << "left unpainted: what lies beneath shows";
            }
        }
        // The alpha byte is forced to full, since qRgb gives opaque colours and only the colour
        // matters here.
        EXPECT_EQ(Drawn.pixel(W / 2, H / 2) | 0xFF000000u, qRgb(255, 255, 255))
            << "the topic's white page";
    }
}

TEST(Popup, ClosesAndFreesItselfEachWay) {
    const struct {
        const char* Name;
        std::function<void(TFrmPopup&, QWidget& Other)> Do;
    } Cases[] = {
        {"Escape", [](TFrmPopup& P,
                      QWidget&) { QTest::keyClick(P.Widget()->windowHandle(), Qt::Key_Escape); }},
        {"another window of the program activated",
         [](TFrmPopup&, QWidget& Other) {
             Other.show();
             Other.activateWindow();
         }},
        {"another program activated", [](TFrmPopup&, QWidget&) { DeactivateApplication(); }},
        {"a link clicked", [](TFrmPopup& P, QWidget&) { ClickLink(*P.pView, "to b"); }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Declared before the popup exists, so that the sentinel's handler is the one the popup
        // finds, saves and has to put back.
        TDeactivationSentinel Sentinel;
        TRecordingMain Main;
        QWidget Other;
        Other.setGeometry(0, 0, 300, 200);
        TFrmPopup* Popup = NewPopup(Main, Links);
        // Popup itself dangles once the window has freed itself, so from here on its end is
        // watched through the widget.
        QPointer<QWidget> Alive = Popup->Widget();
        ShowActive(*Popup);
        EXPECT_FALSE(Sentinel.InPlace()) << "the popup's own handler while it shows";
        C.Do(*Popup, Other);
        ASSERT_TRUE(Freed(Alive));
        EXPECT_EQ(FrmPopup, nullptr);
        EXPECT_TRUE(Sentinel.InPlace()) << "the handler from before is back";
        // Also zero when another program is activated: that call went to the popup's handler,
        // which had taken the sentinel's place. The deactivation that follows shows that the
        // restored handler really works.
        EXPECT_EQ(Sentinel.Calls, 0);
        DeactivateApplication();
        EXPECT_EQ(Sentinel.Calls, 1);
    }
}

TEST(Popup, KeysOtherThanEscapeGoOnToTheViewer) {
    TRecordingMain Main;
    TFrmPopup* Popup = NewPopup(Main, Links);
    QPointer<QWidget> Alive = Popup->Widget();
    std::vector<uint16_t> ViewerKeys;
    // Records what reaches the viewer after the form, which has KeyPreview on, has seen the key
    // first.
    Popup->pView->FOnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) {
        ViewerKeys.push_back(Key);
    };
    ShowActive(*Popup);
    QWindow* Window = Popup->Widget()->windowHandle();
    QTest::keyClick(Window, Qt::Key_Down);
    QTest::keyClick(Window, Qt::Key_End);
    // Lets the event loop run, so that a close wrongly posted by one of these keys would take
    // effect before Alive is checked.
    QTest::qWait(20);
    // 40 and 35 are the Windows virtual key codes of Down and End, in the order pressed.
    EXPECT_EQ(ViewerKeys, (std::vector<uint16_t>{40, 35}));
    ASSERT_FALSE(Alive.isNull());
    QTest::keyClick(Window, Qt::Key_Escape);
    EXPECT_EQ(ViewerKeys.size(), 2u) << "Escape stays with the window";
    EXPECT_TRUE(Freed(Alive));
}

TEST(Popup, HandsLinksToTheMainWindowAndCloses) {
    const struct {
        const char* Link;
        const char* URL;
        QStringList Loaded; // what the main window was asked to show
    } Cases[] = {
        {"to b", "b.htm", {"b.htm"}},
        {"web", "http://x.org/", {}}, // the main window opened it and said so
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Link);
        TRecordingMain Main;
        TFrmPopup* Popup = NewPopup(Main, Links);
        QPointer<QWidget> Alive = Popup->Widget();
        ShowActive(*Popup);
        ClickLink(*Popup->pView, C.Link);
        // Fatal, because the lines below index the first click.
        ASSERT_EQ(Main.Clicks.size(), 1u);
        EXPECT_EQ(Main.Clicks[0].Sender, &Main.PageViewer);
        EXPECT_EQ(Main.Clicks[0].Target, "");
        EXPECT_EQ(Main.Clicks[0].URL, C.URL);
        // The popup turns to LoadTopic when Handled came back false; for the web link the list
        // stays empty.
        EXPECT_EQ(Main.Loaded, C.Loaded);
        // The click is still being delivered by the viewer at this point, so freeing the window at
        // once would destroy the viewer under its own running code.
        EXPECT_FALSE(Alive.isNull()) << "the close is posted, not done in the click";
        EXPECT_TRUE(Freed(Alive));
        EXPECT_EQ(FrmPopup, nullptr);
    }
}

// The sender differs by event: a picture request carries the popup's viewer, a hover the popup
// window, and a click, as tested above, the main page's active viewer.
TEST(Popup, HandsHoversAndPicturesToTheMainWindow) {
    TRecordingMain Main;
    Main.Pictures["pic.png"] = PictureBytes("PNG", Qt::blue, {12, 10});
    TFrmPopup* Popup = NewPopup(Main, "<p><img src=\"pic.png\"> <a href=\"b.htm\">to b</a></p>");
    ASSERT_EQ(Main.PictureRequests.size(), 1u);
    EXPECT_EQ(Main.PictureRequests[0].Sender, Popup->pView);
    EXPECT_EQ(Main.PictureRequests[0].URL, "pic.png");
    EXPECT_EQ(Popup->pView->Browser()->DecodedPictures(), 1) << "the main window's picture shows";

    ShowActive(*Popup);
    QTextBrowser& B = *Popup->pView->Browser();
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "to b") + 1));
    // The far corner of the view lies off the link, which produces the second report, the one with
    // an empty URL.
    QTest::mouseMove(B.viewport(), QPoint(B.viewport()->width() - 2, B.viewport()->height() - 2));
    ASSERT_EQ(Main.Covers.size(), 2u);
    EXPECT_EQ(Main.Covers[0].Sender, Popup) << "the popup window is the sender";
    EXPECT_EQ(Main.Covers[0].Target, "");
    EXPECT_EQ(Main.Covers[0].URL, "b.htm");
    EXPECT_EQ(Main.Covers[1].URL, "") << "the mouse left the link";
}

// Second is hooked over First, and First over the sentinel. If First closes while Second shows,
// Second's handler must stay, yet the one it later restores must be the sentinel's and not that of
// the freed First. If Second closes first, First's handler returns.
TEST(Popup, PopupsCloseInAnyOrderAndLeaveNoHandlerOfAFreedWindow) {
    const struct {
        const char* Name;
        bool FirstClosesFirst;
    } Cases[] = {{"the first closes first", true}, {"the second closes first", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TDeactivationSentinel Sentinel;
        TRecordingMain Main;
        TFrmPopup* First = NewPopup(Main, "<p>First</p>");
        QPointer<QWidget> FirstAlive = First->Widget();
        First->Show();
        // A second start asks for a popup while the first still shows.
        TFrmPopup* Second = NewPopup(Main, "<p>Second</p>");
        QPointer<QWidget> SecondAlive = Second->Widget();
        Second->Show();
        TFrmPopup* Closing = C.FirstClosesFirst ? First : Second;
        TFrmPopup* Staying = C.FirstClosesFirst ? Second : First;
        QPointer<QWidget>& Gone = C.FirstClosesFirst ? FirstAlive : SecondAlive;
        Closing->Close();
        // Checked before the event loop runs, so the handler has to be passed on by Close itself
        // and not when the window is freed later.
        EXPECT_EQ(ApplicationOnDeactivate().Data, Staying) << "the one still showing is hooked";
        ASSERT_TRUE(Freed(Gone));
        if (C.FirstClosesFirst) {
            EXPECT_EQ(FrmPopup, Second) << "the last made stays designated";
        }
        // Another program takes the activation: whatever still shows closes.
        DeactivateApplication();
        // One of the two is gone already, and for that one the wait returns at once.
        ASSERT_TRUE(Freed(FirstAlive));
        ASSERT_TRUE(Freed(SecondAlive));
        EXPECT_EQ(FrmPopup, nullptr);
        EXPECT_TRUE(Sentinel.InPlace());
        DeactivateApplication();
        EXPECT_EQ(Sentinel.Calls, 1) << "only the handler from before the popups is called";
    }
}

TEST(Popup, GoesWithItsMainWindow) {
    const struct {
        const char* Name;
        bool ClosePosted; // a close request waits in the event loop when the main window goes
    } Cases[] = {{"showing", false}, {"with a close posted", true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TDeactivationSentinel Sentinel;
        // Held by a pointer so that it can be destroyed in the middle of the test, while the popup
        // still shows.
        auto Main = std::make_unique<TRecordingMain>();
        TFrmPopup* Popup = NewPopup(*Main, Links);
        QPointer<QWidget> Alive = Popup->Widget();
        Popup->Show();
        // Leaves a close request waiting in the event loop, which does not run again before the
        // main window goes.
        if (C.ClosePosted) Popup->FormDeactivate(Popup);
        Main.reset();
        EXPECT_TRUE(Alive.isNull()) << "freed with its main window";
        EXPECT_EQ(FrmPopup, nullptr);
        EXPECT_TRUE(Sentinel.InPlace());
        // Gives the waiting close request the chance to be delivered; it must not reach the freed
        // popup.
        QTest::qWait(20);
        DeactivateApplication();
        EXPECT_EQ(Sentinel.Calls, 1);
    }
}

} // namespace
