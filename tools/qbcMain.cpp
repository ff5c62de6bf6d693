// qbc, the book compiler and inspector: the command table, the help text, the options every
// command shares, and the one place that turns errors into a message and an exit status: 2 for
// a command line qbc cannot use, 1 for every other failure.
#include "book/QBFile.h"
#include "tools/TextForm.h"
#include "tools/qbcBookCommands.h"
#include "tools/qbcBuild.h"
#include "tools/qbcCommon.h"
#include "tools/qbcNavigation.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// One row of the command table. main finds the row by its exact Name, answers --help from Usage
// and calls Run with the arguments that remain once the command name and the shared options are
// taken out. Run returns the exit status and reports a failure by throwing.
struct TQbcCommand {
    const char* Name;
    const char* Usage;
    const char* What; // one line for --help
    int (*Run)(const QStringList& Arguments, const TQbcOutput& Output);
    // Rows that leave this out get false, and main then refuses --json for them. It also decides
    // what --quiet does: without it the command gets a null Output.Out.
    bool Json = false; // its results can be JSON lines
};

// A command line that qbc cannot use: status 2, as other tools say it.
class EQbcUsage : public EQbcError {
public:
    using EQbcError::EQbcError;
};

constexpr int UsageStatus = 2;

// Takes "-o FILE" out of the arguments.
QString TakeOutput(QStringList& Arguments) {
    // Only the first "-o" is taken. In "build src -o a -o b" the second pair stays behind, so the
    // caller counts three arguments where it wants one and refuses the line.
    const qsizetype At = Arguments.indexOf(QStringLiteral("-o"));
    // A missing "-o" and an "-o" at the very end both give an empty name and leave the arguments
    // as they were; callers must treat the empty name as a usage error.
    if (At < 0 || At + 1 >= Arguments.size()) return {};
    QString File = Arguments[At + 1];
    Arguments.remove(At, 2);
    return File;
}

// Throws EQbcUsage rather than plain EQbcError, which is what makes main return status 2 instead
// of 1.
void Expect(bool Condition, const char* Usage) {
    if (!Condition) throw EQbcUsage(QStringLiteral("usage: qbc %1").arg(QLatin1String(Usage)));
}

int RunBuild(const QStringList& Arguments, const TQbcOutput& Output) {
    QStringList Rest = Arguments;
    const QString Book = TakeOutput(Rest);
    // The count is taken after TakeOutput removed its pair, so "-o BOOK" may stand before or after
    // SRC_DIR.
    Expect(!Book.isEmpty() && Rest.size() == 1, "build SRC_DIR -o BOOK");
    BuildBook(Rest[0], Book, Output);
    return 0;
}

int RunList(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 1, "list BOOK");
    ListBook(Arguments[0], Output);
    return 0;
}

int RunCat(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 2, "cat BOOK NAME");
    // The bytes go straight to the device, not through the text stream, so nothing re-encodes
    // them. It also keeps cat working under --quiet, where Output.Out is null but Output.Bytes is
    // not.
    CatEntry(Arguments[0], Arguments[1], *Output.Bytes);
    return 0;
}

int RunExtract(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 2, "extract BOOK DIR");
    ExtractBook(Arguments[0], Arguments[1], Output);
    return 0;
}

int RunVerify(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 1, "verify BOOK");
    // Every result but 0 becomes 1. Passed on unchanged, a value such as 256 would look like
    // success on systems that keep only the low eight bits of an exit status.
    return VerifyBook(Arguments[0], Output) == 0 ? 0 : 1;
}

int RunContents(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 1, "contents BOOK");
    PrintContents(Arguments[0], Output);
    return 0;
}

int RunKeywords(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 1, "keywords BOOK");
    PrintKeywords(Arguments[0], Output);
    return 0;
}

int RunSearch(const QStringList& Arguments, const TQbcOutput& Output) {
    Expect(Arguments.size() == 2, "search BOOK TEXT");
    PrintSearch(Arguments[0], Arguments[1], Output);
    return 0;
}

int RunAppend(const QStringList& Arguments, const TQbcOutput& Output) {
    QStringList Rest = Arguments;
    const QString Out = TakeOutput(Rest);
    // With the "-o" pair gone, the two arguments left are told apart by position alone: BOOK
    // first, then EXE.
    Expect(!Out.isEmpty() && Rest.size() == 2, "append BOOK EXE -o OUT");
    AppendBook(Rest[0], Rest[1], Out, Output);
    return 0;
}

