// The program entry of the reader: qbv BOOK [COMMAND]; without a book it reads the book behind
// its own executable. Its own options and unknown ones are answered here, before any window or
// hand-over.
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "platform/system/EndSignals.h"
#include "platform/system/Modules.h"
#include "platform/viewer/PageEngine.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

const char Usage[] =
    "Usage: qbv [BOOK [COMMAND]]\n"
    "Shows the book BOOK; without BOOK, the book appended to this program.\n"
    "COMMAND runs once the book is open:\n"
    "  d:TOPIC     show a topic            k:KEYWORD   look up a keyword\n"
    "  GOBACK GONEXT GODEFAULT INCFONT DECFONT PRINT GODOWN GOUP ABOUT\n"
    "Options:\n"
    "  --engine=web|text  the page engine (default: the book's ENGINE setting, else text)\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "A book whose name begins with \"-\" is given as ./-NAME. A book that cannot be opened\n"
    "ends the reader after one message, with exit status 1; an unknown option ends it with\n"
    "status 2. While a reader of the same program name runs, a later start hands BOOK and\n"
    "COMMAND to it and ends with status 0.\n";

// Qt's own options, which QApplication takes out of the arguments before the window sees them;
// those of the first list take the next argument as their value. Either may be written with
// one dash or two, and a value also after "=".
constexpr std::string_view QtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon",  "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",      "geometry",           "name",          "title",  "visual",
    "qmljsdebugger"};
constexpr std::string_view QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

enum class TStart { Read, Help, Version, Unknown };

constexpr std::string_view EngineOption = "--engine=";

// The engine the command line names, taken out of the arguments, which Qt and the window read
// after it; the last one counts. None when it names none.
std::optional<TEngineKind> TakeEngine(int& argc, char** argv) {
    std::optional<TEngineKind> Kind;
    int To = 1;
    for (int I = 1; I < argc; ++I) {
        const std::string_view A = argv[I];
        if (A.starts_with(EngineOption))
            Kind = EngineKindOf(QString::fromLocal8Bit(A.substr(EngineOption.size())));
        else
            argv[To++] = argv[I];
    }
    argv[To] = nullptr;
    argc = To;
    return Kind;
}

// The book argument as the window will take it: the first that is no option, past the values
// of Qt's options; null when the book is the one behind the executable.
const char* BookArgument(int argc, char** argv) {
    for (int I = 1; I < argc; ++I) {
        const std::string_view A = argv[I];
        if (A.size() < 2 || A[0] != '-') return argv[I];
        std::string_view Name = A.substr(A[1] == '-' ? 2 : 1);
        if (Name.find('=') != std::string_view::npos) continue;
        for (const std::string_view Option : QtOptionsWithValue)
            if (Name == Option) ++I;
    }
    return nullptr;
}

// What of the book's settings the start needs before the application object: the engine it
// asks for (Qt's web engine can start only when it was prepared before that) and whether it
// plays a splash sound. Whatever cannot be read is the window's to report; it gives neither.
struct TBookStart {
    std::optional<TEngineKind> Engine;
    bool Splash = false;
};

TBookStart ReadBookStart(int argc, char** argv) {
    const char* Name = BookArgument(argc, argv);
    const QString Path = Name ? QString::fromLocal8Bit(Name)
                              : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    try {
        TQBFile Book;
        if (!Book.Open(Path, 0) || !Book.Exists("|CONFIG")) return {};
        TQBTable Config;
        Config.LoadFromBytes(Book.GetEntry("|CONFIG").Bytes());
        const QByteArray Splash = Config.Value("SPLASHWAV");
        return {EngineKindOf(QString::fromLatin1(Config.Value("ENGINE"))),
                !Splash.isEmpty() && Book.Exists(Splash)};
    } catch (...) {
        return {};
    }
}

