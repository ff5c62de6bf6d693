// Image lists and the reader of their saved stream (the 'IL' stream of image lists, and the
// older form: size, count and one bitmap).
#include "platform/controls/ImgList.h"

#include <QPainter>
#include <algorithm>

// Reads saved image lists into equally sized QImages and serves them by index. ReadImageListStream
// decodes a whole stream through ReadDib, applies the mask and cuts the strip with Split;
// ReadBitmap then puts the result into the list. Images can also be added directly, or promised
// through AddFromSource and fetched by MakePending when GetImage first asks for them. FImages,
// FDoubles and FPending share one index, but the last two may be shorter than the first or empty.
// Changes to the list's contents end in Change, which raises the generation counter and calls the
// handler.
const TEnumInfo DrawingStyleInfo{"TDrawingStyle",
                                 {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"}};
const TEnumInfo ImageTypeInfo{"TImageType", {"itImage", "itMask"}};
const TEnumInfo ColorDepthInfo{
    "TColorDepth", {"cdDeviceDependent", "cd4Bit", "cd8Bit", "cd16Bit", "cd24Bit", "cd32Bit"}};

namespace {

QString ShortData() {
    return QStringLiteral("Image list data ends early");
}

// Upper limit for a bitmap side, a stream's image size and the Width and Height setters alike,
// which bounds the buffers allocated from these numbers.
constexpr int MaxSide = 16384;

// One decoded bitmap along with its raw rows. Image stays null for an uncompressed 1-bit bitmap,
// whose pixels are read from Bits through MaskBit instead.
struct TDib {
    QImage Image;
    QByteArray Bits; // raw pixel rows as stored
    int Width = 0, Height = 0, Bpp = 0;
    bool BottomUp = true;
    qsizetype Stride = 0;
};

// Reads one bitmap file at R's position. Its size field may hold only the header size, so the
// end is computed from the header.
TDib ReadDib(const QByteArray& Data, TDataReader& R) {
    const qsizetype Start = R.Pos();
    if (R.U16() != 0x4D42) throw EReadError(QStringLiteral("Image list bitmap is not a BMP"));
    R.U32(); // file size: not reliable here
    R.U32();
    const uint32_t OffBits = R.U32();
    const uint32_t HeaderSize = R.U32();
    TDib D;
    uint32_t Compression = 0, SizeImage = 0, ClrUsed = 0;
    qsizetype PaletteEntry = 4;
    // A 12-byte header has 16-bit sides and 3-byte palette entries. Headers of 40 bytes or more
    // have 32-bit sides, a compression field and 4-byte entries.
    if (HeaderSize == 12) {
        D.Width = R.I16();
        D.Height = R.I16();
        R.U16();
        D.Bpp = R.U16();
        PaletteEntry = 3;
    } else if (HeaderSize >= 40) {
        D.Width = R.I32();
        D.Height = R.I32();
        R.U16();
        D.Bpp = R.U16();
        Compression = R.U32();
        SizeImage = R.U32();
        R.Skip(8);
        ClrUsed = R.U32();
        R.U32();
        R.Skip(qsizetype(HeaderSize) - 40);
    } else {
        throw EReadError(QStringLiteral("Image list bitmap has an unknown header"));
    }
    // A negative height marks rows stored top to bottom, so the direction must be noted before the
    // sign is dropped.
    D.BottomUp = D.Height > 0;
    D.Height = std::abs(D.Height);
    if (D.Width <= 0 || D.Height <= 0 || D.Width > MaxSide || D.Height > MaxSide)
        throw EReadError(QStringLiteral("Image list bitmap has an invalid size"));
    if (D.Bpp != 1 && D.Bpp != 4 && D.Bpp != 8 && D.Bpp != 16 && D.Bpp != 24 && D.Bpp != 32)
        throw EReadError(QStringLiteral("Image list bitmap has an invalid colour depth"));
    qsizetype Palette = 0;
    // A zero ClrUsed means a full palette, so 8 bits give 256 entries. Deeper bitmaps are taken to
    // have no palette.
    if (D.Bpp <= 8) Palette = qsizetype(ClrUsed ? std::min<uint32_t>(ClrUsed, 256) : 1u << D.Bpp);
    const qsizetype Masks = Compression == 3 && HeaderSize == 40 ? 12 : 0;
    // Smallest possible distance from the file's start to its pixels. With a 40-byte header, 8
    // bits and a full palette it is 14 + 40 + 0 + 256 * 4 = 1078. The stored offset replaces it
    // only when it is no smaller and still lies inside the data.
    qsizetype PixelsAt = 14 + qsizetype(HeaderSize) + Masks + Palette * PaletteEntry;
    if (OffBits >= uint32_t(PixelsAt) && OffBits < uint32_t(Data.size() - Start))
        PixelsAt = qsizetype(OffBits);
    // Rows are padded to whole 4-byte units: 17 pixels of 24 bits are 408 bits, (408 + 31) / 32 =
    // 13 units, so 52 bytes rather than 51.
    D.Stride = ((qsizetype(D.Width) * D.Bpp + 31) / 32) * 4;
    // Uncompressed rows (0, or 3 with colour masks) have a computable length; for other
    // compressions the header's SizeImage is the only measure.
    const qsizetype PixelBytes =
        Compression == 0 || Compression == 3 ? D.Stride * D.Height : qsizetype(SizeImage);
    TDataReader End(Data, ShortData(), Start);
    End.Skip(PixelsAt);
    End.Need(PixelBytes);
    D.Bits = Data.mid(Start + PixelsAt, PixelBytes);
    // The file again with the size and pixel offset worked out here, which the decoder trusts.
    QByteArray File = Data.mid(Start, 2);
    AppendLittleInt32(File, int32_t(PixelsAt + PixelBytes));
    File += Data.mid(Start + 6, 4);
    AppendLittleInt32(File, int32_t(PixelsAt));
    File += Data.mid(Start + 14, PixelsAt + PixelBytes - 14);
    // Moves the caller's reader just past this bitmap, which is where ReadImageListStream expects
    // the mask bitmap to begin.
    R = TDataReader(Data, ShortData(), Start + PixelsAt + PixelBytes);
    if (D.Bpp == 32 && Compression == 0) {
        // Keep a stored alpha channel, which the BMP decoder drops.
        bool HasAlpha = false;
        // The fourth byte of each pixel counts as alpha only if at least one is non-zero. If all
        // are zero the bitmap is treated as opaque, since otherwise it would be wholly invisible.
        for (qsizetype I = 3; I < D.Bits.size() && !HasAlpha; I += 4)
            HasAlpha = D.Bits[I] != 0;
        D.Image =
            QImage(D.Width, D.Height, HasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int Y = 0; Y < D.Height; ++Y) {
            // QImage rows run top to bottom, so for a bottom-up bitmap output row 0 comes from the
            // last stored row.
            const auto* Row = reinterpret_cast<const uchar*>(D.Bits.constData()) +
                              D.Stride * (D.BottomUp ? D.Height - 1 - Y : Y);
            auto* Out = reinterpret_cast<QRgb*>(D.Image.scanLine(Y));
            for (qsizetype X = 0; X < D.Width; ++X)
                Out[X] = qRgba(Row[4 * X + 2], Row[4 * X + 1], Row[4 * X],
                               HasAlpha ? Row[4 * X + 3] : 255);
        }
    } else if (D.Bpp != 1 || Compression != 0) {
        D.Image = QImage::fromData(File, "BMP");
        if (D.Image.isNull()) throw EReadError(QStringLiteral("Image list bitmap does not decode"));
    }
    return D;
}

// Bit 1 of a 1-bit mask row marks a transparent pixel.
bool MaskBit(const TDib& Mask, int X, int Y) {
    const int Row = Mask.BottomUp ? Mask.Height - 1 - Y : Y;
    // The leftmost pixel is the highest bit of its byte: X = 10 is in byte 1, shifted right by 7 -
    // 2 = 5.
    const auto B = uchar(Mask.Bits[Mask.Stride * Row + X / 8]);
    return (B >> (7 - X % 8)) & 1;
}

// The two special values must be tested before the mask, which would turn them into plain white
// and black. Any other value keeps its low 24 bits, already in TColor's byte order.
TColor ColorRefToColor(uint32_t Ref) {
    if (Ref == 0xFFFFFFFFu) return clNone;
    if (Ref == 0xFF000000u) return clDefault;
    return TColor(Ref & 0xFFFFFF);
}

// Cuts the strip row by row, left to right. A 64 x 32 strip of 16 x 16 images has 4 columns and 2
// rows, so image 5 starts at (16, 16). W and H must be positive. A Count larger than the strip can
// hold yields just the images that fit.
QList<QImage> Split(const QImage& Strip, int W, int H, int Count) {
    QList<QImage> Images;
    const int Columns = std::max(1, Strip.width() / W);
    const int Rows = Strip.height() / H;
    const int Fit = std::min(Count, Columns * Rows);
    for (int I = 0; I < Fit; ++I)
        Images.append(Strip.copy((I % Columns) * W, (I / Columns) * H, W, H));
    return Images;
}

} // namespace

// Tells the two forms apart by the leading letters "IL". The default sizes serve only the older
// form, which stores no image size; there 16 replaces a default that is not positive. Malformed
// input raises EReadError.
TImageListData ReadImageListStream(const QByteArray& Data, int DefaultWidth, int DefaultHeight) {
    TImageListData Result;
    TDataReader R(Data, ShortData());
    if (Data.size() >= 2 && Data[0] == 'I' && Data[1] == 'L') {
        R.U16();
        R.U16(); // version: any
        const int Count = R.U16();
        R.U16(); // capacity
        R.U16(); // grow
        Result.Width = R.U16();
        Result.Height = R.U16();
        Result.BkColor = ColorRefToColor(R.U32());
        const uint16_t Flags = R.U16();
        R.Skip(8); // overlay images
        if (Result.Width <= 0 || Result.Height <= 0 || Result.Width > MaxSide ||
            Result.Height > MaxSide)
            throw EReadError(QStringLiteral("Image list has an invalid image size"));
        // An empty list still returns its size and background colour, and no bitmap is read.
        if (Count == 0) return Result;
        TDib Image = ReadDib(Data, R);
        QImage Strip = Image.Image;
        // Bit 0 of the flags says that a mask bitmap follows the colour bitmap. A mask that is not
        // 1-bit, or is smaller than the image, is read but not applied.
        if (Flags & 1) {
            const TDib Mask = ReadDib(Data, R);
            if (Mask.Bpp == 1 && Mask.Width >= Image.Width && Mask.Height >= Image.Height) {
                // Clearing a pixel's alpha has an effect only in a format that stores alpha, so an
                // opaque strip is converted first.
                if (Strip.format() != QImage::Format_ARGB32)
                    Strip = Strip.convertToFormat(QImage::Format_ARGB32);
                for (int Y = 0; Y < Strip.height(); ++Y) {
                    auto* Line = reinterpret_cast<QRgb*>(Strip.scanLine(Y));
                    for (int X = 0; X < Strip.width(); ++X)
                        if (MaskBit(Mask, X, Y)) Line[X] = qRgba(0, 0, 0, 0);
                }
            }
        }
        Result.Images = Split(Strip, Result.Width, Result.Height, Count);
        return Result;
    }
    // The older form: total size, count, then the images side by side in one bitmap.
    R.I32();
    const int32_t Count = R.I32();
    if (Count < 0) throw EReadError(QStringLiteral("Image list has a negative count"));
    Result.Width = DefaultWidth > 0 ? DefaultWidth : 16;
    Result.Height = DefaultHeight > 0 ? DefaultHeight : 16;
    if (Count == 0) return Result;
    TDib Image = ReadDib(Data, R);
    Result.Images = Split(Image.Image, Result.Width, Result.Height, Count);
    return Result;
}

// The static is built on the first call and shared afterwards. The "Bitmap" property hands its
// bytes to ReadBitmap.
const TClassInfo& TCustomImageList::StaticClassInfo() {
    static const TClassInfo Info("TCustomImageList", &TComponent::StaticClassInfo(),
                                 CreateInstance<TCustomImageList>, {},
                                 {
                                     Prop::Binary("Bitmap", &TCustomImageList::ReadBitmap),
                                 });
    return Info;
}

// Width and Height go through their setters, so a value that differs from the current one drops
// images already in the list.
const TClassInfo& TImageList::StaticClassInfo() {
    static const TClassInfo Info(
        "TImageList", &TCustomImageList::StaticClassInfo(), CreateInstance<TImageList>,
        {
            Prop::Int("AllocBy", &TImageList::SetAllocBy),
            Prop::Int("BlendColor", &TImageList::SetBlendColor, &ColorIdents),
            Prop::Int("BkColor", &TImageList::SetBkColor, &ColorIdents),
            Prop::Enum("DrawingStyle", DrawingStyleInfo, &TImageList::SetDrawingStyle),
            Prop::Int("Height", &TImageList::SetHeight),
            Prop::Enum("ImageType", ImageTypeInfo, &TImageList::SetImageType),
            Prop::Bool("Masked", &TImageList::SetMasked),
            Prop::Bool("ShareImages", &TImageList::SetShareImages),
            Prop::Int("Width", &TImageList::SetWidth),
            Prop::Event("OnChange", &TImageList::FOnChange),
            Prop::KeepEnum("ColorDepth", ColorDepthInfo),
            Prop::KeepInt("GrayscaleFactor"),
            Prop::KeepBool("Scaled"),
        });
    return Info;
}

TCustomImageList::TCustomImageList(TComponent* Owner) : TComponent(Owner) {}

// Existing images would no longer match the new size, so they are dropped. An unchanged or
// out-of-range value is ignored and leaves them alone. On an empty list Clear returns early, so no
// change is reported.
void TCustomImageList::SetWidth(int Value) {
    if (Value == FWidth || Value <= 0 || Value > MaxSide) return;
    FWidth = Value;
    Clear();
}

void TCustomImageList::SetHeight(int Value) {
    if (Value == FHeight || Value <= 0 || Value > MaxSide) return;
    FHeight = Value;
    Clear();
}

void TCustomImageList::SetBkColor(TColor Value) {
    FBkColor = Value;
    Change();
}

// Returns a null image for an index outside the list. A promised image is fetched here, so the
// first call may run the source.
QImage TCustomImageList::GetImage(int Index) const {
    if (Index < 0 || Index >= Count()) return {};
    MakePending(Index, pnImage);
    return FImages[Index];
}

namespace {

// Image with every pixel of MaskColor transparent.
QImage MaskedCopy(const QImage& Image, TColor MaskColor) {
    QImage I = Image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to full on both sides of the comparison, so only red, green and blue decide
    // the match. Pixels that do not match keep their own alpha.
    const QRgb Key = ColorToQColor(MaskColor).rgb() | 0xFF000000u;
    for (int Y = 0; Y < I.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(I.scanLine(Y));
        for (int X = 0; X < I.width(); ++X)
            if ((Line[X] | 0xFF000000u) == Key) Line[X] = qRgba(0, 0, 0, 0);
    }
    return I;
}

} // namespace

// Below the scale limit this is the plain image. Above it, a supplied double is preferred, and the
// pending one is fetched first. Failing that, one is computed from the plain image on each call
// and not stored.
QImage TCustomImageList::GetImage(int Index, qreal DevicePixelRatio) const {
    if (!UsesDoublePictures(DevicePixelRatio)) return GetImage(Index);
    if (Index >= 0 && Index < Count()) MakePending(Index, pnDouble);
    if (Index >= 0 && Index < FDoubles.size() && !FDoubles[Index].isNull()) return FDoubles[Index];
    return DoublePicture(GetImage(Index));
}

// The picture must be exactly twice the list's size, 32 x 32 for a 16 x 16 list; anything else is
// ignored. The device pixel ratio of 2 makes it paint at the size of the plain image.
void TCustomImageList::SetDoubleImage(int Index, const QImage& Image, TColor MaskColor) {
    if (Index < 0 || Index >= Count() || Image.size() != QSize(2 * FWidth, 2 * FHeight)) return;
    QImage I = MaskedCopy(Image, MaskColor);
    I.setDevicePixelRatio(2);
    if (FDoubles.size() < Count()) FDoubles.resize(Count());
    FDoubles[Index] = I;
    // Withdraws the pending request, so that a later MakePending does not replace this picture
    // with the source's.
    if (size_t(Index) < FPending.size()) FPending[size_t(Index)] &= ~pnDouble;
    Change();
}

// Brings the image to the list's size by cropping or by padding with transparent pixels, without
// scaling, and returns its index.
int TCustomImageList::Add(const QImage& Image) {
    QImage I = Image.convertToFormat(QImage::Format_ARGB32);
    if (I.width() != FWidth || I.height() != FHeight) I = I.copy(0, 0, FWidth, FHeight);
    FImages.append(I);
    // An empty FPending means that nothing was promised. Once it is in use it must grow with
    // FImages, or later entries would belong to the wrong images.
    if (!FPending.empty()) FPending.push_back(pnNone);
    Change();
    return Count() - 1;
}

// Appends Count null placeholders and keeps the source for MakePending. Change is called once for
// the whole run.
void TCustomImageList::AddFromSource(int Count, TImageSource Source, TColor MaskColor) {
    if (Count <= 0 || !Source) return;
    // Images added earlier get pnNone entries, so that the new entries line up with their indexes
    // in FImages.
    FPending.resize(size_t(this->Count()), pnNone);
    FSource = std::move(Source);
    FSourceMask = MaskColor;
    for (int N = 0; N < Count; ++N) {
        FImages.append(QImage());
        FPending.push_back(pnImage | pnDouble);
    }
    Change();
}

// Fetches one promised picture, plain or double as What says. The source receives the index in the
// whole list, not within the added run, and the wanted scale, 1 or 2. Change is not called,
// because a promised picture was already part of the list.
void TCustomImageList::MakePending(int Index, TPending What) const {
    if (size_t(Index) >= FPending.size() || !(FPending[size_t(Index)] & What)) return;
    // Cleared before the source runs, so each picture is requested once even if the source gives
    // nothing usable or asks the list for the same image again.
    FPending[size_t(Index)] &= ~What;
    if (What == pnImage) {
        const QImage Image = FSource(Index, 1);
        QImage I;
        if (Image.isNull()) {
            // A null result becomes a transparent image, so that the entry still has the list's
            // size.
            I = QImage(FWidth, FHeight, QImage::Format_ARGB32);
            I.fill(Qt::transparent);
        } else {
            I = MaskedCopy(Image.copy(0, 0, FWidth, FHeight), FSourceMask);
        }
        FImages[Index] = I;
    } else {
        const QImage Double = FSource(Index, 2);
        // A double of another size, or a null one, is dropped; GetImage then computes one from the
        // plain image.
        if (Double.size() != QSize(2 * FWidth, 2 * FHeight)) return;
        QImage I = MaskedCopy(Double, FSourceMask);
        I.setDevicePixelRatio(2);
        if (FDoubles.size() < Count()) FDoubles.resize(Count());
        FDoubles[Index] = I;
    }
}

int TCustomImageList::AddMasked(const QImage& Image, TColor MaskColor) {
    return Add(MaskedCopy(Image, MaskColor));
}

// Drops the source together with the pending entries that need it. The image size stays, and an
// already empty list reports no change.
void TCustomImageList::Clear() {
    if (FImages.isEmpty()) return;
    FImages.clear();
    FDoubles.clear();
    FPending.clear();
    FSource = nullptr;
    Change();
}

// Draws the image at its own size, and nothing for an index outside the list.
void TCustomImageList::Draw(QPainter& Canvas, int X, int Y, int Index, bool Enabled) const {
    const QImage I = GetImage(Index);
    if (I.isNull()) return;
    if (Enabled) {
        Canvas.drawImage(X, Y, I);
    } else {
        QImage Gray = I.convertToFormat(QImage::Format_ARGB32);
        for (int Row = 0; Row < Gray.height(); ++Row) {
            auto* Line = reinterpret_cast<QRgb*>(Gray.scanLine(Row));
            for (int Col = 0; Col < Gray.width(); ++Col) {
                // Maps brightness to the lighter half of the range for a faded look: black 0
                // becomes 128 and white 255 becomes 128 + 127 = 255. Alpha is kept, so the outline
                // does not change.
                const int G = 128 + qGray(Line[Col]) / 2;
                Line[Col] = qRgba(G, G, G, qAlpha(Line[Col]));
            }
        }
        Canvas.drawImage(X, Y, Gray);
    }
}

void TCustomImageList::ReadBitmap(const QByteArray& Data) {
    // The stream is decoded completely before any field changes, so a read error leaves the list
    // as it was.
    TImageListData D = ReadImageListStream(Data, FWidth, FHeight);
    // Assigned directly, not through the setters, which would clear the list and report the change
    // early. The sizes from the stream replace those set before.
    FWidth = D.Width;
    FHeight = D.Height;
    if (D.BkColor != clNone) FBkColor = D.BkColor;
    FImages = std::move(D.Images);
    FDoubles.clear();
    FPending.clear();
    FSource = nullptr;
    Change();
}

void TCustomImageList::Change() {
    // Raised before the handler runs, so a handler that reads the counter sees the new value.
    ++FGeneration;
    if (FOnChange) FOnChange(this);
}