// Takes "--charset N" (0 to 255) out of the arguments; 0 without it.
int TakeCharset(QStringList& Arguments, const char* Usage) {
    const qsizetype At = Arguments.indexOf(QStringLiteral("--charset"));
    if (At < 0) return 0;
    // A "--charset" without a number after it is an error, while leaving the option out altogether
    // means 0.
    Expect(At + 1 < Arguments.size(), Usage);
    bool Ok = false;
    // Base 0 makes toInt go by the prefix: "204" and "0xCC" both give 204, and "010" is octal and
    // gives 8. Text that is no number clears Ok, which tells it from a real 0.
    const int Charset = Arguments[At + 1].toInt(&Ok, 0);
    Expect(Ok && Charset >= 0 && Charset <= 255, Usage);
    Arguments.remove(At, 2);
    return Charset;
}

// form2bin and bin2form: one window template from one form into the other; "-o -" writes it to
// standard output.
int RunFormConversion(const QStringList& Arguments, const TQbcOutput& Output, const char* Usage,
                      std::optional<QByteArray> (*Convert)(const QByteArray&, int, TTextFormError*,
                                                           const QString&)) {
    // Both options are taken out of a copy first, so that the one argument left must be the input,
    // wherever the options stood.
    QStringList Rest = Arguments;
    const QString Out = TakeOutput(Rest);
    const int Charset = TakeCharset(Rest, Usage);
    Expect(!Out.isEmpty() && Rest.size() == 1, Usage);
    TTextFormError Error;
    // "-" reads the form from standard input, as "-o -" writes it to standard output.
    const bool FromInput = Rest[0] == u"-";
    // The converter gets the whole input in memory, and a readable name for it as the last
    // argument, since "-" would tell the user little.
    const std::optional<QByteArray> Result =
        Convert(FromInput ? ReadStandardInput() : ReadWholeFile(Rest[0]), Charset, &Error,
                FromInput ? QStringLiteral("standard input") : Rest[0]);
    // Thrown before anything is written, so a form that cannot be converted leaves an existing OUT
    // file as it was.
    if (!Result) throw EQbcError(FormatTextFormError(Error));
    // Standard output is reached through the shared device, so that Finish in main learns of a
    // failed write and changes the exit status.
    if (Out == u"-")
        WriteAll(*Output.Bytes, *Result);
    else
        ReplaceFileWithBytes(Out, *Result);
    return 0;
}

int RunForm2bin(const QStringList& Arguments, const TQbcOutput& Output) {
    return RunFormConversion(Arguments, Output, "form2bin FORM -o OUT [--charset N]",
                             TextFormToResource);
}

int RunBin2form(const QStringList& Arguments, const TQbcOutput& Output) {
    return RunFormConversion(Arguments, Output, "bin2form IN -o FORM [--charset N]",
                             ResourceToTextForm);
}

// Every command of qbc; a new command is one more row and its function.
const TQbcCommand Commands[] = {
    {"build", "build SRC_DIR -o BOOK", "compile a folder of HTML pages into a book", RunBuild},
    {"list", "list BOOK", "name, title, position and size of every entry", RunList, true},
    {"cat", "cat BOOK NAME", "write one entry's bytes to standard output", RunCat},
    {"extract", "extract BOOK DIR", "write every entry as a file below DIR", RunExtract},
    {"verify", "verify BOOK", "check the whole book; exit status 1 on problems", RunVerify, true},
    {"append", "append BOOK EXE -o OUT", "copy EXE with the book behind it to OUT", RunAppend},
    {"contents", "contents BOOK", "the contents tree as the reader shows it: caption, topic, image",
     RunContents, true},
    {"keywords", "keywords BOOK", "the keyword list as the reader shows it, with line numbers",
     RunKeywords, true},
    {"search", "search BOOK TEXT", "the topics the reader's search lists for TEXT, in order",
     RunSearch, true},
    {"form2bin", "form2bin FORM -o OUT [--charset N]",
     "compile a window template's text form into its binary form (FORM - for standard input, "
     "-o - for standard output)",
     RunForm2bin},
    {"bin2form", "bin2form IN -o FORM [--charset N]",
     "write a window template's binary form (with or without header) as text (IN - for "
     "standard input, -o - for standard output)",
     RunBin2form},
};

