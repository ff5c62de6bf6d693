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

// The guide on either engine, as the cases of each test start it.
const struct {
    const char* Name;
    QStringList Arguments;
} Engines[] = {
    {"Text", {QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")}},
    {"Web", {"--engine=web", QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")}},
};

// The reader started on the remote screen, until its first page shows; killed when it goes.
class TStartedReader {
public:
    explicit TStartedReader(const QStringList& Arguments) : FPort(FreePort()) {
        QProcessEnvironment Env = RemoteScreenEnvironment(FPort, FRuntime.path());
        // Qt's web engine frees some of its own objects with a sized delete of another size when
        // a page goes (a popup's, as it closes), inside the engine's library, which the
        // sanitizer cannot tell from ours; every other check stays on.
        const QString Asan = Env.value("ASAN_OPTIONS");
        Env.insert("ASAN_OPTIONS",
                   (Asan.isEmpty() ? QString() : Asan + u':') + "new_delete_type_mismatch=0");
        Process.setProcessEnvironment(Env);
        Process.start(QStringLiteral(QBV_BINARY_DIR "/shell/qbv"), Arguments);
    }
    ~TStartedReader() {
        Process.kill();
        Process.waitForFinished();
    }
    // Whether the first page came, its picture and all, within the bound.
    bool WaitForFirstPage() {
        if (!Process.waitForStarted() || !Screen.Connect(FPort, Process)) return false;
        QElapsedTimer Bound;
        Bound.start();
        while (Bound.elapsed() < 20000)
            if (PictureShown(Screen.Grab())) return true;
        return false;
    }

    QProcess Process;
    TRemoteScreen Screen;

private:
    int FPort;
    QTemporaryDir FRuntime;
};

TEST(ReaderStart, ShowsTheGuidesFirstPageOnEitherEngine) {
    for (const auto& C : Engines) {
        SCOPED_TRACE(C.Name);
        TStartedReader Reader(C.Arguments);
        ASSERT_TRUE(Reader.WaitForFirstPage())
            << Reader.Process.readAllStandardError().toStdString();
        // F6 goes between the pane and the page, which takes the focus on either engine.
        constexpr uint32_t F6 = 0xffc3;
        for (int I = 0; I < 3; ++I)
            Reader.Screen.Press(F6);
        EXPECT_FALSE(Reader.Process.waitForFinished(500))
            << "exit code " << Reader.Process.exitCode() << ", "
            << (Reader.Process.exitStatus() == QProcess::CrashExit ? "crashed" : "ended");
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
    for (const auto& C : Engines) {
        SCOPED_TRACE(C.Name);
        TStartedReader Reader(C.Arguments);
        ASSERT_TRUE(Reader.WaitForFirstPage())
            << Reader.Process.readAllStandardError().toStdString();
        // The guide's about button, the last of its tool bar.
        Reader.Screen.Click(313, 87);
        // A popup a fifth of the screen wide at least with its whole page in view (a quarter of
        // its pixels counted, every other row and column).
        int Shown = 0;
        QElapsedTimer Bound;
        Bound.start();
        while (Shown < 4000 && Bound.elapsed() < 20000)
            Shown = AboutPagePixels(Reader.Screen.Grab());
        EXPECT_GE(Shown, 4000);
        constexpr uint32_t Escape = 0xff1b;
        Reader.Screen.Press(Escape);
        Bound.restart();
        while (Shown > 0 && Bound.elapsed() < 20000)
            Shown = AboutPagePixels(Reader.Screen.Grab());
        EXPECT_EQ(Shown, 0) << "closed by Escape";
        EXPECT_FALSE(Reader.Process.waitForFinished(300))
            << "the reader runs on: " << Reader.Process.readAllStandardError().toStdString();
    }
}

} // namespace
