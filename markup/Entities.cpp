// The named character references of HTML, the legacy ones that need no ';', and numeric ones.
#include "markup/Entities.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the table: a name as it stands between '&' and ';', and the character it gives. A
// char16_t holds every character here, so a named reference adds exactly one QChar to the output.
struct TEntity {
    // Case counts, so names that differ only in it are rows of their own: "Dagger" is U+2021 and
    // "dagger" U+2020.
    const char* Name;
    char16_t Code;
    bool Legacy; // read without its ';' too
};

// Sorted by name, byte by byte: looked up by halving.
constexpr TEntity Entities[] = {
    {"AElig", 0x00C6, true},    {"AMP", 0x0026, true},      {"Aacute", 0x00C1, true},
    {"Acirc", 0x00C2, true},    {"Agrave", 0x00C0, true},   {"Alpha", 0x0391, false},
    {"Aring", 0x00C5, true},    {"Atilde", 0x00C3, true},   {"Auml", 0x00C4, true},
    {"Beta", 0x0392, false},    {"COPY", 0x00A9, true},     {"Ccedil", 0x00C7, true},
    {"Chi", 0x03A7, false},     {"Dagger", 0x2021, false},  {"Delta", 0x0394, false},
    {"ETH", 0x00D0, true},      {"Eacute", 0x00C9, true},   {"Ecirc", 0x00CA, true},
    {"Egrave", 0x00C8, true},   {"Epsilon", 0x0395, false}, {"Eta", 0x0397, false},
    {"Euml", 0x00CB, true},     {"GT", 0x003E, true},       {"Gamma", 0x0393, false},
    {"Iacute", 0x00CD, true},   {"Icirc", 0x00CE, true},    {"Igrave", 0x00CC, true},
    {"Iota", 0x0399, false},    {"Iuml", 0x00CF, true},     {"Kappa", 0x039A, false},
    {"LT", 0x003C, true},       {"Lambda", 0x039B, false},  {"Mu", 0x039C, false},
    {"Ntilde", 0x00D1, true},   {"Nu", 0x039D, false},      {"OElig", 0x0152, false},
    {"Oacute", 0x00D3, true},   {"Ocirc", 0x00D4, true},    {"Ograve", 0x00D2, true},
    {"Omega", 0x03A9, false},   {"Omicron", 0x039F, false}, {"Oslash", 0x00D8, true},
    {"Otilde", 0x00D5, true},   {"Ouml", 0x00D6, true},     {"Phi", 0x03A6, false},
    {"Pi", 0x03A0, false},      {"Prime", 0x2033, false},   {"Psi", 0x03A8, false},
    {"QUOT", 0x0022, true},     {"REG", 0x00AE, true},      {"Rho", 0x03A1, false},
    {"Scaron", 0x0160, false},  {"Sigma", 0x03A3, false},   {"THORN", 0x00DE, true},
    {"Tau", 0x03A4, false},     {"Theta", 0x0398, false},   {"Uacute", 0x00DA, true},
    {"Ucirc", 0x00DB, true},    {"Ugrave", 0x00D9, true},   {"Upsilon", 0x03A5, false},
    {"Uuml", 0x00DC, true},     {"Xi", 0x039E, false},      {"Yacute", 0x00DD, true},
    {"Yuml", 0x0178, false},    {"Zeta", 0x0396, false},    {"aacute", 0x00E1, true},
    {"acirc", 0x00E2, true},    {"acute", 0x00B4, true},    {"aelig", 0x00E6, true},
    {"agrave", 0x00E0, true},   {"alefsym", 0x2135, false}, {"alpha", 0x03B1, false},
    {"amp", 0x0026, true},      {"and", 0x2227, false},     {"ang", 0x2220, false},
    {"apos", 0x0027, false},    {"aring", 0x00E5, true},    {"asymp", 0x2248, false},
    {"atilde", 0x00E3, true},   {"auml", 0x00E4, true},     {"bdquo", 0x201E, false},
    {"beta", 0x03B2, false},    {"brvbar", 0x00A6, true},   {"bull", 0x2022, false},
    {"cap", 0x2229, false},     {"ccedil", 0x00E7, true},   {"cedil", 0x00B8, true},
    {"cent", 0x00A2, true},     {"chi", 0x03C7, false},     {"circ", 0x02C6, false},
    {"clubs", 0x2663, false},   {"cong", 0x2245, false},    {"copy", 0x00A9, true},
    {"crarr", 0x21B5, false},   {"cup", 0x222A, false},     {"curren", 0x00A4, true},
    {"dArr", 0x21D3, false},    {"dagger", 0x2020, false},  {"darr", 0x2193, false},
    {"deg", 0x00B0, true},      {"delta", 0x03B4, false},   {"diams", 0x2666, false},
    {"divide", 0x00F7, true},   {"eacute", 0x00E9, true},   {"ecirc", 0x00EA, true},
    {"egrave", 0x00E8, true},   {"empty", 0x2205, false},   {"emsp", 0x2003, false},
    {"ensp", 0x2002, false},    {"epsilon", 0x03B5, false}, {"equiv", 0x2261, false},
    {"eta", 0x03B7, false},     {"eth", 0x00F0, true},      {"euml", 0x00EB, true},
    {"euro", 0x20AC, false},    {"exist", 0x2203, false},   {"fnof", 0x0192, false},
    {"forall", 0x2200, false},  {"frac12", 0x00BD, true},   {"frac14", 0x00BC, true},
    {"frac34", 0x00BE, true},   {"frasl", 0x2044, false},   {"gamma", 0x03B3, false},
    {"ge", 0x2265, false},      {"gt", 0x003E, true},       {"hArr", 0x21D4, false},
    {"harr", 0x2194, false},    {"hearts", 0x2665, false},  {"hellip", 0x2026, false},
    {"iacute", 0x00ED, true},   {"icirc", 0x00EE, true},    {"iexcl", 0x00A1, true},
    {"igrave", 0x00EC, true},   {"image", 0x2111, false},   {"infin", 0x221E, false},
    {"int", 0x222B, false},     {"iota", 0x03B9, false},    {"iquest", 0x00BF, true},
    {"isin", 0x2208, false},    {"iuml", 0x00EF, true},     {"kappa", 0x03BA, false},
    {"lArr", 0x21D0, false},    {"lambda", 0x03BB, false},  {"lang", 0x2329, false},
    {"laquo", 0x00AB, true},    {"larr", 0x2190, false},    {"lceil", 0x2308, false},
    {"ldquo", 0x201C, false},   {"le", 0x2264, false},      {"lfloor", 0x230A, false},
    {"lowast", 0x2217, false},  {"loz", 0x25CA, false},     {"lrm", 0x200E, false},
    {"lsaquo", 0x2039, false},  {"lsquo", 0x2018, false},   {"lt", 0x003C, true},
    {"macr", 0x00AF, true},     {"mdash", 0x2014, false},   {"micro", 0x00B5, true},
    {"middot", 0x00B7, true},   {"minus", 0x2212, false},   {"mu", 0x03BC, false},
    {"nabla", 0x2207, false},   {"nbsp", 0x00A0, true},     {"ndash", 0x2013, false},
    {"ne", 0x2260, false},      {"ni", 0x220B, false},      {"not", 0x00AC, true},
    {"notin", 0x2209, false},   {"nsub", 0x2284, false},    {"ntilde", 0x00F1, true},
    {"nu", 0x03BD, false},      {"oacute", 0x00F3, true},   {"ocirc", 0x00F4, true},
    {"oelig", 0x0153, false},   {"ograve", 0x00F2, true},   {"oline", 0x203E, false},
    {"omega", 0x03C9, false},   {"omicron", 0x03BF, false}, {"oplus", 0x2295, false},
    {"or", 0x2228, false},      {"ordf", 0x00AA, true},     {"ordm", 0x00BA, true},
    {"oslash", 0x00F8, true},   {"otilde", 0x00F5, true},   {"otimes", 0x2297, false},
    {"ouml", 0x00F6, true},     {"para", 0x00B6, true},     {"part", 0x2202, false},
    {"permil", 0x2030, false},  {"perp", 0x22A5, false},    {"phi", 0x03C6, false},
    {"pi", 0x03C0, false},      {"piv", 0x03D6, false},     {"plusmn", 0x00B1, true},
    {"pound", 0x00A3, true},    {"prime", 0x2032, false},   {"prod", 0x220F, false},
    {"prop", 0x221D, false},    {"psi", 0x03C8, false},     {"quot", 0x0022, true},
    {"rArr", 0x21D2, false},    {"radic", 0x221A, false},   {"rang", 0x232A, false},
    {"raquo", 0x00BB, true},    {"rarr", 0x2192, false},    {"rceil", 0x2309, false},
    {"rdquo", 0x201D, false},   {"real", 0x211C, false},    {"reg", 0x00AE, true},
    {"rfloor", 0x230B, false},  {"rho", 0x03C1, false},     {"rlm", 0x200F, false},
    {"rsaquo", 0x203A, false},  {"rsquo", 0x2019, false},   {"sbquo", 0x201A, false},
    {"scaron", 0x0161, false},  {"sdot", 0x22C5, false},    {"sect", 0x00A7, true},
    {"shy", 0x00AD, true},      {"sigma", 0x03C3, false},   {"sigmaf", 0x03C2, false},
    {"sim", 0x223C, false},     {"spades", 0x2660, false},  {"sub", 0x2282, false},
    {"sube", 0x2286, false},    {"sum", 0x2211, false},     {"sup", 0x2283, false},
    {"sup1", 0x00B9, true},     {"sup2", 0x00B2, true},     {"sup3", 0x00B3, true},
    {"supe", 0x2287, false},    {"szlig", 0x00DF, true},    {"tau", 0x03C4, false},
    {"there4", 0x2234, false},  {"theta", 0x03B8, false},   {"thetasym", 0x03D1, false},
    {"thinsp", 0x2009, false},  {"thorn", 0x00FE, true},    {"tilde", 0x02DC, false},
    {"times", 0x00D7, true},    {"trade", 0x2122, false},   {"uArr", 0x21D1, false},
    {"uacute", 0x00FA, true},   {"uarr", 0x2191, false},    {"ucirc", 0x00FB, true},
    {"ugrave", 0x00F9, true},   {"uml", 0x00A8, true},      {"upsih", 0x03D2, false},
    {"upsilon", 0x03C5, false}, {"uuml", 0x00FC, true},     {"weierp", 0x2118, false},
    {"xi", 0x03BE, false},      {"yacute", 0x00FD, true},   {"yen", 0x00A5, true},
    {"yuml", 0x00FF, true},     {"zeta", 0x03B6, false},    {"zwj", 0x200D, false},
    {"zwnj", 0x200C, false},
};

