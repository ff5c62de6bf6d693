// The hand-over: name, message format, the waiting start and the running reader's server.
//
// Message: "QBVH", a 32-bit little-endian count, then per argument a 32-bit little-endian
// byte length and that many bytes of UTF-8. The server answers 'A' when it has the message
// and 'D' when it has handled it.
#include "platform/system/Instance.h"

#include "components/Streams.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char Magic[4] = {'Q', 'B', 'V', 'H'};
constexpr char Accepted = 'A';
constexpr char Handled = 'D';
// A character of UTF-16 takes at most three bytes of UTF-8 (a pair of them takes four).
constexpr uint32_t MaxArgumentBytes = 3 * MaxHandOverArgumentLength;
constexpr qsizetype MaxMessageBytes = 8 + MaxHandOverArguments * (4 + MaxArgumentBytes);

QString CutArgument(const QString& Argument) {
    if (Argument.size() <= MaxHandOverArgumentLength) return Argument;
    qsizetype Length = MaxHandOverArgumentLength;
    // Never leave half of a surrogate pair at the end.
    if (Argument[Length - 1].isHighSurrogate()) --Length;
    return Argument.left(Length);
}

bool WaitForByte(QLocalSocket& Socket, char Expected, const QDeadlineTimer& Deadline) {
    while (Socket.bytesAvailable() < 1) {
        if (Socket.state() != QLocalSocket::ConnectedState) return false;
        const qint64 Left = Deadline.remainingTime();
        if (Left == 0 || !Socket.waitForReadyRead(int(Left))) return false;
    }
    char Got = 0;
    return Socket.getChar(&Got) && Got == Expected;
}

// A folder is private when it is a folder itself (not a link to one), the user's, and closed to
// everybody else. Opened without following a link, so that what is checked is what is named.
bool IsPrivateFolder(const QByteArray& Path, bool SetMode = false) {
    const int Fd = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return false;
    struct stat Made {};
    bool Private = ::fstat(Fd, &Made) == 0 && S_ISDIR(Made.st_mode) && Made.st_uid == geteuid();
    if (Private && SetMode && (Made.st_mode & 07777) != 0700)
        Private = ::fchmod(Fd, 0700) == 0 && ::fstat(Fd, &Made) == 0;
    Private = Private && (Made.st_mode & 07777) == 0700;
    ::close(Fd);
    return Private;
}

QString UserName() {
    passwd Entry{};
    passwd* Found = nullptr;
    char Buffer[4096];
    if (::getpwuid_r(geteuid(), &Entry, Buffer, sizeof Buffer, &Found) == 0 && Found &&
        Found->pw_name && *Found->pw_name)
        return QFile::decodeName(Found->pw_name);
    return QString::number(uint(geteuid()));
}

// Whether the other end of a connected local socket ran as this user when it connected or
// listened.
bool PeerIsThisUser(qintptr Descriptor) {
    ucred Peer{};
    socklen_t Size = sizeof Peer;
    return Descriptor >= 0 &&
           ::getsockopt(int(Descriptor), SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 &&
           Size == sizeof Peer && Peer.uid == geteuid();
}

} // namespace

QString InstanceFolder() {
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(Runtime)) &&
        IsPrivateFolder(Runtime))
        return QFile::decodeName(Runtime);
    // The temporary folder is everybody's: whoever makes this name first owns it, and a folder
    // that somebody else made, or that others may enter, is never used.
    const QString Fallback = QDir::tempPath() + QStringLiteral("/runtime-") + UserName();
    const QByteArray File = QFile::encodeName(Fallback);
    const bool Made = ::mkdir(File.constData(), 0700) == 0;
    // One just made is set to 0700 whatever the umask took away; nobody could enter it yet.
    return IsPrivateFolder(File, Made) ? Fallback : QString();
}

QString InstanceName(const QString& ExecutablePath) {
    // The file name is hashed so that any name (long, or with characters a socket name may not
    // hold) gives a valid one.
    const QString Folder = InstanceFolder();
    if (Folder.isEmpty()) return {};
    const QByteArray File = QFileInfo(ExecutablePath).fileName().toUtf8();
    const QString Hash = QString::fromLatin1(
        QCryptographicHash::hash(File, QCryptographicHash::Sha256).toHex().left(32));
    return Folder + QStringLiteral("/qbv-%1-%2").arg(uint(geteuid())).arg(Hash);
}

