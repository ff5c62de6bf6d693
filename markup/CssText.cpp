// Reading CSS text: blanks, comments, strings, escapes and @import rules.
#include "markup/CssText.h"

namespace {

// Scans CSS text by position, without building a tree: helpers step over blanks and comments, find
// the end of a string and decode escapes. SheetImports walks the rules at the head of a sheet,
// using the blank skipper between tokens, and hands back each name as written, with its escapes
// still in place.
bool IsCssSpace(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

bool IsHexDigit(QChar C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

} // namespace

// Each UTF-16 unit from 0x80 on counts, so both halves of a surrogate pair pass and such a
// character isn't cut in two.
bool IsCssNameCharacter(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_' || C.unicode() >= 0x80;
}

qsizetype SkipCssBlanks(QStringView Css, qsizetype P) {
    while (P < Css.size()) {
        if (Css[P].isSpace()) {
            ++P;
        } else if (Css.mid(P, 2) == QLatin1String("/*")) {
            const qsizetype E = Css.indexOf(QLatin1String("*/"), P + 2);
            P = E < 0 ? Css.size() : E + 2;
        } else {
            break;
        }
    }
    return P;
}

qsizetype CssStringEnd(QStringView Css, qsizetype At, qsizetype To) {
    const QChar Quote = Css[At];
    for (qsizetype I = At + 1; I < To; ++I) {
        if (Css[I] == u'\\')
            ++I;
        else if (Css[I] == Quote)
            return I;
        else if (Css[I] == u'\n' || Css[I] == u'\r' || Css[I] == u'\f')
            return -1;
    }
    return -1;
}

QString UnescapeCss(QStringView Text) {
    QString Out;
    Out.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size();) {
        if (Text[I] != u'\\') {
            Out += Text[I++];
            continue;
        }
        // A backslash at the very end has nothing to escape and is dropped.
        if (++I >= Text.size()) break;
        qsizetype Digits = 0;
        while (Digits < 6 && I + Digits < Text.size() && IsHexDigit(Text[I + Digits]))
            ++Digits;
        if (Digits == 0) {
            if (Text[I] != u'\n') Out += Text[I];
            ++I;
            continue;
        }
        char32_t Code = Text.mid(I, Digits).toUInt(nullptr, 16);
        I += Digits;
        // One blank ends the digits and belongs to the escape: "\41 B" gives "AB", while "\41B" is
        // the single code 0x41B. A CR LF pair counts as one blank.
        if (I < Text.size() && Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n')
            I += 2;
        else if (I < Text.size() && IsCssSpace(Text[I]))
            ++I;
        // Zero, surrogates and codes beyond Unicode's range become the replacement character.
        if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
        Out += QString::fromUcs4(&Code, 1);
    }
    return Out;
}

std::vector<TSheetImport> SheetImports(QStringView Css) {
    std::vector<TSheetImport> Imports;
    const qsizetype N = Css.size();
    auto EndOfRule = [&](qsizetype From) {
        const qsizetype Semi = Css.indexOf(u';', From);
        // Without a semicolon the rule reaches the end; callers then add one, and a position past
        // N ends the loop.
        return Semi < 0 ? N : Semi;
    };
    for (qsizetype P = SkipCssBlanks(Css, 0); P < N; P = SkipCssBlanks(Css, P)) {
        if (Css.mid(P, 8).compare(QLatin1String("@charset"), Qt::CaseInsensitive) == 0) {
            P = EndOfRule(P) + 1;
            continue;
        }
        if (Css.mid(P, 7).compare(QLatin1String("@import"), Qt::CaseInsensitive) != 0) break;
        qsizetype Q = SkipCssBlanks(Css, P + 7);
        QStringView Href;
        if (Css.mid(Q, 4).compare(QLatin1String("url("), Qt::CaseInsensitive) == 0) {
            const qsizetype Close = Css.indexOf(u')', Q + 4);
            if (Close < 0) break;
            Href = Css.mid(Q + 4, Close - Q - 4).trimmed();
            // The size check keeps a lone quote from serving as both opening and closing one.
            if (Href.size() >= 2 && (Href[0] == u'"' || Href[0] == u'\'') && Href.back() == Href[0])
                Href = Href.mid(1, Href.size() - 2);
            Q = Close + 1;
        } else if (Q < N && (Css[Q] == u'"' || Css[Q] == u'\'')) {
            const qsizetype Close = Css.indexOf(Css[Q], Q + 1);
            if (Close < 0) break;
            Href = Css.mid(Q + 1, Close - Q - 1);
            Q = Close + 1;
        } else { // an @import without a name is left out, as a browser does
            P = EndOfRule(Q) + 1;
            continue;
        }
        // Searched from behind the name, so a semicolon inside the address doesn't end the rule.
        const qsizetype End = EndOfRule(Q);
        Href = Href.trimmed();
        // Media is a view into Css, which must outlive the result, and keeps its blanks: '@import
        // "a.css" print;' gives " print".
        if (!Href.isEmpty()) Imports.push_back({Href.toString(), Css.mid(Q, End - Q)});
        P = End + 1;
    }
    return Imports;
}
