// Reading the references out of an HTML page (href, src, frame src, background...), its title
// and its charset declaration, and writing a page back with some of them replaced.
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
};

struct TPageScan {
    QList<TPageReference> References;
    // Each declaration of the page's charset: the value's place in the source.
    QList<TPageReference> Charsets;
    QString Title; // decoded, white space collapsed; empty without <title>
    int TitleLine = 1;
    // Start and length of the content of each script and style block, where a character
    // reference is read as the characters it is written with.
    QList<std::pair<qsizetype, qsizetype>> RawTexts;
};

TPageScan ScanPage(const QString& Html);

// Html with each reference for which Replace returns a value written anew (quoted, escaped),
// and each charset declaration set to Charset (unless Charset is empty).
QString RewritePage(const QString& Html, const TPageScan& Scan,
                    const std::function<std::optional<QString>(const TPageReference&)>& Replace,
                    const QString& Charset);

// Character references (&amp;, &#38;, &#x26; and a few named ones) replaced by their characters.
QString DecodeCharacterReferences(QStringView Text);
