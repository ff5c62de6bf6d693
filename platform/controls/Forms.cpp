// TForm on a top-level widget: client area below the menu bar, placement, window state and
// flags, icon, activation, key preview and closing, and the scaling of a description read at
// other pixels per inch; the application's deactivation handler and the screen grab.
#include "platform/controls/Forms.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

// The names stand in the order of the enumerators in Forms.h, so poScreenCenter is the fifth here
// and has the value 4 there. A new enumerator needs its name at the same place, and the tables
// below follow the same rule.
const TEnumInfo PositionInfo{"TPosition",
                             {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                              "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                              "poOwnerFormCenter"}};
const TEnumInfo WindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};
const TEnumInfo FormStyleInfo{"TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}};
const TEnumInfo BorderIconInfo{"TBorderIcon",
                               {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}};

namespace {

// Tells the form when its menu bar's font or style changed: the bar's height follows its font,
// and the form must lay it out again or the items that no longer fit hide behind its extension.
class TMenuBarWatch : public QObject {
public:
    // The bar is parent as well as watched object, so the watch goes when the bar does and cannot
    // outlive it.
    TMenuBarWatch(QWidget* Bar, std::function<void()> Changed)
        : QObject(Bar), FChanged(std::move(Changed)) {
        Bar->installEventFilter(this);
    }
    // Returning false lets the bar handle the event itself. The queued call is tied to this watch:
    // if SetMenu deletes the watch before the event loop takes the call, Qt drops it and FChanged
    // does not run.
    bool eventFilter(QObject*, QEvent* Event) override {
        // The bar measures its items anew only once it has seen the change itself.
        if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
            QMetaObject::invokeMethod(this, FChanged, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> FChanged;
};

// The one stored handler, built at first use and so independent of the order in which static
// objects are set up. Callers read and assign through the reference.
TNotifyMethod& DeactivateHandler() {
    static TNotifyMethod Handler;
    return Handler;
}

// The replacement for the platform's grab, kept the same way. While it is empty, GrabScreen turns
// to PlatformGrab.
std::function<QImage(const QRect&)>& ScreenGrab() {
    static std::function<QImage(const QRect&)> Grab;
    return Grab;
}

// Takes the whole area from one screen, the one that holds its centre, or the primary screen if
// the centre lies on none. An empty area, a missing screen or a failed grab gives a null image.
QImage PlatformGrab(const QRect& Area) {
    QScreen* Screen = QGuiApplication::screenAt(Area.center());
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    if (!Screen || Area.isEmpty()) return {};
    // The grab is asked for in coordinates relative to the screen. For a screen whose top left is
    // at (1920, 0), an area starting at (2000, 100) becomes (80, 100).
    const QPoint At = Area.topLeft() - Screen->geometry().topLeft();
    const QPixmap Pixels = Screen->grabWindow(0, At.x(), At.y(), Area.width(), Area.height());
    if (Pixels.isNull()) return {};
    QImage Image = Pixels.toImage().convertToFormat(QImage::Format_RGB32);
    // A screen with more device pixels than logical ones gives more than was asked for.
    if (Image.size() != Area.size())
        Image = Image.scaled(Area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With a ratio of 1, one pixel of the image is one unit of Area, so a caller can index or draw
    // it without converting.
    Image.setDevicePixelRatio(1);
    return Image;
}

const TEnumInfo ScrollBarStyleInfo{"TScrollBarStyle", {"ssRegular", "ssFlat", "ssHotTrack"}};
const TEnumInfo DefaultMonitorInfo{"TDefaultMonitor",
                                   {"dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm"}};
const TEnumInfo PrintScaleInfo{"TPrintScale", {"poNone", "poProportional", "poPrintToFit"}};
const TEnumInfo PopupModeInfo{"TPopupMode", {"pmNone", "pmAuto", "pmExplicit"}};

struct TGlassFrame : TPersistent {
    QBV_PERSISTENT(TGlassFrame)
};
const TClassInfo& TGlassFrame::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info("TGlassFrame", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TGlassFrame>,
                                 {
                                     KeepBool("Enabled"),
                                     KeepInt("Left"),
                                     KeepInt("Top"),
                                     KeepInt("Right"),
                                     KeepInt("Bottom"),
                                     KeepBool("SheetOfGlass"),
                                 });
    return Info;
}

// The newest designers' title bar settings; their members are not known, so any is taken.
struct TTitleBar : TPersistent {
    QBV_PERSISTENT(TTitleBar)
};
const TClassInfo& TTitleBar::StaticClassInfo() {
    // The flag has to be set on an object that can still be changed, so a local one is filled in
    // and returned to initialize the constant.
    static const TClassInfo Info = [] {
        TClassInfo I("TTitleBar", &TPersistent::StaticClassInfo(), CreateInstance<TTitleBar>, {});
        I.AcceptsAnyProperty = true;
        return I;
    }();
    return Info;
}

} // namespace

const TClassInfo& TControlScrollBar::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info("TControlScrollBar", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TControlScrollBar>,
                                 {
                                     KeepInt("ButtonSize"),
                                     KeepInt("Color", &ColorIdents),
                                     KeepInt("Increment"),
                                     KeepInt("Margin"),
                                     KeepBool("ParentColor"),
                                     KeepInt("Position"),
                                     KeepInt("Range"),
                                     KeepInt("Size"),
                                     KeepBool("Smooth"),
                                     KeepEnum("Style", ScrollBarStyleInfo),
                                     KeepInt("ThumbSize"),
                                     KeepBool("Tracking"),
                                     KeepBool("Visible"),
                                 });
    return Info;
}

// Falls back to 96 when there is no application object, when the application is not a graphical
// one, or when no screen is attached, so scaling has a usable divisor in each of these cases.
int ScreenPixelsPerInch() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 96;
    const QScreen* S = QGuiApplication::primaryScreen();
    return S ? qRound(S->logicalDotsPerInchY()) : 96;
}

QImage GrabScreen(const QRect& Area) {
    // The replacement is asked before the application is checked, so it also works in a program
    // that has no graphical application.
    if (ScreenGrab()) return ScreenGrab()(Area);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    return PlatformGrab(Area);
}

void SetScreenGrab(std::function<QImage(const QRect& Area)> Grab) {
    ScreenGrab() = std::move(Grab);
}

// The reference shows whatever handler is stored at the moment, not the one stored at the time of
// the call. Whoever wants to put the earlier handler back later must copy it first.
const TNotifyMethod& ApplicationOnDeactivate() {
    return DeactivateHandler();
}

// Stores the handler and connects to the application's state signal once. Without a graphical
// application the handler is stored all the same, and a later call makes the connection. The slot
// looks the handler up when the signal comes, so replacing it needs no new connection.
void SetApplicationOnDeactivate(TNotifyMethod Handler) {
    static bool Connected = false;
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!Connected && App) {
        Connected = true;
        QObject::connect(App, &QGuiApplication::applicationStateChanged, App,
                         [](Qt::ApplicationState Now) {
                             // A copy: the handler may put another in its place.
                             const TNotifyEvent Code = DeactivateHandler().Code;
                             // Any state but the active one counts, so going from inactive to
                             // hidden calls the handler again.
                             if (Now != Qt::ApplicationActive && Code) Code(nullptr);
                         });
    }
    DeactivateHandler() = std::move(Handler);
}

// The events of the form's window that the form answers: activation, closing, and keys before
// its controls see them.
class TForm::TFormWatch : public QObject {
public:
    // Only the widget is watched from the start. Its native window may not exist yet and is added
    // when the widget is shown.
    explicit TFormWatch(TForm& Form) : FForm(Form) { Form.Widget()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        QWidget* W = FForm.Widget();
        if (Watched == W) {
            switch (Event->type()) {
            case QEvent::Show:
                // The window exists now, and anew after its flags changed.
                if (QWindow* Window = W->windowHandle()) Window->installEventFilter(this);
                break;
            case QEvent::WindowActivate:
                if (FForm.FOnActivate) FForm.FOnActivate(&FForm);
                break;
            case QEvent::WindowDeactivate:
                if (FForm.FOnDeactivate) FForm.FOnDeactivate(&FForm);
                break;
            case QEvent::Close:
                // Ignoring the event and ending it here keeps the window open. When Closing
                // agrees, the event goes on to the widget, which accepts it.
                if (!FForm.Closing()) {
                    Event->ignore();
                    return true;
                }
                break;
            default:
                break;
            }
        } else if (W && Watched == W->windowHandle() &&
                   (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease)) {
            return FForm.PreviewKey(*static_cast<QKeyEvent*>(Event));
        }
        return false;
    }

private:
    TForm& FForm;
};

// An entry that names a setter calls it while the description is being read, so these setters must
// cope with IsLoading(): SetClientWidth notes the value for the later scaling, and
// SetActiveControl leaves the focus alone. TextHeight has no setter and is taken from the reader
// by ReadTextHeight.
const TClassInfo& TForm::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info(
        "TForm", &TWinControl::StaticClassInfo(), CreateInstance<TForm>,
        {
            Int("ClientWidth", &TForm::SetClientWidth),
            Int("ClientHeight", &TForm::SetClientHeight),
            Ref("ActiveControl", "TWinControl", &TForm::SetActiveControl),
            KeepBool("AlphaBlend"),
            KeepInt("AlphaBlendValue"),
            KeepBool("AutoScroll"),
            KeepBool("AutoSize"),
            Set("BorderIcons", BorderIconInfo, &TForm::SetBorderIcons),
            Enum("BorderStyle", FormBorderStyleInfo, &TForm::SetBorderStyle),
            KeepInt("BorderWidth"),
            KeepBool("TransparentColor"),
            KeepInt("TransparentColorValue", &ColorIdents),
            KeepEnum("DefaultMonitor", DefaultMonitorInfo),
            Enum("FormStyle", FormStyleInfo, &TForm::SetFormStyle),
            KeepText("HelpFile"),
            Object("HorzScrollBar", &TForm::HorzScrollBar),
            Object("VertScrollBar", &TForm::VertScrollBar),
            Object("Icon", &TForm::Icon),
            Bool("KeyPreview", &TForm::SetKeyPreview),
            Ref("Menu", "TMainMenu", &TForm::SetMenu),
            KeepBool("OldCreateOrder"),
            KeepRef("ObjectMenuItem", "TMenuItem"),
            Int("PixelsPerInch", &TForm::SetPixelsPerInch),
            Enum("Position", PositionInfo, &TForm::SetPosition),
            KeepEnum("PrintScale", PrintScaleInfo),
            Bool("Scaled", &TForm::SetScaled),
            KeepBool("ScreenSnap"),
            KeepInt("SnapBuffer"),
            Enum("WindowState", WindowStateInfo, &TForm::SetWindowState),
            KeepRef("WindowMenu", "TMenuItem"),
            // Later designers.
            KeepEnum("PopupMode", PopupModeInfo),
            KeepRef("PopupParent"),
            KeepObject("GlassFrame", TGlassFrame::StaticClassInfo()),
            KeepAny("TipMode"),
            KeepObject("CustomTitleBar", TTitleBar::StaticClassInfo()),
            // Events.
            Event("OnCreate", &TForm::FOnCreate),
            Event("OnDestroy", &TForm::FOnDestroy),
            Event("OnShow", &TForm::FOnShow),
            Event("OnHide", &TForm::FOnHide),
            Event("OnActivate", &TForm::FOnActivate),
            Event("OnDeactivate", &TForm::FOnDeactivate),
            Event("OnPaint", &TForm::FOnPaint),
            Event("OnClose", &TForm::FOnClose),
            KeepEvent("OnCloseQuery"),
            KeepEvent("OnHelp"),
            KeepEvent("OnShortCut"),
            KeepEvent("OnAfterMonitorDpiChanged"),
            KeepEvent("OnBeforeMonitorDpiChanged"),
            KeepEvent("OnTitleBarPaint"),
        },
        {
            Stored("TextHeight", &TForm::ReadTextHeight),
            StoredIgnored("IgnoreFontProperty"),
        });
    return Info;
}

