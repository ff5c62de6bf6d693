// Panels, radio groups, pictures, shapes, bevels and splitters.
#include "platform/controls/ExtCtrls.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <cmath>

// Implements a set of visual controls on Qt widgets and painters. The StaticClassInfo tables tie
// property names to setters; a typical setter stores its value and calls Invalidate, and Paint
// later works the look out from the stored fields. Edges come from PolyLineTo and Frame3D, which
// leave out a line's end pixel, so coordinates here are chosen with that in mind. The radio group
// and the image also listen to an owned object through its OnChange hook. The splitter is driven
// by its widget: a press picks the neighbour and the limits, moves compute a size, and the release
// applies it.
const TEnumInfo ShapeTypeInfo{
    "TShapeType",
    {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}};
const TEnumInfo BevelShapeInfo{
    "TBevelShape",
    {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}};
const TEnumInfo BevelStyleInfo{"TBevelStyle", {"bsLowered", "bsRaised"}};
const TEnumInfo ResizeStyleInfo{"TResizeStyle", {"rsNone", "rsLine", "rsUpdate", "rsPattern"}};
const TEnumInfo VerticalAlignmentInfo{"TVerticalAlignment",
                                      {"taAlignTop", "taAlignBottom", "taVerticalCenter"}};

namespace {

// A line from A to B without its end point, as the platform draws lines.
void LineTo(QPainter& Canvas, QPoint A, QPoint B) {
    // Without this test the straight-line branch below would still draw one pixel for a line of no
    // length.
    if (A == B) return;
    const int Dx = B.x() - A.x(), Dy = B.y() - A.y();
    const int Steps = std::max(std::abs(Dx), std::abs(Dy));
    if (Dx == 0 || Dy == 0) {
        // Qt's drawLine includes both ends, so the end is pulled back one pixel towards A. From
        // (0,0) to (5,0) it draws to (4,0); from (5,0) to (0,0) it draws to (1,0).
        const QPoint End(B.x() - (Dx > 0) + (Dx < 0), B.y() - (Dy > 0) + (Dy < 0));
        Canvas.drawLine(A, End);
        return;
    }
    // Slanted lines take one pixel per step along the longer axis, and stopping before Steps
    // leaves B out. From (0,0) to (4,2) the pixels are (0,0), (1,0), (2,1) and (3,1).
    for (int I = 0; I < Steps; ++I)
        Canvas.drawPoint(A.x() + Dx * I / Steps, A.y() + Dy * I / Steps);
}

QColor Sys(TColor C) {
    return ColorToQColor(C);
}

void PolyLine(QPainter& Canvas, const QColor& Color, std::initializer_list<QPoint> Points) {
    PolyLineTo(Canvas, Color, Points);
}

} // namespace

// Joins the points in order. A corner is drawn once, as the start of the next segment, and the
// last point of the list stays undrawn, so a caller that needs that pixel must pass a point one
// step further. A list of one point draws nothing. The pen stays set on the canvas afterwards.
void PolyLineTo(QPainter& Canvas, const QColor& Color, std::initializer_list<QPoint> Points) {
    Canvas.setPen(QPen(Color, 1));
    const QPoint* Prev = nullptr;
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): an empty list takes no step
    for (const QPoint& P : Points) {
        if (Prev) LineTo(Canvas, *Prev, P);
        Prev = &P;
    }
}

// Draws up to Width nested one-pixel rings and shrinks Rect to the area inside them, so that calls
// can be chained from the outside in. A 10x6 rectangle at (0,0) with Width 1 comes back as 8x4 at
// (1,1). If the space runs out first, the loop stops early and Rect comes back with no area.
void Frame3D(QPainter& Canvas, QRect& Rect, const QColor& TopColor, const QColor& BottomColor,
             int Width) {
    // Rect is (left, top, right, bottom) with right and bottom exclusive.
    int L = Rect.left(), T = Rect.top(), R = Rect.left() + Rect.width() - 1,
        B = Rect.top() + Rect.height() - 1;
    // The pen and the antialiasing hint are changed below; save and restore keep that from
    // reaching the caller's later drawing.
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    for (; Width > 0 && L <= R && T <= B; --Width) {
        PolyLine(Canvas, TopColor, {QPoint(L, B), QPoint(L, T), QPoint(R, T)});
        // Ending at L - 1 makes the pixel at L part of the bottom row. Drawn second, this colour
        // takes the bottom-left corner, and it also owns the top-right one, which the first line
        // stopped short of.
        PolyLine(Canvas, BottomColor, {QPoint(R, T), QPoint(R, B), QPoint(L - 1, B)});
        ++L;
        ++T;
        --R;
        --B;
    }
    Canvas.restore();
    Rect = QRect(QPoint(L, T), QPoint(R, B));
}

const TClassInfo& TCustomPanel::StaticClassInfo() {
    // A local static is built on the first call, and asking the base class through its function
    // builds the base's info first, whatever the order in which source files are initialised.
    static const TClassInfo Info("TCustomPanel", &TCustomControl::StaticClassInfo(),
                                 CreateInstance<TCustomPanel>, {});
    return Info;
}

