// Children of another local user, forked from a test run as root. The test has threads, so a
// child uses plain system calls only between the fork and its end.
#include "tests/support/OtherUser.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Forks children that give up root for this user id and then act as a foreign peer on Unix
// sockets, either listening on given paths or connecting to one and sending a message. A child
// reports to the test through a pipe in fixed-size pieces, and Finish reads the report, then kills
// and reaps the child. For the listener, WaitUntilListening has to come before Finish, because its
// ready byte lies in the same pipe ahead of the counts.
constexpr uid_t Nobody = 65534;

// In the child: drops every privilege of root for the other user's. A peer that closes makes a
// write fail, not the child end.
bool BecomeOtherUser() {
    ::signal(SIGPIPE, SIG_IGN);
    // The user id goes last: once it is given up, the process may no longer change its groups. Any
    // failure stops the chain, and the child then opens no socket.
    return ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
}

bool FillAddress(sockaddr_un& Address, const QByteArray& Path) {
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the zero byte after it, left by the memset,
    // needs room.
    if (size_t(Path.size()) >= sizeof Address.sun_path) return false;
    std::memcpy(Address.sun_path, Path.constData(), size_t(Path.size()));
    return true;
}

void WriteAll(int Fd, const void* Data, size_t Size) {
    const char* P = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t N = ::write(Fd, P, Size);
        // An interrupted write is tried again. Other errors end the call without a word; a reader
        // of the pipe notices because ReadAll then meets the end too early.
        if (N <= 0 && errno != EINTR) return;
        if (N > 0) {
            P += N;
            Size -= size_t(N);
        }
    }
}

// Reads what arrives on Fd until its end or TimeoutMs without any byte.
int Drain(int Fd, int TimeoutMs) {
    int Bytes = 0;
    char Buffer[1024];
    for (;;) {
        pollfd Wait{Fd, POLLIN, 0};
        // The wait starts afresh after each read, so TimeoutMs limits the silence and not the
        // total time.
        if (::poll(&Wait, 1, TimeoutMs) <= 0) return Bytes;
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N <= 0) return Bytes;
        Bytes += int(N);
    }
}

bool ReadAll(int Fd, void* Data, size_t Size) {
    char* P = static_cast<char*>(Data);
    while (Size > 0) {
        const ssize_t N = ::read(Fd, P, Size);
        // The end of the stream before Size bytes counts as failure, which is how a child that
        // died without its report is noticed.
        if (N == 0 || (N < 0 && errno != EINTR)) return false;
        if (N > 0) {
            P += N;
            Size -= size_t(N);
        }
    }
    return true;
}

void EndChild(pid_t& Child) {
    // Needed before the kill: a process id of 0 or -1 would signal the test's own group or every
    // process it may reach.
    if (Child <= 0) return;
    ::kill(Child, SIGKILL);
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    // Makes a second call harmless, as when the destructor runs after Finish.
    Child = -1;
}

} // namespace

bool TOtherUsersListener::Available() {
    return ::geteuid() == 0 && ::getpwuid(Nobody) != nullptr;
}

uid_t TOtherUsersListener::Uid() {
    return Nobody;
}

