// The popup topic window: its make-up from the built-in description, size and place, shadow,
// closing and the deactivation hook, and the hand-back of links, hovers and pictures.
#include "popup/uQBViewPopup.h"

#include "book/QBTemplate.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/PageEngine.h"
#include "resources/QBResources.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <any>
#include <utility>
#include <vector>

TFrmPopup* FrmPopup = nullptr;

namespace {

// Every popup not yet freed, with the window it hands its links to.
std::vector<TFrmPopup*>& OpenPopups() {
    static std::vector<TFrmPopup*> Popups;
    return Popups;
}

// Handler of Window as an event of type Event; the window outlives its own events.
template <class Event, auto Handler> std::any Bind(TFrmPopup& Window) {
    return Event([&Window](auto&&... Arguments) {
        (Window.*Handler)(std::forward<decltype(Arguments)>(Arguments)...);
    });
}

// The published methods the window's description binds its events to.
const struct {
    const char* Name;
    std::any (*Bind)(TFrmPopup& Window);
} Handlers[] = {
    {"FormCreate", Bind<TNotifyEvent, &TFrmPopup::FormCreate>},
    {"FormShow", Bind<TNotifyEvent, &TFrmPopup::FormShow>},
    {"FormActivate", Bind<TNotifyEvent, &TFrmPopup::FormActivate>},
    {"FormDeactivate", Bind<TNotifyEvent, &TFrmPopup::FormDeactivate>},
    {"FormKeyDown", Bind<TKeyEvent, &TFrmPopup::FormKeyDown>},
    {"FormClose", Bind<TCloseEvent, &TFrmPopup::FormClose>},
    {"FormDestroy", Bind<TNotifyEvent, &TFrmPopup::FormDestroy>},
};

// 30, 20 and 10 for the three pixels nearest an edge (Distance 0, 1, 2), 0 further in.
int EdgeTerm(int Distance) {
    return Distance >= 0 && Distance < 3 ? 30 - 10 * Distance : 0;
}

} // namespace

TPopupOwner::~TPopupOwner() {
    const std::vector<TFrmPopup*> Open = OpenPopups();
    for (TFrmPopup* Popup : Open)
        if (&Popup->FMain == this) delete Popup;
}

int ShadeChannel(int V, int P) {
    return MulDiv(V, std::min(P, 100), 100);
}

int RightShadowPercent(int C, int R, int S) {
    return 60 + EdgeTerm(S - 1 - C) + EdgeTerm(R);
}

int BottomShadowPercent(int C, int R, int W, int S) {
    const int A = C < 3 ? EdgeTerm(C) : EdgeTerm(W - 1 - C);
    return 60 + A + EdgeTerm(S - 1 - R);
}

QImage ShadeBeneath(const QImage& Beneath, const TShadowPercent& Percent) {
    QImage Shaded = Beneath.convertToFormat(QImage::Format_RGB32);
    for (int R = 0; R < Shaded.height(); ++R) {
        auto* Line = reinterpret_cast<QRgb*>(Shaded.scanLine(R));
        for (int C = 0; C < Shaded.width(); ++C) {
            const int P = Percent(C, R);
            const QRgb V = Line[C];
            Line[C] = qRgb(ShadeChannel(qRed(V), P), ShadeChannel(qGreen(V), P),
                           ShadeChannel(qBlue(V), P));
        }
    }
    return Shaded;
}

QImage ShadowVeil(QSize Size, const TShadowPercent& Percent) {
    QImage Veil(Size, QImage::Format_ARGB32_Premultiplied);
    for (int R = 0; R < Veil.height(); ++R) {
        auto* Line = reinterpret_cast<QRgb*>(Veil.scanLine(R));
        for (int C = 0; C < Veil.width(); ++C)
            Line[C] = qRgba(0, 0, 0, MulDiv(255, 100 - std::min(Percent(C, R), 100), 100));
    }
    return Veil;
}

const TClassInfo& TFrmPopup::StaticClassInfo() {
    static const TClassInfo Info("TFrmPopup", &TForm::StaticClassInfo(), nullptr, {});
    return Info;
}

