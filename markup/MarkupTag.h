// A tag of page markup as the tag scanner reads it: its name, its attributes with their places in
// the page, and its own place.
#pragma once

#include <QString>
#include <vector>

struct TAttr {
    QString Name;  // lower case
    QString Value; // character references decoded
    // span of the value in the source, quotes included; -1 for an attribute without a value
    qsizetype ValueStart = -1;
    qsizetype ValueEnd = -1;
    QChar Quote; // '"', '\'' or none for an unquoted value

    bool HasValue() const { return ValueStart >= 0; }
    // The value's source text without its quotes: where it starts and how long it is.
    qsizetype TextStart() const { return Quote.isNull() ? ValueStart : ValueStart + 1; }
    qsizetype TextLength(const QString& Source) const {
        const bool Closed = !Quote.isNull() && ValueEnd <= Source.size() &&
                            ValueEnd > ValueStart + 1 && Source[ValueEnd - 1] == Quote;
        return ValueEnd - TextStart() - (Closed ? 1 : 0);
    }
};

struct TTag {
    QString Name; // lower case
    bool IsEnd = false;
    qsizetype Start = 0, End = 0; // End is one past '>'
    // For the start tag of an element whose content is text (script, style, textarea, title):
    // where that text ends, at its end tag or the page's end; -1 for any other tag.
    qsizetype RawEnd = -1;
    std::vector<TAttr> Attrs;

    const TAttr* Attr(const char* AttrName) const {
        for (const TAttr& A : Attrs)
            if (A.Name == QLatin1String(AttrName)) return &A;
        return nullptr;
    }
    QString Value(const char* AttrName) const {
        const TAttr* A = Attr(AttrName);
        return A ? A->Value : QString();
    }
};
