// Panels, radio groups, pictures, shapes, bevels and splitters: painted controls, apart from
// the radio group's buttons.
#pragma once

#include "platform/controls/StdCtrls.h"

class QRadioButton;

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };
enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
enum TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
extern const TEnumInfo ShapeTypeInfo, BevelShapeInfo, BevelStyleInfo, ResizeStyleInfo,
    VerticalAlignmentInfo;

// Sender, the size the splitter is about to give, and whether to give it.
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;

// Lines as the platform draws them: through Points in Color, each segment without its end point.
void PolyLineTo(QPainter& Canvas, const QColor& Color, std::initializer_list<QPoint> Points);

// Draws Width nested frames, top and left in TopColor, bottom and right in BottomColor, and
// shrinks Rect by Width on every side (right and bottom exclusive).
void Frame3D(QPainter& Canvas, QRect& Rect, const QColor& TopColor, const QColor& BottomColor,
             int Width);

class TCustomPanel : public TCustomControl {
    QBV_PERSISTENT(TCustomPanel)
public:
    explicit TCustomPanel(TComponent* Owner);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool Value) { FFullRepaint = Value; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value) { FLocked = Value; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value);

    // The area inside the border (a single border takes 2 pixels on every side).
    QRect ClientRect() const;
    // Background, bevels and caption.
    void Paint(QPainter& Canvas) override;

protected:
    void TextChanged() override { Invalidate(); }
    void FontChanged() override;
    void ColorChanged() override;

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone, FBevelOuter = bvRaised;
    int FBevelWidth = 1, FBorderWidth = 0;
    TBorderStyle FBorderStyle = bsNone;
    bool FFullRepaint = true, FLocked = false, FAutoSize = false, FShowCaption = true;
    TVerticalAlignment FVerticalAlignment = taVerticalCenter;
};

class TPanel : public TCustomPanel {
    QBV_PERSISTENT(TPanel)
public:
    using TCustomPanel::TCustomPanel;
};

class TCustomRadioGroup : public TCustomGroupBox {
    QBV_PERSISTENT(TCustomRadioGroup)
public:
    explicit TCustomRadioGroup(TComponent* Owner);
    ~TCustomRadioGroup() override;

    TStrings* Items() const { return FItems.get(); }
    // 1 to 16; buttons fill the columns top to bottom, then left to right.
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    // -1 when no button is checked. A change by the user raises OnClick.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value) { FWordWrap = Value; }
    QRadioButton* Buttons(int Index) const;
    int ButtonCount() const { return int(FButtons.size()); }

    void Loaded() override;

protected:
    void Resized() override;
    void FontChanged() override;
    void ArrangeButtons();

private:
    void ItemsChanged();
    std::unique_ptr<TStrings> FItems;
    std::vector<QRadioButton*> FButtons;
    int FColumns = 1, FItemIndex = -1;
    bool FWordWrap = false, FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
    QBV_PERSISTENT(TRadioGroup)
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};

class TImage : public TGraphicControl {
    QBV_PERSISTENT(TImage)
public:
    explicit TImage(TComponent* Owner);
    ~TImage() override;

    TPicture* Picture() const { return FPicture.get(); }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool Value) { FIncrementalDisplay = Value; }
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    // A transparent bitmap leaves the pixels of its lower-left colour out.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    // Where the picture goes inside the control.
    QRect DestRect() const;
    void Paint(QPainter& Canvas) override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> FPicture;
    bool FAutoSize = false, FCenter = false, FIncrementalDisplay = false, FProportional = false,
         FStretch = false, FTransparent = false;
};

class TShape : public TGraphicControl {
    QBV_PERSISTENT(TShape)
public:
    explicit TShape(TComponent* Owner);
    ~TShape() override;

    TBrush* Brush() const { return FBrush.get(); }
    TPen* Pen() const { return FPen.get(); }
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value);
    void Paint(QPainter& Canvas) override;

private:
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    TShapeType FShape = stRectangle;
};

class TBevel : public TGraphicControl {
    QBV_PERSISTENT(TBevel)
public:
    explicit TBevel(TComponent* Owner);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle Value);
    void Paint(QPainter& Canvas) override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

// Dragging the splitter resizes the aligned control that it sits against, keeping MinSize for
// that control and for the space that is left.
class TSplitter : public TGraphicControl {
    QBV_PERSISTENT(TSplitter)
public:
    explicit TSplitter(TComponent* Owner);
    ~TSplitter() override;

    bool AutoSnap() const { return FAutoSnap; }
    void SetAutoSnap(bool Value) { FAutoSnap = Value; }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool Value);
    int MinSize() const { return FMinSize; }
    void SetMinSize(int Value);
    TResizeStyle ResizeStyle() const { return FResizeStyle; }
    void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }

    TCanResizeEvent FOnCanResize;
    TNotifyEvent FOnMoved, FOnPaint;

    // The control that the splitter resizes: the visible, enabled one that touches the
    // splitter on its aligned side.
    TControl* FindControl() const;
    // The drag itself, in the splitter's own coordinates (left button).
    void MouseDown(int X, int Y);
    void MouseMove(int X, int Y);
    void MouseUp(int X, int Y);

    void Paint(QPainter& Canvas) override;
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    void CalcSplitSize(int X, int Y, int& NewSize, int& Split) const;
    bool DoCanResize(int& NewSize);
    void UpdateControlSize();
    void ShowLine(bool Show);
    void StopSizing();

    bool FAutoSnap = true, FBeveled = false;
    int FMinSize = 30;
    TResizeStyle FResizeStyle = rsPattern;
    TControl* FControl = nullptr;
    int FDownX = 0, FDownY = 0, FMaxSize = 0, FNewSize = 0, FOldSize = -1, FSplit = 0;
    QPointer<QWidget> FLine;
};
