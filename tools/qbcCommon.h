// What every qbc command shares: its error types and the log that gathers a run's problems,
// whole-file reading, writing (to standard output, or replacing an output file only when it is
// complete) with the system's reason for a failure, and the link tests the reader applies to
// names in a book.
#pragma once

#include "shell/QBViewRules.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <stdexcept>

// One problem found in the sources: where it is and what it is, apart, so that the same problem
// in many places can be told once.
struct TQbcProblem {
    QString File; // the source file, empty when the message names its place itself
    int Line = 0; // 0 for the whole file
    QString Text; // the problem, as one line tells it after its place
    // The same problem in many places, as it reads after their count ("references to
    // the missing..."); empty when only the same Text makes the same problem.
    QString Counted;
    // The place as such a line names it, when File and Line do not say it (an entry of a book
    // and its line, "guide/start:12"); empty: File, relative to the log's root, and Line.
    QString Place = {};
};

// What qbc finds in a book's pages and style sheets, judged alike by build (on the sources) and
// verify (on the book), so that the two never disagree on what stops a book.
enum class TPageFinding {
    MissingTarget, // a reference that names nothing: kept as written, the reader beeps or shows
                   // the topic missing
    BareAnchor,    // a link of only "#anchor" where no page stands before it
    DroppedQuery,  // a link's or picture's "?query", which the reader cannot look up
    SheetQuery,    // a style sheet's "?v=3", which only tells a browser of a new version
    FileNotBeside, // a "file:" link whose file is not beside the book: it travels apart
};
// How grave each finding is: none of them stops a book (a problem would: build writes no book,
// verify ends with status 1), since the reader opens the book and shows every page.
enum class TSeverity { Problem, Warning, Note };
TSeverity SeverityOf(TPageFinding Finding);

// "FILE:LINE: TEXT", without what is not known.
QString ProblemLine(const TQbcProblem& Problem);

// Every failure of a command: a message that already names the file (and line) and the problem,
// one line for each problem.
class EQbcError : public std::runtime_error {
public:
    explicit EQbcError(const QString& Message) : EQbcError(TQbcProblem{{}, 0, Message, {}}) {}
    explicit EQbcError(const TQbcProblem& Problem)
        : std::runtime_error(ProblemLine(Problem).toStdString()), FProblem(Problem) {}
    QString Message() const { return QString::fromStdString(what()); }
    const TQbcProblem& Problem() const { return FProblem; }

private:
    TQbcProblem FProblem;
};

// A failed system call on a file: the file, what was attempted and the system's own reason
// ("/out/book.qbf: cannot write: No space left on device"). The error number stays with it, so
// that a command can tell a full disk from a name the file system refuses.
class EQbcSystemError : public EQbcError {
public:
    EQbcSystemError(const QString& Name, const QString& What, int Code);
    int Code() const { return FCode; }
    // The disk or the device failed, not the name: no further file will fare better.
    bool StopsEveryWrite() const;

private:
    int FCode;
};

// The system's reason for an errno value, as one line tells it.
QString SystemReason(int Code);

// Standard output as a device that writes straight to the descriptor and keeps the reason of
// its first failed write, so that a full disk or a closed pipe behind it is an error of the run
// and not a silent loss.
class TStandardOutput : public QIODevice {
public:
    explicit TStandardOutput(int Handle = 1);
    bool isSequential() const override { return true; }
    // The errno of the first failed write; 0 while every write succeeded.
    int ErrorNumber() const { return FErrorNumber; }
    // "standard output: REASON" once a write has failed, else empty.
    QString Failure() const;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    int FHandle;
    int FErrorNumber = 0;
};

// Where commands write their notes; tests point it at a buffer.
struct TQbcOutput {
    QTextStream* Out = nullptr;      // results (list, verify problems)
    QTextStream* Warnings = nullptr; // "warning:" and "note:" lines of build
    QIODevice* Bytes = nullptr;      // the same place as Out, for bytes that are no text (cat)
    // Results as one JSON object per line (list, verify, contents, keywords, search), for
    // programs that read them: a caption or title may hold a tab.
    bool Json = false;
    // Only the results asked for and the errors: no notes, and no line that says all is well.
    bool Quiet = false;
    void Warn(const QString& Text) const;
    void Note(const QString& Text) const;
    // One result line: Fields as a JSON object when Json is set, else Text.
    void Result(const QString& Text, const QJsonObject& Fields) const;
};

// Writes Bytes whole to Out; a failure raises EQbcError "NAME: REASON", NAME being the device's
// object name ("standard output").
void WriteAll(QIODevice& Out, const QByteArray& Bytes);