TOtherUsersListener::TOtherUsersListener(const QList<QByteArray>& Paths, int TimeoutMs) {
    std::vector<sockaddr_un> Addresses(size_t(Paths.size()));
    for (qsizetype I = 0; I < Paths.size(); ++I)
        if (!FillAddress(Addresses[size_t(I)], Paths[I])) return;
    // Made before the fork: the child allocates nothing.
    std::vector<pollfd> Listening;
    // With this room the child's push_back never allocates. After a fork, a lock of the allocator
    // may be held by a thread that does not exist in the child.
    Listening.reserve(Addresses.size());
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0) return;
    FChild = ::fork();
    if (FChild == 0) {
        ::close(Pipe[0]);
        // Reports: one byte once it listens (1) or could not (0); then connections and bytes.
        bool Ok = BecomeOtherUser();
        for (const sockaddr_un& Address : Addresses) {
            const int Fd = Ok ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
            // One failure leaves Ok false for the paths that follow, so the child reports ready
            // only if it listens on all of them.
            Ok = Fd >= 0 &&
                 ::bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0 &&
                 ::listen(Fd, 8) == 0;
            if (Ok) Listening.push_back({Fd, POLLIN, 0});
        }
        const char Ready = Ok ? 1 : 0;
        WriteAll(Pipe[1], &Ready, 1);
        int Served[2] = {0, 0};
        // A single wait serves one connection at most on each socket that is ready at that moment;
        // later arrivals are not accepted.
        if (Ok && ::poll(Listening.data(), nfds_t(Listening.size()), TimeoutMs) > 0) {
            for (const pollfd& L : Listening) {
                if (!(L.revents & POLLIN)) continue;
                const int Connection = ::accept(L.fd, nullptr, nullptr);
                if (Connection < 0) continue;
                ++Served[0];
                // Bytes are counted both before and after the reply, each time until the peer
                // closes or is silent for 300 ms.
                Served[1] += Drain(Connection, 300);
                WriteAll(Connection, "AD", 2);
                Served[1] += Drain(Connection, 300);
                ::close(Connection);
            }
        }
        // Sent after a timeout or a failed setup as well, with zeros.
        WriteAll(Pipe[1], Served, sizeof Served);
        ::_exit(0);
    }
    ::close(Pipe[1]);
    // The parent has just closed its own write end; otherwise reading here would not meet the end
    // when the child is gone.
    FReport = Pipe[0];
}

TOtherUsersListener::~TOtherUsersListener() {
    EndChild(FChild);
    if (FReport >= 0) ::close(FReport);
}

bool TOtherUsersListener::WaitUntilListening() {
    char Ready = 0;
    // Blocks until the child reports or ends, and takes the ready byte out of the pipe, so it can
    // be called only once.
    return FChild > 0 && ReadAll(FReport, &Ready, 1) && Ready == 1;
}

TOtherUsersListener::TServed TOtherUsersListener::Finish() {
    TServed Result;
    if (FChild <= 0) return Result;
    // A child that was reached reports at once; one that still waits has nothing to report.
    pollfd Wait{FReport, POLLIN, 0};
    int Served[2] = {0, 0};
    // The 1500 ms outlast the two silences of 300 ms that a connection may cost the child before
    // it reports.
    if (::poll(&Wait, 1, 1500) > 0 && ReadAll(FReport, Served, sizeof Served)) {
        Result.Connections = Served[0];
        Result.Bytes = Served[1];
    }
    EndChild(FChild);
    return Result;
}

TOtherUsersStart::TOtherUsersStart(const QByteArray& Path, const QByteArray& Message) {
    sockaddr_un Address{};
    if (!FillAddress(Address, Path)) return;
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0) return;
    FChild = ::fork();
    if (FChild == 0) {
        ::close(Pipe[0]);
        // Whether the connection was made, then the bytes received. Both are written even if the
        // connection failed.
        int Result[2] = {0, 0};
        const int Fd = BecomeOtherUser() ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (Fd >= 0 &&
            ::connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
            Result[0] = 1;
            WriteAll(Fd, Message.constData(), size_t(Message.size()));
            // The report comes only after the peer closes or stays silent for a second, so the
            // timeout given to Finish has to allow for that.
            Result[1] = Drain(Fd, 1000);
        }
        WriteAll(Pipe[1], Result, sizeof Result);
        ::_exit(0);
    }
    ::close(Pipe[1]);
    FReport = Pipe[0];
}

TOtherUsersStart::~TOtherUsersStart() {
    EndChild(FChild);
    if (FReport >= 0) ::close(FReport);
}

TOtherUsersStart::TResult TOtherUsersStart::Finish(int TimeoutMs) {
    TResult Result;
    if (FChild <= 0) return Result;
    pollfd Wait{FReport, POLLIN, 0};
    int Got[2] = {0, 0};
    // Without a full report in time, Result stays as it was created.
    if (::poll(&Wait, 1, TimeoutMs) > 0 && ReadAll(FReport, Got, sizeof Got)) {
        Result.Connected = Got[0] != 0;
        Result.BytesBack = Got[1];
    }
    EndChild(FChild);
    return Result;
}
