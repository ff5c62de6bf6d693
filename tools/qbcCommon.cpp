// Shared helpers of the qbc commands: files, outputs, link tests and source text conversion.
#include "tools/qbcCommon.h"

#include "book/QBContents.h"
#include "book/QBFile.h"
#include "components/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

void TQbcOutput::Result(const QString& Text, const QJsonObject& Fields) const {
    if (Json)
        *Out << QString::fromUtf8(QJsonDocument(Fields).toJson(QJsonDocument::Compact)) << '\n';
    else
        *Out << Text << '\n';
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

namespace {

// The one table of what each finding is; build and verify read it alike.
constexpr struct {
    TPageFinding Finding;
    TSeverity Severity;
} PageFindings[] = {
    {TPageFinding::MissingTarget, TSeverity::Warning},
    {TPageFinding::BareAnchor, TSeverity::Warning},
    {TPageFinding::DroppedQuery, TSeverity::Warning},
    {TPageFinding::SheetQuery, TSeverity::Note},
    {TPageFinding::FileNotBeside, TSeverity::Note},
};

} // namespace

TSeverity SeverityOf(TPageFinding Finding) {
    for (const auto& Row : PageFindings)
        if (Row.Finding == Finding) return Row.Severity;
    return TSeverity::Problem;
}

void TProblemLog::Add(TPageFinding Finding, const TQbcProblem& Problem) {
    switch (SeverityOf(Finding)) {
    case TSeverity::Problem:
        Error(Problem);
        return;
    case TSeverity::Warning:
        Warn(Problem);
        return;
    case TSeverity::Note:
        Note(Problem);
        return;
    }
}

void TProblemLog::Add(TGroups& Groups, const TQbcProblem& Problem) {
    const QString Key = Problem.Counted.isEmpty() ? u'T' + Problem.Text : u'C' + Problem.Counted;
    auto It = Groups.Index.find(Key);
    if (It == Groups.Index.end()) {
        It = Groups.Index.insert(Key, Groups.List.size());
        Groups.List.append(TGroup{Problem, {}, 0});
    }
    TGroup& Group = Groups.List[*It];
    ++Group.Count;
    if (Group.Places.size() >= NamedPlaces) return;
    if (!Problem.Place.isEmpty()) {
        Group.Places.append(Problem.Place);
        return;
    }
    // A problem of the root itself has no place to name.
    if (Problem.File.isEmpty() || Problem.File == FRoot) return;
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

namespace {

// Which of the standard descriptors the caller had closed, each now held on /dev/null.
bool ClosedAtStart[3] = {};

// A book's trailer and directory give positions as 32-bit signed numbers: no book, and no
// entry of one, is longer.
constexpr int64_t LargestInput = std::numeric_limits<int32_t>::max();

void RequireStandardInput() {
    if (ClosedAtStart[0]) throw EQbcError(QStringLiteral("standard input: closed"));
}

EQbcError TooLongInput() {
    return EQbcError(
        QStringLiteral("standard input: more than %1 bytes, longer than any book can be")
            .arg(LargestInput));
}

} // namespace

void HoldStandardDescriptors() {
    for (int Handle = 0; Handle < 3; ++Handle) {
        if (::fcntl(Handle, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one: what qbc opens next cannot take its place,
        // so that no result is written into a book and no input read from a file of its own.
        const int Held = ::open("/dev/null", Handle == 0 ? O_RDONLY : O_WRONLY);
        if (Held != Handle) {
            if (Held >= 0) ::close(Held);
            continue;
        }
        ClosedAtStart[Handle] = true;
    }
}

bool StandardDescriptorClosed(int Handle) {
    return Handle >= 0 && Handle < 3 && ClosedAtStart[Handle];
}

QByteArray ReadStandardInput() {
    RequireStandardInput();
    QByteArray Bytes;
    char Block[65536];
    for (;;) {
        const ssize_t Read = ::read(0, Block, sizeof Block);
        if (Read == 0) return Bytes;
        if (Read < 0) {
            if (errno == EINTR) continue;
            throw EQbcError(QStringLiteral("standard input: %1").arg(SystemReason(errno)));
        }
        // An endless stream (yes |) ends here, not when memory does.
        if (Bytes.size() + Read > LargestInput) throw TooLongInput();
        Bytes.append(Block, Read);
    }
}

QString BookShownName(const QString& Name) {
    return Name == QLatin1String(StandardInputBook) ? QStringLiteral("standard input") : Name;
}

QString BookFilePath(const QString& Name) {
    if (Name != QLatin1String(StandardInputBook)) return Name;
    static QString Opened;
    if (!Opened.isEmpty()) return Opened;
    RequireStandardInput();
    struct stat Info;
    if (::fstat(0, &Info) != 0)
        throw EQbcError(QStringLiteral("standard input: %1").arg(SystemReason(errno)));
    // A file given with "<" is read where it lies; the book is read backwards from its end, which
    // a pipe cannot do.
    if (S_ISREG(Info.st_mode)) return Opened = QStringLiteral("/proc/self/fd/0");
    const int Memory = ::memfd_create("qbc-standard-input", MFD_CLOEXEC);
    if (Memory < 0)
        throw EQbcError(
            QStringLiteral("standard input: cannot hold it: %1").arg(SystemReason(errno)));
    int64_t Total = 0;
    char Block[65536];
    for (;;) {
        const ssize_t Read = ::read(0, Block, sizeof Block);
        if (Read == 0) break;
        if (Read < 0) {
            if (errno == EINTR) continue;
            const int Code = errno;
            ::close(Memory);
            throw EQbcError(QStringLiteral("standard input: %1").arg(SystemReason(Code)));
        }
        Total += Read;
        if (Total > LargestInput) {
            ::close(Memory);
            throw TooLongInput();
        }
        for (ssize_t Written = 0; Written < Read;) {
            const ssize_t Step = ::write(Memory, Block + Written, size_t(Read - Written));
            if (Step < 0 && errno == EINTR) continue;
            if (Step <= 0) {
                const int Code = Step < 0 ? errno : ENOSPC;
                ::close(Memory);
                throw EQbcError(
                    QStringLiteral("standard input: cannot hold it: %1").arg(SystemReason(Code)));
            }
            Written += Step;
        }
    }
    // Kept open to the end of the run: the file lives as long as its descriptor.
    return Opened = QStringLiteral("/proc/self/fd/%1").arg(Memory);
}

EQbcSystemError::EQbcSystemError(const QString& Name, const QString& What, int Code)
    : EQbcError(QStringLiteral("%1: %2: %3").arg(Name, What, SystemReason(Code))), FCode(Code) {}

bool EQbcSystemError::StopsEveryWrite() const {
    switch (FCode) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

QString SystemReason(int Code) {
    return QString::fromLocal8Bit(std::strerror(Code));
}

TStandardOutput::TStandardOutput(int Handle) : FHandle(Handle) {
    setObjectName(QStringLiteral("standard output"));
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QString TStandardOutput::Failure() const {
    return FErrorNumber == 0 ? QString() : objectName() + QStringLiteral(": ") + errorString();
}

namespace {

// Writes all of Data to the descriptor; 0, or the errno of the write that failed. The system's
// own calls, because QFile reports a write that stops part-way (8 KiB, then a full disk) as a
// success with "Unknown error".
int WriteFully(int Handle, const char* Data, qint64 Size) {
    qint64 Done = 0;
    while (Done < Size) {
        const ssize_t N = ::write(Handle, Data + Done, size_t(Size - Done));
        if (N > 0) {
            Done += N;
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        // A write of nothing without an error would repeat for ever; the disk is as good as full.
        return N < 0 ? errno : ENOSPC;
    }
    return 0;
}

} // namespace

qint64 TStandardOutput::writeData(const char* Data, qint64 Size) {
    // After the first failure nothing more arrives; the run only has to end with its reason.
    if (FErrorNumber == 0)
        FErrorNumber = StandardDescriptorClosed(FHandle) ? EBADF : WriteFully(FHandle, Data, Size);
    if (FErrorNumber == 0) return Size;
    setErrorString(StandardDescriptorClosed(FHandle) ? QStringLiteral("closed")
                                                     : SystemReason(FErrorNumber));
    return -1;
}

void WriteAll(QIODevice& Out, const QByteArray& Bytes) {
    if (Out.write(Bytes) == Bytes.size()) return;
    const QString Name = Out.objectName().isEmpty() ? QStringLiteral("output") : Out.objectName();
    throw EQbcError(QStringLiteral("%1: %2").arg(Name, Out.errorString()));
}

void TOutputFile::Write(const QByteArray& Bytes) const {
    if (const int Error = WriteFully(FHandle, Bytes.constData(), Bytes.size()))
        throw EQbcSystemError(FTarget, QStringLiteral("cannot write"), Error);
}

namespace {

QByteArray Encoded(const QString& Name) {
    return QFile::encodeName(Name);
}

// The mask that a newly created file gets, so that a replaced output has the mode any new file
// would have.
mode_t CreationMask() {
    const mode_t Mask = umask(0);
    umask(Mask);
    return Mask;
}

// A hidden name beside Target for its temporary: "." and the start of its own name (cut so that
// a name near the limit still gets one), then Random characters, or "XXXXXX" for mkstemp.
QByteArray HiddenName(const QFileInfo& Target, bool Random) {
    QByteArray Name =
        Encoded(Target.absolutePath() + QStringLiteral("/.") + Target.fileName().left(40) + u'.');
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int I = 0; I < 6; ++I)
        Name +=
            Random ? Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))] : 'X';
    return Name;
}

// Closes a descriptor, and removes a temporary's name, on every way out of ReplaceFileWith.
struct TTemporary {
    int Handle = -1;
    QByteArray Name; // while the temporary has a name of its own
    ~TTemporary() {
        if (Handle >= 0) ::close(Handle);
        if (!Name.isEmpty()) ::unlink(Name.constData());
    }
};

} // namespace

void ReplaceFileWith(const QString& Target, const std::function<void(TOutputFile&)>& Write,
                     bool Executable, TTemporaryKind Kind) {
    const QFileInfo Info(Target);
    if (Info.isDir()) throw EQbcError(QStringLiteral("%1: is a folder").arg(Target));
    // The rename below would pass over a read-only mark; an author who set one means it.
    constexpr QFile::Permissions AnyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (Info.exists() && (!Info.isWritable() || !(Info.permissions() & AnyWrite)))
        throw EQbcError(QStringLiteral("%1: is read-only; it is left as it is").arg(Target));
    const QString Folder = Info.absolutePath();
    if (!QFileInfo(Folder).isDir())
        throw EQbcError(QStringLiteral("%1: no such folder").arg(Folder));
    const QString CannotWrite = QStringLiteral("cannot write");
    const QByteArray TargetName = Encoded(Info.absoluteFilePath());

    // A file without a name vanishes with the process however it ends (even killed); it gets
    // its name only once it is complete.
    TTemporary Temporary;
    QString Path;
    if (Kind == TTemporaryKind::Unnamed) {
        Temporary.Handle =
            ::open(Encoded(Folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (Temporary.Handle >= 0) {
            Path = QStringLiteral("/proc/self/fd/%1").arg(Temporary.Handle);
            // Without /proc the file could be neither reopened nor linked into place.
            if (::access(Encoded(Path).constData(), W_OK) != 0) {
                ::close(Temporary.Handle);
                Temporary.Handle = -1;
            }
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw EQbcSystemError(Target, CannotWrite, errno);
        }
    }
    if (Temporary.Handle < 0) {
        QByteArray Name = HiddenName(Info, false);
        Temporary.Handle = ::mkostemp(Name.data(), O_CLOEXEC);
        if (Temporary.Handle < 0) throw EQbcSystemError(Target, CannotWrite, errno);
        Temporary.Name = Name;
        Path = QFile::decodeName(Name);
    }
    TOutputFile Output(Target, Temporary.Handle, Path);
    Write(Output);

    const mode_t Mode = (Executable ? 0777 : 0666) & ~CreationMask();
    if (::fchmod(Temporary.Handle, Mode) != 0) throw EQbcSystemError(Target, CannotWrite, errno);
    bool InPlace = false;
    if (Temporary.Name.isEmpty()) {
        // Straight under the target's name when there is no such file; over an old one through a
        // hidden name and the rename below, which replaces it in one step.
        const QByteArray Unnamed = Encoded(Path);
        InPlace = ::linkat(AT_FDCWD, Unnamed.constData(), AT_FDCWD, TargetName.constData(),
                           AT_SYMLINK_FOLLOW) == 0;
        if (!InPlace && errno != EEXIST) throw EQbcSystemError(Target, CannotWrite, errno);
        for (int Attempt = 0; !InPlace && Temporary.Name.isEmpty(); ++Attempt) {
            const QByteArray Name = HiddenName(Info, true);
            if (::linkat(AT_FDCWD, Unnamed.constData(), AT_FDCWD, Name.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                Temporary.Name = Name;
            else if (errno != EEXIST || Attempt == 100)
                throw EQbcSystemError(Target, CannotWrite, errno);
        }
    }
    // A write that the file system defers can still fail here.
    const int Closed = ::close(Temporary.Handle);
    Temporary.Handle = -1;
    if (Closed != 0) {
        const int Error = errno;
        if (InPlace) ::unlink(TargetName.constData());
        throw EQbcSystemError(Target, CannotWrite, Error);
    }
    if (!InPlace && ::rename(Temporary.Name.constData(), TargetName.constData()) != 0)
        throw EQbcSystemError(Target, CannotWrite, errno);
    Temporary.Name.clear();
}

void ReplaceFileWithBytes(const QString& Target, const QByteArray& Bytes) {
    ReplaceFileWith(Target, [&Bytes](TOutputFile& File) { File.Write(Bytes); });
}

void RaiseBookWriteError(const QString& Target, const EQBFileError& Error) {
    if (Error.SystemError() != 0)
        throw EQbcSystemError(Target, QStringLiteral("cannot write"), Error.SystemError());
    throw EQbcError(QStringLiteral("%1: %2").arg(Target, QString::fromUtf8(Error.what())));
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
