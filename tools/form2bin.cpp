// form2bin: compiles a window template's text form into its binary resource at build time.
#include "tools/TextForm.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace {

// Exit status 2 is kept for a bad command line, so a build script can tell it from the 1 that Fail
// returns for a read, conversion or write error.
int Usage() {
    std::fputs("usage: form2bin IN -o OUT [--charset N]\n", stderr);
    return 2;
}

int Fail(const QString& Message) {
    std::fprintf(stderr, "form2bin: %s\n", Message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int Argc, char** Argv) {
    QString Input;
    QString Output;
    int Charset = 0;
    // An option given last, without its value, fails the I + 1 test and ends in Usage, as does a
    // second input name.
    for (int I = 1; I < Argc; ++I) {
        const QString Arg = QString::fromLocal8Bit(Argv[I]);
        if (Arg == QLatin1String("-o") && I + 1 < Argc) {
            Output = QString::fromLocal8Bit(Argv[++I]);
        } else if (Arg == QLatin1String("--charset") && I + 1 < Argc) {
            bool Ok = false;
            // Base 0 reads the number by its prefix: "128" and "0x80" both give 128, and "010"
            // gives 8.
            Charset = QString::fromLocal8Bit(Argv[++I]).toInt(&Ok, 0);
            if (!Ok || Charset < 0 || Charset > 255) return Usage();
        } else if (Input.isEmpty() && !Arg.startsWith(QLatin1Char('-'))) {
            Input = Arg;
        } else {
            return Usage();
        }
    }
    if (Input.isEmpty() || Output.isEmpty()) return Usage();

    QFile In(Input);
    if (!In.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(Input, In.errorString()));
    TTextFormError Error;
    const std::optional<QByteArray> Resource =
        TextFormToResource(In.readAll(), Charset, &Error, Input);
    if (!Resource) return Fail(FormatTextFormError(Error));

    // Written whole or not at all, so that a failed build leaves no half resource behind.
    QSaveFile Out(Output);
    // A short write counts as a failure. Only commit puts the new content in place of Output;
    // returning before it discards the temporary file.
    if (!Out.open(QIODevice::WriteOnly) || Out.write(*Resource) != Resource->size() ||
        !Out.commit())
        return Fail(QStringLiteral("cannot write %1: %2").arg(Output, Out.errorString()));
    return 0;
}
