// Controls: TControl with the common published properties, TWinControl (children, alignment,
// tab order), TGraphicControl and TCustomControl (painted controls). Each control owns a Qt
// widget; positions are in the parent's client area.
#pragma once

#include "components/Classes.h"
#include "platform/controls/Graphics.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>

class QPainter;
class TWinControl;

// Positions and sizes stay within what a widget can take (and what sums of them can hold).
constexpr int MaxCoord = 16777215;
int ClampCoord(int64_t Value);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSetValue;
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum THelpType { htKeyword, htContext };
enum TDragKind { dkDrag, dkDock };
enum TDragMode { dmManual, dmAutomatic };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle; // bsNone or bsSingle (BorderStyleInfo)
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

extern const TEnumInfo AlignInfo, AnchorKindInfo, BiDiModeInfo, HelpTypeInfo, DragKindInfo,
    DragModeInfo, BevelCutInfo, BevelKindInfo, BevelEdgeInfo, ImeModeInfo, BorderStyleInfo,
    FormBorderStyleInfo, AlignmentInfo, StyleElementInfo;

// A part that a painted control draws as an item of its own (a tab of the pane), as a screen
// reader is told of it; Rect is in the control's coordinates.
struct TAccessibleItem {
    QString Name;
    QRect Rect;
    bool Selected = false;
};

// What a control needs of a context menu (the menu layer's TPopupMenu provides it).
class TPopupProvider {
public:
    virtual ~TPopupProvider() = default;
    // Shows the menu at a screen position; PopupComponent is the control it was asked for.
    virtual void Popup(int X, int Y, TComponent* PopupComponent) = 0;
};

class TControl : public TComponent {
    QBV_PERSISTENT(TControl)
public:
    // A plain control on a plain widget.
    explicit TControl(TComponent* Owner);
    ~TControl() override;

    QWidget* Widget() const { return FWidget; }
    // This control as a windowed one, or null (cheaper than a cast on paths taken per control).
    virtual TWinControl* AsWinControl() { return nullptr; }

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* Parent);
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Parent) override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int Left, int Top, int Width, int Height);
    // The area children are placed in; for most controls the whole control.
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    virtual void SetClientWidth(int Value) { SetWidth(Value); }
    virtual void SetClientHeight(int Value) { SetHeight(Value); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    TSizeConstraints* Constraints() const;
    int ConstrainWidth(int W) const { return FConstraints ? FConstraints->ConstrainWidth(W) : W; }
    int ConstrainHeight(int H) const { return FConstraints ? FConstraints->ConstrainHeight(H) : H; }

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // Visible and every parent visible.
    bool Showing() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont* Font() const { return &FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    TComponent* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TComponent* Menu);

    // Scales position and size by M/D and, when ScaleFont, the font height by M/D.
    virtual void ScaleBy(int M, int D, bool ScaleFont = true);

    TNotifyEvent FOnClick, FOnDblClick, FOnResize;
    TMouseEvent FOnMouseDown, FOnMouseUp;
    TMouseMoveEvent FOnMouseMove;

    virtual void Click();

    // What a screen reader is told of a control that paints itself (its widget a TPaintWidget).
    // NoRole leaves the widget as Qt describes a plain one. The name is the caption without its
    // hot key, else the hint's short part; a control with a press action does what a click on
    // it does; parts it paints as items of their own have a role, a name and a press of theirs.
    virtual QAccessible::Role AccessibleRole() const { return QAccessible::NoRole; }
    virtual QString AccessibleName() const;
    virtual bool HasPressAction() const { return false; }
    virtual void AccessiblePress() {}
    // -1: the control does not stay down; else whether it is down now.
    virtual int AccessibleChecked() const { return -1; }
    virtual QAccessible::Role AccessibleItemRole() const { return QAccessible::NoRole; }
    virtual QList<TAccessibleItem> AccessibleItems() const { return {}; }
    virtual void AccessiblePressItem(int Index) { (void)Index; }
    // Sets the name a screen reader reads for the control's widget (edits and lists, which show
    // no caption of their own).
    void SetAccessibleName(const QString& Value);

    void Notification(TComponent* Component, TOperation Operation) override;
    void Loaded() override;
    // Realigns the children of a windowed control.
    void Realign();
    // Gives the widget what changed while loading (a read that failed has no Loaded).
    void UpdateDeferred();

protected:
    // For subclasses: the control takes ownership of Widget.
    TControl(TComponent* Owner, QWidget* Widget);

    // Hooks for subclasses when a property changes that their widget shows.
    virtual void TextChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void EnabledChanged() {}
    virtual void Resized();
    // The colour a control of this class has before a template names one.
    virtual TColor DefaultColor() const { return clBtnFace; }
    // Whether a press and release on the widget makes a Click; controls whose widget reports
    // its own clicks (buttons, check boxes) turn this off and call Click() themselves.
    bool FClickOnMouseUp = true;

    // Applies Font and Color to a widget (the control's own, or a part of it).
    void ApplyFontTo(QWidget* Target) const;
    void ApplyColorTo(QWidget* Target) const;

    void ParentFontChanged();
    void ParentColorChanged();
    void ParentShowHintChanged();
    void UpdateAnchorRules();
    // Puts the widget where the control is; shows it when it is visible and has a parent.
    virtual void UpdateWidgetGeometry();
    virtual void UpdateWidgetVisibility();
    void UpdateToolTip();
    bool EffectiveShowHint() const;

private:
    friend class TWinControl;
    friend class TControlLink;
    void Init();
    void SetBoundsFromParent(int Left, int Top, int Width, int Height);
    void FontObjectChanged();
    void WidgetResized(int Width, int Height);

    QPointer<QWidget> FWidget;
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    // Bounds and parent client size when the bounds were last set; anchors keep the distances.
    int FAnchorLeft = 0, FAnchorTop = 0, FAnchorWidth = 0, FAnchorHeight = 0;
    int FAnchorParentWidth = -1, FAnchorParentHeight = -1;
    TAlign FAlign = alNone;
    TAnchors FAnchors = SetOf({akLeft, akTop});
    std::unique_ptr<TSizeConstraints> FConstraints;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    mutable TFont FFont; // part of the control: one allocation fewer per control
    bool FParentFont = true;
    bool FFontDirty = false; // the font changed while loading; the widget has not got it yet
    bool FToolTipDirty = false;
    bool FGeometryDirty = false;
    bool FMousePressed = false;
    bool FUpdatingFont = false;
    bool FLinkPending = false; // made by the reader: its widget's events are bridged after it
    QString FCaption, FHint;
    bool FShowHint = false, FParentShowHint = true;
    TCursor FCursor = crDefault;
    TComponent* FPopupMenu = nullptr;
};

