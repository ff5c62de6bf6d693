// The markup scanner of the page viewer: a forgiving tag reader that never fails on damaged
// pages; what it cannot read it leaves alone for the text engine.
#include "platform/viewer/HtmlMarkup.h"

#include "book/QBEntryNames.h"
#include "components/CodePage.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

const QString LinkPrefix = QStringLiteral("qbvlink:");
const QString ImagePrefix = QStringLiteral("qbvimg:");
const QString StyleSheetPrefix = QStringLiteral("qbvcss:");
// Sheets that import one another are followed this deep, and a page reads at most so many.
constexpr int MaxImportDepth = 8;
constexpr int MaxSheetsPerPage = 64;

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

bool IsNameChar(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_' || C == u':' || C == u'.';
}

QString DecodeEntities(QStringView S) {
    if (!S.contains(u'&')) return S.toString();
    static const struct {
        const char* Name;
        char16_t Char;
    } Named[] = {{"amp", u'&'},  {"lt", u'<'},    {"gt", u'>'},
                 {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00a0'}};
    QString Out;
    Out.reserve(S.size());
    for (qsizetype I = 0; I < S.size(); ++I) {
        if (S[I] != u'&') {
            Out += S[I];
            continue;
        }
        // Entity names are short; looking further would make a run of bare '&' quadratic.
        const qsizetype Near = S.mid(I + 1, 10).indexOf(u';');
        const qsizetype Semi = Near < 0 ? -1 : I + 1 + Near;
        if (Semi < 0) {
            Out += S[I];
            continue;
        }
        const QStringView Ent = S.mid(I + 1, Semi - I - 1);
        bool Done = false;
        if (Ent.startsWith(u'#')) {
            bool Ok = false;
            const uint Code = (Ent.size() > 1 && (Ent[1] == u'x' || Ent[1] == u'X'))
                                  ? Ent.mid(2).toUInt(&Ok, 16)
                                  : Ent.mid(1).toUInt(&Ok, 10);
            if (Ok && Code > 0 && Code <= 0x10FFFF) {
                Out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&Code), 1);
                Done = true;
            }
        } else {
            for (const auto& N : Named)
                if (Ent.compare(QLatin1String(N.Name), Qt::CaseInsensitive) == 0) {
                    Out += QChar(N.Char);
                    Done = true;
                    break;
                }
        }
        if (Done)
            I = Semi;
        else
            Out += S[I];
    }
    return Out;
}

// Walks the tags of a page in order. Declarations and the raw text of scripts and style sheets
// are stepped over; so are comments, unless asked for as tags named "!--".
class TTagScanner {
public:
    explicit TTagScanner(const QString& Text, bool Comments = false)
        : FText(Text), FComments(Comments) {}

    bool Next(TTag& Tag) {
        const qsizetype N = FText.size();
        while (FPos < N) {
            const qsizetype Lt = FText.indexOf(u'<', FPos);
            if (Lt < 0 || Lt + 1 >= N) {
                FPos = N;
                return false;
            }
            FPos = Lt + 1;
            const QChar C = FText[FPos];
            if (C == u'!' || C == u'?') {
                if (QStringView(FText).mid(FPos, 3) == QLatin1String("!--")) {
                    const qsizetype E = FText.indexOf(QLatin1String("-->"), FPos + 3);
                    FPos = E < 0 ? N : E + 3;
                    if (FComments) {
                        Tag = TTag();
                        Tag.Name = QStringLiteral("!--");
                        Tag.Start = Lt;
                        Tag.End = FPos;
                        return true;
                    }
                } else {
                    const qsizetype E = FText.indexOf(u'>', FPos);
                    FPos = E < 0 ? N : E + 1;
                }
                continue;
            }
            const bool IsEnd = C == u'/';
            qsizetype P = IsEnd ? FPos + 1 : FPos;
            if (P >= N || !FText[P].isLetter()) continue;
            Tag = TTag();
            Tag.Start = Lt;
            Tag.IsEnd = IsEnd;
            const qsizetype NameStart = P;
            while (P < N && IsNameChar(FText[P]))
                ++P;
            Tag.Name = FText.mid(NameStart, P - NameStart).toLower();
            P = ReadAttrs(P, Tag);
            Tag.End = P;
            FPos = P;
            if (!IsEnd &&
                (Tag.Name == QLatin1String("script") || Tag.Name == QLatin1String("style") ||
                 Tag.Name == QLatin1String("textarea"))) {
                const qsizetype E =
                    FText.indexOf(QStringLiteral("</") + Tag.Name, FPos, Qt::CaseInsensitive);
                FPos = E < 0 ? N : E;
            }
            return true;
        }
        return false;
    }

private:
    qsizetype ReadAttrs(qsizetype P, TTag& Tag) {
        const qsizetype N = FText.size();
        while (P < N) {
            while (P < N && (FText[P].isSpace() || FText[P] == u'/'))
                ++P;
            if (P >= N) return N;
            if (FText[P] == u'>') return P + 1;
            if (FText[P] == u'<') // a tag left open: the next one starts here
                return P;
            TAttr A;
            const qsizetype NameStart = P;
            while (P < N && !FText[P].isSpace() && FText[P] != u'=' && FText[P] != u'>' &&
                   FText[P] != u'<')
                ++P;
            if (P == NameStart) { // a stray quote or similar
                ++P;
                continue;
            }
            A.Name = FText.mid(NameStart, P - NameStart).toLower();
            qsizetype Q = P;
            while (Q < N && FText[Q].isSpace())
                ++Q;
            if (Q < N && FText[Q] == u'=') {
                ++Q;
                while (Q < N && FText[Q].isSpace())
                    ++Q;
                A.ValueStart = Q;
                if (Q < N && (FText[Q] == u'"' || FText[Q] == u'\'')) {
                    const QChar Quote = FText[Q];
                    const qsizetype E = FText.indexOf(Quote, Q + 1);
                    const qsizetype End = E < 0 ? N : E;
                    A.Value = DecodeEntities(QStringView(FText).mid(Q + 1, End - Q - 1));
                    Q = E < 0 ? N : E + 1;
                } else {
                    const qsizetype S = Q;
                    while (Q < N && !FText[Q].isSpace() && FText[Q] != u'>')
                        ++Q;
                    A.Value = DecodeEntities(QStringView(FText).mid(S, Q - S));
                }
                A.ValueEnd = Q;
                P = Q;
            }
            Tag.Attrs.push_back(std::move(A));
        }
        return N;
    }

    const QString& FText;
    bool FComments;
    qsizetype FPos = 0;
};

QString TextBetween(const QString& Html, qsizetype From, const char* EndTag) {
    const qsizetype E = Html.indexOf(QLatin1String(EndTag), From, Qt::CaseInsensitive);
    return Html.mid(From, (E < 0 ? Html.size() : E) - From);
}

QByteArray CharsetOfContentType(const QString& Content) {
    const qsizetype I = Content.indexOf(QLatin1String("charset"), 0, Qt::CaseInsensitive);
    if (I < 0) return {};
    qsizetype P = Content.indexOf(u'=', I);
    if (P < 0) return {};
    QString V = Content.mid(P + 1).trimmed();
    const qsizetype E = V.indexOf(u';');
    if (E >= 0) V.truncate(E);
    V.remove(u'"');
    V.remove(u'\'');
    return V.trimmed().toLatin1();
}

