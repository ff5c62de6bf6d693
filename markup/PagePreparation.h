// A page made ready for the reader's text engine: links and pictures renamed so that the engine
// keeps their names, and the page mended where the engine falls short of what pages rely on.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct THtmlLink {
    QString URL;
    QString Target;
};

// A page ready for the text engine. Every link's href is replaced by LinkHref(i) and every
// picture's src by ImageSrc(i), because the engine parses them as URLs and would change names
// like "|ABOUT" or "Intro Page.htm"; the lists keep the names as the page wrote them.
//
// The text engine also misses parts of HTML and CSS that real pages rely on, so the page is
// mended on the way. The rules of the page's sheets (its <style> blocks, the sheets it links to
// whatever the link's type, and those they import) reach the engine as each element's own
// style, not as sheets; comments leave the spaces around them; hidden elements (the hidden
// attribute, display:none or visibility:hidden inline or by those rules) are left out; var()
// takes the :root custom properties of those sheets; the block elements the engine does not
// know are blocks; names of empty anchors reach the block they stand before; a run of text too
// long to lay out without a break gets zero-width spaces to break at, and elements nested
// deeper than the engine reads in reasonable time lose their tags, keeping their content.
// Boxes the engine paints only as tables (a container's background or border around blocks, a
// listing's padding and frame) reach it as tables of one cell, as wide as a block's width or
// max-width and centred where its side margins are auto; a cell as wide as its table
// stretches the table; narrow floated blocks flow in the line, inline elements shown as blocks
// get blocks of their own, and a container's bottom margin, margins in percent and the body's
// border and padding reach it in a form it reads. @media rules on the width are read for
// ViewWidth.
struct TPreparedPage {
    QString Html;
    std::vector<THtmlLink> Links;
    QStringList Images;
    // For each picture, the widest it may be shown in pixels (its max-width), 0 for no limit.
    QList<int> MaxWidths;
    // The sheets read for the page, linked or imported, by their names as written in lower
    // case: the page is prepared again with them, without asking again.
    QHash<QString, QString> Sheets;
    // Zero-width spaces were put into runs of text too long to lay out without a break: copied
    // text is to be without them.
    bool BreaksAdded = false;
    // Some picture's size follows the view's width: the page is to be prepared again when the
    // width changes.
    bool WidthDependent = false;
    // The background colour of the page's main content, empty when it has none of its own. The
    // text engine paints no background of an element that holds blocks, so the viewer paints
    // it, behind the blocks from the one named MainStart to the one named MainEnd (or to the
    // page's end when that is empty).
    QString MainBackground, MainStart, MainEnd;
    QString Title;
    QString BaseTarget; // target of <base target=...>, for links without their own
    // <body link vlink alink> colours as written, empty when the page gives none
    QString LinkColor, VisitedColor, ActiveColor;
};

QString LinkHref(int Index);
QString ImageSrc(int Index);
// The index LinkHref/ImageSrc made, or -1 for any other name.
int LinkIndexOf(const QString& Href);
int ImageIndexOf(const QString& Src);

// Text of a style sheet the page links to, by its name as written; none when there is none.
using TStyleSheetSource = std::function<std::optional<QString>(const QString& Src)>;

// ViewWidth, when given, is the width in pixels the page's content has: pictures sized in
// percent of it get their size in pixels, which is all the text engine reads. Sheets, when
// given, is asked once for each style sheet the page links to or its sheets import. Line ends
// are read as a browser reads them: CR LF and a lone CR are one line feed.
// FontPixels is the size in pixels of the engine's default font, which the page's font sizes in
// em, percent and keywords are taken of: the viewer knows it of its font.
TPreparedPage PreparePage(const QString& Html, int ViewWidth = 0,
                          const TStyleSheetSource& Sheets = {}, double FontPixels = 16);
