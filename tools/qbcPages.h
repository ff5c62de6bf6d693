// Reading the references out of an HTML page (href, src, frame src, background...) and out of a
// style sheet (@import, url()), a page's title and its charset declaration, and writing a page or
// sheet back with some of them replaced.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

struct TPageReference {
    QString Tag;          // lower case
    QString Attribute;    // lower case
    QString Value;        // with character references decoded
    qsizetype Start = 0;  // of the value's source text (inside the quotes)
    qsizetype Length = 0; // of the value's source text
    QChar Quote;          // '"', '\'' or none for an unquoted value
    int Line = 1;
    // An @import or url() of a style sheet (Attribute "@import" or "url"): its value is read
    // and written with CSS escapes, not character references.
    bool Css = false;
};

struct TPageScan {
    QList<TPageReference> References;
    // Each declaration of the page's charset: the value's place in the source.
    QList<TPageReference> Charsets;
    // The encoding named by an XML declaration that opens the page (<?xml ... encoding="..."?>,
    // as XHTML is written); the page's own charset declarations take precedence over it.
    std::optional<TPageReference> PrologEncoding;
    QString Title; // decoded, white space collapsed; empty without <title>
    int TitleLine = 1;
    // Start and length of the content of each script and style block, where a character
    // reference is read as the characters it is written with.
    QList<std::pair<qsizetype, qsizetype>> RawTexts;
};

// The references of the page's <style> blocks are among its References.
TPageScan ScanPage(const QString& Html);
// The @import and url() references of a style sheet; comments and other strings are passed over.
QList<TPageReference> ScanStyleSheet(const QString& Css);

using TReferenceReplacer = std::function<std::optional<QString>(const TPageReference&)>;
// Html with each reference for which Replace returns a value written anew (quoted, escaped),
// and each charset declaration and the prolog's encoding set to Charset (unless Charset is
// empty).
QString RewritePage(const QString& Html, const TPageScan& Scan, const TReferenceReplacer& Replace,
                    const QString& Charset);
// Css with each reference of References for which Replace returns a value written anew.
QString RewriteStyleSheet(const QString& Css, const QList<TPageReference>& References,
                          const TReferenceReplacer& Replace);

// A link of a page's table of contents.
struct TContentsLink {
    QString Href;    // as written, character references decoded
    QString Caption; // its text: tags left out, character references decoded, blanks collapsed
    int Depth = 0;   // the ul, ol and dl lists (for BodyTables the tables) open around it
                     // inside its region
    int Line = 1;
    qsizetype TextStart = 0; // where its text begins
    // It stands in a table of contents as DocBook and asciidoc write it (class "toc", or the
    // first definition list of links), which lists sections as anchors.
    bool InSectionTable = false;
};

// Where a page's table of contents is looked for: the elements whose class names "toc" or
// "toctree-wrapper" (as documentation generators write them), the first definition list that
// holds links (a table of contents written as nested <dl>s, as DocBook and asciidoc write it,
// without the class), the <nav> elements, the lists anywhere in the page, or the tables anywhere
// in the page (menus as texinfo writes them, a table of links).
enum class TContentsRegion { ContentsClass, FirstDefinitionList, Nav, BodyLists, BodyTables };

// The links inside every region of the kind, in document order, with their depth measured from
// the region's element.
QList<TContentsLink> ScanContentsLinks(const QString& Html, TContentsRegion Region);
