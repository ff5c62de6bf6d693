// The window-free rules of the main window: commands, links, entry types, picture pages and the
// settings arithmetic.
#include "shell/QBViewRules.h"

#include "book/QBContents.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>

namespace {

// Characters of code 32 and below count as blanks, as the command and file: links trim them.
QString TrimControls(const QString& Text) {
    // Begin never passes End, so a text of blanks only gives an empty result. Unlike
    // QString::trimmed, this strips every control character but leaves a no-break space (code 160)
    // in place.
    qsizetype Begin = 0, End = Text.size();
    while (Begin < End && Text[Begin].unicode() <= 32)
        ++Begin;
    while (End > Begin && Text[End - 1].unicode() <= 32)
        --End;
    return Text.mid(Begin, End - Begin);
}

// Only a to z change, so the length stays the same and letters such as "ß" are left alone, which
// full Unicode upper-casing would not guarantee.
QString AsciiUpper(const QString& Text) {
    QString Out = Text;
    for (QChar& C : Out)
        if (C >= u'a' && C <= u'z') C = QChar(C.unicode() - 32);
    return Out;
}

QString AsciiLower(const QString& Text) {
    QString Out = Text;
    for (QChar& C : Out)
        if (C >= u'A' && C <= u'Z') C = QChar(C.unicode() + 32);
    return Out;
}

} // namespace

// The kind is decided on what is left after the leading signs: "/d:Intro" becomes "d:Intro" and
// gives Display with "Intro", while "-goback" gives Word with "GOBACK".
TCommand ParseCommand(const QString& Command) {
    qsizetype Start = 0;
    while (Start < Command.size() && (Command[Start] == u'/' || Command[Start] == u'-'))
        ++Start;
    const QString C = Command.mid(Start);
    // A bare "d:" is too short for the prefix form and ends as the word "D:", which ExecCommand
    // matches to nothing. "d: " passes and gives Display with an empty argument, which ExecCommand
    // replaces by the default topic until one has been shown.
    if (C.size() > 2 && C[1] == u':') {
        const QChar Letter = C[0];
        const QString Argument = TrimControls(C.mid(2));
        if (Letter == u'd' || Letter == u'D') return {TCommandKind::Display, Argument};
        if (Letter == u'k' || Letter == u'K') return {TCommandKind::Keyword, Argument};
        return {TCommandKind::Other, Argument};
    }
    return {TCommandKind::Word, AsciiUpper(C)};
}

int IncreasedFontSize(int Size) {
    return Size >= 24 ? 8 : Size + 2;
}

// A size of 5 still goes down to 3; 4 is the first that gives none.
std::optional<int> DecreasedFontSize(int Size) {
    if (Size > 4) return Size - 2;
    return std::nullopt;
}

std::optional<int> FontSizeAfterKey(int Size, int Step, int Own) {
    if (Step > 0) {
        // The wrap shows as a result that is not larger: 22 gives 24, but 24 gives 8 and so none.
        const int Larger = IncreasedFontSize(Size);
        if (Larger > Size) return Larger;
        return std::nullopt;
    }
    if (Step < 0) return DecreasedFontSize(Size);
    if (Own != Size) return Own;
    return std::nullopt;
}

bool IsExternalLink(const QString& URL) {
    return IsExternalAddress(URL);
}

bool IsExternalForHover(const QString& URL) {
    return HasExternalStart(URL);
}

bool IsPopupTarget(const QString& Target) {
    // A name shorter than five characters is compared whole and fails, so "pop" is no popup target
    // while "Popup2" is.
    return Target.left(5).compare(QLatin1String("popup"), Qt::CaseInsensitive) == 0;
}

bool IsPopupCenterTarget(const QString& Target) {
    return Target.compare(QLatin1String("PopupCenter"), Qt::CaseInsensitive) == 0;
}

QString WithoutAnchor(const QString& URL) {
    // The first "#" cuts, so "a#b#c" gives "a". VIEWHotSpotTargetClick finds the anchor by the
    // length of this result plus one, so nothing else of the link may be altered here.
    const qsizetype Hash = URL.indexOf(u'#');
    return Hash < 0 ? URL : URL.left(Hash);
}

QString LocalFilePath(const QString& URL, const QString& BookFileName) {
    QString Path = URL;
    if (AsciiLower(Path.left(5)) == QLatin1String("file:")) Path = TrimControls(Path.mid(5));
    const QString Folder = QFileInfo(BookFileName).absolutePath();
    // For a book in /books, "file: ../notes.txt" becomes "/notes.txt": cleanPath resolves the
    // dots, so the result need not lie in the book's folder.
    return QDir::cleanPath(QDir(Folder).absoluteFilePath(Path));
}