const TClassInfo& TPanel::StaticClassInfo() {
    // TCustomPanel registers an empty property list; the setters it implements get their property
    // names here, so another descendant can publish a different choice.
    static const TClassInfo Info(
        "TPanel", &TCustomPanel::StaticClassInfo(), CreateInstance<TPanel>,
        {
            Prop::Enum("Alignment", AlignmentInfo, &TPanel::SetAlignment),
            Prop::Bool("AutoSize", &TPanel::SetAutoSize),
            Prop::Enum("BevelInner", BevelCutInfo, &TPanel::SetBevelInner),
            Prop::Enum("BevelOuter", BevelCutInfo, &TPanel::SetBevelOuter),
            Prop::Int("BevelWidth", &TPanel::SetBevelWidth),
            Prop::Enum("BorderStyle", BorderStyleInfo, &TPanel::SetBorderStyle),
            Prop::Int("BorderWidth", &TPanel::SetBorderWidth),
            Prop::Bool("FullRepaint", &TPanel::SetFullRepaint),
            Prop::Bool("Locked", &TPanel::SetLocked),
            // Later designers.
            Prop::Bool("ShowCaption", &TPanel::SetShowCaption),
            Prop::Enum("VerticalAlignment", VerticalAlignmentInfo, &TPanel::SetVerticalAlignment),
        });
    return Info;
}

TCustomPanel::TCustomPanel(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
    FBevelInner = Value;
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int Value) {
    // A bevel is at least one pixel wide; to have none, the cut is set to bvNone. The border
    // width, in contrast, may be 0.
    if (Value < 1) Value = 1;
    FBevelWidth = Value;
    Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int Value) {
    FBorderWidth = std::max(0, Value);
    Invalidate();
}

void TCustomPanel::SetShowCaption(bool Value) {
    FShowCaption = Value;
    Invalidate();
}

void TCustomPanel::SetVerticalAlignment(TVerticalAlignment Value) {
    FVerticalAlignment = Value;
    Invalidate();
}

void TCustomPanel::FontChanged() {
    TCustomControl::FontChanged();
    Invalidate();
}

void TCustomPanel::ColorChanged() {
    TCustomControl::ColorChanged();
    Invalidate();
}

QRect TCustomPanel::ClientRect() const {
    // The 2 matches the two one-pixel rings that Paint draws for bsSingle; change both together. A
    // 185x41 panel then has the client area (2, 2) with size 181x37, and a panel smaller than its
    // border gets size 0, not a negative one.
    const int B = FBorderStyle == bsSingle ? 2 : 0;
    return QRect(B, B, std::max(0, Width() - 2 * B), std::max(0, Height() - 2 * B));
}

// Works from the outside in, with R shrinking at each Frame3D call until just the face is left for
// the fill and the caption. With no border style, an outer and an inner bevel of 1 and a border
// width of 4, a 185x41 panel goes 183x39, 175x31, 173x29.
void TCustomPanel::Paint(QPainter& Canvas) {
    const QColor Face = Sys(Color());
    if (FBorderStyle == bsSingle) {
        QRect Outer(0, 0, Width(), Height());
        Frame3D(Canvas, Outer, Sys(clBtnShadow), Sys(clBtnHighlight), 1);
        // The first call has already shrunk Outer by one pixel, so this ring lies just inside the
        // first.
        Frame3D(Canvas, Outer, Sys(cl3DDkShadow), Sys(cl3DLight), 1);
    }
    QRect R = ClientRect();
    auto Bevel = [&](TBevelCut Cut) {
        if (Cut == bvNone) return;
        if (Cut == bvSpace) {
            // A space bevel takes the same room as a real one but is painted in the face colour,
            // so it shows as plain margin.
            Frame3D(Canvas, R, Face, Face, FBevelWidth);
            return;
        }
        const bool Lowered = Cut == bvLowered;
        Frame3D(Canvas, R, Sys(Lowered ? clBtnShadow : clBtnHighlight),
                Sys(Lowered ? clBtnHighlight : clBtnShadow), FBevelWidth);
    };
    Bevel(FBevelOuter);
    Frame3D(Canvas, R, Face, Face, FBorderWidth);
    Bevel(FBevelInner);
    Canvas.fillRect(R, Face);
    if (!FShowCaption || Caption().isEmpty()) return;
    Canvas.setFont(Font()->ToQFont());
    Canvas.setPen(Sys(Font()->Color()));
    Qt::Alignment A = FAlignment == taLeftJustify    ? Qt::AlignLeft
                      : FAlignment == taRightJustify ? Qt::AlignRight
                                                     : Qt::AlignHCenter;
    A |= FVerticalAlignment == taAlignTop      ? Qt::AlignTop
         : FVerticalAlignment == taAlignBottom ? Qt::AlignBottom
                                               : Qt::AlignVCenter;
    // With TextShowMnemonic an ampersand underlines the next letter instead of being printed, and
    // TextSingleLine turns line breaks in the caption into spaces.
    Canvas.drawText(R, int(A | Qt::TextShowMnemonic | Qt::TextSingleLine), Caption());
}

