// One running reader per executable file name and user: a later start hands its arguments to
// the running one over a local socket and waits until they have been handled.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// What a start hands over: at most this many arguments, each cut to this many characters.
constexpr int MaxHandOverArguments = 10;
constexpr int MaxHandOverArgumentLength = 300;

// The folder where the user's readers meet: $XDG_RUNTIME_DIR, else runtime-<user> in the
// temporary folder, made when missing. Only a folder itself (no link), the user's own, of mode
// 0700, serves; empty when neither does.
QString InstanceFolder();

// The local server's path for an executable, in InstanceFolder(): its file name without the
// folder, capitals included, and the user. Copies in different folders share a name. Empty when
// there is no folder to trust: then a start neither hands over nor takes hand-overs.
QString InstanceName(const QString& ExecutablePath);

// The arguments of a start as it hands them over. The first names the book when it names an
// existing file; the running reader has a working folder of its own, so a relative name is made
// absolute against WorkingFolder. Commands stay as they are.
QStringList HandOverArguments(const QStringList& Arguments, const QString& WorkingFolder);

// The message a start sends, with the limits applied.
QByteArray EncodeHandOver(const QStringList& Arguments);

enum class THandOverDecode { NeedMore, Complete, Invalid };
// Reads one message from the front of Buffer; Used is how many bytes it took. A message that
// breaks the limits, or whose texts are no valid UTF-8, is Invalid: no start of ours sends it.
THandOverDecode DecodeHandOver(const QByteArray& Buffer, QStringList& Arguments, qsizetype& Used);

// Hands Arguments to the reader listening under Name, a path. True only when that reader took
// them within AcceptMs and finished handling them within DoneMs; false when none answers in time
// or the listener is another user's (it is sent nothing).
bool HandOver(const QString& Name, const QStringList& Arguments, int AcceptMs = 10000,
              int DoneMs = 10000);

// The running reader's end. Hand-overs are handled on the thread that owns it, one at a time,
// from its outermost event loop: one that arrives while another is being handled, or while a
// nested loop runs (a modal dialog, say), waits until that has ended. One whose start stopped
// waiting before its turn is dropped: that start has gone on as a reader of its own.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* Parent = nullptr);
    ~TInstanceServer() override;

    // Takes Name, a path, also from a reader that still holds it but no longer answers in time,
    // or from one that ended without giving it up. False when the name cannot be had at all.
    // Only the user's own starts are served: a connection of another user is closed unread.
    bool Listen(const QString& Name);
    // Gives the name up, unless a later reader has taken it over meanwhile.
    void Close();
    bool IsListening() const;

    // While paused, hand-overs are accepted but wait; resuming handles them in order.
    void SetPaused(bool Paused);
    bool Paused() const { return FPaused; }

    std::function<void(const QStringList& Arguments)> OnHandOver;

private:
    struct TPending {
        QPointer<QLocalSocket> Socket;
        QStringList Arguments;
    };

    void Accept();
    void Read(QLocalSocket* Socket);
    void HandleWaiting();
    // Handles what waits from the event loop, once this call has returned.
    void HandleSoon();

    std::unique_ptr<QLocalServer> FServer;
    // Where the name's socket lies, and which file it was when this server put it there.
    QString FPath;
    uint64_t FDevice = 0, FInode = 0;
    std::deque<TPending> FPending;
    bool FHandling = false;
    bool FPaused = false;
    bool FHandleQueued = false;
    // Looks again while hand-overs wait for a nested loop to end.
    QTimer FRetry;
};
