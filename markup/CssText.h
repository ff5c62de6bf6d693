// Reading CSS text, shared by the cascade, the page preparation and qbc: blanks and comments,
// strings and escapes, declarations, and the @import rules a sheet begins with.
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <vector>

// Whether a character may stand in a CSS name (an identifier).
bool IsCssNameCharacter(QChar C);

// Where the text from P on has its first character that is neither a blank nor in a comment.
qsizetype SkipCssBlanks(QStringView Css, qsizetype P);

// The closing quote of the CSS string whose opening quote is at At, or -1 when a line break or
// To comes first.
qsizetype CssStringEnd(QStringView Css, qsizetype At, qsizetype To);

// A CSS string's or url()'s text with its escapes read: a backslash and up to six hex digits
// (and one blank after them) stand for that character, a backslash before a line break for
// nothing, and before any other character for that character.
QString UnescapeCss(QStringView Text);

// A sheet's @import rule: the sheet it names as written, and the media it is for.
struct TSheetImport {
    QString Href;
    QStringView Media;
};

// The @import rules a sheet begins with (after an @charset); one after the first rule counts
// for nothing, as in a browser, and the scan stops at what it cannot read.
std::vector<TSheetImport> SheetImports(QStringView Css);

// Calls Take(name, value, important) for each declaration of a rule body or style attribute,
// the name in lower case unless it is a custom property, the value trimmed and without its
// !important.
template <typename F> void ForEachCssDeclaration(QStringView Body, F Take) {
    qsizetype P = 0;
    while (P < Body.size()) {
        qsizetype E = P;
        int Parens = 0;
        QChar Quote;
        for (; E < Body.size(); ++E) {
            const QChar C = Body[E];
            if (!Quote.isNull()) {
                if (C == Quote)
                    Quote = QChar();
                else if (C == u'\\')
                    ++E;
            } else if (C == u'"' || C == u'\'') {
                Quote = C;
            } else if (C == u'(') {
                ++Parens;
            } else if (C == u')' && Parens > 0) {
                --Parens;
            } else if (C == u';' && Parens == 0) {
                break;
            }
        }
        const QStringView Decl = Body.mid(P, std::min(E, Body.size()) - P);
        P = E + 1;
        const qsizetype Colon = Decl.indexOf(u':');
        if (Colon < 0) continue;
        QString Name = Decl.left(Colon).trimmed().toString();
        if (Name.isEmpty()) continue;
        if (!Name.startsWith(QLatin1String("--"))) Name = Name.toLower();
        QStringView Value = Decl.mid(Colon + 1).trimmed();
        bool Important = false;
        if (const qsizetype Bang = Value.lastIndexOf(u'!');
            Bang >= 0 && Value.mid(Bang + 1).trimmed().compare(QLatin1String("important"),
                                                               Qt::CaseInsensitive) == 0) {
            Value = Value.left(Bang).trimmed();
            Important = true;
        }
        Take(Name, Value, Important);
    }
}