TForm::TForm(TComponent* Owner) : TWinControl(Owner, new QWidget) {
    // A form is a window of its own, never parked inside another widget.
    Widget()->setParent(nullptr);
    FClient = new QWidget(Widget());
    FClient->show();
    FIcon = std::make_unique<TIcon>();
    FIcon->OnChange = [this] {
        Widget()->setWindowIcon(FIcon->Empty() ? QIcon() : QIcon(FIcon->ToPixmap()));
    };
    FHorzScrollBar = std::make_unique<TControlScrollBar>();
    FVertScrollBar = std::make_unique<TControlScrollBar>();
    // ColorChanged reads the brush without a null check, so the brush must exist before anything
    // later in the constructor can lead there.
    FBrush = std::make_unique<TBrush>();
    FBrush->OnChange = [this] { ApplyBrush(); };
    FWatch = new TFormWatch(*this);
    SetParentFont(false);
    // The window's font is where the inherited fonts of its controls start.
    FontChanged();
    SetVisible(false);
    RegisterGlobalComponent(this);
}

// The destroying mark comes first, because Notification and the menu bar's watch test it and then
// skip laying out a form whose parts are going.
TForm::~TForm() {
    MarkDestroying();
    // A form being freed answers no more window events.
    delete FWatch;
    UnRegisterGlobalComponent(this);
    // The components go while the form is still whole: menus take their menu bars along.
    DestroyComponents();
}

