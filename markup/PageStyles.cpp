// Reading a page's style sheets into rules, matching their selectors against the elements the
// page's preparation meets, and the cascade that orders what matches.
#include "markup/PageStyles.h"

#include "markup/CssColour.h"
#include "markup/Entities.h"

#include <QHashFunctions>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Bounds that keep a damaged or hostile sheet from costing more than a page's worth.
constexpr int MaxRules = 20000;
// A selector of more than sixteen compounds is given up by Read and matches nothing. Matches calls
// itself once for each compound, so this also bounds how deep that recursion goes.
constexpr int MaxSelectorParts = 16;
// ReadRules calls itself for an @media block inside another; blocks nested deeper than this are
// skipped whole, which bounds the recursion.
constexpr int MaxMediaDepth = 4;
constexpr int MaxNesting = 4; // :not() and :is() inside one another
// Compound tests for one element, so that a selector like "a b c d" over a deep tree cannot
// stall; real pages take a few dozen. Once a page has used its own share, a damaged one, each
// element gets a few only.
constexpr int MatchBudget = 1024, SpentMatchBudget = 32;
// Counted over the whole page in FSpent. At 1024 tests for an element it takes 8192 elements that
// use up their share to reach these 8388608 tests, after which StyleOne hands out the smaller
// share.
constexpr long long PageMatchBudget = 8 << 20;

// Names an element's ancestors carry, two bits each: a selector whose outer parts name one that
// no ancestor carries fails without walking up.
struct TBloom {
    // 256 bits in four words; two filters are joined or compared word by word.
    std::array<uint64_t, 4> Bits{};

    // The hash's low bits pick a word and a bit in it, the bits from the eighth up pick a second
    // pair. For 0x105 the first pair is word 1, bit 1 and the second word 1, bit 0, so Bits[1]
    // gains the value 3. The two may fall on the same bit.
    void Add(size_t Hash) {
        Bits[Hash & 3] |= uint64_t(1) << ((Hash >> 2) & 63);
        Bits[(Hash >> 8) & 3] |= uint64_t(1) << ((Hash >> 10) & 63);
    }
    // Joins the other filter's names to this one; AddElement so adds a parent's own names to those
    // of the parent's ancestors.
    void Take(const TBloom& Other) {
        for (size_t I = 0; I < Bits.size(); ++I)
            Bits[I] |= Other.Bits[I];
    }
    // A false answer is certain, a true one is not, because different names may share bits: what
    // passes must still go through Matches. An empty Need, as of a selector with a single
    // compound, is held by every filter.
    bool Holds(const TBloom& Need) const {
        for (size_t I = 0; I < Bits.size(); ++I)
            if ((Bits[I] & Need.Bits[I]) != Need.Bits[I]) return false;
        return true;
    }
};

// Starts at 1 because the kind is multiplied into the hash: a kind of 0 would leave the plain name
// hash.
enum TKeyKind : size_t { kkElement = 1, kkId = 2, kkClass = 3 };

// The seed is fixed so that a name gives the same key when a selector is filed and when an element
// is looked up. Two names with the same hash would share a list, which does no harm, since
// CompoundMatches compares the names themselves.
size_t KeyHash(QStringView Name) {
    return qHash(Name, size_t(0));
}
// Mixes the kind in so that a class and an id of the same name ask for different bits. AddRule and
// AddElement must both build their filters with this function, or Holds would refuse selectors
// that match.
size_t BloomHash(TKeyKind Kind, QStringView Name) {
    return KeyHash(Name) ^ (Kind * size_t(0x9E3779B97F4A7C15ull));
}

// Hands over each run of characters between blanks, in order; several blanks in a row or at the
// ends give no empty words. The words are views into the text, so Take must copy what it keeps for
// longer than the text lives.
template <typename F> void ForEachWord(QStringView Words, F Take) {
    qsizetype P = 0;
    const qsizetype N = Words.size();
    while (P < N) {
        while (P < N && Words[P].isSpace())
            ++P;
        qsizetype E = P;
        while (E < N && !Words[E].isSpace())
            ++E;
        // Blanks at the end of the text leave P and E both at its end, which is not a word.
        if (E > P) Take(Words.mid(P, E - P));
        P = E;
    }
}

// Compares whole words and minds case: "nav" is not found in "navbar" or in "Nav". The walk goes
// on after a find, as ForEachWord has no way to stop early.
bool HasClass(QStringView Classes, QStringView Class) {
    bool Found = false;
    ForEachWord(Classes, [&](QStringView Word) { Found = Found || Word == Class; });
    return Found;
}

// The properties the text engine reads from a style; any other would only lengthen the style of
// every element it applies to.
bool IsEngineProperty(const QString& Name) {
    // Built at the first call and kept, since this is asked for each declaration of the rules that
    // match an element.
    static const QSet<QString> Names = [] {
        QSet<QString> S;
        for (const char* N : {"background",
                              "background-color",
                              "background-image",
                              "border",
                              "border-bottom",
                              "border-bottom-color",
                              "border-bottom-style",
                              "border-bottom-width",
                              "border-collapse",
                              "border-color",
                              "border-left",
                              "border-left-color",
                              "border-left-style",
                              "border-left-width",
                              "border-right",
                              "border-right-color",
                              "border-right-style",
                              "border-right-width",
                              "border-style",
                              "border-top",
                              "border-top-color",
                              "border-top-style",
                              "border-top-width",
                              "border-width",
                              "color",
                              "float",
                              "font",
                              "font-family",
                              "font-kerning",
                              "font-size",
                              "font-style",
                              "font-variant",
                              "font-weight",
                              "height",
                              "letter-spacing",
                              "line-height",
                              "list-style",
                              "list-style-type",
                              "margin",
                              "margin-bottom",
                              "margin-left",
                              "margin-right",
                              "margin-top",
                              "padding",
                              "padding-bottom",
                              "padding-left",
                              "padding-right",
                              "padding-top",
                              "page-break-after",
                              "page-break-before",
                              "text-align",
                              "text-decoration",
                              "text-decoration-color",
                              "text-indent",
                              "text-transform",
                              "vertical-align",
                              "white-space",
                              "width",
                              "word-spacing"})
            S.insert(QLatin1String(N));
        return S;
    }();
    return Names.contains(Name) || Name.startsWith(QLatin1String("-qt-"));
}

// The block properties that the text engine's own inheritance, which carries only what a
// character has, would not pass on: its sheets gave them to every element inside the one the
// rule names, and so do we.
bool IsInheritedBlockProperty(const QString& Name) {
    return Name == QLatin1String("text-indent") || Name == QLatin1String("line-height") ||
           Name == QLatin1String("text-align");
}

using TDeclarations = std::vector<std::pair<QString, QString>>;

// Each property once, where it last stood, so that a shorthand and its parts keep their order;
// one whose last value only undoes the others is left out.
TDeclarations LastOfEach(const TDeclarations& Decls) {
    // Walks from the back, so that the first one met of a name is its last value, then turns the
    // result round. "color: red; margin: 0; color: blue" becomes "margin: 0; color: blue". The
    // search through Kept is linear, which suits the short lists it is given.
    TDeclarations Kept;
    for (auto It = Decls.rbegin(); It != Decls.rend(); ++It)
        if (std::none_of(Kept.begin(), Kept.end(),
                         [&](const auto& K) { return K.first == It->first; }))
            Kept.push_back(*It);
    std::reverse(Kept.begin(), Kept.end());
    // A font family that gives the one around stays: the page preparation gives the engine that
    // one, where the engine would keep an element's own (a listing's fixed font).
    Kept.erase(std::remove_if(Kept.begin(), Kept.end(),
                              [](const auto& K) {
                                  // Done after the earlier values are dropped, and the order
                                  // matters: "color: red; color: inherit" is to leave no colour at
                                  // all, while taking the keyword out first would bring the red
                                  // back.
                                  return IsDefaultingKeyword(K.second) &&
                                         K.first != QLatin1String("font-family");
                              }),
               Kept.end());
    return Kept;
}

// Declarations as a style attribute's text.
QString StyleText(const TDeclarations& Decls) {
    // Gives text like "color: red; margin: 0", with no semicolon at the end. It is empty when
    // nothing is left after LastOfEach, which StyleOne takes as a sign to write no style
    // attribute.
    QString Out;
    for (const auto& [Name, Value] : LastOfEach(Decls)) {
        if (!Out.isEmpty()) Out += QLatin1String("; ");
        Out += Name + QLatin1String(": ") + Value;
    }
    return Out;
}