// Finds the row with exactly this name by binary search, or nullptr. It relies on the order of the
// table: a row added out of place may not be found, and may hide others. The pointer leads into
// the static table, so callers need not free it.
const TEntity* FindEntity(QStringView Name) {
    const auto* It = std::lower_bound(std::begin(Entities), std::end(Entities), Name,
                                      [](const TEntity& E, QStringView N) {
                                          // The search asks whether the row comes before the name
                                          // sought; the comparison is written from the name's
                                          // side, hence "> 0". For "amp", the row "alpha" gives
                                          // true and the search goes on to its right.
                                          return QStringView(N).compare(QLatin1String(E.Name)) > 0;
                                      });
    // The search stops at the first row not before the name, which need not be the name itself:
    // "am" stops at "amp", so the names are compared. A name after the last row gives the end,
    // which must be ruled out before the row is read.
    return It != std::end(Entities) && Name == QLatin1String(It->Name) ? It : nullptr;
}

// ASCII only, since this decides where a name stops: in "&ampé" the run is "amp", and the accented
// letter does not count as running on.
bool IsAsciiAlnum(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9');
}

// The value of a hexadecimal digit in either case, such as 12 for 'c' or 'C'; -1 for anything
// else, which ends the digits in ReadReference.
int HexValue(QChar C) {
    if (C >= u'0' && C <= u'9') return C.unicode() - u'0';
    if (C >= u'a' && C <= u'f') return C.unicode() - u'a' + 10;
    if (C >= u'A' && C <= u'F') return C.unicode() - u'A' + 10;
    return -1;
}