// How a rule's display or visibility shows or hides what it names, and how strongly it applies:
// by its selector's specificity, then by its place among the page's rules.
struct TShowing {
    bool Hides = false;
    int Specificity = 0;
    int Order = 0;
};

// What the rules that apply to an element say of its display and of its visibility: the one
// that ranks highest for each.
struct TVisibility {
    std::optional<TShowing> Display, Visibility;

    void Take(const TVisibility& Other) {
        auto Outranks = [](const std::optional<TShowing>& A, const std::optional<TShowing>& B) {
            return A && (!B ||
                         std::pair(A->Specificity, A->Order) > std::pair(B->Specificity, B->Order));
        };
        if (Outranks(Other.Display, Display)) Display = Other.Display;
        if (Outranks(Other.Visibility, Visibility)) Visibility = Other.Visibility;
    }
    bool Hides() const { return (Display && Display->Hides) || (Visibility && Visibility->Hides); }
};

// What one plain selector ("p", ".menu", "div.menu", "#nav"; elements in lower case) of the
// page's sheets says that the preparation acts on; empty where it says nothing of it.
struct TSelectorRule {
    TVisibility Shows;
    QString MaxWidth;
    QString Background; // a colour
};

// An element, a class or an id, alone or an element with one class or id; what it leaves empty
// it does not ask for.
struct TSimpleSelector {
    QString Element; // lower case
    QString Class, Id;

    QString Key() const {
        return Element + (!Class.isEmpty() ? u'.' + Class : !Id.isEmpty() ? u'#' + Id : QString());
    }
    int Specificity() const {
        return (Id.isEmpty() ? 0 : 10000) + (Class.isEmpty() ? 0 : 100) +
               (Element.isEmpty() ? 0 : 1);
    }
};

// A rule whose selector is simple selectors separated by blanks: it applies to an element that
// the last one names inside elements the others name, in that order from the outside.
struct TDescendantRule {
    std::vector<TSimpleSelector> Parts;
    TVisibility Shows;
};

// What the page's sheets (its <style> blocks and the sheets it links to) say that the text
// engine would miss: the plain selectors' rules, the rules that show or hide elements inside
// others, and the custom properties of :root, their var() already resolved.
struct TPageRules {
    QHash<QString, TSelectorRule> Selectors;
    // Each open element keeps a step per descendant rule, so their number is bounded; rules
    // that hide and rules that show have a share each, so that the many layout rules of a large
    // sheet cannot crowd out the few that hide.
    static constexpr int MaxHiding = 32, MaxShowing = 32, MaxParts = 8;
    std::vector<TDescendantRule> Descendants;
    int Hiding = 0, Showing = 0;
    int Order = 0; // rules read so far
    QHash<QString, QString> Vars;
};

QString WithoutCssComments(QStringView Css) {
    QString Out;
    Out.reserve(Css.size());
    qsizetype P = 0;
    while (P < Css.size()) {
        const qsizetype C = Css.indexOf(QLatin1String("/*"), P);
        if (C < 0) break;
        Out += Css.mid(P, C - P);
        const qsizetype E = Css.indexOf(QLatin1String("*/"), C + 2);
        P = E < 0 ? Css.size() : E + 2;
    }
    Out += Css.mid(std::min(P, Css.size()));
    return Out;
}

// Calls Take(name, value) for each declaration of a rule body, the name in lower case unless it
// is a custom property, the value trimmed and without !important.
template <typename F> void ForEachDeclaration(QStringView Body, F Take) {
    qsizetype P = 0;
    while (P < Body.size()) {
        qsizetype E = P;
        int Parens = 0;
        while (E < Body.size() && (Body[E] != u';' || Parens > 0)) {
            if (Body[E] == u'(') ++Parens;
            if (Body[E] == u')' && Parens > 0) --Parens;
            ++E;
        }
        const QStringView Decl = Body.mid(P, E - P);
        P = E + 1;
        const qsizetype Colon = Decl.indexOf(u':');
        if (Colon < 0) continue;
        QString Name = Decl.left(Colon).trimmed().toString();
        if (!Name.startsWith(QLatin1String("--"))) Name = Name.toLower();
        QStringView Value = Decl.mid(Colon + 1).trimmed();
        if (const qsizetype Bang = Value.lastIndexOf(u'!');
            Bang >= 0 && Value.mid(Bang + 1).trimmed().compare(QLatin1String("important"),
                                                               Qt::CaseInsensitive) == 0)
            Value = Value.left(Bang).trimmed();
        Take(Name, Value);
    }
}

// The last value a rule body or style attribute gives a property, or a null string.
QString DeclarationOf(QStringView Body, const char* Property) {
    QString Found;
    ForEachDeclaration(Body, [&](const QString& Name, QStringView Value) {
        if (Name == QLatin1String(Property)) Found = Value.toString();
    });
    return Found;
}

// The background colour a rule body or style attribute gives, as written, or a null string; one
// that lets what is behind show through counts as none.
QString BackgroundOf(QStringView Body) {
    QString Colour;
    ForEachDeclaration(Body, [&](const QString& Name, QStringView Value) {
        if (Name == QLatin1String("background-color")) {
            Colour = Value.toString();
        } else if (Name == QLatin1String("background")) {
            Colour.clear();
            for (QStringView Part : Value.split(u' ', Qt::SkipEmptyParts))
                if (QColor::isValidColorName(Part)) Colour = Part.toString();
        }
    });
    if (Colour.isEmpty()) return {};
    const QColor C = QColor::fromString(Colour);
    return C.isValid() && C.alpha() > 0 ? Colour : QString();
}

bool IsCssName(QStringView S) {
    if (S.isEmpty()) return false;
    for (QChar C : S)
        if (!C.isLetterOrNumber() && C != u'-' && C != u'_') return false;
    return true;
}

// A simple selector as a sheet writes it, or none when it is more (a pseudo-class, an
// attribute, a combinator, two classes).
std::optional<TSimpleSelector> ReadSimpleSelector(QStringView S) {
    const qsizetype Mark = std::max(S.indexOf(u'.'), S.indexOf(u'#'));
    const QStringView Element = Mark < 0 ? S : S.left(Mark);
    if (!Element.isEmpty() && !IsCssName(Element)) return std::nullopt;
    if (Mark >= 0 && !IsCssName(S.mid(Mark + 1))) return std::nullopt;
    if (Element.isEmpty() && Mark < 0) return std::nullopt;
    TSimpleSelector Selector;
    Selector.Element = Element.toString().toLower();
    if (Mark >= 0) (S[Mark] == u'.' ? Selector.Class : Selector.Id) = S.mid(Mark + 1).toString();
    return Selector;
}

// Whether a class attribute's value names Class among its words.
bool HasClass(QStringView Classes, QStringView Class) {
    qsizetype P = 0;
    const qsizetype N = Classes.size();
    while (P < N) {
        while (P < N && Classes[P].isSpace())
            ++P;
        qsizetype E = P;
        while (E < N && !Classes[E].isSpace())
            ++E;
        if (E > P && Classes.mid(P, E - P) == Class) return true;
        P = E;
    }
    return false;
}

bool Matches(const TSimpleSelector& Selector, const QString& Name, QStringView Id,
             QStringView Classes) {
    return (Selector.Element.isEmpty() || Selector.Element == Name) &&
           (Selector.Id.isEmpty() || Selector.Id == Id) &&
           (Selector.Class.isEmpty() || HasClass(Classes, Selector.Class));
}

