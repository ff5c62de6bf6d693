// Recording effects for tests.
#include "tests/support/EffectsRecorder.h"

#include <QPrinter>

TRecordingAudioOutput::TRecordingAudioOutput() {
    Preferred.setSampleRate(48000);
    Preferred.setChannelCount(2);
    Preferred.setSampleFormat(QAudioFormat::Float);
}

bool TRecordingAudioOutput::IsFormatSupported(const QAudioFormat& Format) const {
    if (!Available || !Format.isValid()) return false;
    return Accepts ? Accepts(Format) : true;
}

QAudioFormat TRecordingAudioOutput::PreferredFormat() const {
    return Available ? Preferred : QAudioFormat();
}

bool TRecordingAudioOutput::Start(const QAudioFormat& Format, const QByteArray& Pcm) {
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

std::unique_ptr<QPrinter> TRecordingEffects::ChoosePrinter(QWidget*) {
    ++PrintDialogs;
    Log << QStringLiteral("print");
    if (PrintToFile.isEmpty()) return nullptr;
    auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Printer->setOutputFormat(QPrinter::PdfFormat);
    Printer->setOutputFileName(PrintToFile);
    return Printer;
}