const TClassInfo& TCustomRadioGroup::StaticClassInfo() {
    static const TClassInfo Info("TCustomRadioGroup", &TCustomGroupBox::StaticClassInfo(),
                                 CreateInstance<TCustomRadioGroup>, {});
    return Info;
}

const TClassInfo& TRadioGroup::StaticClassInfo() {
    static const TClassInfo Info("TRadioGroup", &TCustomRadioGroup::StaticClassInfo(),
                                 CreateInstance<TRadioGroup>,
                                 {
                                     Prop::Int("Columns", &TRadioGroup::SetColumns),
                                     Prop::Int("ItemIndex", &TRadioGroup::SetItemIndex),
                                     Prop::Object("Items", &TRadioGroup::Items),
                                     Prop::Bool("WordWrap", &TRadioGroup::SetWordWrap),
                                 });
    return Info;
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* Owner)
    : TCustomGroupBox(Owner), FItems(std::make_unique<TStrings>()) {
    // Any change to the list goes through ItemsChanged, which is what keeps the buttons in step
    // with the strings.
    FItems->OnChange = [this] { ItemsChanged(); };
    // Only a choice among the buttons is a click, not a click on the frame.
    FClickOnMouseUp = false;
    SetTabStop(true);
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // The hook captures this, so it is cut before the members are destroyed; the list can then no
    // longer call into a group that is being torn down.
    FItems->OnChange = nullptr;
}

QRadioButton* TCustomRadioGroup::Buttons(int Index) const {
    // An index out of range gives null, so callers have to test the result.
    return Index >= 0 && Index < ButtonCount() ? FButtons[size_t(Index)] : nullptr;
}

void TCustomRadioGroup::SetColumns(int Value) {
    // The lower bound matters beyond looks: ArrangeButtons divides by FColumns.
    Value = std::clamp(Value, 1, 16);
    if (Value == FColumns) return;
    FColumns = Value;
    ArrangeButtons();
}

// Selects a button from code without raising Click; that is left to the toggled handler made in
// ItemsChanged. An index outside the list becomes -1, which leaves every button unchecked: with
// three items, 3 turns into -1.
void TCustomRadioGroup::SetItemIndex(int Value) {
    if (IsLoading()) {
        // Items may follow in the stream; the index is applied once loading ends.
        FItemIndex = Value;
        return;
    }
    if (Value < -1 || Value >= ButtonCount()) Value = -1;
    FItemIndex = Value;
    // setChecked emits toggled, and this flag makes the handler ignore it, so a change from code
    // is not taken for a user's choice.
    FUpdating = true;
    for (int I = 0; I < ButtonCount(); ++I) {
        // Qt refuses to uncheck the checked button of an exclusive group, so without lifting
        // exclusiveness first the index -1 could not clear the selection.
        FButtons[size_t(I)]->setAutoExclusive(false);
        FButtons[size_t(I)]->setChecked(I == Value);
        FButtons[size_t(I)]->setAutoExclusive(true);
    }
    FUpdating = false;
}

// Brings the number of buttons in line with the strings by adding or deleting at the end, then
// sets the texts again. Buttons belong to positions, not to strings: inserting a line above the
// selected one leaves the same index selected, now with another text.
void TCustomRadioGroup::ItemsChanged() {
    QGroupBox* G = GroupBox();
    if (!G) return;
    const QStringList& Lines = FItems->Strings();
    while (ButtonCount() > Lines.size()) {
        delete FButtons.back();
        FButtons.pop_back();
    }
    while (ButtonCount() < Lines.size()) {
        auto* B = new QRadioButton(G);
        // Taken before push_back, this is the position the new button will get. It stays right for
        // the button's whole life because buttons are removed from the back alone.
        const int Index = ButtonCount();
        QObject::connect(B, &QRadioButton::toggled, [this, Index](bool On) {
            // A user's choice toggles two buttons, the old one off and the new one on; reacting to
            // the second alone gives a single Click.
            if (FUpdating || !On) return;
            // Stored before Click so that a click handler already reads the new index.
            FItemIndex = Index;
            Click();
        });
        B->show();
        FButtons.push_back(B);
    }
    for (int I = 0; I < ButtonCount(); ++I)
        FButtons[size_t(I)]->setText(Lines[I]);
    // Applying the index again checks it against the new count: index 4 in a list cut to three
    // items becomes -1. During loading the stored index is left for Loaded, since the list may not
    // be complete yet.
    if (!IsLoading()) SetItemIndex(FItemIndex);
    ArrangeButtons();
}

