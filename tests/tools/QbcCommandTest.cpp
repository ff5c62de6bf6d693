// The qbc program run as a user runs it: each command's main path, its faults, and the guide.
#include "QbcSupport.h"

#include "book/QBFile.h"
#include "tests/support/BookSurgery.h"
#include "tools/qbcCommon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty array as a file of no bytes, so a caller that
// must tell the two apart has to ask QFileInfo::exists as well.
QByteArray ReadFile(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// ASSERT_TRUE leaves just this function, which it can do because the function returns nothing; the
// calling test records the failure and runs on. Truncate drops what an earlier file of that name
// held, and the QFile going out of scope closes it, so the bytes are there for a qbc started right
// after the call.
void WriteRaw(const QString& Name, const QByteArray& Bytes) {
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

// gtest makes a new fixture object for each test, so a test may change Source, overwrite files in
// Out or damage a copy without another test seeing it. Sources and results lie in two folders: a
// rebuild from Source does not pick up the books made before, and a test can compare Out.Files()
// before and after a run to find leftovers.
class QbcCommand : public ::testing::Test {
protected:
    // The book comes from qbc itself, so the other commands are tested on what build really
    // writes. When the build fails, the fatal assertion makes gtest skip the test body. The file
    // cheat.txt has to lie in the same folder as the book: verify looks there for files linked
    // with "file:" and prints a note for an absent one, which would upset the tests that compare
    // its output whole.
    void SetUp() override {
        WriteSmallBook(Source);
        Out.Write("cheat.txt", "beside the book");
        BookFile = Out.Path("small.qbf");
        const TQbcRun Run = RunQbc({"build", Source.Path(), "-o", BookFile});
        ASSERT_EQ(Run.Exit, 0) << Run.Err.toStdString();
    }

    // A copy of the book, under Name.
    QString CopyOfBook(const QString& Name) {
        // The copy goes into Out like the original, so it has the same neighbours and "file:"
        // links from its pages are found as before. The book at BookFile itself stays good for
        // comparison.
        WriteRaw(Out.Path(Name), ReadFile(BookFile));
        return Out.Path(Name);
    }

    // The book with the first bytes of the entry "sub/next" overwritten.
    QString DamagedBook() {
        // The name is fixed, so a second call in one test writes a fresh copy over the first and
        // damages that. The directory stays readable: list still shows the title of "sub/next",
        // and the other entries can still be extracted. A test thus sees one bad entry in an
        // otherwise usable book.
        const QString Damaged = CopyOfBook("damaged.qbf");
        DamageEntry(Damaged, "sub/next");
        return Damaged;
    }

    TSourceFolder Source;
    TSourceFolder Out;
    // Empty until SetUp has run, so it can serve in the tables inside the test bodies but not in
    // an initializer of the fixture.
    QString BookFile;
};

TEST_F(QbcCommand, HelpAndVersionAnswerAsUsersExpect) {
    const TQbcRun Help = RunQbc({"--help"});
    EXPECT_EQ(Help.Exit, 0);
    for (const char* Text : {"qbc build SRC_DIR -o BOOK", "qbc append BOOK EXE -o OUT",
                             "contents.txt", "|KEYWORDS", "window.dfm"})
        EXPECT_TRUE(Help.Out.contains(Text)) << Text;
    // The long and the short option have to answer alike. The test holds on to the leading "qbc "
    // and leaves the rest of the line open, so a new version number does not break it.
    for (const char* Option : {"--version", "-V"}) {
        const TQbcRun Version = RunQbc({Option});
        EXPECT_EQ(Version.Exit, 0);
        EXPECT_TRUE(Version.Out.startsWith("qbc ")) << Version.Out.toStdString();
    }

    // A command line qbc cannot use is status 2, apart from the failures of a run (1).
    struct {
        // The cases cover no command at all, an unknown one, a missing positional argument, an
        // unknown option, a value out of range and an option that the command does not have.
        // "--charset 256" shows that an option's value is judged as part of the command line: it
        // gives status 2, where a failure while working on x.dfm would give 1.
        QStringList Arguments;
        const char* Message;
    } const Misuse[] = {
        {{}, "usage: qbc COMMAND"},
        {{"bake"}, "unknown command \"bake\""},
        {{"build", Source.Path()}, "usage: qbc build SRC_DIR -o BOOK"},
        {{"cat", BookFile}, "usage: qbc cat BOOK NAME"},
        {{"append", BookFile, "-o", "x"}, "usage: qbc append BOOK EXE -o OUT"},
        {{"list", BookFile, "--nonsense"}, "usage: qbc list BOOK"},
        {{"form2bin", "x.dfm", "-o", "-", "--charset", "256"}, "usage: qbc form2bin"},
        {{"cat", BookFile, "index", "--json"}, "cat has no --json"},
    };
    for (const auto& Case : Misuse) {
        SCOPED_TRACE(Case.Message);
        const TQbcRun Run = RunQbc(Case.Arguments);
        EXPECT_EQ(Run.Exit, 2);
        EXPECT_TRUE(Run.Err.contains(Case.Message)) << Run.Err.toStdString();
        // The message belongs on standard error. Standard output must stay empty, or a script that
        // pipes the result on would take the usage text for data.
        EXPECT_TRUE(Run.Out.isEmpty()) << Run.Out.toStdString();
    }
}

// With --json every result line is one JSON object whose fields hold what the text line holds
// between its tabs, so both forms say the same.
TEST_F(QbcCommand, JsonLinesHoldWhatTheTextLinesHold) {
    using TFields = std::function<QString(const QJsonObject&)>;
    const auto Str = [](const QJsonObject& O, const char* Key) { return O[Key].toString(); };
    // toInteger gives 0 and toString an empty string for a key that is missing or holds another
    // type, so a renamed field comes out as a line that differs from the text, with both lines
    // printed. toInteger reads 64 bits, enough for the positions and sizes of a book.
    const auto Num = [](const QJsonObject& O, const char* Key) {
        return QString::number(O[Key].toInteger());
    };
    const struct {
        QStringList Arguments;
        TFields TextOf; // the text line the object stands for
    } Cases[] = {
        {{"list", BookFile},
         [&](const QJsonObject& O) {
             return QStringList{Str(O, "name"), Str(O, "title"), Num(O, "position"), Num(O, "size")}
                 .join('\t');
         }},
        {{"contents", BookFile},
         [&](const QJsonObject& O) {
             // The text form shows the depth by indenting, the JSON form by a number that counts
             // from 0. An object with level 2, caption "Contents", topic "contents-page" and image
             // 11 becomes 2 * 4 = 8 spaces, the caption, a TAB, the topic, a TAB and 11.
             return QString(int(O["level"].toInteger()) * 4, ' ') + Str(O, "caption") + '\t' +
                    Str(O, "topic") + '\t' + Num(O, "image");
         }},
        {{"keywords", BookFile},
         [&](const QJsonObject& O) { return Str(O, "keyword") + '\t' + Num(O, "line"); }},
        {{"search", BookFile, "next"},
         [&](const QJsonObject& O) { return Str(O, "title") + '\t' + Str(O, "name"); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.first().toStdString());
        const TQbcRun Text = RunQbc(Case.Arguments);
        // The same arguments with the option added at the end, so the two runs differ in nothing
        // but the form of their output and can be compared line by line.
        const TQbcRun Json = RunQbc(Case.Arguments + QStringList{"--json"});
        ASSERT_EQ(Json.Exit, 0) << Json.Err.toStdString();
        const QStringList TextLines = QString::fromUtf8(Text.Out).split('\n', Qt::SkipEmptyParts);
        // Empty parts are kept here, unlike in the text lines above. Three objects with a newline
        // after each split into four parts, the last one empty. A count of one more than the text
        // lines therefore also proves that the last line is ended and that no blank line stands
        // between the objects.
        const QList<QByteArray> JsonLines = Json.Out.split('\n');
        // Without this check a command that printed nothing in both forms would pass, since the
        // loop below would have nothing to compare.
        ASSERT_FALSE(TextLines.isEmpty());
        ASSERT_EQ(JsonLines.size(), TextLines.size() + 1); // and the last newline
        for (qsizetype I = 0; I < TextLines.size(); ++I) {
            QJsonParseError Error;
            // Each line is parsed by itself. An object spread over several lines would fail here,
            // and a program that reads the output line by line relies on that not happening.
            const QJsonDocument Line = QJsonDocument::fromJson(JsonLines[I], &Error);
            ASSERT_TRUE(Line.isObject()) << JsonLines[I].toStdString();
            EXPECT_EQ(Case.TextOf(Line.object()), TextLines[I]);
        }
    }

    // verify: its problems, then always its verdict.
    const TQbcRun Good = RunQbc({"verify", BookFile, "--json"});
    EXPECT_EQ(Good.Exit, 0);
    // The whole output is parsed as one document. A good book gives the verdict and nothing else;
    // a second line would make the parse fail, and the empty object that results would not hold
    // "ok" as true.
    const QJsonObject Verdict = QJsonDocument::fromJson(Good.Out.trimmed()).object();
    EXPECT_EQ(Verdict["ok"], true);
    EXPECT_EQ(Verdict["problems"], 0);
    EXPECT_GT(Verdict["entries"].toInteger(), 0);
    const QString Damaged = DamagedBook();
    const TQbcRun Bad = RunQbc({"verify", Damaged, "--json"});
    EXPECT_EQ(Bad.Exit, 1);
    const QList<QByteArray> Lines = Bad.Out.trimmed().split('\n');
    // One problem and the verdict make two lines at least. Checked first, so that Lines.first()
    // and Lines.last() below are sure to be different lines.
    ASSERT_GE(Lines.size(), 2);
    const QJsonObject Problem = QJsonDocument::fromJson(Lines.first()).object();
    EXPECT_EQ(Problem["book"], Damaged);
    EXPECT_EQ(Problem["kind"], "problem");
    EXPECT_FALSE(Problem["text"].toString().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(Lines.last()).object()["ok"], false);
}

// --quiet leaves the results asked for and the errors, and drops what only says how it went.
TEST_F(QbcCommand, QuietLeavesOnlyResultsAndErrors) {
    // A folder of its own with one page whose picture does not exist. Build warns of it and still
    // succeeds, which gives --quiet a warning to drop without a failure in the way.
    TSourceFolder Warned;
    WriteSmallBook(Warned);
    Warned.Write("extra.htm", "<html><head><title>Extra</title></head><body>"
                              "<img src=\"missing.png\"></body></html>\n");
    const QString Book = Out.Path("warned.qbf");
    // The loud run comes first as proof that there is something to silence: a warning on standard
    // error and a report on standard output. Without it, the empty outputs below could also mean
    // that build had nothing to say.
    const TQbcRun Loud = RunQbc({"build", Warned.Path(), "-o", Book});
    ASSERT_EQ(Loud.Exit, 0) << Loud.Err.toStdString();
    ASSERT_TRUE(Loud.Err.contains("warning:")) << Loud.Err.toStdString();
    ASSERT_FALSE(Loud.Out.isEmpty());

    const struct {
        QStringList Arguments;
        int Exit;
        // False for build, verify and extract, whose output on success just reports how the run
        // went; true for list, whose lines are what was asked for. The option is also tried in its
        // long and short form and at different places of the command line.
        bool Out; // results on standard output
    } Cases[] = {
        {{"build", Warned.Path(), "-o", Book, "--quiet"}, 0, false},
        {{"build", Warned.Path(), "-q", "-o", Out.Path("again.qbf")}, 0, false},
        {{"verify", "--quiet", BookFile}, 0, false},
        {{"extract", BookFile, Out.Path("x"), "-q"}, 0, false},
        {{"list", BookFile, "-q"}, 0, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        const TQbcRun Run = RunQbc(Case.Arguments);
        EXPECT_EQ(Run.Exit, Case.Exit);
        EXPECT_TRUE(Run.Err.isEmpty()) << Run.Err.toStdString();
        EXPECT_EQ(!Run.Out.isEmpty(), Case.Out) << Run.Out.toStdString();
    }
    // Silence must not mean that nothing was done: the quiet extraction in the table above has to
    // have written its files.
    EXPECT_TRUE(QFileInfo::exists(Out.Path("x/index")));
    // Problems are results: a quiet verify still tells them, and fails.
    const TQbcRun Bad = RunQbc({"verify", DamagedBook(), "--quiet"});
    EXPECT_EQ(Bad.Exit, 1);
    EXPECT_FALSE(Bad.Out.isEmpty());
}

TEST_F(QbcCommand, ListShowsNameTitlePositionAndSize) {
    const TQbcRun Run = RunQbc({"list", BookFile});
    ASSERT_EQ(Run.Exit, 0) << Run.Err.toStdString();
    // The test reads the book with the book class directly and builds the expected lines from
    // that. Open with 0 reads a book that is there; the tests further down pass -1 to start a new
    // one.
    TQBFile Book;
    ASSERT_TRUE(Book.Open(BookFile, 0));
    const QList<QByteArray> Lines = Run.Out.trimmed().split('\n');
    // Fatal, because the loop indexes Lines by the record number; with fewer lines than records it
    // would read past the end.
    ASSERT_EQ(Lines.size(), Book.Count());
    for (int32_t I = 0; I < Book.Count(); ++I) {
        const TQBFileRecord Record = Book.GetRecord(I);
        const QByteArray Expected = Record.Name + '\t' + Record.Title + '\t' +
                                    QByteArray::number(Record.Position) + '\t' +
                                    QByteArray::number(Book.GetEntryAt(Record.Position).Size());
        EXPECT_EQ(Lines[I], Expected);
    }
    // The leading newline ties "index" to the start of a line, so a longer name that merely ends
    // in "index" does not match. It works because the entry is not the first one listed.
    EXPECT_TRUE(Run.Out.contains("\nindex\tStart\t"));
}

TEST_F(QbcCommand, CatWritesTheEntryBytesWhateverTheCaseOfTheName) {
    TQBFile Book;
    ASSERT_TRUE(Book.Open(BookFile, 0));
    // The names of entries are found without regard to case: "SUB/NEXT" gives the bytes of
    // "sub/next", and "|toc" those of the entry stored as "|TOC". The bytes are compared whole, so
    // cat may neither add a newline nor convert the binary picture.
    for (const char* Name : {"sub/next", "SUB/NEXT", "pic.gif", "|toc"}) {
        SCOPED_TRACE(Name);
        const TQbcRun Run = RunQbc({"cat", BookFile, Name});
        EXPECT_EQ(Run.Exit, 0);
        EXPECT_EQ(Run.Out, Book.GetEntry(Name).Bytes());
    }
    // The entry is called "sub/next", without the extension of its source file. Asking by the file
    // name is a miss and fails; cat does not cut the extension to be helpful.
    const TQbcRun Missing = RunQbc({"cat", BookFile, "sub/next.htm"});
    EXPECT_EQ(Missing.Exit, 1);
    EXPECT_TRUE(Missing.Err.contains("no entry \"sub/next.htm\"")) << Missing.Err.toStdString();
}

TEST_F(QbcCommand, EveryReadingCommandRefusesFilesThatAreNoBook) {
    QDir().mkpath(Out.Path("folder.qbf"));
    WriteRaw(Out.Path("short"), "QBF");
    // Long enough to get past the check that refuses the three bytes above as too short, so here
    // it is the content that gives the file away.
    WriteRaw(Out.Path("text"), QByteArray(400, 'x'));
    QByteArray Broken = ReadFile(BookFile);
    Broken[Broken.size() - 11] = char(0x7F); // directory position far behind the end
    WriteRaw(Out.Path("broken.qbf"), Broken);
    struct {
        QString File;
        const char* Message;
    } const Files[] = {
        {Out.Path("missing.qbf"), "no such file"},
        {Out.Path("folder.qbf"), "is a folder, not a file"},
        {QStringLiteral("/dev/null"), "is not a regular file"},
        {Out.Path("short"), "too short to be a book"},
        {Out.Path("text"), "not a book"},
        {Out.Path("broken.qbf"), "directory"},
    };
    for (const auto& File : Files) {
        // Six files times five commands, thirty runs in all. The file under test stands in the
        // place of the book each time; for append the good book serves as the program, so the
        // refusal can come from nothing but the first argument.
        for (const QStringList& Arguments :
             {QStringList{"list", File.File}, QStringList{"cat", File.File, "index"},
              QStringList{"extract", File.File, Out.Path("x")}, QStringList{"verify", File.File},
              QStringList{"append", File.File, BookFile, "-o", Out.Path("y")}}) {
            SCOPED_TRACE((Arguments.join(' ')).toStdString());
            const TQbcRun Run = RunQbc(Arguments);
            EXPECT_FALSE(Run.Crashed);
            EXPECT_EQ(Run.Exit, 1);
            // verify prints its findings as results on standard output, while the other commands
            // put their errors on standard error. Joining the two lets one check serve them all.
            const QByteArray Said = Run.Err + Run.Out;
            EXPECT_TRUE(Said.contains(File.File.toUtf8())) << Said.toStdString();
            EXPECT_TRUE(Said.contains(File.Message)) << Said.toStdString();
        }
    }
    // append is refused before it has an output to show: not one of the six files may leave a "y"
    // behind.
    EXPECT_FALSE(QFileInfo::exists(Out.Path("y")));
}

// "-" reads the book from standard input, redirected from a file or through a pipe, which no
// reading backwards from the end can do: every command that reads a book answers as it does for
// the file, and a pipe that holds no book is told as a file that holds none.
TEST_F(QbcCommand, ABookFromStandardInputReadsAsTheFile) {
    // sh takes the argument after the script as $0 and the rest as "$@", so qbc is "$0" and its
    // arguments pass through without being quoted again. The input's path goes through the
    // environment for the same reason: spaces or quotes in it cannot break the script. With the
    // redirection, exec puts qbc in the shell's place; with the pipe, qbc is the last command.
    // Either way the exit status is qbc's.
    const auto FromInput = [](const QString& File, bool Pipe, const QStringList& Arguments) {
        TProcessSetup Setup;
        Setup.Environment << "QBC_INPUT=" + File;
        const QString Script = Pipe ? QStringLiteral("cat \"$QBC_INPUT\" | \"$0\" \"$@\"")
                                    : QStringLiteral("exec \"$0\" \"$@\" < \"$QBC_INPUT\"");
        return RunProcess("/bin/sh", QStringList{"-c", Script, QbcProgram()} + Arguments, 60000,
                          Setup);
    };
    const QStringList Commands[] = {
        {"list", "-"},     {"cat", "-", "index"},   {"contents", "-"},
        {"keywords", "-"}, {"search", "-", "next"}, {"list", "-", "--json"},
    };
    for (const bool Pipe : {false, true}) {
        SCOPED_TRACE(Pipe ? "a pipe" : "a redirected file");
        for (const QStringList& Arguments : Commands) {
            SCOPED_TRACE(Arguments.join(' ').toStdString());
            QStringList OfFile = Arguments;
            // The book stands second in each of these commands, so {"cat", "-", "index"} becomes
            // {"cat", BookFile, "index"}. A new command in the list must keep to that order.
            OfFile[1] = BookFile;
            const TQbcRun Expected = RunQbc(OfFile);
            ASSERT_EQ(Expected.Exit, 0) << Expected.Err.toStdString();
            const TQbcRun Run = FromInput(BookFile, Pipe, Arguments);
            EXPECT_EQ(Run.Exit, 0) << Run.Err.toStdString();
            EXPECT_EQ(Run.Out, Expected.Out);
        }
        // Tested apart from the list above because its text names the book it read: "standard
        // input" here, a path there, so the two outputs cannot be equal.
        const TQbcRun Verify = FromInput(BookFile, Pipe, {"verify", "-"});
        EXPECT_EQ(Verify.Exit, 0) << Verify.Out.toStdString() << Verify.Err.toStdString();
        EXPECT_TRUE(Verify.Out.startsWith("standard input: ok,")) << Verify.Out.toStdString();

        // A folder for each way of reading. With a shared one, the second round would find the
        // first round's files and could pass on those.
        const QString Folder = Out.Path(Pipe ? "piped" : "redirected");
        const TQbcRun Extract = FromInput(BookFile, Pipe, {"extract", "-", Folder});
        EXPECT_EQ(Extract.Exit, 0) << Extract.Err.toStdString();
        EXPECT_EQ(ReadFile(Folder + "/index"), RunQbc({"cat", BookFile, "index"}).Out);

        const QString Appended = Out.Path(Pipe ? "piped.run" : "redirected.run");
        // The book file also serves as the program to be copied in front, which shows that append
        // does not ask for an executable there. The result then holds the same bytes twice over,
        // and list must read the directory of the appended book.
        const TQbcRun Append = FromInput(BookFile, Pipe, {"append", "-", BookFile, "-o", Appended});
        EXPECT_EQ(Append.Exit, 0) << Append.Err.toStdString();
        // Every entry behind the program, each further on by the program's length.
        EXPECT_EQ(RunQbc({"list", Appended}).Out.count('\n'),
                  RunQbc({"list", BookFile}).Out.count('\n'));

        // What is no book says the same as the file does, naming standard input.
        WriteRaw(Out.Path("text"), QByteArray(400, 'x'));
        for (const char* Input : {"text", "empty"}) {
            SCOPED_TRACE(Input);
            // Passing {} writes a file of no bytes. Through the pipe this is an input that ends at
            // once, which must be refused like a file that is too short.
            if (QByteArray(Input) == "empty") WriteRaw(Out.Path("empty"), {});
            const TQbcRun OfFile = RunQbc({"list", Out.Path(Input)});
            const TQbcRun Run = FromInput(Out.Path(Input), Pipe, {"list", "-"});
            EXPECT_EQ(Run.Exit, 1);
            // The expected message is the one for the file with its path replaced: "<path>: not a
            // book" turns into "standard input: not a book". The wording is thus compared between
            // the two runs and not written down a second time here.
            EXPECT_EQ(
                Run.Err,
                QString::fromUtf8(OfFile.Err).replace(Out.Path(Input), "standard input").toUtf8());
        }
    }
}

// Standard input or output closed by the caller, and an input that never ends: each a failure
// that says so, the book a build writes whole and no more, never a read of some file of qbc's
// own or a result written where a file of its own took the closed one's place.
TEST_F(QbcCommand, AClosedOrEndlessStandardInputOrOutputFailsTheRun) {
    // The same sources are built twice: Built with a working output for comparison, Shut later
    // with standard output closed. The two books must end up equal byte by byte.
    const QString Built = Out.Path("built.qbf"), Shut = Out.Path("shut.qbf");
    ASSERT_EQ(RunQbc({"build", Source.Path(), "-o", Built}).Exit, 0);
    // form2bin needs a form as text, so one is made from the window of the sources. The case with
    // the closed output then fails for its output and not for its input.
    const QString Form = Out.Path("window.txt");
    ASSERT_EQ(RunQbc({"bin2form", Source.Path("window.bin"), "-o", Form}).Exit, 0);
    const struct {
        const char* What;
        // How the shell starts qbc ("$@"): its redirections.
        const char* Script;
        QStringList Arguments;
        const char* Says;
    } Cases[] = {
        {"a book from a closed input",
         "exec \"$0\" \"$@\" <&-",
         {"list", "-"},
         "qbc: standard input: closed\n"},
        {"a page from a closed input",
         "exec \"$0\" \"$@\" <&-",
         {"cat", "-", "index"},
         "qbc: standard input: closed\n"},
        {"a form from a closed input",
         "exec \"$0\" \"$@\" <&-",
         {"form2bin", "-", "-o", Out.Path("form.bin")},
         "qbc: standard input: closed\n"},
        {"a list to a closed output",
         "exec \"$0\" \"$@\" >&-",
         {"list", BookFile},
         "qbc: standard output: closed\n"},
        {"a form to a closed output",
         "exec \"$0\" \"$@\" >&-",
         {"form2bin", Form, "-o", "-"},
         "qbc: standard output: closed\n"},
        {"a build with its output closed",
         "exec \"$0\" \"$@\" >&-",
         {"build", Source.Path(), "-o", Shut},
         "qbc: standard output: closed\n"},
        // Bounded by what a book can hold; the stream is cut a little beyond that, so that
        // qbc reading on would not take the machine's memory.
        {"a form from an endless input",
         "yes | head -c 2200000000 | \"$0\" \"$@\"",
         {"form2bin", "-", "-o", Out.Path("endless.bin")},
         "qbc: standard input: more than 2147483647 bytes, longer than any book can be\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TQbcRun Run = RunProcess(
            "/bin/sh",
            QStringList{"-c", QString::fromLatin1(Case.Script), QbcProgram()} + Case.Arguments,
            120000, TProcessSetup{});
        EXPECT_FALSE(Run.Crashed);
        EXPECT_EQ(Run.Exit, 1);
        // The end of the message is compared, which leaves room for lines that come before it,
        // such as what build tells about the sources.
        EXPECT_TRUE(Run.Err.endsWith(Case.Says)) << Run.Err.toStdString();
    }
    // The failure of the build lies in its report, which had nowhere to go. The book had been
    // written by then and has to be complete, although the status is 1.
    EXPECT_EQ(ReadFile(Shut), ReadFile(Built)) << "the book whole, and nothing written into it";
    EXPECT_FALSE(QFileInfo::exists(Out.Path("form.bin")));
    EXPECT_FALSE(QFileInfo::exists(Out.Path("endless.bin")));
}

TEST_F(QbcCommand, VerifyPassesAGoodBookAndReportsEveryProblemOfABadOne) {
    const TQbcRun Good = RunQbc({"verify", BookFile});
    EXPECT_EQ(Good.Exit, 0) << Good.Out.toStdString();
    EXPECT_TRUE(Good.Out.contains(": ok, ")) << Good.Out.toStdString();

    // The page links to a file that nobody put beside the book. That can still be mended when the
    // book is shipped, so verify gives a note and status 0, and the verdict stays "ok".
    Source.Write("far.htm", "<html><title>Far</title><a href=\"file:far.txt\">far</a></html>");
    const QString Far = Out.Path("far.qbf");
    ASSERT_EQ(RunQbc({"build", Source.Path(), "-o", Far}).Exit, 0);
    const TQbcRun Note = RunQbc({"verify", Far});
    EXPECT_EQ(Note.Exit, 0);
    EXPECT_EQ(Note.Out.toStdString(),
              (Far +
               ": note: page \"far\", line 1: the file \"far.txt\" is not beside "
               "the book; ship it there\n" +
               Far + ": ok, 9 entries\n")
                  .toStdString());

    Source.Write("sub/next.htm", "<html><head><title>Next</title></head><body>\n"
                                 "<a href=\"gone.htm\">gone</a>\n"
                                 "<img src=\"nothing.png\"> <a href=\"file:cheat.txt\">ok</a>\n"
                                 "<a href=\"file:absent.txt\">absent</a>\n"
                                 "</body></html>\n");
    const QString Bad = Out.Path("bad.qbf");
    ASSERT_EQ(RunQbc({"build", Source.Path(), "-o", Bad}).Exit, 0);
    const TQbcRun Run = RunQbc({"verify", Bad});
    // A reference that names nothing is kept as written by build with a warning, and the reader
    // opens the book: verify warns of it as well, and passes the book.
    EXPECT_EQ(Run.Exit, 0);
    // Problems first, then warnings, then notes, as build tells them.
    const QString Expected =
        Bad + ": warning: page \"sub/next\", line 2: the link \"gone.htm\" names no entry\n" + Bad +
        ": warning: page \"sub/next\", line 3: the src \"nothing.png\" of <img> names no "
        "entry\n" +
        Bad +
        ": note: page \"far\", line 1: the file \"far.txt\" is not beside the book; ship "
        "it there\n" +
        Bad +
        ": note: page \"sub/next\", line 4: the file \"absent.txt\" is not beside the book; ship "
        "it there\n" +
        Bad + ": ok, 9 entries\n";
    // Compared whole, so an extra line, a missing one or a changed order fails. The warnings for
    // "sub/next" come before the note for "far", although "far" is first by name: the kind of
    // message decides before the page does.
    EXPECT_EQ(Run.Out.toStdString(), Expected.toStdString());
}

TEST_F(QbcCommand, VerifyTellsTheSameProblemInManyPlacesOnceAsBuildDoes) {
    // Pages that name one missing page, picture and file beside the book, in many places.
    for (const char* Page : {"a1.htm", "a2.htm", "a3.htm", "a4.htm", "a5.htm"})
        Source.Write(Page, "<html><title>A</title>\n<a href=\"gone.htm\">x</a>\n"
                           "<a href=\"gone.htm#part\">x</a> <img src=\"nothing.png\">\n"
                           "<a href=\"file:absent.txt\">absent</a></html>");
    // A reference that is missing in one place keeps the full sentence with page, line and tag;
    // the short form with a count is for those found in several places.
    Source.Write("b.htm", "<html><title>B</title>\n<img src=\"once.png\"></html>");
    const QString Bad = Out.Path("bad.qbf");
    const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Bad});
    ASSERT_EQ(Build.Exit, 0);
    // Build warns of the same references in the sources; both pass the book.
    EXPECT_TRUE(Build.Err.contains("warning: " + Source.Path().toUtf8() +
                                   ": 10 references to the missing \"gone.htm\" stay as written"))
        << Build.Err.toStdString();
    const TQbcRun Run = RunQbc({"verify", Bad});
    EXPECT_EQ(Run.Exit, 0);
    // Five pages with two links each make the 10 links to "gone.htm": the one with "#part" counts
    // for the same target. Three places are named and the rest counted, so 10 gives "and 7 more"
    // and the 5 pictures give "and 2 more". The small book has 8 entries, and the six new pages
    // bring it to 14.
    const QStringList Expected = {
        Bad + ": warning: 10 links to \"gone.htm\" name no entry: a1:2, a1:3, a2:2 and 7 more",
        Bad + ": warning: 5 <img src> references to \"nothing.png\" name no entry: a1:3, a2:3, "
              "a3:3 and 2 more",
        Bad + ": warning: page \"b\", line 2: the src \"once.png\" of <img> names no entry",
        Bad + ": note: 5 links to the file \"absent.txt\", which is not beside the book; ship it "
              "there: a1:4, a2:4, a3:4 and 2 more",
        Bad + ": ok, 14 entries",
    };
    EXPECT_EQ(QString::fromUtf8(Run.Out).split(u'\n', Qt::SkipEmptyParts), Expected)
        << Run.Out.toStdString();
}

TEST_F(QbcCommand, VerifyFindsDamageInsideTheBook) {
    const QString Damaged = DamagedBook();

    // A book written elsewhere: out of order, a contents record naming nothing, a keyword line
    // whose last topic has no TAB, a style sheet importing a name from its own folder, which the
    // reader asks for as it is written, and no window template.
    {
        // The inner scope closes the book and ends the object before qbc opens the same file.
        TQBFile Other;
        ASSERT_TRUE(Other.Open(Out.Path("other.qbf"), -1));
        // The length of 25 is needed because the text holds zero bytes: without it the array would
        // end at the first of them, after a single byte.
        QByteArray Toc("\x01\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0A\x04\0\0\0none", 25);
        Other.AddEntry("|TOC", "", Toc);
        // A well-formed line has a TAB after its last topic too, as in "k\tpage\t\r\n". Here
        // "lost" runs straight into the line end.
        Other.AddEntry("|KEYWORDS", "", "k\tpage\tlost\r\n");
        Other.AddEntry("page", "Page", "<html></html>");
        Other.AddEntry("css/a.css", "", "p{}\n@import url(\"b.css\");\n");
        Other.AddEntry("css/b.css", "", "p{}");
        Other.Close();
    }
    struct {
        QString File;
        QStringList Lines;
    } const Cases[] = {
        {Damaged, {"entry \"sub/next\" at "}},
        {Out.Path("other.qbf"),
         {"no window template", "|TOC: record 1 (\"A\"): the topic \"none\" is no entry",
          "|KEYWORDS: line 1: \"lost\" has no TAB after it",
          "style sheet \"css/a.css\", line 2: the url \"b.css\" names no entry"}},
    };
    for (const auto& Case : Cases) {
        const TQbcRun Run = RunQbc({"verify", Case.File});
        EXPECT_EQ(Run.Exit, 1);
        // The listed texts must occur, and others may stand beside them. The entry message is cut
        // after "at " because the position that follows depends on how the book was packed.
        for (const QString& Line : Case.Lines)
            EXPECT_TRUE(Run.Out.contains(Line.toUtf8())) << Run.Out.toStdString();
    }
}

TEST_F(QbcCommand, ReadingCommandsSayThatAnEntryIsDamaged) {
    const QString Damaged = DamagedBook();
    // Three commands meet the same damage in three ways. cat was asked for that one entry, so it
    // fails and prints none of its bytes. list can still answer from the directory: it puts
    // "damaged" where the size would be and succeeds. extract leaves the entry out, writes the
    // others and fails at the end.
    const TQbcRun Cat = RunQbc({"cat", Damaged, "sub/next"});
    EXPECT_EQ(Cat.Exit, 1);
    EXPECT_TRUE(Cat.Err.contains("entry \"sub/next\" at ")) << Cat.Err.toStdString();
    EXPECT_TRUE(Cat.Out.isEmpty());

    const TQbcRun List = RunQbc({"list", Damaged});
    EXPECT_EQ(List.Exit, 0);
    EXPECT_TRUE(List.Out.contains("\nsub/next\tNext\t")) << List.Out.toStdString();
    EXPECT_TRUE(List.Out.contains("\tdamaged\n")) << List.Out.toStdString();

    const TQbcRun Extract = RunQbc({"extract", Damaged, Out.Path("x")});
    EXPECT_EQ(Extract.Exit, 1);
    EXPECT_TRUE(Extract.Err.contains("not extracted")) << Extract.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out.Path("x/sub/next")));
    // The picture is sound and must be written in full although another entry could not be.
    EXPECT_EQ(ReadFile(Out.Path("x/pic.gif")), "GIF89a-not-really");
}

