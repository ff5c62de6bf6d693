// Effects that only record what the reader asked for, for tests: nothing leaves the process.
#pragma once

#include "platform/system/Effects.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class TRecordingAudioOutput : public TAudioOutput {
public:
    struct TStart {
        QAudioFormat Format;
        QByteArray Pcm;
    };

    TRecordingAudioOutput();

    bool IsAvailable() const override { return Available; }
    bool IsFormatSupported(const QAudioFormat& Format) const override;
    QAudioFormat PreferredFormat() const override;
    bool Start(const QAudioFormat& Format, const QByteArray& Pcm) override;
    void Stop() override;
    bool IsPlaying() const override { return FPlaying; }

    // As if the device had played the sound to its end.
    void FinishPlaying() { FPlaying = false; }

    bool Available = true;
    // Which formats the device takes; by default every valid one.
    std::function<bool(const QAudioFormat&)> Accepts;
    QAudioFormat Preferred;
    std::vector<TStart> Starts;
    int Stops = 0;

private:
    bool FPlaying = false;
};

class TRecordingEffects : public TEffects {
public:
    struct TMessage {
        QWidget* Owner;
        QString Text;
        QString Caption;
        int Flags;
    };

    void ShellOpen(const QString& Target) override;
    void Beep() override;
    // Answers with the next of MessageAnswers, or IDOK when none is left.
    int MessageBox(QWidget* Owner, const QString& Text, const QString& Caption, int Flags) override;
    // Kept apart from Log: what the reader's own dialogs also say on the standard error.
    void Tell(const QString& Text) override { Told.append(Text); }
    // Records and returns, so HaltProcess raises EHalted.
    void Halt(int Status) override;
    void SetClipboardText(const QString& Text) override;
    void SetSelectionText(const QString& Text) override;
    // A printer writing a PDF to PrintToFile, or none (cancelled) when that is empty.
    std::unique_ptr<QPrinter> ChoosePrinter(QWidget* Owner) override;
    TAudioOutput& AudioOutput() override { return Audio; }

    // Every call in order, one short line each: "open <target>", "beep", "message <caption>:
    // <text>", "halt <status>", "clipboard <text>", "selection <text>", "print".
    QStringList Log;
    QStringList Opened;
    int Beeps = 0;
    std::vector<TMessage> Messages;
    QStringList Told;
    std::deque<int> MessageAnswers;
    std::vector<int> Halts;
    QStringList ClipboardTexts, SelectionTexts;
    int PrintDialogs = 0;
    QString PrintToFile;
    TRecordingAudioOutput Audio;
};
