// The reader's start on each engine, as a person starts it: the guide's first page, with its
// picture, on the screen of Qt's remote platform, the keyboard going between the pane and the
// page, the about popup opening and closing, and the reader still running.
#include "tests/shell/RemoteScreen.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace shelltest;

// The guide's first page is on the screen with its picture: the blue book on its shelf shows.
bool PictureShown(const QImage& Screen) {
    if (Screen.isNull()) return false;
    int Blue = 0;
    for (int Y = 0; Y < Screen.height(); Y += 2)
        for (int X = 0; X < Screen.width(); X += 2) {
            const QRgb P = Screen.pixel(X, Y);
            Blue += std::abs(qRed(P) - 47) < 12 && std::abs(qGreen(P) - 90) < 12 &&
                    std::abs(qBlue(P) - 141) < 12;
        }
    return Blue > 100;
}

struct TStartCase {
    const char* Name;
    QStringList Arguments;
};

TEST(ReaderStart, ShowsTheGuidesFirstPageOnEitherEngine) {
    const TStartCase Cases[] = {
        {"Text", {QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")}},
        {"Web", {"--engine=web", QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")}},
    };
    for (const TStartCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Port = FreePort();
        QProcess Reader;
        QTemporaryDir Runtime;
        Reader.setProcessEnvironment(RemoteScreenEnvironment(Port, Runtime.path()));
        Reader.start(QStringLiteral(QBV_BINARY_DIR "/shell/qbv"), C.Arguments);
        ASSERT_TRUE(Reader.waitForStarted());
        TRemoteScreen Screen;
        ASSERT_TRUE(Screen.Connect(Port, Reader)) << Reader.readAllStandardError().toStdString();
        bool Shown = false;
        QElapsedTimer Bound;
        Bound.start();
        while (!Shown && Bound.elapsed() < 20000)
            Shown = PictureShown(Screen.Grab());
        EXPECT_TRUE(Shown);
        // F6 goes between the pane and the page, which takes the focus on either engine.
        constexpr uint32_t F6 = 0xffc3;
        for (int I = 0; I < 3; ++I)
            Screen.Press(F6);
        EXPECT_FALSE(Reader.waitForFinished(500))
            << "exit code " << Reader.exitCode() << ", "
            << (Reader.exitStatus() == QProcess::CrashExit ? "crashed" : "ended");
        Reader.kill();
        Reader.waitForFinished();
    }
}

// How many pixels of the screen show the guide's about page, whose background is its own.
int AboutPagePixels(const QImage& Screen) {
    int Count = 0;
    for (int Y = 0; Y < Screen.height(); Y += 2)
        for (int X = 0; X < Screen.width(); X += 2)
            Count += Screen.pixel(X, Y) == qRgb(0xff, 0xff, 0xf0);
    return Count;
}

TEST(ReaderStart, OpensAndClosesTheAboutPopupOnEitherEngine) {
    const TStartCase Cases[] = {
        {"Text", {QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")}},
        {"Web", {"--engine=web", QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")}},
    };
    for (const TStartCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Port = FreePort();
        QProcess Reader;
        QTemporaryDir Runtime;
        QProcessEnvironment Env = RemoteScreenEnvironment(Port, Runtime.path());
        // Qt's web engine frees some of its own objects with a sized delete of another size when
        // a page goes (the popup's, as it closes), inside the engine's library, which the
        // sanitizer cannot tell from ours; every other check stays on.
        const QString Asan = Env.value("ASAN_OPTIONS");
        Env.insert("ASAN_OPTIONS",
                   (Asan.isEmpty() ? QString() : Asan + u':') + "new_delete_type_mismatch=0");
        Reader.setProcessEnvironment(Env);
        Reader.start(QStringLiteral(QBV_BINARY_DIR "/shell/qbv"), C.Arguments);
        ASSERT_TRUE(Reader.waitForStarted());
        TRemoteScreen Screen;
        ASSERT_TRUE(Screen.Connect(Port, Reader)) << Reader.readAllStandardError().toStdString();
        QElapsedTimer Bound;
        Bound.start();
        bool Started = false;
        while (!Started && Bound.elapsed() < 20000)
            Started = PictureShown(Screen.Grab());
        ASSERT_TRUE(Started);
        // The guide's about button, the last of its tool bar.
        Screen.Click(313, 87);
        // A popup a fifth of the screen wide at least with its whole page in view (a quarter of
        // its pixels counted, every other row and column).
        int Shown = 0;
        Bound.restart();
        while (Shown < 4000 && Bound.elapsed() < 20000)
            Shown = AboutPagePixels(Screen.Grab());
        EXPECT_GE(Shown, 4000);
        constexpr uint32_t Escape = 0xff1b;
        Screen.Press(Escape);
        Bound.restart();
        while (Shown > 0 && Bound.elapsed() < 20000)
            Shown = AboutPagePixels(Screen.Grab());
        EXPECT_EQ(Shown, 0) << "closed by Escape";
        EXPECT_FALSE(Reader.waitForFinished(300))
            << "the reader runs on: " << Reader.readAllStandardError().toStdString();
        Reader.kill();
        Reader.waitForFinished();
    }
}

} // namespace