// What the command line asks for; Unknown names the first argument that is an option of
// neither ours nor Qt's. A lone "-" is no option: it is left to be a book's name.
TStart StartRequest(int argc, char** argv, const char*& Unknown) {
    for (int I = 1; I < argc; ++I) {
        const std::string_view A = argv[I];
        if (A.size() < 2 || A[0] != '-') continue;
        if (A == "-h" || A == "--help") return TStart::Help;
        if (A == "-V" || A == "--version") return TStart::Version;
        if (A.starts_with(EngineOption)) {
            if (EngineKindOf(QString::fromLocal8Bit(A.substr(EngineOption.size())))) continue;
            Unknown = A.data();
            return TStart::Unknown;
        }
        std::string_view Name = A.substr(A[1] == '-' ? 2 : 1);
        const bool HasValue = Name.find('=') != std::string_view::npos;
        Name = Name.substr(0, Name.find('='));
        bool Known = false;
        for (const std::string_view Option : QtOptionsWithValue)
            Known = Known || (Name == Option && (HasValue || ++I < argc));
        for (const std::string_view Flag : QtFlags)
            Known = Known || (Name == Flag && !HasValue);
        if (!Known) {
            // A value missing at the end leaves Qt's option as unusable as an unknown one.
            Unknown = A.data();
            return TStart::Unknown;
        }
    }
    return TStart::Read;
}

// Qt's raster engine hands a fill of more than about 96 rows (the first paint's scroll-bar
// gradients, a tall picture) to the global thread pool in pieces, starting a thread for each
// piece the first time. On a start that costs more than the fills: until the reader has been
// up a moment, the pool has one thread, then again as many as the machine has.
void PaintTheStartOnOneThread() {
    QThreadPool* Pool = QThreadPool::globalInstance();
    const int Threads = Pool->maxThreadCount();
    Pool->setMaxThreadCount(1);
    QTimer::singleShot(1000, Pool, [Pool, Threads] { Pool->setMaxThreadCount(Threads); });
}

} // namespace

int main(int argc, char** argv) {
    const char* Unknown = nullptr;
    switch (StartRequest(argc, argv, Unknown)) {
    case TStart::Help:
        std::fputs(Usage, stdout);
        return 0;
    case TStart::Version:
        std::printf("qbv %s\n", QBV_VERSION);
        return 0;
    case TStart::Unknown:
        std::fprintf(stderr, "qbv: unknown option \"%s\"\n%s", Unknown, Usage);
        return 2;
    case TStart::Read:
        break;
    }
    // The web engine is prepared before the application object, as Qt's web engine needs: for
    // the command line's choice, which wins over every book's, or for the book's own.
    const std::optional<TEngineKind> Engine = TakeEngine(argc, argv);
    const TBookStart Book = ReadBookStart(argc, argv);
    if (Engine) {
        ChoosePageEngine(*Engine);
        TFrmMain::FEngineFromCommandLine = true;
    } else if (Book.Engine == TEngineKind::Web) {
        ChoosePageEngine(TEngineKind::Web);
    }
    QApplication App(argc, argv);
    PaintTheStartOnOneThread();
    // The splash sound plays before the first page: its libraries are mapped meanwhile. Made
    // after the application object, the guard goes before it: a start ended before its splash
    // waits for the mapping while Qt is whole.
    struct TEarlyModules {
        ~TEarlyModules() { WaitForEarlyModules(); }
    } EarlyModules;
    if (Book.Splash) PreloadSoundModule();
    // The window's class and, on Wayland, its application id name the desktop entry, so that
    // the desktop shows the entry's name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.qbv.qbv"));
    RegisterTemplateClasses();
    // A later start hands over and ends inside the window's creation; until then a termination
    // signal ends it as it would any waiting program.
    auto* Main = new TFrmMain(nullptr);
    // From here on the reader ends on a termination signal as a closed window ends it: its name
    // goes at once, then the event loops end and the window's destruction releases the book.
    TEndSignals Ending;
    QObject::connect(&Ending, &TEndSignals::Ending, [Main] {
        if (Main->OneInstance) Main->OneInstance->StopListening();
    });
    Main->DoCreate();
    // A signal in the opening's own loops ended them before the application's loop began.
    const int Status = TEndSignals::Received() ? 0 : QApplication::exec();
    delete Main;
    return Status;
}
