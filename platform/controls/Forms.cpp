// TForm on a top-level widget: client area below the menu bar, placement, window state and
// flags, icon, and the scaling of a description read at other pixels per inch.
#include "platform/controls/Forms.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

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
    TMenuBarWatch(QWidget* Bar, std::function<void()> Changed)
        : QObject(Bar), FChanged(std::move(Changed)) {
        Bar->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* Event) override {
        // The bar measures its items anew only once it has seen the change itself.
        if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
            QMetaObject::invokeMethod(this, FChanged, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> FChanged;
};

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

int ScreenPixelsPerInch() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 96;
    const QScreen* S = QGuiApplication::primaryScreen();
    return S ? qRound(S->logicalDotsPerInchY()) : 96;
}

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
            KeepEvent("OnClose"),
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
    SetParentFont(false);
    // The window's font is where the inherited fonts of its controls start.
    FontChanged();
    SetVisible(false);
    RegisterGlobalComponent(this);
}

TForm::~TForm() {
    MarkDestroying();
    UnRegisterGlobalComponent(this);
    // The components go while the form is still whole: menus take their menu bars along.
    DestroyComponents();
}

int TForm::MenuBarHeight() const {
    return FMenuBar && !FMenuBar->isHidden() ? FMenuBar->sizeHint().height() : 0;
}

int TForm::ClientWidth() const {
    return Width();
}

int TForm::ClientHeight() const {
    return std::max(0, Height() - MenuBarHeight());
}

void TForm::SetClientWidth(int Value) {
    if (IsLoading()) FClientWidthRead = Value;
    SetWidth(Value);
}

void TForm::SetClientHeight(int Value) {
    if (IsLoading()) FClientHeightRead = Value;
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
    if (FShownOnce || (FPosition != poDefault && FPosition != poDefaultPosOnly))
        W->move(Left(), Top());
}

void TForm::Resized() {
    const int MH = MenuBarHeight();
    if (FMenuBar) FMenuBar->setGeometry(0, 0, Width(), MH);
    FClient->setGeometry(0, MH, Width(), std::max(0, Height() - MH));
    TWinControl::Resized();
}

void TForm::UpdateWidgetVisibility() {
    if (!Widget() || IsLoading()) return;
    if (Visible()) {
        if (!FShownOnce) PlaceByPosition();
        FShownOnce = true;
        ApplyWindowState();
        Widget()->show();
        if (FOnShow) FOnShow(this);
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
        SetBounds(A.x() + (A.width() - Width()) / 2, A.y() + (A.height() - Height()) / 2, Width(),
                  Height());
        W->move(Left(), Top());
        break;
    }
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
    Qt::WindowStates S = W->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (FWindowState == wsMaximized) S |= Qt::WindowMaximized;
    if (FWindowState == wsMinimized) S |= Qt::WindowMinimized;
    W->setWindowState(S);
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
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
        F |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons & SetOf({biSystemMenu}))
            F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (FBorderIcons & SetOf({biMinimize})) F |= Qt::WindowMinimizeButtonHint;
        if (FBorderIcons & SetOf({biMaximize})) F |= Qt::WindowMaximizeButtonHint;
        if (FBorderIcons & SetOf({biHelp})) F |= Qt::WindowContextHelpButtonHint;
    }
    if (FFormStyle == fsStayOnTop) F |= Qt::WindowStaysOnTopHint;
    const bool WasShown = W->isVisible();
    W->setWindowFlags(F);
    if (WasShown) W->show();
}

void TForm::SetMenu(TComponent* Menu) {
    if (Menu == FMenu) return;
    if (FMenu) RemoveFreeNotification(FMenu);
    delete FMenuBarWatch.data();
    if (FMenuBar) {
        FMenuBar->hide();
        FMenuBar->setParent(nullptr);
    }
    FMenu = Menu;
    FMenuBar = nullptr;
    if (auto* P = dynamic_cast<TMenuBarProvider*>(Menu)) {
        FreeNotification(Menu);
        FMenuBar = P->MenuBarWidget();
        if (FMenuBar) {
            FMenuBar->setParent(Widget());
            FMenuBar->show();
            FMenuBarWatch = new TMenuBarWatch(FMenuBar, [this] {
                if (!IsDestroying()) Resized();
            });
        }
    } else if (Menu) {
        FreeNotification(Menu);
    }
    Resized();
}

void TForm::SetActiveControl(TComponent* Control) {
    if (FActiveControl) RemoveFreeNotification(FActiveControl);
    FActiveControl = Control;
    if (Control) FreeNotification(Control);
    if (auto* W = dynamic_cast<TWinControl*>(Control); W && !IsLoading()) W->SetFocus();
}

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

void TForm::SetPixelsPerInch(int Value) {
    if (Value > 0) FPixelsPerInch = Value;
}

void TForm::ReadTextHeight(TReader& Reader) {
    FTextHeight = Reader.ReadInteger();
}

int TForm::GetTextHeight() const {
    return QFontMetrics(Font()->ToQFont()).height();
}

void TForm::BeginRootRead() {
    FTextHeight = 0;
    FClientWidthRead = FClientHeightRead = 0;
    DisableAlign();
}

void TForm::EndRootRead(bool Completed) {
    if (Completed && FScaled && FPixelsPerInch > 0 && FTextHeight > 0) {
        // Fonts follow the screen's pixels per inch; positions and sizes follow the text height.
        const int Screen = ScreenPixelsPerInch();
        if (FPixelsPerInch != Screen)
            Font()->SetHeight(MulDiv(Font()->Height(), Screen, FPixelsPerInch));
        FPixelsPerInch = Screen;
        const int NewHeight = GetTextHeight();
        if (NewHeight != FTextHeight) {
            for (int I = 0; I < ControlCount(); ++I)
                Controls(I)->ScaleBy(NewHeight, FTextHeight);
            if (FClientWidthRead > 0)
                SetClientWidth(MulDiv(FClientWidthRead, NewHeight, FTextHeight));
            if (FClientHeightRead > 0)
                SetClientHeight(MulDiv(FClientHeightRead, NewHeight, FTextHeight));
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
    TWinControl::Loaded();
    UpdateWidgetVisibility();
}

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
    BringToFront();
}

void TForm::Hide() {
    SetVisible(false);
}

void TForm::Close() {
    SetVisible(false);
    Widget()->close();
}

void TForm::BringToFront() {
    if (!Widget()->isVisible()) return;
    Widget()->raise();
    Widget()->activateWindow();
}

void TForm::DoCreate() {
    if (FOnCreate) FOnCreate(this);
}

void TForm::DoDestroy() {
    if (FOnDestroy) FOnDestroy(this);
}