TEST_F(QbcCommand, ExtractWritesEveryEntryBelowTheFolder) {
    const QString Dir = Out.Path("files");
    const TQbcRun Run = RunQbc({"extract", BookFile, Dir});
    ASSERT_EQ(Run.Exit, 0) << Run.Err.toStdString();
    EXPECT_EQ(ReadFile(Dir + "/pic.gif"), "GIF89a-not-really");
    // The page is written as it stands in the book, with the link naming the topic "index" and not
    // the source file it came from.
    EXPECT_TRUE(ReadFile(Dir + "/sub/next").contains("href=\"index\""));
    // The book's own tables are entries like the rest, and the bar in front of their names stays
    // in the file name.
    EXPECT_TRUE(QFileInfo::exists(Dir + "/|TOC"));

    // The target exists but is a file, here the book itself. It has to be refused before anything
    // is written, or the extraction would damage what it reads from.
    const TQbcRun IntoFile = RunQbc({"extract", BookFile, BookFile});
    EXPECT_EQ(IntoFile.Exit, 1);
    EXPECT_TRUE(IntoFile.Err.contains(BookFile.toUtf8() + ": is a file, not a folder"))
        << IntoFile.Err.toStdString();
}

TEST_F(QbcCommand, ExtractRefusesNamesThatLeaveTheFolder) {
    const QString Evil = Out.Path("evil.qbf");
    {
        TQBFile Book;
        ASSERT_TRUE(Book.Open(Evil, -1));
        // Parent folders at the start and in the middle of a name, an absolute path, a drive
        // letter and backslashes, which are refused although they are ordinary characters here.
        // "link/through" is harmless as text and leads out through a link on the disk. "inner/ok"
        // is a good name, and the control character in the last one can be replaced. The bytes of
        // each entry are its own name, so a written file tells which entry it came from.
        for (const char* Name : {"../escaped", "/tmp/absolute", "a/../../up", "c:\\windows",
                                 "dir\\..\\..\\back", "inner/ok", "link/through", "ctrl\x01name"})
            Book.AddEntry(Name, "", Name);
        Book.Close();
    }
    TSourceFolder Outside;
    // The target lies two levels below Out on purpose. A name that climbed out of it, such as
    // "../escaped", would land in "deep", still inside Out, where the search through Out.Files()
    // below would find it.
    const QString Dir = Out.Path("deep/target");
    QDir().mkpath(Dir);
    // The link stands in the target before qbc runs. Writing "link/through" by simply joining the
    // paths would create a file in Outside, which must still be empty at the end.
    ASSERT_TRUE(QFile::link(Outside.Path(), Dir + "/link"));

    const TQbcRun Run = RunQbc({"extract", Evil, Dir});
    EXPECT_FALSE(Run.Crashed);
    EXPECT_EQ(Run.Exit, 1);
    for (const char* Name : {"\"../escaped\"", "\"/tmp/absolute\"", "\"a/../../up\"",
                             "\"c:\\windows\"", "\"dir\\..\\..\\back\"", "\"link/through\""})
        EXPECT_TRUE(Run.Err.contains(Name)) << Name << "\n" << Run.Err.toStdString();
    EXPECT_EQ(ReadFile(Dir + "/inner/ok"), "inner/ok");
    // The control character becomes "_" in the file name, while the bytes of the entry keep it.
    EXPECT_EQ(ReadFile(Dir + "/ctrl_name"), "ctrl\x01name");
    EXPECT_TRUE(Outside.Files().isEmpty());
    EXPECT_EQ(Out.Files().filter("escaped").size() + Out.Files().filter("up").size(), 0);
    EXPECT_FALSE(QFileInfo::exists("/tmp/absolute"));
}

