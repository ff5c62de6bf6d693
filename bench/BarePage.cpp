// The yardstick of the reader's start: a minimal Qt program that shows one HTML file (and the
// pictures beside it) in a bare QTextBrowser.
#include <QApplication>
#include <QTextBrowser>
#include <QUrl>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc < 2) return 2;
    QTextBrowser Browser;
    Browser.resize(argc > 3 ? QSize(atoi(argv[2]), atoi(argv[3])) : QSize(768, 600));
    Browser.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    Browser.show();
    return QApplication::exec();
}