// Ranges are written out because QChar's own digit test also takes digits of other scripts, which
// a hexadecimal number cannot hold.
bool IsHexDigit(QChar C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// A backslash counts as a start because an escape may begin a name; Ident then reads what it
// stands for. Digits and the hyphen are no start, and Ident treats a leading hyphen by itself.
bool IsIdentStart(QChar C) {
    return C.isLetter() || C == u'_' || C.unicode() >= 0x80 || C == u'\\';
}
bool IsIdentChar(QChar C) {
    return IsIdentStart(C) || C.isDigit() || C == u'-';
}

// Returns the size of the text when nothing but blanks is left, so a caller must compare the
// result with the size before it reads a character there.
qsizetype SkipBlanks(QStringView S, qsizetype P) {
    while (P < S.size() && S[P].isSpace())
        ++P;
    return P;
}

// Where a string starting at P (its quote) ends: one past its closing quote.
qsizetype StringEnd(QStringView S, qsizetype P) {
    // P must lie on the quote: whatever character stands there is taken as the one that closes the
    // string, so that a single quote inside double quotes does not end it.
    const QChar Quote = S[P];
    for (++P; P < S.size(); ++P) {
        // The character after a backslash is passed over, so an escaped quote does not close the
        // string. A backslash at the very end moves P past the text and the loop ends.
        if (S[P] == u'\\')
            ++P;
        else if (S[P] == Quote)
            return P + 1;
    }
    // An unclosed string runs to the end of the text.
    return S.size();
}

// The first of Stops at P or after, outside strings, parentheses and brackets; the end if none.
qsizetype FindOutside(QStringView S, qsizetype P, QStringView Stops) {
    // In "a:not(b,c),d" a search for a comma passes the one at 7, which stands at depth 1, and
    // stops at 10. A closing bracket at depth 0 goes on to the test against Stops, which is how
    // Arguments finds the parenthesis that ends its list.
    int Depth = 0;
    while (P < S.size()) {
        const QChar C = S[P];
        if (C == u'"' || C == u'\'') {
            P = StringEnd(S, P);
            continue;
        }
        if (C == u'(' || C == u'[') {
            ++Depth;
        } else if ((C == u')' || C == u']') && Depth > 0) {
            --Depth;
        } else if (Depth == 0 && Stops.contains(C)) {
            return P;
        }
        ++P;
    }
    return S.size();
}

// Where the block opened at Open ends: its closing brace, or the end of the text.
qsizetype BlockEnd(QStringView S, qsizetype Open) {
    // Open must be the position of an opening brace: it raises the depth to 1, and the brace that
    // brings it back to 0 is the end. Braces inside strings do not count. For an unclosed block
    // the size is returned, and callers then take the rest of the text as its body.
    int Depth = 0;
    for (qsizetype P = Open; P < S.size();) {
        const QChar C = S[P];
        if (C == u'"' || C == u'\'') {
            P = StringEnd(S, P);
            continue;
        }
        if (C == u'{') ++Depth;
        if (C == u'}' && --Depth == 0) return P;
        ++P;
    }
    return S.size();
}

QString WithoutComments(QStringView Css) {
    if (!Css.contains(QLatin1String("/*"))) return Css.toString();
    QString Out;
    Out.reserve(Css.size());
    qsizetype P = 0;
    while (P < Css.size()) {
        const qsizetype C = Css.indexOf(QLatin1String("/*"), P);
        if (C < 0) break;
        Out += Css.mid(P, C - P);
        const qsizetype E = Css.indexOf(QLatin1String("*/"), C + 2);
        // An unclosed comment swallows the rest of the sheet.
        P = E < 0 ? Css.size() : E + 2;
    }
    Out += Css.mid(std::min(P, Css.size()));
    return Out;
}

// The a and b of an "an+b" argument of :nth-child, or none for what it cannot read.
std::optional<std::pair<int, int>> ReadNth(QStringView Arg) {
    // Blanks go first, so "2n + 1" reads as "2n+1" and gives (2, 1); "-n+3" gives (-1, 3) and a
    // plain "5" gives (0, 5). An empty argument fails as a number and gives none, which makes
    // ReadPseudo refuse the selector.
    const QString S = Arg.toString().remove(u' ').toLower();
    if (S == QLatin1String("odd")) return std::pair(2, 1);
    if (S == QLatin1String("even")) return std::pair(2, 0);
    const qsizetype N = S.indexOf(u'n');
    bool Ok = true;
    int A = 0, B = 0;
    if (N < 0) {
        B = S.toInt(&Ok);
    } else {
        const QString Left = S.left(N);
        // A bare "n", "+n" or "-n" has no digits for toInt to read, so its step of 1 or -1 is set
        // here.
        A = Left.isEmpty() || Left == QLatin1String("+") ? 1
            : Left == QLatin1String("-")                 ? -1
                                                         : Left.toInt(&Ok);
        const QString Right = S.mid(N + 1);
        if (Ok && !Right.isEmpty()) B = Right.toInt(&Ok);
    }
    if (!Ok || std::abs(A) > 100000 || std::abs(B) > 100000) return std::nullopt;
    return std::pair(A, B);
}

bool NthMatches(int A, int B, int Index) {
    // Without a step the position must equal B; this also keeps zero out of the remainder and the
    // division below.
    if (A == 0) return Index == B;
    // Index matches when it is B plus a whole, non-negative number of steps of A. For 2n+1 and
    // index 5 that is 4 / 2 = 2, a match. For -n+3, index 2 gives -1 / -1 = 1, a match, and index
    // 4 gives 1 / -1 = -1, none.
    const int Steps = Index - B;
    return Steps % A == 0 && Steps / A >= 0;
}

} // namespace