// Fills the columns from top to bottom, rounding the rows up. Five items in two columns give (5 +
// 2 - 1) / 2 = 3 rows: items 0 to 2 on the left, 3 and 4 on the right. In a 185x105 group with a
// font height of 13, buttons are 87x29 and item 4 stands at x = 87 + 8 = 95, y = 29 + 14 = 43.
void TCustomRadioGroup::ArrangeButtons() {
    // With no buttons PerColumn would be 0 and the divisions below would fail.
    if (FButtons.empty()) return;
    const int Count = ButtonCount();
    const int PerColumn = (Count + FColumns - 1) / FColumns;
    const int FontHeight = QFontMetrics(Font()->ToQFont()).height();
    const int ButtonWidth = (Width() - 10) / FColumns;
    const int Space = Height() - FontHeight - 5;
    const int ButtonHeight = Space / PerColumn;
    // Starts below the group's title line and adds half of the pixels left over by the division,
    // so the rows sit evenly in the space.
    const int TopMargin = FontHeight + 1 + (Space % PerColumn) / 2;
    for (int I = 0; I < Count; ++I)
        FButtons[size_t(I)]->setGeometry((I / PerColumn) * ButtonWidth + 8,
                                         (I % PerColumn) * ButtonHeight + TopMargin, ButtonWidth,
                                         ButtonHeight);
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // Now that the items are there, the index held back during loading can be checked and shown.
    SetItemIndex(FItemIndex);
    ArrangeButtons();
}

void TCustomRadioGroup::Resized() {
    TCustomGroupBox::Resized();
    ArrangeButtons();
}

void TCustomRadioGroup::FontChanged() {
    TCustomGroupBox::FontChanged();
    for (QRadioButton* B : FButtons)
        ApplyFontTo(B);
    // The title height is part of the layout, so a new font moves and resizes the buttons too.
    ArrangeButtons();
}

const TClassInfo& TImage::StaticClassInfo() {
    static const TClassInfo Info(
        "TImage", &TGraphicControl::StaticClassInfo(), CreateInstance<TImage>,
        {
            Prop::Bool("AutoSize", &TImage::SetAutoSize),
            Prop::Bool("Center", &TImage::SetCenter),
            Prop::Bool("IncrementalDisplay", &TImage::SetIncrementalDisplay),
            Prop::Object("Picture", &TImage::Picture),
            Prop::Bool("Proportional", &TImage::SetProportional),
            Prop::Bool("Stretch", &TImage::SetStretch),
            Prop::Bool("Transparent", &TImage::SetTransparent),
            Prop::Hide("Caption"),
            Prop::KeepEvent("OnProgress"),
        });
    return Info;
}

TImage::TImage(TComponent* Owner) : TGraphicControl(Owner), FPicture(std::make_unique<TPicture>()) {
    FPicture->OnChange = [this] { PictureChanged(); };
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    // As in the radio group, the hook holds this and must not outlive the control's own code.
    FPicture->OnChange = nullptr;
}

void TImage::SetAutoSize(bool Value) {
    FAutoSize = Value;
    // Goes through PictureChanged rather than just Invalidate, so turning AutoSize on fits the
    // control to the present picture at once.
    PictureChanged();
}

void TImage::SetCenter(bool Value) {
    FCenter = Value;
    Invalidate();
}

void TImage::SetProportional(bool Value) {
    FProportional = Value;
    Invalidate();
}

void TImage::SetStretch(bool Value) {
    FStretch = Value;
    Invalidate();
}

void TImage::SetTransparent(bool Value) {
    FTransparent = Value;
    Invalidate();
}

void TImage::PictureChanged() {
    // An empty picture leaves the bounds alone; otherwise clearing the picture would shrink the
    // control to nothing.
    if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
    Invalidate();
}

// Works out where the picture lands in the control. Stretch fills the control, Stretch with
// Proportional scales up or down keeping the aspect, and Proportional alone shrinks a picture that
// is too large but leaves a small one at its own size.
QRect TImage::DestRect() const {
    int W = FPicture->Width(), H = FPicture->Height();
    const int CW = Width(), CH = Height();
    if (FStretch || (FProportional && (W > CW || H > CH))) {
        // The size test keeps the aspect division away from zero; an empty picture takes the plain
        // fill below.
        if (FProportional && W > 0 && H > 0) {
            const double Aspect = double(W) / H;
            // Fits the longer side first, then falls back to the other if that overflows. A
            // 200x100 picture in 105x105 becomes 105x52. In a 100x20 control the first try gives
            // 100x50, which is too high, so it ends as 40x20.
            if (W > H) {
                W = CW;
                H = int(CW / Aspect);
                if (H > CH) {
                    H = CH;
                    W = int(CH * Aspect);
                }
            } else {
                H = CH;
                W = int(CH * Aspect);
                if (W > CW) {
                    W = CW;
                    H = int(CW / Aspect);
                }
            }
        } else {
            W = CW;
            H = CH;
        }
    }
    QRect R(0, 0, W, H);
    // For a picture larger than the control the offset is negative, so its middle shows: 205 wide
    // in 105 gives -50.
    if (FCenter) R.translate((CW - W) / 2, (CH - H) / 2);
    return R;
}