TEST_F(QbcCommand, ExtractWritesAStreamThatEntriesShareOnlyOnce) {
    // A hostile directory: many names at the position of one large stream, and streams that
    // start inside another one (a stored block that holds a whole stream). Each stream is written
    // once, under the first of its names; the others are refused.
    const QByteArray Inner = DeflateWithWriter("inner bytes");
    // Builds a stored block of the deflate format: one byte with the final flag in its lowest bit,
    // the length in two bytes with the low one first, the same length with its bits inverted, then
    // the bytes as they are. A length of 19 gives 13 00 EC FF in hex. The length has 16 bits, so a
    // block holds 65535 bytes at most.
    const auto StoredBlock = [](const QByteArray& Bytes, bool Final) {
        const auto Size = uint16_t(Bytes.size());
        QByteArray Block;
        Block += char(Final ? 1 : 0);
        Block += char(Size & 0xFF), Block += char(Size >> 8);
        Block += char(~Size & 0xFF), Block += char((~Size >> 8) & 0xFF);
        return Block + Bytes;
    };
    // The five bytes in front of the data, without the data. Written as an entry of its own, this
    // header promises as many bytes as Inner has, and they are supplied by the entry that follows
    // it in the file.
    const QByteArray Header = StoredBlock(Inner, false).left(5);
    struct {
        const char* Name;
        QStringList First;   // written, with the stream's bytes
        QStringList Refused; // "shares its data with" the entry in First
    } const Cases[] = {
        {"one stream, many names", {"a-big"}, {}},
        {"the outer stream first", {"a-outer"}, {"b-inner"}},
        {"the inner stream first", {"a-inner"}, {"b-outer"}},
    };
    const QByteArray Large(256 * 1024, 'z');
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QString Hostile = Out.Path("hostile.qbf");
        QFile::remove(Hostile);
        QStringList Refused = Case.Refused;
        {
            TQBFile Book;
            ASSERT_TRUE(Book.Open(Hostile, -1));
            if (Case.Refused.isEmpty()) {
                // Names recorded without bytes of their own start where the next stream does.
                for (int I = 0; I < 200; ++I) {
                    // An entry without bytes does not move the end of the file on, so n0 to n199
                    // and then "a-big" are all recorded at one position. "a-big" is added last and
                    // still is the one written, since extract goes by the order of the names and
                    // not by the order of adding.
                    const QByteArray Name = "n" + QByteArray::number(I);
                    Book.AddDeflatedEntry(Name, "", {});
                    Refused << QString::fromLatin1(Name);
                }
                Book.AddEntry("a-big", "", Large);
            } else {
                // The bytes lie in the file in the same order in both cases, the header first and
                // the inner stream five bytes behind it. Just the names change, and with them
                // which of the two extract comes to first: "a-" is before "b-".
                const bool OuterFirst = Case.First[0] == u"a-outer";
                Book.AddDeflatedEntry(OuterFirst ? "a-outer" : "b-outer", "", Header);
                // Completes both streams at once. Read from the header, the data is one stored
                // block whose content is Inner, ended by the empty final block. Read from here, it
                // is Inner itself, which unpacks to "inner bytes"; the final block behind it
                // belongs to the outer stream.
                Book.AddDeflatedEntry(OuterFirst ? "b-inner" : "a-inner", "",
                                      Inner + StoredBlock({}, true));
            }
            Book.Close();
        }
        const QString Dir = Out.Path("x");
        // The three cases use the same book and folder names, so what the case before left has to
        // go first, or its files would be counted as written by this one.
        QDir(Dir).removeRecursively();
        const TQbcRun Run = RunQbc({"extract", Hostile, Dir});
        EXPECT_EQ(Run.Exit, 1);
        // Hidden files are listed as well, so a temporary file left behind would show up as an
        // extra name.
        const QStringList Files =
            QDir(Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(Files, Case.First) << Files.size() << " files";
        const QByteArray Written = ReadFile(Dir + u'/' + Case.First[0]);
        // The outer stream unpacks to the packed form of the inner one, which is Inner byte for
        // byte. The inner stream unpacks once more, to the plain text.
        EXPECT_EQ(Written, Case.Refused.isEmpty()        ? Large
                           : Case.First[0] == u"a-outer" ? Inner
                                                         : QByteArray("inner bytes"));
        // Collects the names that got no message, so a failure lists them together and does not
        // report two hundred times. The count of lines below then rules out extra messages: 200
        // lines in the first case, one in each of the others.
        QStringList Untold;
        for (const QString& Name : Refused)
            if (!Run.Err.contains(("the entry \"" + Name + "\" shares its data with the entry \"" +
                                   Case.First[0] + "\"; not extracted")
                                      .toUtf8()))
                Untold << Name;
        EXPECT_EQ(Untold, QStringList()) << Run.Err.left(2000).toStdString();
        EXPECT_EQ(Run.Err.count('\n'), Refused.size());
    }
}