// What a rule body or style attribute says of hiding: display none or another display, and
// visibility hidden (or collapse) or visible; none for what it does not say.
TVisibility ShowingOf(QStringView Body, int Specificity, int Order) {
    TVisibility Shows;
    ForEachDeclaration(Body, [&](const QString& Name, QStringView Value) {
        if (Name == QLatin1String("display")) {
            Shows.Display = TShowing{Value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0,
                                     Specificity, Order};
        } else if (Name == QLatin1String("visibility")) {
            if (Value.compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0 ||
                Value.compare(QLatin1String("collapse"), Qt::CaseInsensitive) == 0)
                Shows.Visibility = TShowing{true, Specificity, Order};
            else if (Value.compare(QLatin1String("visible"), Qt::CaseInsensitive) == 0)
                Shows.Visibility = TShowing{false, Specificity, Order};
        }
    });
    return Shows;
}

// Replaces each var(--name) or var(--name, fallback) of Css with the property's value; one
// that names no known property and has no fallback, or nests fallbacks too deep, stays as
// written.
QString ResolveVars(QStringView Css, const QHash<QString, QString>& Vars, int Depth = 0) {
    QString Out;
    qsizetype P = 0;
    while (P < Css.size()) {
        const qsizetype V = Css.indexOf(QLatin1String("var("), P, Qt::CaseInsensitive);
        if (V < 0) break;
        Out += Css.mid(P, V - P);
        qsizetype E = V + 4;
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
        const qsizetype Comma = Inside.indexOf(u',');
        const QString Name = (Comma < 0 ? Inside : Inside.left(Comma)).trimmed().toString();
        if (auto It = Vars.constFind(Name); It != Vars.constEnd())
            Out += *It;
        else if (Comma >= 0 && Depth < 8)
            Out += ResolveVars(Inside.mid(Comma + 1).trimmed(), Vars, Depth + 1);
        else
            Out += Css.mid(V, E + 1 - V);
        P = E + 1;
    }
    Out += Css.mid(std::min(P, Css.size()));
    return Out;
}

// Takes a rule like "div.related h3" or ".sidebar .search" while there is room for it; one
// whose selector is anything else, or that says nothing of hiding, is left to the text engine.
void ReadDescendantRule(QStringView Selector, QStringView Body, TPageRules& Rules) {
    std::vector<TSimpleSelector> Parts;
    int Specificity = 0;
    for (qsizetype P = 0, N = Selector.size(); P < N;) {
        while (P < N && Selector[P].isSpace())
            ++P;
        qsizetype E = P;
        while (E < N && !Selector[E].isSpace())
            ++E;
        if (E == P) break;
        const std::optional<TSimpleSelector> Simple = ReadSimpleSelector(Selector.mid(P, E - P));
        if (!Simple || Parts.size() >= size_t(TPageRules::MaxParts)) return;
        Specificity += Simple->Specificity();
        Parts.push_back(*Simple);
        P = E;
    }
    if (Parts.size() < 2) return;
    const TVisibility Shows = ShowingOf(Body, Specificity, Rules.Order);
    if (!Shows.Display && !Shows.Visibility) return;
    int& Taken = Shows.Hides() ? Rules.Hiding : Rules.Showing;
    if (Taken >= (Shows.Hides() ? TPageRules::MaxHiding : TPageRules::MaxShowing)) return;
    ++Taken;
    Rules.Descendants.push_back({std::move(Parts), Shows});
}

// Reads the top-level rules of a sheet; rules under @media and the like apply only sometimes,
// so they are left to the text engine.
void ReadPageSheet(QStringView Css, TPageRules& Rules) {
    const QString Text = WithoutCssComments(Css);
    const qsizetype N = Text.size();
    qsizetype P = 0;
    while (P < N) {
        while (P < N && (Text[P].isSpace() || Text[P] == u'}'))
            ++P;
        if (P >= N) break;
        if (Text[P] == u'@') {
            qsizetype Open = P;
            while (Open < N && Text[Open] != u';' && Text[Open] != u'{')
                ++Open;
            if (Open >= N) break;
            if (Text[Open] == u';') {
                P = Open + 1;
                continue;
            }
            int Depth = 0;
            for (P = Open; P < N; ++P) {
                if (Text[P] == u'{') ++Depth;
                if (Text[P] == u'}' && --Depth == 0) break;
            }
            ++P;
            continue;
        }
        const qsizetype Open = Text.indexOf(u'{', P);
        if (Open < 0) break;
        qsizetype Close = Text.indexOf(u'}', Open);
        if (Close < 0) Close = N;
        const QStringView Body = QStringView(Text).mid(Open + 1, Close - Open - 1);
        for (QStringView Selector : QStringView(Text).mid(P, Open - P).split(u',')) {
            Selector = Selector.trimmed();
            if (Selector == QLatin1String(":root") || Selector == QLatin1String("html")) {
                ForEachDeclaration(Body, [&](const QString& Name, QStringView Value) {
                    if (Name.startsWith(QLatin1String("--")))
                        Rules.Vars.insert(Name, ResolveVars(Value, Rules.Vars));
                });
            } else if (const std::optional<TSimpleSelector> Plain = ReadSimpleSelector(Selector)) {
                const TVisibility Shows = ShowingOf(Body, Plain->Specificity(), Rules.Order);
                const QString MaxWidth = DeclarationOf(Body, "max-width");
                const QString Background = BackgroundOf(Body);
                if (!Shows.Display && !Shows.Visibility && MaxWidth.isNull() && Background.isNull())
                    continue;
                TSelectorRule& Rule = Rules.Selectors[Plain->Key()];
                Rule.Shows.Take(Shows);
                if (!MaxWidth.isNull()) Rule.MaxWidth = MaxWidth;
                if (!Background.isNull()) Rule.Background = Background;
            } else {
                ReadDescendantRule(Selector, Body, Rules);
            }
        }
        ++Rules.Order;
        P = Close + 1;
    }
}

// Calls Take with each key of TPageRules::Selectors that names the element, the most specific
// first (by id, by class, by the element's name), until it returns true.
template <typename F> void ForEachKey(const TTag& Tag, F Take) {
    if (const QString Id = Tag.Value("id").trimmed(); !Id.isEmpty())
        if (Take(Tag.Name + u'#' + Id) || Take(u'#' + Id)) return;
    for (const QString& Class : Tag.Value("class").simplified().split(u' ', Qt::SkipEmptyParts))
        if (Take(Tag.Name + u'.' + Class) || Take(u'.' + Class)) return;
    Take(Tag.Name);
}

// What the page's plain rules give an element for one property (Get gives an empty value where
// a rule says nothing of it): a rule by id wins over one by class, which wins over one by the
// element's name.
template <typename T, typename G> T RuleOf(const TTag& Tag, const TPageRules& Rules, G Get) {
    T Value;
    if (Rules.Selectors.isEmpty()) return Value;
    ForEachKey(Tag, [&](const QString& Key) {
        auto It = Rules.Selectors.constFind(Key);
        if (It == Rules.Selectors.constEnd()) return false;
        Value = Get(*It);
        return bool(Value != T());
    });
    return Value;
}

