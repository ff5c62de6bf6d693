// The effects seam: the real effects inside what a test can see, and installing others.
#include "platform/system/Effects.h"
#include "tests/support/EffectsRecorder.h"

#include "tests/support/QtTestApp.h"
#include <QAbstractButton>
#include <QApplication>
#include <QAudioDevice>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

namespace {

QBV_TEST_APPLICATION(QApplication);

// Answers the next modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> Answer) {
    // The timer has no parent and frees itself once it has answered, so call this just before the
    // call that opens the dialog; with no dialog it goes on polling.
    auto* Timer = new QTimer;
    // That call blocks in its own event loop, so the answer has to come from a timer running
    // inside it. Ticks that find no modal widget change nothing.
    QObject::connect(Timer, &QTimer::timeout, [Timer, Answer] {
        if (QWidget* Modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, since an answer that spins the event loop could let
            // the timer fire again and answer twice. The deletion is deferred because this is the
            // timer's own signal.
            Timer->stop();
            Timer->deleteLater();
            Answer(Modal);
        }
    });
    Timer->start(10);
}

} // namespace

// QDesktopServices calls the slot by its name through the meta-object, hence Q_OBJECT, the slot
// named Open and the moc include at the end.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& Url) { Urls << Url; }
};

TEST(RealEffects, ShellOpenTurnsAddressesAndPathsIntoUrls) {
    TUrlCatcher Catcher;
    const char* Schemes[] = {"http", "https", "ftp", "mailto", "nntp", "file"};
    for (const char* Scheme : Schemes)
        QDesktopServices::setUrlHandler(Scheme, &Catcher, "Open");
    // The address as the book wrote it, and what the user's program gets (none: nothing opens).
    struct {
        const char* Target;
        // Compared in fully encoded form: a space reads %20, and a # in a file name %23, so that
        // it does not begin a fragment.
        const char* Url;
    } Cases[] = {
        {"http://Example.com/Page.HTML", "http://example.com/Page.HTML"},
        {"HTTPS://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"HTTP://x", "http://x"},
        {"Http://example.com/a b", "http://example.com/a%20b"},
        {"www.example.com/x", "http://www.example.com/x"},
        {"WWW.Example.com", "http://www.example.com"},
        {"mailto:Someone@example.com", "mailto:Someone@example.com"},
        {"MAILTO:Someone@example.com", "mailto:Someone@example.com"},
        {"ftp://files.example.com/f.zip", "ftp://files.example.com/f.zip"},
        {"nntp://news.example.com/group", "nntp://news.example.com/group"},
        {"/books/My Book/notes #1.txt", "file:///books/My%20Book/notes%20%231.txt"},
        // Addresses the parser refuses are not guessed into others ("http://http//...").
        {"HTTP://example.com:8o/", nullptr},
        {"HTTP://exa mple.com/p", nullptr},
        {"https://user@example.com:99999/", nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Target);
        // The cases share one catcher; a URL left from the case before would break the count of
        // one below.
        Catcher.Urls.clear();
        Effects().ShellOpen(QString::fromUtf8(C.Target));
        if (!C.Url) {
            EXPECT_TRUE(Catcher.Urls.isEmpty()) << Catcher.Urls.value(0).toString().toStdString();
            continue;
        }
        ASSERT_EQ(Catcher.Urls.size(), 1);
        EXPECT_EQ(Catcher.Urls[0].toString(QUrl::FullyEncoded).toStdString(), C.Url);
    }
    // The handlers refer to the local catcher, so they are taken back before it goes out of scope.
    for (const char* Scheme : Schemes)
        QDesktopServices::unsetUrlHandler(Scheme);
}

TEST(RealEffects, MessageBoxReturnsTheIdOfTheButtonChosen) {
    struct {
        int Flags;
        // Runs inside the dialog's event loop and has to close the box, or MessageBox would not
        // return.
        std::function<void(QMessageBox*)> Act;
        int Id;
    } Cases[] = {
        {MB_OK | MB_ICONERROR, [](QMessageBox* B) { B->button(QMessageBox::Ok)->click(); }, IDOK},
        {MB_OK, [](QMessageBox* B) { QTest::keyClick(B, Qt::Key_Escape); }, IDOK},
        {MB_OKCANCEL, [](QMessageBox* B) { QTest::keyClick(B, Qt::Key_Escape); }, IDCANCEL},
        {MB_OKCANCEL, [](QMessageBox* B) { B->close(); }, IDCANCEL},
        {MB_YESNO, [](QMessageBox* B) { B->button(QMessageBox::No)->click(); }, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2,
         [](QMessageBox* B) { QTest::keyClick(B->defaultButton(), Qt::Key_Return); }, IDNO},
        {MB_ABORTRETRYIGNORE, [](QMessageBox* B) { B->button(QMessageBox::Ignore)->click(); },
         IDIGNORE},
        {MB_RETRYCANCEL, [](QMessageBox* B) { B->button(QMessageBox::Retry)->click(); }, IDRETRY},
        {MB_CANCELTRYCONTINUE,
         [](QMessageBox* B) {
             // Found by its text, the & of the mnemonic included, as the other cases find theirs
             // by standard button.
             for (QAbstractButton* Button : B->buttons())
                 if (Button->text() == "&Continue") Button->click();
         },
         IDCONTINUE},
    };
    for (const auto& C : Cases) {
        QString Title;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        // Capturing locals by reference works because MessageBox below returns only after the
        // answer has closed the box.
        WhenModal([&](QWidget* W) {
            auto* Box = qobject_cast<QMessageBox*>(W);
            // Inside the lambda ASSERT leaves the answer only, not the test.
            ASSERT_NE(Box, nullptr);
            Title = Box->windowTitle();
            Icon = Box->icon();
            C.Act(Box);
        });
        EXPECT_EQ(Effects().MessageBox(nullptr, "Some text", "The caption", C.Flags), C.Id)
            << "flags " << C.Flags;
        EXPECT_EQ(Title, "The caption");
        if (C.Flags & MB_ICONERROR) {
            EXPECT_EQ(Icon, QMessageBox::Critical);
        }
    }
}

TEST(RealEffects, MessageBoxShowsMarkupAsPlainText) {
    QString Shown;
    WhenModal([&](QWidget* W) {
        // Read from the labels inside the box, before the click below closes it.
        for (QLabel* Label : W->findChildren<QLabel*>())
            if (Label->text().contains("bold")) Shown = Label->text();
        static_cast<QMessageBox*>(W)->button(QMessageBox::Ok)->click();
    });
    Effects().MessageBox(nullptr, "<b>bold</b> & more", "Caption", MB_OK);
    EXPECT_EQ(Shown, "<b>bold</b> & more");
}

TEST(RealEffects, ClipboardReceivesTheText) {
    Effects().SetClipboardText("copied text");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied text");
}

TEST(RealEffects, CancelledPrintDialogGivesNoPrinter) {
    // Null is how ChoosePrinter reports a dialog that was cancelled.
    WhenModal([](QWidget* W) { static_cast<QDialog*>(W)->reject(); });
    EXPECT_EQ(Effects().ChoosePrinter(nullptr), nullptr);
}

TEST(RealEffects, AudioOutputWithoutDeviceIsSilentAndFailsNothing) {
    const TPcmFormat Format{8000, 1, TSampleFormat::Int16};
    TAudioOutput& Output = Effects().AudioOutput();
    // The machine decides what is expected, so the test holds with and without sound: with no
    // device Start gives false, nothing plays, and Stop can still be called.
    const bool HasDevice = !QMediaDevices::defaultAudioOutput().isNull();
    EXPECT_EQ(Output.IsAvailable(), HasDevice);
    // 16000 bytes are 8000 samples of two bytes, one second at 8000 a second, so playing has not
    // ended when IsPlaying is asked.
    EXPECT_EQ(Output.Start(Format, QByteArray(16000, '\0')), HasDevice);
    EXPECT_EQ(Output.IsPlaying(), HasDevice);
    Output.Stop();
    EXPECT_FALSE(Output.IsPlaying());
}

namespace {

// The status is part of the name, so the two children write separate files and the parent finds
// each from the status alone.
QString HaltFile(int Status) {
    return QString::fromStdString(testing::TempDir()) + QString("qbv-halt-%1.txt").arg(Status);
}

[[noreturn]] void WriteBufferedAndHalt(int Status) {
    // Left open and unflushed: the short text sits in the stdio buffer and reaches the file only
    // if HaltProcess flushes the streams on its way out.
    FILE* F = std::fopen(HaltFile(Status).toLocal8Bit().constData(), "w");
    if (F) std::fputs("still in the buffer", F);
    HaltProcess(Status);
}

} // namespace

TEST(RealEffectsDeathTest, HaltFlushesBufferedOutputAndExitsWithTheStatus) {
    // Each child runs this test again up to its own statement, so the files are touched only
    // after both.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so ending it does not end the test. The empty pattern
    // accepts whatever the child writes to stderr.
    EXPECT_EXIT(WriteBufferedAndHalt(0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WriteBufferedAndHalt(3), testing::ExitedWithCode(3), "");
    for (int Status : {0, 3}) {
        QFile Written(HaltFile(Status));
        ASSERT_TRUE(Written.open(QIODevice::ReadOnly)) << Status;
        EXPECT_EQ(Written.readAll(), "still in the buffer");
        // Removed so that a later run cannot pass on a file left by this one.
        Written.remove();
    }
}

TEST(InstalledEffects, ReplaceTheRealOnesWithinAScopeAndNest) {
    // Kept to compare by address: leaving the outer scope must bring back this very object.
    TEffects* Real = &Effects();
    TRecordingEffects Outer, Inner;
    {
        TEffectsScope A(Outer);
        Effects().Beep();
        {
            TEffectsScope B(Inner);
            Effects().ShellOpen("http://x");
        }
        // The inner scope has ended, so this goes to Outer again, whose log holds the beep and the
        // copy but not the open.
        Effects().SetClipboardText("t");
    }
    EXPECT_EQ(&Effects(), Real);
    EXPECT_EQ(Outer.Log, QStringList({"beep", "clipboard t"}));
    EXPECT_EQ(Inner.Log, QStringList({"open http://x"}));
}

TEST(InstalledEffects, HaltProcessRaisesWhenTheEffectsLetItReturn) {
    TRecordingEffects Recorder;
    TEffectsScope Scope(Recorder);
    try {
        // The recorder only notes the halt and returns. HaltProcess must not return to its caller,
        // so it throws EHalted with the status instead.
        HaltProcess(0);
        FAIL() << "HaltProcess returned";
    } catch (const EHalted& E) {
        EXPECT_EQ(E.Status(), 0);
    }
    EXPECT_EQ(Recorder.Halts, std::vector<int>{0});
}

#include "EffectsTest.moc"
