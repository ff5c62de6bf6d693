// Colours, fonts, brushes, pens, size constraints and the graphics a template may store
// (bitmap, icon, metafile, JPEG, PNG and the picture that holds one), with their name tables.
#pragma once

#include "platform/controls/Cursors.h"

#include "components/Classes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <memory>

// Number * Numerator / Denominator, rounded half away from zero (as the platform scales).
int MulDiv(int Number, int Numerator, int Denominator);

// $00BBGGRR for RGB colours; negative values are system colours (index in the low byte).
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor SystemColor(int Index) {
    return TColor(0x80000000u | uint32_t(Index));
}
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                 clActiveCaption = SystemColor(2), clMenu = SystemColor(4),
                 clWindow = SystemColor(5), clWindowFrame = SystemColor(6),
                 clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clHighlight = SystemColor(13),
                 clHighlightText = SystemColor(14), clBtnFace = SystemColor(15),
                 clBtnShadow = SystemColor(16), clGrayText = SystemColor(17),
                 clBtnText = SystemColor(18), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22),
                 clInfoText = SystemColor(23), clInfoBk = SystemColor(24),
                 clHotLight = SystemColor(26);

extern const TIdentMap ColorIdents;   // clBlack ... clMenuBar
extern const TIdentMap CharsetIdents; // ANSI_CHARSET ... OEM_CHARSET
extern const TIdentMap CursorIdents;  // crDefault ... crHandPoint, crSize

// The colour as the screen shows it: system colours from the application palette, clNone and
// clDefault as an invalid QColor.
QColor ColorToQColor(TColor Color);
QColor ColorToQColor(TColor Color, const QPalette& Palette);

// Small pictures (glyphs, tree and menu images) are shown from a picture of twice their size on
// screens of this scale and above; below it the picture of their own size is the crisper one.
constexpr qreal DoublePictureScale = 1.5;
inline bool UsesDoublePictures(qreal DevicePixelRatio) {
    return DevicePixelRatio >= DoublePictureScale;
}
// A pixel picture at twice its size, drawn as pixel art is doubled (each pixel a 2 x 2 block
// whose corners take a neighbour's colour where two neighbours of one colour meet there), so
// that slopes and curves stay smooth where scaling would show steps. The result has a device
// pixel ratio of 2: it paints at the size of Image.
QImage DoublePicture(const QImage& Image);

// The cursor slots and their names live with the screen cursors, so that a replaced slot
// (the hand cursors) shows on every control.
Qt::CursorShape CursorToShape(TCursor Cursor);

// Font, brush and pen tell their owner of every change through OnChange.
class TGraphicsObject : public TPersistent {
    QBV_PERSISTENT(TGraphicsObject)
public:
    std::function<void()> OnChange;

protected:
    void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSetValue;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
extern const TEnumInfo FontStyleInfo, FontPitchInfo, FontQualityInfo;

class TFont : public TGraphicsObject {
    QBV_PERSISTENT(TFont)
public:
    TFont();
    int Charset() const { return FCharset; }
    void SetCharset(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Negative: character height in pixels; positive: cell height. Size is in points at the
    // font's PixelsPerInch.
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int Size() const;
    void SetSize(int Points);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }

    void Assign(const TPersistent& Source) override;
    bool SameAs(const TFont& Other) const;
    QFont ToQFont() const;

private:
    int FCharset = 1; // DEFAULT_CHARSET
    TColor FColor = clWindowText;
    int FHeight = -11;
    QString FName = QStringLiteral("MS Sans Serif");
    TFontPitch FPitch = fpDefault;
    TFontStyles FStyle = 0;
    int FPixelsPerInch = 96;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
extern const TEnumInfo BrushStyleInfo;

class TBrush : public TGraphicsObject {
    QBV_PERSISTENT(TBrush)
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    void Assign(const TPersistent& Source) override;

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum TPenStyle {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
    psUserStyle,
    psAlternate
};
extern const TEnumInfo PenModeInfo, PenStyleInfo;

class TPen : public TGraphicsObject {
    QBV_PERSISTENT(TPen)
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    void Assign(const TPersistent& Source) override;

private:
    TColor FColor = clBlack;
    TPenMode FMode = pmCopy;
    TPenStyle FStyle = psSolid;
    int FWidth = 1;
};

class TSizeConstraints : public TPersistent {
    QBV_PERSISTENT(TSizeConstraints)
public:
    int MaxHeight() const { return FMaxHeight; }
    int MaxWidth() const { return FMaxWidth; }
    int MinHeight() const { return FMinHeight; }
    int MinWidth() const { return FMinWidth; }
    void SetMaxHeight(int Value);
    void SetMaxWidth(int Value);
    void SetMinHeight(int Value);
    void SetMinWidth(int Value);
    // 0 means no limit.
    int ConstrainWidth(int Width) const;
    int ConstrainHeight(int Height) const;
    void Assign(const TPersistent& Source) override;
    std::function<void()> OnChange;

private:
    void Changed();
    int FMaxHeight = 0, FMaxWidth = 0, FMinHeight = 0, FMinWidth = 0;
};

// A graphic holds its saved form as read and the image decoded from it. Decoding failures
// raise EReadError; a graphic that decodes to nothing (an unsupported metafile) is empty.
class TGraphic : public TPersistent {
    QBV_PERSISTENT(TGraphic)
public:
    bool Empty() const { return FImage.isNull(); }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& Image);
    QPixmap ToPixmap() const { return QPixmap::fromImage(FImage); }
    // The stored Data payload of this class (what follows the class name in a picture).
    virtual void LoadFromData(const QByteArray& Data) = 0;
    void Clear() override;
    void Assign(const TPersistent& Source) override;
    std::function<void()> OnChange;

protected:
    void ReadData(const QByteArray& Data) { LoadFromData(Data); }
    void Changed();
    QImage FImage;
};

// Saved form: int32 size, then a BMP file.
class TBitmap : public TGraphic {
    QBV_PERSISTENT(TBitmap)
public:
    void LoadFromData(const QByteArray& Data) override;
    // A bare BMP file, no size prefix.
    void LoadFromBmpFile(const QByteArray& File);
};

// Saved form: an icon file, no size prefix. The largest image is shown.
class TIcon : public TGraphic {
    QBV_PERSISTENT(TIcon)
public:
    void LoadFromData(const QByteArray& Data) override;
    const QList<QImage>& Images() const { return FImages; }

private:
    QList<QImage> FImages;
};

// Saved form: int32 size, then JPEG data.
class TJPEGImage : public TGraphic {
    QBV_PERSISTENT(TJPEGImage)
public:
    void LoadFromData(const QByteArray& Data) override;
};

// Saved form: a PNG file, no size prefix.
class TPNGImage : public TGraphic {
    QBV_PERSISTENT(TPNGImage)
public:
    void LoadFromData(const QByteArray& Data) override;
};

// Saved form: int32 size, then an enhanced or placeable metafile. It is read and kept, and
// shows nothing.
class TMetafile : public TGraphic {
    QBV_PERSISTENT(TMetafile)
public:
    void LoadFromData(const QByteArray& Data) override;
    const QByteArray& MetafileData() const { return FData; }

private:
    QByteArray FData;
};

// Saved form: a short text naming the graphic class, then that graphic's saved form.
class TPicture : public TPersistent {
    QBV_PERSISTENT(TPicture)
public:
    TPicture();
    ~TPicture() override;
    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> Graphic);
    TBitmap* Bitmap(); // makes the picture hold a bitmap when it holds something else
    bool Empty() const { return !FGraphic || FGraphic->Empty(); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    void LoadFromData(const QByteArray& Data);
    void Clear() override;
    void Assign(const TPersistent& Source) override;
    std::function<void()> OnChange;

private:
    void ReadDataProp(const QByteArray& Data) { LoadFromData(Data); }
    void Changed();
    std::unique_ptr<TGraphic> FGraphic;
};
