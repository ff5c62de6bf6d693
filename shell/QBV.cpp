// The program entry of the reader: qbv BOOK [COMMAND]; without a book it reads the book behind
// its own executable.
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // The two options are recognised only as the first argument and return before QApplication is
    // made, so they work without a display.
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
    // Qt needs the application object before the first widget. As a local of main it is destroyed
    // after the window deleted below.
    QApplication App(argc, argv);
    RegisterTemplateClasses();
    auto* Main = new TFrmMain(nullptr);
    // A separate step, run once the constructor has finished and before the event loop starts.
    Main->DoCreate();
    const int Status = QApplication::exec();
    // Deleted by hand while App still exists, since widgets may not outlive their QApplication;
    // the exit status is already saved.
    delete Main;
    return Status;
}