// The command list and the list of reserved files are built from their tables, so a new row shows
// up here by itself; the prose around them, such as the commands that know --json, must be kept in
// step by hand.
QString HelpText() {
    QString Text =
        QStringLiteral("Usage: qbc COMMAND ARGUMENTS... [--quiet] [--json]\n"
                       "Build books for the qbv reader and inspect them.\n\nCommands:\n");
    for (const TQbcCommand& Command : Commands)
        Text += QStringLiteral("  qbc %1\n      %2\n")
                    .arg(QLatin1String(Command.Usage), QLatin1String(Command.What));
    Text += QStringLiteral(
        "\nOptions of every command:\n"
        "  -q, --quiet  no warnings, notes or summaries: only the results asked for and errors\n"
        "  --json       list, verify, contents, keywords, search: one JSON object per line\n"
        "  --help       the command's usage\n"
        "A BOOK given as - is read from standard input (a file or a pipe).\n"
        "Exit status: 0 success, 1 a failure or problems found, 2 a command line qbc cannot "
        "use.\n");
    Text += QStringLiteral(
        "\nSource folder of qbc build:\n"
        "  Every .htm/.html page becomes a topic named by its path without the extension\n"
        "  (\"guide/intro.htm\" -> \"guide/intro\") and titled by its <title>. Links, frame\n"
        "  sources, pictures and backgrounds are rewritten to those names, anchors kept,\n"
        "  and so are @import and url() in style sheets.\n"
        "  Every other file keeps its path (\"pictures/logo.png\"). Outside addresses\n"
        "  (http:, https:, ftp:, nntp:, www., mailto:) and \"file:NAME\" links, which open\n"
        "  a file beside the book, stay as written. Texts are UTF-8 (a page that is not\n"
        "  may declare its charset with <meta>) and are written in the code page that\n"
        "  CHARSET in book.cfg selects (default 0, windows-1252); in a page, a character\n"
        "  the code page lacks is written as a character reference (&#8594;), in a .css\n"
        "  style sheet as a CSS escape (\\002192); a .txt file with such a character is\n"
        "  stored as written, in UTF-8 with a byte-order mark.\n"
        "  Names beginning with \".\" are left out. These files at the top become the\n"
        "  book's reserved entries:\n");
    // A negative field width pads on the right, which lines up the columns at 13 and 11
    // characters; longer texts are not cut but push the rest of the line along.
    for (int I = 0; I < WellKnownFileCount; ++I)
        Text += QStringLiteral("    %1 %2 %3\n")
                    .arg(QLatin1String(WellKnownFiles[I].File), -13)
                    .arg(QLatin1String(WellKnownFiles[I].Entry), -11)
                    .arg(QLatin1String(WellKnownFiles[I].What));
    Text += QStringLiteral(
        "  contents.txt: one entry per line, \"caption | topic | image\"; indentation gives\n"
        "    the level; the topic (a page file, a topic name or an outside address) and\n"
        "    the image number (0-42, 0 picks one) may be left out; \"#\" starts a comment.\n"
        "    A page may be followed by #ANCHOR, which the reader opens at that place.\n"
        "  keywords.txt: \"keyword | topic | topic...\"; an indented line below a keyword\n"
        "    is one of its sub-keywords; a keyword with sub-keywords needs no topics.\n"
        "  In book.cfg, CONTENTS and the sound settings (SPLASHWAV, PAGEWAV...) may name\n"
        "  page files; they are written as entry names. ENGINE=web asks the reader to\n"
        "  show the pages on its web engine (qbv --engine=text|web wins over it).\n");
    return Text;
}

} // namespace

