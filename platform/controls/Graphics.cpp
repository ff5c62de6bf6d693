// Colours, fonts, brushes, pens, constraints and stored graphics, with their name tables.
#include "platform/controls/Graphics.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPalette>
#include <QThread>
#include <algorithm>

// Turns stored drawing settings into Qt values: identifiers and numbers into colours, fonts and
// cursor shapes, and byte streams into images. The property tables in the StaticClassInfo methods
// tie stored names to setters, with the name tables here to translate identifiers. A setter stores
// its value and calls Changed, which runs the OnChange callback synchronously, so a listener sees
// the new state. TPicture sits on top: it reads a class name from its data, lets a graphic of that
// class read the rest, then owns it and passes its changes on as its own.
const TIdentMap ColorIdents{"TColor",
                            {
                                {"clBlack", clBlack},
                                {"clMaroon", clMaroon},
                                {"clGreen", clGreen},
                                {"clOlive", clOlive},
                                {"clNavy", clNavy},
                                {"clPurple", clPurple},
                                {"clTeal", clTeal},
                                {"clGray", clGray},
                                {"clSilver", clSilver},
                                {"clRed", clRed},
                                {"clLime", clLime},
                                {"clYellow", clYellow},
                                {"clBlue", clBlue},
                                {"clFuchsia", clFuchsia},
                                {"clAqua", clAqua},
                                {"clWhite", clWhite},
                                {"clMoneyGreen", 0xC0DCC0},
                                {"clSkyBlue", 0xF0CAA6},
                                {"clCream", 0xF0FBFF},
                                {"clMedGray", 0xA4A0A0},
                                {"clNone", clNone},
                                {"clDefault", clDefault},
                                {"clScrollBar", SystemColor(0)},
                                {"clBackground", SystemColor(1)},
                                {"clActiveCaption", SystemColor(2)},
                                {"clInactiveCaption", SystemColor(3)},
                                {"clMenu", SystemColor(4)},
                                {"clWindow", SystemColor(5)},
                                {"clWindowFrame", SystemColor(6)},
                                {"clMenuText", SystemColor(7)},
                                {"clWindowText", SystemColor(8)},
                                {"clCaptionText", SystemColor(9)},
                                {"clActiveBorder", SystemColor(10)},
                                {"clInactiveBorder", SystemColor(11)},
                                {"clAppWorkSpace", SystemColor(12)},
                                {"clHighlight", SystemColor(13)},
                                {"clHighlightText", SystemColor(14)},
                                {"clBtnFace", SystemColor(15)},
                                {"clBtnShadow", SystemColor(16)},
                                {"clGrayText", SystemColor(17)},
                                {"clBtnText", SystemColor(18)},
                                {"clInactiveCaptionText", SystemColor(19)},
                                {"clBtnHighlight", SystemColor(20)},
                                {"cl3DDkShadow", SystemColor(21)},
                                {"cl3DLight", SystemColor(22)},
                                {"clInfoText", SystemColor(23)},
                                {"clInfoBk", SystemColor(24)},
                                {"clHotLight", SystemColor(26)},
                                {"clGradientActiveCaption", SystemColor(27)},
                                {"clGradientInactiveCaption", SystemColor(28)},
                                {"clMenuHighlight", SystemColor(29)},
                                {"clMenuBar", SystemColor(30)},
                            }};

