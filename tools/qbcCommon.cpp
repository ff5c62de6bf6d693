// Shared helpers of the qbc commands: files, outputs, link tests and source text conversion.
#include "tools/qbcCommon.h"

#include "book/QBContents.h"
#include "components/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Words the messages of the commands, guards their reads and writes, and converts source text
// between bytes and QString. Faults are thrown as EQbcError, so a caller can let one end the
// command or run the step through TProblemLog::Attempt and carry on with the next. The log sorts
// problems into groups as they arrive and words them only when its lines are asked for. A source
// goes through ReadWholeFile and DecodeSourceText on the way in and EncodeSourceText on the way
// out; finished output goes through ReplaceFileWith. Only the log object keeps state between
// calls.
void TQbcOutput::Warn(const QString& Text) const {
    // Without a Warnings stream the text is dropped. Qt::endl also flushes, so the line shows at
    // once.
    if (Warnings) *Warnings << "qbc: warning: " << Text << Qt::endl;
}

void TQbcOutput::Note(const QString& Text) const {
    if (Warnings) *Warnings << "qbc: note: " << Text << Qt::endl;
}

QString ProblemLine(const TQbcProblem& Problem) {
    if (Problem.File.isEmpty()) return Problem.Text;
    QString Line = Problem.File;
    if (Problem.Line > 0) Line += u':' + QString::number(Problem.Line);
    return Line + QStringLiteral(": ") + Problem.Text;
}

namespace {

// How many places a line that groups a problem names before it counts the rest.
constexpr qsizetype NamedPlaces = 3;

} // namespace

void TProblemLog::Add(TGroups& Groups, const TQbcProblem& Problem) {
    // The leading letter keeps the two kinds of key apart, so a Text that happens to equal another
    // problem's Counted does not join its group.
    const QString Key = Problem.Counted.isEmpty() ? u'T' + Problem.Text : u'C' + Problem.Counted;
    auto It = Groups.Index.find(Key);
    // The index holds positions in List, which stay valid because groups are only appended. That
    // also keeps the groups in the order of their first problem.
    if (It == Groups.Index.end()) {
        It = Groups.Index.insert(Key, Groups.List.size());
        Groups.List.append(TGroup{Problem, {}, 0});
    }
    TGroup& Group = Groups.List[*It];
    ++Group.Count;
    // Count has already risen here, so problems without a file, or beyond the named places, still
    // show in the total.
    if (Problem.File.isEmpty() || Group.Places.size() >= NamedPlaces) return;
    // The slash belongs to the prefix: with the root "site", "site/guide/a.htm" becomes
    // "guide/a.htm", while "site2/a.htm" stays whole.
    const QString Prefix = FRoot + u'/';
    QString Place = !FRoot.isEmpty() && Problem.File.startsWith(Prefix)
                        ? Problem.File.mid(Prefix.size())
                        : Problem.File;
    if (Problem.Line > 0) Place += u':' + QString::number(Problem.Line);
    Group.Places.append(Place);
}

// Other exceptions pass through, and whatever Step did before it failed is not undone.
bool TProblemLog::Attempt(const std::function<void()>& Step) {
    try {
        Step();
        return true;
    } catch (const EQbcError& Fault) {
        Error(Fault.Problem());
        return false;
    }
}

QStringList TProblemLog::Lines(const TGroups& Groups) const {
    QStringList Lines;
    for (const TGroup& Group : Groups.List) {
        // A lone problem keeps its full path as given; only grouped lines use places relative to
        // the root.
        if (Group.Count == 1) {
            Lines.append(ProblemLine(Group.First));
            continue;
        }
        QString Line = FRoot.isEmpty() ? QString() : FRoot + QStringLiteral(": ");
        if (Group.First.Counted.isEmpty())
            Line += Group.First.Text + QStringLiteral(" (%1 times)").arg(Group.Count);
        else
            Line += QString::number(Group.Count) + u' ' + Group.First.Counted;
        if (!Group.Places.isEmpty()) {
            Line += QStringLiteral(": ") + Group.Places.join(QStringLiteral(", "));
            // Five problems in five files give the total 5 and three places, then " and 2 more".
            if (Group.Count > Group.Places.size())
                Line += QStringLiteral(" and %1 more").arg(Group.Count - Group.Places.size());
        }
        Lines.append(Line);
    }
    return Lines;
}

