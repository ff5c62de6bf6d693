// Access to the descriptions compiled into the program's resources.
#include "resources/QBResources.h"

#include <QFile>

QByteArray MainFormResource() {
    QFile F(QStringLiteral(":/qbv/forms/MainForm.bin"));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}
