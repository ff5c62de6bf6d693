// The message dialog and the input prompt, answered through their widgets while they run modally.
#include "dialogs/CustomDialogs.h"

#include "tests/support/QtTestApp.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

// Readable failures for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QBV_TEST_APPLICATION(QApplication);

// Runs Answer on the modal dialog once it is up; Answer must close it.
void WhenModal(std::function<void(QDialog*)> Answer) {
    // The timer has no parent and frees itself once it has answered. WhenModal only arms it and
    // returns, so it must be called before the blocking dialog call, whose own event loop then
    // fires the timer. Answer is captured by value and outlives this call, but whatever a caller's
    // lambda holds by reference must live until the dialog closes.
    auto* Timer = new QTimer;
    QObject::connect(Timer, &QTimer::timeout, [Timer, Answer] {
        // Until the dialog is up there is no active modal widget, the cast gives null and the next
        // tick tries again.
        if (auto* Modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before Answer runs, since a click or key press inside Answer may process
            // events and a second tick would answer twice. The deletion is deferred because the
            // timer is still emitting and its connection holds the Answer about to be called.
            Timer->stop();
            Timer->deleteLater();
            Answer(Modal);
        }
    });
    Timer->start(5);
}

// Looks the button up by object name, not by caption, so a test can caption its buttons freely and
// still find "Yes" or "Abort".
QPushButton* ButtonOf(QDialog* D, const char* Name) {
    return D->findChild<QPushButton*>(QString::fromLatin1(Name));
}

const TMsgDlgButtons OK = MsgDlgButton(mbOK);
const TMsgDlgButtons YesNo = MsgDlgButton(mbYes) | MsgDlgButton(mbNo);
const TMsgDlgButtons AbortRetryIgnore =
    MsgDlgButton(mbAbort) | MsgDlgButton(mbRetry) | MsgDlgButton(mbIgnore);

// Arms the answer first, then blocks in the message box until Act has closed it, and returns the
// result the box gives.
int Show(TMsgDlgButtons Buttons, const QStringList& Captions, std::function<void(QDialog*)> Act) {
    WhenModal(std::move(Act));
    return CustomMessageBox("Error", "No form template defined", mtError, Buttons, Captions, 0);
}

} // namespace

TEST(CustomMessageBox, ReturnsTheResultOfTheButtonPressed) {
    // Sets each bit up to and including Help's. With Help on bit 10, (1024 << 1) - 1 is 2047, bits
    // 0 to 10, which makes eleven buttons for the eleven captions below.
    const TMsgDlgButtons All = (MsgDlgButton(mbHelp) << 1) - 1;
    const QStringList Captions = {"y", "n", "o", "c", "a", "r", "i", "al", "nta", "yta", "h"};
    // Results do not follow the button order: Yes comes first in the set but returns 6, while OK
    // returns 1.
    struct {
        const char* Name;
        int Result;
    } Cases[] = {
        {"Yes", 6},   {"No", 7},     {"OK", 1},  {"Cancel", 2},  {"Abort", 3},
        {"Retry", 4}, {"Ignore", 5}, {"All", 8}, {"NoToAll", 9}, {"YesToAll", 10},
    };
    for (const auto& C : Cases) {
        // A click ends the dialog, so each case opens a new one with the full set.
        EXPECT_EQ(Show(All, Captions, [&](QDialog* D) { ButtonOf(D, C.Name)->click(); }), C.Result)
            << C.Name;
    }
    // Help shows help (there is none) and leaves the dialog open.
    bool OpenAfterHelp = false;
    EXPECT_EQ(Show(All, Captions,
                   [&](QDialog* D) {
                       // Visibility has to be read between the two clicks, because Ignore closes
                       // the dialog. The expected 5 is Ignore's result, so Help contributed none
                       // of its own.
                       ButtonOf(D, "Help")->click();
                       OpenAfterHelp = D->isVisible();
                       ButtonOf(D, "Ignore")->click();
                   }),
              5);
    EXPECT_TRUE(OpenAfterHelp);
}

