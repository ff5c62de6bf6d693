// A later start that hands a display command to the running reader, from its start to its end,
// against the floor of any start (qbv --version); and the running reader from a hand-over's
// arrival to its topic on the screen.
#include "tests/shell/HandOverFixtures.h"

#include "platform/system/Instance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <benchmark/benchmark.h>

using namespace shelltest;

namespace {

// One running reader for all the benchmarks, with its book.
struct TRunning {
    TRunning() {
        WriteBook(Dir.filePath("book.qbf"), ColouredBook());
        Reader = std::make_unique<TRunningReader>(Place, QStringList{Dir.filePath("book.qbf")});
        // The name as the readers make it, for the hand-overs this process sends itself.
        qputenv("XDG_RUNTIME_DIR", Place.RuntimeFolder().toUtf8());
        Ready = Reader->Connected() && Reader->WaitForPage(ColourA, 10000);
    }
    QTemporaryDir Dir;
    THandOverPlace Place;
    std::unique_ptr<TRunningReader> Reader;
    bool Ready = false;
};

// Made by main, so that the reader ends before the application object.
TRunning* Shared = nullptr;
TRunning& Running() {
    return *Shared;
}

const char* const Topics[2] = {"d:b.htm", "d:c.htm"};
const QRgb Colours[2] = {ColourB, ColourC};

void TimeStarts(benchmark::State& State, const std::function<QStringList(int)>& Arguments) {
    if (!Running().Ready) {
        State.SkipWithError("the running reader did not start");
        return;
    }
    int I = 0;
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        const TProcessRun Run = Running().Place.SecondStart(Arguments(I++));
        const double Seconds = double(Clock.nsecsElapsed()) / 1e9;
        if (Run.Exit != 0) {
            State.SkipWithError("the start did not end with status 0");
            return;
        }
        State.SetIterationTime(Seconds);
    }
}

void BM_SecondStartHandsOver(benchmark::State& State) {
    TimeStarts(State, [](int I) { return QStringList{Topics[I % 2]}; });
}

void BM_VersionFloor(benchmark::State& State) {
    TimeStarts(State, [](int) { return QStringList{"--version"}; });
}

// A hand-over sent as a later start sends it; the clock starts when the running reader has it
// (its acceptance comes back) and stops when the page of the new topic is on the screen, looked
// at one pixel at a time. The time to the end of the handling and the slowest time to the
// screen are counters; a frame at 60 Hz is 16.7 ms.
void BM_ArrivalToScreen(benchmark::State& State) {
    if (!Running().Ready) {
        State.SkipWithError("the running reader did not start");
        return;
    }
    TRunningReader& Reader = *Running().Reader;
    const QRect Spot(600, 400, 1, 1);
    double Handled = 0, Slowest = 0;
    int I = 0;
    for (auto _ : State) {
        const QRgb Colour = Colours[I % 2];
        QLocalSocket Socket;
        Socket.connectToServer(InstanceName(Qbv));
        if (!Socket.waitForConnected(5000)) {
            State.SkipWithError("no running reader");
            return;
        }
        Socket.write(EncodeHandOver({Topics[I++ % 2]}));
        Socket.waitForBytesWritten(5000);
        if (!Socket.waitForReadyRead(5000) || Socket.read(1) != "A") {
            State.SkipWithError("not accepted");
            return;
        }
        QElapsedTimer Clock;
        Clock.start();
        while (Socket.bytesAvailable() < 1 && Socket.waitForReadyRead(5000)) {
        }
        Handled += double(Clock.nsecsElapsed()) / 1e6;
        while (Reader.Screen().Grab(Spot).pixel(Spot.topLeft()) != (Colour | 0xFF000000))
            if (Clock.elapsed() > 5000) {
                State.SkipWithError("the topic never came onto the screen");
                return;
            }
        const double Seconds = double(Clock.nsecsElapsed()) / 1e9;
        Slowest = std::max(Slowest, Seconds * 1000);
        State.SetIterationTime(Seconds);
    }
    State.counters["HandledMs"] = benchmark::Counter(Handled, benchmark::Counter::kAvgIterations);
    State.counters["SlowestMs"] = Slowest;
}

BENCHMARK(BM_SecondStartHandsOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_VersionFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ArrivalToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRunning Reader;
    Shared = &Reader;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