class TWinControl : public TControl {
    QBV_PERSISTENT(TWinControl)
public:
    explicit TWinControl(TComponent* Owner);
    // Frees its child controls.
    ~TWinControl() override;

    TWinControl* AsWinControl() override { return this; }
    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int Index) const { return FControls[size_t(Index)]; }
    // The widget children go into (for most controls, Widget()).
    virtual QWidget* ClientWidget() const { return Widget(); }
    int ClientWidth() const override;
    int ClientHeight() const override;

    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    bool Focused() const;
    void SetFocus();

    // Places aligned children (alTop, alBottom, alLeft, alRight, alClient in that order) and
    // moves anchored ones. Held while loading or while DisableAlign is in force.
    void AlignControls();
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    void SetChildOrder(TComponent* Child, int Order) override;
    void ScaleBy(int M, int D, bool ScaleFont = true) override;

    TKeyEvent FOnKeyDown, FOnKeyUp;
    TKeyPressEvent FOnKeyPress;
    TNotifyEvent FOnEnter, FOnExit;
    // A form that sees its keys at the window before its controls do; they do not reach its own
    // OnKeyDown a second time when they come up from a control.
    virtual bool PreviewsKeys() const { return false; }

protected:
    TWinControl(TComponent* Owner, QWidget* Widget);
    void InsertControl(TControl* Control);
    void RemoveControl(TControl* Control);
    void Resized() override;
    void ColorChanged() override;

private:
    friend class TControl;
    void UpdateTabOrder();
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    int FTabOrderValue = -1;     // as read; the place in the parent's tab list follows it
    bool FTabOrderDirty = false; // tab order values were read: apply them once loaded
    bool FTabStop = false;
    int FAlignLevel = 0;
    bool FAligning = false;
};

// A control without a window of its own on the platform; here a widget that paints itself.
class TGraphicControl : public TControl {
    QBV_PERSISTENT(TGraphicControl)
public:
    explicit TGraphicControl(TComponent* Owner);
    // Draws the control; the default draws nothing.
    virtual void Paint(QPainter& Canvas);
    void Invalidate();

protected:
    TGraphicControl(TComponent* Owner, QWidget* Widget);
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
    QBV_PERSISTENT(TCustomControl)
public:
    explicit TCustomControl(TComponent* Owner);
    virtual void Paint(QPainter& Canvas);
    void Invalidate();

protected:
    TCustomControl(TComponent* Owner, QWidget* Widget);
};

// A widget whose painting goes to a callback (used by painted controls). Its control, once set,
// describes it to a screen reader.
class TPaintWidget : public QWidget {
public:
    explicit TPaintWidget(std::function<void(QPainter&)> Paint = {}, QWidget* Parent = nullptr);
    std::function<void(QPainter&)> OnPaint;
    TControl* FControl = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// The widget to create a control's widget in: the parent the reader is filling, else a hidden
// widget that holds the widgets of controls without a parent (a widget made without a parent
// becomes a window and costs more).
QWidget* ParkingWidget();

// Qt key to Windows virtual-key code, and modifiers/buttons to the shift state.
uint16_t VirtualKeyOf(int QtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = {});
