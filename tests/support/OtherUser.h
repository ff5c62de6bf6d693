// A child process of another local user (nobody), for the tests of what a user's readers must
// not take from, or give to, another user's processes. Made by forking a test that runs as root.
#pragma once

#include <QByteArray>
#include <QList>
#include <sys/types.h>

// Another user's process that listens on local sockets and answers whatever connects with the
// bytes a running reader would ("AD": accepted, done), then tells what it was sent.
class TOtherUsersListener {
public:
    // Whether this process may make another user's child (it runs as root, and there is a user
    // nobody to become).
    static bool Available();
    static uid_t Uid();

    // Forks the child, which becomes the other user and listens on each of Paths (their
    // folders must let that user in) until TimeoutMs has passed or one connection was served.
    TOtherUsersListener(const QList<QByteArray>& Paths, int TimeoutMs);
    // Ends a child that still runs.
    ~TOtherUsersListener();
    TOtherUsersListener(const TOtherUsersListener&) = delete;
    TOtherUsersListener& operator=(const TOtherUsersListener&) = delete;

    // Waits until the child listens on every path; false when it could not.
    bool WaitUntilListening();
    // Ends the child (at once when it still waits for a connection) and tells what it served:
    // how many connections reached it and how many bytes were sent to it.
    struct TServed {
        int Connections = 0;
        int Bytes = 0;
    };
    TServed Finish();

private:
    pid_t FChild = -1;
    int FReport = -1;
};

// Another user's process that connects to the local socket Path and sends Message, for as long
// as the other end lets it; Finish tells whether any byte came back.
class TOtherUsersStart {
public:
    TOtherUsersStart(const QByteArray& Path, const QByteArray& Message);
    ~TOtherUsersStart();
    TOtherUsersStart(const TOtherUsersStart&) = delete;
    TOtherUsersStart& operator=(const TOtherUsersStart&) = delete;

    struct TResult {
        bool Connected = false;
        int BytesBack = 0;
    };
    // Waits up to TimeoutMs for the child's end.
    TResult Finish(int TimeoutMs);

private:
    pid_t FChild = -1;
    int FReport = -1;
};