TFrmPopup::TFrmPopup(TPopupOwner& Main) : TForm(nullptr), FMain(Main) {
    for (const auto& Handler : Handlers)
        PublishMethod<std::any>(QString::fromLatin1(Handler.Name), Handler.Bind(*this));
    TMemoryStream Description;
    Description.Data() = PopupFormResource();
    ReadTemplate(Description, *this);
    OpenPopups().push_back(this);
    // Designated from the start, so that a popup shows only while no newer one has been made.
    FrmPopup = this;
    DoCreate();
}

TFrmPopup::~TFrmPopup() {
    UnhookDeactivation();
    DoDestroy();
    std::erase(OpenPopups(), this);
}

TPopupViewer::TPopupViewer(TComponent* Owner) : THTMLViewer(Owner) {}

std::vector<int> PopupWidths(int From, int SW, int S) {
    std::vector<int> Widths;
    for (int W = From; W < SW - 25 - S;) {
        W += 25;
        if (W < SW / 5) W = SW / 5;
        Widths.push_back(W);
    }
    return Widths;
}

void TFrmPopup::FormCreate(TObject*) {
    Brush()->SetStyle(bsClear);
    // The main window alone keeps the program running.
    Widget()->setAttribute(Qt::WA_QuitOnClose, false);
    FShadowSize = 6;
    FCenter = false;
    pView = new TPopupViewer(this);
    pView->SetParent(this);
    pView->SetBounds(0, 0, 100, 20);
    pView->SetScrollBars(ssBoth);
    pView->SetBorderStyle(htSingle);
    pView->SetNoSelect(true);
    pView->SetDefBackground(clWhite);
    pView->FOnHotSpotClick = [this](TObject* S, const QString& SRC, bool& Handled) {
        pViewHotSpotClick(S, SRC, Handled);
    };
    pView->FOnHotSpotCovered = [this](TObject* S, const QString& SRC) {
        pViewHotSpotCovered(S, SRC);
    };
    pView->FOnImageRequest = [this](TObject* S, const QString& SRC, TMemoryStream*& Stream) {
        pViewImageRequest(S, SRC, Stream);
    };
    // The viewer has the keys the window lets through once it is shown.
    SetActiveControl(pView);
}

void TFrmPopup::Show() {
    if (Visible()) {
        TForm::Show();
        return;
    }
    if (FMeasuring || FClosing) return;
    FMouse = QCursor::pos();
    // The screen the reader points at: with several, a popup stays beside its link.
    const QScreen* Screen = QGuiApplication::screenAt(FMouse);
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    FScreen = Screen ? Screen->geometry() : QRect();
    FMeasuring = true;
    Measure(FScreen, [this](bool Ok) { Measured(Ok); });
    // An engine that answers later has a while to; closing goes by the event loop, so the
    // window is still here when the answer came at once.
    if (!FMeasuring) return;
    // The widget's life bounds the wait: a popup freed meanwhile is not looked at.
    if (!FMeasureTimer) {
        FMeasureTimer = new QTimer(Widget());
        FMeasureTimer->setSingleShot(true);
        QObject::connect(FMeasureTimer, &QTimer::timeout, FMeasureTimer, [this] {
            if (FMeasuring) Measured(false);
        });
    }
    FMeasureTimer->start(FMeasureBound);
}

void TFrmPopup::Measured(bool Ok) {
    if (!FMeasuring) return;
    FMeasuring = false;
    if (FClosing) return;
    if (!Ok || FrmPopup != this) {
        Close();
        return;
    }
    FMeasured = true;
    TForm::Show();
}

