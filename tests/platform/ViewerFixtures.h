// Shared by the viewer tests: the application object, pictures made in memory, pointing the
// mouse at a link's text, and long pages with an anchor to scroll to.
#pragma once

#include "tests/support/Pictures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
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