TEST(CustomMessageBox, EnterEscapeAndTheFrameFollowTheDefaultAndCancelButtons) {
    auto Key = [](Qt::Key K) {
        // The key goes to the focused widget, as a real key press would, and to the dialog itself
        // when nothing has the focus, as may happen without buttons.
        return [K](QDialog* D) { QTest::keyClick(D->focusWidget() ? D->focusWidget() : D, K); };
    };
    auto Close = [](QDialog* D) { D->close(); };
    // Escape is expected to leave this dialog open, so Abort must end it or the modal call would
    // never return. Had Escape closed it, Abort would not be pressed and the result would differ
    // from 3.
    auto EscapeThenAbort = [](QDialog* D) {
        QTest::keyClick(D, Qt::Key_Escape);
        if (D->isVisible()) ButtonOf(D, "Abort")->click();
    };
    // Closing by the frame gives 2 even where no Cancel button exists, whereas Escape takes the
    // result of a button: 1 for OK alone, 7 for No.
    struct {
        const char* Name;
        TMsgDlgButtons Buttons;
        std::function<void(QDialog*)> Act;
        int Result;
    } Cases[] = {
        {"OK alone, Enter", OK, Key(Qt::Key_Return), 1},
        {"OK alone, Escape", OK, Key(Qt::Key_Escape), 1},
        {"OK alone, frame", OK, Close, 2},
        {"Yes/No, Enter", YesNo, Key(Qt::Key_Return), 6},
        {"Yes/No, Escape", YesNo, Key(Qt::Key_Escape), 7},
        {"Abort/Retry/Ignore, Enter", AbortRetryIgnore, Key(Qt::Key_Return), 4},
        {"Abort/Retry/Ignore, Escape does nothing", AbortRetryIgnore, EscapeThenAbort, 3},
        {"no button, frame", 0, Close, 2},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Show(C.Buttons, {"1", "2", "3"}, C.Act), C.Result) << C.Name;
}

TEST(CustomMessageBox, LaysOutIconTextAndButtonsInFontUnits) {
    // The form is only built, not shown, so its geometry must already be final when the function
    // returns. The caller owns it.
    std::unique_ptr<TCustomMessageForm> Form(CreateCustomMessageForm(
        "Caption", "One line & more", mtError, MsgDlgButton(mbOK) | MsgDlgButton(mbCancel),
        {"OK", "A much longer caption than the others"}));
    const QSize Avg = AverageCharSize(Form->font());
    // H and V turn layout units into pixels, a quarter of the average character width and an
    // eighth of its height, rounded to nearest. For a 7 by 13 character H(8) is 58 / 4 = 14, H(50)
    // is 352 / 4 = 88 and V(14) is 186 / 8 = 23.
    auto H = [&](int K) { return (K * Avg.width() + 2) / 4; };
    auto V = [&](int K) { return (K * Avg.height() + 4) / 8; };
    EXPECT_EQ(Form->windowTitle(), "Caption");

    auto* Image = Form->findChild<QLabel*>("Image");
    ASSERT_NE(Image, nullptr);
    // The margins scale with the font, but the icon stays 32 pixels square.
    EXPECT_EQ(Image->geometry(), QRect(H(8), V(8), 32, 32));
    auto* Message = Form->findChild<QLabel*>("Message");
    ASSERT_NE(Message, nullptr);
    EXPECT_EQ(Message->text(), "One line & more");
    // Plain text keeps a message that looks like markup from being interpreted.
    EXPECT_EQ(Message->textFormat(), Qt::PlainText);
    EXPECT_EQ(Message->x(), H(8) + 32 + H(10));
    EXPECT_EQ(Message->y(), V(8));

    QPushButton* Ok = ButtonOf(Form.get(), "OK");
    QPushButton* Cancel = ButtonOf(Form.get(), "Cancel");
    ASSERT_TRUE(Ok && Cancel);
    EXPECT_EQ(Ok->text(), "OK");
    EXPECT_EQ(Cancel->text(), "A much longer caption than the others");
    // H(50) is the least width; a longer caption widens its own button and not its neighbour.
    EXPECT_EQ(Ok->width(), H(50));
    EXPECT_GT(Cancel->width(), H(50));
    EXPECT_EQ(Ok->height(), V(14));
    // Text block of one line is raised to the icon's 32 pixels.
    EXPECT_EQ(Ok->y(), std::max(32, Message->height()) + V(8) + V(10));
    EXPECT_EQ(Cancel->x(), Ok->x() + Ok->width() + H(4));
    // The row runs from OK's left edge to Cancel's right edge and is centred as a whole, rounding
    // down: a row of 300 on a form 401 wide starts at 50.
    const int Row = Cancel->x() + Cancel->width() - Ok->x();
    EXPECT_EQ(Ok->x(), (Form->width() - Row) / 2);
    EXPECT_TRUE(Ok->isDefault());
}

