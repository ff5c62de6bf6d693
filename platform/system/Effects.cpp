// The real effects: Qt's desktop services, message box, print dialog, clipboard and audio sink.
#include "platform/system/Effects.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

class TQtAudioOutput : public TAudioOutput {
public:
    bool IsAvailable() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }

    bool IsFormatSupported(const QAudioFormat& Format) const override {
        const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
        return !Device.isNull() && Format.isValid() && Device.isFormatSupported(Format);
    }

    QAudioFormat PreferredFormat() const override {
        const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
        return Device.isNull() ? QAudioFormat() : Device.preferredFormat();
    }

    bool Start(const QAudioFormat& Format, const QByteArray& Pcm) override {
        Stop();
        const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
        if (Device.isNull() || !Format.isValid() || Pcm.isEmpty()) return false;
        FPcm = Pcm;
        FBuffer = std::make_unique<QBuffer>(&FPcm);
        FBuffer->open(QIODevice::ReadOnly);
        FSink = std::make_unique<QAudioSink>(Device, Format);
        QAudioSink* Sink = FSink.get();
        // Idle means the buffer is drained: the sound has ended.
        QObject::connect(Sink, &QAudioSink::stateChanged, Sink, [Sink](QAudio::State State) {
            if (State == QAudio::IdleState) Sink->stop();
        });
        FSink->start(FBuffer.get());
        if (FSink->error() != QAudio::NoError || FSink->state() == QAudio::StoppedState) {
            Stop();
            return false;
        }
        return true;
    }

    void Stop() override {
        if (FSink) {
            FSink->disconnect();
            FSink->stop();
            FSink.reset();
        }
        FBuffer.reset();
        FPcm.clear();
    }

    bool IsPlaying() const override {
        return FSink &&
               (FSink->state() == QAudio::ActiveState || FSink->state() == QAudio::SuspendedState);
    }

private:
    QByteArray FPcm;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QAudioSink> FSink;
};

struct TBoxButton {
    QMessageBox::StandardButton Standard;
    const char* Text; // for the two buttons Qt has no standard one for
    int Id;
};

std::vector<TBoxButton> ButtonsOf(int Flags) {
    switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, nullptr, IDOK}, {QMessageBox::Cancel, nullptr, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, nullptr, IDABORT},
                {QMessageBox::Retry, nullptr, IDRETRY},
                {QMessageBox::Ignore, nullptr, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, nullptr, IDYES},
                {QMessageBox::No, nullptr, IDNO},
                {QMessageBox::Cancel, nullptr, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, nullptr, IDYES}, {QMessageBox::No, nullptr, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, nullptr, IDRETRY}, {QMessageBox::Cancel, nullptr, IDCANCEL}};
    case MB_CANCELTRYCONTINUE:
        return {{QMessageBox::Cancel, nullptr, IDCANCEL},
                {QMessageBox::NoButton, "&Try Again", IDTRYAGAIN},
                {QMessageBox::NoButton, "&Continue", IDCONTINUE}};
    default:
        return {{QMessageBox::Ok, nullptr, IDOK}};
    }
}

QMessageBox::Icon IconOf(int Flags) {
    switch (Flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Releases the audio sink while Qt is still there; a static outliving the application would
// otherwise tear it down after the multimedia back end is gone.
void ReleaseRealAudio();

class TRealEffects : public TEffects {
public:
    void ShellOpen(const QString& Target) override {
        // Absolute paths are files beside the book; everything else is an address as written. No
        // guess at what a user meant: it would turn an address the parser refuses into another
        // one ("http://http//..."). Only an address that begins "www." gets the scheme the
        // shell gives it; one that cannot be read opens nothing, silently as a shell failure.
        if (QDir::isAbsolutePath(Target)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(Target));
            return;
        }
        const bool Www = Target.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
        const QUrl Url(Www ? QStringLiteral("http://") + Target : Target, QUrl::TolerantMode);
        if (Url.isValid()) QDesktopServices::openUrl(Url);
    }

    void Beep() override { QApplication::beep(); }

    int MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                   int Flags) override {
        Tell(Text);
        QMessageBox Box(IconOf(Flags), Caption, Text, QMessageBox::NoButton, Owner);
        Box.setTextFormat(Qt::PlainText);
        const std::vector<TBoxButton> Buttons = ButtonsOf(Flags);
        std::vector<QAbstractButton*> Made;
        for (const TBoxButton& B : Buttons) {
            if (B.Text)
                Made.push_back(Box.addButton(QString::fromLatin1(B.Text), QMessageBox::AcceptRole));
            else
                Made.push_back(Box.addButton(B.Standard));
        }
        const size_t Default = size_t((Flags & MB_DEFMASK) >> 8);
        Box.setDefaultButton(qobject_cast<QPushButton*>(Made[Default < Made.size() ? Default : 0]));
        // Escape and the frame close as the system box does: Cancel where there is one, else a
        // lone OK.
        int EscapeId = 0;
        for (size_t I = 0; I < Buttons.size(); ++I) {
            if (Buttons[I].Id == IDCANCEL || (Buttons.size() == 1 && Buttons[I].Id == IDOK)) {
                Box.setEscapeButton(Made[I]);
                EscapeId = Buttons[I].Id;
            }
        }
        Box.exec();
        for (size_t I = 0; I < Made.size(); ++I)
            if (Box.clickedButton() == Made[I]) return Buttons[I].Id;
        return EscapeId ? EscapeId : IDCANCEL;
    }

    void Halt(int Status) override {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(Status);
    }

    void Tell(const QString& Text) override {
        const QByteArray Line = "qbv: " + Text.simplified().toLocal8Bit() + '\n';
        std::fwrite(Line.constData(), 1, size_t(Line.size()), stderr);
        std::fflush(stderr);
    }

    void SetClipboardText(const QString& Text) override {
        QGuiApplication::clipboard()->setText(Text);
    }

    void SetSelectionText(const QString& Text) override {
        QClipboard* Clipboard = QGuiApplication::clipboard();
        if (Clipboard->supportsSelection()) Clipboard->setText(Text, QClipboard::Selection);
    }

    std::unique_ptr<QPrinter> ChoosePrinter(QWidget* Owner) override {
        auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog Dialog(Printer.get(), Owner);
        if (Dialog.exec() != QDialog::Accepted) return nullptr;
        return Printer;
    }

    TAudioOutput& AudioOutput() override {
        if (!FAudio) {
            FAudio = std::make_unique<TQtAudioOutput>();
            qAddPostRoutine(ReleaseRealAudio);
        }
        return *FAudio;
    }

    void ReleaseAudio() { FAudio.reset(); }

private:
    std::unique_ptr<TQtAudioOutput> FAudio;
};

TRealEffects& RealEffects() {
    static TRealEffects Real;
    return Real;
}

void ReleaseRealAudio() {
    RealEffects().ReleaseAudio();
}

TEffects* Installed = nullptr;

} // namespace

TEffects& Effects() {
    return Installed ? *Installed : RealEffects();
}

TEffects* SetEffects(TEffects* Effects) {
    TEffects* Previous = Installed;
    Installed = Effects;
    return Previous;
}

EHalted::EHalted(int Status)
    : std::runtime_error("process halted with status " + std::to_string(Status)), FStatus(Status) {}

void HaltProcess(int Status) {
    Effects().Halt(Status);
    throw EHalted(Status);
}