QStringList HandOverArguments(const QStringList& Arguments, const QString& WorkingFolder) {
    QStringList Out = Arguments;
    if (!Out.isEmpty() && !Out[0].isEmpty() && QDir::isRelativePath(Out[0])) {
        const QString Absolute = QDir(WorkingFolder).absoluteFilePath(Out[0]);
        if (QFileInfo(Absolute).isFile()) Out[0] = Absolute;
    }
    return Out;
}

QByteArray EncodeHandOver(const QStringList& Arguments) {
    const qsizetype Count = std::min<qsizetype>(Arguments.size(), MaxHandOverArguments);
    QByteArray Out(Magic, 4);
    AppendLittleInt32(Out, int32_t(Count));
    for (qsizetype I = 0; I < Count; ++I) {
        const QByteArray Utf8 = CutArgument(Arguments[I]).toUtf8();
        AppendLittleInt32(Out, int32_t(Utf8.size()));
        Out += Utf8;
    }
    return Out;
}

THandOverDecode DecodeHandOver(const QByteArray& Buffer, QStringList& Arguments, qsizetype& Used) {
    Arguments.clear();
    Used = 0;
    for (qsizetype I = 0; I < std::min<qsizetype>(Buffer.size(), 4); ++I)
        if (Buffer[I] != Magic[I]) return THandOverDecode::Invalid;
    // What does not fit yet has not arrived yet.
    TByteReader In(Buffer);
    uint32_t Count = 0;
    if (!In.Skip(4) || !In.ReadUInt32(Count)) return THandOverDecode::NeedMore;
    if (Count > uint32_t(MaxHandOverArguments)) return THandOverDecode::Invalid;
    QStringList Read;
    for (uint32_t N = 0; N < Count; ++N) {
        uint32_t Length = 0;
        if (!In.ReadUInt32(Length)) return THandOverDecode::NeedMore;
        if (Length > MaxArgumentBytes) return THandOverDecode::Invalid;
        const char* Utf8 = nullptr;
        if (!In.ReadView(Length, Utf8)) return THandOverDecode::NeedMore;
        // A leading byte-order mark is a character of the argument, as it was sent.
        QStringDecoder Decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                        QStringDecoder::Flag::ConvertInitialBom);
        QString Text = Decode(QByteArrayView(Utf8, qsizetype(Length)));
        if (Decode.hasError() || Text.size() > MaxHandOverArgumentLength)
            return THandOverDecode::Invalid;
        Read << std::move(Text);
    }
    Arguments = Read;
    Used = In.Position();
    return THandOverDecode::Complete;
}

bool HandOver(const QString& Name, const QStringList& Arguments, int AcceptMs, int DoneMs) {
    if (!QDir::isAbsolutePath(Name)) return false;
    QLocalSocket Socket;
    const QDeadlineTimer AcceptDeadline(AcceptMs);
    Socket.connectToServer(Name);
    if (!Socket.waitForConnected(int(AcceptDeadline.remainingTime()))) return false;
    // A listener of another user learns nothing, and its answer is not believed.
    if (!PeerIsThisUser(Socket.socketDescriptor())) return false;
    Socket.write(EncodeHandOver(Arguments));
    while (Socket.bytesToWrite() > 0) {
        const qint64 Left = AcceptDeadline.remainingTime();
        if (Left == 0 || !Socket.waitForBytesWritten(int(Left))) return false;
    }
    if (!WaitForByte(Socket, Accepted, AcceptDeadline)) return false;
    return WaitForByte(Socket, Handled, QDeadlineTimer(DoneMs));
}

TInstanceServer::TInstanceServer(QObject* Parent) : QObject(Parent) {
    FRetry.setSingleShot(true);
    FRetry.setInterval(50);
    connect(&FRetry, &QTimer::timeout, this, &TInstanceServer::HandleWaiting);
}

TInstanceServer::~TInstanceServer() {
    Close();
}