int TForm::MenuBarHeight() const {
    // isHidden() is true only for a bar hidden explicitly, whereas isVisible() would be false for
    // every bar of a form not shown yet. The height therefore counts before the first show too.
    return FMenuBar && !FMenuBar->isHidden() ? FMenuBar->sizeHint().height() : 0;
}

int TForm::ClientWidth() const {
    return Width();
}

int TForm::ClientHeight() const {
    // With a height of 320 and a bar of 20 the client area is 300 high. A form lower than its bar
    // gives 0, not a negative height.
    return std::max(0, Height() - MenuBarHeight());
}

void TForm::SetClientWidth(int Value) {
    // The unscaled value is kept so that EndRootRead can scale what the description said and not a
    // size changed since.
    if (IsLoading()) FClientWidthRead = Value;
    SetWidth(Value);
}

void TForm::SetClientHeight(int Value) {
    if (IsLoading()) FClientHeightRead = Value;
    // The form's height includes the menu bar: a client height of 300 with a bar of 20 makes 320.
    // The sum is taken in 64 bits so that a huge value is clamped and does not overflow.
    SetHeight(ClampCoord(int64_t(Value) + MenuBarHeight()));
}

void TForm::UpdateWidgetGeometry() {
    QWidget* W = Widget();
    if (!W) return;
    if (IsLoading()) {
        TWinControl::UpdateWidgetGeometry(); // marks it for the end of loading
        return;
    }
    W->resize(Width(), Height());
    // Until the first show, a form with one of the two default positions is only resized. Moving
    // it would count as a request for a place and override the window manager's choice.
    if (FShownOnce || (FPosition != poDefault && FPosition != poDefaultPosOnly))
        W->move(Left(), Top());
}