// Whether an element is left out: the hidden attribute, then its display and visibility by its
// style attribute, else by the rule that ranks highest of the page's plain rules and of those
// Shows holds (what the descendant rules say of it).
bool IsHiddenElement(const TTag& Tag, const TPageRules& Rules, TVisibility Shows) {
    // Pages that hide themselves until a script shows them would be left empty.
    if (Tag.Name == QLatin1String("html") || Tag.Name == QLatin1String("body") ||
        Tag.Name == QLatin1String("head"))
        return false;
    if (Tag.Attr("hidden")) return true;
    if ((Tag.Name == QLatin1String("dialog") && !Tag.Attr("open")) ||
        Tag.Name == QLatin1String("template"))
        return true;
    if (!Rules.Selectors.isEmpty())
        ForEachKey(Tag, [&](const QString& Key) {
            if (auto It = Rules.Selectors.constFind(Key); It != Rules.Selectors.constEnd())
                Shows.Take(It->Shows);
            return false;
        });
    if (const TAttr* Style = Tag.Attr("style")) {
        const TVisibility Own = ShowingOf(Style->Value, 0, 0);
        if (Own.Display) Shows.Display = Own.Display;
        if (Own.Visibility) Shows.Visibility = Own.Visibility;
    }
    return Shows.Hides();
}

// A width as a page writes it: pixels, or percent of the view's width.
struct TWidth {
    double Value;
    bool Percent;
};

std::optional<TWidth> ReadWidth(QStringView Width) {
    Width = Width.trimmed();
    const bool Percent = Width.endsWith(u'%');
    if (Percent)
        Width.chop(1);
    else if (Width.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
        Width.chop(2);
    bool Ok = false;
    const double Value = Width.trimmed().toDouble(&Ok);
    if (!Ok || !std::isfinite(Value) || Value < 0 || Value > 100000) return std::nullopt;
    return TWidth{Value, Percent};
}

// Pixels of a width, -1 for a percentage without a view width.
int PixelsOf(const std::optional<TWidth>& Width, int ViewWidth) {
    if (!Width || (Width->Percent && ViewWidth <= 0)) return -1;
    return int(std::lround(Width->Percent ? Width->Value * ViewWidth / 100.0 : Width->Value));
}

// What the pass needs to know of an element by its name, looked up once for each tag.
enum TElementKind : uint8_t {
    ekVoid = 1,
    ekOptionalEnd = 2, // its end tag may be left out
    ekBlock = 4,
    // a block element the text engine does not know: it takes it for an inline one, so that an
    // id it carries lands on the text before it
    ekUnknownBlock = 8,
    ekEndsParagraph = 16, // its start ends an open <p>
};

uint8_t KindOf(const QString& Name) {
    static const QHash<QString, uint8_t> Kinds = [] {
        QHash<QString, uint8_t> K;
        for (const char* N : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                              "meta", "param", "source", "track", "wbr"})
            K[QLatin1String(N)] |= ekVoid;
        for (const char* N : {"p", "li", "dt", "dd", "option", "tr", "td", "th"})
            K[QLatin1String(N)] |= ekOptionalEnd;
        for (const char* N : {"article", "aside", "details", "figcaption", "figure", "footer",
                              "header", "hgroup", "main", "nav", "section", "summary"})
            K[QLatin1String(N)] |= ekUnknownBlock | ekBlock;
        for (const char* N :
             {"address", "blockquote", "center", "dd",    "div", "dl", "dt", "fieldset", "form",
              "h1",      "h2",         "h3",     "h4",    "h5",  "h6", "hr", "li",       "menu",
              "ol",      "p",          "pre",    "table", "td",  "th", "tr", "ul"})
            K[QLatin1String(N)] |= ekBlock;
        for (const char* N :
             {"address",  "article", "aside",  "blockquote", "details", "div",   "dl",
              "fieldset", "figure",  "footer", "form",       "h1",      "h2",    "h3",
              "h4",       "h5",      "h6",     "header",     "hr",      "main",  "menu",
              "nav",      "ol",      "p",      "pre",        "section", "table", "ul"})
            K[QLatin1String(N)] |= ekEndsParagraph;
        return K;
    }();
    return Kinds.value(Name);
}

bool HasOptionalEnd(const QString& Name) {
    return KindOf(Name) & ekOptionalEnd;
}

// Whether the start of Next ends an open element whose end tag may be left out.
bool EndsBefore(const QString& Open, const QString& Next) {
    if (Next == Open) return true;
    if (Open == QLatin1String("p")) return KindOf(Next) & ekEndsParagraph;
    if (Open == QLatin1String("dt") || Open == QLatin1String("dd"))
        return Next == QLatin1String("dt") || Next == QLatin1String("dd");
    if (Open == QLatin1String("td") || Open == QLatin1String("th"))
        return Next == QLatin1String("td") || Next == QLatin1String("th") ||
               Next == QLatin1String("tr");
    if (Open == QLatin1String("option")) return Next == QLatin1String("optgroup");
    return false;
}

bool IsStyleSheetLink(const TTag& Tag) {
    const QStringList Rel = Tag.Value("rel").toLower().simplified().split(u' ');
    return Rel.contains(QLatin1String("stylesheet")) && !Rel.contains(QLatin1String("alternate"));
}

// Whether a sheet for these media applies on the screen: one for print only must not hide
// anything here.
bool IsScreenMedia(QStringView Media) {
    Media = Media.trimmed();
    return Media.isEmpty() || Media.contains(QLatin1String("screen"), Qt::CaseInsensitive) ||
           Media.contains(QLatin1String("all"), Qt::CaseInsensitive);
}

bool IsScreenSheet(const TTag& Tag) {
    const TAttr* Media = Tag.Attr("media");
    return !Media || IsScreenMedia(Media->Value);
}

// A sheet's @import rule: the sheet it names as written, and the media it is for.
struct TSheetImport {
    QString Href;
    QStringView Media;
};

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

// The @import rules a sheet begins with (after an @charset); one after the first rule counts
// for nothing, as in a browser, and the scan stops at what it cannot read.
std::vector<TSheetImport> SheetImports(QStringView Css) {
    std::vector<TSheetImport> Imports;
    const qsizetype N = Css.size();
    auto EndOfRule = [&](qsizetype From) {
        const qsizetype Semi = Css.indexOf(u';', From);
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
        const qsizetype End = EndOfRule(Q);
        Href = Href.trimmed();
        if (!Href.isEmpty()) Imports.push_back({Href.toString(), Css.mid(Q, End - Q)});
        P = End + 1;
    }
    return Imports;
}

bool IsBlank(QStringView Text) {
    for (QChar C : Text)
        if (!C.isSpace()) return false;
    return true;
}

// The elements open around the tag being read. An end tag that closes nothing open is let be,
// and an element whose end tag may be left out ends where the next one does. For each open
// element and descendant rule it keeps how many of the rule's outer parts that element and the
// ones around it match, taken from the outside in: taking the first that fits is exact for
// descendant selectors, and one step per element and rule keeps the pass linear.
class TOpenElements {
public:
    struct TElement {
        QString Name, Id, Classes;
        qsizetype Start;
        bool OptionalEnd;
        // a div or a block element the text engine does not know, with its style attribute
        bool Block;
        std::optional<TAttr> Style;
        int* Open; // the count of open elements of its name
    };

    explicit TOpenElements(const TPageRules& Rules) : FRules(Rules) {}

    const std::vector<TElement>& Elements() const { return FOpen; }

