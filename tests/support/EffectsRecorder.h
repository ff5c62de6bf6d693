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
        TPcmFormat Format;
        QByteArray Pcm;
    };

    TRecordingAudioOutput();

    bool IsAvailable() const override { return Available; }
    bool IsFormatSupported(const TPcmFormat& Format) const override;
    TPcmFormat PreferredFormat() const override;
    bool Start(const TPcmFormat& Format, const QByteArray& Pcm) override;
    void Stop() override;
    bool IsPlaying() const override { return FPlaying; }

    // As if the device had played the sound to its end.
    void FinishPlaying() { FPlaying = false; }

    bool Available = true;
    // Which formats the device takes; by default every valid one.
    std::function<bool(const TPcmFormat&)> Accepts;
    TPcmFormat Preferred;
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
    // The print module's printer writing a PDF to PrintToFile, or none (cancelled) when that is
    // empty.
    std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* Owner) override;
    // Records the dialog asked for and answers with ChosenFile (empty: cancelled).
    QString ChooseFile(QWidget* Owner, const QString& Title, const QString& Folder,
                       const QStringList& Filters) override;
    TAudioOutput& AudioOutput() override { return Audio; }

    // Every call in order, one short line each: "open <target>", "beep", "message <caption>:
    // <text>", "halt <status>", "clipboard <text>", "selection <text>", "print", "choose file
    // <title>".
    QStringList Log;
    QStringList Opened;
    int Beeps = 0;
    std::vector<TMessage> Messages;
    QStringList Told;
    std::deque<int> MessageAnswers;
    std::vector<int> Halts;
    QStringList ClipboardTexts, SelectionTexts;
    int PrintDialogs = 0;
    struct TFileDialog {
        QWidget* Owner;
        QString Title, Folder;
        QStringList Filters;
    };
    std::vector<TFileDialog> FileDialogs;
    QString ChosenFile;
    QString PrintToFile;
    TRecordingAudioOutput Audio;
};
