// Access to the descriptions and images compiled into the program's resources.
#include "resources/QBResources.h"

#include <QFile>

// Each call reads its whole resource afresh, caching nothing, and reports one that cannot be
// opened only by an empty array.
QByteArray MainFormResource() {
    QFile F(QStringLiteral(":/qbv/forms/MainForm.bin"));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QByteArray PopupFormResource() {
    QFile F(QStringLiteral(":/qbv/forms/PopupForm.bin"));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QByteArray TreeImageResource(int N, int Scale) {
    if (N < 0 || N > 42 || (Scale != 1 && Scale != 2)) return {};
    QFile F(Scale == 2 ? QStringLiteral(":/qbv/treeimages/QBBM%1@2x.bmp").arg(N)
                       : QStringLiteral(":/qbv/treeimages/QBBM%1.bmp").arg(N));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}