    // A start tag: ends what it ends and opens it, unless it is void. Gives what the descendant
    // rules say of it.
    TVisibility Start(const TTag& Tag, uint8_t Kind) {
        while (!FOpen.empty() && FOpen.back().OptionalEnd &&
               EndsBefore(FOpen.back().Name, Tag.Name))
            Pop();
        const size_t Rules = FRules.Descendants.size();
        const bool Void = Kind & ekVoid;
        TVisibility Shows;
        if (Void && Rules == 0) return Shows;
        const bool Block = Tag.Name == QLatin1String("div") || (Kind & ekUnknownBlock);
        TElement E{Tag.Name,
                   Tag.Value("id").trimmed(),
                   Tag.Value("class"),
                   Tag.Start,
                   bool(Kind & ekOptionalEnd),
                   Block,
                   {},
                   nullptr};
        if (const TAttr* Style = Block ? Tag.Attr("style") : nullptr) E.Style = *Style;
        const size_t Outer = FOpen.size();
        for (size_t R = 0; R < Rules; ++R) {
            const std::vector<TSimpleSelector>& Parts = FRules.Descendants[R].Parts;
            if (size_t(ProgressOf(Outer, R)) + 1 == Parts.size() &&
                Matches(Parts.back(), E.Name, E.Id, E.Classes))
                Shows.Take(FRules.Descendants[R].Shows);
        }
        if (Void) return Shows;
        E.Open = &FCount[E.Name];
        ++*E.Open;
        FOpen.push_back(std::move(E));
        if (Rules > 0) {
            FProgress.resize(FOpen.size() * Stride);
            for (size_t R = 0; R < Rules; ++R)
                FProgress[Outer * Stride + R] = Step(R, ProgressOf(Outer, R), FOpen.back());
        }
        return Shows;
    }

    void End(const QString& Name) {
        if (auto It = FCount.find(Name); It == FCount.end() || It->second == 0) return;
        while (!FOpen.empty() && Pop() != Name) {
        }
    }

    // The descendant rules from From on were just read: the elements open now take them in.
    void RulesAdded(size_t From) {
        const size_t Rules = FRules.Descendants.size();
        if (Rules <= From) return;
        FProgress.resize(FOpen.size() * Stride);
        for (size_t I = 0; I < FOpen.size(); ++I)
            for (size_t R = From; R < Rules; ++R)
                FProgress[I * Stride + R] = Step(R, ProgressOf(I, R), FOpen[I]);
    }

private:
    static constexpr size_t Stride = TPageRules::MaxHiding + TPageRules::MaxShowing;

    // How many outer parts of rule R the elements around the one at Depth match.
    uint8_t ProgressOf(size_t Depth, size_t R) const {
        return Depth == 0 ? 0 : FProgress[(Depth - 1) * Stride + R];
    }
    uint8_t Step(size_t R, uint8_t Before, const TElement& E) const {
        const std::vector<TSimpleSelector>& Parts = FRules.Descendants[R].Parts;
        return size_t(Before) + 1 < Parts.size() && Matches(Parts[Before], E.Name, E.Id, E.Classes)
                   ? uint8_t(Before + 1)
                   : Before;
    }
    QString Pop() {
        QString Name = std::move(FOpen.back().Name);
        --*FOpen.back().Open;
        FOpen.pop_back();
        if (!FProgress.empty()) FProgress.resize(FOpen.size() * Stride);
        return Name;
    }

    const TPageRules& FRules;
    std::vector<TElement> FOpen;
    // Stride steps per open element, once there are descendant rules.
    std::vector<uint8_t> FProgress;
    // Open elements by name; the counts stay where they are as others are added.
    std::unordered_map<QString, int> FCount;
};

} // namespace

QString LinkHref(int Index) {
    return LinkPrefix + QString::number(Index);
}
QString ImageSrc(int Index) {
    return ImagePrefix + QString::number(Index);
}
QString StyleSheetHref(int Index) {
    return StyleSheetPrefix + QString::number(Index);
}

static int IndexAfter(const QString& Prefix, const QString& Name) {
    if (!Name.startsWith(Prefix)) return -1;
    bool Ok = false;
    const int I = QStringView(Name).mid(Prefix.size()).toInt(&Ok);
    return Ok && I >= 0 ? I : -1;
}

int LinkIndexOf(const QString& Href) {
    return IndexAfter(LinkPrefix, Href);
}
int ImageIndexOf(const QString& Src) {
    return IndexAfter(ImagePrefix, Src);
}
int StyleSheetIndexOf(const QString& Href) {
    return IndexAfter(StyleSheetPrefix, Href);
}

QByteArray DeclaredCharset(const QByteArray& Bytes) {
    // Tags are ASCII in every code page a book can use, so Latin-1 reads them safely.
    const QString Head = QString::fromLatin1(Bytes.left(4096));
    TTagScanner Scanner(Head);
    TTag Tag;
    while (Scanner.Next(Tag)) {
        if (Tag.IsEnd && Tag.Name == QLatin1String("head")) break;
        if (Tag.IsEnd || Tag.Name != QLatin1String("meta")) continue;
        if (const TAttr* C = Tag.Attr("charset")) return C->Value.trimmed().toLatin1();
        if (Tag.Value("http-equiv").compare(QLatin1String("content-type"), Qt::CaseInsensitive) ==
            0) {
            const QByteArray C = CharsetOfContentType(Tag.Value("content"));
            if (!C.isEmpty()) return C;
        }
    }
    return {};
}

// Text that a byte-order mark says the encoding of, or none without one.
static std::optional<QString> DecodeMarked(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder D(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE);
        return QString(D.decode(Bytes.mid(2)));
    }
    return std::nullopt;
}

QString DecodePage(const QByteArray& Bytes, int Charset) {
    if (std::optional<QString> Marked = DecodeMarked(Bytes)) return *std::move(Marked);
    const QByteArray Own = DeclaredCharset(Bytes);
    if (!Own.isEmpty()) {
        QStringDecoder D(Own.constData());
        if (D.isValid()) return D.decode(Bytes);
    }
    return DecodeBookText(Bytes, Charset);
}

bool IsTextPageName(const QString& Name) {
    return GetDataType(Name.toUtf8()) == dtText;
}

QString PageHtml(const QByteArray& Bytes, const QString& Name, int Charset) {
    if (!IsTextPageName(Name)) return DecodePage(Bytes, Charset);
    // A text is not markup: a <meta charset> in it is part of what it says.
    std::optional<QString> Marked = DecodeMarked(Bytes);
    QString Text = Marked ? *std::move(Marked) : DecodeBookText(Bytes, Charset);
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // Lines longer than the view wrap, as in a browser's view of a text. The text engine drops
    // a line break just inside either end of a <pre>: the text's own stay.
    return QStringLiteral("<html><body><pre style=\"white-space: pre-wrap\">\n") +
           Text.toHtmlEscaped() + QStringLiteral("\n</pre></body></html>");
}

