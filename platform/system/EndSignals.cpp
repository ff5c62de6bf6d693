// The termination signals bridged into the event loop through a pipe that the handler writes to.
#include "platform/system/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Signals = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the event loop; -1 while no bridge lives.
int Pipe[2] = {-1, -1};
bool HasReceived = false;
struct sigaction Previous[Signals.size()];
bool Installed[Signals.size()] = {};

void Handler(int) {
    const int Saved = errno;
    const char Byte = 1;
    // A full pipe already holds a byte the loop has yet to read.
    [[maybe_unused]] const ssize_t Written = ::write(Pipe[1], &Byte, 1);
    errno = Saved;
}

} // namespace

TEndSignals::TEndSignals(QObject* Parent) : QObject(Parent) {
    if (Pipe[0] >= 0 || ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TEndSignals::Arrived);
    for (size_t I = 0; I < Signals.size(); ++I) {
        struct sigaction Now {};
        if (::sigaction(Signals[I], nullptr, &Now) != 0 || Now.sa_handler == SIG_IGN) continue;
        struct sigaction Bridge {};
        Bridge.sa_handler = Handler;
        sigemptyset(&Bridge.sa_mask);
        Bridge.sa_flags = SA_RESTART;
        Installed[I] = ::sigaction(Signals[I], &Bridge, &Previous[I]) == 0;
    }
}

TEndSignals::~TEndSignals() {
    if (!FNotifier) return;
    for (size_t I = 0; I < Signals.size(); ++I)
        if (Installed[I]) ::sigaction(Signals[I], &Previous[I], nullptr);
    std::fill(std::begin(Installed), std::end(Installed), false);
    FNotifier.reset();
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}

bool TEndSignals::Received() {
    return HasReceived;
}

void TEndSignals::Arrived() {
    char Bytes[64];
    while (::read(Pipe[0], Bytes, sizeof Bytes) > 0) {
    }
    if (HasReceived) return;
    HasReceived = true;
    emit Ending();
    QCoreApplication::exit(0);
}