// Splits the form between the bar and the client area. At 400 by 320 with a bar of 20, the bar
// gets 400 by 20 at the top and the client area 400 by 300 below it. The base runs last, when the
// client area has its new size.
void TForm::Resized() {
    const int MH = MenuBarHeight();
    if (FMenuBar) FMenuBar->setGeometry(0, 0, Width(), MH);
    FClient->setGeometry(0, MH, Width(), std::max(0, Height() - MH));
    TWinControl::Resized();
}

// Brings the widget in line with Visible(). During loading it does nothing, and Loaded or a failed
// EndRootRead calls it again. Place and window state are set before show(), so the window does not
// appear elsewhere first and then jump. OnHide runs only if the widget was not hidden already.
void TForm::UpdateWidgetVisibility() {
    if (!Widget() || IsLoading()) return;
    if (Visible()) {
        if (!FShownOnce) PlaceByPosition();
        FShownOnce = true;
        ApplyWindowState();
        if (FOnShow) FOnShow(this);
        Widget()->show();
    } else if (!Widget()->isHidden()) {
        Widget()->hide();
        if (FOnHide) FOnHide(this);
    }
}

void TForm::PlaceByPosition() {
    QWidget* W = Widget();
    switch (FPosition) {
    case poDefault:
    case poDefaultPosOnly:
        break; // the window manager places it
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter: {
        const QScreen* S = QGuiApplication::primaryScreen();
        if (!S) break;
        const QRect A = S->availableGeometry();
        // All four centring positions use the primary screen's available area. For an area of 1920
        // by 1040 at (0, 0), a form of 400 by 320 goes to (760, 360). Adding the area's origin
        // keeps the form clear of a panel at the left or top.
        SetBounds(A.x() + (A.width() - Width()) / 2, A.y() + (A.height() - Height()) / 2, Width(),
                  Height());
        W->move(Left(), Top());
        break;
    }
    // The designed position, and the one that leaves only the size to the system, use Left and Top
    // as they are.
    default:
        W->move(Left(), Top());
        break;
    }
}

