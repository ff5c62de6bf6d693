// Small books for the main window's tests, written with the container's own writer, and a helper
// that answers the reader's modal dialogs as a person would.
#pragma once

#include "book/QBFile.h"
#include "tests/support/Pictures.h"
#include "tests/support/TemplateRead.h"
#include "tests/support/Waves.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>

// Readable failure messages for Qt's texts.
inline void PrintTo(const QString& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}
inline void PrintTo(const QStringList& L, std::ostream* Out) {
    *Out << '[' << L.join("|").toStdString() << ']';
}

namespace shelltest {

using TEntries = std::map<QByteArray, QByteArray>;

inline void WriteBook(const QString& Path, const TEntries& Entries, int Version = 100) {
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, -1));
    Book.SetVersion(Version);
    for (const auto& [Name, Data] : Entries)
        Book.AddEntry(Name, Name.startsWith('|') ? QByteArray() : "Title of " + Name, Data);
    Book.Close();
}

// A window with everything the binding looks for.
inline const char* const FullTemplate = R"(object Book: TForm
  Caption = 'Template caption'
  object Pane: TQBPagecontrol
    Align = alLeft
    Width = 180
  end
  object GOBACK: TSpeedButton
    Hint = 'GOBACK'
    Caption = 'GOBACK'
  end
  object INCFONT: TButton
    Hint = 'INCFONT'
    Caption = ''
  end
  object Button1: TButton
    Hint = ''
    Caption = 'Other'
  end
  object View: TFrameViewer
    Align = alClient
    PopupMenu = PageMenu
    DefFontSize = 11
    DefHotSpotColor = clNavy
    DefOverLinkColor = clNavy
  end
  object Status: TStatusBar
    SimplePanel = False
  end
  object PageMenu: TPopupMenu
  end
end
)";

// Only a viewer.
inline const char* const ViewerTemplate = R"(object Book: TForm
  object View: TFrameViewer
    Align = alClient
    PopupMenu = PageMenu
  end
  object PageMenu: TPopupMenu
  end
end
)";

// Answers each modal dialog that opens: fills the first edit box with Text (when one was given)
// and presses the first (Accept) or second button; records the title and the texts shown.
class TDialogAnswerer {
public:
    struct TSeen {
        QString Title;
        QStringList Labels;
        QStringList Buttons;
        bool Password = false;
    };

    TDialogAnswerer() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(10);
    }

    // Answers for the dialogs in order; once used up, every dialog gets the first button.
    struct TAnswer {
        bool Accept = true;
        QString Text;
        bool HasText = false;
    };
    std::vector<TAnswer> Answers;
    std::vector<TSeen> Seen;
    // Called when a dialog is seen, before it is answered (to look at the window meanwhile).
    std::function<void()> OnDialog;

private:
    void Poll() {
        QWidget* Modal = QApplication::activeModalWidget();
        auto* Dialog = qobject_cast<QDialog*>(Modal);
        if (!Dialog || Dialog == FLast || !Dialog->isVisible()) return;
        FLast = Dialog;
        TSeen S;
        S.Title = Dialog->windowTitle();
        for (QLabel* L : Dialog->findChildren<QLabel*>())
            if (!L->text().isEmpty()) S.Labels << L->text();
        QList<QPushButton*> Buttons = Dialog->findChildren<QPushButton*>();
        for (QPushButton* B : Buttons)
            S.Buttons << B->text();
        QLineEdit* Edit = Dialog->findChild<QLineEdit*>();
        S.Password = Edit && Edit->echoMode() == QLineEdit::Password;
        Seen.push_back(S);
        if (OnDialog) OnDialog();
        const TAnswer A = FNext < Answers.size() ? Answers[FNext] : TAnswer{};
        ++FNext;
        if (Edit && A.HasText) Edit->setText(A.Text);
        const int Index = A.Accept ? 0 : 1;
        if (Index < Buttons.size())
            Buttons[Index]->click();
        else
            Dialog->reject();
        FLast = nullptr;
    }

    QTimer FTimer;
    QDialog* FLast = nullptr;
    size_t FNext = 0;
};

// Runs the tests of a main window on one screen of Width x Height of the window's pixels at a
// scale of Ratio device pixels to each, with the template classes registered.
inline int RunOnScreen(int argc, char** argv, const std::function<void()>& RegisterClasses,
                       int Width, int Height, int Ratio) {
    QTemporaryFile Screens;
    Screens.open();
    Screens.write(QStringLiteral(R"({"screens":[{"name":"S","x":0,"y":0,"width":%1,"height":%2,)"
                                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":%3}],)"
                                 R"("windowFrameMargins":false})")
                      .arg(Width)
                      .arg(Height)
                      .arg(Ratio)
                      .toUtf8());
    Screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + Screens.fileName().toUtf8());
    QApplication App(argc, argv);
    RegisterClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// One 1000 x 1000 screen at 1x, so that placements can be checked in pixels.
inline int RunOnThousandPixelScreen(int argc, char** argv,
                                    const std::function<void()>& RegisterClasses) {
    return RunOnScreen(argc, argv, RegisterClasses, 1000, 1000, 1);
}

} // namespace shelltest
