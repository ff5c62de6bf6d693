// The rules of the main window that need no window: the command language, the tests on links,
// targets and entry names, the picture pages, the placement rounding and the page font sizes.
#pragma once

#include "book/QBEntryNames.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

enum class TCommandKind {
    Display, // "d:" topic
    Keyword, // "k:" keyword
    Other,   // a prefix form with another letter: does nothing
    Word,    // a command word (or anything else), upper-cased
};

struct TCommand {
    TCommandKind Kind = TCommandKind::Word;
    // Display and Keyword: the text after ':' with characters of code 32 and below trimmed off
    // both ends. Word: the command in upper case (ASCII letters only).
    QString Argument;
};

// Leading '/' and '-' are dropped first; the prefix form needs more than two characters with
// ':' second.
TCommand ParseCommand(const QString& Command);

// The default page font size after INCFONT (wraps from 24 and more to 8), and after DECFONT
// (none when the size is 4 or less: nothing changes and nothing is shown again).
int IncreasedFontSize(int Size);
std::optional<int> DecreasedFontSize(int Size);

// The text size keys: Step +1 and -1 run INCFONT and DECFONT but stop at the ends of the range
// rather than wrap, 0 goes back to Own, the size the book opened with. None when nothing
// changes.
std::optional<int> FontSizeAfterKey(int Size, int Step, int Own);

// A link the shell gets: http://, https://, ftp://, nntp://, www., mailto: (any case).
bool IsExternalLink(const QString& URL);
// The looser test of the hover sounds: the first five characters occur somewhere in
// "https://|http://|ftp://|mailto:". So "www." and "nntp:" links hover as local ones.
bool IsExternalForHover(const QString& URL);
// A target frame name beginning with "popup" (any case) opens the popup window; only the whole
// name "PopupCenter" (any case) centres it.
bool IsPopupTarget(const QString& Target);
bool IsPopupCenterTarget(const QString& Target);
// The link without its "#anchor" part (all of it for a link that is only an anchor).
QString WithoutAnchor(const QString& URL);
// A link that names a file beside the book: "file:" and surrounding blanks dropped, then made
// absolute against the folder of BookFileName (an absolute path stays).
QString LocalFilePath(const QString& URL, const QString& BookFileName);
// A file that the user's program for it would run rather than show: anything with an execute bit
// that is no folder, and by its name or its content a program, a library, a desktop entry, an
// installer or a script. Through a symbolic link the file it names counts.
bool RunsWhenOpened(const QString& Path);

// The page that shows a picture asked for as a page, and the popup document of a picture.
QByteArray PictureWrapperPage(const QByteArray& Src);
QByteArray PicturePopupPage(const QByteArray& Src);
// The missing topic's message: Template (from the language table) with its first "%1" made
// Topic; a template without one is followed by the topic.
QString MissingTopicText(const QString& Template, const QString& Topic);

// Setting in 1/1024 of ScreenSize, rounded to the nearest pixel, an exact half to the even one.
int PlacementPixels(int32_t Setting, int ScreenSize);
// The window's first bounds on a screen whose free area is Available: its own size where that
// fits, else cut to the area, and moved only as far as it must be for all of it to show.
QRect FirstWindowBounds(const QRect& Window, const QRect& Available);
// DEFFONTSIZE: index 0..4 gives 8, 10, 12, 16, 20 points; an unreadable value counts as index
// 2; another number keeps Current.
int DefFontSizeOf(std::optional<int32_t> Index, int Current);
