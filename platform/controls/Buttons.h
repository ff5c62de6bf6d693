// The speed button: a painted tool button with a glyph of up to four images, groups of buttons
// of which one stays down, and the flat look.
#pragma once

#include "platform/controls/StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
extern const TEnumInfo ButtonLayoutInfo;

class TSpeedButton : public TGraphicControl {
    QBV_PERSISTENT(TSpeedButton)
public:
    explicit TSpeedButton(TComponent* Owner);
    ~TSpeedButton() override;

    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    // Only a button of a group (GroupIndex > 0) stays down; a down button goes up only when
    // its group allows all up.
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    TBitmap* Glyph() const { return FGlyph.get(); }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TButtonState State() const { return FState; }

    // The glyph image shown in a state: the glyph is cut into NumGlyphs images (up, disabled,
    // clicked, down); a missing one falls back to the up image (disabled: a greyed copy). The
    // colour of the glyph's lower-left pixel is transparent.
    QImage GlyphImage(TButtonState State) const;
    // Where the glyph and the caption go, by Layout, Margin and Spacing.
    void CalcLayout(QRect& GlyphRect, QRect& TextRect) const;

    void Paint(QPainter& Canvas) override;
    void Loaded() override;

    // A screen reader presses the button as a click does, a button of a group included.
    QAccessible::Role AccessibleRole() const override { return QAccessible::Button; }
    bool HasPressAction() const override { return true; }
    void AccessiblePress() override;
    int AccessibleChecked() const override { return FGroupIndex > 0 ? int(FDown) : -1; }

    void MouseDown(int X, int Y);
    void MouseUp(int X, int Y);
    void MouseEnter(bool Inside);
    // Space or Return while the button has the focus: a click, with its group state.
    void KeyPress();

protected:
    void TextChanged() override { Invalidate(); }
    void FontChanged() override { Invalidate(); }
    void EnabledChanged() override;

private:
    void UpdateExclusive();
    bool FAllowAllUp = false, FDown = false, FFlat = false, FTransparent = true;
    int FGroupIndex = 0, FMargin = -1, FNumGlyphs = 1, FSpacing = 4;
    TButtonLayout FLayout = blGlyphLeft;
    TButtonState FState = bsUp;
    bool FMouseInControl = false, FDragging = false;
    std::unique_ptr<TBitmap> FGlyph;
};