bool RunsWhenOpened(const QString& Path) {
    const QFileInfo Info(Path);
    // False here means only that nothing would run; VIEWHotSpotTargetClick has already turned away
    // what is no file.
    if (!Info.exists() || Info.isDir()) return false;
    const QFile::Permissions Execute =
        QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    if (Info.permissions() & Execute) return true;
    // Scripts of every language, programs and self-running images inherit the executable type;
    // the others run through a program of their own (a desktop entry its Exec line, an archive
    // or an installer its code).
    static const char* const Running[] = {
        "application/x-executable",
        "application/x-sharedlib",
        "application/x-pie-executable",
        "application/x-desktop",
        "application/x-shellscript",
        "application/x-csh",
        "text/x-python",
        "text/x-python3",
        "application/x-perl",
        "application/x-ruby",
        "application/x-php",
        "text/tcl",
        "text/x-tcl",
        "text/vbscript",
        "application/x-bat",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/x-ms-shortcut",
        "application/vnd.microsoft.portable-executable",
        "application/x-msi",
        "application/x-java-archive",
        "application/x-java-jnlp-file",
        "application/vnd.debian.binary-package",
        "application/x-rpm",
        "application/vnd.flatpak",
        "application/vnd.flatpak.ref",
        "application/vnd.snap",
    };
    const QMimeDatabase Types;
    // The name decides for some openers and the content for others: either may make it run.
    for (const QMimeDatabase::MatchMode Mode :
         {QMimeDatabase::MatchExtension, QMimeDatabase::MatchContent}) {
        // A script without an execute bit is caught by its extension, and one without an extension
        // by what its content shows, such as a "#!" line.
        const QMimeType Type = Types.mimeTypeForFile(Info, Mode);
        for (const char* Name : Running)
            if (Type.inherits(QString::fromLatin1(Name))) return true;
    }
    return false;
}

QByteArray PictureWrapperPage(const QByteArray& Src) {
    return "<html><body><center><img src=\"" + Src + "\"></center></body></html>";
}

QByteArray PicturePopupPage(const QByteArray& Src) {
    return "<img src=\"" + Src + "\">";
}

QString MissingTopicText(const QString& Template, const QString& Topic) {
    // Joined by hand rather than with QString::arg, so just the first marker is replaced and a
    // "%1" inside Topic stays as it is.
    const qsizetype At = Template.indexOf(QLatin1String("%1"));
    if (At < 0) return Template + u' ' + Topic;
    return Template.left(At) + Topic + Template.mid(At + 2);
}

QRect FirstWindowBounds(const QRect& Window, const QRect& Available) {
    if (Available.isEmpty()) return Window;
    // The size is cut before the position is worked out, because std::clamp needs an upper bound
    // no lower than its lower one. A window 900 wide at x 600 on an area 1280 wide from 0 has 380
    // as its last position and moves there.
    const int W = std::min(Window.width(), Available.width());
    const int H = std::min(Window.height(), Available.height());
    const int X = std::clamp(Window.x(), Available.x(), Available.x() + Available.width() - W);
    const int Y = std::clamp(Window.y(), Available.y(), Available.y() + Available.height() - H);
    return {X, Y, W, H};
}

int PlacementPixels(int32_t Setting, int ScreenSize) {
    // The factor is 1/1024, an exact binary fraction, so halves stay exact: on a screen of 1536,
    // setting 1 gives 1.5 and rounds to 2, setting 3 gives 4.5 and rounds to 4.
    const long double Exact = (long double)Setting * 0.0009765625L * (long double)ScreenSize;
    // The ties-to-even rounding is the current mode's; make sure it is the default one.
    const int Saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double Rounded = std::nearbyintl(Exact);
    std::fesetround(Saved);
    // A setting far outside the screen must not overflow the window's coordinates.
    if (Rounded > (long double)INT_MAX) return INT_MAX;
    if (Rounded < (long double)INT_MIN) return INT_MIN;
    // Converting a value that int cannot hold is undefined, so both limits are tested before this
    // cast.
    return int(Rounded);
}

int DefFontSizeOf(std::optional<int32_t> Index, int Current) {
    static const int Sizes[] = {8, 10, 12, 16, 20};
    const int32_t I = Index.value_or(2);
    if (I >= 0 && I <= 4) return Sizes[I];
    return Current;
}
