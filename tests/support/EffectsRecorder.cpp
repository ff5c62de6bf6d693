// Recording effects for tests.
#include "tests/support/EffectsRecorder.h"

#include "platform/system/PrintModule.h"

#include <QPagedPaintDevice>

// Records each effect the reader asks for and hands back answers that a test has set beforehand.
// The calls on the effects object below add to a list or counter of their own kind and put a line
// in Log, which keeps the order across kinds. The audio output makes no sound: its playing state
// is a flag that Start sets and Stop clears.
TRecordingAudioOutput::TRecordingAudioOutput() : Preferred{48000, 2, TSampleFormat::Float} {}

bool TRecordingAudioOutput::IsFormatSupported(const TPcmFormat& Format) const {
    if (!Available || !Format.IsValid()) return false;
    // Accepts is asked only about valid formats on an available device.
    return Accepts ? Accepts(Format) : true;
}

TPcmFormat TRecordingAudioOutput::PreferredFormat() const {
    return Available ? Preferred : TPcmFormat();
}

bool TRecordingAudioOutput::Start(const TPcmFormat& Format, const QByteArray& Pcm) {
    // A refused start still ends the sound before it, and is not listed in Starts.
    FPlaying = false;
    if (!Available) return false;
    Starts.push_back({Format, Pcm});
    FPlaying = true;
    return true;
}

void TRecordingAudioOutput::Stop() {
    ++Stops;
    FPlaying = false;
}

void TRecordingEffects::ShellOpen(const QString& Target) {
    Opened << Target;
    Log << QStringLiteral("open ") + Target;
}

void TRecordingEffects::Beep() {
    ++Beeps;
    Log << QStringLiteral("beep");
}

int TRecordingEffects::MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                                  int Flags) {
    Messages.push_back({Owner, Text, Caption, Flags});
    Log << QStringLiteral("message ") + Caption + QStringLiteral(": ") + Text;
    // The message is recorded before an answer is picked, so unanswered ones are listed too.
    if (MessageAnswers.empty()) return IDOK;
    const int Answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return Answer;
}

void TRecordingEffects::Halt(int Status) {
    Halts.push_back(Status);
    Log << QStringLiteral("halt ") + QString::number(Status);
}

void TRecordingEffects::SetClipboardText(const QString& Text) {
    ClipboardTexts << Text;
    Log << QStringLiteral("clipboard ") + Text;
}

void TRecordingEffects::SetSelectionText(const QString& Text) {
    SelectionTexts << Text;
    Log << QStringLiteral("selection ") + Text;
}

std::unique_ptr<QPagedPaintDevice> TRecordingEffects::ChoosePrinter(QWidget*) {
    ++PrintDialogs;
    Log << QStringLiteral("print");
    // A cancelled choice has already been counted and logged by now.
    if (PrintToFile.isEmpty()) return nullptr;
    TPrintModule* Module = PrintModule();
    return Module ? Module->PdfPrinter(PrintToFile) : nullptr;
}

QString TRecordingEffects::ChooseFile(QWidget* Owner, const QString& Title, const QString& Folder,
                                      const QStringList& Filters) {
    FileDialogs.push_back({Owner, Title, Folder, Filters});
    Log << QStringLiteral("choose file ") + Title;
    return ChosenFile;
}