void TFrmPopup::Measure(const QRect& Screen, std::function<void(bool Measured)> Done) {
    const std::vector<int> Widths = PopupWidths(Width(), Screen.width(), FShadowSize);
    FStartWider = pView->HScrollBarVisible();
    FExtents.clear();
    if (Widths.empty()) {
        Done(true);
        return;
    }
    // The height at which the viewer shows the whole topic without a vertical bar is the
    // document's and the viewer's border; the window is to be no taller than it is wide.
    const int Border = pView->Height() - pView->PageAreaHeight();
    const TExtentFits Fits = [Border](const TPageExtent& E) {
        return !E.Wider && E.Height + Border <= E.Width;
    };
    // The engine goes with the viewer, and with it a question still open.
    pView->Engine().MeasureAt(Widths, Fits,
                              [this, Done = std::move(Done)](const std::vector<TPageExtent>& E) {
                                  FExtents = E;
                                  Done(!E.empty());
                              });
}

void TFrmPopup::FormShow(TObject*) {
    CalcPopupSize();
    HookDeactivation();
}

void TFrmPopup::HookDeactivation() {
    if (FHooked) return;
    FSavedDeactivate = ApplicationOnDeactivate();
    SetApplicationOnDeactivate({[this](TObject* Sender) { FormDeactivate(Sender); }, this});
    FHooked = true;
}

void TFrmPopup::UnhookDeactivation() {
    if (!FHooked) return;
    FHooked = false;
    if (ApplicationOnDeactivate().Data == this) {
        SetApplicationOnDeactivate(std::move(FSavedDeactivate));
    } else {
        // A later popup saved this one's handler: it is to put back the one this popup saved.
        for (TFrmPopup* Later : OpenPopups())
            if (Later->FHooked && Later->FSavedDeactivate.Data == this)
                Later->FSavedDeactivate = FSavedDeactivate;
    }
    FSavedDeactivate = {};
}

void TFrmPopup::FormActivate(TObject*) {
    const int S = FShadowSize;
    // The shadow is drawn once; the window is grown by it only then.
    if (S < 1 || FShaded) return;
    FShaded = true;
    const int W = Width(), H = Height();
    PaintShadow(FRightImage, FBottomImage);
    SetBounds(Left(), Top(), W + S, H + S);
    FShadow = new TPaintWidget(
        [this](QPainter& Canvas) {
            if (!FTopRightCorner.isNull())
                Canvas.drawImage(FRightShadow.left(), 0, FTopRightCorner);
            if (!FBottomLeftCorner.isNull())
                Canvas.drawImage(0, FBottomShadow.top(), FBottomLeftCorner);
            Canvas.drawImage(FRightShadow.topLeft(), FRightImage);
            Canvas.drawImage(FBottomShadow.topLeft(), FBottomImage);
        },
        ClientWidget());
    FShadow->setAttribute(Qt::WA_TransparentForMouseEvents);
    FShadow->setGeometry(0, 0, W + S, H + S);
    FShadow->lower();
    FShadow->show();
}

void TFrmPopup::PaintShadow(QImage& Right, QImage& Bottom) {
    const int S = FShadowSize, W = Width(), H = Height();
    FRightShadow = QRect(QPoint(W, S), QSize(S, std::max(H - S, 0)));
    FBottomShadow = QRect(QPoint(S, H), QSize(W, S));
    // Two copies of the screen: the column right of the window (the right strip and the square
    // above it) and the row below it (the bottom strip and the square left of it).
    const QPoint Origin = ClientWidget()->mapToGlobal(QPoint(0, 0));
    const QImage Column = GrabScreen(QRect(Origin + QPoint(W, 0), QSize(S, H)));
    const QImage Row = GrabScreen(QRect(Origin + QPoint(0, H), QSize(W + S, S)));
    const TShadowPercent RightPercent = [S](int C, int R) { return RightShadowPercent(C, R, S); };
    const TShadowPercent BottomPercent = [W, S](int C, int R) {
        return BottomShadowPercent(C, R, W, S);
    };
    if (Column.isNull() || Row.isNull()) {
        Right = ShadowVeil(FRightShadow.size(), RightPercent);
        Bottom = ShadowVeil(FBottomShadow.size(), BottomPercent);
        FTopRightCorner = FBottomLeftCorner = QImage();
        return;
    }
    Right = ShadeBeneath(Column.copy(0, S, S, FRightShadow.height()), RightPercent);
    Bottom = ShadeBeneath(Row.copy(S, 0, W, S), BottomPercent);
    // The squares neither strip covers keep what the screen showed, as an unpainted window would.
    FTopRightCorner = Column.copy(0, 0, S, std::min(S, H));
    FBottomLeftCorner = Row.copy(0, 0, std::min(S, W), S);
}