void TImage::Paint(QPainter& Canvas) {
    const TGraphic* G = FPicture->Graphic();
    if (!G || G->Empty()) return;
    QImage Image = G->Image();
    if (FTransparent && dynamic_cast<const TBitmap*>(G) && !Image.hasAlphaChannel()) {
        // The bottom-left pixel names the transparent colour. This applies to bitmaps without an
        // alpha channel; an image that has one keeps its own transparency.
        const QRgb Key = Image.pixel(0, Image.height() - 1);
        // The loop needs rows of 32-bit pixels with room for alpha, which other formats do not
        // offer. Colours are compared with alpha forced to full, and a match becomes 0, fully
        // transparent.
        Image = Image.convertToFormat(QImage::Format_ARGB32);
        for (int Y = 0; Y < Image.height(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
            for (int X = 0; X < Image.width(); ++X)
                if ((Line[X] | 0xFF000000u) == (Key | 0xFF000000u)) Line[X] = 0;
        }
    }
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Canvas.drawImage(DestRect(), Image);
}

const TClassInfo& TShape::StaticClassInfo() {
    static const TClassInfo Info("TShape", &TGraphicControl::StaticClassInfo(),
                                 CreateInstance<TShape>,
                                 {
                                     Prop::Object("Brush", &TShape::Brush),
                                     Prop::Object("Pen", &TShape::Pen),
                                     Prop::Enum("Shape", ShapeTypeInfo, &TShape::SetShape),
                                     Prop::Hide("Caption"),
                                 });
    return Info;
}

TShape::TShape(TComponent* Owner)
    : TGraphicControl(Owner), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()) {
    FBrush->OnChange = [this] { Invalidate(); };
    FPen->OnChange = [this] { Invalidate(); };
    SetBounds(0, 0, 65, 65);
}

TShape::~TShape() {
    FBrush->OnChange = nullptr;
    FPen->OnChange = nullptr;
}

void TShape::SetShape(TShapeType Value) {
    FShape = Value;
    Invalidate();
}

void TShape::Paint(QPainter& Canvas) {
    // Both tables are indexed by the style's ordinal, so their order must follow the enums. The
    // clamps where they are read keep a stray value inside the arrays: 0 to 7 for brushes, 0 to 8
    // for pens.
    static const Qt::BrushStyle Brushes[] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    static const Qt::PenStyle Pens[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                        Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                        Qt::SolidLine,   Qt::SolidLine,      Qt::DotLine};
    // Insets the outline by half the pen, because Qt centres a pen on the path. At 65x65 with a
    // pen of 5, X is 2 and W is 61, so the path runs from 2 to 62 and the stroke covers pixels 0
    // to 64.
    const int PW = FPen->Width();
    int X = PW / 2, Y = PW / 2;
    int W = Width() - PW + 1, H = Height() - PW + 1;
    if (PW == 0) {
        --W;
        --H;
    }
    const int S = std::min(W, H);
    // The equal-sided shapes use the shorter side and are centred along the longer one. In 100x65
    // with a pen of 1, S is 65 and X moves to 17.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        X += (W - S) / 2;
        Y += (H - S) / 2;
        W = H = S;
    }
    QBrush B(Sys(FBrush->Color()), Brushes[std::clamp(int(FBrush->Style()), 0, 7)]);
    QPen P(Sys(FPen->Color()), std::max(1, PW), Pens[std::clamp(int(FPen->Style()), 0, 8)]);
    P.setJoinStyle(Qt::MiterJoin);
    // The pen was built at least one pixel wide, so a width of 0 has to be turned into no outline
    // here.
    if (FPen->Mode() == pmNop || PW == 0) P.setStyle(Qt::NoPen);
    // The composition mode belongs to the canvas, not to the pen, so it affects the fill as well
    // as the outline.
    if (FPen->Mode() == pmXor) Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (FPen->Mode() == pmNot) Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
    Canvas.setPen(P);
    Canvas.setBrush(B);
    // The outline of (X, Y)-(X + W, Y + H) with the right and bottom edges excluded.
    const QRect R(X, Y, std::max(0, W - 1), std::max(0, H - 1));
    switch (FShape) {
    case stRoundRect:
    case stRoundSquare:
        Canvas.setRenderHint(QPainter::Antialiasing, true);
        // The corner radius follows the shorter side: with S at 65 it is 8.125 in both directions.
        Canvas.drawRoundedRect(R, S / 8.0, S / 8.0);
        break;
    case stEllipse:
    case stCircle:
        Canvas.setRenderHint(QPainter::Antialiasing, true);
        Canvas.drawEllipse(R);
        break;
    default:
        Canvas.drawRect(R);
        break;
    }
}

const TClassInfo& TBevel::StaticClassInfo() {
    static const TClassInfo Info("TBevel", &TGraphicControl::StaticClassInfo(),
                                 CreateInstance<TBevel>,
                                 {
                                     Prop::Enum("Shape", BevelShapeInfo, &TBevel::SetShape),
                                     Prop::Enum("Style", BevelStyleInfo, &TBevel::SetStyle),
                                     Prop::Hide("Caption"),
                                 });
    return Info;
}

