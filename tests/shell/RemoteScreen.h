// A small client of the remote framebuffer protocol that Qt's VNC platform speaks: it presses
// keys in a program and reads its screen, so a test can use the real executable as a person
// would. Only the loopback interface is used.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace shelltest {

// A free port on the loopback interface.
inline int FreePort() {
    QTcpServer Probe;
    Probe.listen(QHostAddress::LocalHost, 0);
    return Probe.serverPort();
}

inline QString VncPlatform(int Port, QSize Size = {1024, 768}) {
    return QString("vnc:size=%1x%2:port=%3").arg(Size.width()).arg(Size.height()).arg(Port);
}

// The environment of a program started on the remote screen at Port: this process's own, with a
// runtime folder of its own (Runtime), so that a reader already open takes no start over; the
// web engine drawing in software where there is no graphics device, and without its sandbox,
// which cannot run for the superuser.
inline QProcessEnvironment RemoteScreenEnvironment(int Port, const QString& Runtime) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", VncPlatform(Port));
    Env.insert("XDG_RUNTIME_DIR", Runtime);
    if (!Env.contains("QTWEBENGINE_CHROMIUM_FLAGS"))
        Env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0) Env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return Env;
}

class TRemoteScreen {
public:
    // Retries until the program listens (or has ended, or TimeoutMs ran out).
    bool Connect(int Port, const QProcess& Process, int TimeoutMs = 15000) {
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < TimeoutMs && Process.state() != QProcess::NotRunning) {
            FSocket.connectToHost(QHostAddress::LocalHost, quint16(Port));
            // Each small request goes out at once: held back for the acknowledgement of the one
            // before, it waited the peer's delayed acknowledgement, some 40 ms on loopback.
            FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (FSocket.waitForConnected(200) && Handshake()) return true;
            FSocket.abort();
            // A refused connection comes back at once; a short pause keeps the moment the
            // program begins to listen from being rounded up by as much as the pause.
            QThread::msleep(2);
        }
        return false;
    }

    // Key down and up of an X key symbol (a Latin-1 character is its own symbol).
    void Press(uint32_t KeySym) {
        for (const char Down : {1, 0}) {
            const char Event[8] = {
                4,           Down, 0, 0, char(KeySym >> 24), char(KeySym >> 16), char(KeySym >> 8),
                char(KeySym)};
            FSocket.write(Event, 8);
            FSocket.waitForBytesWritten(1000);
        }
    }
    void Type(const QString& Text) {
        for (QChar C : Text)
            Press(C.unicode());
    }
    static constexpr uint32_t Return = 0xff0d;

    // A click of a mouse button (1 left, 4 right) at a screen point.
    void Click(int X, int Y, uint8_t Button = 1) {
        for (const uint8_t Mask : {Button, uint8_t(0)}) {
            const char Event[6] = {5, char(Mask), char(X >> 8), char(X), char(Y >> 8), char(Y)};
            FSocket.write(Event, 6);
            FSocket.waitForBytesWritten(1000);
            QThread::msleep(30);
        }
    }

    // The screen as it is now, only Part of it filled in when one is given (the rest black); a
    // null image when the program does not answer.
    QImage Grab(QRect Part = {}) {
        if (Part.isEmpty()) Part = QRect(0, 0, FWidth, FHeight);
        char Request[10] = {3, 0}; // a whole update, not only what changed
        const int Box[4] = {Part.x(), Part.y(), Part.width(), Part.height()};
        for (int I = 0; I < 4; ++I)
            qToBigEndian(quint16(Box[I]), Request + 2 + 2 * I);
        FSocket.write(Request, 10);
        FSocket.waitForBytesWritten(1000);
        QImage Screen(FWidth, FHeight, QImage::Format_RGB32);
        Screen.fill(Qt::black);
        const QByteArray Header = Read(4);
        if (Header.size() != 4 || Header[0] != 0) return {};
        const int Rects = qFromBigEndian<quint16>(Header.constData() + 2);
        for (int R = 0; R < Rects; ++R) {
            const QByteArray Rect = Read(12);
            if (Rect.size() != 12) return {};
            const int X = qFromBigEndian<quint16>(Rect.constData());
            const int Y = qFromBigEndian<quint16>(Rect.constData() + 2);
            const int W = qFromBigEndian<quint16>(Rect.constData() + 4);
            const int H = qFromBigEndian<quint16>(Rect.constData() + 6);
            if (qFromBigEndian<qint32>(Rect.constData() + 8) != 0)
                return {}; // only raw rectangles were asked for
            const QByteArray Pixels = Read(W * H * 4);
            if (Pixels.size() != W * H * 4) return {};
            for (int Row = 0; Row < H && Y + Row < FHeight; ++Row)
                std::memcpy(Screen.scanLine(Y + Row) + X * 4, Pixels.constData() + Row * W * 4,
                            size_t(std::min(W, FWidth - X)) * 4);
        }
        return Screen;
    }

private:
    QByteArray Read(qsizetype Count) {
        QByteArray Data;
        QElapsedTimer Clock;
        Clock.start();
        while (Data.size() < Count && Clock.elapsed() < 10000) {
            if (FSocket.bytesAvailable() == 0 && !FSocket.waitForReadyRead(200) &&
                FSocket.state() != QAbstractSocket::ConnectedState)
                break;
            Data += FSocket.read(Count - Data.size());
        }
        return Data;
    }

    bool Handshake() {
        if (!Read(12).startsWith("RFB ")) return false;
        FSocket.write("RFB 003.003\n");
        const QByteArray Security = Read(4);
        if (Security.size() != 4 || Security[3] != 1) // 1: no authentication
            return false;
        FSocket.write("\x01", 1); // share the screen
        const QByteArray Init = Read(24);
        if (Init.size() != 24) return false;
        FWidth = qFromBigEndian<quint16>(Init.constData());
        FHeight = qFromBigEndian<quint16>(Init.constData() + 2);
        Read(qFromBigEndian<quint32>(Init.constData() + 20));
        // 32 bits per pixel, little-endian, true colour, 8 bits each: the layout of RGB32.
        const char Format[20] = {0, 0,         0, 0,         32, 24, 0, 1, 0, char(255),
                                 0, char(255), 0, char(255), 16, 8,  0, 0, 0, 0};
        FSocket.write(Format, 20);
        const char Encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0}; // raw only
        FSocket.write(Encodings, 8);
        return FSocket.waitForBytesWritten(1000);
    }

    QTcpSocket FSocket;
    int FWidth = 0, FHeight = 0;
};

} // namespace shelltest
