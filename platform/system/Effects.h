// The one interface through which the reader acts outside itself: opening a document with the
// user's program, the beep, the system message box, ending the process, the clipboard, the
// print dialog, the file dialog and the sound device. The real implementation is the default; tests
// install their own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>

class QPagedPaintDevice;
class QWidget;

// Flags and results of the system message box, with the values the book's callers pass.
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFBUTTON4 = 0x300,
    MB_DEFMASK = 0xF00,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

// How samples handed to the sound device are laid out. Our own type, so that nothing but the
// sound module needs the multimedia library: it is loaded with the first sound.
enum class TSampleFormat : uint8_t { Unknown, UInt8, Int16, Int32, Float };

struct TPcmFormat {
    int SampleRate = 0;
    int Channels = 0;
    TSampleFormat Sample = TSampleFormat::Unknown;

    bool IsValid() const {
        return SampleRate > 0 && Channels > 0 && Sample != TSampleFormat::Unknown;
    }
    int BytesPerSample() const {
        switch (Sample) {
        case TSampleFormat::UInt8:
            return 1;
        case TSampleFormat::Int16:
            return 2;
        case TSampleFormat::Int32:
        case TSampleFormat::Float:
            return 4;
        default:
            return 0;
        }
    }
    bool operator==(const TPcmFormat&) const = default;
};

// Where sounds go. Playing is asynchronous; a missing device is no error, only silence.
class TAudioOutput {
public:
    virtual ~TAudioOutput() = default;
    virtual bool IsAvailable() const = 0;
    virtual bool IsFormatSupported(const TPcmFormat& Format) const = 0;
    // The format the device prefers; invalid when there is no device.
    virtual TPcmFormat PreferredFormat() const = 0;
    // Replaces any sound playing with Pcm, which is copied. False when nothing could start.
    virtual bool Start(const TPcmFormat& Format, const QByteArray& Pcm) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
};

class TEffects {
public:
    virtual ~TEffects() = default;

    // Hands an address ("http://...", "www...", "mailto:...") or an absolute file path to the
    // user's program for it. The result is not reported: a failure is as silent as the shell's.
    virtual void ShellOpen(const QString& Target) = 0;
    virtual void Beep() = 0;
    // Flags and the returned button id are those of MB_* and ID* above.
    virtual int MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                           int Flags) = 0;
    // Says a message that the reader shows to whoever started it as well, since a dialog on a
    // screen nobody watches tells a script nothing: one line "qbv: TEXT" on the standard error.
    // The real message box says its own text this way; the reader's own dialogs call it.
    virtual void Tell(const QString& Text) = 0;
    // The real one flushes the standard streams and ends the process at once, running no
    // destructors. Call HaltProcess() rather than this: it also covers an implementation that
    // returns.
    virtual void Halt(int Status) = 0;
    virtual void SetClipboardText(const QString& Text) = 0;
    // Offers Text as the primary selection (the one a middle click pastes) where the platform
    // has one; elsewhere nothing.
    virtual void SetSelectionText(const QString& Text) = 0;
    // The print dialog: a printer set up as the user chose, or none when the user cancelled (or
    // printing cannot be had). A paged device, so that only the print module needs the printer
    // classes.
    virtual std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* Owner) = 0;
    // The file dialog for a file to open, starting in Folder, with name filters in the form
    // "Books (*.qbf)": the chosen file's path, or an empty one when the user cancelled.
    virtual QString ChooseFile(QWidget* Owner, const QString& Title, const QString& Folder,
                               const QStringList& Filters) = 0;
    virtual TAudioOutput& AudioOutput() = 0;
};

// The effects in force: the installed ones, or the real ones.
TEffects& Effects();
// Installs Effects (none: the real ones again) and returns the ones it replaces.
TEffects* SetEffects(TEffects* Effects);

// Raised by HaltProcess when the installed effects let Halt return, so that no further step of
// the caller runs.
class EHalted : public std::runtime_error {
public:
    explicit EHalted(int Status);
    int Status() const { return FStatus; }

private:
    int FStatus;
};

[[noreturn]] void HaltProcess(int Status);

// Installs effects for the life of a scope.
class TEffectsScope {
public:
    explicit TEffectsScope(TEffects& Effects) : FPrevious(SetEffects(&Effects)) {}
    ~TEffectsScope() { SetEffects(FPrevious); }
    TEffectsScope(const TEffectsScope&) = delete;
    TEffectsScope& operator=(const TEffectsScope&) = delete;

private:
    TEffects* FPrevious;
};