void TForm::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    ApplyWindowState();
}

void TForm::ApplyWindowState() {
    QWidget* W = Widget();
    if (!W) return;
    // Only these two bits are cleared, so other states such as full screen survive, and wsNormal
    // simply leaves both off. FWindowState is what was last set through SetWindowState; a user's
    // own maximizing is not written back to it.
    Qt::WindowStates S = W->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (FWindowState == wsMaximized) S |= Qt::WindowMaximized;
    if (FWindowState == wsMinimized) S |= Qt::WindowMinimized;
    W->setWindowState(S);
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
    // Changing flags hides the window and may create it anew, so an unchanged value must not get
    // that far. The next two setters do the same.
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
    if (Value == FBorderIcons) return;
    FBorderIcons = Value;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle Value) {
    if (Value == FFormStyle) return;
    FFormStyle = Value;
    ApplyWindowFlags();
}

// Rebuilds the flags from border style, icons and form style together, so the order in which the
// three are set does not matter.
void TForm::ApplyWindowFlags() {
    QWidget* W = Widget();
    Qt::WindowFlags F = Qt::Window;
    switch (FBorderStyle) {
    case bsNone:
        F = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        F = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        F = Qt::Tool;
        break;
    default:
        break;
    }
    if (FBorderStyle != bsNone) {
        // The customize hint switches off the default title bar buttons, leaving just those added
        // below. The default icons thus give a system menu with close, minimize and maximize, but
        // no help button.
        F |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons & SetOf({biSystemMenu}))
            F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (FBorderIcons & SetOf({biMinimize})) F |= Qt::WindowMinimizeButtonHint;
        if (FBorderIcons & SetOf({biMaximize})) F |= Qt::WindowMaximizeButtonHint;
        if (FBorderIcons & SetOf({biHelp})) F |= Qt::WindowContextHelpButtonHint;
    }
    if (FFormStyle == fsStayOnTop) F |= Qt::WindowStaysOnTopHint;
    // Has to be read before the flags are set, since setting them hides the widget. Showing the
    // widget directly brings it back without running OnShow, and its Show event puts the key
    // filter on the new window.
    const bool WasShown = W->isVisible();
    W->setWindowFlags(F);
    if (WasShown) W->show();
}

// Lets go of the old menu completely before taking the new one, then lays the form out again. The
// form's height stays, so a bar of 20 on a form 320 high reduces the client area to 300.
void TForm::SetMenu(TComponent* Menu) {
    if (Menu == FMenu) return;
    if (FMenu) RemoveFreeNotification(FMenu);
    delete FMenuBarWatch.data();
    if (FMenuBar) {
        FMenuBar->hide();
        // The bar belongs to its menu. Left as a child it would be deleted with the form's widget,
        // so it is detached and not deleted.
        FMenuBar->setParent(nullptr);
    }
    FMenu = Menu;
    FMenuBar = nullptr;
    if (auto* P = dynamic_cast<TMenuBarProvider*>(Menu)) {
        FreeNotification(Menu);
        FMenuBar = P->MenuBarWidget();
        if (FMenuBar) {
            FMenuBar->setParent(Widget());
            // Changing a widget's parent hides it, so the bar must be shown again, or
            // MenuBarHeight would count it as 0.
            FMenuBar->show();
            FMenuBarWatch = new TMenuBarWatch(FMenuBar, [this] {
                if (!IsDestroying()) Resized();
            });
        }
    } else if (Menu) {
        // A component that provides no bar is still kept as the menu and needs the notification,
        // so that FMenu does not point to a freed object.
        FreeNotification(Menu);
    }
    Resized();
}

void TForm::SetActiveControl(TComponent* Control) {
    if (FActiveControl) RemoveFreeNotification(FActiveControl);
    FActiveControl = Control;
    if (Control) FreeNotification(Control);
    // During loading the control is only remembered, and a component that is not a TWinControl
    // never gets the focus from here.
    if (auto* W = dynamic_cast<TWinControl*>(Control); W && !IsLoading()) W->SetFocus();
}

