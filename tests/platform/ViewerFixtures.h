// Shared by the viewer tests: the application object, pictures made in memory, pointing the
// mouse at a link's text, and long pages with an anchor to scroll to.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <cmath>
#include <gtest/gtest.h>

class TViewerAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int Argc = 1;
        static char Name[] = "test_viewer";
        static char* Argv[] = {Name, nullptr};
        if (!QApplication::instance()) new QApplication(Argc, Argv);
    }
};
inline testing::Environment* const ViewerAppEnvironment =
    testing::AddGlobalTestEnvironment(new TViewerAppEnvironment);

inline QByteArray PictureBytes(const char* Format, QColor Color = Qt::red, QSize Size = {8, 6}) {
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(Color);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, Format);
    return Bytes;
}

// A 1x1 GIF; with Frames 2 an endless two-frame animation (black, white).
inline QByteArray GifBytes(int Frames) {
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

// A control's widget as a window of its own, shown: controls made without a parent live in a
// hidden place until a form takes them.
inline void ShowAlone(QWidget* W, QSize Size) {
    W->setParent(nullptr);
    W->resize(Size);
    W->show();
}

// The centre of the character at document position Position, in viewport coordinates.
inline QPoint PointAt(QTextBrowser& Browser, int Position) {
    QTextCursor C(Browser.document());
    C.setPosition(Position + 1);
    const QRect R = Browser.cursorRect(C);
    return QPoint(R.left() - 2, R.center().y());
}

// Document position of the first occurrence of Text.
inline int PositionOf(QTextBrowser& Browser, const QString& Text) {
    return Browser.document()->find(Text).selectionStart();
}

// How far below the top of the page area the block showing Text starts (its top margin not
// counted): about 0 when the page was scrolled to that block.
inline int BlockOffsetFromTop(QTextBrowser& Browser, const QString& Text) {
    const QTextBlock Block = Browser.document()->find(Text).block();
    const QRectF R = Browser.document()->documentLayout()->blockBoundingRect(Block);
    return int(std::lround(R.top())) - Browser.verticalScrollBar()->value();
}

// A page long enough to scroll both ways around Spelling, which names "x" and shows "Target".
// Its lines wrap in a narrow page, so the anchor's height depends on the page's width.
inline QString PageAround(const QString& Spelling) {
    QString Html = "<p>Top of the page</p>";
    for (int I = 0; I < 120; ++I)
        Html +=
            QStringLiteral("<p>Before %1, with words enough to wrap in a narrow page</p>").arg(I);
    Html += Spelling;
    for (int I = 0; I < 120; ++I)
        Html += QStringLiteral("<p>After %1</p>").arg(I);
    return Html;
}