TEST(CustomMessageBox, CustomKindHasNoIconAndLongTextWraps) {
    // 400 times five characters less the trailing blank is 1999 characters, far too wide for half
    // a screen on one line.
    const QString Long = QString("word ").repeated(400).trimmed();
    std::unique_ptr<TCustomMessageForm> Form(
        CreateCustomMessageForm("C", Long, mtCustom, OK, {"OK"}));
    EXPECT_EQ(Form->findChild<QLabel*>("Image"), nullptr);
    auto* Message = Form->findChild<QLabel*>("Message");
    ASSERT_NE(Message, nullptr);
    // Without an icon the text starts at the left margin itself, the same H(8) as in the layout
    // test.
    EXPECT_EQ(Message->x(), (AverageCharSize(Form->font()).width() * 8 + 2) / 4);
    EXPECT_LE(Message->width(), QGuiApplication::primaryScreen()->geometry().width() / 2);
    EXPECT_GT(Message->height(), 2 * Message->fontMetrics().height());
}

TEST(CustomMessageBox, TooFewCaptionsLeaveTheRestEmpty) {
    // Captions are handed out in button order, so Yes takes the only one and No still exists, with
    // an empty text.
    std::unique_ptr<TCustomMessageForm> Form(
        CreateCustomMessageForm("C", "M", mtWarning, YesNo, {"Ja"}));
    EXPECT_EQ(ButtonOf(Form.get(), "Yes")->text(), "Ja");
    EXPECT_EQ(ButtonOf(Form.get(), "No")->text(), "");
}

TEST(CustomMessageBox, AtMovesOnlyTheEdgesGiven) {
    QPoint Seen;
    WhenModal([&](QDialog* D) {
        // The position is read while the dialog is still up, before closing it lets the blocking
        // call return.
        Seen = D->pos();
        D->close();
    });
    CustomMessageBoxAt("C", "M", mtInformation, OK, {"OK"}, 0, 17, 23, QString());
    EXPECT_EQ(Seen, QPoint(17, 23));
}

namespace {

// What one run of the input box left behind: its return value, the caller's string after the call,
// and the text as the edit displayed it.
struct TInput {
    bool Result;
    QString Value;
    QString Shown;
};

TInput AskPassword(const QString& Initial, std::function<void(QDialog*, QLineEdit*)> Act) {
    // Value starts as the incoming text, so a cancelled box that leaves it alone can be told from
    // one that overwrites it.
    TInput R{false, Initial, {}};
    WhenModal([&](QDialog* D) {
        auto* Edit = D->findChild<QLineEdit*>();
        Act(D, Edit);
        R.Shown = Edit->displayText();
        // An Act that only types leaves the box open; it is closed here so that the modal call
        // returns.
        if (D->isVisible()) D->close();
    });
    R.Result = CustomInputBox("Enter password", "Password:", {"OK", "Cancel"}, R.Value, true);
    return R;
}

} // namespace