TEST_F(QbcCommand, ExtractTellsEveryRefusalAndLeavesNoEmptyFolder) {
    const QString Awkward = Out.Path("awkward.qbf");
    const QByteArray LongName(10000, 'n');
    QByteArray DeepPath;
    // 3000 times "d/" and "file" make a path of 6004 characters. Its parts are short, but the
    // whole is longer than the system takes, while the 10000 characters of LongName are too many
    // for a single name. Both give the same system message by different ways.
    for (int I = 0; I < 3000; ++I)
        DeepPath += "d/";
    DeepPath += "file";
    {
        TQBFile Book;
        ASSERT_TRUE(Book.Open(Awkward, -1));
        for (const QByteArray& Name : {QByteArray("../up"), QByteArray("a"), DeepPath, LongName,
                                       QByteArray("sub/b"), QByteArray("z")})
            Book.AddEntry(Name, "", "bytes of " + Name.left(5));
        Book.Close();
    }
    const QString Dir = Out.Path("x");
    const TQbcRun Run = RunQbc({"extract", Awkward, Dir});
    EXPECT_FALSE(Run.Crashed);
    EXPECT_EQ(Run.Exit, 1);
    const QList<QByteArray> Lines = Run.Err.trimmed().split('\n');
    // Six entries, three refusals. The names that can be written, "a", "sub/b" and "z", partly
    // come after the refused ones, which shows that a refusal does not end the run.
    ASSERT_EQ(Lines.size(), 3) << Run.Err.left(3000).toStdString();
    EXPECT_TRUE(Lines[0].contains("the entry \"../up\" would leave the folder")) << Lines[0].data();
    for (const QByteArray& Line : {Lines[1], Lines[2]}) {
        EXPECT_TRUE(Line.endsWith(": File name too long; not extracted")) << Line.left(300).data();
        // The names have 6004 and 10000 characters, so a limit of 400 for the line holds only if
        // the message shows no more than the start of them.
        EXPECT_LT(Line.size(), 400) << "a hostile name is cut in the message";
    }
    EXPECT_TRUE(Lines[1].contains("\"d/d/d/")) << Lines[1].left(300).data();
    EXPECT_TRUE(Lines[2].contains("\"nnnnn")) << Lines[2].left(300).data();
    // Standard output lists what was written, in the order of the writing, and has no line for a
    // refused entry.
    EXPECT_EQ(Run.Out, "a\nsub/b\nz\n");
    EXPECT_EQ(ReadFile(Dir + "/z"), "bytes of z");
    EXPECT_EQ(ReadFile(Dir + "/sub/b"), "bytes of sub/b");
    EXPECT_EQ(QDir(Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"a", "sub", "z"}))
        << "the folders made for the deep path are taken away again";
}

TEST_F(QbcCommand, AFailedWriteLeavesTheOldOutputAndNoStrayFiles) {
    // An incompressible picture makes every output larger than the limit below.
    QByteArray Noise(300 * 1024, '\0');
    // The fixed seed gives the same bytes in every run. fillRange counts in units of 32 bits,
    // hence the size divided by 4; the size has to be a multiple of 4 for the last bytes to be
    // filled as well.
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(Noise.data()), Noise.size() / 4);
    Source.Write("noise.bin", Noise);
    // Built without the limit, because append and extract need a whole book to read from before
    // they fail in writing.
    const QString Big = Out.Path("big.qbf");
    ASSERT_EQ(RunQbc({"build", Source.Path(), "-o", Big}).Exit, 0);
    // The literal is in two pieces because E and F are hex digits: written in one, the escape
    // would go on with the E of "ELF".
    WriteRaw(Out.Path("viewer"), "\x7F"
                                 "ELF program");
    Out.Write("files/noise.bin", "old");
    Out.Write("old.out", "old");

    struct {
        QStringList Arguments;
        QString Target;
    } const Cases[] = {
        {{"build", Source.Path(), "-o", Out.Path("old.out")}, Out.Path("old.out")},
        {{"append", Big, Out.Path("viewer"), "-o", Out.Path("old.out")}, Out.Path("old.out")},
        {{"extract", Big, Out.Path("files")}, Out.Path("files/noise.bin")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        // Taken anew for each case, so it includes what earlier ones left in Out and the
        // comparison shows just the change made by this run.
        const QStringList Before = Out.Files();
        // With 64 KiB allowed per file, the 300 KiB of noise cannot be written whole. The write
        // fails part-way, when the output has been begun but must not yet have replaced the old
        // one.
        const TQbcRun Run = RunQbcWithFileLimit(Case.Arguments, 64 * 1024);
        EXPECT_FALSE(Run.Crashed);
        EXPECT_EQ(Run.Exit, 1);
        // The system's own reason; a write that stops part-way tells none through QFile.
        EXPECT_TRUE(Run.Err.contains("cannot write: File too large")) << Run.Err.toStdString();
        EXPECT_FALSE(Run.Err.contains("Unknown error")) << Run.Err.toStdString();
        // The comparison stands inside EXPECT_TRUE so that a failure prints the short message and
        // not the 300 KiB of noise.
        EXPECT_TRUE(ReadFile(Case.Target) == "old") << "the old output was replaced";
        QStringList After = Out.Files();
        // extract may finish the small entries before the large one fails.
        After.removeIf(
            [](const QString& F) { return F.startsWith(u"files/") && F != u"files/noise.bin"; });
        EXPECT_EQ(After, Before);
    }
}