TBevel::TBevel(TComponent* Owner) : TGraphicControl(Owner) {
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value) {
    FShape = Value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
    FStyle = Value;
    Invalidate();
}

void TBevel::Paint(QPainter& Canvas) {
    // Lowered and raised differ just in which colour comes first; the shapes below are drawn the
    // same way for both.
    QColor C1 = Sys(FStyle == bsLowered ? clBtnShadow : clBtnHighlight);
    QColor C2 = Sys(FStyle == bsLowered ? clBtnHighlight : clBtnShadow);
    const int W = Width(), H = Height();
    // The far edges are drawn at left + width and top + height, one pixel beyond the rectangle.
    // That is why callers pass a size one smaller: for a 50x50 box, QRect(0, 0, 49, 49) puts the
    // lines on columns 0 and 49.
    auto BevelRect = [&](QRect R, const QColor& A, const QColor& B) {
        const int L = R.left(), T = R.top(), Rt = R.right() + 1, Bt = R.bottom() + 1;
        PolyLine(Canvas, A, {QPoint(L, Bt), QPoint(L, T), QPoint(Rt, T)});
        PolyLine(Canvas, B, {QPoint(Rt, T), QPoint(Rt, Bt), QPoint(L, Bt)});
    };
    auto Line = [&](const QColor& C, int X1, int Y1, int X2, int Y2) {
        PolyLine(Canvas, C, {QPoint(X1, Y1), QPoint(X2, Y2)});
    };
    switch (FShape) {
    case bsBox:
        BevelRect(QRect(0, 0, W - 1, H - 1), C1, C2);
        break;
    case bsFrame:
        // Two outlines shifted by one pixel make the etched look. The order counts: where they
        // cross, the second one, in C1, stays on top.
        BevelRect(QRect(1, 1, W - 2, H - 2), C2, C2);
        BevelRect(QRect(0, 0, W - 2, H - 2), C1, C1);
        break;
    case bsTopLine:
        // Passing W as the end is right because the end pixel is left out; the last one drawn is W
        // - 1.
        Line(C1, 0, 0, W, 0);
        Line(C2, 0, 1, W, 1);
        break;
    case bsBottomLine:
        Line(C1, 0, H - 2, W, H - 2);
        Line(C2, 0, H - 1, W, H - 1);
        break;
    case bsLeftLine:
        Line(C1, 0, 0, 0, H);
        Line(C2, 1, 0, 1, H);
        break;
    case bsRightLine:
        Line(C1, W - 2, 0, W - 2, H);
        Line(C2, W - 1, 0, W - 1, H);
        break;
    // A spacer takes up room in the layout and paints nothing.
    case bsSpacer:
        break;
    }
}