// SetCharset keeps only the low byte of a charset, which loses nothing here because the values in
// this table run from 0 to 255.
const TIdentMap CharsetIdents{
    "TFontCharset",
    {
        {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
        {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
        {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
        {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
        {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
        {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
        {"OEM_CHARSET", 255},
    }};

// Two names, crSizeAll and crSize, share one value, so a cursor number alone does not tell which
// of them was written.
const TIdentMap CursorIdents{
    "TCursor",
    {
        {"crDefault", crDefault},     {"crNone", crNone},           {"crArrow", crArrow},
        {"crCross", crCross},         {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
        {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
        {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
        {"crNoDrop", crNoDrop},       {"crHSplit", crHSplit},       {"crVSplit", crVSplit},
        {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait},     {"crNo", crNo},
        {"crAppStart", crAppStart},   {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
        {"crSizeAll", crSizeAll},     {"crSize", crSizeAll},
    }};

// This table and the ones after it carry names without values, so a name's position is what links
// it to its enumerator; inserting or reordering names must go together with the enum's
// declaration.
const TEnumInfo FontStyleInfo{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
const TEnumInfo FontPitchInfo{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}};
const TEnumInfo FontQualityInfo{"TFontQuality",
                                {"fqDefault", "fqDraft", "fqProof", "fqNonAntialiased",
                                 "fqAntialiased", "fqClearType", "fqClearTypeNatural"}};
const TEnumInfo BrushStyleInfo{"TBrushStyle",
                               {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                "bsBDiagonal", "bsCross", "bsDiagCross"}};
const TEnumInfo PenModeInfo{"TPenMode",
                            {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy",
                             "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen",
                             "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"}};
const TEnumInfo PenStyleInfo{"TPenStyle",
                             {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                              "psInsideFrame", "psUserStyle", "psAlternate"}};

// Doubles a picture by splitting each pixel into four and letting a quarter take a neighbour's
// colour where two adjacent neighbours agree, which smooths diagonal steps without inventing new
// colours. A null image gives a null image.
QImage DoublePicture(const QImage& Image) {
    if (Image.isNull()) return {};
    // One 32-bit format lets colours be compared as plain numbers. Alpha takes part, so two pixels
    // of the same colour but different opacity count as different.
    const QImage In = Image.convertToFormat(QImage::Format_ARGB32);
    const int W = In.width(), H = In.height();
    QImage Out(2 * W, 2 * H, QImage::Format_ARGB32);
    const auto At = [&](int X, int Y) {
        return In.pixel(std::clamp(X, 0, W - 1), std::clamp(Y, 0, H - 1));
    };
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            // Take a white pixel with black above and to the left, white to the right and below.
            // The top left quarter turns black because Left equals Up while both differ from their
            // opposites; the other three find no differing pair and stay white.
            const QRgb P = At(X, Y), Up = At(X, Y - 1), Right = At(X + 1, Y), Left = At(X - 1, Y),
                       Down = At(X, Y + 1);
            // A neighbour outside the picture is the pixel itself, so edges stay square.
            Out.setPixel(2 * X, 2 * Y, Left == Up && Left != Down && Up != Right ? Up : P);
            // The two inequalities keep thin lines and flat areas intact: if the pair also matched
            // a third neighbour, there would be no clear corner to round off.
            Out.setPixel(2 * X + 1, 2 * Y, Up == Right && Up != Left && Right != Down ? Right : P);
            Out.setPixel(2 * X, 2 * Y + 1, Down == Left && Down != Right && Left != Up ? Left : P);
            Out.setPixel(2 * X + 1, 2 * Y + 1,
                         Right == Down && Right != Up && Down != Left ? Down : P);
        }
    // With a ratio of 2 the doubled image takes up the same logical size as one with the source's
    // pixel dimensions at ratio 1, only with finer detail.
    Out.setDevicePixelRatio(2);
    return Out;
}

// Multiplies in 64 bits, then divides, rounding halves away from zero: 13 * 72 / 96 is 9.75 and
// gives 10, and -5 * 1 / 2 gives -3. A zero denominator gives -1, which a caller cannot tell from
// a true result of -1.
int MulDiv(int Number, int Numerator, int Denominator) {
    if (Denominator == 0) return -1;
    const int64_t P = int64_t(Number) * Numerator;
    // C++ division cuts towards zero, so half the denominator is first added to the product's
    // magnitude: (936 + 48) / 96 is 10, and (-5 - 1) / 2 is -3.
    const int64_t Half = (Denominator < 0 ? -Denominator : Denominator) / 2;
    int64_t R = ((P < 0) != (Denominator < 0)) ? (P - (P < 0 ? Half : -Half)) / Denominator
                                               : (P + (P < 0 ? -Half : Half)) / Denominator;
    // Saturates symmetrically, so that the result can be negated.
    if (R > INT32_MAX) R = INT32_MAX;
    if (R < -INT32_MAX) R = -INT32_MAX;
    return int(R);
}

namespace {

// Without a GUI application, as in a console program, there is no application palette to ask, so a
// default one stands in and colours can still be converted.
QPalette AppPalette() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                        : QPalette();
}

// Index is the number given to SystemColor in the colour table. Qt has fewer roles than there are
// indices, so several share one: 2, 13, 27 and 29 all give Highlight. An index without a case,
// such as 25, gives the window colour.
QColor SystemQColor(int Index, const QPalette& P) {
    using R = QPalette::ColorRole;
    // Colours come from the active group even while the window is inactive; only the greyed texts,
    // 17 and 19, are taken from the disabled group.
    auto C = [&](R Role) { return P.color(QPalette::Active, Role); };
    switch (Index) {
    case 0:
        return C(R::Button);
    case 1:
        return C(R::Dark);
    case 2:
        return C(R::Highlight);
    case 3:
        return C(R::Mid);
    case 4:
        return C(R::Window);
    case 5:
        return C(R::Base);
    case 6:
        return C(R::Shadow);
    case 7:
        return C(R::WindowText);
    case 8:
        return C(R::Text);
    case 9:
        return C(R::HighlightedText);
    case 10:
    case 11:
        return C(R::Window);
    case 12:
        return C(R::Dark);
    case 13:
        return C(R::Highlight);
    case 14:
        return C(R::HighlightedText);
    case 15:
        return C(R::Button);
    case 16:
        return C(R::Dark);
    case 17:
        return P.color(QPalette::Disabled, R::Text);
    case 18:
        return C(R::ButtonText);
    case 19:
        return P.color(QPalette::Disabled, R::WindowText);
    case 20:
        return C(R::Light);
    case 21:
        return C(R::Shadow);
    case 22:
        return C(R::Midlight);
    case 23:
        return C(R::ToolTipText);
    case 24:
        return C(R::ToolTipBase);
    case 26:
        return C(R::Link);
    case 27:
    case 29:
        return C(R::Highlight);
    case 28:
        return C(R::Mid);
    case 30:
    default:
        return C(R::Window);
    }
}

} // namespace

// The application's palette is looked up at each call, so a result kept across a theme change goes
// stale for system colours.
QColor ColorToQColor(TColor Color) {
    return ColorToQColor(Color, AppPalette());
}

// Resolves a colour in three steps: the two values that mean no colour, then system colours, then
// plain RGB. The order matters, since the later steps read the number's bits without knowing the
// special values.
QColor ColorToQColor(TColor Color, const QPalette& Palette) {
    // The result is an invalid QColor, not black, so callers can test isValid and leave their own
    // default in place.
    if (Color == clNone || Color == clDefault) return {};
    // A set top bit makes the number negative and marks a system colour, whose index is in the low
    // byte.
    if (Color < 0) return SystemQColor(Color & 0xFF, Palette);
    const uint32_t V = uint32_t(Color);
    // A palette index (high byte 1) has no palette here; palette-relative RGB is plain RGB.
    if ((V >> 24) == 1) return QColor(Qt::black);
    // Red is in the lowest byte, the reverse of the usual RRGGBB notation: clSkyBlue, 0xF0CAA6,
    // becomes red 166, green 202, blue 240. A remaining high byte is ignored.
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

Qt::CursorShape CursorToShape(TCursor Cursor) {
    return CursorShapeOf(Cursor);
}

// The description is a local static built on first use, and building it asks for the parent's
// first, so the chain is complete whatever order source files are initialised in. This class has
// no factory, unlike its concrete descendants.
const TClassInfo& TGraphicsObject::StaticClassInfo() {
    static const TClassInfo Info("TGraphicsObject", &TPersistent::StaticClassInfo(), nullptr, {});
    return Info;
}

// Having no listener is normal. The call is made directly, so a handler that sets another property
// of the same object comes back here before the first setter has returned.
void TGraphicsObject::Changed() {
    if (OnChange) OnChange();
}

// Height and Size both end in FHeight, so when a description holds both, the one applied last
// wins. Orientation and Quality are registered without a setter, and ToQFont does not use them.
const TClassInfo& TFont::StaticClassInfo() {
    static const TClassInfo Info("TFont", &TGraphicsObject::StaticClassInfo(),
                                 CreateInstance<TFont>,
                                 {
                                     Prop::Int("Charset", &TFont::SetCharset, &CharsetIdents),
                                     Prop::Int("Color", &TFont::SetColor, &ColorIdents),
                                     Prop::Int("Height", &TFont::SetHeight),
                                     Prop::Text("Name", &TFont::SetName),
                                     Prop::Enum("Pitch", FontPitchInfo, &TFont::SetPitch),
                                     Prop::Int("Size", &TFont::SetSize),
                                     Prop::Set("Style", FontStyleInfo, &TFont::SetStyle),
                                     Prop::KeepInt("Orientation"),
                                     Prop::KeepEnum("Quality", FontQualityInfo),
                                 });
    return Info;
}

TFont::TFont() = default;

// Masking comes before the comparison, so 460 is treated as 204 and causes no notification when
// 204 is already set.
void TFont::SetCharset(int Value) {
    Value &= 0xFF;
    if (Value == FCharset) return;
    FCharset = Value;
    Changed();
}

void TFont::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TFont::SetHeight(int Value) {
    if (Value == FHeight) return;
    FHeight = Value;
    Changed();
}

// Gives the size in points whatever the sign of the height: at 96 pixels per inch, -13 gives 9.75,
// rounded to 10. The negation is done in 64 bits because the lowest int has no positive
// counterpart.
int TFont::Size() const {
    const int64_t H = FHeight < 0 ? -int64_t(FHeight) : FHeight;
    return MulDiv(int(std::min<int64_t>(H, INT32_MAX)), 72, FPixelsPerInch);
}

// Points are stored as a negative height, the form that means character height: at 96 pixels per
// inch, 10 points become -13. MulDiv never returns the lowest int, so its result can be negated.
// SetHeight does the comparing and notifying.
void TFont::SetSize(int Points) {
    SetHeight(-MulDiv(Points, FPixelsPerInch, 72));
}

// An empty name is ignored, so the font keeps the face it has.
void TFont::SetName(const QString& Value) {
    if (Value == FName || Value.isEmpty()) return;
    FName = Value;
    Changed();
}

void TFont::SetPitch(TFontPitch Value) {
    if (Value == FPitch) return;
    FPitch = Value;
    Changed();
}

// Bits outside the four styles are dropped before comparing, so they neither get stored nor count
// as a change.
void TFont::SetStyle(TFontStyles Value) {
    Value &= SetOf({fsBold, fsItalic, fsUnderline, fsStrikeOut});
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

// Copies the fields directly instead of through the setters, so listeners hear of one change and
// never see a half-copied font. An equal source, the font itself included, changes nothing and
// stays silent. The height is carried over in pixels, and the pixels per inch are not copied.
void TFont::Assign(const TPersistent& Source) {
    if (auto* F = dynamic_cast<const TFont*>(&Source)) {
        if (SameAs(*F)) return;
        FCharset = F->FCharset;
        FColor = F->FColor;
        FHeight = F->FHeight;
        FName = F->FName;
        FPitch = F->FPitch;
        FStyle = F->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// Compares exactly the fields that Assign copies; a field added to one has to be added to the
// other, or assigning a font that differs only there would be skipped.
bool TFont::SameAs(const TFont& O) const {
    return FCharset == O.FCharset && FColor == O.FColor && FHeight == O.FHeight &&
           FName == O.FName && FPitch == O.FPitch && FStyle == O.FStyle;
}

// Builds the Qt font from name, height, pitch and style. Those four are also the cache's key, so
// any further field that comes to affect the result must join the key. Colour and charset do not
// enter the font, and fonts differing only in them share one entry.
QFont TFont::ToQFont() const {
    // Controls read from one template mostly share a font; the last one made is handed out
    // again (a shared copy), which also spares the widgets resolving an unchanged font.
    struct TLast {
        QString Name;
        int Height = 0;
        TFontPitch Pitch = fpDefault;
        TFontStyles Style = 0;
        QFont Font;
        bool Valid = false;
    };
    // Only the GUI thread makes widget fonts; the cache lives as long as the program, so no
    // font outlives the application object by being destroyed after it.
    static TLast* const Cache = new TLast;
    // Other threads, and calls made before the application object exists, build a font of their
    // own each time. That leaves the cache to a single thread, which is why it needs no lock.
    const bool UseCache = QCoreApplication::instance() &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
    TLast* const Last = UseCache ? Cache : nullptr;
    if (Last && Last->Valid && Last->Height == FHeight && Last->Pitch == FPitch &&
        Last->Style == FStyle && Last->Name == FName)
        return Last->Font;
    QFont F(FName);
    F.setStyleHint(FPitch == fpFixed ? QFont::Monospace : QFont::SansSerif);
    if (FPitch == fpFixed) F.setFixedPitch(true);
    // A negative height is the character height; a positive one the cell height, of which
    // the character takes about four fifths.
    int64_t Pixels = FHeight < 0 ? -int64_t(FHeight) : (int64_t(FHeight) * 4 + 2) / 5;
    // Zero means no height was given and selects 13 pixels. Other positive heights are reduced
    // with rounding to nearest: 16 gives (64 + 2) / 5 = 13, and 20 gives 16.
    if (FHeight == 0) Pixels = 13;
    // The limits apply before narrowing to int, so even the lowest possible height ends as 1000
    // pixels; Qt does not accept a pixel size of zero or less.
    F.setPixelSize(int(std::clamp<int64_t>(Pixels, 1, 1000)));
    F.setBold(FStyle & SetOf({fsBold}));
    F.setItalic(FStyle & SetOf({fsItalic}));
    F.setUnderline(FStyle & SetOf({fsUnderline}));
    F.setStrikeOut(FStyle & SetOf({fsStrikeOut}));
    // There is just one entry, replaced whole, so its key and font always match. Two fonts asked
    // for in turn displace each other each time.
    if (Last) *Last = {FName, FHeight, FPitch, FStyle, F, true};
    return F;
}

const TClassInfo& TBrush::StaticClassInfo() {
    static const TClassInfo Info("TBrush", &TGraphicsObject::StaticClassInfo(),
                                 CreateInstance<TBrush>,
                                 {
                                     Prop::Int("Color", &TBrush::SetColor, &ColorIdents),
                                     Prop::Enum("Style", BrushStyleInfo, &TBrush::SetStyle),
                                 });
    return Info;
}

void TBrush::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

// Notifies even when the source is equal, unlike the setters and the font's Assign, so a listener
// that assigns back to the same brush would call itself endlessly.
void TBrush::Assign(const TPersistent& Source) {
    if (auto* B = dynamic_cast<const TBrush*>(&Source)) {
        FColor = B->FColor;
        FStyle = B->FStyle;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

const TClassInfo& TPen::StaticClassInfo() {
    static const TClassInfo Info("TPen", &TGraphicsObject::StaticClassInfo(), CreateInstance<TPen>,
                                 {
                                     Prop::Int("Color", &TPen::SetColor, &ColorIdents),
                                     Prop::Enum("Mode", PenModeInfo, &TPen::SetMode),
                                     Prop::Enum("Style", PenStyleInfo, &TPen::SetStyle),
                                     Prop::Int("Width", &TPen::SetWidth),
                                 });
    return Info;
}

void TPen::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value) {
    if (Value == FMode) return;
    FMode = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

// A negative width becomes 0 before the comparison, so setting -3 on a pen of width 0 is no
// change.
void TPen::SetWidth(int Value) {
    if (Value < 0) Value = 0;
    if (Value == FWidth) return;
    FWidth = Value;
    Changed();
}

// The source's fields have passed its setters already, so they are copied without checks, followed
// by a single notification; this happens for an equal pen too.
void TPen::Assign(const TPersistent& Source) {
    if (auto* P = dynamic_cast<const TPen*>(&Source)) {
        FColor = P->FColor;
        FMode = P->FMode;
        FStyle = P->FStyle;
        FWidth = P->FWidth;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// The limits are plain integers in which 0 means no limit, and the setters keep a nonzero maximum
// from falling below its minimum.
const TClassInfo& TSizeConstraints::StaticClassInfo() {
    static const TClassInfo Info("TSizeConstraints", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TSizeConstraints>,
                                 {
                                     Prop::Int("MaxHeight", &TSizeConstraints::SetMaxHeight),
                                     Prop::Int("MaxWidth", &TSizeConstraints::SetMaxWidth),
                                     Prop::Int("MinHeight", &TSizeConstraints::SetMinHeight),
                                     Prop::Int("MinWidth", &TSizeConstraints::SetMinWidth),
                                 });
    return Info;
}

void TSizeConstraints::Changed() {
    if (OnChange) OnChange();
}

// The limit set last wins and moves the other: with a minimum of 200, setting a maximum of 100
// lowers the minimum to 100. Negative values become 0, which removes the limit and leaves the
// minimum alone. Listeners are told even if nothing changed.
void TSizeConstraints::SetMaxHeight(int Value) {
    FMaxHeight = std::max(0, Value);
    if (FMaxHeight && FMaxHeight < FMinHeight) FMinHeight = FMaxHeight;
    Changed();
}

void TSizeConstraints::SetMaxWidth(int Value) {
    FMaxWidth = std::max(0, Value);
    if (FMaxWidth && FMaxWidth < FMinWidth) FMinWidth = FMaxWidth;
    Changed();
}

// The mirror of the maximum's rule: with a maximum of 200, setting a minimum of 300 raises the
// maximum to 300. A maximum of 0 stays 0, since no limit is there to conflict with.
void TSizeConstraints::SetMinHeight(int Value) {
    FMinHeight = std::max(0, Value);
    if (FMaxHeight && FMinHeight > FMaxHeight) FMaxHeight = FMinHeight;
    Changed();
}

void TSizeConstraints::SetMinWidth(int Value) {
    FMinWidth = std::max(0, Value);
    if (FMaxWidth && FMinWidth > FMaxWidth) FMaxWidth = FMinWidth;
    Changed();
}

// With limits of 100 and 300, a width of 350 becomes 300 and 50 becomes 100. As the setters keep
// the pair in order, the second step cannot push the width back over the maximum.
int TSizeConstraints::ConstrainWidth(int Width) const {
    if (FMaxWidth > 0 && Width > FMaxWidth) Width = FMaxWidth;
    if (FMinWidth > 0 && Width < FMinWidth) Width = FMinWidth;
    return Width;
}

int TSizeConstraints::ConstrainHeight(int Height) const {
    if (FMaxHeight > 0 && Height > FMaxHeight) Height = FMaxHeight;
    if (FMinHeight > 0 && Height < FMinHeight) Height = FMinHeight;
    return Height;
}

// A pair taken from another object is already in order, so the fields are copied as they are, with
// one notification instead of four.
void TSizeConstraints::Assign(const TPersistent& Source) {
    if (auto* C = dynamic_cast<const TSizeConstraints*>(&Source)) {
        FMaxHeight = C->FMaxHeight;
        FMaxWidth = C->FMaxWidth;
        FMinHeight = C->FMinHeight;
        FMinWidth = C->FMinWidth;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

namespace {

// The int32 size prefix of a saved bitmap, JPEG or metafile, checked against what is there.
QByteArray SizePrefixed(const QByteArray& Data, const char* What) {
    TDataReader In(Data, QStringLiteral("%1 data is too short").arg(What));
    const uint32_t Size = In.U32();
    // The size is read as unsigned, so a negative one turns into a huge number and is refused
    // here, before any bytes are taken.
    if (Size > In.Left())
        throw EReadError(QStringLiteral("%1 data is shorter than its size says").arg(What));
    // Bytes beyond the stated size are ignored. A size of 0 yields an empty array, which the
    // bitmap and JPEG loaders take as an empty picture, not as an error.
    return In.Bytes(Size);
}

// Throws instead of returning a null image. The loaders call it inside the argument of SetImage,
// so on bad data the graphic keeps its previous image and no change is reported.
QImage Decode(const QByteArray& Bytes, const char* Format, const char* What) {
    QImage Image;
    if (!Image.loadFromData(Bytes, Format) || Image.isNull())
        throw EReadError(QStringLiteral("%1 image is not valid").arg(What));
    return Image;
}

} // namespace

// There is no factory, since only descendants are created. The binary Data property is registered
// here once; the descendants' own tables are empty and name this class as parent.
const TClassInfo& TGraphic::StaticClassInfo() {
    static const TClassInfo Info("TGraphic", &TPersistent::StaticClassInfo(), nullptr, {},
                                 {
                                     Prop::Binary("Data", &TGraphic::ReadData),
                                 });
    return Info;
}

// Notifies without comparing, as comparing two images could mean going through all their pixels.
void TGraphic::SetImage(const QImage& Image) {
    FImage = Image;
    Changed();
}

// Clearing an already empty graphic is silent, unlike setting a null image through SetImage.
void TGraphic::Clear() {
    if (FImage.isNull()) return;
    FImage = QImage();
    Changed();
}

// Any graphic class will do as the source, because what is passed on is the decoded image and not
// the format it was stored in.
void TGraphic::Assign(const TPersistent& Source) {
    if (auto* G = dynamic_cast<const TGraphic*>(&Source)) {
        SetImage(G->FImage);
        return;
    }
    TPersistent::Assign(Source);
}

void TGraphic::Changed() {
    if (OnChange) OnChange();
}

const TClassInfo& TBitmap::StaticClassInfo() {
    static const TClassInfo Info("TBitmap", &TGraphic::StaticClassInfo(), CreateInstance<TBitmap>,
                                 {});
    return Info;
}

// The stored form is a 32-bit size followed by a complete BMP file. LoadFromBmpFile takes the file
// alone, for data that has no such prefix.
void TBitmap::LoadFromData(const QByteArray& Data) {
    const QByteArray File = SizePrefixed(Data, "Bitmap");
    if (File.isEmpty()) {
        Clear();
        return;
    }
    LoadFromBmpFile(File);
}

void TBitmap::LoadFromBmpFile(const QByteArray& File) {
    SetImage(Decode(File, "BMP", "Bitmap"));
}

const TClassInfo& TIcon::StaticClassInfo() {
    static const TClassInfo Info("TIcon", &TGraphic::StaticClassInfo(), CreateInstance<TIcon>, {});
    return Info;
}

// Icon data has no size prefix and may hold several images. All those read go into FImages, and
// the largest becomes the graphic's image.
void TIcon::LoadFromData(const QByteArray& Data) {
    FImages.clear();
    if (Data.isEmpty()) {
        Clear();
        return;
    }
    // QBuffer wants a modifiable array, hence the copy, which shares its bytes with Data. It is
    // declared before the buffer and the reader so that it outlives both.
    QByteArray Copy = Data;
    QBuffer Buffer(&Copy);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, "ICO");
    QImage Best;
    // The bound of 64 ends the loop even if the reader keeps offering images. An unreadable image
    // also ends it, and those read before it are kept.
    for (int I = 0; I < 64; ++I) {
        QImage Image = Reader.read();
        if (Image.isNull()) break;
        FImages.append(Image);
        // Sizes are compared by area, and only a larger one replaces the choice: of 16x16, 32x32
        // and another 32x32, the first 32x32 stays.
        if (Best.isNull() || Image.width() * Image.height() > Best.width() * Best.height())
            Best = Image;
        if (!Reader.jumpToNextImage()) break;
    }
    if (Best.isNull()) throw EReadError(QStringLiteral("Icon image is not valid"));
    // FImages is already filled when this notifies, so a listener can pick another size straight
    // away.
    SetImage(Best);
}

const TClassInfo& TJPEGImage::StaticClassInfo() {
    static const TClassInfo Info("TJPEGImage", &TGraphic::StaticClassInfo(),
                                 CreateInstance<TJPEGImage>, {});
    return Info;
}

// Stored like a bitmap, with a size before the file; a size of 0 empties the picture.
void TJPEGImage::LoadFromData(const QByteArray& Data) {
    const QByteArray Bytes = SizePrefixed(Data, "JPEG");
    if (Bytes.isEmpty()) {
        Clear();
        return;
    }
    SetImage(Decode(Bytes, "JPEG", "JPEG"));
}

const TClassInfo& TPNGImage::StaticClassInfo() {
    static const TClassInfo Info("TPNGImage", &TGraphic::StaticClassInfo(),
                                 CreateInstance<TPNGImage>, {});
    return Info;
}

// PNG data is the bare file without a size prefix, so emptiness is judged by the data itself.
void TPNGImage::LoadFromData(const QByteArray& Data) {
    if (Data.isEmpty()) {
        Clear();
        return;
    }
    SetImage(Decode(Data, "PNG", "PNG"));
}

const TClassInfo& TMetafile::StaticClassInfo() {
    static const TClassInfo Info("TMetafile", &TGraphic::StaticClassInfo(),
                                 CreateInstance<TMetafile>, {});
    return Info;
}

// The metafile's bytes are kept as they are and not decoded, so no image is set and a malformed
// metafile is not noticed here; only a wrong size prefix throws.
void TMetafile::LoadFromData(const QByteArray& Data) {
    FData = SizePrefixed(Data, "Metafile");
    Changed();
}

const TClassInfo& TPicture::StaticClassInfo() {
    static const TClassInfo Info("TPicture", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TPicture>, {},
                                 {
                                     Prop::Binary("Data", &TPicture::ReadDataProp),
                                 });
    return Info;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
    if (OnChange) OnChange();
}

// Takes ownership and destroys the previous graphic, so pointers obtained from it earlier become
// invalid. The callback captures this picture, which works because the graphic lives no longer
// than its owner. A null graphic empties the picture, and listeners are told in either case.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> Graphic) {
    FGraphic = std::move(Graphic);
    if (FGraphic) FGraphic->OnChange = [this] { Changed(); };
    Changed();
}

// Asking for the bitmap can change the picture: if it holds nothing or another kind of graphic,
// that is discarded for an empty bitmap and listeners are notified. The picture keeps ownership of
// the returned object.
TBitmap* TPicture::Bitmap() {
    if (auto* B = dynamic_cast<TBitmap*>(FGraphic.get())) return B;
    SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(FGraphic.get());
}

// The data starts with a length byte and the class name, followed by that class's own stream. For
// a bitmap this is 7, then TBitmap, so the rest begins at offset 8 with the bitmap's size prefix.
void TPicture::LoadFromData(const QByteArray& Data) {
    TDataReader In(Data, QStringLiteral("Picture data is too short"));
    const QString Name = QString::fromLatin1(In.Bytes(In.U8()));
    const QByteArray Rest = Data.mid(In.Pos());
    std::unique_ptr<TGraphic> G;
    auto Is = [&](const char* N) {
        return Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0;
    };
    if (Is("TBitmap"))
        G = std::make_unique<TBitmap>();
    else if (Is("TIcon"))
        G = std::make_unique<TIcon>();
    else if (Is("TMetafile"))
        G = std::make_unique<TMetafile>();
    else if (Is("TJPEGImage"))
        G = std::make_unique<TJPEGImage>();
    else if (Is("TPNGImage"))
        G = std::make_unique<TPNGImage>();
    if (!G) {
        // No class of that name: the picture stays empty, as the platform leaves it.
        Clear();
        return;
    }
    // Loading comes before the handover: if it throws, the picture still has its old graphic. The
    // new one has no listener yet, so a successful load is reported once, by SetGraphic.
    G->LoadFromData(Rest);
    SetGraphic(std::move(G));
}

void TPicture::Clear() {
    if (!FGraphic) return;
    FGraphic.reset();
    Changed();
}

// Makes a deep copy, so that the two pictures never share a graphic. The source may be a picture,
// where an empty one clears this, or a single graphic; other sources go to the base class.
void TPicture::Assign(const TPersistent& Source) {
    if (auto* P = dynamic_cast<const TPicture*>(&Source)) {
        if (!P->FGraphic) {
            Clear();
            return;
        }
        // The class description creates an object of the source's actual class, which keeps a PNG
        // a PNG. The copy is finished before SetGraphic frees the old graphic, so assigning a
        // picture to itself works.
        auto G = std::unique_ptr<TGraphic>(
            static_cast<TGraphic*>(P->FGraphic->ClassInfo().Create(nullptr)));
        G->Assign(*P->FGraphic);
        SetGraphic(std::move(G));
        return;
    }
    // A graphic given directly is copied as well and remains the caller's; taking the pointer
    // itself would leave it with two owners.
    if (auto* G = dynamic_cast<const TGraphic*>(&Source)) {
        auto Copy =
            std::unique_ptr<TGraphic>(static_cast<TGraphic*>(G->ClassInfo().Create(nullptr)));
        Copy->Assign(*G);
        SetGraphic(std::move(Copy));
        return;
    }
    TPersistent::Assign(Source);
}