// Holds only when the keyword is the whole value, in any case of letters; blanks around it are not
// taken off here.
bool IsDefaultingKeyword(const QString& Value) {
    for (const char* Word : {"inherit", "initial", "unset", "revert", "revert-layer"})
        if (Value.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

namespace {

// A media query's length in pixels: px, em and rem of a browser's first font, in, pt, cm;
// none for what is not read.
std::optional<double> MediaLength(QStringView Value) {
    Value = Value.trimmed();
    // "rem" must stand before "em": "2rem" ends with both, and with "em" taken off the "2r" left
    // over is no number. A value of "48em" gives 768 and "12pt" gives 16.
    static const struct {
        const char* Unit;
        double Pixels;
    } Units[] = {{"px", 1},  {"rem", 16},       {"em", 16},
                 {"in", 96}, {"pt", 96 / 72.0}, {"cm", 96 / 2.54}};
    for (const auto& U : Units) {
        if (!Value.endsWith(QLatin1String(U.Unit), Qt::CaseInsensitive)) continue;
        bool Ok = false;
        const double Number = Value.chopped(qsizetype(qstrlen(U.Unit))).trimmed().toDouble(&Ok);
        if (!Ok || !std::isfinite(Number)) return std::nullopt;
        return Number * U.Pixels;
    }
    // Zero is the one length that needs no unit.
    if (Value == QLatin1String("0")) return 0.0;
    return std::nullopt;
}

// Whether one query of a media list, "only" and "not" taken off, applies.
bool QueryApplies(QStringView Query, int ViewWidth, bool* WidthAsked) {
    // Every part must hold. "screen and (min-width: 600px) and (max-width: 900px)" applies at a
    // width of 800, and fails at 500 on its second part. The first part that does not hold ends
    // the query.
    for (QStringView Part :
         Query.split(QStringView(u" and "), Qt::KeepEmptyParts, Qt::CaseInsensitive)) {
        Part = Part.trimmed();
        // A part without parentheses names a medium. "screen", "all" and an empty part are passed
        // over, and any other word, such as "print", rules the query out.
        if (!Part.startsWith(u'(')) {
            if (!Part.isEmpty() &&
                Part.compare(QLatin1String("screen"), Qt::CaseInsensitive) != 0 &&
                Part.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0)
                return false;
            continue;
        }
        if (!Part.endsWith(u')')) return false;
        const QStringView Feature = Part.mid(1, Part.size() - 2);
        const qsizetype Colon = Feature.indexOf(u':');
        // Features without a colon, such as "(color)" or a range like "(width >= 600px)", are not
        // read and make the query fail.
        if (Colon < 0) return false;
        const QStringView Name = Feature.left(Colon).trimmed();
        const bool Min = Name.compare(QLatin1String("min-width"), Qt::CaseInsensitive) == 0;
        if (!Min && Name.compare(QLatin1String("max-width"), Qt::CaseInsensitive) != 0)
            return false;
        // Set before the width is compared, so that a page prepared without a known width is still
        // known to depend on it. It is never set back to false here, so one flag can gather the
        // answer over many sheets.
        if (WidthAsked) *WidthAsked = true;
        const std::optional<double> Pixels = MediaLength(Feature.mid(Colon + 1));
        // Both limits include their own value: at 600 pixels "min-width: 600px" and "max-width:
        // 600px" both apply. With a ViewWidth of 0, meaning unknown, no query on the width
        // applies, nor does one whose length could not be read.
        if (ViewWidth <= 0 || !Pixels || (Min ? ViewWidth < *Pixels : ViewWidth > *Pixels))
            return false;
    }
    return true;
}

} // namespace

// The commas of a media list mean "or": one query that applies is enough. An empty list applies
// everywhere. WidthAsked may be null when the caller does not need to know.
bool IsScreenMedia(QStringView Media, int ViewWidth, bool* WidthAsked) {
    Media = Media.trimmed();
    if (Media.isEmpty()) return true;
    bool Applies = false;
    for (QStringView Query : Media.split(u',')) {
        Query = Query.trimmed();
        if (Query.startsWith(QLatin1String("only "), Qt::CaseInsensitive))
            Query = Query.mid(5).trimmed();
        if (Query.startsWith(QLatin1String("not "), Qt::CaseInsensitive)) continue;
        // Every query is read, so that one on the width is known to be there.
        Applies = QueryApplies(Query, ViewWidth, WidthAsked) || Applies;
    }
    return Applies;
}

// Called for one declaration after another in the order of the cascade, so a later call overwrites
// what an earlier one set. Names it does not know change nothing, which lets StyleOne pass it
// every declaration.
void TakeShowing(TElementStyle& Style, const QString& Name, QStringView Value) {
    if (Name == QLatin1String("display")) {
        Style.Display = Value.toString().toLower();
    } else if (Name == QLatin1String("visibility")) {
        // A word that is none of the three is ignored and leaves what an earlier declaration said.
        if (Value.compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0 ||
            Value.compare(QLatin1String("collapse"), Qt::CaseInsensitive) == 0)
            Style.Invisible = true;
        else if (Value.compare(QLatin1String("visible"), Qt::CaseInsensitive) == 0)
            Style.Invisible = false;
    } else if (Name == QLatin1String("float")) {
        Style.Float = Value.toString().toLower();
    } else if (Name == QLatin1String("position")) {
        Style.Position = Value.toString().toLower();
    } else if (Name == QLatin1String("left")) {
        Style.Left = Value.toString();
    } else if (Name == QLatin1String("top")) {
        Style.Top = Value.toString();
    } else if (Name == QLatin1String("grid-template-columns")) {
        Style.GridColumns = Value.toString();
    } else if (Name == QLatin1String("flex-direction") || Name == QLatin1String("flex-wrap") ||
               Name == QLatin1String("flex-flow")) {
        // The shorthand sets what it does not name back.
        if (Name == QLatin1String("flex-flow")) Style.FlexColumn = Style.FlexWraps = false;
        // One loop serves all three properties, as their keywords do not overlap. "flex-flow:
        // column wrap" sets both flags; "flex-flow: wrap" after "flex-direction: column" gives a
        // wrapping row, because the shorthand cleared the column first.
        for (QStringView Word : Value.split(u' ', Qt::SkipEmptyParts)) {
            const QString Lower = Word.toString().toLower();
            if (Lower == QLatin1String("row") || Lower == QLatin1String("row-reverse"))
                Style.FlexColumn = false;
            else if (Lower.startsWith(QLatin1String("column")))
                Style.FlexColumn = true;
            else if (Lower == QLatin1String("wrap") || Lower == QLatin1String("wrap-reverse"))
                Style.FlexWraps = true;
            else if (Lower == QLatin1String("nowrap"))
                Style.FlexWraps = false;
        }
    }
}

// Counts the tracks at depth 0: "200px repeat(2, 1fr) [end]" gives 1 + 2 * 1 = 3, the line name
// adding nothing. The result is 0 when a repeat cannot be read or there are more than 100 columns,
// so 0 means that the layout is not known.
int GridColumnCount(QStringView Columns) {
    int Count = 0;
    bool Readable = true;
    int Depth = 0;
    qsizetype From = 0;
    for (qsizetype I = 0; I <= Columns.size() && Readable; ++I) {
        // The loop runs one step past the end, where a made-up blank closes the last track.
        const QChar C = I < Columns.size() ? Columns[I] : QChar(u' ');
        if (C == u'(' || C == u'[') ++Depth;
        if ((C == u')' || C == u']') && Depth > 0) --Depth;
        // Blanks inside brackets do not split, so "minmax(100px, 1fr)" is a single track.
        if (Depth > 0 || !C.isSpace()) continue;
        const QStringView Track = Columns.mid(From, I - From);
        From = I + 1;
        if (Track.isEmpty() || Track.startsWith(u'[')) continue; // line names
        if (Track.startsWith(QLatin1String("repeat("), Qt::CaseInsensitive)) {
            // Takes off the seven characters of "repeat(" and the closing parenthesis.
            const QStringView Inside = Track.mid(7, Track.size() - 8);
            const qsizetype Comma = Inside.indexOf(u',');
            bool Ok = false;
            // "auto-fill" and "auto-fit" are not numbers, so Ok stays false and the whole list
            // counts as unreadable.
            const int Times = Comma < 0 ? 0 : Inside.left(Comma).trimmed().toInt(&Ok);
            // a repeat holds no repeat: that is read no deeper
            const QStringView Tracks = Inside.mid(Comma + 1);
            const int Each = Comma < 0 || Tracks.contains(QLatin1String("repeat("))
                                 ? 0
                                 : GridColumnCount(Tracks);
            // Times is at most 100, and so is Each, since the inner call returns nothing larger,
            // so the product below stays within 10000.
            Readable = Ok && Times > 0 && Times <= 100 && Each > 0;
            Count += Readable ? Times * Each : 0;
        } else {
            ++Count;
        }
    }
    return Readable && Count <= 100 ? Count : 0;
}

namespace {

// The parts of a background shorthand, split at blanks outside brackets: "url(a b.png) red".
template <typename F> void ForEachBackgroundPart(QStringView Value, F Take) {
    int Depth = 0;
    qsizetype From = 0;
    for (qsizetype I = 0; I <= Value.size(); ++I) {
        // As in GridColumnCount, a made-up blank one past the end closes the last part.
        const QChar C = I < Value.size() ? Value[I] : QChar(u' ');
        if (C == u'(') ++Depth;
        if (C == u')' && Depth > 0) --Depth;
        if (Depth > 0 || !C.isSpace()) continue;
        // Blanks in a row leave nothing between them and are passed over, so Take never gets an
        // empty part.
        if (I > From) Take(Value.mid(From, I - From));
        From = I + 1;
    }
}

} // namespace

// To be fed the declarations in cascade order: the last background or background-color decides.
// FGiven records that one of them was seen at all, even if it named no colour.
void TBackgroundColour::Take(const QString& Name, QStringView Value) {
    if (Name == QLatin1String("background-color")) {
        FColour = Value.toString();
    } else if (Name == QLatin1String("background")) {
        // The shorthand sets the colour back even when it names none, so "background: none" after
        // "background-color: red" leaves no red behind.
        FColour.clear();
        // Of "url(a.png) no-repeat red" only the last part reads as a colour.
        ForEachBackgroundPart(Value, [this](QStringView Part) {
            if (ReadCssColour(Part)) FColour = Part.toString();
        });
    } else {
        return;
    }
    FGiven = true;
}

// Tells two kinds of nothing apart: a null string when no background was declared, and an empty
// one that is not null when the last declaration gives no visible colour, being transparent or no
// colour at all. Otherwise the colour is returned as the sheet wrote it.
QString TBackgroundColour::Colour() const {
    if (!FGiven) return {};
    const std::optional<TCssColour> C = ReadCssColour(FColour);
    return C && C->Alpha > 0 ? FColour : QLatin1String("");
}

namespace {

bool IsPicturePart(QStringView Part) {
    return Part.startsWith(QLatin1String("url("), Qt::CaseInsensitive);
}

// A repeat keyword's say: none for a word that is no such keyword, else whether it repeats both
// ways.
std::optional<bool> RepeatOf(QStringView Word) {
    // There are three outcomes, so callers compare with "== false": that holds for a keyword that
    // does not repeat both ways, and not for a word that is no repeat keyword, whose empty
    // optional equals neither truth value.
    for (const char* Both : {"repeat", "space", "round"})
        if (Word.compare(QLatin1String(Both), Qt::CaseInsensitive) == 0) return true;
    for (const char* Once : {"no-repeat", "repeat-x", "repeat-y"})
        if (Word.compare(QLatin1String(Once), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

// The name a url() holds, its quotes and escapes read.
QString UrlName(QStringView Part) {
    // Expects a part that IsPicturePart accepted, and drops its first four characters, "url(".
    // From url( "a b.png" ) it gives a b.png.
    QStringView Inside = Part.mid(4);
    // The parenthesis may be missing where the text ended early.
    if (Inside.endsWith(u')')) Inside.chop(1);
    Inside = Inside.trimmed();
    // The size is asked first so that a lone quote is not taken for both the opening and the
    // closing one.
    if (Inside.size() >= 2 && (Inside[0] == u'"' || Inside[0] == u'\'') &&
        Inside.back() == Inside[0])
        Inside = Inside.mid(1, Inside.size() - 2);
    // Escapes are read last: done sooner, an escaped quote in the name would look like one of the
    // quotes around it.
    return UnescapeCss(Inside).trimmed();
}

// Whether a picture's name is an outside address: a scheme other than data:, or "//".
bool IsOutsideName(QStringView Name) {
    if (Name.startsWith(QLatin1String("//"))) return true;
    // Measures what could be a scheme: a letter, then letters, digits, plus, minus or dots, 32
    // characters at most. A name that begins "http:" stops at 4 on a colon and is outside; "c:"
    // stops at 1 and is not; "img/a.png" stops on a slash and is not.
    qsizetype I = 0;
    while (I < Name.size() && I < 32 &&
           (Name[I].isLetter() || (I > 0 && (Name[I].isDigit() || Name[I] == u'+' ||
                                             Name[I] == u'-' || Name[I] == u'.'))))
        ++I;
    // A single letter before the colon is a drive, as old pages wrote them.
    return I > 1 && I < Name.size() && Name[I] == u':' &&
           Name.left(I).compare(QLatin1String("data"), Qt::CaseInsensitive) != 0;
}

} // namespace

// Follows the cascade as TBackgroundColour::Take does, but keeps the picture and its tiling apart,
// because they may come from different rules. Whether the picture can be drawn is therefore to be
// asked only after the last declaration.
void TBackgroundPicture::Take(const QString& Name, QStringView Value) {
    if (Name == QLatin1String("background-image")) {
        // "none", or anything else that is not a url(), takes back a picture set earlier.
        FUrl = IsPicturePart(Value) ? UrlName(Value) : QString();
    } else if (Name == QLatin1String("background-repeat")) {
        // Starts again from the default of repeating both ways. With two words, as in "repeat
        // no-repeat", one that does not repeat is enough to make the picture untiled.
        FTiled = true;
        ForEachBackgroundPart(Value, [&](QStringView Word) {
            if (RepeatOf(Word) == false) FTiled = false;
        });
    } else if (Name == QLatin1String("background")) {
        // The shorthand sets all it does not name back to the first values.
        FUrl.clear();
        FTiled = true;
        ForEachBackgroundPart(Value, [&](QStringView Part) {
            if (IsPicturePart(Part))
                FUrl = UrlName(Part);
            else if (RepeatOf(Part) == false)
                FTiled = false;
        });
    }
}

// True also when there is no picture, as then nothing has to be taken out. A picture must repeat
// both ways and must not have an outside name.
bool TBackgroundPicture::Drawable() const {
    return FUrl.isEmpty() || (FTiled && !IsOutsideName(FUrl));
}

// The declaration's value without its picture, or none when the declaration is to be dropped.
// "url(a.png) no-repeat red" leaves "no-repeat red", so the colour survives; "url(a.png)" alone
// leaves nothing. Other properties come back unchanged.
std::optional<QString> WithoutPicture(const QString& Name, QStringView Value) {
    if (Name == QLatin1String("background-image")) return std::nullopt;
    if (Name != QLatin1String("background")) return Value.toString();
    QString Rest;
    ForEachBackgroundPart(Value, [&](QStringView Part) {
        if (IsPicturePart(Part)) return;
        if (!Rest.isEmpty()) Rest += u' ';
        Rest += Part;
    });
    if (Rest.isEmpty()) return std::nullopt;
    return Rest;
}

namespace {

// Looks for the common ending, so that linear, radial, conic and repeating gradients are found,
// with or without a vendor prefix.
bool HasGradient(QStringView Value) {
    return Value.contains(QLatin1String("gradient("), Qt::CaseInsensitive);
}

// The colours a gradient's text names, whatever its form: stops, from(), to() and color-stop().
template <typename F> void ForEachColourIn(QStringView Text, F Take) {
    // Goes word by word without parsing the gradient's grammar. In "linear-gradient(to right,
    // #fff, rgb(0,0,0) 50%)" the words "to", "right" and "50%" are no colours and fall away,
    // "#fff" is taken as a word and "rgb(0,0,0)" together with its parentheses.
    qsizetype I = 0;
    while (I < Text.size()) {
        const QChar C = Text[I];
        if (!(C.isLetterOrNumber() || C == u'#' || C == u'-')) {
            ++I;
            continue;
        }
        qsizetype E = I;
        while (E < Text.size() && (Text[E].isLetterOrNumber() || Text[E] == u'#' ||
                                   Text[E] == u'-' || Text[E] == u'.' || Text[E] == u'%'))
            ++E;
        const QStringView Word = Text.mid(I, E - I);
        if (E < Text.size() && Text[E] == u'(') {
            for (const char* Function : {"rgb", "rgba", "hsl", "hsla"})
                if (Word.compare(QLatin1String(Function), Qt::CaseInsensitive) == 0) {
                    // A colour function is read whole up to its closing parenthesis, or its
                    // numbers would be met as words of their own. Without that parenthesis the
                    // rest cannot be read and the walk ends.
                    const qsizetype Close = Text.indexOf(u')', E);
                    if (Close < 0) return;
                    if (const std::optional<TCssColour> Colour =
                            ReadCssColour(Text.mid(I, Close + 1 - I)))
                        Take(*Colour);
                    // E moves to the closing parenthesis, so that the step below leaves the whole
                    // function behind.
                    E = Close;
                    break;
                }
            // For any other function E is still at the opening parenthesis, so the walk goes on
            // inside it: this is how the colour within from(red) is reached.
            I = E + 1;
            continue;
        }
        if (const std::optional<TCssColour> Colour = ReadCssColour(Word)) Take(*Colour);
        I = E;
    }
}

} // namespace

// One flat colour to stand for a gradient. A colour written beside the gradient wins; otherwise
// the colours the gradient names are averaged, channel by channel. None is returned when there is
// no visible colour to go by.
std::optional<QString> GradientColour(QStringView Value) {
    QString Own;
    ForEachBackgroundPart(Value, [&](QStringView Part) {
        if (!HasGradient(Part) && ReadCssColour(Part)) Own = Part.toString();
    });
    if (!Own.isEmpty()) return Own;
    int Count = 0, Red = 0, Green = 0, Blue = 0;
    ForEachColourIn(Value, [&](const TCssColour& Colour) {
        // Fully transparent stops stay out of the average: their channels would shift it towards a
        // colour that is never seen.
        if (Colour.Alpha == 0) return;
        ++Count;
        Red += Colour.Red;
        Green += Colour.Green;
        Blue += Colour.Blue;
    });
    // Also keeps the divisions below from dividing by zero.
    if (Count == 0) return std::nullopt;
    // Each channel is written as two hexadecimal digits, filled up with a zero. Red and blue,
    // #ff0000 and #0000ff, average to 255 / 2 = 127 in two channels and give #7f007f.
    return QStringLiteral("#%1%2%3")
        .arg(Red / Count, 2, 16, QChar(u'0'))
        .arg(Green / Count, 2, 16, QChar(u'0'))
        .arg(Blue / Count, 2, 16, QChar(u'0'));
}

// A value without a gradient comes back as it is. With one, background-image is dropped, and the
// background shorthand is cut down to its single colour, so its position and repeat words go too;
// none means that the whole declaration is to be left out.
std::optional<QString> WithoutGradient(const QString& Name, QStringView Value) {
    if ((Name != QLatin1String("background") && Name != QLatin1String("background-image")) ||
        !HasGradient(Value))
        return Value.toString();
    if (Name == QLatin1String("background-image")) return std::nullopt;
    return GradientColour(Value);
}

// Builds the declarations anew, each passed through WithoutGradient; those it gives none for are
// left out along with their separator.
QString WithoutGradients(QStringView Css) {
    QString Out;
    ForEachCssDeclaration(Css, [&](const QString& Name, QStringView Value, bool Important) {
        const std::optional<QString> Kept = WithoutGradient(Name, Value);
        if (!Kept) return;
        if (!Out.isEmpty()) Out += QLatin1String("; ");
        Out += Name + QLatin1String(": ") + *Kept;
        // The importance comes apart from the value and has to be put back, or the declaration
        // would lose its rank in the new text.
        if (Important) Out += QLatin1String(" !important");
    });
    return Out;
}

// Needs two passes: whether a picture can be drawn is known only after the last declaration, as a
// "background-repeat: no-repeat" may follow the picture it concerns. When it can be drawn, the
// text is returned untouched.
QString WithDrawablePicture(QStringView Css) {
    TBackgroundPicture Picture;
    ForEachCssDeclaration(
        Css, [&](const QString& Name, QStringView Value, bool) { Picture.Take(Name, Value); });
    if (Picture.Drawable()) return Css.toString();
    QString Out;
    ForEachCssDeclaration(Css, [&](const QString& Name, QStringView Value, bool Important) {
        const std::optional<QString> Kept = WithoutPicture(Name, Value);
        if (!Kept) return;
        if (!Out.isEmpty()) Out += QLatin1String("; ");
        Out += Name + QLatin1String(": ") + *Kept;
        if (Important) Out += QLatin1String(" !important");
    });
    return Out;
}

// One step of a selector, such as a.nav[href]:not(.x): tests that a single element must pass
// together. An empty field tests nothing. The parts of a TSelector are joined by their Combinator,
// each of which speaks of the part to its left.
struct TPageStyles::TCompound {
    struct TAttrTest {
        QString Name; // lower case
        QString Value;
        char Op = 0; // 0 for presence, else one of = ~ | ^ $ *
        bool NoCase = false;
    };

    QString Element; // lower case, empty for any
    QString Id;
    QStringList Classes;
    std::vector<TAttrTest> Attrs;
    // CompoundMatches reads these from the tree: Link needs a link with an href, FirstChild no
    // element before it, and Root no parent.
    bool Link = false, FirstChild = false, Root = false;
    std::optional<std::pair<int, int>> Nth;
    // :not() and :is() lists, each of compounds without combinators
    std::vector<std::vector<TCompound>> Not, Is;
    // how this compound relates to the one before it: ' ', '>', '+' or '~'; 0 for the first
    char Combinator = 0;
};

// A selector as written, once however many rules write it.
struct TPageStyles::TSelector {
    std::vector<TCompound> Parts; // from the outside in
    TBloom Ancestors;             // what the element's ancestors must carry
    std::vector<int> Rules;       // the rules it stands in, in their order
    int Specificity = 0;
};

// The declarations of one rule in written order. Its place in FRules is its place in the cascade
// among rules of equal specificity. Custom properties are not kept here; AddRule puts them into
// FVars.
struct TPageStyles::TRule {
    struct TDecl {
        QString Name, Value;
        bool Important;
    };
    std::vector<TDecl> Decls;
};

// One element as the selectors see it. FNodes holds the elements in the order they were added, and
// elements refer to each other by their index there, so they are never to be moved or removed.
struct TPageStyles::TNode {
    QString Name, Id, Classes;
    std::vector<std::pair<QString, QString>> Attrs; // only while sheets test attributes
    // Parent and Previous are indexes in FNodes, negative for none. Index is the element's place
    // among its siblings, counted from 1 as :nth-child does.
    int Parent, Previous, Index;
    bool Href, Block;
    // Self holds the element's own names and Ancestors those of everything above it, without its
    // own: an outer part of a selector must not be satisfied by the element itself.
    TBloom Self, Ancestors;
    // Index in FStyled once StyleOne has run for this element, -1 before that.
    int Styled = -1;
};

// A finished style, shared by all elements with the same parent style, the same Block flag and the
// same matching rules; TNode::Styled points to it.
struct TPageStyles::TStyled {
    TElementStyle Style;
    // the block declarations the element's rules and its ancestors' pass on to what it holds
    TDeclarations Inherited;
};

namespace {

// Reads one selector of a rule. What the text engine cannot show (pseudo-elements, states like
// :hover, structure not known when the element is read, like :last-child) makes the selector
// match nothing, as does anything it cannot read.
class TSelectorReader {
public:
    using TCompound = TPageStyles::TCompound;

    // Depth counts the :not() and :is() the selector stands in.
    explicit TSelectorReader(QStringView S, int Depth = 0) : FS(S), FDepth(Depth) {}

    // The compounds, their specificity added to Specificity; false for none.
    bool Read(std::vector<TCompound>& Parts, int& Specificity) {
        // Reads compounds and combinators in turn, from left to right: "ul > li a" gives ul with
        // 0, li with '>' and a with a blank. After a failure Parts and Specificity may be partly
        // filled, so callers must discard both.
        char Combinator = 0;
        bool Pending = false; // a combinator without the compound after it
        FP = SkipBlanks(FS, 0);
        while (FP < FS.size()) {
            TCompound C;
            C.Combinator = Combinator;
            if (!ReadCompound(C, Specificity)) return false;
            Pending = false;
            Parts.push_back(std::move(C));
            if (Parts.size() > size_t(MaxSelectorParts)) return false;
            // Remembered to tell blanks from nothing: if blanks were passed and no combinator sign
            // follows, the blanks themselves mean "anywhere inside".
            const qsizetype Before = FP;
            FP = SkipBlanks(FS, FP);
            if (FP >= FS.size()) break;
            const QChar Next = FS[FP];
            if (Next == u'>' || Next == u'+' || Next == u'~') {
                Combinator = char(Next.unicode());
                FP = SkipBlanks(FS, FP + 1);
            } else if (FP > Before) {
                Combinator = ' ';
            } else {
                // Neither a blank nor a combinator follows, so this is a character that
                // ReadCompound could not use, as the "$" in "a$b".
                return false;
            }
            Pending = true;
        }
        // A combinator at the end, as in "ul >", leaves Pending set and fails. Blanks at the end
        // do not, since the loop stops before it takes them for a combinator.
        return !Parts.empty() && !Pending;
    }

private:
    // Reads a name at FP with its escapes decoded and leaves FP behind it, or gives none when no
    // name stands there.
    std::optional<QString> Ident() {
        QString Out;
        if (FP < FS.size() && FS[FP] == u'-') {
            Out += u'-';
            ++FP;
        }
        // After one hyphen another hyphen or a name start must follow: "-moz" and "--x" are names,
        // while "-" alone and "-1" are not.
        if (FP >= FS.size() || !(IsIdentStart(FS[FP]) || FS[FP] == u'-')) return std::nullopt;
        while (FP < FS.size() && IsIdentChar(FS[FP])) {
            if (FS[FP] != u'\\') {
                Out += FS[FP++];
                continue;
            }
            ++FP;
            if (FP >= FS.size()) return std::nullopt;
            // An escape takes six hexadecimal digits at most. In "\31 0" the digits 31 stand for
            // "1", the blank ends the escape and the 0 is read as an ordinary character, which
            // gives "10".
            qsizetype Hex = 0;
            while (Hex < 6 && FP + Hex < FS.size() && IsHexDigit(FS[FP + Hex]))
                ++Hex;
            if (Hex > 0) {
                const uint Code = FS.mid(FP, Hex).toUInt(nullptr, 16);
                FP += Hex;
                // A single blank after the digits belongs to the escape; left in place it would be
                // taken for a combinator.
                if (FP < FS.size() && FS[FP].isSpace()) ++FP;
                // Zero and codes beyond Unicode become the replacement character.
                const char32_t Char = Code > 0 && Code <= 0x10FFFF ? char32_t(Code) : U'\uFFFD';
                Out += QString::fromUcs4(&Char, 1);
            } else {
                // A backslash before any other character stands for that character, which allows
                // names with dots or colons in them.
                Out += FS[FP++];
            }
        }
        return Out;
    }

    // The text inside the parentheses opened at FP, FP moved past the closing one.
    std::optional<QStringView> Arguments() {
        if (FP >= FS.size() || FS[FP] != u'(') return std::nullopt;
        // The search begins behind the opening parenthesis, so inner pairs are balanced and the
        // first closing one at depth 0 ends the arguments.
        const qsizetype Close = FindOutside(FS, FP + 1, u")");
        if (Close >= FS.size()) return std::nullopt;
        const QStringView Inside = FS.mid(FP + 1, Close - FP - 1);
        FP = Close + 1;
        return Inside;
    }

    // A list of compounds, as :not() and :is() take; the highest specificity among them.
    bool ReadList(QStringView List, std::vector<TCompound>& Out, int& Specificity) const {
        // One entry that cannot be read fails the whole list, and so does one with a combinator,
        // since it gives more than one compound. Depth is checked first and bounds the recursion
        // between this and Read.
        Specificity = 0;
        if (FDepth >= MaxNesting) return false;
        // P may equal the size, so that the empty entry of "()" or after the comma in "(a,)" is
        // still read, and refused. After the last entry P is one past the size and the loop ends.
        for (qsizetype P = 0; P <= List.size();) {
            const qsizetype Comma = FindOutside(List, P, u",");
            TSelectorReader Inner(List.mid(P, Comma - P), FDepth + 1);
            std::vector<TCompound> Parts;
            int Own = 0;
            if (!Inner.Read(Parts, Own) || Parts.size() != 1) return false;
            Out.push_back(std::move(Parts.front()));
            Specificity = std::max(Specificity, Own);
            P = Comma + 1;
        }
        return !Out.empty();
    }

    // FP stands behind the first colon. Anything not named below returns false, and with it the
    // whole selector is given up.
    bool ReadPseudo(TCompound& C, int& Specificity) {
        if (FP < FS.size() && FS[FP] == u':') return false; // a pseudo-element
        const std::optional<QString> Name = Ident();
        if (!Name) return false;
        const QString Lower = Name->toLower();
        if (FP < FS.size() && FS[FP] == u'(') {
            const std::optional<QStringView> Args = Arguments();
            if (!Args) return false;
            if (Lower == QLatin1String("nth-child")) {
                C.Nth = ReadNth(*Args);
                Specificity += 0x100;
                return C.Nth.has_value();
            }
            const bool Not = Lower == QLatin1String("not");
            const bool Where = Lower == QLatin1String("where");
            if (!Not && !Where && Lower != QLatin1String("is") &&
                Lower != QLatin1String("matches") && Lower != QLatin1String("-webkit-any"))
                return false;
            std::vector<TCompound> List;
            int Own = 0;
            if (!ReadList(*Args, List, Own)) return false;
            // :is() and :not() count as much as the weightiest entry in their list; :where()
            // counts nothing.
            if (!Where) Specificity += Own;
            (Not ? C.Not : C.Is).push_back(std::move(List));
            return true;
        }
        // Each state weighs as much as a class, so "a:link" comes to 0x101.
        Specificity += 0x100;
        if (Lower == QLatin1String("link") || Lower == QLatin1String("any-link"))
            C.Link = true;
        else if (Lower == QLatin1String("first-child"))
            C.FirstChild = true;
        else if (Lower == QLatin1String("root"))
            C.Root = true;
        else
            return false;
        return true;
    }

    // FP stands behind the opening bracket. The forms read are [name], [name=value] and the five
    // operators of two characters, with an optional letter for case at the end. For [name] Op
    // stays 0, which asks only that the attribute be there.
    bool ReadAttribute(TCompound& C) {
        FP = SkipBlanks(FS, FP);
        const std::optional<QString> Name = Ident();
        if (!Name) return false;
        TCompound::TAttrTest T;
        T.Name = Name->toLower();
        FP = SkipBlanks(FS, FP);
        if (FP < FS.size() && FS[FP] != u']') {
            const QChar Op = FS[FP];
            if (Op == u'=') {
                T.Op = '=';
                ++FP;
            } else if (QStringView(u"~|^$*").contains(Op) && FP + 1 < FS.size() &&
                       FS[FP + 1] == u'=') {
                T.Op = char(Op.unicode());
                FP += 2;
            } else {
                return false;
            }
            FP = SkipBlanks(FS, FP);
            if (FP < FS.size() && (FS[FP] == u'"' || FS[FP] == u'\'')) {
                const qsizetype End = StringEnd(FS, FP);
                // FP is on the opening quote and End one past the closing one, hence two less than
                // the distance between them.
                T.Value = FS.mid(FP + 1, End - FP - 2).toString();
                FP = End;
            } else {
                const qsizetype Start = FP;
                while (FP < FS.size() && !FS[FP].isSpace() && FS[FP] != u']')
                    ++FP;
                T.Value = FS.mid(Start, FP - Start).toString();
            }
            FP = SkipBlanks(FS, FP);
            // "i" makes the comparison ignore case, and "s" asks for the exact one, which is the
            // default here.
            if (FP < FS.size() && (FS[FP] == u'i' || FS[FP] == u'I' || FS[FP] == u's')) {
                T.NoCase = FS[FP] != u's';
                FP = SkipBlanks(FS, FP + 1);
            }
        }
        if (FP >= FS.size() || FS[FP] != u']') return false;
        ++FP;
        C.Attrs.push_back(std::move(T));
        return true;
    }

    // Reads an optional element name or "*", then ids, classes, attributes and states in any
    // order, and returns false if there was none of these. Specificity is packed into one number
    // so that a plain comparison orders it: "#a .b p" gives 0x10000 + 0x100 + 1 = 0x10101.
    bool ReadCompound(TCompound& C, int& Specificity) {
        bool Any = false;
        if (FP < FS.size() && FS[FP] == u'*') {
            ++FP;
            Any = true;
        } else if (FP < FS.size() && IsIdentStart(FS[FP])) {
            const std::optional<QString> Name = Ident();
            if (!Name) return false;
            C.Element = Name->toLower();
            Specificity += 1;
            Any = true;
        }
        while (FP < FS.size()) {
            const QChar Mark = FS[FP];
            if (Mark == u'#' || Mark == u'.') {
                ++FP;
                const std::optional<QString> Name = Ident();
                if (!Name) return false;
                if (Mark == u'#') {
                    // Two different ids can never be on one element, so such a selector matches
                    // nothing. The same id twice is allowed and counts twice.
                    if (!C.Id.isEmpty() && C.Id != *Name) return false;
                    C.Id = *Name;
                    Specificity += 0x10000;
                } else {
                    C.Classes << *Name;
                    Specificity += 0x100;
                }
            } else if (Mark == u'[') {
                ++FP;
                if (!ReadAttribute(C)) return false;
                Specificity += 0x100;
            } else if (Mark == u':') {
                ++FP;
                if (!ReadPseudo(C, Specificity)) return false;
            } else {
                // What is not part of a compound is left at FP for Read, which decides whether it
                // is a combinator or an error.
                break;
            }
            Any = true;
        }
        return Any;
    }

    // A view of the selector's text, which must outlive the reader.
    QStringView FS;
    int FDepth;
    qsizetype FP = 0;
};

} // namespace

// Defined here and not where the class is declared, because the lists it holds are of types
// completed only above.
TPageStyles::TPageStyles() = default;
TPageStyles::~TPageStyles() = default;

// Counts selectors that could be read: sheets with nothing but custom properties, or with no
// readable selector, leave this false.
bool TPageStyles::HasRules() const {
    return !FSelectors.empty();
}

// Sheets are to be added in the page's order, as later rules win over earlier ones of equal
// specificity, and before the elements: AddElement keeps attributes only if a selector read by
// then tests them, and a style once worked out is not worked out again.
void TPageStyles::AddSheet(QStringView Css) {
    ReadRules(WithoutComments(Css), 0);
}

void TPageStyles::ReadRules(QStringView Css, int Depth) {
    const qsizetype N = Css.size();
    qsizetype P = 0;
    while (P < N) {
        P = SkipBlanks(Css, P);
        if (P >= N) break;
        // A stray closing brace or semicolon between rules is stepped over, so that it does not
        // become part of the next selector.
        if (Css[P] == u'}' || Css[P] == u';') {
            ++P;
            continue;
        }
        // Old pages wrap their style blocks in HTML comment marks to hide them; the marks go and
        // the rules between them are read.
        if (Css.mid(P, 4) == QLatin1String("<!--") || Css.mid(P, 3) == QLatin1String("-->")) {
            P += Css[P] == u'<' ? 4 : 3;
            continue;
        }
        // Either the brace that opens the rule's block or a semicolon that comes before it; the
        // character found decides what kind of statement this is.
        const qsizetype Stop = FindOutside(Css, P, u"{;");
        if (Css[P] == u'@') {
            // Statements without a block, such as @charset and @import, have nothing to read here
            // and are skipped to their semicolon.
            if (Stop >= N || Css[Stop] == u';') {
                P = Stop + 1;
                continue;
            }
            const qsizetype Close = BlockEnd(Css, Stop);
            const QStringView Prelude = Css.mid(P + 1, Stop - P - 1).trimmed();
            // Only an @media block that applies is read, by a call for its inside, so its rules
            // join the others in their place. Any other block, like @font-face, is skipped whole
            // together with its braces.
            if (Prelude.startsWith(QLatin1String("media"), Qt::CaseInsensitive) &&
                Depth < MaxMediaDepth && IsScreenMedia(Prelude.mid(5), FViewWidth, &FWidthAsked))
                ReadRules(Css.mid(Stop + 1, Close - Stop - 1), Depth + 1);
            P = Close + 1;
            continue;
        }
        // Text without a block up to the end of the sheet is no rule.
        if (Stop >= N) break;
        if (Css[Stop] == u';') { // not a rule: browsers drop it up to here
            P = Stop + 1;
            continue;
        }
        const qsizetype Close = BlockEnd(Css, Stop);
        AddRule(Css.mid(P, Stop - P), Css.mid(Stop + 1, Close - Stop - 1));
        // For an unclosed block Close is the size of the text, so P passes it and the loop ends
        // after this rule.
        P = Close + 1;
    }
}

// Stores one rule and files each selector of its list. Selectors are filed under one key of their
// last compound, so that StyleOne has to try only those that could fit the element.
void TPageStyles::AddRule(QStringView Prelude, QStringView Body) {
    if (FRules.size() >= size_t(MaxRules)) return;
    std::vector<QStringView> Texts;
    bool ForRoot = false;
    for (qsizetype P = 0; P <= Prelude.size();) {
        const qsizetype Comma = FindOutside(Prelude, P, u",");
        const QStringView Text = Prelude.mid(P, Comma - P).trimmed();
        P = Comma + 1;
        if (Text.isEmpty()) continue;
        // Custom properties are taken from rules that name the root element alone, as :root or
        // html, in at least one entry of their selector list.
        ForRoot = ForRoot || Text == QLatin1String(":root") ||
                  Text.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
        Texts.push_back(Text);
    }
    TRule Rule;
    // A custom property's own var() are replaced at once from those known so far, so later uses
    // need a single look-up. A later definition of the same name replaces the earlier one.
    ForEachCssDeclaration(Body, [&](const QString& Name, QStringView Value, bool Important) {
        if (!Name.startsWith(QLatin1String("--")))
            Rule.Decls.push_back({Name, Value.toString(), Important});
        else if (ForRoot)
            FVars.insert(Name, ResolveCssVars(Value, FVars));
    });
    // A rule that only set custom properties needs no index and no selectors.
    if (Rule.Decls.empty()) return;
    const int RuleIndex = int(FRules.size());
    FRules.push_back(std::move(Rule));
    for (QStringView Text : Texts) {
        // Blanks are evened out, so that "ul  li" and "ul li" are one selector with one list of
        // rules and are matched once for an element.
        const QString Shape = Text.toString().simplified();
        if (auto It = FSelectorIndex.constFind(Shape); It != FSelectorIndex.constEnd()) {
            // A negative index marks a selector already found unreadable. The look at the last
            // rule keeps "p, p" from entering the same rule twice.
            if (*It >= 0 && FSelectors[size_t(*It)].Rules.back() != RuleIndex)
                FSelectors[size_t(*It)].Rules.push_back(RuleIndex);
            continue;
        }
        TSelector S;
        if (!TSelectorReader(Text).Read(S.Parts, S.Specificity)) {
            // Remembered as unreadable, so that the same text is not parsed again. The other
            // selectors of the list still get the rule.
            FSelectorIndex.insert(Shape, -1);
            continue;
        }
        // Goes outwards from the last compound as long as the outer part must be an ancestor. In
        // "nav + ul li" the li asks for ul, and the "+" ends the walk, because nav is a sibling of
        // ul and not above li. Asking for fewer names than possible only makes the filter weaker,
        // never wrong.
        for (size_t I = S.Parts.size() - 1; I > 0; --I) {
            if (S.Parts[I].Combinator != ' ' && S.Parts[I].Combinator != '>') break;
            const TCompound& Outer = S.Parts[I - 1];
            if (!Outer.Element.isEmpty()) S.Ancestors.Add(BloomHash(kkElement, Outer.Element));
            if (!Outer.Id.isEmpty()) S.Ancestors.Add(BloomHash(kkId, Outer.Id));
            for (const QString& Class : Outer.Classes)
                S.Ancestors.Add(BloomHash(kkClass, Class));
        }
        for (const TCompound& C : S.Parts)
            FAttributeSelectors = FAttributeSelectors || !C.Attrs.empty();
        S.Rules.push_back(RuleIndex);
        // The most telling key is chosen: id before class before element name. One class is enough
        // as a key, since the element must carry all of them anyway; what has no key is tried on
        // every element.
        const TCompound& Last = S.Parts.back();
        const int Index = int(FSelectors.size());
        if (!Last.Id.isEmpty())
            FById[KeyHash(Last.Id)].push_back(Index);
        else if (!Last.Classes.isEmpty())
            FByClass[KeyHash(Last.Classes.front())].push_back(Index);
        else if (!Last.Element.isEmpty())
            FByElement[KeyHash(Last.Element)].push_back(Index);
        else
            FUniversal.push_back(Index);
        FSelectorIndex.insert(Shape, Index);
        FSelectors.push_back(std::move(S));
    }
}

// Room for the elements to come, held between 0 and 1048576, so that a wild count does not ask for
// a huge block of memory. More elements than that can still be added.
void TPageStyles::Reserve(qsizetype Elements) {
    FNodes.reserve(FNodes.size() + size_t(std::clamp<qsizetype>(Elements, 0, 1 << 20)));
}

// Parent and Previous must be indexes this method returned before, or negative for none, so
// elements are added parents first and siblings in order. The index returned is the one StyleOf
// takes.
int TPageStyles::AddElement(const TTag& Tag, int Parent, int Previous, bool Block) {
    TNode N;
    N.Block = Block;
    N.Name = Tag.Name;
    N.Id = Tag.Value("id").trimmed();
    N.Classes = Tag.Value("class");
    N.Parent = Parent;
    N.Previous = Previous;
    // Counted on from the sibling before, which spares a walk over all of them for :nth-child.
    N.Index = Previous >= 0 ? FNodes[size_t(Previous)].Index + 1 : 1;
    const TAttr* Href = Tag.Attr("href");
    N.Href = Href && !Href->Value.trimmed().isEmpty() &&
             (N.Name == QLatin1String("a") || N.Name == QLatin1String("area") ||
              N.Name == QLatin1String("link"));
    // Copied only when some selector tests attributes, which saves memory on pages where none
    // does.
    if (FAttributeSelectors)
        for (const TAttr& A : Tag.Attrs)
            N.Attrs.emplace_back(A.Name, A.Value);
    N.Self.Add(BloomHash(kkElement, N.Name));
    if (!N.Id.isEmpty()) N.Self.Add(BloomHash(kkId, N.Id));
    ForEachWord(N.Classes, [&](QStringView Class) { N.Self.Add(BloomHash(kkClass, Class)); });
    if (Parent >= 0) {
        // The parent's filter already covers all above it, so one join is enough and no walk up
        // the tree is needed.
        N.Ancestors = FNodes[size_t(Parent)].Ancestors;
        N.Ancestors.Take(FNodes[size_t(Parent)].Self);
    }
    FNodes.push_back(std::move(N));
    return int(FNodes.size()) - 1;
}

// Whether one element passes all tests of one compound, without regard to combinators. Name, id
// and classes come first, as they are cheap and settle most cases.
bool TPageStyles::CompoundMatches(const TCompound& C, const TNode& N, int Node) const {
    if (!C.Element.isEmpty() && C.Element != N.Name) return false;
    if (!C.Id.isEmpty() && C.Id != N.Id) return false;
    for (const QString& Class : C.Classes)
        if (!HasClass(N.Classes, Class)) return false;
    if ((C.Link && !N.Href) || (C.FirstChild && N.Previous >= 0) || (C.Root && N.Parent >= 0))
        return false;
    if (C.Nth && !NthMatches(C.Nth->first, C.Nth->second, N.Index)) return false;
    for (const TCompound::TAttrTest& T : C.Attrs) {
        auto It = std::find_if(N.Attrs.begin(), N.Attrs.end(),
                               [&](const auto& A) { return A.first == T.Name; });
        if (It == N.Attrs.end()) return false;
        const QString& V = It->second;
        const Qt::CaseSensitivity Cs = T.NoCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        bool Ok = true;
        switch (T.Op) {
        case '=':
            Ok = V.compare(T.Value, Cs) == 0;
            break;
        case '~': {
            // Looks for the value as a whole word among those separated by blanks.
            Ok = false;
            ForEachWord(V, [&](QStringView W) { Ok = Ok || W.compare(T.Value, Cs) == 0; });
            break;
        }
        case '|':
            // For a value of "en" this takes "en" and "en-GB" but not "english".
            Ok = V.compare(T.Value, Cs) == 0 || V.startsWith(T.Value + u'-', Cs);
            break;
        case '^':
            // Every text starts with an empty one, so an empty value has to be ruled out here and
            // in the next two cases: in CSS it matches nothing.
            Ok = !T.Value.isEmpty() && V.startsWith(T.Value, Cs);
            break;
        case '$':
            Ok = !T.Value.isEmpty() && V.endsWith(T.Value, Cs);
            break;
        case '*':
            Ok = !T.Value.isEmpty() && V.contains(T.Value, Cs);
            break;
        default:
            break;
        }
        if (!Ok) return false;
    }
    // A single entry that fits is enough to refuse the element.
    for (const std::vector<TCompound>& List : C.Not)
        for (const TCompound& Inner : List)
            if (CompoundMatches(Inner, N, Node)) return false;
    // The lists stand for separate :is() of the same compound, so the element needs a match in
    // each of them.
    for (const std::vector<TCompound>& List : C.Is)
        if (std::none_of(List.begin(), List.end(),
                         [&](const TCompound& Inner) { return CompoundMatches(Inner, N, Node); }))
            return false;
    return true;
}

// Tests the compound at Part against the element and then, by its combinator, the parts to its
// left against parents or siblings. Budget is shared by all the calls for one element; once it is
// spent everything counts as no match, so the work ends with fewer styles and not with a stall.
bool TPageStyles::Matches(const TSelector& S, int Part, int Node, int& Budget) const {
    if (--Budget < 0) return false;
    const TNode& N = FNodes[size_t(Node)];
    if (!CompoundMatches(S.Parts[size_t(Part)], N, Node)) return false;
    if (Part == 0) return true;
    switch (S.Parts[size_t(Part)].Combinator) {
    case '>':
        return N.Parent >= 0 && Matches(S, Part - 1, N.Parent, Budget);
    case '+':
        return N.Previous >= 0 && Matches(S, Part - 1, N.Previous, Budget);
    case '~':
        for (int P = N.Previous; P >= 0 && Budget > 0; P = FNodes[size_t(P)].Previous)
            if (Matches(S, Part - 1, P, Budget)) return true;
        return false;
    default:
        // Every ancestor is tried and not just the nearest that fits: for "a b c" the closest b
        // may have no a above it while one further up does. This going back is what can multiply
        // the tests and what Budget limits.
        for (int A = N.Parent; A >= 0 && Budget > 0; A = FNodes[size_t(A)].Parent)
            if (Matches(S, Part - 1, A, Budget)) return true;
        return false;
    }
}

const TPageStyles::TStyled& TPageStyles::Styled(int Node) {
    // Ancestors first, from the outside in: a page may nest deeper than a call stack may.
    std::vector<int> Chain;
    // Collects the ancestors that have no style yet and stops at the first that has one, as
    // everything above that is done already.
    for (int A = Node; A >= 0 && FNodes[size_t(A)].Styled < 0; A = FNodes[size_t(A)].Parent)
        Chain.push_back(A);
    // The outermost goes first, because StyleOne reads the parent's style.
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        StyleOne(*It);
    // The reference holds only until another element is styled, as FStyled may then grow and move
    // its contents.
    return FStyled[size_t(FNodes[size_t(Node)].Styled)];
}

// Works out the style of one element whose parent, if any, has been styled. It gathers the
// matching rules, puts them into cascade order, and uses a stored style if the same combination
// came up before; only otherwise are declarations read.
void TPageStyles::StyleOne(int Node) {
    const TNode& Own = FNodes[size_t(Node)];
    // An index in FStyled and not in FNodes: equal parent styles then count as the same parent.
    const int Parent = Own.Parent >= 0 ? FNodes[size_t(Own.Parent)].Styled : -1;
    // The rules that match, each once at the highest specificity it matches with.
    std::vector<std::pair<int, int>>& Found = FFound; // rule, specificity
    Found.clear();
    const int Share = FSpent < PageMatchBudget ? MatchBudget : SpentMatchBudget;
    int Budget = Share;
    auto Try = [&](const std::vector<int>& List) {
        for (int I : List) {
            const TSelector& S = FSelectors[size_t(I)];
            // The filter costs nothing of the budget and turns away most selectors whose outer
            // parts are not above this element.
            if (Own.Ancestors.Holds(S.Ancestors) &&
                Matches(S, int(S.Parts.size()) - 1, Node, Budget))
                for (int Rule : S.Rules) // each costs as a test: a sheet may repeat a rule
                    if (--Budget >= 0) Found.emplace_back(Rule, S.Specificity);
        }
    };
    auto TryKey = [&](const QHash<size_t, std::vector<int>>& Index, QStringView Key) {
        if (auto It = Index.constFind(KeyHash(Key)); It != Index.constEnd()) Try(*It);
    };
    if (!Own.Id.isEmpty()) TryKey(FById, Own.Id);
    if (!FByClass.isEmpty())
        ForEachWord(Own.Classes, [&](QStringView Class) { TryKey(FByClass, Class); });
    TryKey(FByElement, Own.Name);
    Try(FUniversal);
    // Budget may have gone below zero, which must not count as more than the share.
    FSpent += Share - std::max(Budget, 0);
    // Sorted by rule, and within a rule with the highest specificity first, so that unique keeps
    // that one. A rule 3 found with 1 and with 0x100 stays once, with 0x100.
    std::sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) {
        return A.first != B.first ? A.first < B.first : A.second > B.second;
    });
    Found.erase(std::unique(Found.begin(), Found.end(),
                            [](const auto& A, const auto& B) { return A.first == B.first; }),
                Found.end());
    // Now the order of the cascade: lower specificity first, then the earlier rule, so that a
    // later entry overrides. Rule 5 with 1 comes before rule 2 with 0x100.
    std::sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) {
        return std::pair(A.second, A.first) < std::pair(B.second, B.first);
    });
    // Most elements match no rule: what they get follows from their parent alone.
    const size_t Plain = size_t(Parent + 1) * 2 + size_t(Own.Block);
    // FPlain has two slots for each parent style, inline and block. Parent is -1 at the top, which
    // takes slots 0 and 1; parent style 3 takes 8 and 9. This spares building a key for elements
    // no rule matches.
    if (Found.empty() && Plain < FPlain.size() && FPlain[Plain] >= 0) {
        FNodes[size_t(Node)].Styled = FPlain[Plain];
        return;
    }
    // The key is the bytes of the parent's style, the Block flag and the rules in cascade order.
    // Nothing else goes into the result, so equal keys mean equal styles. Specificity is left out,
    // because it matters only through the order.
    QByteArray& Key = FKey;
    Key.resize(0);
    Key.append(reinterpret_cast<const char*>(&Parent), sizeof Parent);
    Key.append(char(Own.Block));
    for (const auto& F : Found)
        Key.append(reinterpret_cast<const char*>(&F.first), sizeof F.first);
    auto Remember = [&](int Index) {
        FNodes[size_t(Node)].Styled = Index;
        if (!Found.empty()) return;
        if (FPlain.size() <= Plain) FPlain.resize(Plain + 1, -1);
        FPlain[Plain] = Index;
    };
    if (auto It = FStyledIndex.constFind(Key); It != FStyledIndex.constEnd()) {
        Remember(*It);
        return;
    }
    TStyled Result;
    // Starts from what the parent passes on; the element's own declarations are added behind and
    // so win in LastOfEach.
    if (Parent >= 0) Result.Inherited = FStyled[size_t(Parent)].Inherited;
    // Only a block takes them: the engine reads them of nothing else.
    TDeclarations Engine = Own.Block ? Result.Inherited : TDeclarations();
    TBackgroundColour Background;
    TBackgroundPicture Picture;
    // Normal declarations first, important ones in a second round over the same rules, so that the
    // latter override whatever their specificity. All the takers below rely on this order.
    for (const bool Important : {false, true})
        for (const auto& F : Found)
            for (const TRule::TDecl& D : FRules[size_t(F.first)].Decls) {
                if (D.Important != Important) continue;
                QString Value = D.Value.contains(QLatin1String("var("))
                                    ? ResolveCssVars(D.Value, FVars)
                                    : D.Value;
                if (HasGradient(Value)) {
                    std::optional<QString> Kept = WithoutGradient(D.Name, Value);
                    // A gradient that leaves nothing is passed over as if not written, so a
                    // background from an earlier rule stays.
                    if (!Kept) continue;
                    Value = std::move(*Kept);
                }
                TakeShowing(Result.Style, D.Name, Value);
                Background.Take(D.Name, Value);
                Picture.Take(D.Name, Value);
                if (D.Name == QLatin1String("max-width")) Result.Style.MaxWidth = Value;
                if (D.Name == QLatin1String("box-sizing"))
                    Result.Style.BorderBox = Value.trimmed().compare(QLatin1String("border-box"),
                                                                     Qt::CaseInsensitive) == 0;
                // Engine is what this element itself gets and Inherited what it hands to those
                // inside it; a text-align goes to both. An inline element passes it on too.
                if (IsEngineProperty(D.Name)) Engine.emplace_back(D.Name, Value);
                if (IsInheritedBlockProperty(D.Name)) Result.Inherited.emplace_back(D.Name, Value);
            }
    Result.Style.Background = Background.Colour();
    // Asked only now, since the picture and its repeat may come from different rules. If it cannot
    // be drawn, every picture is taken out of the declarations, and colours in the shorthand stay.
    if (!Picture.Drawable()) {
        TDeclarations Drawn;
        for (const auto& [Name, Value] : Engine)
            if (std::optional<QString> Kept = WithoutPicture(Name, Value))
                Drawn.emplace_back(Name, std::move(*Kept));
        Engine = std::move(Drawn);
    }
    Result.Style.Css = StyleText(Engine);
    // The attribute is built once here, quoted and with its leading blank, for all elements that
    // share the style.
    if (!Result.Style.Css.isEmpty())
        Result.Style.Attribute = QLatin1String(" style=") + QuotedAttribute(Result.Style.Css);
    // Cut down to the last value of each property, so that the list does not grow with the depth
    // of the tree.
    Result.Inherited = LastOfEach(Result.Inherited);
    const int Index = int(FStyled.size());
    FStyled.push_back(std::move(Result));
    FStyledIndex.insert(Key, Index);
    Remember(Index);
}

// Works the style out when it is first asked for, together with those of the ancestors. An index
// out of range gives a default style, and the result is a copy, so that it stays valid when more
// elements are styled.
TElementStyle TPageStyles::StyleOf(int Element) {
    if (Element < 0 || size_t(Element) >= FNodes.size()) return {};
    return Styled(Element).Style;
}

// Replaces each var() by the property's value or, failing that, by its fallback: "1px solid
// var(--c, red)" without a --c gives "1px solid red". With neither, the var() stays as written.
// Values put in are not searched again, so a property that names itself cannot loop.
QString ResolveCssVars(QStringView Css, const QHash<QString, QString>& Vars, int Depth) {
    QString Out;
    qsizetype P = 0;
    while (P < Css.size()) {
        const qsizetype V = Css.indexOf(QLatin1String("var("), P, Qt::CaseInsensitive);
        if (V < 0) break;
        Out += Css.mid(P, V - P);
        qsizetype E = V + 4;
        // The parenthesis of "var(" is already open; counting the others finds the one that closes
        // it, even around a fallback such as var(--b, rgb(0,0,0)).
        int Parens = 1;
        for (; E < Css.size(); ++E) {
            if (Css[E] == u'(') ++Parens;
            if (Css[E] == u')' && --Parens == 0) break;
        }
        if (E >= Css.size()) { // unclosed: the rest stays as written
            P = V;
            break;
        }
        const QStringView Inside = Css.mid(V + 4, E - V - 4);
        // Only the first comma divides name from fallback, so the fallback may hold commas of its
        // own.
        const qsizetype Comma = Inside.indexOf(u',');
        const QString Name = (Comma < 0 ? Inside : Inside.left(Comma)).trimmed().toString();
        if (auto It = Vars.constFind(Name); It != Vars.constEnd())
            Out += *It;
        else if (Comma >= 0 && Depth < 8)
            Out += ResolveCssVars(Inside.mid(Comma + 1).trimmed(), Vars, Depth + 1);
        else
            Out += Css.mid(V, E + 1 - V);
        P = E + 1;
    }
    // What follows the last var(), or the whole text when there was none.
    Out += Css.mid(std::min(P, Css.size()));
    return Out;
}
