// Programs that tests run as child processes (qbv, qbc, form2bin and others), each under a time
// limit: a child still running at its limit is killed, and none outlives its test.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// How a child ended.
struct TProcessRun {
    bool Started = false;
    // Still running at the limit, and killed.
    bool TimedOut = false;
    bool Crashed = false;
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

// What a child starts with besides its program and arguments.
struct TProcessSetup {
    // NAME=VALUE lines put into the child's environment over this process's own.
    QStringList Environment;
    QString WorkingDirectory;
    // Runs in the child just before the program: resource limits, signal dispositions.
    std::function<void()> ChildModifier;
    // Standard error into standard output, read as one stream.
    bool MergedOutput = false;
};

// A child started by the constructor, for a test that talks to it while it runs.
class TChildProcess {
public:
    TChildProcess(const QString& Program, const QStringList& Arguments,
                  const TProcessSetup& Setup = {});
    // Kills the child if it still runs.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FStarted; }
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }
    // True when the child has ended within TimeoutMs.
    bool WaitForEnd(int TimeoutMs);
    // Waits up to TimeoutMs for the end, kills a child still running then, and tells how it
    // ended with everything it wrote.
    TProcessRun Finish(int TimeoutMs);
    const QProcess& Process() const { return FProcess; }

private:
    QProcess FProcess;
    bool FStarted = false;
};

// Runs Program to its end, at most TimeoutMs.
TProcessRun RunProcess(const QString& Program, const QStringList& Arguments, int TimeoutMs = 60000,
                       const TProcessSetup& Setup = {});
