// Pictures as the files a book carries, made in memory: any format that Qt writes, GIFs (which
// Qt does not write) and 32-bit bitmaps that keep their alpha bytes.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

// Image saved in Format ("BMP", "PNG", "JPEG", "ICO", ...); a format Qt cannot write fails the
// test and gives no bytes.
QByteArray ImageBytes(const QImage& Image, const char* Format);
// A picture of one colour all over, in Format.
QByteArray PictureBytes(const char* Format, QColor Color = Qt::red, QSize Size = {8, 6});
// A 1x1 GIF; with Frames 2 an endless two-frame animation (black, white).
QByteArray GifBytes(int Frames);
// A bottom-up 32-bit bitmap file with the image's alpha bytes, which Qt's writer would drop.
QByteArray Bmp32Bytes(const QImage& Image);
