// What the page viewer reads from raw page markup before the text engine sees it: the page's own
// character set, a text page's markup and framesets; the page's preparation is the markup
// room's.
#pragma once

#include "markup/PagePreparation.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The charset a page declares for itself (<meta charset> or http-equiv content), or empty.
QByteArray DeclaredCharset(const QByteArray& Bytes);
// Page bytes to text: a byte-order mark, then the page's own charset, then the book's one
// (a Windows character-set number).
QString DecodePage(const QByteArray& Bytes, int Charset);

// Whether a page of this name is plain text, by the book's data type of its name: it is shown
// as written, not read as markup.
bool IsTextPageName(const QString& Name);
// The HTML the page viewer shows for a page's bytes and name: a plain-text page's text, decoded
// by its byte-order mark or else in the book's charset, escaped and laid out preformatted with
// its lines kept; any other page as DecodePage reads it.
QString PageHtml(const QByteArray& Bytes, const QString& Name, int Charset);

struct TFrameSetNode {
    bool IsFrame = false;
    // a frameset: its rows and cols lists as written, and its children in document order
    QStringList Rows, Cols;
    std::vector<std::unique_ptr<TFrameSetNode>> Children;
    // a frame
    QString Name, Source;
    bool NoResize = false;
    QString Scrolling;    // "yes", "no", "auto" or empty
    int BorderWidth = -1; // frameborder/border of the frameset or frame, -1 when not given
};

// The outermost frameset of a page that is one (a <frameset> before any <body>), or null.
std::unique_ptr<TFrameSetNode> ParseFrameSet(const QString& Html);

// Lays out one frameset dimension: sizes in pixels ("120"), percent ("25%") and shares of the
// rest ("*", "2*"), over Total pixels. Always one size per entry of Sizes (at least one), summing
// to Total.
QList<int> FrameSizes(const QStringList& Sizes, int Total);