// Picks the kind of application from the raw command line, takes off the command name and the
// shared options, runs the matching row and hands its status or its exception to Finish. The
// command must be the first argument: in "qbc --quiet list BOOK" the option itself is looked up as
// a command and refused.
int main(int argc, char** argv) {
    HoldStandardDescriptors();
    // build and verify read the window template into the reader's real window, and contents and
    // keywords fill the reader's pane, which needs the widget layer (never shown, so no display
    // either); the other commands do without it.
    const bool Widgets =
        argc > 1 && (qstrcmp(argv[1], "build") == 0 || qstrcmp(argv[1], "verify") == 0 ||
                     qstrcmp(argv[1], "contents") == 0 || qstrcmp(argv[1], "keywords") == 0);
    // The test reads argv because the application object, whose class depends on the answer, does
    // not exist yet. A new command that uses widgets has to be named there as well as in the
    // table.
    if (Widgets) {
        // Must come before the QApplication is made, which reads the variable while it starts. A
        // platform chosen by the user stays in force; a variable that is set but empty counts as
        // not set.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The headless widget layer's own notices (no runtime folder, no sound server) say
        // nothing about the book; qbc reports its problems itself.
        static const QtMessageHandler Default = qInstallMessageHandler(nullptr);
        // Installing a null handler above returned the handler in force until then. Default is
        // static so that this lambda can use it without a capture; with a capture it would not
        // convert to the plain function pointer Qt wants.
        qInstallMessageHandler(
            [](QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
                if (Type == QtCriticalMsg || Type == QtFatalMsg) Default(Type, Context, Message);
            });
    }
    const std::unique_ptr<QCoreApplication> Application =
        Widgets ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    // Every result goes through one device that keeps the reason of a failed write: a full disk
    // or a closed pipe behind standard output fails the run.
    TStandardOutput Standard;
    // Text stays in this stream's buffer until a flush, while Output.Bytes writes to the device
    // directly. A command that used both would have to flush in between to keep their order.
    QTextStream Out(&Standard);
    QTextStream Errors(stderr);
    TQbcOutput Output{&Out, &Errors, &Standard};
    // Ends every run that may have written results: it flushes, adds a write failure to the
    // problems, prints them and settles the exit status.
    const auto Finish = [&](int Status, QStringList Problems = {}) {
        // The flush comes before the question for a failure, because a full disk may show only
        // when the buffered text is really written.
        Out.flush();
        const QString Failure = Standard.Failure();
        // A command that met the write failure itself may have thrown the same text already; it is
        // told once.
        if (!Failure.isEmpty() && !Problems.contains(Failure)) Problems.append(Failure);
        // A reader that went away (qbc list | head) wants no more; telling it to the terminal
        // would only repeat what the pipe's end already knows.
        if (Standard.ErrorNumber() == EPIPE) Problems.removeAll(Failure);
        for (const QString& Line : Problems)
            Errors << "qbc: " << Line << Qt::endl;
        // A failed write gives 1 whatever Status was. That holds for a closed pipe too: its
        // message is dropped above, but the run still does not count as a success.
        return Failure.isEmpty() ? Status : 1;
    };
    QStringList Arguments = Application->arguments().mid(1);
    if (Arguments.isEmpty()) {
        Errors << "usage: qbc COMMAND ARGUMENTS...; qbc --help lists the commands" << Qt::endl;
        return UsageStatus;
    }
    // Looked at only in first place; "--help" after a command name is answered in the loop below
    // with that command's usage.
    if (Arguments[0] == u"--help" || Arguments[0] == u"-h" || Arguments[0] == u"help") {
        Out << HelpText();
        return Finish(0);
    }
    if (Arguments[0] == u"--version" || Arguments[0] == u"-V") {
        Out << "qbc " << QBC_VERSION << '\n';
        return Finish(0);
    }
    const QString Name = Arguments.takeFirst();
    for (const TQbcCommand& Command : Commands) {
        if (Name != QLatin1String(Command.Name)) continue;
        // Comes before any argument is counted, so "qbc list --help" works without a BOOK.
        if (Arguments.contains(QStringLiteral("--help"))) {
            Out << "usage: qbc " << Command.Usage << '\n';
            return Finish(0);
        }
        // Removes every occurrence of every spelling, so the shared options may stand anywhere
        // after the command and may be repeated. The price is that such a word cannot be an
        // argument: "search BOOK -q" is left with one argument and ends as a usage error.
        const auto TakeOption = [&Arguments](std::initializer_list<const char*> Spellings) {
            qsizetype Taken = 0;
            for (const char* Spelling : Spellings)
                Taken += Arguments.removeAll(QLatin1String(Spelling));
            return Taken > 0;
        };
        Output.Quiet = TakeOption({"--quiet", "-q"});
        Output.Json = TakeOption({"--json"});
        // An option the command cannot honour is refused, so that a script does not read plain
        // text as JSON.
        if (Output.Json && !Command.Json)
            return Finish(UsageStatus,
                          {QStringLiteral("%1 has no --json; list, verify, contents, keywords and "
                                          "search have it")
                               .arg(Name)});
        // Only the pointers in Output are cleared. Finish writes to Errors directly, so errors
        // still appear under --quiet. A command whose row lacks Json must be ready for a null
        // Output.Out.
        if (Output.Quiet) {
            Output.Warnings = nullptr;
            // What build, extract and append write besides their file only says how it went.
            if (!Command.Json) Output.Out = nullptr;
        }
        // EQbcUsage derives from EQbcError, so its handler must stay first; the other way round,
        // usage errors would end with status 1.
        try {
            return Finish(Command.Run(Arguments, Output));
        } catch (const EQbcUsage& Error) {
            return Finish(UsageStatus, {Error.Message()});
        } catch (const EQbcError& Error) {
            // One exception can carry several lines; they are split so that each gets its own
            // "qbc: " in front.
            return Finish(1, Error.Message().split(u'\n'));
        } catch (const std::exception& Error) {
            // An exception from the library knows nothing of qbc, so the command's name is put
            // before its text, as in "list: ...".
            return Finish(1, {Name + QStringLiteral(": ") + QString::fromLocal8Bit(Error.what())});
        }
    }
    // Reached only when no row matched. Nothing has gone to Out by then, so there is no output for
    // Finish to check.
    Errors << "qbc: unknown command " << Quoted(Name) << "; see qbc --help" << Qt::endl;
    return UsageStatus;
}
