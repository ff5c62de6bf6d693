// Picture files made in memory for tests.
#include "tests/support/Pictures.h"

#include "components/Streams.h"

#include <QBuffer>
#include <gtest/gtest.h>

// Qt saves into Bytes through a QBuffer, so no file is touched. ADD_FAILURE marks the test as
// failed but does not leave it, so the caller runs on with empty bytes.
QByteArray ImageBytes(const QImage& Image, const char* Format) {
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (!Image.save(&Buffer, Format)) {
        ADD_FAILURE() << "no " << Format << " writer";
        return {};
    }
    return Bytes;
}

QByteArray PictureBytes(const char* Format, QColor Color, QSize Size) {
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(Color);
    return ImageBytes(Image, Format);
}

QByteArray GifBytes(int Frames) {
    // The length is passed because the literal holds zero bytes, at which a plain C string would
    // end.
    QByteArray B("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    if (Frames > 1) B.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int F = 0; F < Frames; ++F) {
        B.append("\x21\xf9\x04\x00\x05\x00\x00\x00", 8);
        B.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        B.append(F % 2 ? QByteArray("\x02\x02\x4c\x01\x00", 5)
                       : QByteArray("\x02\x02\x44\x01\x00", 5));
    }
    B.append(';');
    return B;
}

QByteArray Bmp32Bytes(const QImage& Image) {
    QByteArray B("BM");
    const int Pixels = Image.width() * Image.height() * 4;
    // 54 is the 14-byte file header plus the 40-byte image header. An 8x6 image has 192 pixel
    // bytes, so the file size written is 246.
    AppendLittleInt32(B, 54 + Pixels);
    AppendLittleInt32(B, 0);
    AppendLittleInt32(B, 54);
    AppendLittleInt32(B, 40);
    AppendLittleInt32(B, Image.width());
    AppendLittleInt32(B, Image.height());
    AppendLittleInt16(B, 1);
    AppendLittleInt16(B, 32);
    for (int I = 0; I < 6; ++I)
        AppendLittleInt32(B, 0);
    // A positive height means the bottom row comes first. Four bytes a pixel keep each row a
    // multiple of four, so no padding is needed.
    for (int Y = Image.height() - 1; Y >= 0; --Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            B.append(char(qBlue(P)))
                .append(char(qGreen(P)))
                .append(char(qRed(P)))
                .append(char(qAlpha(P)));
        }
    return B;
}