// The warnings, notes and errors of one run, told at its end: a problem found in one place reads
// as "FILE:LINE: TEXT"; the same problem in several places is one line, "ROOT: COUNT COUNTED: "
// (or "ROOT: TEXT (COUNT times): ") and the first places, relative to Root. Lines come in the
// order their problems were first met.
class TProblemLog {
public:
    explicit TProblemLog(QString Root) : FRoot(std::move(Root)) {}
    void Warn(const TQbcProblem& Problem) { Add(FWarnings, Problem); }
    void Note(const TQbcProblem& Problem) { Add(FNotes, Problem); }
    void Error(const TQbcProblem& Problem) { Add(FErrors, Problem); }
    // As Error, Warn or Note, by the severity of Finding.
    void Add(TPageFinding Finding, const TQbcProblem& Problem);
    // Runs Step; an EQbcError it raises becomes an error here, and the result false.
    bool Attempt(const std::function<void()>& Step);
    bool HasErrors() const { return !FErrors.List.isEmpty(); }
    QStringList Warnings() const { return Lines(FWarnings); }
    QStringList Notes() const { return Lines(FNotes); }
    QStringList Errors() const { return Lines(FErrors); }

private:
    struct TGroup {
        TQbcProblem First;
        QStringList Places; // the first few
        qsizetype Count = 0;
    };
    struct TGroups {
        QList<TGroup> List;
        QHash<QString, qsizetype> Index; // by Counted, else by Text
    };
    void Add(TGroups& Groups, const TQbcProblem& Problem);
    QStringList Lines(const TGroups& Groups) const;

    QString FRoot;
    TGroups FWarnings, FNotes, FErrors;
};

// Raises EQbcError unless FileName is a regular file; the message says what it is instead.
void RequireFile(const QString& FileName);
QByteArray ReadWholeFile(const QString& FileName);
// Puts /dev/null on each of standard input, output and error that the caller closed, before
// anything else opens a file that would take its number; a command that then reads standard
// input or writes results to standard output fails with "closed". First thing in main.
void HoldStandardDescriptors();
bool StandardDescriptorClosed(int Handle);
// All of standard input, up to the largest a book can hold; a failed read raises EQbcError
// "standard input: REASON".
QByteArray ReadStandardInput();

// The name by which a command that reads a book names "-": standard input.
constexpr const char* StandardInputBook = "-";
// The file to open for the book a command was given: Name itself, or for "-" standard input,
// which a redirected file gives as it is and anything else (a pipe) through a private file in
// memory, read up to the largest book the container can address (a clear error beyond).
QString BookFilePath(const QString& Name);
// Name as messages give it: "standard input" for "-".
QString BookShownName(const QString& Name);

// The temporary file that ReplaceFileWith lets a command fill.
class TOutputFile {
public:
    TOutputFile(QString Target, int Handle, QString Path)
        : FTarget(std::move(Target)), FHandle(Handle), FPath(std::move(Path)) {}
    // The output as messages name it.
    const QString& Target() const { return FTarget; }
    // A name that opens the temporary, for a writer that opens its file itself (the book's).
    const QString& Path() const { return FPath; }
    // Appends Bytes; a failure raises EQbcSystemError "TARGET: cannot write: REASON".
    void Write(const QByteArray& Bytes) const;

private:
    QString FTarget;
    int FHandle;
    QString FPath;
};

// How ReplaceFileWith holds the output until it is complete.
enum class TTemporaryKind {
    Unnamed, // a file without a name, which a killed run cannot leave behind; where the file
             // system has none, a named one
    Named,   // a hidden file beside the target, removed on every failure
};

// Writes Target by letting Write fill a temporary file in its folder, then puts it in place of
// Target in one step, so a failure never leaves a half-written output and the old Target stays
// as it was. The new file has the mode of a newly created one (executable as well when asked).
// A read-only Target is refused.
void ReplaceFileWith(const QString& Target, const std::function<void(TOutputFile&)>& Write,
                     bool Executable = false, TTemporaryKind Kind = TTemporaryKind::Unnamed);
// As ReplaceFileWith, for one block of bytes.
void ReplaceFileWithBytes(const QString& Target, const QByteArray& Bytes);

class EQBFileError;
// The book writer's failure as an error of the output Target: the system's reason when a write
// failed.
[[noreturn]] void RaiseBookWriteError(const QString& Target, const EQBFileError& Error);

// A link the reader hands to the shell, on an entry name's bytes (IsExternalAddress of the
// book's rules).
bool IsExternalLink(const QByteArray& Link);
// "scheme:" at the start (two or more letters, so a drive letter is no scheme).
bool HasUrlScheme(const QString& Link);

// A name or text in double quotes, for messages.
QString Quoted(const QString& Text);

// The first byte offset at which Bytes stops being valid UTF-8, or -1.
qsizetype FirstInvalidUtf8(const QByteArray& Bytes);
// 1-based line of an offset in a text.
int LineOfOffset(const QByteArray& Bytes, qsizetype Offset);
int LineOfOffset(const QString& Text, qsizetype Offset);

// A UTF-8 source text as Unicode; a byte-order mark is dropped. Invalid UTF-8 raises an error
// naming the file and line.
QString DecodeSourceText(const QByteArray& Bytes, const QString& FileName);
// Text encoded into the book's code page; a character the code page lacks raises an error that
// names the file and the line (counted from FirstLine).
QByteArray EncodeSourceText(const QString& Text, int Charset, const QString& FileName,
                            int FirstLine = 1);