TEST(CustomInputBox, ReturnsTheTypedTextOnlyThroughTheFirstButton) {
    auto Type = [](const char* Text, Qt::Key Then) {
        return [=](QDialog*, QLineEdit* E) {
            QTest::keyClicks(E, Text);
            QTest::keyClick(E, Then);
        };
    };
    auto Click = [](int Index) {
        return [=](QDialog* D, QLineEdit* E) {
            QTest::keyClicks(E, "Secret");
            // Relies on the buttons being found in caption order: 0 is OK, 1 is Cancel.
            D->findChildren<QPushButton*>()[Index]->click();
        };
    };
    struct {
        const char* Name;
        std::function<void(QDialog*, QLineEdit*)> Act;
        bool Result;
        const char* Value;
    } Cases[] = {
        {"Enter at once keeps the incoming value", Type("", Qt::Key_Return), true, "before"},
        {"typed, Enter", Type("Open Sesame", Qt::Key_Return), true, "Open Sesame"},
        {"typed, Escape", Type("Open Sesame", Qt::Key_Escape), false, "before"},
        {"first button", Click(0), true, "Secret"},
        {"second button", Click(1), false, "before"},
        {"frame",
         [](QDialog* D, QLineEdit* E) {
             QTest::keyClicks(E, "x");
             D->close();
         },
         false, "before"},
    };
    for (const auto& C : Cases) {
        // The incoming value is selected, so typing replaces it.
        const TInput R = AskPassword("before", C.Act);
        EXPECT_EQ(R.Result, C.Result) << C.Name;
        EXPECT_EQ(R.Value, C.Value) << C.Name;
    }
}

TEST(CustomInputBox, PasswordShowsOneAsteriskPerCharacterAndKeepsAtMost255) {
    TInput R = AskPassword("", [](QDialog*, QLineEdit* E) { QTest::keyClicks(E, "aB3$"); });
    EXPECT_EQ(R.Shown, "****");

    // An accepted empty text differs from a cancelled box only by the true result.
    R = AskPassword("", [](QDialog*, QLineEdit* E) { QTest::keyClick(E, Qt::Key_Return); });
    EXPECT_TRUE(R.Result);
    EXPECT_EQ(R.Value, "");

    // Of the 300 characters typed the last 45 are dropped.
    const QString Long(300, 'k');
    R = AskPassword("", [&](QDialog*, QLineEdit* E) {
        QTest::keyClicks(E, Long);
        QTest::keyClick(E, Qt::Key_Return);
    });
    EXPECT_TRUE(R.Result);
    EXPECT_EQ(R.Value, QString(255, 'k'));
}

TEST(CustomInputBox, ShowsCaptionPromptAndButtonCaptionsAsGiven) {
    QString Title, Prompt;
    QStringList Buttons;
    // Starts as the opposite of what is expected, so the check for Normal passes only if the
    // callback really read the edit.
    QLineEdit::EchoMode Echo = QLineEdit::Password;
    WhenModal([&](QDialog* D) {
        Title = D->windowTitle();
        Prompt = D->findChild<QLabel*>()->text();
        for (QPushButton* B : D->findChildren<QPushButton*>())
            Buttons << B->text();
        Echo = D->findChild<QLineEdit*>()->echoMode();
        // The second button cancels, hence the false result and the untouched value.
        D->findChildren<QPushButton*>()[1]->click();
    });
    QString Value = "kept";
    EXPECT_FALSE(CustomInputBox("Kennwort", "Bitte eingeben:", {"Gut", "Abbruch"}, Value, false));
    EXPECT_EQ(Title, "Kennwort");
    EXPECT_EQ(Prompt, "Bitte eingeben:");
    EXPECT_EQ(Buttons, QStringList({"Gut", "Abbruch"}));
    EXPECT_EQ(Echo, QLineEdit::Normal);
    EXPECT_EQ(Value, "kept");
}
