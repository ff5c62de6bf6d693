// The reader as qbv runs it, with one later start handed over from inside, for tests and trials
// of a further book: qbv_handover_reader BOOK COMMAND LATER... opens BOOK as qbv does and, once
// the window has been up for a second, hands LATER... to it as a later start would.
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    RegisterTemplateClasses();
    auto* Main = new TFrmMain(nullptr);
    Main->DoCreate();
    const QStringList Later = QCoreApplication::arguments().mid(3);
    QTimer::singleShot(1000, Main->Widget(),
                       [Main, Later] { Main->OneInstance->InstanceStarted(Later); });
    const int Status = QApplication::exec();
    delete Main;
    return Status;
}