TPreparedPage PreparePage(const QString& Html, int ViewWidth, const TStyleSheetSource& Sheets) {
    TPreparedPage Page;
    struct TEdit {
        qsizetype Start, End;
        QString Text;
    };
    std::vector<TEdit> Edits;
    TPageRules Rules;
    // The hidden element being read: what its start recorded is taken back when it ends; one
    // that never ends is shown after all, rather than taking the rest of the page with it.
    struct THidden {
        QString Name;
        qsizetype Start;
        size_t Edits, Links;
        qsizetype Images, StyleSheets;
        // open elements of its name, or for one whose end tag may be left out, the elements
        // opened inside it and not yet closed
        int Depth;
    };
    std::optional<THidden> Hidden;
    auto EndHidden = [&](qsizetype End) {
        Edits.resize(Hidden->Edits);
        Page.Links.resize(Hidden->Links);
        Page.Images.resize(Hidden->Images);
        Page.MaxWidths.resize(Hidden->Images);
        Page.StyleSheets.resize(Hidden->StyleSheets);
        Page.StyleSheetTexts.resize(Hidden->StyleSheets);
        Edits.push_back({Hidden->Start, End, {}});
        Hidden.reset();
    };
    auto Quoted = [](QString Value) {
        return u'"' +
               Value.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;")) +
               u'"';
    };
    // The text engine keeps the id of a block element with the first block it holds: the main
    // content and the block after it are marked by their ids, given one where they have none.
    auto MarkBlock = [&](const TTag& Block, const char* Own) {
        if (const QString Id = Block.Value("id").trimmed(); !Id.isEmpty()) return Id;
        const qsizetype At = Block.Start + 1 + Block.Name.size();
        Edits.push_back({At, At, QStringLiteral(" id=\"%1\"").arg(QLatin1String(Own))});
        return QString::fromLatin1(Own);
    };
    // The main content with a background of its own, while it is open: its name and the open
    // elements of that name; its end is marked where the next block starts.
    struct TMain {
        QString Name;
        int Depth;
    };
    std::optional<TMain> Main;
    bool MainSeen = false, MainEnded = false;
    TOpenElements Open(Rules);
    // The text engine gets a sheet as it was read, var() resolved, and never asks for it again.
    auto Served = [&](const QString& Css) {
        QString Text = !Rules.Vars.isEmpty() && Css.contains(QLatin1String("var("))
                           ? ResolveVars(Css, Rules.Vars)
                           : Css;
        if (Text.isNull()) Text = QLatin1String("");
        return Text;
    };
    // Each sheet is asked for once for the page, however often it is linked or imported, and
    // its rules are taken that once; a page reads a bounded number of sheets.
    QHash<QString, std::optional<QString>> Fetched;
    auto Fetch = [&](const QString& Src) -> std::optional<QString> {
        const QString Key = Src.toLower();
        if (auto It = Fetched.constFind(Key); It != Fetched.constEnd()) return *It;
        if (Fetched.size() >= MaxSheetsPerPage) return std::nullopt;
        return *Fetched.insert(Key, Sheets(Src));
    };
    // The sheets a sheet imports come before its own rules; imports are followed a few levels
    // deep, and a cycle ends at the sheet read already.
    auto ReadSheet = [&](auto& Self, QStringView Css, int Depth) -> void {
        if (Sheets && Depth < MaxImportDepth)
            for (const TSheetImport& Import : SheetImports(Css)) {
                const QString Key = Import.Href.toLower();
                if (!IsScreenMedia(Import.Media) || Page.ImportedSheets.contains(Key)) continue;
                const bool New = !Fetched.contains(Key);
                if (const std::optional<QString> Text = Fetch(Import.Href)) {
                    if (New) Self(Self, *Text, Depth + 1);
                    Page.ImportedSheets.insert(Key, Served(*Text));
                }
            }
        const size_t Before = Rules.Descendants.size();
        ReadPageSheet(Css, Rules);
        Open.RulesAdded(Before);
    };
    // The text engine gives the white space between an empty named anchor and the block after
    // it to the block before, name and all: such runs are dropped when a block follows.
    std::vector<std::pair<qsizetype, qsizetype>> Gaps;
    qsizetype GapFrom = -1, NamedEnd = -1, PrevEnd = 0;
    QString NamedName;
    TTagScanner Scanner(Html, true);
    TTag Tag;
    while (Scanner.Next(Tag)) {
        const QString& Name = Tag.Name;
        const bool Blank = IsBlank(QStringView(Html).mid(PrevEnd, Tag.Start - PrevEnd));
        PrevEnd = Tag.End;
        if (GapFrom >= 0 && Blank && Tag.Start > GapFrom) Gaps.emplace_back(GapFrom, Tag.Start);
        GapFrom = -1;
        if (!Blank) Gaps.clear();
        if (Name == QLatin1String("!--")) {
            // Left in, a comment takes the space after it with it.
            Edits.push_back({Tag.Start, Tag.End, {}});
            if (!Gaps.empty()) GapFrom = Tag.End;
            continue;
        }
        const uint8_t Kind = KindOf(Name);
        const bool BlockStart = !Tag.IsEnd && (Kind & ekBlock);
        const bool NamedStart = !Tag.IsEnd &&
                                (Name == QLatin1String("a") || Name == QLatin1String("span")) &&
                                (Tag.Attr("name") || Tag.Attr("id"));
        if (BlockStart) {
            for (const auto& [From, To] : Gaps)
                Edits.push_back({From, To, {}});
            if (std::exchange(MainEnded, false)) Page.MainEnd = MarkBlock(Tag, "qbv-main-end");
        }
        if (Tag.IsEnd && Name == NamedName && Tag.Start == NamedEnd)
            GapFrom = Tag.End;
        else if (!NamedStart)
            Gaps.clear();
        NamedName = NamedStart ? Name : QString();
        NamedEnd = NamedStart ? Tag.End : -1;
        if (Kind & ekUnknownBlock) {
            const qsizetype At = Tag.Start + (Tag.IsEnd ? 2 : 1);
            Edits.push_back({At, At + Name.size(), QStringLiteral("div")});
        }
        TVisibility ByDescendants;
        if (Tag.IsEnd)
            Open.End(Name);
        else
            ByDescendants = Open.Start(Tag, Kind);
        if (Main && Name == Main->Name) {
            if (!Tag.IsEnd)
                ++Main->Depth;
            else if (--Main->Depth == 0) {
                Main.reset();
                MainEnded = true;
            }
        }
        if (Hidden) {
            const bool Own = Name == Hidden->Name;
            if (!HasOptionalEnd(Hidden->Name)) {
                if (Own && !Tag.IsEnd) {
                    ++Hidden->Depth;
                } else if (Own && --Hidden->Depth == 0) {
                    EndHidden(Tag.End);
                    continue;
                }
            } else if (Tag.IsEnd) {
                if (Own && Hidden->Depth == 0) {
                    EndHidden(Tag.End);
                    continue;
                }
                if (!(Kind & ekOptionalEnd)) {
                    if (Hidden->Depth > 0)
                        --Hidden->Depth;
                    else // what holds the element ends, and the element with it
                        EndHidden(Tag.Start);
                }
            } else if (Hidden->Depth == 0 && EndsBefore(Hidden->Name, Name)) {
                EndHidden(Tag.Start);
            } else if (!(Kind & (ekVoid | ekOptionalEnd))) {
                ++Hidden->Depth;
            }
        }
        if (Tag.IsEnd) continue;
        if (!Hidden && IsHiddenElement(Tag, Rules, ByDescendants)) {
            if (Kind & ekVoid) {
                Edits.push_back({Tag.Start, Tag.End, {}});
                continue;
            }
            Hidden = THidden{Name,
                             Tag.Start,
                             Edits.size(),
                             Page.Links.size(),
                             Page.Images.size(),
                             Page.StyleSheets.size(),
                             Kind & ekOptionalEnd ? 0 : 1};
        }
        const TAttr* Style = Tag.Attr("style");
        if (!Hidden && !MainSeen &&
            (Name == QLatin1String("main") ||
             Tag.Value("role").trimmed().compare(QLatin1String("main"), Qt::CaseInsensitive) ==
                 0)) {
            MainSeen = true;
            // The side margins of the blocks around it make room for the side bars that sites
            // float beside the main content; the text engine floats no block, so the bars come
            // after it and the room would only narrow it.
            const QString NoMargins = QStringLiteral("margin-left: 0; margin-right: 0");
            for (const TOpenElements::TElement& Outer : Open.Elements()) {
                if (!Outer.Block || Outer.Start == Tag.Start) continue;
                const TAttr* Own = Outer.Style ? &*Outer.Style : nullptr;
                if (!Own) {
                    const qsizetype At = Outer.Start + 1 + Outer.Name.size();
                    Edits.push_back({At, At, " style=\"" + NoMargins + u'"'});
                } else if (Own->ValueStart >= 0) {
                    Edits.push_back(
                        {Own->ValueStart, Own->ValueEnd, Quoted(NoMargins + "; " + Own->Value)});
                }
            }
            QString Background = Style ? BackgroundOf(Style->Value) : QString();
            if (Background.isNull())
                Background = RuleOf<QString>(Tag, Rules,
                                             [](const TSelectorRule& R) { return R.Background; });
            if (!Background.isEmpty() && !(Kind & (ekVoid | ekOptionalEnd))) {
                Page.MainBackground = Background;
                Page.MainStart = MarkBlock(Tag, "qbv-main");
                Main = TMain{Name, 1};
            }
        }
        if (Style && Style->ValueStart >= 0 && !Rules.Vars.isEmpty() &&
            Style->Value.contains(QLatin1String("var(")))
            Edits.push_back({Style->ValueStart, Style->ValueEnd,
                             Quoted(ResolveVars(Style->Value, Rules.Vars))});
        int MaxWidth = 0;
        if (Name == QLatin1String("img")) {
            // The text engine sizes a picture by its width attribute alone, in pixels: a width
            // in the style, or one in percent, goes there as pixels of the viewer's width. A
            // max-width limits that width, or else the picture's own when it is loaded.
            QString StyleWidth, StyleMaxWidth;
            if (Style)
                ForEachDeclaration(ResolveVars(Style->Value, Rules.Vars),
                                   [&](const QString& Decl, QStringView Value) {
                                       if (Decl == QLatin1String("width"))
                                           StyleWidth = Value.toString();
                                       else if (Decl == QLatin1String("max-width"))
                                           StyleMaxWidth = Value.toString();
                                   });
            const TAttr* Width = Tag.Attr("width");
            std::optional<TWidth> Given = ReadWidth(StyleWidth);
            if (!Given && Width) Given = ReadWidth(Width->Value);
            const std::optional<TWidth> Limit =
                ReadWidth(!StyleMaxWidth.isNull()
                              ? StyleMaxWidth
                              : RuleOf<QString>(Tag, Rules,
                                                [](const TSelectorRule& R) { return R.MaxWidth; }));
            if ((Given && Given->Percent) || (Limit && Limit->Percent)) Page.WidthDependent = true;
            int Pixels = PixelsOf(Given, ViewWidth);
            const int LimitPixels = PixelsOf(Limit, ViewWidth);
            if (Pixels >= 0 && LimitPixels >= 0 && Pixels > LimitPixels) {
                const TAttr* Height = Tag.Attr("height");
                const std::optional<TWidth> H = Height ? ReadWidth(Height->Value) : std::nullopt;
                if (H && !H->Percent && Height->ValueStart >= 0 && Pixels > 0)
                    Edits.push_back(
                        {Height->ValueStart, Height->ValueEnd,
                         u'"' +
                             QString::number(std::lround(H->Value * LimitPixels / double(Pixels))) +
                             u'"'});
                Pixels = LimitPixels;
            }
            if (Pixels < 0 && LimitPixels > 0) MaxWidth = LimitPixels;
            if (Pixels >= 0) {
                const QString Text = QString::number(Pixels);
                if (Width && Width->ValueStart >= 0 && Text != Width->Value)
                    Edits.push_back({Width->ValueStart, Width->ValueEnd, u'"' + Text + u'"'});
                else if (!Width)
                    Edits.push_back({Tag.Start + 4, Tag.Start + 4, " width=\"" + Text + u'"'});
            }
        }
        if (Name == QLatin1String("a") || Name == QLatin1String("area")) {
            const TAttr* Href = Tag.Attr("href");
            if (!Href || Href->ValueStart < 0) continue;
            const int Index = int(Page.Links.size());
            Page.Links.push_back({Href->Value.trimmed(), Tag.Value("target").trimmed()});
            Edits.push_back({Href->ValueStart, Href->ValueEnd, u'"' + LinkHref(Index) + u'"'});
        } else if (Name == QLatin1String("img") || Name == QLatin1String("input")) {
            const TAttr* Src = Tag.Attr("src");
            if (!Src || Src->ValueStart < 0) continue;
            const int Index = int(Page.Images.size());
            Page.Images.append(Src->Value.trimmed());
            Page.MaxWidths.append(MaxWidth);
            Edits.push_back({Src->ValueStart, Src->ValueEnd, u'"' + ImageSrc(Index) + u'"'});
        } else if (Name == QLatin1String("body")) {
            Page.LinkColor = Tag.Value("link").trimmed();
            Page.VisitedColor = Tag.Value("vlink").trimmed();
            Page.ActiveColor = Tag.Value("alink").trimmed();
            if (const TAttr* Bg = Tag.Attr("background"); Bg && Bg->ValueStart >= 0) {
                const int Index = int(Page.Images.size());
                Page.Images.append(Bg->Value.trimmed());
                Page.MaxWidths.append(0);
                Edits.push_back({Bg->ValueStart, Bg->ValueEnd, u'"' + ImageSrc(Index) + u'"'});
            }
        } else if (Name == QLatin1String("link")) {
            // The text engine loads a style sheet only when the link says text/css.
            if (const TAttr* Href = Tag.Attr("href");
                Href && Href->ValueStart >= 0 && IsStyleSheetLink(Tag)) {
                const int Index = int(Page.StyleSheets.size());
                const QString Src = Href->Value.trimmed();
                // The sheet's rules hide what comes after the link, as those of a <style> do;
                // the text engine gets the same text, without asking again.
                QString Text;
                if (Sheets && IsScreenSheet(Tag)) {
                    const bool New = !Fetched.contains(Src.toLower());
                    if (const std::optional<QString> Css = Fetch(Src)) {
                        if (New) ReadSheet(ReadSheet, *Css, 0);
                        Text = Served(*Css);
                    }
                }
                Page.StyleSheets.append(Src);
                Page.StyleSheetTexts.append(Text);
                Edits.push_back(
                    {Href->ValueStart, Href->ValueEnd, u'"' + StyleSheetHref(Index) + u'"'});
                const TAttr* Type = Tag.Attr("type");
                if (Type && Type->ValueStart >= 0)
                    Edits.push_back(
                        {Type->ValueStart, Type->ValueEnd, QStringLiteral("\"text/css\"")});
                else if (!Type)
                    Edits.push_back(
                        {Tag.Start + 5, Tag.Start + 5, QStringLiteral(" type=\"text/css\"")});
            }
            // The text engine takes an unclosed <link> in the body as a container and drops
            // the rest of the page.
            if (Tag.End >= 2 && Html[Tag.End - 1] == u'>' && Html[Tag.End - 2] != u'/')
                Edits.push_back({Tag.End - 1, Tag.End - 1, QStringLiteral("/")});
        } else if (Name == QLatin1String("style")) {
            qsizetype End = Html.indexOf(QLatin1String("</style"), Tag.End, Qt::CaseInsensitive);
            if (End < 0) End = Html.size();
            const QStringView Css = QStringView(Html).mid(Tag.End, End - Tag.End);
            ReadSheet(ReadSheet, Css, 0);
            if (!Rules.Vars.isEmpty() && Css.contains(QLatin1String("var(")))
                Edits.push_back({Tag.End, End, ResolveVars(Css, Rules.Vars)});
        } else if (Name == QLatin1String("base")) {
            Page.BaseTarget = Tag.Value("target").trimmed();
        } else if (Name == QLatin1String("title") && Page.Title.isEmpty()) {
            Page.Title = DecodeEntities(TextBetween(Html, Tag.End, "</title")).simplified();
        }
    }
    // The page's end ends an element whose end tag may be left out, when all it opened closed.
    if (Hidden && HasOptionalEnd(Hidden->Name) && Hidden->Depth == 0) EndHidden(Html.size());
    if (Edits.empty()) {
        Page.Html = Html;
        return Page;
    }
    // Edits of one tag are made attribute by attribute, not in the order they stand.
    std::stable_sort(Edits.begin(), Edits.end(),
                     [](const TEdit& A, const TEdit& B) { return A.Start < B.Start; });
    QString Out;
    Out.reserve(Html.size() + qsizetype(Edits.size()) * 12);
    qsizetype From = 0;
    for (const TEdit& E : Edits) {
        if (E.Start < From) continue;
        Out += QStringView(Html).mid(From, E.Start - From);
        Out += E.Text;
        From = E.End;
    }
    Out += QStringView(Html).mid(From);
    Page.Html = std::move(Out);
    return Page;
}