// What a browser makes of a numeric reference's number.
char32_t NumberedCharacter(char32_t Code) {
    // One entry for each number from 0x80 to 0x9F, in order. "&#150;" is 0x96, so entry 22, which
    // is U+2013, the en dash.
    static constexpr char16_t Windows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Zero, numbers past the last code point and surrogates are replaced here, so that what goes
    // on to QString::fromUcs4 is a code point that can stand alone in a string.
    if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0xFFFD;
    if (Code >= 0x80 && Code <= 0x9F) return Windows1252[Code - 0x80];
    return Code;
}

// Reads the reference at Text[At] == '&' into Out; gives how many characters it took, 0 for
// none.
qsizetype ReadReference(QStringView Text, qsizetype At, TEntityContext Context, QString& Out) {
    const qsizetype N = Text.size();
    // The caller has made sure of the '&' at At; every read from here on checks against N first,
    // as the text may end anywhere in a reference.
    qsizetype P = At + 1;
    if (P < N && Text[P] == u'#') {
        ++P;
        const bool Hex = P < N && (Text[P] == u'x' || Text[P] == u'X');
        if (Hex) ++P;
        // Remembered to tell whether any digit followed: "&#;" and "&#x;" have none and stay as
        // written.
        const qsizetype Digits = P;
        // The number cannot overflow: the largest value still multiplied is 0x10FFFF, and times 16
        // plus 15 that is 0x10FFFFF. Digits after that are still consumed, so an oversized number
        // becomes one U+FFFD with no digits left behind.
        char32_t Code = 0;
        for (; P < N; ++P) {
            const int D =
                Hex ? HexValue(Text[P])
                    : (Text[P] >= u'0' && Text[P] <= u'9' ? Text[P].unicode() - u'0' : -1);
            if (D < 0) break;
            // Past the last character the number only needs to stay too large.
            Code = Code > 0x10FFFF ? Code : Code * (Hex ? 16 : 10) + char32_t(D);
        }
        if (P == Digits) return 0;
        // The ';' of a numeric reference is optional in text and attributes alike; it is consumed
        // when there.
        if (P < N && Text[P] == u';') ++P;
        const char32_t Character = NumberedCharacter(Code);
        // Adds two QChars for a character above U+FFFF, one otherwise. The count returned is of
        // the source, not of what was added: 5 for "&#65;".
        Out += QString::fromUcs4(&Character, 1);
        return P - At;
    }
    // The longest name is eight characters; one more tells a longer run from it.
    qsizetype Run = 0;
    // Digits belong to names too, as in "frac12" and "there4".
    while (Run < 9 && P + Run < N && IsAsciiAlnum(Text[P + Run]))
        ++Run;
    if (Run == 0) return 0;
    // With its ';' any name in the table is read, legacy or not, in either context. A name not
    // found falls through to the legacy search: in text, "&ampx;" becomes "&x;".
    if (Run <= 8 && P + Run < N && Text[P + Run] == u';')
        if (const TEntity* E = FindEntity(Text.mid(P, Run))) {
            Out += QChar(E->Code);
            // The name plus its '&' and ';': 6 for "&euro;".
            return Run + 2;
        }
    // A legacy name without its ';': the longest that starts the run.
    for (qsizetype Length = std::min<qsizetype>(Run, 6); Length >= 2; --Length) {
        // Lengths from 6 down to 2 are enough, as the legacy names have two to six characters; a
        // longer legacy name in the table would need a higher start.
        const TEntity* E = FindEntity(Text.mid(P, Length));
        // A name that needs its ';' does not stop the search: in text, "&notin" without one passes
        // over "notin" and finds "not", leaving "in" after the sign.
        if (!E || !E->Legacy) continue;
        const qsizetype After = P + Length;
        // Giving up at once loses nothing: a shorter name would be followed by a character of this
        // same run, and so be refused too.
        if (Context == TEntityContext::Attribute && After < N &&
            (IsAsciiAlnum(Text[After]) || Text[After] == u'='))
            return 0;
        Out += QChar(E->Code);
        return Length + 1;
    }
    // Wherever 0 is returned nothing has been added to Out, so the caller can copy the '&' itself.
    return 0;
}

} // namespace