TEST_F(QbcCommand, AFullDiskIsToldInTheSystemsWordsAndLeavesNothingHalfWritten) {
    TSmallDisk Disk(64);
    // Mounting needs rights that a usual account lacks; the test is then reported as skipped,
    // which keeps it apart from a pass.
    if (!Disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
    QByteArray Noise(300 * 1024, '\0');
    QRandomGenerator(12).fillRange(reinterpret_cast<quint32*>(Noise.data()), Noise.size() / 4);
    Source.Write("noise.bin", Noise);
    const QString Big = Out.Path("big.qbf");
    ASSERT_EQ(RunQbc({"build", Source.Path(), "-o", Big}).Exit, 0);
    WriteRaw(Out.Path("viewer"), "\x7F"
                                 "ELF program");
    // The message names the target as the user wrote it and ends in the system's reason. extract
    // also names the entry and says that it stops: on a full disk the next entry would fare no
    // better, unlike a refused name, after which it goes on.
    struct {
        QStringList Arguments;
        QString Message;
    } const Cases[] = {
        {{"build", Source.Path(), "-o", Disk.Path("book.qbf")},
         Disk.Path("book.qbf") + ": cannot write: No space left on device"},
        {{"append", Big, Out.Path("viewer"), "-o", Disk.Path("self")},
         Disk.Path("self") + ": cannot write: No space left on device"},
        {{"extract", Big, Disk.Path("files")},
         Disk.Path("files") + ": the entry \"noise.bin\": cannot write: No space left on device; "
                              "the extraction stops here"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        const TQbcRun Run = RunQbc(Case.Arguments);
        EXPECT_EQ(Run.Exit, 1);
        EXPECT_TRUE(Run.Err.contains(Case.Message.toUtf8())) << Run.Err.toStdString();
        // extract keeps the whole files written before the disk filled up, and nothing else.
        QStringList Left = Disk.Names();
        // Takes out what may rightly remain after extract: the folder and finished files in it. A
        // name with "/." in it is hidden, as a temporary file would be, and stays in the list, as
        // does "files/noise.bin", which cannot be complete. For build and append nothing is taken
        // out, so the disk must be empty.
        Left.removeIf([](const QString& Name) {
            return Name == u"files" || (Name.startsWith(u"files/") && !Name.contains(u"/.") &&
                                        Name != u"files/noise.bin");
        });
        EXPECT_EQ(Left, QStringList()) << Left.join(' ').toStdString();
        // Gives back the room that the extracted files took.
        QDir(Disk.Path("files")).removeRecursively();
    }
}

TEST_F(QbcCommand, AResultThatCannotBeWrittenFailsTheRun) {
    // Standard output on a full disk, or on a pipe whose reader has gone: with SIGPIPE ignored the
    // write fails with EPIPE; with its default the process ends as "qbc list | head -1" expects.
    enum TOutlet { FullDisk, ClosedPipe, ClosedPipeSignalled };
    const auto Setup = [this](TOutlet Outlet) {
        TProcessSetup Setup;
        Setup.WorkingDirectory = Out.Path();
        // Runs in the new process before qbc takes it over, so it must keep to plain system calls
        // such as these, which are allowed between fork and exec. Outlet is held by value because
        // the function that made the lambda has returned by then.
        Setup.ChildModifier = [Outlet] {
            int Handle = -1;
            if (Outlet == FullDisk) {
                // Each write to /dev/full fails with "No space left on device", which gives a full
                // disk without the need to mount one.
                Handle = open("/dev/full", O_WRONLY);
            } else {
                int Ends[2];
                if (pipe(Ends) != 0) _exit(99);
                // The reading end is closed before qbc writes its first byte. The pipe was made in
                // this process, so nobody else has that end open, and the first write is certain
                // to meet a pipe without a reader.
                close(Ends[0]);
                Handle = Ends[1];
            }
            dup2(Handle, 1);
            // An ignored or default signal stays that way through exec, so qbc starts with what is
            // set here, whatever the test program itself had inherited.
            signal(SIGPIPE, Outlet == ClosedPipe ? SIG_IGN : SIG_DFL);
        };
        return Setup;
    };
    const QStringList Commands[] = {
        {"--help"},
        {"--version"},
        {"list", "--help"},
        {"list", BookFile},
        {"cat", BookFile, "index"},
        {"verify", BookFile},
        {"contents", BookFile},
        {"keywords", BookFile},
        {"search", BookFile, "next"},
        {"extract", BookFile, Out.Path("x")},
        {"bin2form", Source.Path("window.bin"), "-o", "-"},
    };
    for (const QStringList& Arguments : Commands) {
        SCOPED_TRACE(Arguments.join(' ').toStdString());
        const TQbcRun Full = RunQbc(Arguments, Setup(FullDisk));
        EXPECT_FALSE(Full.Crashed);
        // The results may have been computed without a fault, but they did not arrive. That also
        // counts for --help and --version and for extract, whose files are written while its list
        // of them is lost.
        EXPECT_EQ(Full.Exit, 1);
        EXPECT_EQ(Full.Err, "qbc: standard output: No space left on device\n");

        const TQbcRun Closed = RunQbc(Arguments, Setup(ClosedPipe));
        EXPECT_FALSE(Closed.Crashed);
        EXPECT_EQ(Closed.Exit, 1);
        EXPECT_EQ(Closed.Err, "") << "no message to a reader that has gone";

        const TQbcRun Signalled = RunQbc(Arguments, Setup(ClosedPipeSignalled));
        // Crashed is how the helper tells of an end by a signal. With the default action that end
        // is the right one here, and qbc must not turn it into a status and a message.
        EXPECT_TRUE(Signalled.Crashed) << "ended by SIGPIPE";
        EXPECT_EQ(Signalled.Err, "");
    }
    TProcessSetup InOut;
    // The run starts in Out, so if "-" were taken for a file name, the file would appear there,
    // where the next line looks for it.
    InOut.WorkingDirectory = Out.Path();
    const TQbcRun Form = RunQbc({"bin2form", Source.Path("window.bin"), "-o", "-"}, InOut);
    EXPECT_FALSE(QFileInfo::exists(Out.Path("-"))) << "\"-\" is standard output, not a file";
    EXPECT_EQ(Form.Exit, 0) << Form.Err.toStdString();
    EXPECT_TRUE(Form.Out.startsWith("object FrmMain: TFrmMain")) << Form.Out.toStdString();
}

// Whether the process holds a file of Folder open (a temporary file, named or not).
bool HoldsFileIn(qint64 Process, const QString& Folder) {
    const QByteArray Fds = "/proc/" + QByteArray::number(Process) + "/fd";
    DIR* List = opendir(Fds.constData());
    if (!List) return false;
    bool Holds = false;
    while (const dirent* Entry = readdir(List)) {
        char Target[4096];
        // readlink puts no zero at the end and returns the length, so the array is made from N
        // bytes. For "." and ".." it fails with -1, and N > 0 passes over them. The "/" after
        // Folder keeps a neighbour out whose name merely begins the same, as "ab" and "abc" do.
        const ssize_t N = readlink((Fds + '/' + Entry->d_name).constData(), Target, sizeof Target);
        Holds = Holds ||
                (N > 0 && QFile::decodeName(QByteArray(Target, int(N))).startsWith(Folder + u'/'));
    }
    closedir(List);
    return Holds;
}

TEST_F(QbcCommand, AKilledRunLeavesNoTemporaryFile) {
    // Large enough that the writing takes a while: the kill comes once the output is open.
    QByteArray Noise(24 * 1024 * 1024, '\0');
    QRandomGenerator(13).fillRange(reinterpret_cast<quint32*>(Noise.data()), Noise.size() / 4);
    Source.Write("noise.bin", Noise);
    const QString Big = Out.Path("big.qbf");
    ASSERT_EQ(RunQbc({"build", Source.Path(), "-o", Big}).Exit, 0);
    WriteRaw(Out.Path("viewer"), "\x7F"
                                 "ELF" +
                                     Noise);
    const struct {
        const char* Name;
        QStringList Arguments; // writing the output "out"
    } Cases[] = {
        {"build", {"build", Source.Path(), "-o"}},
        {"append", {"append", Big, Out.Path("viewer"), "-o"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The output has a folder to itself, so after the kill the one name "out" can be expected,
        // and a temporary file under whatever name would be seen.
        TSourceFolder Target;
        Target.Write("out", "old");
        TChildProcess Qbc(QbcProgram(), Case.Arguments + QStringList{Target.Path("out")});
        ASSERT_TRUE(Qbc.Started());
        const qint64 Process = Qbc.Process().processId();
        bool Writing = false;
        const QDeadlineTimer Patience(60000);
        // Looks every 100 microseconds until qbc has a file of the folder open, has ended or a
        // minute is over. Writing is set in the last part of the condition, which is not reached
        // once one of the others stops the loop, so the assertion below can tell the three
        // outcomes apart.
        while (!Qbc.WaitForEnd(0) && !Patience.hasExpired() &&
               !(Writing = HoldsFileIn(Process, Target.Path())))
            usleep(100);
        ASSERT_TRUE(Writing) << "qbc ended before it could be killed while writing";
        // SIGKILL cannot be caught, so qbc gets no chance to tidy up. The folder stays clean only
        // if the unfinished output has no name in it at that moment.
        kill(pid_t(Process), SIGKILL);
        // The process must be gone before the folder is looked at, since the system removes a file
        // without a name when its last user ends.
        ASSERT_TRUE(Qbc.WaitForEnd(10000));
        EXPECT_EQ(Target.Files(), QStringList{"out"});
        EXPECT_EQ(ReadFile(Target.Path("out")), "old");
    }
}

// The mask 07777 keeps the permission bits and drops the file type, which stat returns in the same
// number. Info starts out as zeros, so a file that is not there gives 0 and matches no expected
// mode.
mode_t ModeOf(const QString& File) {
    struct stat Info {};
    stat(QFile::encodeName(File).constData(), &Info);
    return Info.st_mode & 07777;
}

TEST(QbcReplaceFile, EitherTemporaryLeavesTheOldFileOrTheWholeNewOne) {
    // The mask belongs to the whole process, so it is set to a known value for the expected modes
    // and put back at the end. With 022 a plain new file gets 0666 without 022, which is 0644, and
    // an executable one 0777 without 022, which is 0755.
    const mode_t Mask = umask(022);
    for (const TTemporaryKind Kind : {TTemporaryKind::Unnamed, TTemporaryKind::Named}) {
        SCOPED_TRACE(Kind == TTemporaryKind::Unnamed ? "unnamed" : "named");
        for (const bool Fails : {true, false}) {
            TSourceFolder Folder;
            const QString Target = Folder.Path("out.bin");
            Folder.Write("out.bin", "old");
            try {
                // Four combinations: each kind of temporary file with a writer that succeeds and
                // one that throws. The target exists beforehand, so what is tested is replacing
                // and not just creating.
                ReplaceFileWith(
                    Target,
                    [Fails](TOutputFile& File) {
                        File.Write("first half, ");
                        // A writer that opens the file itself, as the book's writer does.
                        QFile Again(File.Path());
                        // Opened for appending, so the second half lands behind the first without
                        // cutting the file. This needs a path that works for a file without a name
                        // too, and the first half must have reached the file by now. The assertion
                        // leaves just the lambda.
                        ASSERT_TRUE(Again.open(QIODevice::ReadWrite | QIODevice::Append));
                        Again.write("second half");
                        Again.close();
                        if (Fails) throw EQbcError(QStringLiteral("the writer gives up"));
                    },
                    true, Kind);
                // Reached only when ReplaceFileWith did not throw; the handler below is its
                // counterpart. The writer's exception must come through to the caller and not be
                // swallowed on the way.
                EXPECT_FALSE(Fails);
            } catch (const EQbcError& Error) {
                EXPECT_TRUE(Fails) << Error.Message().toStdString();
            }
            EXPECT_EQ(Folder.Files(), QStringList{"out.bin"});
            EXPECT_EQ(ReadFile(Target), Fails ? "old" : "first half, second half");
            // After a failure the old file keeps its 0644. After a success the mode is that of a
            // new executable file, since true was passed, and is not taken over from the file it
            // replaced.
            EXPECT_EQ(ModeOf(Target), Fails ? 0644 : 0755) << "executable, as new under the mask";
        }
        TSourceFolder Empty;
        // The other entrance, with the bytes at hand, a target that does not exist yet and no wish
        // for an executable file, hence 0644.
        ReplaceFileWithBytes(Empty.Path("new.txt"), "new");
        EXPECT_EQ(Empty.Files(), QStringList{"new.txt"});
        EXPECT_EQ(ModeOf(Empty.Path("new.txt")), 0644);
    }
    umask(Mask);
}

// Renaming a new file over an old one asks for rights on the folder and not on the file, so the
// system would let a read-only output be replaced. The refusal therefore depends on qbc looking at
// the file's own permissions, and the test holds it to that for all three commands that write.
TEST_F(QbcCommand, AReadOnlyOutputIsLeftAsItIs) {
    WriteRaw(Out.Path("viewer"), "\x7F"
                                 "ELF program");
    Out.Write("old.out", "old");
    Out.Write("files/index", "old");
    for (const char* Name : {"old.out", "files/index"})
        ASSERT_TRUE(QFile::setPermissions(Out.Path(Name), QFile::ReadOwner | QFile::ReadGroup));
    struct {
        QStringList Arguments;
        QString Target;
    } const Cases[] = {
        {{"build", Source.Path(), "-o", Out.Path("old.out")}, Out.Path("old.out")},
        {{"append", BookFile, Out.Path("viewer"), "-o", Out.Path("old.out")}, Out.Path("old.out")},
        {{"extract", BookFile, Out.Path("files")}, Out.Path("files/index")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        const TQbcRun Run = RunQbc(Case.Arguments);
        EXPECT_EQ(Run.Exit, 1);
        EXPECT_TRUE(Run.Err.contains(Case.Target.toUtf8() + ": is read-only"))
            << Run.Err.toStdString();
        EXPECT_EQ(ReadFile(Case.Target), "old");
        // The permissions are looked at as well as the bytes: qbc must not have made the file
        // writable in the attempt.
        EXPECT_FALSE(QFileInfo(Case.Target).permissions() & QFile::WriteOwner);
    }
}

TEST_F(QbcCommand, AppendPutsAReadableBookBehindACopyOfTheProgram) {
    QByteArray Program = "\x7F"
                         "ELF";
    // 7 and 256 have no common factor, so 256 steps run through all byte values, zeros and line
    // ends among them. A copy that treated the program as text would not come out equal.
    for (int I = 0; I < 5000; ++I)
        Program += char(I * 7);
    const QString Exe = Out.Path("viewer");
    WriteRaw(Exe, Program);
    const QString Joined = Out.Path("small");
    const TQbcRun Run = RunQbc({"append", BookFile, Exe, "-o", Joined});
    ASSERT_EQ(Run.Exit, 0) << Run.Err.toStdString();

    EXPECT_TRUE(ReadFile(Joined).startsWith(Program));
    // The program was written as a plain file without the right to execute, so append has to set
    // it on the joined file by itself.
    EXPECT_TRUE(QFileInfo(Joined).isExecutable());
    TQBFile Book, Original;
    ASSERT_TRUE(Book.Open(Joined, 0));
    ASSERT_TRUE(Original.Open(BookFile, 0));
    ASSERT_EQ(Book.Count(), Original.Count());
    for (int32_t I = 0; I < Book.Count(); ++I) {
        const TQBFileRecord Record = Book.GetRecord(I);
        SCOPED_TRACE(Record.Name.toStdString());
        EXPECT_EQ(Record.Name, Original.GetName(I));
        EXPECT_EQ(Record.Title, Original.GetTitle(I));
        // Positions count from the start of the joined file, and the program takes the first 5004
        // bytes. A position left as it was in the original book could point into the program.
        EXPECT_GE(Record.Position, Program.size());
        const QByteArray Bytes = Book.GetEntryAt(Record.Position).Bytes();
        // One side is read by position and the other by name, so a record that was moved to the
        // position of some other entry would show.
        EXPECT_EQ(Bytes, Original.GetEntry(Record.Name).Bytes());
    }
    Out.Write("cheat.txt", "beside");
    const TQbcRun Verify = RunQbc({"verify", Joined});
    EXPECT_EQ(Verify.Exit, 0) << Verify.Out.toStdString();

    // Joined exists from the first run. An append that fails for want of a program must leave that
    // earlier result standing, which the last line checks.
    const TQbcRun NoProgram = RunQbc({"append", BookFile, Out.Path("none"), "-o", Joined});
    EXPECT_EQ(NoProgram.Exit, 1);
    EXPECT_TRUE(NoProgram.Err.contains("none: no such file")) << NoProgram.Err.toStdString();
    EXPECT_TRUE(ReadFile(Joined).startsWith(Program));
}

TEST_F(QbcCommand, AppendCopiesAStreamThatEntriesShareOnce) {
    // Two hundred names at the position of one incompressible stream: one copy of it, not one
    // per name.
    QByteArray Noise(64 * 1024, '\0');
    QRandomGenerator(14).fillRange(reinterpret_cast<quint32*>(Noise.data()), Noise.size() / 4);
    const QString Shared = Out.Path("shared.qbf");
    {
        TQBFile Book;
        ASSERT_TRUE(Book.Open(Shared, -1));
        for (int I = 0; I < 200; ++I)
            Book.AddDeflatedEntry("n" + QByteArray::number(I), "", {});
        // The 200 names before it have no bytes and share the position where this stream begins,
        // so reading any of the 201 entries gives the noise.
        Book.AddEntry("a-big", "", Noise);
        Book.Close();
    }
    const QByteArray Program = "\x7F"
                               "ELF program";
    WriteRaw(Out.Path("viewer"), Program);
    const QString Joined = Out.Path("joined");
    const TQbcRun Run = RunQbc({"append", Shared, Out.Path("viewer"), "-o", Joined});
    ASSERT_EQ(Run.Exit, 0) << Run.Err.toStdString();
    // The same streams; only the directory, whose positions moved, may deflate a little apart.
    EXPECT_LT(QFileInfo(Joined).size(), Program.size() + QFileInfo(Shared).size() + 1024);
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Joined, 0));
    ASSERT_EQ(Book.Count(), 201);
    for (int32_t I = 0; I < Book.Count(); ++I) {
        SCOPED_TRACE(Book.GetName(I).toStdString());
        // Read by position, entry by entry: the names that share the stream must still share it
        // after the move, and not just the one it was added under.
        EXPECT_EQ(Book.GetEntryAt(Book.GetRecord(I).Position).Bytes(), Noise);
    }
}

TEST_F(QbcCommand, AppendRefusesABookTheReaderWouldRefuseOrReadShort) {
    WriteRaw(Out.Path("viewer"), "\x7F"
                                 "ELF program");
    int32_t Entries = 0;
    {
        TQBFile Book;
        ASSERT_TRUE(Book.Open(BookFile, 0));
        Entries = Book.Count();
    }
    // Three records are cut off below, and at least one must be left for a directory that is short
    // but not empty.
    ASSERT_GT(Entries, 3);
    const QString ShortDirectory = CopyOfBook("short.qbf");
    // The records are taken from the directory while the trailer still gives the full count. For a
    // book of 8 entries the message then reads "holds 5 of its 8 records". append must not copy
    // the 5 and call it done.
    RewriteDirectory(ShortDirectory,
                     [&](QByteArray& D) { KeepDirectoryRecords(D, int(Entries) - 3); });
    const QString Gap = CopyOfBook("gap.qbf");
    RewriteDirectory(
        Gap, [](QByteArray&) {}, "garbage");
    const QString Newer = CopyOfBook("newer.qbf");
    // std::nullopt leaves the trailer's other value as it is, so the version is all that changes.
    // 101 is above the 100 that the reader knows and is refused; 99 below is accepted.
    SetTrailer(Newer, std::nullopt, 101);
    const QString Older = CopyOfBook("older.qbf");
    SetTrailer(Older, std::nullopt, 99);
    const struct {
        QString Book;
        QString Problem; // empty: the copy is made
    } Cases[] = {
        {ShortDirectory, QStringLiteral("the directory holds %1 of its %2 records; the rest is "
                                        "damaged")
                             .arg(Entries - 3)
                             .arg(Entries)},
        {DamagedBook(), QStringLiteral("entry \"sub/next\" at ")},
        {Gap, QStringLiteral("7 bytes lie between the directory and the trailer")},
        {Newer, QStringLiteral("the format version is 101, not 100 (the reader refuses it)")},
        {Older, QString()},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Book.toStdString());
        const QString Joined = Out.Path("joined");
        // The cases share one output name. It is removed first, so that the later check for its
        // absence speaks of this run.
        QFile::remove(Joined);
        const TQbcRun Run = RunQbc({"append", Case.Book, Out.Path("viewer"), "-o", Joined});
        EXPECT_FALSE(Run.Crashed);
        if (Case.Problem.isEmpty()) {
            EXPECT_EQ(Run.Exit, 0) << Run.Err.toStdString();
            TQBFile Copy;
            ASSERT_TRUE(Copy.Open(Joined, 0));
            // The copy keeps the version of the book it was made from and is not raised to 100.
            EXPECT_EQ(Copy.Version(), 99);
            EXPECT_EQ(Copy.Count(), Entries);
            continue;
        }
        EXPECT_EQ(Run.Exit, 1);
        // Compared from the start, as the message for a damaged entry goes on with a position. The
        // count of one line below shows that append stops at the first problem, where verify would
        // list them all.
        EXPECT_TRUE(Run.Err.startsWith(("qbc: " + Case.Book + ": " + Case.Problem).toUtf8()))
            << Run.Err.toStdString();
        EXPECT_EQ(Run.Err.count('\n'), 1) << Run.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Joined));
        EXPECT_EQ(Out.Files().filter(u"joined").size(), 0) << "no temporary file is left";

        // verify has to find the same problem in the same words, so that someone whom append
        // turned away can look into the book with it.
        const TQbcRun Verify = RunQbc({"verify", Case.Book});
        EXPECT_EQ(Verify.Exit, 1);
        EXPECT_TRUE(Verify.Out.contains((Case.Book + ": " + Case.Problem).toUtf8()))
            << Verify.Out.toStdString();
    }
}

