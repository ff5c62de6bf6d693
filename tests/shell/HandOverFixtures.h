// Real readers for the hand-over tests: a running reader on a remote screen whose page colour
// tells which topic it shows, and later starts of the same executable, all under a runtime
// folder of the test's own so that they meet no other reader.
#pragma once

#include "RemoteScreen.h"
#include "ShellFixtures.h"
#include "tests/support/Process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace shelltest {

inline const QString Qbv = QStringLiteral(QBV_BINARY_DIR "/shell/qbv");

// A window over the whole screen: the pane on the left, the page beside it.
inline const char* const HandOverTemplate = R"(object Book: TForm
  object Pane: TQBPagecontrol
    Align = alLeft
    Width = 200
  end
  object View: TFrameViewer
    Align = alClient
  end
end
)";

inline QByteArray ColouredPage(QRgb Colour) {
    return QString("<html><body bgcolor=\"#%1\"><p>page</p></body></html>")
        .arg(Colour & 0xFFFFFF, 6, 16, QChar('0'))
        .toLatin1();
}

// A book of pages a.htm, b.htm and c.htm in the colours below, a.htm the default topic;
// Extra adds entries and settings lines.
inline const QRgb ColourA = qRgb(0, 200, 0), ColourB = qRgb(0, 0, 200), ColourC = qRgb(200, 0, 0);
inline TEntries ColouredBook(const QByteArray& ExtraSettings = {}) {
    return {{"|CONFIG", "CONTENTS=a.htm\nLEFT=0\nTOP=0\nWIDTH=1024\nHEIGHT=1024\n" + ExtraSettings},
            {"|MAINFORM", TemplateResource(HandOverTemplate)},
            {"a.htm", ColouredPage(ColourA)},
            {"b.htm", ColouredPage(ColourB)},
            {"c.htm", ColouredPage(ColourC)}};
}

// Where the readers of one test meet, and nobody else.
class THandOverPlace {
public:
    TProcessSetup Setup(const QString& Platform = "offscreen") const {
        TProcessSetup S;
        S.Environment << "QT_QPA_PLATFORM=" + Platform << "XDG_RUNTIME_DIR=" + FRuntime.path();
        return S;
    }
    QString RuntimeFolder() const { return FRuntime.path(); }

    // A later start: it must hand over and end at once.
    TProcessRun SecondStart(const QStringList& Arguments, const QString& Program = Qbv,
                            const QString& WorkingDirectory = {}) const {
        TProcessSetup S = Setup();
        S.WorkingDirectory = WorkingDirectory;
        return RunProcess(Program, Arguments, 15000, S);
    }

private:
    QTemporaryDir FRuntime;
};

// The running reader, on a remote screen of 1024 x 768.
class TRunningReader {
public:
    TRunningReader(const THandOverPlace& Place, const QStringList& Arguments,
                   const QString& Program = Qbv, const QString& WorkingDirectory = {},
                   bool ConnectNow = true)
        : FPort(FreePort()), FProcess(Program, Arguments, Setup(Place, FPort, WorkingDirectory)) {
        if (ConnectNow) Connect();
    }

    // The screen answers once the reader runs its event loop.
    bool Connect() {
        FConnected = FProcess.Started() && FScreen.Connect(FPort, FProcess.Process());
        return FConnected;
    }
    bool Connected() const { return FConnected; }
    bool Running() const { return FProcess.Running(); }
    TChildProcess& Process() { return FProcess; }
    TRemoteScreen& Screen() { return FScreen; }

    // Pixels of the page in Colour, on a grid of every fourth pixel of the page's part.
    int PagePixels(QRgb Colour) {
        const QImage Shot = FScreen.Grab();
        int Count = 0;
        for (int Y = 100; Y < std::min(Shot.height(), 700); Y += 4)
            for (int X = 300; X < std::min(Shot.width(), 1000); X += 4)
                Count += Shot.pixel(X, Y) == (Colour | 0xFF000000);
        return Count;
    }
    bool Shows(QRgb Colour) { return PagePixels(Colour) > 10000; }
    // Waits up to TimeoutMs for the page in Colour.
    bool WaitForPage(QRgb Colour, int TimeoutMs = 5000) {
        QElapsedTimer Clock;
        Clock.start();
        do {
            // The reader's output is read meanwhile, so that it never waits on a full pipe.
            QCoreApplication::processEvents();
            if (Shows(Colour)) return true;
            QThread::msleep(10);
        } while (Clock.elapsed() < TimeoutMs);
        return false;
    }

private:
    static TProcessSetup Setup(const THandOverPlace& Place, int Port, const QString& Folder) {
        TProcessSetup S = Place.Setup(VncPlatform(Port));
        S.WorkingDirectory = Folder;
        return S;
    }

    int FPort;
    TChildProcess FProcess;
    TRemoteScreen FScreen;
    bool FConnected = false;
};

// How a later start that must hand over ended.
inline void ExpectHandedOver(const TProcessRun& Run) {
    EXPECT_TRUE(Run.Started);
    EXPECT_FALSE(Run.TimedOut) << "a start that hands over never stays";
    EXPECT_FALSE(Run.Crashed);
    EXPECT_EQ(Run.Exit, 0) << Run.Out.data() << Run.Err.data();
}

} // namespace shelltest
