// The program entry of the reader: qbv BOOK [COMMAND]; without a book it reads the book behind
// its own executable.
#include "platform/system/EndSignals.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("Usage: qbv [BOOK [COMMAND]]\n"
                    "Shows the book BOOK; without BOOK, the book appended to this program.\n"
                    "COMMAND runs once the book is open:\n"
                    "  d:TOPIC     show a topic            k:KEYWORD   look up a keyword\n"
                    "  GOBACK GONEXT GODEFAULT INCFONT DECFONT PRINT GODOWN GOUP ABOUT\n"
                    "Options:\n"
                    "  --help      show this text\n"
                    "  --version   show the version\n"
                    "A book that cannot be opened ends the reader after one message, with exit\n"
                    "status 1. While a reader of the same program name runs, a later start hands\n"
                    "BOOK and COMMAND to it and ends with status 0.\n");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qbv %s\n", QBV_VERSION);
        return 0;
    }
    QApplication App(argc, argv);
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