// A generated site names its pages after dotted module names and keeps them in dotted folders.
TEST(QbcDottedSite, TheSearchFindsDottedPagesAndEveryWayToThemOpensThem) {
    TSourceFolder Source;
    Source.Write("book.cfg", "TITLE=Dots\nCONTENTS=library/email.message\n");
    // verify counts a book without a window template as faulty, so the folder needs this file for
    // the run of verify further down.
    Source.Write("window.bin", MinimalWindowBin());
    Source.Write("index.htm",
                 "<html><head><title>Start</title></head><body>\n"
                 "<a href=\"library/email.message.html#email.message.Message\">message</a>\n"
                 "<a href=\"library/email.policy.html\" target=\"popup\">policy</a>\n"
                 "<a href=\"v1.2/\">old</a></body></html>\n");
    Source.Write("library/email.message.html",
                 "<html><head><title>email.message</title></head><body>\n"
                 "<a name=\"email.message.Message\"></a>A message object.\n"
                 "<a href=\"email.policy.html\">policy</a> <a href=\"#top\">top</a>\n"
                 "<img src=\"../v1.2/pic.gif\"></body></html>\n");
    Source.Write("library/email.policy.html",
                 "<html><head><title>email.policy</title></head><body>How a message is "
                 "written.</body></html>\n");
    // The page becomes the topic "v1_2/index": the extension goes, and the dots that remain in
    // folder and name turn into underscores. The link "v1.2/" on the start page names the folder
    // alone and is resolved to this page. The picture in the same folder keeps its name with the
    // dot.
    Source.Write("v1.2/index.html", "<html><head><title>Version 1.2</title></head><body>\n"
                                    "<a href=\"../library/email.message.html\">the message</a>\n"
                                    "</body></html>\n");
    Source.Write("v1.2/pic.gif", "GIF89a");
    Source.Write("frames.htm", "<html><title>Frames</title><frameset cols=\"30%,*\">"
                               "<frame src=\"library/email.message.html\">"
                               "<frame src=\"v1.2/index.html\"></frameset></html>\n");
    // Every way an author names a page: its file, its file without the extension, its topic.
    Source.Write("contents.txt", "Start | index.htm\n"
                                 "Message | library/email.message.html\n"
                                 "Policy | library/email.policy\n"
                                 "Old | ./v1.2/index\n"
                                 "Old again | v1_2/index\n"
                                 "Frames | frames.htm\n");
    Source.Write("keywords.txt", "message | library/email.message | library/email_policy\n");
    TSourceFolder Out;
    const QString Book = Out.Path("dots.qbf");
    const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
    ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
    // No message at all means that every link, contents line and keyword found its page, however
    // it was spelled.
    EXPECT_TRUE(Build.Err.isEmpty()) << Build.Err.toStdString();

    const TQbcRun Search = RunQbc({"search", Book, "message"});
    // Sorted by title without regard to case: "email" comes before "Start", which the order of the
    // bytes would reverse. "Frames" is not found, as the word occurs there just in the address of
    // a frame and not in the text.
    EXPECT_EQ(Search.Out, "email.message\tlibrary/email_message\n"
                          "email.policy\tlibrary/email_policy\n"
                          "Start\tindex\n"
                          "Version 1.2\tv1_2/index\n");

    const TQbcRun Verify = RunQbc({"verify", Book});
    EXPECT_EQ(Verify.Exit, 0) << Verify.Out.toStdString() << Verify.Err.toStdString();
    const TQbcRun Contents = RunQbc({"contents", Book});
    EXPECT_EQ(Contents.Out, "Start\tindex\t11\n"
                            "Message\tlibrary/email_message\t11\n"
                            "Policy\tlibrary/email_policy\t11\n"
                            "Old\tv1_2/index\t11\n"
                            "Old again\tv1_2/index\t11\n"
                            "Frames\tframes\t11\n");
    // Both spellings in keywords.txt, with the dot and with the underscore, lead to the topic
    // names that the book uses.
    EXPECT_EQ(RunQbc({"cat", Book, "|KEYWORDS"}).Out,
              "message\tlibrary/email_message\tlibrary/email_policy\t\r\n");
    EXPECT_TRUE(RunQbc({"cat", Book, "|CONFIG"}).Out.contains("CONTENTS=library/email_message\n"));

    // Anchors keep their dots; pictures keep their names.
    struct {
        const char* Entry;
        const char* Written;
    } const References[] = {
        {"index", "href=\"library/email_message#email.message.Message\""},
        {"index", "href=\"library/email_policy\" target=\"popup\""},
        {"index", "href=\"v1_2/index\""},
        {"library/email_message", "href=\"library/email_policy\""},
        {"library/email_message", "href=\"library/email_message#top\""},
        {"library/email_message", "src=\"v1.2/pic.gif\""},
        {"v1_2/index", "href=\"library/email_message\""},
        {"frames", "<frame src=\"library/email_message\">"},
        {"frames", "<frame src=\"v1_2/index\">"},
    };
    // Three rules show in the table: the page part of a link takes the topic's name, the part
    // behind "#" stays as written, and a bare "#top" gets the name of its own page in front.
    // Attributes that follow the link, such as target, are kept.
    for (const auto& Reference : References) {
        SCOPED_TRACE(Reference.Written);
        const QByteArray Page = RunQbc({"cat", Book, Reference.Entry}).Out;
        EXPECT_TRUE(Page.contains(Reference.Written)) << Page.toStdString();
    }
}