// Clears the plain pointers to a component that is being removed. The two tests are independent,
// and the bar is forgotten without being touched because it goes with its menu.
void TForm::Notification(TComponent* Component, TOperation Operation) {
    TWinControl::Notification(Component, Operation);
    if (Operation != opRemove) return;
    if (Component == FMenu) {
        FMenu = nullptr;
        FMenuBar = nullptr;
        if (!IsDestroying()) Resized();
    }
    if (Component == FActiveControl) FActiveControl = nullptr;
}

void TForm::SetName(const QString& NewName) {
    TWinControl::SetName(NewName);
    RegisterGlobalComponent(this); // references waiting for a window of this name
}

void TForm::TextChanged() {
    Widget()->setWindowTitle(Caption());
}

void TForm::ColorChanged() {
    // A background colour would cover what a clear brush lets through. The change is not lost:
    // ApplyBrush calls this method again once the brush is no longer clear.
    if (FBrush->Style() == bsClear) return;
    TWinControl::ColorChanged();
}

void TForm::ApplyBrush() {
    QWidget* W = Widget();
    const bool Clear = FBrush->Style() == bsClear;
    W->setAttribute(Qt::WA_TranslucentBackground, Clear);
    W->setAttribute(Qt::WA_NoSystemBackground, Clear);
    if (Clear)
        W->setAutoFillBackground(false);
    else
        ColorChanged();
}

void TForm::SetPixelsPerInch(int Value) {
    // The value later serves as a divisor in EndRootRead, so zero and negative values are dropped
    // and the previous one stays.
    if (Value <= 0) return;
    FPixelsPerInch = Value;
    if (IsLoading()) FPixelsPerInchRead = true;
}

void TForm::ReadTextHeight(TReader& Reader) {
    FTextHeight = Reader.ReadInteger();
}

int TForm::GetTextHeight() const {
    return QFontMetrics(Font()->ToQFont()).height();
}

// Clears what an earlier read left, so that a description without these properties is not scaled
// by old numbers. FPixelsPerInch itself keeps its value. Alignment stays off until EndRootRead,
// which turns it on again for a completed and a failed read alike.
void TForm::BeginRootRead() {
    FTextHeight = 0;
    FPixelsPerInchRead = false;
    FClientWidthRead = FClientHeightRead = 0;
    DisableAlign();
}

void TForm::EndRootRead(bool Completed) {
    // Fonts follow the screen's pixels per inch; positions and sizes follow the text height, or
    // the pixels per inch in a description that has no text height.
    const bool ByTextHeight = FTextHeight > 0;
    if (Completed && FScaled && FPixelsPerInch > 0 && (ByTextHeight || FPixelsPerInchRead)) {
        const int Screen = ScreenPixelsPerInch();
        const int Designed = FPixelsPerInch;
        if (Designed != Screen) Font()->SetHeight(MulDiv(Font()->Height(), Screen, Designed));
        FPixelsPerInch = Screen;
        // Measuring the text height resolves the font, which costs as much as laying out a
        // page; a description with nothing to scale (the main window's own) needs no measure.
        const bool Scales = ControlCount() > 0 || FClientWidthRead > 0 || FClientHeightRead > 0;
        const int M = !Scales ? 0 : ByTextHeight ? GetTextHeight() : Screen;
        const int D = ByTextHeight ? FTextHeight : Designed;
        if (Scales && M != D) {
            for (int I = 0; I < ControlCount(); ++I)
                Controls(I)->ScaleBy(M, D);
            if (FClientWidthRead > 0) SetClientWidth(MulDiv(FClientWidthRead, M, D));
            if (FClientHeightRead > 0) SetClientHeight(MulDiv(FClientHeightRead, M, D));
        }
    }
    EnableAlign();
    if (!Completed) {
        // No end-of-loading notifications follow: realign what was read.
        std::function<void(TWinControl*)> Realign = [&](TWinControl* W) {
            W->UpdateDeferred();
            W->AlignControls();
            for (int I = 0; I < W->ControlCount(); ++I) {
                W->Controls(I)->UpdateDeferred();
                if (auto* C = dynamic_cast<TWinControl*>(W->Controls(I))) Realign(C);
            }
        };
        Realign(this);
        UpdateWidgetVisibility();
    }
}

