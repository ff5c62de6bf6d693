// Image lists: equal-sized images drawn by index (tree images, menu icons), read from the
// platform's saved image-list stream.
#pragma once

#include "platform/controls/Graphics.h"

#include <QImage>
#include <QList>
#include <functional>
#include <vector>

class QPainter;

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };
enum TColorDepth { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };
extern const TEnumInfo DrawingStyleInfo, ImageTypeInfo, ColorDepthInfo;

// The images of a saved image-list stream, each of Width x Height, transparency applied (from
// the mask, or from the alpha of 32-bit images). Raises EReadError on a damaged stream.
struct TImageListData {
    int Width = 0, Height = 0;
    TColor BkColor = clNone;
    QList<QImage> Images;
};
TImageListData ReadImageListStream(const QByteArray& Data, int DefaultWidth, int DefaultHeight);

class TCustomImageList : public TComponent {
    QBV_PERSISTENT(TCustomImageList)
public:
    explicit TCustomImageList(TComponent* Owner);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // A new size empties the list, as every image must have the list's size.
    void SetWidth(int Value);
    void SetHeight(int Value);
    int AllocBy() const { return FAllocBy; }
    void SetAllocBy(int Value) { FAllocBy = Value; }
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value);
    TColor BlendColor() const { return FBlendColor; }
    void SetBlendColor(TColor Value) { FBlendColor = Value; }
    TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle Value) { FDrawingStyle = Value; }
    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType Value) { FImageType = Value; }
    bool Masked() const { return FMasked; }
    void SetMasked(bool Value) { FMasked = Value; }
    bool ShareImages() const { return FShareImages; }
    void SetShareImages(bool Value) { FShareImages = Value; }

    int Count() const { return int(FImages.size()); }
    // The image at Index, or a null image outside the list.
    QImage GetImage(int Index) const;
    // The image to show at Index on a screen of DevicePixelRatio: on a screen of double
    // pictures the image drawn at twice the size where one was given, else the image doubled
    // (DoublePicture); elsewhere the image itself.
    QImage GetImage(int Index, qreal DevicePixelRatio) const;
    // Gives the image at Index a picture of twice the list's size, drawn for screens of double
    // pictures, with every pixel of MaskColor transparent; a picture of another size is refused.
    void SetDoubleImage(int Index, const QImage& Image, TColor MaskColor);
    // Adds Image scaled to the list's size; returns its index.
    int Add(const QImage& Image);
    // Adds Image with every pixel of MaskColor transparent.
    int AddMasked(const QImage& Image, TColor MaskColor);
    // What draws an image of the list when it is first wanted: at Scale 1 the image, at 2 its
    // picture of twice the size; a null image where there is none.
    using TImageSource = std::function<QImage(int Index, int Scale)>;
    // Adds Count images that Source draws when each is first wanted, as AddMasked and
    // SetDoubleImage would have taken them; one that Source cannot draw is a blank one. A list
    // of many pictures of which a window shows a few costs no drawing for the others.
    void AddFromSource(int Count, TImageSource Source, TColor MaskColor);
    void Clear() override;
    void Draw(QPainter& Canvas, int X, int Y, int Index, bool Enabled = true) const;
    // Counts the changes, so that whoever keeps pictures made from the images knows when to
    // make them again.
    uint32_t Generation() const { return FGeneration; }

    TNotifyEvent FOnChange;

    // Image list bytes as the designer saves them.
    void ReadBitmap(const QByteArray& Data);

protected:
    void Change();

private:
    int FWidth = 16, FHeight = 16;
    int FAllocBy = 4;
    TColor FBkColor = clNone, FBlendColor = clNone;
    TDrawingStyle FDrawingStyle = dsNormal;
    TImageType FImageType = itImage;
    bool FMasked = true, FShareImages = false;
    // The images made so far of those a source draws; by index, each with what of it is still
    // to be drawn.
    enum TPending : uint8_t { pnNone = 0, pnImage = 1, pnDouble = 2 };
    void MakePending(int Index, TPending What) const;
    mutable QList<QImage> FImages;
    mutable QList<QImage> FDoubles; // by index, null where none was drawn
    mutable std::vector<uint8_t> FPending;
    TImageSource FSource;
    TColor FSourceMask = clNone;
    uint32_t FGeneration = 0;
};

class TImageList : public TCustomImageList {
    QBV_PERSISTENT(TImageList)
public:
    using TCustomImageList::TCustomImageList;
};