namespace {

// The border a frameset or frame asks for: -1 when it says nothing; either attribute at 0 or
// "no" turns it off, as help sets write both to be sure.
int BorderOf(const TTag& Tag) {
    int Width = -1;
    for (const char* B : {"border", "frameborder"})
        if (const TAttr* A = Tag.Attr(B)) {
            bool Ok = false;
            const QString Value = A->Value.trimmed();
            const int V = Value.toInt(&Ok);
            if (Value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 || (Ok && V == 0))
                return 0;
            if (Ok && Width < 0) Width = V;
        }
    return Width;
}

} // namespace

std::unique_ptr<TFrameSetNode> ParseFrameSet(const QString& Html) {
    TTagScanner Scanner(Html);
    TTag Tag;
    std::unique_ptr<TFrameSetNode> Root;
    std::vector<TFrameSetNode*> Open;
    int NoFrames = 0;
    while (Scanner.Next(Tag)) {
        if (Tag.Name == QLatin1String("noframes")) {
            NoFrames += Tag.IsEnd ? (NoFrames > 0 ? -1 : 0) : 1;
            continue;
        }
        if (NoFrames > 0) continue;
        if (!Root && Tag.Name == QLatin1String("body") && !Tag.IsEnd) return nullptr;
        if (Tag.Name == QLatin1String("frameset")) {
            if (Tag.IsEnd) {
                if (!Open.empty()) Open.pop_back();
                if (Open.empty() && Root) break;
                continue;
            }
            auto Node = std::make_unique<TFrameSetNode>();
            Node->Rows = Tag.Value("rows").split(u',', Qt::SkipEmptyParts);
            Node->Cols = Tag.Value("cols").split(u',', Qt::SkipEmptyParts);
            Node->BorderWidth = BorderOf(Tag);
            TFrameSetNode* Raw = Node.get();
            if (!Root)
                Root = std::move(Node);
            else if (!Open.empty())
                Open.back()->Children.push_back(std::move(Node));
            else
                break; // a second frameset after the first one closed
            Open.push_back(Raw);
        } else if (Tag.Name == QLatin1String("frame") && !Tag.IsEnd && !Open.empty()) {
            auto Frame = std::make_unique<TFrameSetNode>();
            Frame->IsFrame = true;
            Frame->Name = Tag.Value("name").trimmed();
            Frame->Source = Tag.Value("src").trimmed();
            Frame->NoResize = Tag.Attr("noresize") != nullptr;
            Frame->Scrolling = Tag.Value("scrolling").trimmed().toLower();
            Frame->BorderWidth = BorderOf(Tag);
            Open.back()->Children.push_back(std::move(Frame));
        }
    }
    return Root;
}