void TForm::Loaded() {
    // The base goes first, because UpdateWidgetVisibility returns at once while the form is still
    // loading.
    TWinControl::Loaded();
    UpdateWidgetVisibility();
}

// Scales controls, font and size by M/D, leaving the position alone: 5 to 4 turns 400 by 320 into
// 500 by 400. Unlike EndRootRead it scales the full height, menu bar included. Alignment is off
// meanwhile, so that aligned controls are not moved between their own scaling and the form's.
void TForm::ScaleBy(int M, int D, bool ScaleFont) {
    if (M == D || D == 0) return;
    DisableAlign();
    for (int I = 0; I < ControlCount(); ++I)
        Controls(I)->ScaleBy(M, D, ScaleFont);
    if (ScaleFont) Font()->SetHeight(MulDiv(Font()->Height(), M, D));
    SetBounds(Left(), Top(), MulDiv(Width(), M, D), MulDiv(Height(), M, D));
    EnableAlign();
}

void TForm::Show() {
    SetVisible(true);
    // Must follow SetVisible, since BringToFront does nothing for a hidden window.
    BringToFront();
}

void TForm::Hide() {
    SetVisible(false);
}

// Goes through the widget, so that the Close event leads to Closing just as when the user closes
// the window.
void TForm::Close() {
    if (FReleased) return;
    Widget()->close();
}

void TForm::PostClose() {
    QMetaObject::invokeMethod(
        Widget(), [this] { Close(); }, Qt::QueuedConnection);
}

void TForm::Release() {
    if (FReleased) return;
    // Set at once, although the deletion waits for the event loop. From here on Close and a second
    // Release return immediately, and Closing agrees without asking OnClose.
    FReleased = true;
    // The widget's life bounds the request: a form freed before the loop takes it is not freed
    // twice.
    QTimer::singleShot(0, Widget(), [this] { delete this; });
}

// Without a handler the form is hidden. Returning false makes TFormWatch ignore the event, as it
// does for caNone and caMinimize.
bool TForm::Closing() {
    if (FReleased) return true;
    TCloseAction Action = caHide;
    if (FOnClose) FOnClose(this, Action);
    switch (Action) {
    case caNone:
        return false;
    case caMinimize:
        Widget()->showMinimized();
        return false;
    case caFree:
        // Release only schedules the deletion, so the form is still whole for the hiding that
        // follows.
        Release();
        break;
    case caHide:
        break;
    }
    // Hiding through the form keeps Visible() true to the window and lets OnHide run. If Qt alone
    // hid the widget, the form would still count itself visible.
    SetVisible(false);
    return true;
}

// Offers a key first to OnKeyDown or OnKeyUp, then the text of a press to OnKeyPress. Key and Ch
// are local, so a handler can swallow the key by clearing them, but another value it puts there
// does not reach the focused control.
bool TForm::PreviewKey(QKeyEvent& Event) {
    if (!FKeyPreview) return false;
    const bool Down = Event.type() == QEvent::KeyPress;
    uint16_t Key = VirtualKeyOf(Event.key());
    // A key without a virtual code gives 0 and skips the handler; otherwise the test below would
    // take it for a swallowed key.
    if (const TKeyEvent& Handler = Down ? FOnKeyDown : FOnKeyUp; Handler && Key) {
        Handler(this, Key, ShiftStateOf(Event.modifiers()));
        if (Key == 0) return true;
    }
    // Keys that produce no text, such as the arrows, do not reach OnKeyPress. Of a longer text
    // only the first character is offered.
    if (Down && FOnKeyPress && !Event.text().isEmpty()) {
        QChar Ch = Event.text().at(0);
        FOnKeyPress(this, Ch);
        if (Ch.isNull()) return true;
    }
    return false;
}

void TForm::BringToFront() {
    if (!Widget()->isVisible()) return;
    Widget()->raise();
    Widget()->activateWindow();
}

// Neither the constructor nor the destructor runs these handlers, so the code that creates the
// form has to call DoCreate and, before freeing the form, DoDestroy.
void TForm::DoCreate() {
    if (FOnCreate) FOnCreate(this);
}

void TForm::DoDestroy() {
    if (FOnDestroy) FOnDestroy(this);
}