// QFileInfo follows symbolic links, so a link to a regular file passes and a dangling one reads as
// "no such file".
void RequireFile(const QString& FileName) {
    const QFileInfo Info(FileName);
    if (Info.isFile()) return;
    if (Info.isDir()) throw EQbcError(QStringLiteral("%1: is a folder, not a file").arg(FileName));
    if (Info.exists()) throw EQbcError(QStringLiteral("%1: is not a regular file").arg(FileName));
    throw EQbcError(QStringLiteral("%1: no such file").arg(FileName));
}

QByteArray ReadWholeFile(const QString& FileName) {
    RequireFile(FileName);
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EQbcError(QStringLiteral("%1: cannot read: %2").arg(FileName, File.errorString()));
    QByteArray Bytes = File.readAll();
    // readAll cannot report a failure itself. Without this test a partial read would pass for the
    // whole file; an empty file is no error.
    if (File.error() != QFileDevice::NoError)
        throw EQbcError(QStringLiteral("%1: cannot read: %2").arg(FileName, File.errorString()));
    return Bytes;
}

void ReplaceFileWith(const QString& Target, const std::function<void(const QString&)>& Write,
                     bool Executable) {
    const QFileInfo Info(Target);
    if (Info.isDir()) throw EQbcError(QStringLiteral("%1: is a folder").arg(Target));
    // The rename below would pass over a read-only mark; an author who set one means it.
    constexpr QFile::Permissions AnyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // For the superuser isWritable is true even on a file of mode 0444, so the permission bits are
    // tested as well.
    if (Info.exists() && (!Info.isWritable() || !(Info.permissions() & AnyWrite)))
        throw EQbcError(QStringLiteral("%1: is read-only; it is left as it is").arg(Target));
    // The temporary file goes into the target's own folder because a rename cannot cross file
    // systems.
    const QString Folder = Info.absolutePath();
    if (!QFileInfo(Folder).isDir())
        throw EQbcError(QStringLiteral("%1: no such folder").arg(Folder));
    // The name is cut so that a target whose own name is near the limit still gets one.
    QTemporaryFile Temporary(Folder + QStringLiteral("/.") + Info.fileName().left(80) +
                             QStringLiteral(".XXXXXX"));
    if (!Temporary.open())
        throw EQbcError(
            QStringLiteral("%1: cannot write: %2").arg(Target, Temporary.errorString()));
    const QString TemporaryName = Temporary.fileName();
    // Closing keeps the file on disk; Write opens it again by its name.
    Temporary.close();
    Write(TemporaryName);

    // The mask can only be read by setting it, and it belongs to the whole process, so it is put
    // back at once.
    const mode_t Mask = umask(0);
    umask(Mask);
    // A temporary file is created for its owner alone, so the usual mode is worked out here: with
    // mask 022 an output gets 0644, an executable one 0755.
    const mode_t Mode = (Executable ? 0777 : 0666) & ~Mask;
    // The mode is set before the rename, so the target never appears with the private one. If
    // chmod fails, the rename is not tried.
    if (chmod(QFile::encodeName(TemporaryName).constData(), Mode) != 0 ||
        std::rename(QFile::encodeName(TemporaryName).constData(),
                    QFile::encodeName(Info.absoluteFilePath()).constData()) != 0)
        throw EQbcError(QStringLiteral("%1: cannot write: %2")
                            .arg(Target, QString::fromLocal8Bit(strerror(errno))));
    // Until this point an exception, one from Write included, makes the destructor delete the
    // temporary file.
    Temporary.setAutoRemove(false);
}

bool IsExternalLink(const QByteArray& Link) {
    return IsExternalAddress(Link);
}

bool HasUrlScheme(const QString& Link) {
    qsizetype I = 0;
    while (I < Link.size() &&
           (Link[I].isLetterOrNumber() || Link[I] == u'+' || Link[I] == u'-' || Link[I] == u'.') &&
           Link[I].unicode() < 128)
        ++I;
    // "mailto:x" stops at 6 and passes; "C:/x" stops at 1 and fails; "guide/a:b" stops at the
    // slash and fails. For an empty link the size test comes before Link[0] is read.
    return I >= 2 && I < Link.size() && Link[I] == u':' && Link[0].isLetter();
}

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