// Wants the whole name in its exact case and finds the names that need a ';' as well. No row has
// the code 0, so 0 can only mean an unknown name.
char16_t NamedEntity(QStringView Name) {
    const TEntity* E = FindEntity(Name);
    return E ? E->Code : 0;
}

// Goes through the text once, from left to right, and never reads its own output again: "&amp;lt;"
// becomes "&lt;", not "<".
QString DecodeEntities(QStringView Text, TEntityContext Context) {
    if (!Text.contains(u'&')) return Text.toString();
    QString Out;
    // Enough for the whole result, as a reference is always longer than what it gives: "&lt" is
    // three characters for one, and one that gives a surrogate pair has at least five digits.
    Out.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size();) {
        if (Text[I] == u'&')
            if (const qsizetype Taken = ReadReference(Text, I, Context, Out); Taken > 0) {
                I += Taken;
                continue;
            }
        // An '&' that starts no reference is copied alone, and reading goes on right after it: in
        // "&&amp;" the second one is still decoded.
        Out += Text[I++];
    }
    return Out;
}

// Changes only what would alter the value when read back; '<' and '>' stay. DecodeEntities gives
// the original value again.
QString EscapeAttribute(QStringView Value, QChar Quote) {
    // A null quote is what TAttr holds for an unquoted value; it is then escaped for double
    // quotes.
    if (Quote.isNull()) Quote = u'"';
    QString Out;
    // Only a first guess: each '&' grows to five characters, and the string grows with it.
    Out.reserve(Value.size());
    for (const QChar C : Value) {
        // Without this a value holding the literal text "&lt;" would be read back as "<". Each
        // character of Value is looked at once, so the '&' of a reference written here is not
        // escaped again.
        if (C == u'&')
            Out += QLatin1String("&amp;");
        else if (C == Quote)
            Out += Quote == u'"' ? QLatin1String("&quot;") : QLatin1String("&#39;");
        else
            Out += C;
    }
    return Out;
}

QString QuotedAttribute(QStringView Value) {
    // The default quote of EscapeAttribute must match the quotes put around it here. A value a"b
    // comes out as "a&quot;b" with its outer quotes, so it can replace a source span from
    // ValueStart to ValueEnd, which includes the old quotes.
    return u'"' + EscapeAttribute(Value) + u'"';
}
