// The real effects: Qt's desktop services, message box, file dialog and clipboard, and the print
// dialog and audio sink of the modules loaded for them.
#include "platform/system/Effects.h"

#include "platform/system/PrintModule.h"
#include "platform/system/SoundModule.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

// The sound module's output, made when a sound is to play: stopping or asking about a sound
// before that loads nothing, so that a start without sounds never touches the sound server.
class TModuleAudioOutput : public TAudioOutput {
public:
    bool IsAvailable() const override { return Real() && Real()->IsAvailable(); }
    bool IsFormatSupported(const TPcmFormat& Format) const override {
        return Real() && Real()->IsFormatSupported(Format);
    }
    TPcmFormat PreferredFormat() const override {
        return Real() ? Real()->PreferredFormat() : TPcmFormat();
    }
    bool Start(const TPcmFormat& Format, const QByteArray& Pcm) override {
        return Real() && Real()->Start(Format, Pcm);
    }
    void Stop() override {
        if (FReal) FReal->Stop();
    }
    bool IsPlaying() const override { return FReal && FReal->IsPlaying(); }

private:
    TAudioOutput* Real() const {
        if (!FMade) {
            FMade = true;
            if (TSoundModule* Module = SoundModule()) FReal = Module->NewAudioOutput();
        }
        return FReal.get();
    }

    mutable bool FMade = false;
    mutable std::unique_ptr<TAudioOutput> FReal;
};

struct TBoxButton {
    QMessageBox::StandardButton Standard;
    const char* Text; // for the two buttons Qt has no standard one for
    int Id;
};

// The order of each list counts: MessageBox uses the MB_DEFBUTTON* number as an index into it. An
// unknown type gives a lone OK.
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

// The masked value is compared whole, since the icons are not separate bits: MB_ICONWARNING (0x30)
// contains the bits of both MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20).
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

    // _Exit flushes nothing itself, so pending output must be written first; the C++ streams go
    // before fflush, as they may write into the C buffers.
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

    std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* Owner) override {
        TPrintModule* Module = PrintModule();
        return Module ? Module->ChoosePrinter(Owner) : nullptr;
    }

    QString ChooseFile(QWidget* Owner, const QString& Title, const QString& Folder,
                       const QStringList& Filters) override {
        return QFileDialog::getOpenFileName(Owner, Title, Folder,
                                            Filters.join(QStringLiteral(";;")));
    }

    TAudioOutput& AudioOutput() override {
        if (!FAudio) {
            FAudio = std::make_unique<TModuleAudioOutput>();
            qAddPostRoutine(ReleaseRealAudio);
        }
        return *FAudio;
    }

    void ReleaseAudio() { FAudio.reset(); }

private:
    std::unique_ptr<TModuleAudioOutput> FAudio;
};

TRealEffects& RealEffects() {
    static TRealEffects Real;
    return Real;
}

// A free function because qAddPostRoutine takes a plain function pointer without arguments.
void ReleaseRealAudio() {
    RealEffects().ReleaseAudio();
}

// Not owned: whoever installs an object keeps it alive until it is replaced. Null means the real
// effects.
TEffects* Installed = nullptr;

} // namespace

TEffects& Effects() {
    return Installed ? *Installed : RealEffects();
}

// The result is null when the real effects were in force, and passing it back restores them, so
// nested scopes unwind correctly.
TEffects* SetEffects(TEffects* Effects) {
    TEffects* Previous = Installed;
    Installed = Effects;
    return Previous;
}

EHalted::EHalted(int Status)
    : std::runtime_error("process halted with status " + std::to_string(Status)), FStatus(Status) {}

void HaltProcess(int Status) {
    Effects().Halt(Status);
    // Reached only when Halt returns; throwing keeps the [[noreturn]] promise.
    throw EHalted(Status);
}
