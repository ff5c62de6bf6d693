// The speed button: glyph images, layout, groups, painting in the desktop's style, and the
// keyboard (Tab reaches it, Space and Return press it).
#include "platform/controls/Buttons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Runs and paints a button from two values: FDown, whether it is latched in its group, and FState,
// the look that follows from it. The widget forwards mouse, hover and key events to the control. A
// press shows the clicked look, and the release settles the group state and then raises the click;
// keyboard and screen reader go the same way. Buttons belong to one group when they share a parent
// and a GroupIndex other than 0, and they keep each other's state in step by writing the siblings'
// fields directly. While loading, SetDown only stores its value, and Loaded applies the group
// rules afterwards.
const TEnumInfo ButtonLayoutInfo{"TButtonLayout",
                                 {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};

namespace {

class TSpeedButtonWidget : public TPaintWidget {
public:
    explicit TSpeedButtonWidget(TSpeedButton* Button) : FButton(Button) {
        // Makes Qt repaint the widget when the mouse enters or leaves, which a button that is not
        // flat relies on, as MouseEnter() invalidates only flat ones.
        setAttribute(Qt::WA_Hover);
        // Tab reaches the button, a click does not take the focus from the page.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* E) override {
        if (E->button() == Qt::LeftButton)
            FButton->MouseDown(int(E->position().x()), int(E->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        if (E->button() == Qt::LeftButton)
            FButton->MouseUp(int(E->position().x()), int(E->position().y()));
    }
    void enterEvent(QEnterEvent*) override { FButton->MouseEnter(true); }
    void leaveEvent(QEvent*) override { FButton->MouseEnter(false); }
    void keyPressEvent(QKeyEvent* E) override {
        // Enter on the numeric keypad arrives with the keypad modifier, so that one is let
        // through; with Shift, Ctrl or Alt held the key goes to the base class.
        if (E->modifiers() == Qt::NoModifier || E->modifiers() == Qt::KeypadModifier) {
            switch (E->key()) {
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A held key clicks once. Its repeats are still swallowed by the return below
                // rather than passed on.
                if (!E->isAutoRepeat()) FButton->KeyPress();
                return;
            default:
                break;
            }
        }
        TPaintWidget::keyPressEvent(E);
    }
    // Paint() draws the focus frame, and the border of a flat button, by the focus, so both focus
    // events need a repaint.
    void focusInEvent(QFocusEvent* E) override {
        TPaintWidget::focusInEvent(E);
        update();
    }
    void focusOutEvent(QFocusEvent* E) override {
        TPaintWidget::focusOutEvent(E);
        update();
    }

private:
    TSpeedButton* FButton;
};

} // namespace

const TClassInfo& TSpeedButton::StaticClassInfo() {
    // Ties property names to the setters, so a streamed value passes the same limits as one set in
    // code, for instance the clamp of NumGlyphs.
    static const TClassInfo Info(
        "TSpeedButton", &TGraphicControl::StaticClassInfo(), CreateInstance<TSpeedButton>,
        {
            Prop::Bool("AllowAllUp", &TSpeedButton::SetAllowAllUp),
            Prop::Bool("Down", &TSpeedButton::SetDown),
            Prop::Bool("Flat", &TSpeedButton::SetFlat),
            Prop::Object("Glyph", &TSpeedButton::Glyph),
            Prop::Int("GroupIndex", &TSpeedButton::SetGroupIndex),
            Prop::Enum("Layout", ButtonLayoutInfo, &TSpeedButton::SetLayout),
            Prop::Int("Margin", &TSpeedButton::SetMargin),
            Prop::Int("NumGlyphs", &TSpeedButton::SetNumGlyphs),
            Prop::Int("Spacing", &TSpeedButton::SetSpacing),
            Prop::Bool("Transparent", &TSpeedButton::SetTransparent),
            Prop::Hide("Color"),
            Prop::Hide("ParentColor"),
            // Later designers.
            Prop::KeepRef("Images"),
            Prop::KeepInt("ImageIndex"),
            Prop::KeepText("ImageName"),
        });
    return Info;
}

TSpeedButton::TSpeedButton(TComponent* Owner)
    : TGraphicControl(Owner, new TSpeedButtonWidget(this)), FGlyph(std::make_unique<TBitmap>()) {
    // The button reports its click itself, after its group state is settled.
    FClickOnMouseUp = false;
    FGlyph->OnChange = [this] { Invalidate(); };
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() {
    // The handler captures this, and the bitmap is destroyed only after this body; cleared here,
    // it cannot call Invalidate() on a button being taken down.
    FGlyph->OnChange = nullptr;
}

void TSpeedButton::SetAllowAllUp(bool Value) {
    FAllowAllUp = Value;
    // A group shares the setting.
    if (FGroupIndex == 0 || !Parent()) return;
    for (int I = 0; I < Parent()->ControlCount(); ++I)
        if (auto* B = dynamic_cast<TSpeedButton*>(Parent()->Controls(I));
            B && B != this && B->FGroupIndex == FGroupIndex)
            B->FAllowAllUp = Value;
}

void TSpeedButton::SetDown(bool Value) {
    if (IsLoading()) {
        // GroupIndex may come later in the stream; the group rules apply once loading ends.
        FDown = Value;
        FState = Value ? bsExclusive : bsUp;
        return;
    }
    // Outside a group nothing can latch, so a request to go down becomes one to go up and normally
    // ends at the next test.
    if (FGroupIndex == 0) Value = false;
    if (Value == FDown) return;
    // A latched button refuses to go up by itself unless the group allows all up. It is released
    // when a sibling goes down, through UpdateExclusive(), which does not pass this test.
    if (FDown && !FAllowAllUp) return;
    FDown = Value;
    FState = Value ? bsExclusive : bsUp;
    if (Value) UpdateExclusive();
    Invalidate();
}

// Applies what SetDown() put off. If two buttons of a group were both stored as down, the one
// whose Loaded() runs first releases the other. FState ignores Enabled() here; Paint() checks that
// itself.
void TSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    if (FGroupIndex == 0) FDown = false;
    FState = FDown ? bsExclusive : bsUp;
    if (FDown) UpdateExclusive();
    Invalidate();
}

// Releases the siblings by their fields because SetDown(false) would refuse in a group that must
// keep one down. They raise no click, and they take over this button's AllowAllUp.
void TSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || !Parent()) return;
    for (int I = 0; I < Parent()->ControlCount(); ++I) {
        auto* B = dynamic_cast<TSpeedButton*>(Parent()->Controls(I));
        if (!B || B == this || B->FGroupIndex != FGroupIndex) continue;
        if (B->FDown) {
            B->FDown = false;
            B->FState = bsUp;
            B->Invalidate();
        }
        B->FAllowAllUp = FAllowAllUp;
    }
}

void TSpeedButton::SetFlat(bool Value) {
    FFlat = Value;
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int Value) {
    FGroupIndex = Value;
    // A latched button that joins a group releases the one that was down there.
    if (FDown) UpdateExclusive();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
    FLayout = Value;
    Invalidate();
}

void TSpeedButton::SetMargin(int Value) {
    // -1 asks CalcLayout() to work out the margin; lower values are brought up to it.
    if (Value < -1) Value = -1;
    FMargin = Value;
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int Value) {
    // The lower limit also protects GlyphImage(), which divides by this number.
    FNumGlyphs = std::clamp(Value, 1, 4);
    Invalidate();
}

void TSpeedButton::SetSpacing(int Value) {
    FSpacing = Value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
    FTransparent = Value;
    Invalidate();
}

void TSpeedButton::EnabledChanged() {
    // Worked out from FDown, so a latched button that is disabled and enabled again comes back
    // down.
    FState = Enabled() ? (FDown ? bsExclusive : bsUp) : bsDisabled;
    Invalidate();
}

QImage TSpeedButton::GlyphImage(TButtonState State) const {
    if (FGlyph->Empty()) return {};
    const QImage& All = FGlyph->Image();
    // The images lie side by side in equal widths: a strip 64 wide with 4 images gives 16 each. A
    // strip narrower than its number of images gives 0 and no glyph.
    const int W = All.width() / FNumGlyphs;
    if (W <= 0) return {};
    // Taken once from the whole strip, so its images share one transparent colour. Forcing the
    // alpha bits on here and in the comparison makes only the colour count.
    const QRgb Key = All.pixel(0, All.height() - 1) | 0xFF000000u;
    auto Cut = [&](int Index) {
        // The 32-bit format is what allows each scan line to be read as QRgb values below.
        QImage I = All.copy(Index * W, 0, W, All.height()).convertToFormat(QImage::Format_ARGB32);
        for (int Y = 0; Y < I.height(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(I.scanLine(Y));
            for (int X = 0; X < I.width(); ++X)
                if ((Line[X] | 0xFF000000u) == Key) Line[X] = 0;
        }
        return I;
    };
    int Index = 0;
    switch (State) {
    case bsDisabled:
        Index = 1;
        break;
    case bsDown:
        Index = 2;
        break;
    case bsExclusive:
        // With 3 images a latched button shows the clicked one, as there is no fourth for it.
        Index = FNumGlyphs >= 4 ? 3 : 2;
        break;
    default:
        break;
    }
    // With 2 images, for example, the clicked state asks for index 2, which does not exist, and
    // falls through to the up image.
    if (Index < FNumGlyphs) return Cut(Index);
    QImage Up = Cut(0);
    if (State != bsDisabled) return Up;
    // A greyed, embossed copy of the up image.
    QImage Gray(Up.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and those skipped below must be transparent.
    Gray.fill(0);
    const QRgb Light = ColorToQColor(clBtnHighlight).rgb(), Dark = ColorToQColor(clBtnShadow).rgb();
    for (int Y = 0; Y < Up.height(); ++Y)
        for (int X = 0; X < Up.width(); ++X) {
            const QRgb P = Up.pixel(X, Y);
            // Transparent and light pixels (grey above 192) are dropped, so only the darker
            // strokes of the picture remain.
            if (qAlpha(P) == 0 || qGray(P) > 192) continue;
            // The highlight goes one pixel right and down, to a place the loop has yet to reach.
            // If that pixel is a stroke too, the shadow colour written later wins. The test keeps
            // the last row and column from writing outside the image.
            if (X + 1 < Gray.width() && Y + 1 < Gray.height()) Gray.setPixel(X + 1, Y + 1, Light);
            Gray.setPixel(X, Y, Dark);
        }
    return Gray;
}

void TSpeedButton::CalcLayout(QRect& GlyphRect, QRect& TextRect) const {
    // Measured on the up image whatever the state; the images are of one size, so the caption does
    // not move when the state changes.
    const QImage G = GlyphImage(bsUp);
    const QString Text = StripHotkey(Caption());
    const QFontMetrics M(Font()->ToQFont());
    const QSize TextSize =
        Text.isEmpty() ? QSize(0, 0) : QSize(M.horizontalAdvance(Text), M.height());
    const QSize GlyphSize = G.isNull() ? QSize(0, 0) : G.size();
    const QSize Client(Width(), Height());
    const bool Horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    QPoint GlyphPos, TextPos;
    if (Horizontal) {
        // Centres across the layout direction; the + 1 rounds an odd remainder up, so a glyph 16
        // high in a height of 21 starts at 3.
        GlyphPos.setY((Client.height() - GlyphSize.height() + 1) / 2);
        TextPos.setY((Client.height() - TextSize.height() + 1) / 2);
    } else {
        GlyphPos.setX((Client.width() - GlyphSize.width() + 1) / 2);
        TextPos.setX((Client.width() - TextSize.width() + 1) / 2);
    }
    int Spacing = FSpacing, Margin = FMargin;
    // With only a glyph or only a caption there is nothing to separate. This also replaces a
    // spacing of -1, so a lone glyph is centred and not set at a third.
    if (TextSize.width() == 0 || GlyphSize.width() == 0) Spacing = 0;
    const int ClientLen = Horizontal ? Client.width() : Client.height();
    const int GlyphLen = Horizontal ? GlyphSize.width() : GlyphSize.height();
    const int TextLen = Horizontal ? TextSize.width() : TextSize.height();
    // Take a width of 100, a glyph of 16 and a text of 34. Margin -1 with spacing 4 gives (100 -
    // 54 + 1) / 2 = 23, which centres the pair. Both at -1 give 50 / 3 = 16 for margin and spacing
    // alike. Margin 10 with spacing -1 gives (100 - 26 - 34) / 2 = 20, which centres the text in
    // what the glyph leaves.
    if (Margin == -1) {
        if (Spacing == -1) {
            Margin = (ClientLen - (GlyphLen + TextLen)) / 3;
            Spacing = Margin;
        } else {
            Margin = (ClientLen - (GlyphLen + Spacing + TextLen) + 1) / 2;
        }
    } else if (Spacing == -1) {
        Spacing = (ClientLen - (Margin + GlyphLen) - TextLen) / 2;
    }
    switch (FLayout) {
    case blGlyphLeft:
        GlyphPos.setX(Margin);
        TextPos.setX(GlyphPos.x() + GlyphSize.width() + Spacing);
        break;
    case blGlyphRight:
        // Right and bottom layouts measure the margin from the far edge and place the text back
        // towards the near one.
        GlyphPos.setX(Client.width() - Margin - GlyphSize.width());
        TextPos.setX(GlyphPos.x() - Spacing - TextSize.width());
        break;
    case blGlyphTop:
        GlyphPos.setY(Margin);
        TextPos.setY(GlyphPos.y() + GlyphSize.height() + Spacing);
        break;
    case blGlyphBottom:
        GlyphPos.setY(Client.height() - Margin - GlyphSize.height());
        TextPos.setY(GlyphPos.y() - Spacing - TextSize.height());
        break;
    }
    GlyphRect = QRect(GlyphPos, GlyphSize);
    TextRect = QRect(TextPos, TextSize);
}

void TSpeedButton::Paint(QPainter& Canvas) {
    QWidget* W = Widget();
    // Enabled() overrides FState, because Loaded() and MouseUp() set the state without regard to
    // it.
    const TButtonState Shown = !Enabled() ? bsDisabled : FState;
    const bool Pressed = Shown == bsDown || Shown == bsExclusive;
    if (!FTransparent) Canvas.fillRect(0, 0, Width(), Height(), ColorToQColor(clBtnFace));
    QStyleOptionButton Opt;
    Opt.initFrom(W);
    Opt.rect = QRect(0, 0, Width(), Height());
    Opt.state = QStyle::State_Enabled;
    if (!Enabled()) Opt.state &= ~QStyle::State_Enabled;
    if (Pressed)
        Opt.state |= QStyle::State_Sunken | QStyle::State_On;
    else
        Opt.state |= QStyle::State_Raised;
    // A flat button shows its frame while it has the focus, as it does under the mouse.
    const bool Focused = W->hasFocus();
    if (FMouseInControl || Focused) Opt.state |= QStyle::State_MouseOver;
    // A flat button has a border only while pressed, or while enabled and under the mouse or
    // focused; any other always has one.
    if (!FFlat || Pressed || ((FMouseInControl || Focused) && Enabled()))
        W->style()->drawPrimitive(
            FFlat ? QStyle::PE_PanelButtonTool : QStyle::PE_PanelButtonCommand, &Opt, &Canvas, W);
    QRect GlyphRect, TextRect;
    CalcLayout(GlyphRect, TextRect);
    if (Pressed) {
        // Glyph and caption move together by one pixel, so the content seems to sink with the
        // button.
        GlyphRect.translate(1, 1);
        TextRect.translate(1, 1);
    }
    // A glyph is the book's, at its one size: a screen of double pictures gets it doubled.
    const QImage G = GlyphImage(Shown);
    if (!G.isNull())
        Canvas.drawImage(GlyphRect.topLeft(),
                         UsesDoublePictures(Canvas.device()->devicePixelRatioF()) ? DoublePicture(G)
                                                                                  : G);
    if (!Caption().isEmpty()) {
        Canvas.setFont(Font()->ToQFont());
        Canvas.setPen(Enabled() ? ColorToQColor(Font()->Color()) : ColorToQColor(clGrayText));
        Canvas.drawText(
            TextRect.adjusted(0, 0, 2, 0),
            int(Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine),
            Caption());
    }
    if (Focused) {
        QStyleOptionFocusRect Focus;
        Focus.initFrom(W);
        Focus.rect = QRect(2, 2, Width() - 4, Height() - 4);
        Focus.backgroundColor = ColorToQColor(clBtnFace);
        W->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &Canvas, W);
    }
}

void TSpeedButton::MouseDown(int X, int Y) {
    (void)X;
    (void)Y;
    if (!Enabled()) return;
    // A latched button keeps its latched look while pressed; the others show the clicked one until
    // the release.
    if (!FDown) {
        FState = bsDown;
        Invalidate();
    }
    // Marks that the press began on this enabled button; MouseUp() ignores a release without it.
    FDragging = true;
}

void TSpeedButton::MouseUp(int X, int Y) {
    if (!FDragging) return;
    FDragging = false;
    const bool DoClick = X >= 0 && X < Width() && Y >= 0 && Y <= Height();
    if (FGroupIndex == 0) {
        FState = bsUp;
        Invalidate();
    } else if (DoClick) {
        // SetDown() may refuse, as when the latched button of a group without AllowAllUp is
        // clicked. FDown then stays true, the next line sets the look to match, and the click is
        // still raised.
        SetDown(!FDown);
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    } else {
        // Released outside: the group state is untouched, and the look returns from clicked to
        // whatever FDown says.
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    // Comes last, so a click handler reads the settled Down() and State().
    if (DoClick) Click();
}

void TSpeedButton::AccessiblePress() {
    KeyPress();
}

void TSpeedButton::KeyPress() {
    if (!Enabled()) return;
    // As a press and release inside the button.
    MouseDown(0, 0);
    MouseUp(0, 0);
}

void TSpeedButton::MouseEnter(bool Inside) {
    FMouseInControl = Inside;
    // Hovering changes the border of a flat button, so that one must be repainted here.
    if (FFlat) Invalidate();
}
