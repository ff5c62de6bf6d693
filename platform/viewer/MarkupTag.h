// A tag of page markup as the viewer's scanner reads it: its name, its attributes with their
// places in the page, and its own place.
#pragma once

#include <QString>
#include <vector>

struct TAttr {
    QString Name; // lower case
    QString Value;
    qsizetype ValueStart = -1; // span of the value in the source, quotes included
    qsizetype ValueEnd = -1;
};

struct TTag {
    QString Name; // lower case
    bool IsEnd = false;
    qsizetype Start = 0, End = 0; // End is one past '>'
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
