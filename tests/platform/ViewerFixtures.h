// Shared by the viewer tests: the application object, pictures made in memory, and pointing
// the mouse at a link's text.
#pragma once

#include "tests/support/Pictures.h"

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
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