void TFrmPopup::FormDeactivate(TObject*) {
    PostClose();
}

void TFrmPopup::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key != 27) return;
    Key = 0;
    Close();
}

void TFrmPopup::FormClose(TObject*, TCloseAction& Action) {
    FClosing = true;
    UnhookDeactivation();
    pView->Clear();
    Action = caFree;
}

void TFrmPopup::FormDestroy(TObject*) {
    if (FrmPopup == this) FrmPopup = nullptr;
}

void TFrmPopup::CalcPopupSize() {
    if (FMeasured) {
        Place(FMouse, FScreen);
        return;
    }
    const QPoint Mouse = QCursor::pos();
    const QScreen* Screen = QGuiApplication::screenAt(Mouse);
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    CalcPopupSize(Mouse, Screen ? Screen->geometry() : QRect());
}

void TFrmPopup::CalcPopupSize(QPoint Mouse, const QRect& Screen) {
    Measure(Screen, [this, Mouse, Screen](bool Ok) {
        if (Ok) Place(Mouse, Screen);
    });
}

void TFrmPopup::Place(QPoint Mouse, const QRect& Screen) {
    const int SW = Screen.width(), SH = Screen.height(), S = FShadowSize;
    const QPoint P = Mouse - Screen.topLeft();
    const int Border = pView->Height() - pView->PageAreaHeight();
    int W = Width();
    int H = SH;
    bool Wider = FStartWider;
    // The extents are those of the widening steps, in order, up to the first that fits.
    for (const TPageExtent& E : FExtents) {
        if (!Wider && H <= W) break;
        W = E.Width;
        H = E.Height + Border;
        Wider = E.Wider;
    }
    // A topic opened at an anchor that lies below the screen: the window ends at the screen's
    // bottom edge, so that the page, scrolled to the anchor when shown, shows it.
    const QString File = pView->CurrentFile();
    const qsizetype Hash = File.indexOf(u'#');
    if (Hash >= 0 && H > SH - S && pView->Engine().AnchorPosition(File.mid(Hash + 1)) >= 0)
        H = std::max(SH - S, 1);
    int X, Y;
    if (FCenter) {
        X = std::max(0, (SW - W - S) / 2);
        Y = std::max(0, (SH - H - S) / 2);
    } else {
        Y = P.y() + 10;
        if (Y + H + S > SH) Y = SH - H - S;
        if (Y < 0) Y = 0;
        X = P.x() - W / 2;
        if (X + W + S > SW) X = SW - W - S;
        if (X < 0) X = 0;
    }
    pView->SetScrollBars(ssNone);
    pView->SetBounds(0, 0, W, H);
    SetBounds(Screen.x() + X, Screen.y() + Y, W, H);
    // The anchor anew at the width the topic is shown at: an engine that measured the topic
    // elsewhere has it where the narrow viewer of before had it.
    if (Hash >= 0) pView->PositionTo(File.mid(Hash + 1));
}

void TFrmPopup::pViewHotSpotClick(TObject*, const QString& SRC, bool& Handled) {
    FMain.VIEWHotSpotTargetClick(FMain.ActivePageViewer(), QString(), SRC, Handled);
    if (!Handled) FMain.LoadTopic(SRC);
    try {
        PostClose();
    } catch (...) {
    }
}

void TFrmPopup::pViewHotSpotCovered(TObject*, const QString& SRC) {
    FMain.VIEWHotSpotTargetCovered(this, QString(), SRC);
}

void TFrmPopup::pViewImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream) {
    FMain.VIEWImageRequest(Sender, SRC, Stream);
}
