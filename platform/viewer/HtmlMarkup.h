// What the page viewer reads from raw page markup before the text engine sees it: the page's own
// character set, link targets, framesets, and link and picture names kept exactly as written.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct THtmlLink {
    QString URL;
    QString Target;
};

// A page ready for the text engine. Every link's href is replaced by LinkHref(i) and every
// picture's src by ImageSrc(i), because the engine parses them as URLs and would change names
// like "|ABOUT" or "Intro Page.htm"; the lists keep the names as the page wrote them. Style-sheet
// links get StyleSheetHref(i) the same way.
//
// The text engine also misses parts of HTML and CSS that real pages rely on, so the page is
// mended on the way: every style-sheet link loads whatever its type, comments leave the spaces
// around them, hidden elements (the hidden attribute, display:none inline or by a plain element,
// class or id rule of the page's <style> sheets) are left out, and var() takes the :root custom
// properties of those sheets.
struct TPreparedPage {
    QString Html;
    std::vector<THtmlLink> Links;
    QStringList Images;
    QStringList StyleSheets;
    QString Title;
    QString BaseTarget; // target of <base target=...>, for links without their own
    // <body link vlink alink> colours as written, empty when the page gives none
    QString LinkColor, VisitedColor, ActiveColor;
};

QString LinkHref(int Index);
QString ImageSrc(int Index);
QString StyleSheetHref(int Index);
// The index LinkHref/ImageSrc/StyleSheetHref made, or -1 for any other name.
int LinkIndexOf(const QString& Href);
int ImageIndexOf(const QString& Src);
int StyleSheetIndexOf(const QString& Href);

// The charset a page declares for itself (<meta charset> or http-equiv content), or empty.
QByteArray DeclaredCharset(const QByteArray& Bytes);
// Page bytes to text: a byte-order mark, then the page's own charset, then the book's one
// (a Windows character-set number).
QString DecodePage(const QByteArray& Bytes, int Charset);

// ViewWidth, when given, is the page's width in pixels: pictures sized in percent of it get
// their size in pixels, which is all the text engine reads.
TPreparedPage PreparePage(const QString& Html, int ViewWidth = 0);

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