bool TInstanceServer::Listen(const QString& Name) {
    Close();
    // Qt would put a name without a folder into the temporary folder, where anybody may be.
    if (!QDir::isAbsolutePath(Name)) return false;
    const QString& Path = Name;
    // The socket is made under a name of this process and then moved onto Name in one step, so
    // that a later start finds either the reader before or this one. The move also replaces a
    // reader that holds the name but did not answer in time, and a socket left by one that
    // ended without closing.
    const QString Own = Path + QStringLiteral(".%1").arg(qint64(getpid()));
    const QByteArray OwnFile = QFile::encodeName(Own);
    QLocalServer::removeServer(Own);
    auto Server = std::make_unique<QLocalServer>();
    if (!Server->listen(Own)) return false;
    struct stat Made {};
    if (::chmod(OwnFile.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::lstat(OwnFile.constData(), &Made) != 0 ||
        ::rename(OwnFile.constData(), QFile::encodeName(Path).constData()) != 0)
        return false;
    connect(Server.get(), &QLocalServer::newConnection, this, &TInstanceServer::Accept);
    FServer = std::move(Server);
    FPath = Path;
    FDevice = uint64_t(Made.st_dev);
    FInode = uint64_t(Made.st_ino);
    return true;
}

void TInstanceServer::Close() {
    if (!FServer) return;
    // A later reader that took the name over keeps it.
    const QByteArray File = QFile::encodeName(FPath);
    struct stat Now {};
    if (::lstat(File.constData(), &Now) == 0 && uint64_t(Now.st_dev) == FDevice &&
        uint64_t(Now.st_ino) == FInode)
        ::unlink(File.constData());
    // What the server removes itself is the name it was made under, which is gone.
    FServer->close();
    FServer.reset();
    FPath.clear();
}

bool TInstanceServer::IsListening() const {
    return FServer && FServer->isListening();
}

void TInstanceServer::SetPaused(bool Paused) {
    FPaused = Paused;
    if (!FPaused) HandleSoon();
}

void TInstanceServer::HandleSoon() {
    // Never from inside a socket's or the server's own signal: the handling may run a modal loop,
    // and a socket that disconnects meanwhile is deleted there, under its own frames.
    if (FPending.empty() || FHandleQueued) return;
    FHandleQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FHandleQueued = false;
            HandleWaiting();
        },
        Qt::QueuedConnection);
}

void TInstanceServer::Accept() {
    while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
        if (!PeerIsThisUser(Socket->socketDescriptor())) {
            Socket->abort();
            Socket->deleteLater();
            continue;
        }
        // The socket outlives the server's close: it is ours until it disconnects.
        Socket->setParent(this);
        // No more than one message is ever read from a connection, however much it sends.
        Socket->setReadBufferSize(MaxMessageBytes);
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { Read(Socket); });
        Read(Socket);
    }
}

void TInstanceServer::Read(QLocalSocket* Socket) {
    // Each connection carries one message; the bytes so far wait in a property of the socket.
    if (Socket->property("qbvDone").toBool()) return;
    QByteArray Buffer = Socket->property("qbvBuffer").toByteArray() + Socket->readAll();
    QStringList Arguments;
    qsizetype Used = 0;
    const THandOverDecode Result = DecodeHandOver(Buffer, Arguments, Used);
    if (Result == THandOverDecode::Invalid ||
        (Result == THandOverDecode::NeedMore && Buffer.size() >= MaxMessageBytes)) {
        Socket->abort();
        return;
    }
    if (Result == THandOverDecode::NeedMore) {
        Socket->setProperty("qbvBuffer", Buffer);
        return;
    }
    Socket->setProperty("qbvBuffer", QVariant());
    Socket->setProperty("qbvDone", true);
    Socket->putChar(Accepted);
    Socket->flush();
    FPending.push_back({Socket, Arguments});
    HandleSoon();
}

void TInstanceServer::HandleWaiting() {
    if (FHandling) return;
    FHandling = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{FHandling};
    while (!FPaused && !FPending.empty()) {
        // The loop of a modal dialog may be anywhere inside the reader's own steps.
        if (thread()->loopLevel() > 1) {
            FRetry.start();
            return;
        }
        TPending Next = std::move(FPending.front());
        FPending.pop_front();
        if (!Next.Socket || Next.Socket->state() != QLocalSocket::ConnectedState) continue;
        if (OnHandOver) OnHandOver(Next.Arguments);
        if (Next.Socket && Next.Socket->state() == QLocalSocket::ConnectedState) {
            Next.Socket->putChar(Handled);
            Next.Socket->flush();
            Next.Socket->disconnectFromServer();
        }
    }
}
