// Child processes for tests, each under a time limit.
#include "tests/support/Process.h"

#include <QProcessEnvironment>

TChildProcess::TChildProcess(const QString& Program, const QStringList& Arguments,
                             const TProcessSetup& Setup) {
    // Setting an environment replaces the inherited one whole, so the lines are laid over a copy
    // of this process's own.
    if (!Setup.Environment.isEmpty()) {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        for (const QString& Line : Setup.Environment) {
            const qsizetype Equals = Line.indexOf(u'=');
            // Only the first "=" divides: "A=b=c" sets A to "b=c". A line without one gives its
            // whole text as a name with an empty value.
            Environment.insert(Line.left(Equals), Equals < 0 ? QString() : Line.mid(Equals + 1));
        }
        FProcess.setProcessEnvironment(Environment);
    }
    if (!Setup.WorkingDirectory.isEmpty()) FProcess.setWorkingDirectory(Setup.WorkingDirectory);
    if (Setup.ChildModifier) FProcess.setChildProcessModifier(Setup.ChildModifier);
    if (Setup.MergedOutput) FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(Program, Arguments);
    FStarted = FProcess.waitForStarted(10000);
}

TChildProcess::~TChildProcess() {
    if (Running()) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

bool TChildProcess::WaitForEnd(int TimeoutMs) {
    // waitForFinished returns false for a child that has already ended, so that case is answered
    // first.
    return !Running() || FProcess.waitForFinished(TimeoutMs);
}

TProcessRun TChildProcess::Finish(int TimeoutMs) {
    TProcessRun Run;
    Run.Started = FStarted;
    // With no child there is nothing to read, and Exit stays -1.
    if (!FStarted) return Run;
    if (!WaitForEnd(TimeoutMs)) {
        Run.TimedOut = true;
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    Run.Crashed = FProcess.exitStatus() != QProcess::NormalExit;
    // The exit code of a killed child says nothing about the program, so Exit keeps -1 after a
    // timeout.
    if (!Run.TimedOut) Run.Exit = FProcess.exitCode();
    Run.Out = FProcess.readAllStandardOutput();
    Run.Err = FProcess.readAllStandardError();
    return Run;
}

TProcessRun RunProcess(const QString& Program, const QStringList& Arguments, int TimeoutMs,
                       const TProcessSetup& Setup) {
    return TChildProcess(Program, Arguments, Setup).Finish(TimeoutMs);
}