// The offset returned is that of the lead byte of the bad sequence, even when a later byte of it
// is wrong. C0, C1 and F5 upwards are refused as lead bytes: they could only begin overlong forms
// or codes above 10FFFF.
qsizetype FirstInvalidUtf8(const QByteArray& Bytes) {
    const auto* P = reinterpret_cast<const uint8_t*>(Bytes.constData());
    const qsizetype N = Bytes.size();
    qsizetype I = 0;
    while (I < N) {
        const uint8_t B = P[I];
        int More = 0;
        uint32_t Min = 0;
        uint32_t Code = 0;
        if (B < 0x80) {
            ++I;
            continue;
        } else if (B >= 0xC2 && B <= 0xDF) {
            More = 1, Min = 0x80, Code = B & 0x1F;
        } else if (B >= 0xE0 && B <= 0xEF) {
            More = 2, Min = 0x800, Code = B & 0x0F;
        } else if (B >= 0xF0 && B <= 0xF4) {
            More = 3, Min = 0x10000, Code = B & 0x07;
        } else {
            return I;
        }
        if (N - I <= More) return I;
        for (int K = 1; K <= More; ++K) {
            if ((P[I + K] & 0xC0) != 0x80) return I;
            // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
            Code = Code << 6 | (P[I + K] & 0x3F);
        }
        // Well-formed bytes can still be invalid: E0 80 80 gives 0, below the minimum 0x800, and
        // ED A0 80 gives the surrogate D800.
        if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return I;
        I += More + 1;
    }
    return -1;
}

int LineOfOffset(const QByteArray& Bytes, qsizetype Offset) {
    return int(Bytes.left(Offset).count('\n')) + 1;
}

int LineOfOffset(const QString& Text, qsizetype Offset) {
    return int(QStringView(Text).left(Offset).count(u'\n')) + 1;
}

QString DecodeSourceText(const QByteArray& Bytes, const QString& FileName) {
    // Tested first because fromUtf8 does not fail on bad bytes but puts replacement characters in
    // their place.
    const qsizetype Bad = FirstInvalidUtf8(Bytes);
    if (Bad >= 0)
        throw EQbcError(TQbcProblem{
            FileName, LineOfOffset(Bytes, Bad),
            QStringLiteral("the text is not valid UTF-8 (byte %1); qbc reads every source text "
                           "as UTF-8")
                .arg(Bad),
            QStringLiteral("texts are not valid UTF-8; qbc reads every source text as UTF-8")});
    QString Text = QString::fromUtf8(Bytes);
    if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
    return Text;
}

QByteArray EncodeSourceText(const QString& Text, int Charset, const QString& FileName,
                            int FirstLine) {
    if (const std::optional<QByteArray> Bytes = EncodeBookText(Text, Charset)) return *Bytes;
    const QString CodePage = QString::fromLatin1(CodePageOfCharset(Charset));
    // Find the first character the code page lacks, to name its line.
    int Line = FirstLine;
    qsizetype LineStart = 0;
    for (qsizetype I = 0; I <= Text.size(); ++I) {
        if (I < Text.size() && Text[I] != u'\n') continue;
        const QString LineText = Text.mid(LineStart, I - LineStart);
        if (!EncodeBookText(LineText, Charset)) {
            // Taken as whole code points, so that a surrogate pair is tried and named as one
            // character.
            for (const char32_t Code : LineText.toUcs4()) {
                const QString One = QString::fromUcs4(&Code, 1);
                if (EncodeBookText(One, Charset)) continue;
                const QString Character =
                    QStringLiteral("%1 (U+%2)")
                        .arg(Quoted(One),
                             QString::number(uint(Code), 16).toUpper().rightJustified(4, u'0'));
                throw EQbcError(TQbcProblem{
                    FileName, Line,
                    QStringLiteral("the character %1 cannot be written in the book's code page %2")
                        .arg(Character, CodePage),
                    QStringLiteral("lines hold the character %1, which the book's code page %2 "
                                   "cannot write")
                        .arg(Character, CodePage)});
            }
            // Reached when a line fails although each of its characters passes alone.
            throw EQbcError(
                TQbcProblem{FileName,
                            Line,
                            QStringLiteral("the line cannot be written in the book's code page %1")
                                .arg(CodePage),
                            {}});
        }
        ++Line;
        LineStart = I + 1;
    }
    throw EQbcError(TQbcProblem{
        FileName,
        0,
        QStringLiteral("the text cannot be written in the book's code page %1").arg(CodePage),
        {}});
}
