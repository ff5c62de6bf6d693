// The one tag scanner of page markup, shared by the reader and qbc: a forgiving reader that
// never fails on damaged pages and steps over what it cannot read.
#pragma once

#include "markup/MarkupTag.h"

#include <QString>
#include <QStringView>

// Whether a character may stand in a tag's name.
bool IsTagNameChar(QChar C);

// Whether the content of an element is text up to its end tag, tags and all: scripts, style
// sheets, text areas and titles.
bool IsRawTextElement(const QString& Name);

// Where the raw text of an element of this name that starts at From ends: at its end tag, "</"
// and its name followed by no further character of a name (so "</stylex" ends nothing), or at
// the text's end.
qsizetype RawTextEnd(const QString& Text, qsizetype From, const QString& Name);

// Text with its runs of HTML white space (space, tab, line breaks, form feed) made one space and
// none at either end; a no-break space is text, as in a browser.
QString CollapseBlanks(QStringView Text);

// The text of a raw-text element (a title) as it reads: character references decoded, white
// space collapsed. Tag is its start tag.
QString RawTextOf(const QString& Html, const TTag& Tag);

// Walks the tags of a page in order. Declarations and the raw text of scripts, style sheets,
// text areas and titles are stepped over; so are comments, unless asked for as tags named "!--".
class TTagScanner {
public:
    explicit TTagScanner(const QString& Text, bool Comments = false)
        : FText(Text), FComments(Comments) {}

    // Where reading goes on: after the last tag, or after its raw text.
    qsizetype Position() const { return FPos; }

    bool Next(TTag& Tag);

private:
    qsizetype ReadAttrs(qsizetype P, TTag& Tag) const;

    const QString& FText;
    bool FComments;
    qsizetype FPos = 0;
};