namespace {

// Turns Qt mouse events into the splitter's MouseDown, MouseMove and MouseUp. FDragging ties them
// together: moves and the release are passed on just for a drag that began with the left button
// here. Positions are relative to this widget, not to the parent.
class TSplitterWidget : public TPaintWidget {
public:
    explicit TSplitterWidget(TSplitter* Splitter) : FSplitter(Splitter) {}

protected:
    void mousePressEvent(QMouseEvent* E) override {
        if (E->button() == Qt::LeftButton) {
            FDragging = true;
            FSplitter->MouseDown(int(E->position().x()), int(E->position().y()));
        }
    }
    void mouseMoveEvent(QMouseEvent* E) override {
        if (FDragging) FSplitter->MouseMove(int(E->position().x()), int(E->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        if (FDragging && E->button() == Qt::LeftButton) {
            FDragging = false;
            FSplitter->MouseUp(int(E->position().x()), int(E->position().y()));
        }
    }

private:
    TSplitter* FSplitter;
    bool FDragging = false;
};

} // namespace

const TClassInfo& TSplitter::StaticClassInfo() {
    static const TClassInfo Info(
        "TSplitter", &TGraphicControl::StaticClassInfo(), CreateInstance<TSplitter>,
        {
            Prop::Bool("AutoSnap", &TSplitter::SetAutoSnap),
            Prop::Bool("Beveled", &TSplitter::SetBeveled),
            Prop::Int("MinSize", &TSplitter::SetMinSize),
            Prop::Enum("ResizeStyle", ResizeStyleInfo, &TSplitter::SetResizeStyle),
            Prop::Event("OnCanResize", &TSplitter::FOnCanResize),
            Prop::Event("OnMoved", &TSplitter::FOnMoved),
            Prop::Event("OnPaint", &TSplitter::FOnPaint),
            Prop::Hide("Caption"),
        });
    return Info;
}

// The widget receives this before the base class is built, so its constructor may store the
// pointer but must not call the splitter.
TSplitter::TSplitter(TComponent* Owner) : TGraphicControl(Owner, new TSplitterWidget(this)) {
    SetAlign(alLeft);
    SetCursor(crHSplit);
    SetBounds(0, 0, 3, 100);
}

TSplitter::~TSplitter() {
    // The line is a child of the parent's client widget, not of the splitter, so it would stay
    // behind if it were not deleted here. If no line was ever made, the pointer is null and delete
    // does nothing.
    delete FLine.data();
}

void TSplitter::SetBeveled(bool Value) {
    FBeveled = Value;
    Invalidate();
}

void TSplitter::SetMinSize(int Value) {
    // Values below 1 are ignored and the old minimum stays.
    if (Value >= 1) FMinSize = Value;
}

// Finds the control to resize by probing a point one pixel outside the splitter, on the side it is
// aligned to. With alLeft at Left 100 the probe is x = 99, which falls in a neighbour covering 0
// to 99. Hidden and disabled controls are passed over, and null means there is nothing to drag.
TControl* TSplitter::FindControl() const {
    TWinControl* P = Parent();
    if (!P) return nullptr;
    QPoint Pt(Left(), Top());
    switch (Align()) {
    case alLeft:
        Pt.rx() -= 1;
        break;
    case alRight:
        Pt.rx() += Width();
        break;
    case alTop:
        Pt.ry() -= 1;
        break;
    case alBottom:
        Pt.ry() += Height();
        break;
    default:
        return nullptr;
    }
    const bool Before = Align() == alLeft || Align() == alTop;
    for (int I = 0; I < P->ControlCount(); ++I) {
        TControl* C = P->Controls(I);
        if (C == this || !C->Visible() || !C->Enabled()) continue;
        // A neighbour closed to width 0 at the left edge has L = R = 0 while the probe is at -1.
        // Widening it to start at -1 lets the splitter find it and pull it open again.
        int L = C->Left(), T = C->Top(), R = C->Left() + C->Width(), B = C->Top() + C->Height();
        // A control of no width or height still counts on the splitter's side.
        if (R == L) (Before ? L : R) += Before ? -1 : 1;
        if (B == T) (Before ? T : B) += Before ? -1 : 1;
        if (Pt.x() >= L && Pt.x() < R && Pt.y() >= T && Pt.y() < B) return C;
    }
    return nullptr;
}

// Starts a drag: picks the neighbour, then fixes the largest size it may reach. The later steps
// rely on FControl, FMaxSize and the press position set here, and do nothing while FControl is
// null.
void TSplitter::MouseDown(int X, int Y) {
    FControl = FindControl();
    FDownX = X;
    FDownY = Y;
    if (!FControl) return;
    // If the neighbour is destroyed during the drag, Notification hears of it and drops the
    // pointer. StopSizing undoes this registration.
    FControl->FreeNotification(this);
    TWinControl* P = Parent();
    const bool Horizontal = Align() == alLeft || Align() == alRight;
    // The limit leaves FMinSize free for the rest of the parent. With a client width of 400, a
    // minimum of 30, a left neighbour of 100, this splitter of 3 and a right control of 80, it is
    // 370 - 183 = 187, and adding the neighbour's own 100 back gives 287.
    FMaxSize = (Horizontal ? P->ClientWidth() : P->ClientHeight()) - FMinSize;
    for (int I = 0; I < P->ControlCount(); ++I) {
        TControl* C = P->Controls(I);
        if (!C->Visible()) continue;
        if (Horizontal && (C->Align() == alLeft || C->Align() == alRight)) FMaxSize -= C->Width();
        if (!Horizontal && (C->Align() == alTop || C->Align() == alBottom)) FMaxSize -= C->Height();
    }
    FMaxSize += Horizontal ? FControl->Width() : FControl->Height();
    // Marks that this drag has applied no size yet, so UpdateControlSize does not compare with a
    // size from an earlier drag.
    FOldSize = -1;
    CalcSplitSize(X, Y, FNewSize, FSplit);
    if (FResizeStyle == rsLine || FResizeStyle == rsPattern) ShowLine(true);
}

void TSplitter::MouseMove(int X, int Y) {
    if (!FControl) return;
    int NewSize = 0, Split = 0;
    CalcSplitSize(X, Y, NewSize, Split);
    // A refused size leaves FNewSize and FSplit at the last accepted ones, and those are what the
    // release applies.
    if (!DoCanResize(NewSize)) return;
    FNewSize = NewSize;
    FSplit = Split;
    if (FResizeStyle == rsUpdate) UpdateControlSize();
    if (FResizeStyle == rsLine || FResizeStyle == rsPattern) ShowLine(true);
}

// The release position is ignored: the last accepted move counts. With rsUpdate that size is
// normally in place already, so UpdateControlSize returns early and FOnMoved is not raised twice.
void TSplitter::MouseUp(int X, int Y) {
    (void)X;
    (void)Y;
    if (!FControl) return;
    ShowLine(false);
    UpdateControlSize();
    StopSizing();
}

// Turns the mouse position into a size between the limits and the matching shift of the splitter.
// Right and bottom neighbours grow as the mouse moves back, hence the minus signs. It reads
// FControl without a test, so callers check that first.
void TSplitter::CalcSplitSize(int X, int Y, int& NewSize, int& Split) const {
    const bool Horizontal = Align() == alLeft || Align() == alRight;
    Split = Horizontal ? X - FDownX : Y - FDownY;
    int S = 0;
    switch (Align()) {
    case alLeft:
        S = FControl->Width() + Split;
        break;
    case alRight:
        S = FControl->Width() - Split;
        break;
    case alTop:
        S = FControl->Height() + Split;
        break;
    case alBottom:
        S = FControl->Height() - Split;
        break;
    default:
        break;
    }
    NewSize = S;
    if (S < FMinSize)
        NewSize = FMinSize;
    else if (S > FMaxSize)
        NewSize = FMaxSize;
    // Cuts the shift back to what the clamped size allows. A left neighbour of 100 dragged by -90
    // with a minimum of 30 wants 10 and gets 30, so Split becomes -90 + 20 = -70. On the right,
    // +90 becomes 70.
    if (S != NewSize) {
        if (Align() == alRight || Align() == alBottom)
            S = S - NewSize;
        else
            S = NewSize - S;
        Split += S;
    }
}

bool TSplitter::DoCanResize(int& NewSize) {
    bool Accept = true;
    if (FOnCanResize) FOnCanResize(this, NewSize, Accept);
    // CalcSplitSize stops at the minimum, so the comparison has to include equality for snapping
    // to happen: a drag down to 30 with a minimum of 30 closes the neighbour to 0. The handler
    // runs first and may change the size or refuse it.
    if (Accept && NewSize <= FMinSize && FAutoSnap) NewSize = 0;
    return Accept;
}

void TSplitter::UpdateControlSize() {
    // Skipping an unchanged size avoids needless layout and repeated FOnMoved calls while the
    // mouse moves.
    if (!FControl || FNewSize == FOldSize) return;
    TWinControl* P = Parent();
    switch (Align()) {
    case alLeft:
        FControl->SetWidth(FNewSize);
        break;
    case alTop:
        FControl->SetHeight(FNewSize);
        break;
    case alRight:
        // A right or bottom neighbour keeps its far edge, so position and size change together:
        // Left 300 and width 100 resized to 120 gives Left 280. The DisableAlign and EnableAlign
        // calls around it must stay paired.
        P->DisableAlign();
        FControl->SetBounds(FControl->Left() + FControl->Width() - FNewSize, FControl->Top(),
                            FNewSize, FControl->Height());
        P->EnableAlign();
        break;
    case alBottom:
        P->DisableAlign();
        FControl->SetBounds(FControl->Left(), FControl->Top() + FControl->Height() - FNewSize,
                            FControl->Width(), FNewSize);
        P->EnableAlign();
        break;
    default:
        break;
    }
    if (FOnMoved) FOnMoved(this);
    FOldSize = FNewSize;
}

void TSplitter::ShowLine(bool Show) {
    TWinControl* P = Parent();
    if (!Show || !P || !P->ClientWidget()) {
        if (FLine) FLine->hide();
        return;
    }
    if (!FLine) {
        // Made on first need and reused afterwards. It belongs to the client widget, because Left
        // and Top of the splitter are positions in the parent and the line must be able to leave
        // the splitter's own area.
        FLine = new QWidget(P->ClientWidget());
        FLine->setAutoFillBackground(true);
        QPalette Pal = FLine->palette();
        Pal.setColor(QPalette::Window, FResizeStyle == rsLine ? Qt::black : QColor(96, 96, 96));
        FLine->setPalette(Pal);
    }
    // The line stands where the splitter will be after the drag.
    const bool Horizontal = Align() == alLeft || Align() == alRight;
    // rsLine shows a thin line, while rsPattern shows a bar as thick as the splitter.
    const int Thick = FResizeStyle == rsLine ? 1 : (Horizontal ? Width() : Height());
    if (Horizontal)
        FLine->setGeometry(Left() + FSplit, Top(), Thick, Height());
    else
        FLine->setGeometry(Left(), Top() + FSplit, Width(), Thick);
    // Raised so that the sibling controls it passes over do not cover it.
    FLine->raise();
    FLine->show();
}

void TSplitter::StopSizing() {
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = nullptr;
}

void TSplitter::Notification(TComponent* Component, TOperation Operation) {
    TGraphicControl::Notification(Component, Operation);
    // Clearing the pointer makes later moves of the same drag return at their first test instead
    // of touching a destroyed control.
    if (Operation == opRemove && Component == FControl) FControl = nullptr;
}

void TSplitter::Paint(QPainter& Canvas) {
    const QRect R(0, 0, Width(), Height());
    Canvas.fillRect(R, Sys(Color()));
    if (FBeveled) {
        // The bevel is inset by one pixel across the splitter's thickness, so a strip of the face
        // colour stays on both long sides.
        QRect B = R;
        if (Align() == alLeft || Align() == alRight)
            B.adjust(1, 0, -1, 0);
        else
            B.adjust(0, 1, 0, -1);
        Frame3D(Canvas, B, Sys(clBtnHighlight), Sys(clBtnShadow), 1);
    }
    // Called last, after the built-in face and bevel are painted.
    if (FOnPaint) FOnPaint(this);
}
