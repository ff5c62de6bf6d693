// The yardstick of the reader's start on its web engine: a minimal Qt program that shows one HTML
// file (and the pictures beside it) in a bare QWebEngineView.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc < 2) return 2;
    QWebEngineView View;
    View.resize(argc > 3 ? QSize(atoi(argv[2]), atoi(argv[3])) : QSize(768, 600));
    View.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    View.show();
    return QApplication::exec();
}