QList<int> FrameSizes(const QStringList& Sizes, int Total) {
    Total = std::max(Total, 0);
    const qsizetype N = std::max<qsizetype>(Sizes.size(), 1);
    enum TKind { Pixels, Percent, Share };
    std::vector<TKind> Kind(size_t(N), Share);
    std::vector<double> Value(size_t(N), 1.0);
    for (qsizetype I = 0; I < Sizes.size(); ++I) {
        const QString S = Sizes[I].trimmed();
        bool Ok = false;
        if (S.endsWith(u'*')) {
            const double W = S.chopped(1).trimmed().toDouble(&Ok);
            Value[size_t(I)] = Ok && W > 0 ? W : 1.0;
        } else if (S.endsWith(u'%')) {
            const double P = S.chopped(1).trimmed().toDouble(&Ok);
            if (Ok && P >= 0 && std::isfinite(P)) {
                Kind[size_t(I)] = Percent;
                Value[size_t(I)] = P;
            }
        } else {
            const double P = S.toDouble(&Ok);
            if (Ok && P >= 0 && std::isfinite(P)) {
                Kind[size_t(I)] = Pixels;
                Value[size_t(I)] = P;
            }
        }
    }
    std::vector<double> Size(size_t(N), 0.0);
    auto Sum = [&](TKind K) {
        double S = 0;
        for (size_t I = 0; I < size_t(N); ++I)
            if (Kind[I] == K) S += K == Percent ? Value[I] * Total / 100.0 : Value[I];
        return S;
    };
    double Left = Total;
    // Fixed sizes first, then percentages, then the shares split what is left; each kind is
    // scaled down when it asks for more than remains.
    for (TKind K : {Pixels, Percent}) {
        const double Want = Sum(K);
        const double Scale = Want > Left && Want > 0 ? Left / Want : 1.0;
        for (size_t I = 0; I < size_t(N); ++I)
            if (Kind[I] == K)
                Size[I] = (K == Percent ? Value[I] * Total / 100.0 : Value[I]) * Scale;
        Left -= std::min(Want, Left);
    }
    const double Shares = Sum(Share);
    if (Shares > 0) {
        for (size_t I = 0; I < size_t(N); ++I)
            if (Kind[I] == Share) Size[I] = Left * Value[I] / Shares;
    } else if (Left > 0) {
        // Nothing takes the rest: widen the others in proportion, as browsers do.
        const double Used = Total - Left;
        for (size_t I = 0; I < size_t(N); ++I)
            Size[I] = Used > 0 ? Size[I] * Total / Used : double(Total) / double(N);
    }
    QList<int> Result;
    int Given = 0;
    double Exact = 0;
    for (size_t I = 0; I < size_t(N); ++I) {
        Exact += Size[I];
        const int Upto = int(std::lround(Exact));
        Result.append(std::max(Upto - Given, 0));
        Given = std::max(Upto, Given);
    }
    if (Given != Total && !Result.isEmpty()) Result.last() += Total - Given;
    return Result;
}