// A site as a documentation generator writes it, without contents.txt: its start page's table
// of contents becomes the book's contents.
TEST(QbcDerivedContents, TheStartPagesTableOfContentsBecomesTheContents) {
    const auto Page = [](const char* Title) {
        return QByteArray("<html><head><title>") + Title + "</title></head><body>" + Title +
               "</body></html>\n";
    };
    const char* const Marked =
        "table of contents (the element of class \"toc\" or \"toctree-wrapper\")";
    const struct {
        const char* Name;
        QByteArray StartPage;
        // The lines as the contents command prints them: four spaces per level, caption, topic and
        // picture. The picture is 1 for an entry that has others below it and 11 for one that has
        // none, so the column also shows how the levels were understood.
        const char* Contents;
        const char* Source; // as build's note names it
    } Cases[] = {
        {"definition lists inside a class=\"toc\" element",
         "<html><head><title>Manual</title></head><body>\n"
         "<ul><li><a href=\"ch02.html\">not the contents</a></li></ul>\n"
         "<div class=\"toc\"><p><b>Table of Contents</b></p><dl class=\"toc\">\n"
         "<dt><span class=\"preface\"><a href=\"pr01.html\">Introduction</a></span></dt>\n"
         "<dd><dl><dt><span class=\"section\"><a href=\"pr01s01.html\">What is\n"
         "   <span class=\"command\"><strong>it</strong></span>?</a></span></dt></dl></dd>\n"
         "<dt><span class=\"chapter\"><a href=\"ch01.html\">1. Getting &amp; starting</a></span>"
         "</dt><dd><dl><dt><a href=\"ch01s01.html\">Basics</a></dt><dd><dl>"
         "<dt><a href=\"ch01s01s01.html\">Deeper</a></dt></dl></dd>"
         "<dt><a href=\"ch01.html#id1\">an anchor of a page listed already</a></dt>"
         "</dl></dd></dl></div>\n"
         "<a href=\"ch02.html\">after the contents</a></body></html>\n",
         "Introduction\tpr01\t1\n"
         "    What is it?\tpr01s01\t11\n"
         "1. Getting & starting\tch01\t1\n"
         "    Basics\tch01s01\t1\n"
         "        Deeper\tch01s01s01\t11\n"
         "    an anchor of a page listed already\tch01#id1\t11\n",
         Marked},
        // A manual of one page, as asciidoc writes it: the sections are anchors of the start
        // page itself.
        {"a manual of one page",
         "<html><head><title>Manual</title></head><body>\n"
         "<div class=\"toc\"><p><b>Table of Contents</b></p><dl class=\"toc\">"
         "<dt><span class=\"preface\"><a href=\"#_introduction\">Introduction</a></span></dt>"
         "<dt><span class=\"chapter\"><a href=\"#repos\">1. Repositories</a></span></dt>"
         "<dd><dl><dt><span class=\"section\"><a href=\"#how-to-get\">How to get</a></span>"
         "</dt><dd><dl><dt><span class=\"section\"><a href=\"index.html#deeper\">Deeper</a>"
         "</span></dt><dt><a href=\"#how-to-get\">listed already</a></dt></dl></dd></dl></dd>"
         "</dl></div>\n"
         "<ul><li><a href=\"ch02.html\">another page, in a list</a></li></ul>\n"
         "<h2 id=\"_introduction\">Introduction</h2></body></html>\n",
         "Introduction\tindex#_introduction\t11\n"
         "1. Repositories\tindex#repos\t1\n"
         "    How to get\tindex#how-to-get\t1\n"
         "        Deeper\tindex#deeper\t11\n",
         Marked},
        {"the first definition list of links, without the class",
         "<html><head><title>Manual</title></head><body>\n"
         "<dl><dt>A term</dt><dd>without a link</dd></dl>\n"
         "<dl><dt><a href=\"ch01.html\">Chapter</a></dt><dd><dl>"
         "<dt><a href=\"ch01.html#s1\">Section</a></dt></dl></dd></dl>\n"
         "<dl><dt><a href=\"ch02.html\">a later list</a></dt></dl>\n"
         "<ul><li><a href=\"glossary.html\">a plain list</a></li></ul></body></html>\n",
         "Chapter\tch01\t1\n"
         "    Section\tch01#s1\t11\n",
         "first definition list of links"},
        {"nested lists inside a toctree-wrapper, with anchors, outside links, the start page and a "
         "picture",
         "<html><head><title>Docs</title></head><body>\n"
         "<div class=\"related\"><ul><li><a href=\"genindex.html\">index</a></li></ul></div>\n"
         "<div class=\"toctree-wrapper compound\"><ul>\n"
         "<li><a href=\"#top\">This page</a><ul>\n"
         "<li><a href=\"intro.html\">Intro</a><ul>\n"
         "<li><a href=\"intro.html#install\">Installing</a></li>\n"
         "<li><a href=\"lib/api.html#section\">API</a><ul>"
         "<li><a href=\"lib/api.v2.html\">API v2</a></li></ul></li></ul></li>\n"
         "<li><a href=\"https://example.org/\">Elsewhere</a></li>\n"
         "<li><a href=\"index.html\">Home</a></li>\n"
         "<li><a href=\"pic.png\">A picture</a></li>\n"
         "</ul></li></ul></div>\n"
         "<div class=\"toctree-wrapper compound\"><ul>\n"
         "<li><a href=\"glossary.html\">Glossary</a></li></ul></div>\n"
         "</body></html>\n",
         // A toctree lists every heading of every page: each page once, without its anchor.
         // Intro sat two lists below the dropped first link: it comes to the top, and the entries
         // below it keep their steps.
         "Intro\tintro\t1\n"
         "    API\tlib/api\t1\n"
         "        API v2\tlib/api_v2\t11\n"
         "Glossary\tglossary\t11\n",
         Marked},
        // In a page's own navigation an anchor is one of its parts: each page once, without it.
        {"nav elements",
         "<html><head><title>Docs</title></head><body>\n"
         "<nav><ul><li><a href=\"#top\">This page</a></li>\n"
         "<li><a href=\"intro.html\">Intro</a><ul>"
         "<li><a href=\"intro.html#install\">Installing</a></li>"
         "<li><a href=\"lib/api.html#section\">API</a></li></ul></li></ul></nav>\n"
         "</body></html>\n",
         "Intro\tintro\t1\n"
         "    API\tlib/api\t11\n",
         "<nav> elements"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSourceFolder Source;
        Source.Write("book.cfg", "TITLE=Manual\nCONTENTS=index.html\n");
        Source.Write("index.html", Case.StartPage);
        Source.Write("window.bin", MinimalWindowBin());
        // All pages exist in every case, including those that the expected contents lack. A page
        // that is missing from the contents was therefore left out by the rules and not because it
        // could not be found.
        for (const char* Name : {"pr01.html", "pr01s01.html", "ch01.html", "ch01s01.html",
                                 "ch01s01s01.html", "ch02.html", "intro.html", "lib/api.html",
                                 "lib/api.v2.html", "glossary.html", "genindex.html"})
            Source.Write(Name, Page(Name));
        // The length is given because the bytes end in zeros, which a plain literal would lose.
        Source.Write("pic.png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
        TSourceFolder Out;
        const QString Book = Out.Path("book.qbf");
        const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
        ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
        // Each expected entry is one line, so counting the newlines gives the number that build
        // must name in its note; the first case has 6.
        const int Entries = int(QByteArray(Case.Contents).count('\n'));
        EXPECT_TRUE(
            Build.Err.contains(QStringLiteral("index.html: contents taken from the start page's "
                                              "%1: %2 entries")
                                   .arg(QString::fromUtf8(Case.Source))
                                   .arg(Entries)
                                   .toUtf8()))
            << Build.Err.toStdString();
        EXPECT_EQ(RunQbc({"contents", Book}).Out, Case.Contents);
        const TQbcRun Verify = RunQbc({"verify", Book});
        EXPECT_EQ(Verify.Exit, 0) << Verify.Out.toStdString() << Verify.Err.toStdString();

        // A contents file of the author's own is taken as it is.
        Source.Write("contents.txt", "Own | glossary.html\n");
        const TQbcRun Own = RunQbc({"build", Source.Path(), "-o", Book});
        ASSERT_EQ(Own.Exit, 0) << Own.Err.toStdString();
        EXPECT_FALSE(Own.Err.contains("contents taken")) << Own.Err.toStdString();
        EXPECT_EQ(RunQbc({"contents", Book}).Out, "Own\tglossary\t11\n");
    }
}

// The reader opens a topic at a place of its page, so the author's contents, keywords and start
// topic may name one: the page is resolved as any, the anchor kept, and verify passes the book.
TEST(QbcAnchoredTopics, ContentsKeywordsAndTheStartTopicKeepTheirAnchors) {
    TSourceFolder Source;
    Source.Write("book.cfg", "CONTENTS=guide/intro.htm#start\n");
    Source.Write("guide/intro.htm", "<html><title>Intro</title><h2 id=\"start\">S</h2>"
                                    "<h2 id=\"more\">M</h2></html>");
    Source.Write("window.bin", MinimalWindowBin());
    // The page is named once by its file and once without the extension, with an anchor behind it.
    // Both must come to "guide/intro", the second with "#more" still attached.
    Source.Write("contents.txt", "Intro | guide/intro.htm\n    More | guide/intro#more\n");
    Source.Write("keywords.txt", "more | guide/intro.htm#more\n");
    TSourceFolder Out;
    const QString Book = Out.Path("book.qbf");
    const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
    ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
    const struct {
        QStringList Arguments;
        // The first two commands show the pane, where keywords prints the number of the keyword's
        // line. The two cat runs show what is stored: the anchors in the keyword table and in the
        // configuration.
        QByteArray Out;
    } Cases[] = {
        {{"contents", Book}, "Intro\tguide/intro\t1\n    More\tguide/intro#more\t11\n"},
        {{"keywords", Book}, "more\t1\n"},
        {{"cat", Book, "|KEYWORDS"}, "more\tguide/intro#more\t\r\n"},
        {{"cat", Book, "|CONFIG"}, "CONTENTS=guide/intro#start\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        const TQbcRun Run = RunQbc(Case.Arguments);
        EXPECT_EQ(Run.Exit, 0) << Run.Err.toStdString();
        EXPECT_EQ(Run.Out, Case.Out);
    }
    // An anchor is no part of an entry's name, so verify has to look for the page in front of the
    // "#" and must not report "guide/intro#more" as missing.
    const TQbcRun Verify = RunQbc({"verify", Book});
    EXPECT_EQ(Verify.Exit, 0) << Verify.Out.toStdString();
}

// A caption of the start page that the code page cannot write (git's manual has arrows in its
// headings) does not stop the build: the contents tree shows it in letters the code page has,
// and one note says so.
TEST(QbcDerivedContents, ACaptionTheCodePageLacksIsWrittenInItsLettersWithANote) {
    // The arrow has a usual spelling in plain letters and becomes "->". The Greek letter has none
    // and becomes "?". The captions are given as UTF-8 bytes, and the note repeats them unchanged
    // next to what will be shown.
    const struct {
        const char* Caption;
        const char* Shown;
    } Cases[] = {
        {"working directory \xE2\x86\x92 index", "working directory -> index"},
        {"\xCE\xBB calculus", "? calculus"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Shown);
        TSourceFolder Source;
        Source.Write("book.cfg", "CONTENTS=index.html\n");
        Source.Write("index.html", QByteArray("<html><body><nav><ul>\n<li><a href=\"a.html\">") +
                                       Case.Caption + "</a></li></ul></nav></body></html>\n");
        Source.Write("a.html", "<html><title>A</title></html>");
        TSourceFolder Out;
        const QString Book = Out.Path("book.qbf");
        const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
        ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
        EXPECT_TRUE(Build.Err.contains(QByteArray("index.html:2: the contents caption \"") +
                                       Case.Caption +
                                       "\" holds characters the code page "
                                       "windows-1252 lacks; it reads \"" +
                                       Case.Shown + "\""))
            << Build.Err.toStdString();
        EXPECT_EQ(RunQbc({"contents", Book}).Out, QByteArray(Case.Shown) + "\ta\t11\n");
    }
}

// Outside a table of contents that a generator marks, a list of the start page's own anchors is
// that page's list of its parts, no contents.
TEST(QbcDerivedContents, AStartPageWhoseListsNameOnlyItselfGivesNoContentsAndSaysSo) {
    TSourceFolder Source;
    Source.Write("book.cfg", "CONTENTS=index.html\n");
    // The class "parts" is none of the marks of a generated table of contents, and the one link
    // leads to the page itself.
    Source.Write("index.html", "<html><body><div class=\"parts\"><ul><li><a href=\"#one\">One</a>"
                               "</li></ul></div><h2 id=\"one\">One</h2></body></html>\n");
    TSourceFolder Out;
    const QString Book = Out.Path("book.qbf");
    const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
    ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
    EXPECT_TRUE(Build.Err.contains("the book has no contents")) << Build.Err.toStdString();
    // A book without contents has no such entry at all, rather than an empty one.
    EXPECT_FALSE(RunQbc({"list", Book}).Out.contains("|TOC"));
    EXPECT_TRUE(Build.Out.contains(": 2 entries, 1 topics")) << Build.Out.toStdString();
}

// A start page whose contents stand in tables: a texinfo menu, cut down from a manual as
// makeinfo splits it (a line of links above, then a row per node, a comment row between), or a
// plain table of links beside a list that names no other page.
TEST(QbcDerivedContents, TheLinksOfAStartPagesTablesBecomeTheContents) {
    const struct {
        const char* Name;
        QByteArray StartPage;
        // Both tables give three entries but different levels. Rows of one table are equals, also
        // across the comment row of the menu. A table inside a table goes one level deeper, so
        // "First" and "Second" come below "Overview", which then shows 1 in place of 11. The links
        // of the line above the menu and those of the plain list are not taken.
        const char* Contents;
    } Cases[] = {
        {"a texinfo menu",
         "<html><head><title>Manual</title></head><body>\n"
         "<div class=\"header\"><p>Next: <a href=\"Introduction.html\" accesskey=\"n\" "
         "rel=\"next\">Introduction</a>, Up: <a href=\"../dir/index.html\">(dir)</a></p></div>\n"
         "<h1 class=\"top\">Manual</h1>\n"
         "<table class=\"menu\" border=\"0\" cellspacing=\"0\">\n"
         "<tr><td align=\"left\" valign=\"top\">&bull; <a href=\"Introduction.html\" "
         "accesskey=\"1\">Introduction</a>:</td><td>&nbsp;&nbsp;</td><td align=\"left\" "
         "valign=\"top\">What it is\n</td></tr>\n"
         "<tr><td align=\"left\" valign=\"top\">&bull; <a href=\"Basic-Elements.html#Basic-"
         "Elements\" accesskey=\"2\">Basic Elements</a>:</td><td>&nbsp;&nbsp;</td><td></td></tr>\n"
         "<tr><th colspan=\"3\" align=\"left\" valign=\"top\"><pre class=\"menu-comment\">\n"
         " &mdash; The Detailed Node Listing &mdash;\n\nIntroduction\n\n</pre></th></tr>"
         "<tr><td align=\"left\" valign=\"top\">&bull; <a href=\"Description.html\" "
         "accesskey=\"3\">Description</a>:</td><td>&nbsp;&nbsp;</td><td></td></tr>\n"
         "</table>\n</body></html>\n",
         "Introduction\tIntroduction\t11\n"
         "Basic Elements\tBasic-Elements\t11\n"
         "Description\tDescription\t11\n"},
        {"a table of links nested in a layout table, beside a list of anchors",
         "<html><body><ul><li><a href=\"#about\">About</a></li></ul>\n"
         "<table><tr><td><a href=\"Description.html\">Overview</a></td></tr>\n"
         "<tr><td><table><tr><td><a href=\"Introduction.html\">First</a></td>"
         "<td><a href=\"Basic-Elements.html\">Second</a></td></tr></table></td></tr></table>\n"
         "<h2 id=\"about\">About</h2></body></html>\n",
         "Overview\tDescription\t1\n"
         "    First\tIntroduction\t11\n"
         "    Second\tBasic-Elements\t11\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSourceFolder Source;
        Source.Write("book.cfg", "TITLE=Manual\nCONTENTS=index.html\n");
        Source.Write("index.html", Case.StartPage);
        // The pages have to exist, since a link that names no page of the book cannot become an
        // entry.
        for (const char* Name : {"Introduction.html", "Basic-Elements.html", "Description.html"})
            Source.Write(Name, QByteArray("<html><title>") + Name + "</title></html>");
        TSourceFolder Out;
        const QString Book = Out.Path("book.qbf");
        const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
        ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
        EXPECT_TRUE(Build.Err.contains("index.html: contents taken from the start page's tables "
                                       "of links: 3 entries"))
            << Build.Err.toStdString();
        EXPECT_EQ(RunQbc({"contents", Book}).Out, Case.Contents);
    }
}

// A start page with links but no contents among them says why, once; a page without a link (a
// book of one page) says nothing.
TEST(QbcDerivedContents, AStartPageWithoutContentsInItsListsOrTablesSaysWhy) {
    const struct {
        const char* Name;
        QByteArray StartPage;
        const char* Why; // empty for no note
    } Cases[] = {
        {"links in paragraphs only",
         "<html><body><p>See <a href=\"a.html\">A</a> and <a href=\"b.html\">B</a>.</p>"
         "</body></html>",
         "index.html: no contents.txt, and the start page's links stand in no table of contents, "
         "list or table: the book has no contents\n"},
        {"a texinfo menu of one page's anchors",
         "<html><body><table class=\"menu\" border=\"0\" cellspacing=\"0\">"
         "<tr><td>&bull; <a href=\"#Introduction\" accesskey=\"1\">Introduction</a></td></tr>"
         "<tr><td>&bull; <a href=\"#Basic-Elements\" accesskey=\"2\">Basic Elements</a></td></tr>"
         "</table><h2 id=\"Introduction\">Introduction</h2><a href=\"a.html\">A</a></body></html>",
         "index.html: no contents.txt, and no link of the start page's table of contents, lists "
         "or tables names another page of the book (an anchor counts only in a table of "
         "contents): the book has no contents\n"},
        {"no link", "<html><body><p>All there is.</p></body></html>", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSourceFolder Source;
        Source.Write("book.cfg", "CONTENTS=index.html\n");
        Source.Write("index.html", Case.StartPage);
        // Both pages exist for all cases, so the links on the start page are good ones. What
        // decides is where they stand, or that they name the start page itself.
        Source.Write("a.html", "<html><title>A</title></html>");
        Source.Write("b.html", "<html><title>B</title></html>");
        TSourceFolder Out;
        const QString Book = Out.Path("book.qbf");
        const TQbcRun Build = RunQbc({"build", Source.Path(), "-o", Book});
        ASSERT_EQ(Build.Exit, 0) << Build.Err.toStdString();
        // *Case.Why is the first character of the text. For the empty text that is the closing
        // zero, and no note is expected; otherwise exactly one.
        EXPECT_EQ(Build.Err.count("the book has no contents"), *Case.Why ? 1 : 0)
            << Build.Err.toStdString();
        // An empty text is contained in anything, so for the page without a link this line cannot
        // fail and the count above does the work.
        EXPECT_TRUE(Build.Err.contains(Case.Why)) << Build.Err.toStdString();
        EXPECT_FALSE(RunQbc({"list", Book}).Out.contains("|TOC"));
    }
}

TEST(QbcGuide, TheBuiltGuidePassesVerify) {
    const TQbcRun Run =
        RunQbc({QStringLiteral("verify"), QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf")});
    EXPECT_EQ(Run.Exit, 0) << Run.Out.toStdString() << Run.Err.toStdString();
}

TEST(QbcGuide, ContentsKeywordsAndSearchPrintThePaneAsTheReaderFillsIt) {
    const QString Guide = QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf");
    const TQbcRun Contents = RunQbc({QStringLiteral("contents"), Guide});
    ASSERT_EQ(Contents.Exit, 0) << Contents.Err.toStdString();
    const QList<QByteArray> Tree = Contents.Out.split('\n');
    ASSERT_GT(Tree.size(), 5);
    EXPECT_EQ(Tree[0], "Welcome\tindex\t11") << "an entry without children shows 11 for 0";
    EXPECT_EQ(Tree[1], "The reader\t\t1") << "a group shows its closed picture";
    // Eight spaces are two levels of four, so the tree is printed with its depth and not as a flat
    // list.
    EXPECT_TRUE(Tree.contains("        Contents\tcontents-page\t11")) << "two levels deep";
    EXPECT_TRUE(Tree.contains("On the web\thttps://example.org/qbv\t13"));

    const TQbcRun Keywords = RunQbc({QStringLiteral("keywords"), Guide});
    ASSERT_EQ(Keywords.Exit, 0) << Keywords.Err.toStdString();
    const QList<QByteArray> Index = Keywords.Out.split('\n');
    const qsizetype Book = Index.indexOf("book\t4");
    ASSERT_GE(Book, 0) << Keywords.Out.toStdString();
    EXPECT_EQ(Index[Book + 1], "   opening\t5") << "a sub-keyword as the list shows it";

    const TQbcRun Search =
        RunQbc({QStringLiteral("search"), Guide, QStringLiteral("\"text size\"")});
    ASSERT_EQ(Search.Exit, 0) << Search.Err.toStdString();
    EXPECT_EQ(Search.Out, "Full-text search\tsearch\nText size\tfonts\n"
                          "Welcome to the qbv Guide\tindex\n");
    const TQbcRun Nothing = RunQbc({QStringLiteral("search"), Guide, QStringLiteral("zyzzyva")});
    // Finding nothing is an answer and not a failure: status 0, without a line of output.
    EXPECT_EQ(Nothing.Exit, 0);
    EXPECT_TRUE(Nothing.Out.isEmpty());
}

} // namespace
