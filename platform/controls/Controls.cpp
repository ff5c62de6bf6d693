// Controls on Qt widgets: bounds, alignment and anchors, fonts and colours, hints, cursors,
// context menus, mouse and key events, tab order and scaling.
#include "platform/controls/Controls.h"

#include "platform/controls/Accessible.h"
#include "platform/controls/StdCtrls.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// Runs controls that are each backed by a Qt widget. Setters store a value in the control, push it
// to the widget, and hand fonts, colours and hint settings down to children that follow their
// parent. Widget events come back through one shared event filter, which looks up the control and
// calls its handlers. While a stream is read, geometry, fonts, tooltips and tab order may only set
// dirty flags, which Loaded works off before it aligns. AlignControls places children from the
// client size, their anchor bases and their Align sides; ClampCoord takes 64 bits so sums are cut
// to range before narrowing.
int ClampCoord(int64_t V) {
    return int(std::clamp<int64_t>(V, -MaxCoord, MaxCoord));
}

const TEnumInfo AlignInfo{
    "TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}};
const TEnumInfo AnchorKindInfo{"TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"}};
const TEnumInfo BiDiModeInfo{
    "TBiDiMode",
    {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"}};
const TEnumInfo HelpTypeInfo{"THelpType", {"htKeyword", "htContext"}};
const TEnumInfo DragKindInfo{"TDragKind", {"dkDrag", "dkDock"}};
const TEnumInfo DragModeInfo{"TDragMode", {"dmManual", "dmAutomatic"}};
const TEnumInfo BevelCutInfo{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
const TEnumInfo BevelKindInfo{"TBevelKind", {"bkNone", "bkTile", "bkSoft", "bkFlat"}};
const TEnumInfo BevelEdgeInfo{"TBevelEdge", {"beLeft", "beTop", "beRight", "beBottom"}};
const TEnumInfo ImeModeInfo{"TImeMode",
                            {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha",
                             "imHira", "imSKata", "imKata", "imChinese", "imSHanguel",
                             "imHanguel"}};
const TEnumInfo BorderStyleInfo{"TBorderStyle", {"bsNone", "bsSingle"}};
const TEnumInfo FormBorderStyleInfo{
    "TFormBorderStyle",
    {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
const TEnumInfo AlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumInfo StyleElementInfo{"TStyleElements", {"seFont", "seClient", "seBorder"}};

namespace {

const TEnumInfo InteractiveGestureInfo{
    "TInteractiveGesture", {"igZoom", "igPan", "igRotate", "igTwoFingerTap", "igPressAndTap"}};
const TEnumInfo InteractiveGestureOptionInfo{"TInteractiveGestureOption",
                                             {"igoPanSingleFingerHorizontal",
                                              "igoPanSingleFingerVertical", "igoPanInertia",
                                              "igoPanGutter", "igoParentPassthrough"}};
const TEnumInfo TabletOptionInfo{"TTabletOption",
                                 {"toPressAndHold", "toPenTapFeedback", "toPenBarrelFeedback",
                                  "toFlicks", "toSmoothScrolling", "toMouseFlicks"}};

// Margins and padding of later designers, kept.
struct TMargins : TPersistent {
    QBV_PERSISTENT(TMargins)
};
// The static inside the function is built on the first call, so a class info that refers to this
// one gets a finished object whatever the order of static initialisation.
const TClassInfo& TMargins::StaticClassInfo() {
    static const TClassInfo Info("TMargins", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TMargins>,
                                 {
                                     Prop::KeepInt("Left"),
                                     Prop::KeepInt("Top"),
                                     Prop::KeepInt("Right"),
                                     Prop::KeepInt("Bottom"),
                                 });
    return Info;
}

// Has no members of its own: it exists so that the Touch object of a control has a class info
// whose property names can be matched.
struct TTouchManager : TPersistent {
    QBV_PERSISTENT(TTouchManager)
};
const TClassInfo& TTouchManager::StaticClassInfo() {
    static const TClassInfo Info(
        "TTouchManager", &TPersistent::StaticClassInfo(), CreateInstance<TTouchManager>,
        {
            Prop::KeepRef("GestureManager"),
            Prop::KeepSet("InteractiveGestures", InteractiveGestureInfo),
            Prop::KeepSet("InteractiveGestureOptions", InteractiveGestureOptionInfo),
            Prop::KeepBool("ParentTabletOptions"),
            Prop::KeepSet("TabletOptions", TabletOptionInfo),
        });
    return Info;
}

} // namespace

// Bridges the widget's events to the control's events and keeps sizes in step.
// One filter serves every control; it finds the control by its widget.
class TControlLink : public QObject {
public:
    static TControlLink& Instance() {
        static TControlLink* Link = new TControlLink; // lives as long as the program
        return *Link;
    }
    // The hash entry and the installed filter belong together: the filter brings the events here,
    // and the entry tells eventFilter which control they are for. Detach undoes both.
    void Attach(TControl* Control) {
        FControls.insert(Control->FWidget.data(), Control);
        Control->FWidget->installEventFilter(this);
    }
    // Bridging events costs every widget event a detour; while a stream is read no widget
    // event concerns the controls, so the reader's controls are linked once it is done.
    void AttachAfterRead(TControl* Control) {
        // An empty list means a new batch, so the callback is registered with its first control
        // and the later ones just join. If Forget empties the list and a new control starts it
        // again, a second callback is registered; whichever runs second finds an empty list and
        // does nothing.
        if (FPending.empty()) AfterRead([this] { AttachPending(); });
        FPending.push_back(Control);
        Control->FLinkPending = true;
    }
    // Must run before a control dies while it still waits, or AttachPending would use a dangling
    // pointer. The flag spares controls that are already linked the search through the list.
    void Forget(TControl* Control) {
        if (!Control->FLinkPending) return;
        FPending.erase(std::remove(FPending.begin(), FPending.end(), Control), FPending.end());
        Control->FLinkPending = false;
    }
    void Detach(TControl* Control) {
        FControls.remove(Control->FWidget.data());
        Control->FWidget->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The list is moved out and cleared before the loop, so a control that joins during it starts
    // a new batch instead of changing the vector being walked. A control whose widget is already
    // gone is skipped.
    void AttachPending() {
        const std::vector<TControl*> Pending = std::move(FPending);
        FPending.clear();
        for (TControl* C : Pending) {
            C->FLinkPending = false;
            if (C->FWidget) Attach(C);
        }
    }
    // Keyed by the widget's address, so an entry must leave before its widget is deleted: a later
    // widget could get the same address and would be taken for the old control's.
    QHash<const QObject*, TControl*> FControls;
    std::vector<TControl*> FPending;
};

namespace {

// Buttons other than right and middle, extra mouse buttons included, are reported as mbLeft. The
// click test in eventFilter compares Qt's own button value instead, so those buttons do not cause
// a click.
TMouseButton ButtonOf(Qt::MouseButton B) {
    if (B == Qt::RightButton) return mbRight;
    if (B == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

} // namespace

// Runs before the widget itself sees the event. Returning false lets the widget handle it as
// usual; returning true swallows it, which happens when a key handler clears the key or a popup
// menu was shown.
bool TControlLink::eventFilter(QObject* Watched, QEvent* Event) {
    // Most widget events (children coming and going, polish, deletion) concern no control:
    // they leave before the lookup.
    switch (Event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ContextMenu:
        break;
    default:
        // A new case in the switch below also needs its event type in this first list, or the
        // event leaves here and never reaches it.
        return false;
    }
    TControl* Found = FControls.value(Watched, nullptr);
    if (!Found) return false;
    TControl& C = *Found;
    switch (Event->type()) {
    case QEvent::Resize: {
        auto* E = static_cast<QResizeEvent*>(Event);
        // Sizes the control set itself come back here too; WidgetResized recognises them because
        // the control stores its size before it moves the widget.
        C.WidgetResized(E->size().width(), E->size().height());
        break;
    }
    case QEvent::Move:
        // A child's position is relative to its parent and is set by the control, so there is
        // nothing to learn from its moves. A window can be moved by the user, so its position is
        // read back.
        if (C.FWidget->isWindow()) {
            C.FLeft = C.FWidget->x();
            C.FTop = C.FWidget->y();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* E = static_cast<QMouseEvent*>(Event);
        // Remembers that a left press began on this control. Pressing another button while the
        // left one is held sets this to false, so releasing the left button then gives no click.
        C.FMousePressed = E->button() == Qt::LeftButton;
        if (C.FOnMouseDown)
            C.FOnMouseDown(&C, ButtonOf(E->button()), ShiftStateOf(E->modifiers(), E->buttons()),
                           int(E->position().x()), int(E->position().y()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* E = static_cast<QMouseEvent*>(Event);
        const bool Inside = C.FWidget->rect().contains(E->position().toPoint());
        // A click needs a left press seen here and a left release inside the widget: pressing,
        // dragging out and letting go outside raises OnMouseUp but no click.
        const bool Click = C.FMousePressed && E->button() == Qt::LeftButton && Inside;
        C.FMousePressed = false;
        if (C.FOnMouseUp)
            C.FOnMouseUp(&C, ButtonOf(E->button()), ShiftStateOf(E->modifiers(), E->buttons()),
                         int(E->position().x()), int(E->position().y()));
        // The click follows OnMouseUp, and FEnabled is read after that handler, so a handler that
        // disables the control also stops the click.
        if (Click && C.FClickOnMouseUp && C.FEnabled) C.Click();
        break;
    }
    // FMousePressed is not set here, so the release that ends a double click makes no second
    // click. The sequence press, release, double click, release gives one Click and one
    // OnDblClick.
    case QEvent::MouseButtonDblClick: {
        auto* E = static_cast<QMouseEvent*>(Event);
        if (C.FOnMouseDown)
            C.FOnMouseDown(&C, ButtonOf(E->button()),
                           ShiftStateOf(E->modifiers(), E->buttons()) | SetOf({ssDouble}),
                           int(E->position().x()), int(E->position().y()));
        if (E->button() == Qt::LeftButton && C.FOnDblClick) C.FOnDblClick(&C);
        break;
    }
    case QEvent::MouseMove: {
        auto* E = static_cast<QMouseEvent*>(Event);
        if (C.FOnMouseMove)
            C.FOnMouseMove(&C, ShiftStateOf(E->modifiers(), E->buttons()), int(E->position().x()),
                           int(E->position().y()));
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* W = C.AsWinControl();
        // When PreviewsKeys is true the handlers below are not called from this filter, and the
        // event goes on to the widget.
        if (!W || W->PreviewsKeys()) break;
        auto* E = static_cast<QKeyEvent*>(Event);
        uint16_t Key = VirtualKeyOf(E->key());
        const TShiftState Shift = ShiftStateOf(E->modifiers());
        // Both key events share the code below. Key is 0 for a key VirtualKeyOf does not map, and
        // then this handler is skipped, although OnKeyPress can still run for the text it typed.
        const TKeyEvent& Handler = Event->type() == QEvent::KeyPress ? W->FOnKeyDown : W->FOnKeyUp;
        if (Handler && Key) {
            Handler(&C, Key, Shift);
            // A handler swallows the key by setting it to 0. For a key press this also means
            // OnKeyPress is not called, since the function returns first.
            if (Key == 0) return true;
        }
        if (Event->type() == QEvent::KeyPress && W->FOnKeyPress && !E->text().isEmpty()) {
            // OnKeyPress gets the first UTF-16 unit of the text. Setting it to the null character
            // keeps the key from the widget, but a different character put there is not passed on:
            // the widget still receives the original event.
            QChar Ch = E->text().at(0);
            W->FOnKeyPress(&C, Ch);
            if (Ch.isNull()) return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (auto* W = C.AsWinControl(); W && W->FOnEnter) W->FOnEnter(&C);
        break;
    case QEvent::FocusOut:
        if (auto* W = C.AsWinControl(); W && W->FOnExit) W->FOnExit(&C);
        break;
    case QEvent::ContextMenu: {
        // The cast gives null both when no menu is set and when the component cannot pop up; the
        // widget then handles the context menu event itself.
        auto* Provider = dynamic_cast<TPopupProvider*>(C.FPopupMenu);
        if (!Provider) break;
        auto* E = static_cast<QContextMenuEvent*>(Event);
        Provider->Popup(E->globalPos().x(), E->globalPos().y(), &C);
        return true;
    }
    default:
        break;
    }
    return false;
}

// Maps stored property names to setters. Several setters have side effects on others, so the order
// of stored values matters: SetColor turns FParentColor off and SetAlign replaces the anchors, so
// a ParentColor or Anchors value read afterwards has the last word.
const TClassInfo& TControl::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info("TControl", &TComponent::StaticClassInfo(),
                                 CreateInstance<TControl>,
                                 {
                                     Int("Left", &TControl::SetLeft),
                                     Int("Top", &TControl::SetTop),
                                     Int("Width", &TControl::SetWidth),
                                     Int("Height", &TControl::SetHeight),
                                     Int("Cursor", &TControl::SetCursor, &CursorIdents),
                                     Text("Hint", &TControl::SetHint),
                                     KeepEnum("HelpType", HelpTypeInfo),
                                     KeepText("HelpKeyword"),
                                     KeepInt("HelpContext"),
                                     Enum("Align", AlignInfo, &TControl::SetAlign),
                                     Set("Anchors", AnchorKindInfo, &TControl::SetAnchors),
                                     KeepEnum("BiDiMode", BiDiModeInfo),
                                     KeepBool("ParentBiDiMode"),
                                     Object("Constraints", &TControl::Constraints),
                                     KeepInt("DragCursor", &CursorIdents),
                                     KeepEnum("DragKind", DragKindInfo),
                                     KeepEnum("DragMode", DragModeInfo),
                                     Bool("Enabled", &TControl::SetEnabled),
                                     Bool("Visible", &TControl::SetVisible),
                                     Int("Color", &TControl::SetColor, &ColorIdents),
                                     Bool("ParentColor", &TControl::SetParentColor),
                                     Object("Font", &TControl::Font),
                                     Bool("ParentFont", &TControl::SetParentFont),
                                     Bool("ShowHint", &TControl::SetShowHint),
                                     Bool("ParentShowHint", &TControl::SetParentShowHint),
                                     Ref("PopupMenu", "TPopupMenu", &TControl::SetPopupMenu),
                                     Text("Caption", &TControl::SetCaption),
                                     KeepRef("Action"),
                                     // Later designers.
                                     KeepBool("AlignWithMargins"),
                                     KeepObject("Margins", TMargins::StaticClassInfo()),
                                     KeepRef("CustomHint"),
                                     KeepBool("ParentCustomHint"),
                                     KeepObject("Touch", TTouchManager::StaticClassInfo()),
                                     KeepSet("StyleElements", StyleElementInfo),
                                     KeepText("StyleName"),
                                     // Events.
                                     Event("OnClick", &TControl::FOnClick),
                                     Event("OnDblClick", &TControl::FOnDblClick),
                                     Event("OnResize", &TControl::FOnResize),
                                     Event("OnMouseDown", &TControl::FOnMouseDown),
                                     Event("OnMouseUp", &TControl::FOnMouseUp),
                                     Event("OnMouseMove", &TControl::FOnMouseMove),
                                     KeepEvent("OnCanResize"),
                                     KeepEvent("OnConstrainedResize"),
                                     KeepEvent("OnContextPopup"),
                                     KeepEvent("OnDragDrop"),
                                     KeepEvent("OnDragOver"),
                                     KeepEvent("OnEndDock"),
                                     KeepEvent("OnEndDrag"),
                                     KeepEvent("OnStartDock"),
                                     KeepEvent("OnStartDrag"),
                                     KeepEvent("OnMouseWheel"),
                                     KeepEvent("OnMouseWheelDown"),
                                     KeepEvent("OnMouseWheelUp"),
                                     KeepEvent("OnMouseActivate"),
                                     KeepEvent("OnMouseEnter"),
                                     KeepEvent("OnMouseLeave"),
                                     KeepEvent("OnGesture"),
                                 },
                                 {
                                     StoredIgnored("IsControl"),
                                     StoredIgnored("ExplicitLeft"),
                                     StoredIgnored("ExplicitTop"),
                                     StoredIgnored("ExplicitWidth"),
                                     StoredIgnored("ExplicitHeight"),
                                 });
    return Info;
}

// Gives new widgets a parent from the start, because a QWidget without one is a window of its own.
// The shared hidden parent serves controls that have no place yet and those taken out by
// RemoveControl.
QWidget* ParkingWidget() {
    // A control the reader makes for a windowed parent is born where it will live.
    if (auto* P = dynamic_cast<TWinControl*>(ReaderCreationParent()); P && P->ClientWidget())
        return P->ClientWidget();
    // The QPointer turns null if the widget is deleted elsewhere, and the next call then makes a
    // new one.
    static QPointer<QWidget> Parking;
    if (!Parking) {
        Parking = new QWidget;
        Parking->setAttribute(Qt::WA_DontShowOnScreen);
        Parking->hide();
    }
    return Parking;
}

TControl::TControl(TComponent* Owner) : TControl(Owner, new QWidget(ParkingWidget())) {}

TControl::TControl(TComponent* Owner, QWidget* Widget) : TComponent(Owner), FWidget(Widget) {
    // A paint widget keeps a pointer back to its control; the destructor clears it before the
    // control comes apart.
    if (auto* P = dynamic_cast<TPaintWidget*>(Widget)) P->FControl = this;
    Init();
}

void TControl::Init() {
    // Any change to the font object, made by a setter here or directly by a caller holding Font,
    // arrives at FontObjectChanged through this hook.
    FFont.OnChange = [this] { FontObjectChanged(); };
    if (ReaderCreationParent())
        TControlLink::Instance().AttachAfterRead(this);
    else
        TControlLink::Instance().Attach(this);
}

// The order matters. The paint widget loses its pointer to the control first, the destroying mark
// is set before RemoveControl so that it does not park a widget about to be deleted, and the link
// is cut before the widget is freed, while its address can still be looked up.
TControl::~TControl() {
    if (auto* P = dynamic_cast<TPaintWidget*>(FWidget.data())) P->FControl = nullptr;
    MarkDestroying(); // the widget goes with the control; no need to take it out first
    if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
    if (FParent) FParent->RemoveControl(this);
    TControlLink::Instance().Forget(this);
    if (FWidget) {
        TControlLink::Instance().Detach(this);
        delete FWidget.data();
    }
}

TComponent* TControl::GetParentComponent() const {
    return FParent;
}

void TControl::SetParentComponent(TComponent* Parent) {
    if (auto* W = dynamic_cast<TWinControl*>(Parent)) SetParent(W);
}

void TControl::SetParent(TWinControl* Parent) {
    if (Parent == FParent) return;
    // Walks up from the new parent; meeting this control on the way would close a loop, and the
    // walks along FParent would not end. The check comes before anything is changed, so after the
    // exception the control still has its old parent.
    for (TWinControl* P = Parent; P; P = P->FParent)
        if (P == this) throw std::invalid_argument("A control cannot be a child of itself");
    if (FParent) FParent->RemoveControl(this);
    if (Parent) Parent->InsertControl(this);
    // InsertControl has set FParent by now. Values that follow the parent are fetched first, then
    // the anchor base is taken against the new client size, and only then may alignment move the
    // control. The old parent was realigned by RemoveControl.
    if (FParent) {
        if (FParentFont) ParentFontChanged();
        if (FParentColor) ParentColorChanged();
        if (FParentShowHint) ParentShowHintChanged();
        UpdateAnchorRules();
        if (!FParent->IsLoading()) FParent->AlignControls();
    }
}

// For changes that come from the control's user. Negative sizes become 0, then the constraints
// apply, then the coordinate range. Unlike SetBoundsFromParent, this takes a new anchor base and,
// for an aligned control, asks the parent to lay out again.
void TControl::SetBounds(int Left, int Top, int Width, int Height) {
    Left = ClampCoord(Left);
    Top = ClampCoord(Top);
    Width = ClampCoord(ConstrainWidth(std::max(0, Width)));
    Height = ClampCoord(ConstrainHeight(std::max(0, Height)));
    if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
    const bool Sized = Width != FWidth || Height != FHeight;
    // Stored before the widget is moved: the resize event that setGeometry causes then finds equal
    // sizes in WidgetResized and stops, so Resized runs once, from the end of this function.
    FLeft = Left;
    FTop = Top;
    FWidth = Width;
    FHeight = Height;
    UpdateWidgetGeometry();
    UpdateAnchorRules();
    // FAligning stops a control moved from within its parent's layout from starting that layout
    // again. An unaligned control takes no room from the others, so its move needs no new layout.
    if (FParent && !FParent->FAligning && !FParent->IsLoading() && FAlign != alNone)
        FParent->AlignControls();
    if (Sized) Resized();
}

// For layout and scaling. The anchor base stays as it was, so repeated layouts measure from the
// same starting point and rounding does not add up; the parent is not asked to align, as it is
// usually the caller.
void TControl::SetBoundsFromParent(int Left, int Top, int Width, int Height) {
    Left = ClampCoord(Left);
    Top = ClampCoord(Top);
    Width = ClampCoord(ConstrainWidth(std::max(0, Width)));
    Height = ClampCoord(ConstrainHeight(std::max(0, Height)));
    if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
    const bool Sized = Width != FWidth || Height != FHeight;
    FLeft = Left;
    FTop = Top;
    FWidth = Width;
    FHeight = Height;
    UpdateWidgetGeometry();
    if (Sized) Resized();
}

TSizeConstraints* TControl::Constraints() const {
    // Made on first use: most controls never have any.
    if (!FConstraints) {
        auto* Self = const_cast<TControl*>(this);
        Self->FConstraints = std::make_unique<TSizeConstraints>();
        // Setting the current bounds again sends them through the new limits, so a control that
        // has become too large shrinks at once. The callback's plain pointer is good because the
        // control owns the constraints object.
        Self->FConstraints->OnChange = [Self] {
            Self->SetBounds(Self->FLeft, Self->FTop, Self->FWidth, Self->FHeight);
        };
    }
    return FConstraints.get();
}

void TControl::UpdateWidgetGeometry() {
    // While loading, Left, Top, Width and Height come one by one: the widget moves once. A
    // control with an inner client area keeps its widget current: children measure that area.
    auto* Win = AsWinControl();
    if (IsLoading() && (!Win || Win->ClientWidget() == FWidget)) {
        FGeometryDirty = true;
        return;
    }
    if (FWidget) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::WidgetResized(int Width, int Height) {
    // Only sizes that did not come from the control itself (a window resized by the user).
    if (Width == FWidth && Height == FHeight) return;
    FWidth = Width;
    FHeight = Height;
    Resized();
}

// OnResize stays silent during loading, when width and height arrive separately and the handler
// would see a size that is half old and half new.
void TControl::Resized() {
    if (FOnResize && !IsLoading()) FOnResize(this);
}

// Records the control's bounds together with the parent's client size at the same moment;
// AlignControls works from the difference between that size and the current one. During the
// parent's layout nothing is recorded, or a size set by the layout would become the new base.
void TControl::UpdateAnchorRules() {
    if (!FParent || FParent->FAligning) return;
    FAnchorLeft = FLeft;
    FAnchorTop = FTop;
    FAnchorWidth = FWidth;
    FAnchorHeight = FHeight;
    FAnchorParentWidth = FParent->ClientWidth();
    FAnchorParentHeight = FParent->ClientHeight();
}

// Setting alNone or alCustom leaves the anchors of the previous alignment in place. For example,
// alTop followed by alNone leaves a control anchored left, top and right, which still stretches in
// width with its parent.
void TControl::SetAlign(TAlign Value) {
    if (Value == FAlign) return;
    FAlign = Value;
    // Aligned controls stretch along their parent's side, as the anchors say.
    switch (Value) {
    case alTop:
        FAnchors = SetOf({akLeft, akTop, akRight});
        break;
    case alBottom:
        FAnchors = SetOf({akLeft, akRight, akBottom});
        break;
    case alLeft:
        FAnchors = SetOf({akLeft, akTop, akBottom});
        break;
    case alRight:
        FAnchors = SetOf({akRight, akTop, akBottom});
        break;
    case alClient:
        FAnchors = SetOf({akLeft, akTop, akRight, akBottom});
        break;
    default:
        break;
    }
    if (FParent && !FParent->IsLoading()) FParent->AlignControls();
}

void TControl::SetAnchors(TAnchors Value) {
    // Bits other than the four sides are dropped, because AlignControls compares the whole set
    // with left and top to recognise the default.
    FAnchors = Value & SetOf({akLeft, akTop, akRight, akBottom});
    UpdateAnchorRules();
}

void TControl::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    UpdateWidgetVisibility();
    // A hidden control takes no room in the layout, so the parent's other aligned controls move up
    // or make way when an aligned one changes.
    if (FParent && !FParent->IsLoading() && FAlign != alNone) FParent->AlignControls();
}

// Without a parent the widget stays hidden, whatever FVisible says; InsertControl calls this again
// once the control has a place.
void TControl::UpdateWidgetVisibility() {
    if (FWidget) FWidget->setVisible(FVisible && FParent);
}

// Answers from the controls' own flags up the parent chain, not from the widgets, so it is true
// for a control whose window has not been put on the screen.
bool TControl::Showing() const {
    for (const TControl* C = this; C; C = C->FParent)
        if (!C->FVisible) return false;
    return true;
}

void TControl::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    if (FWidget) FWidget->setEnabled(Value);
    EnabledChanged();
}

void TControl::SetColor(TColor Value) {
    // Cleared before the comparison: setting the colour the control already has still ends
    // following the parent.
    FParentColor = false;
    if (Value == FColor) return;
    FColor = Value;
    ColorChanged();
}

void TControl::SetParentColor(bool Value) {
    // Without a parent the wish is only remembered; SetParent fetches the colour when the control
    // gets one.
    FParentColor = Value;
    if (Value && FParent) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!FParent || !FParentColor) return;
    // An equal colour ends the walk here, so a branch that already has the colour is not gone
    // through again.
    if (FColor != FParent->FColor) {
        FColor = FParent->FColor;
        ColorChanged();
    }
}

void TControl::ColorChanged() {
    ApplyColorTo(FWidget);
}

void TControl::ApplyColorTo(QWidget* Target) const {
    if (!Target) return;
    // The class's own colour leaves the native look alone.
    if (FColor == DefaultColor() || FColor == clDefault || FColor == clNone) return;
    QPalette P = Target->palette();
    const QColor C = ColorToQColor(FColor);
    P.setColor(QPalette::Window, C);
    P.setColor(QPalette::Base, C);
    P.setColor(QPalette::Button, C);
    Target->setPalette(P);
    Target->setAutoFillBackground(true);
}

// Runs for each change of the font object. A change that did not come from ParentFontChanged or
// ScaleBy makes the font the control's own. Children that follow the parent copy it next and come
// through here themselves, so the change travels down the whole branch.
void TControl::FontObjectChanged() {
    if (!FUpdatingFont) FParentFont = false;
    if (auto* W = AsWinControl())
        for (TControl* C : W->FControls)
            C->ParentFontChanged();
    // While loading, the widget gets the font once, at the end.
    if (IsLoading())
        FFontDirty = true;
    else
        FontChanged();
}

// Applies what was put off during loading. Each flag is cleared before its update runs, because
// UpdateWidgetGeometry and UpdateToolTip set it again if the control is still loading, and that
// must not be lost.
void TControl::UpdateDeferred() {
    if (FGeometryDirty) {
        FGeometryDirty = false;
        UpdateWidgetGeometry();
    }
    if (FToolTipDirty) {
        FToolTipDirty = false;
        UpdateToolTip();
    }
    if (!FFontDirty) return;
    FFontDirty = false;
    FontChanged();
}

void TControl::SetParentFont(bool Value) {
    FParentFont = Value;
    if (Value && FParent) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!FParent || !FParentFont) return;
    // Without this mark FontObjectChanged would take the copied font for one set by the user and
    // turn FParentFont off, so the control would follow its parent just once.
    FUpdatingFont = true;
    FFont.Assign(FParent->FFont);
    FUpdatingFont = false;
}

void TControl::FontChanged() {
    ApplyFontTo(FWidget);
}

void TControl::ApplyFontTo(QWidget* Target) const {
    if (!Target) return;
    // The parent's font reaches the widget through Qt's own inheritance.
    if (Target == FWidget && FParentFont && FParent) {
        // An empty QFont takes back a font set earlier, after which Qt resolves it from the parent
        // widget again. The attribute test avoids a needless font change on widgets that never had
        // their own.
        if (Target->testAttribute(Qt::WA_SetFont)) Target->setFont(QFont());
    } else {
        Target->setFont(FFont.ToQFont());
    }
    // The colour is no part of a QFont, so it goes through the palette, also for a control that
    // follows its parent's font. The system text colours leave the palette untouched.
    const TColor FC = FFont.Color();
    if (FC == clWindowText || FC == clBtnText || FC == clDefault || FC == clNone) return;
    QPalette P = Target->palette();
    const QColor C = ColorToQColor(FC);
    P.setColor(QPalette::WindowText, C);
    P.setColor(QPalette::Text, C);
    P.setColor(QPalette::ButtonText, C);
    Target->setPalette(P);
}

void TControl::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    TextChanged();
}

void TControl::SetHint(const QString& Value) {
    FHint = Value;
    UpdateToolTip();
}

void TControl::SetShowHint(bool Value) {
    // Setting the value directly ends following the parent. The loop below then updates the
    // children that follow this control, and each of them passes the value on in
    // ParentShowHintChanged.
    FParentShowHint = false;
    FShowHint = Value;
    UpdateToolTip();
    if (auto* W = AsWinControl())
        for (TControl* C : W->FControls)
            C->ParentShowHintChanged();
}

void TControl::SetParentShowHint(bool Value) {
    FParentShowHint = Value;
    if (Value) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
    if (!FParentShowHint || !FParent) return;
    FShowHint = FParent->FShowHint;
    UpdateToolTip();
    if (auto* W = AsWinControl())
        for (TControl* C : W->FControls)
            C->ParentShowHintChanged();
}

bool TControl::EffectiveShowHint() const {
    // No walk up the parents is needed: inherited values are copied into FShowHint whenever a
    // parent changes.
    return FShowHint;
}

void TControl::UpdateToolTip() {
    if (!FWidget) return;
    if (IsLoading()) {
        FToolTipDirty = true;
        return;
    }
    // A hint may hold a short and a long part, split by '|'; the tooltip shows the short one.
    const qsizetype Bar = FHint.indexOf(QLatin1Char('|'));
    const QString Short = Bar < 0 ? FHint : FHint.left(Bar);
    FWidget->setToolTip(EffectiveShowHint() ? Short : QString());
}

// Prefers the caption without its hotkey mark. A control without a caption, such as a picture
// button, is named by the short part of its hint, even when hints are not shown.
QString TControl::AccessibleName() const {
    if (!FCaption.isEmpty()) return StripHotkey(FCaption);
    const qsizetype Bar = FHint.indexOf(QLatin1Char('|'));
    return Bar < 0 ? FHint : FHint.left(Bar);
}

void TControl::SetAccessibleName(const QString& Value) {
    if (FWidget) FWidget->setAccessibleName(StripHotkey(Value));
}

void TControl::SetCursor(TCursor Value) {
    FCursor = Value;
    if (!FWidget) return;
    if (Value == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(ScreenCursor(Value));
}

void TControl::SetPopupMenu(TComponent* Menu) {
    if (Menu == FPopupMenu) return;
    // The notifications keep the pointer valid: when the menu is freed first, Notification sets
    // FPopupMenu to null. The old menu's registration is dropped here so that it no longer reports
    // to this control.
    if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
    FPopupMenu = Menu;
    if (Menu) FreeNotification(Menu);
}

void TControl::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation == opRemove && Component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::Click() {
    if (FOnClick) FOnClick(this);
}

// Scales by M/D. A divisor of 0 is ignored like a factor of 1.
void TControl::ScaleBy(int M, int D, bool ScaleFont) {
    if (M == D || D == 0) return;
    const int L = MulDiv(FLeft, M, D), T = MulDiv(FTop, M, D);
    // The right and bottom edges are scaled and the size taken from them, instead of scaling the
    // size itself. Two touching controls share an edge coordinate, which rounds to the same value
    // for both, so no gap or overlap appears between them.
    const int W = ClampCoord(int64_t(MulDiv(FLeft + FWidth, M, D)) - L);
    const int H = ClampCoord(int64_t(MulDiv(FTop + FHeight, M, D)) - T);
    // The anchor base is scaled along with the bounds. Scaled by 3/2, a child at 150 in a parent
    // 200 wide gets base 225 against 300; once the parent is 300 wide the difference is 0 and the
    // child stays at 225.
    FAnchorLeft = MulDiv(FAnchorLeft, M, D);
    FAnchorTop = MulDiv(FAnchorTop, M, D);
    FAnchorWidth = MulDiv(FAnchorWidth, M, D);
    FAnchorHeight = MulDiv(FAnchorHeight, M, D);
    if (FAnchorParentWidth > 0) FAnchorParentWidth = MulDiv(FAnchorParentWidth, M, D);
    if (FAnchorParentHeight > 0) FAnchorParentHeight = MulDiv(FAnchorParentHeight, M, D);
    auto Scale = [&](int V) { return V ? MulDiv(V, M, D) : 0; };
    if (FConstraints) {
        // The callback is off while the four limits change, or each setter would force the old
        // bounds through limits that are partly scaled. They must be done before the bounds are
        // set: with a maximum of 100 still in force, a width of 100 scaled to 150 would be cut
        // back.
        FConstraints->OnChange = nullptr;
        FConstraints->SetMinWidth(Scale(FConstraints->MinWidth()));
        FConstraints->SetMaxWidth(Scale(FConstraints->MaxWidth()));
        FConstraints->SetMinHeight(Scale(FConstraints->MinHeight()));
        FConstraints->SetMaxHeight(Scale(FConstraints->MaxHeight()));
        FConstraints->OnChange = [this] { SetBounds(FLeft, FTop, FWidth, FHeight); };
    }
    // SetBounds would be wrong here: a parent scales its children before itself, so taking a new
    // anchor base now would pair the scaled child with the parent's old size.
    SetBoundsFromParent(L, T, W, H);
    // A font taken from the parent is left alone, since it arrives when the parent scales its own;
    // scaling it here as well would apply the factor twice.
    if (ScaleFont && !FParentFont) {
        FUpdatingFont = true;
        FFont.SetHeight(MulDiv(FFont.Height(), M, D));
        FUpdatingFont = false;
    }
}

// The base class goes first, because while IsLoading still held, the deferred updates would just
// be put off again and AlignControls would return at once. Anchor bases are taken before Realign,
// from the bounds as they were read.
void TControl::Loaded() {
    TComponent::Loaded();
    UpdateDeferred();
    UpdateAnchorRules();
    if (auto* W = AsWinControl(); W && W->FTabOrderDirty) {
        W->FTabOrderDirty = false;
        W->UpdateTabOrder();
    }
    Realign();
}

void TControl::Realign() {
    if (auto* W = AsWinControl()) W->AlignControls();
}

// TabOrder and TabStop have setters here because they act on the widget; the DesignSize value
// stored by designers is accepted and dropped.
const TClassInfo& TWinControl::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info("TWinControl", &TControl::StaticClassInfo(),
                                 CreateInstance<TWinControl>,
                                 {
                                     Int("TabOrder", &TWinControl::SetTabOrder),
                                     Bool("TabStop", &TWinControl::SetTabStop),
                                     KeepBool("Ctl3D"),
                                     KeepBool("ParentCtl3D"),
                                     KeepEnum("ImeMode", ImeModeInfo),
                                     KeepText("ImeName"),
                                     KeepSet("BevelEdges", BevelEdgeInfo),
                                     KeepEnum("BevelInner", BevelCutInfo),
                                     KeepEnum("BevelOuter", BevelCutInfo),
                                     KeepEnum("BevelKind", BevelKindInfo),
                                     KeepInt("BevelWidth"),
                                     KeepBool("ParentBackground"),
                                     KeepBool("DockSite"),
                                     KeepBool("UseDockManager"),
                                     KeepObject("Padding", TMargins::StaticClassInfo()),
                                     KeepBool("DoubleBuffered"),
                                     KeepBool("ParentDoubleBuffered"),
                                     Event("OnEnter", &TWinControl::FOnEnter),
                                     Event("OnExit", &TWinControl::FOnExit),
                                     Event("OnKeyDown", &TWinControl::FOnKeyDown),
                                     Event("OnKeyUp", &TWinControl::FOnKeyUp),
                                     Event("OnKeyPress", &TWinControl::FOnKeyPress),
                                     KeepEvent("OnDockDrop"),
                                     KeepEvent("OnDockOver"),
                                     KeepEvent("OnGetSiteInfo"),
                                     KeepEvent("OnUnDock"),
                                     KeepEvent("OnAlignInsertBefore"),
                                     KeepEvent("OnAlignPosition"),
                                 },
                                 {
                                     StoredIgnored("DesignSize"),
                                 });
    return Info;
}

TWinControl::TWinControl(TComponent* Owner) : TWinControl(Owner, new QWidget(ParkingWidget())) {}

TWinControl::TWinControl(TComponent* Owner, QWidget* Widget) : TControl(Owner, Widget) {}

TWinControl::~TWinControl() {
    MarkDestroying();
    // Child controls go with their parent, as on the platform.
    while (!FControls.empty())
        delete FControls.back();
}

// Expects a control without a parent: SetParent has already taken it out of the old one. The child
// joins at the end of the list, which makes it the front one and the last in creation order.
void TWinControl::InsertControl(TControl* Control) {
    FControls.push_back(Control);
    Control->FParent = this;
    if (Control->FWidget) {
        // The font read for this control while loading reaches its widget before a child's
        // does: a child would otherwise take the widget's earlier font, its text laid out in
        // a font nothing shows, and then again.
        if (FFontDirty) {
            FFontDirty = false;
            FontChanged();
        }
        // A widget born in the right place through ParkingWidget skips the move. When it is moved,
        // QWidget::setParent hides it, so the visibility has to be set again afterwards.
        if (Control->FWidget->parentWidget() != ClientWidget())
            Control->FWidget->setParent(ClientWidget());
        Control->UpdateWidgetGeometry();
        Control->UpdateWidgetVisibility();
    }
    // A new widget joins the end of the focus chain by itself, as the new last tab stop.
    if (auto* W = Control->AsWinControl()) FTabList.push_back(W);
}

void TWinControl::RemoveControl(TControl* Control) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), Control), FTabList.end());
    Control->FParent = nullptr;
    // A control that lives on keeps its widget, hidden in the parking widget. Left where it was,
    // it would be deleted by Qt together with this parent's widget.
    if (Control->FWidget && !Control->IsDestroying()) {
        Control->FWidget->hide();
        Control->FWidget->setParent(ParkingWidget());
    }
    if (!IsLoading() && !IsDestroying()) AlignControls();
}

// The widget is measured only when the client area is a separate inner one. Otherwise the stored
// width is used, because during loading the widget itself has not been given its new size yet.
int TWinControl::ClientWidth() const {
    QWidget* C = ClientWidget();
    return C && C != Widget() ? C->width() : Width();
}

int TWinControl::ClientHeight() const {
    QWidget* C = ClientWidget();
    return C && C != Widget() ? C->height() : Height();
}

// The actual place in the parent's list, which can differ from the number that was set, as
// SetTabOrder cuts it to the list's length. Without a parent it is -1.
int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& L = Parent()->FTabList;
    auto It = std::find(L.begin(), L.end(), this);
    return It == L.end() ? -1 : int(It - L.begin());
}

void TWinControl::SetTabOrder(int Value) {
    FTabOrderValue = Value;
    if (!Parent()) return;
    auto& L = Parent()->FTabList;
    // Taken out first, so the index counts the other controls alone. With A, B, C in the list,
    // giving C the value 0 makes C, A, B, while 9 is cut to 2 and leaves C last, as a negative
    // value does.
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    const int At = std::clamp(Value < 0 ? int(L.size()) : Value, 0, int(L.size()));
    L.insert(L.begin() + At, this);
    // The parent rebuilds Qt's focus chain once, in its Loaded, instead of for each child that is
    // read.
    if (Parent()->IsLoading())
        Parent()->FTabOrderDirty = true;
    else
        Parent()->UpdateTabOrder();
}

// Qt links two widgets at a time, so the chain is built pair by pair. A control without a widget
// is passed over and its neighbours are joined directly.
void TWinControl::UpdateTabOrder() {
    QWidget* Prev = nullptr;
    for (TWinControl* W : FTabList) {
        if (!W->Widget()) continue;
        if (Prev) QWidget::setTabOrder(Prev, W->Widget());
        Prev = W->Widget();
    }
}

void TWinControl::SetTabStop(bool Value) {
    FTabStop = Value;
    // Without a tab stop the control leaves the keyboard chain but still takes the focus on a
    // mouse click.
    if (Widget()) Widget()->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::Focused() const {
    return Widget() && Widget()->hasFocus();
}

void TWinControl::SetFocus() {
    if (Widget()) Widget()->setFocus(Qt::OtherFocusReason);
}

// Layout runs when the outermost block ends; a call without a matching DisableAlign does not push
// the level below 0 and simply aligns.
void TWinControl::EnableAlign() {
    if (FAlignLevel > 0) --FAlignLevel;
    if (FAlignLevel == 0) AlignControls();
}

// Lays out the direct children: anchored ones first, then aligned ones side by side. A child
// container whose size changes lays out its own children from Resized, so the work moves down the
// tree by itself.
void TWinControl::AlignControls() {
    // A control whose owner is going is freed next: its children need no new places.
    if (FAlignLevel > 0 || IsLoading() || FAligning || IsDestroying() ||
        (Owner() && Owner()->IsDestroying()))
        return;
    // While set, children do not take new anchor bases and cannot start this layout again, even if
    // an OnResize handler moves them.
    FAligning = true;
    const int CW = ClientWidth(), CH = ClientHeight();

    // Anchored controls keep their distances to the anchored sides.
    for (TControl* C : FControls) {
        // A negative parent width means there is no base to measure a change from. The next line
        // skips left and top anchors, since such a control does not move when its parent changes
        // size.
        if (C->FAlign != alNone || C->FAnchorParentWidth < 0) continue;
        if (C->FAnchors == SetOf({akLeft, akTop})) continue;
        const int DX = CW - C->FAnchorParentWidth, DY = CH - C->FAnchorParentHeight;
        int64_t L = C->FAnchorLeft, T = C->FAnchorTop, W = C->FAnchorWidth, H = C->FAnchorHeight;
        const bool AL = C->FAnchors & SetOf({akLeft}), AR = C->FAnchors & SetOf({akRight});
        const bool AT = C->FAnchors & SetOf({akTop}), AB = C->FAnchors & SetOf({akBottom});
        // Example: the parent was 200 wide and is now 260, so DX is 60. A control at 150, 40 wide,
        // with only the right anchor moves to 210; with left and right it stays at 150 and becomes
        // 100 wide; with neither it moves by half, to 180.
        if (AL && AR)
            W += DX;
        else if (AR)
            L += DX;
        else if (!AL)
            L += DX / 2;
        if (AT && AB)
            H += DY;
        else if (AB)
            T += DY;
        else if (!AT)
            T += DY / 2;
        C->SetBoundsFromParent(ClampCoord(L), ClampCoord(T), ClampCoord(W), ClampCoord(H));
    }

    // Aligned controls, side by side in the platform's order; among controls on the same side
    // the one placed nearer that side comes first, and creation order breaks ties.
    // Sums of many sizes stay exact in 64 bits; what reaches a control is clamped again.
    int64_t Left = 0, Top = 0, Right = CW, Bottom = CH;
    for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> List;
        for (TControl* C : FControls)
            if (C->FAlign == A && C->FVisible) List.push_back(C);
        // A smaller key is placed first. For bottom and right the far edge is negated: a bar
        // ending at 200 has key -200 and goes before one ending at 170, so it gets the outermost
        // place.
        auto Key = [A](const TControl* C) -> int64_t {
            switch (A) {
            case alTop:
                return C->FTop;
            case alBottom:
                return -(int64_t(C->FTop) + C->FHeight);
            case alLeft:
                return C->FLeft;
            case alRight:
                return -(int64_t(C->FLeft) + C->FWidth);
            default:
                return 0;
            }
        };
        std::stable_sort(List.begin(), List.end(),
                         [&](const TControl* X, const TControl* Y) { return Key(X) < Key(Y); });
        for (TControl* C : List) {
            // Worked out anew for each control, as the one before may have moved an edge. When the
            // bars need more than the client area holds, the rest is 0, not negative.
            const int64_t W = std::max<int64_t>(0, Right - Left),
                          H = std::max<int64_t>(0, Bottom - Top);
            switch (A) {
            case alTop:
                C->SetBoundsFromParent(ClampCoord(Left), ClampCoord(Top), ClampCoord(W),
                                       C->FHeight);
                // Reads the height back from the control, so if constraints changed it, the next
                // control starts where this one really ends.
                Top += C->FHeight;
                break;
            case alBottom:
                C->SetBoundsFromParent(ClampCoord(Left), ClampCoord(Bottom - C->FHeight),
                                       ClampCoord(W), C->FHeight);
                Bottom -= C->FHeight;
                break;
            case alLeft:
                C->SetBoundsFromParent(ClampCoord(Left), ClampCoord(Top), C->FWidth, ClampCoord(H));
                Left += C->FWidth;
                break;
            case alRight:
                C->SetBoundsFromParent(ClampCoord(Right - C->FWidth), ClampCoord(Top), C->FWidth,
                                       ClampCoord(H));
                Right -= C->FWidth;
                break;
            default:
                // No edge moves here, so several alClient controls all get the same rectangle and
                // lie on top of each other.
                C->SetBoundsFromParent(ClampCoord(Left), ClampCoord(Top), ClampCoord(W),
                                       ClampCoord(H));
                break;
            }
        }
    }
    FAligning = false;
}

// Moves a child within the drawing order; the index counts the other children and is cut to the
// list's range. A component that is no control, or has another parent, is ignored. The tab order
// has its own list and does not change.
void TWinControl::SetChildOrder(TComponent* Child, int Order) {
    auto* C = dynamic_cast<TControl*>(Child);
    if (!C || C->FParent != this) return;
    FControls.erase(std::remove(FControls.begin(), FControls.end(), C), FControls.end());
    const int At = std::clamp(Order, 0, int(FControls.size()));
    FControls.insert(FControls.begin() + At, C);
    // Later in the list is in front.
    for (TControl* X : FControls)
        if (X->Widget()) X->Widget()->raise();
}

void TWinControl::ScaleBy(int M, int D, bool ScaleFont) {
    if (M == D || D == 0) return;
    // Held off until this control has its new size too: the children are scaled first, and a
    // layout in between would compare their scaled bases with the old client size.
    DisableAlign();
    for (TControl* C : FControls)
        C->ScaleBy(M, D, ScaleFont);
    TControl::ScaleBy(M, D, ScaleFont);
    EnableAlign();
}

void TWinControl::Resized() {
    // Children are placed before OnResize is raised, so its handler sees them in their new
    // positions and can still change them.
    AlignControls();
    TControl::Resized();
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* C : FControls)
        C->ParentColorChanged();
}

TPaintWidget::TPaintWidget(std::function<void(QPainter&)> Paint, QWidget* Parent)
    : QWidget(Parent), OnPaint(std::move(Paint)) {
    InstallPaintedControlAccessibility();
}

void TPaintWidget::paintEvent(QPaintEvent* Event) {
    (void)Event;
    // A paint widget can exist without a paint function: the constructors below pass an empty one
    // and set it once the control exists.
    if (!OnPaint) return;
    // The painter lives for this one event; Qt allows painting on a widget only inside its paint
    // event, so OnPaint must not keep a reference to it.
    QPainter P(this);
    OnPaint(P);
}

const TClassInfo& TGraphicControl::StaticClassInfo() {
    static const TClassInfo Info("TGraphicControl", &TControl::StaticClassInfo(),
                                 CreateInstance<TGraphicControl>, {});
    return Info;
}

TGraphicControl::TGraphicControl(TComponent* Owner)
    : TGraphicControl(Owner, new TPaintWidget({}, ParkingWidget())) {}

TGraphicControl::TGraphicControl(TComponent* Owner, QWidget* Widget) : TControl(Owner, Widget) {
    // The hook calls Paint virtually, so a derived class only overrides that. A widget of another
    // kind is left without a hook and draws itself.
    if (auto* P = dynamic_cast<TPaintWidget*>(Widget))
        P->OnPaint = [this](QPainter& Canvas) { Paint(Canvas); };
}

void TGraphicControl::Paint(QPainter& Canvas) {
    (void)Canvas;
}

void TGraphicControl::Invalidate() {
    // Asks for a repaint through the event loop; several calls before it comes are merged into one
    // painting.
    if (Widget()) Widget()->update();
}

const TClassInfo& TCustomControl::StaticClassInfo() {
    static const TClassInfo Info("TCustomControl", &TWinControl::StaticClassInfo(),
                                 CreateInstance<TCustomControl>, {});
    return Info;
}

TCustomControl::TCustomControl(TComponent* Owner)
    : TCustomControl(Owner, new TPaintWidget({}, ParkingWidget())) {}

TCustomControl::TCustomControl(TComponent* Owner, QWidget* Widget) : TWinControl(Owner, Widget) {
    // Same hook as for TGraphicControl, but on a control that can have children and take the
    // focus.
    if (auto* P = dynamic_cast<TPaintWidget*>(Widget))
        P->OnPaint = [this](QPainter& Canvas) { Paint(Canvas); };
}

void TCustomControl::Paint(QPainter& Canvas) {
    (void)Canvas;
}

void TCustomControl::Invalidate() {
    if (Widget()) Widget()->update();
}

// Gives the Windows virtual key code for a Qt key. The three ranges run in step on both sides, so
// the offset carries over: F5 is 4 after F1 and gives 0x74.
uint16_t VirtualKeyOf(int QtKey) {
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return uint16_t(0x41 + (QtKey - Qt::Key_A));
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return uint16_t(0x30 + (QtKey - Qt::Key_0));
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return uint16_t(0x70 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Backspace:
        return 0x08;
    // Qt reports Shift+Tab as a key of its own. Both give the same code here, and handlers tell
    // them apart by the shift state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Help:
        return 0x2F;
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Minus:
        return 0xBD;
    case Qt::Key_Period:
        return 0xBE;
    default:
        // 0 means there is no code for the key; eventFilter then does not call OnKeyDown or
        // OnKeyUp.
        return 0;
    }
}

// Combines the held modifiers and mouse buttons into one set. On a release event Qt no longer
// counts the released button as held, so OnMouseUp for a plain left click comes without ssLeft.
// ssDouble is not known here; eventFilter adds it.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    TShiftState S = 0;
    if (Modifiers & Qt::ShiftModifier) S |= SetOf({ssShift});
    if (Modifiers & Qt::AltModifier) S |= SetOf({ssAlt});
    if (Modifiers & Qt::ControlModifier) S |= SetOf({ssCtrl});
    if (Buttons & Qt::LeftButton) S |= SetOf({ssLeft});
    if (Buttons & Qt::RightButton) S |= SetOf({ssRight});
    if (Buttons & Qt::MiddleButton) S |= SetOf({ssMiddle});
    return S;
}
