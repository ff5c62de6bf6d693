// Preparing a page for the reader's text engine: one pass over its tags with the markup room's
// scanner and cascade, each of its jobs a method of TPagePreparation.
#include "markup/PagePreparation.h"

#include "markup/CssColour.h"
#include "markup/CssText.h"
#include "markup/EditList.h"
#include "markup/Entities.h"
#include "markup/MarkupTag.h"
#include "markup/PageStyles.h"
#include "markup/TagScanner.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

const QString LinkPrefix = QStringLiteral("qbvlink:");
const QString ImagePrefix = QStringLiteral("qbvimg:");
// Sheets that import one another are followed this deep, and a page reads at most so many.
constexpr int MaxImportDepth = 8;
constexpr int MaxSheetsPerPage = 64;

// A length in pixels as a box property writes it ("53px", "-4px", "0"), or none for another unit.
std::optional<double> PixelLength(QStringView Value) {
    Value = Value.trimmed();
    if (Value.endsWith(QLatin1String("px"), Qt::CaseInsensitive)) Value.chop(2);
    bool Ok = false;
    const double Pixels = Value.toDouble(&Ok);
    if (!Ok || !std::isfinite(Pixels) || std::abs(Pixels) > 100000) return std::nullopt;
    if (Pixels != 0 && !Value.back().isDigit()) return std::nullopt;
    return Pixels;
}

// The background colour a style attribute gives, as written, or a null string; one that lets
// what is behind show through counts as none.
QString BackgroundOf(QStringView Style) {
    TBackgroundColour Background;
    ForEachCssDeclaration(
        Style, [&](const QString& Name, QStringView Value, bool) { Background.Take(Name, Value); });
    const QString Colour = Background.Colour();
    return Colour.isEmpty() ? QString() : Colour;
}

// An element's display and visibility: by its style attribute, else by what the rules of the
// page's sheets give it.
TElementStyle ShowingOf(const TTag& Tag, TElementStyle Shows) {
    if (const TAttr* Style = Tag.Attr("style"))
        ForEachCssDeclaration(Style->Value, [&](const QString& Name, QStringView Value, bool) {
            TakeShowing(Shows, Name, Value);
        });
    return Shows;
}

// Whether an element is left out: the hidden attribute, then its display and visibility.
bool IsHiddenElement(const TTag& Tag, const TElementStyle& Shows) {
    // Pages that hide themselves until a script shows them would be left empty.
    if (Tag.Name == QLatin1String("html") || Tag.Name == QLatin1String("body") ||
        Tag.Name == QLatin1String("head"))
        return false;
    if (Tag.Attr("hidden")) return true;
    if ((Tag.Name == QLatin1String("dialog") && !Tag.Attr("open")) ||
        Tag.Name == QLatin1String("template"))
        return true;
    if (Shows.Display == QLatin1String("none") || Shows.Invisible.value_or(false)) return true;
    // Moved off the screen, as pages hide the links for screen readers ("skip navigation").
    if (Shows.Position == QLatin1String("absolute") || Shows.Position == QLatin1String("fixed"))
        for (const QString* Offset : {&Shows.Left, &Shows.Top})
            if (const std::optional<double> Pixels = PixelLength(*Offset);
                Pixels && *Pixels <= -1000)
                return true;
    return false;
}

// A box's length in pixels: in pixels, points, em of the element's font, rem of the page's, or
// percent of the view's width where it is known; none for what is not read ("auto").
std::optional<double> BoxPixels(QStringView Value, double Font, double Root, int ViewWidth) {
    Value = Value.trimmed();
    static const struct {
        const char* Unit;
        int Of; // 0 pixels, 1 the element's font, 2 the page's font, 3 the view's width
        double Scale;
    } Units[] = {{"px", 0, 1}, {"pt", 0, 4 / 3.0}, {"rem", 2, 1}, {"em", 1, 1}, {"%", 3, 0.01}};
    for (const auto& U : Units) {
        if (!Value.endsWith(QLatin1String(U.Unit), Qt::CaseInsensitive)) continue;
        bool Ok = false;
        const double Number = Value.chopped(qsizetype(qstrlen(U.Unit))).toDouble(&Ok);
        if (!Ok || !std::isfinite(Number) || std::abs(Number) > 10000) return std::nullopt;
        const double Base[] = {1, Font, Root, ViewWidth > 0 ? double(ViewWidth) : -1};
        if (Base[U.Of] < 0) return std::nullopt;
        return std::clamp(Number * U.Scale * Base[U.Of], -2000.0, 2000.0);
    }
    if (Value == QLatin1String("0")) return 0.0;
    return std::nullopt;
}

// The four sides, top, right, bottom and left, that a margin or padding shorthand of one to
// four values gives; none where it has more.
std::optional<std::array<QStringView, 4>> SidesOf(QStringView Value) {
    const QList<QStringView> V = Value.split(u' ', Qt::SkipEmptyParts);
    switch (V.size()) {
    case 1:
        return std::array{V[0], V[0], V[0], V[0]};
    case 2:
        return std::array{V[0], V[1], V[0], V[1]};
    case 3:
        return std::array{V[0], V[1], V[2], V[1]};
    case 4:
        return std::array{V[0], V[1], V[2], V[3]};
    default:
        return std::nullopt;
    }
}

// What a block's declarations give its box: its background colour, and the padding, margin and
// border of each side, top, right, bottom and left, as written; its width and max-width as
// written, and whether they include its padding and border.
struct TBoxStyle {
    struct TBorder {
        QString Width, Style, Colour;
    };
    TBackgroundColour Background;
    std::array<QString, 4> Padding, Margin;
    std::array<TBorder, 4> Borders;
    QString Width, MaxWidth;
    bool BorderBox = false;

    void Take(const QString& Name, QStringView Value) {
        Background.Take(Name, Value);
        if (Name == QLatin1String("width")) Width = Value.trimmed().toString();
        if (Name == QLatin1String("max-width")) MaxWidth = Value.trimmed().toString();
        if (Name == QLatin1String("box-sizing"))
            BorderBox =
                Value.trimmed().compare(QLatin1String("border-box"), Qt::CaseInsensitive) == 0;
        for (auto [Box, Prefix] : {std::pair{&Padding, "padding"}, std::pair{&Margin, "margin"}}) {
            if (!Name.startsWith(QLatin1String(Prefix))) continue;
            const QStringView Side = QStringView(Name).mid(qsizetype(qstrlen(Prefix)));
            if (Side.isEmpty()) {
                if (const auto All = SidesOf(Value))
                    for (size_t I = 0; I < 4; ++I)
                        (*Box)[I] = (*All)[I].toString();
            } else if (const int I = SideOf(Side); I >= 0) {
                (*Box)[size_t(I)] = Value.toString();
            }
        }
        if (!Name.startsWith(QLatin1String("border"))) return;
        // border, border-left, border-width, border-left-width, ...
        QStringView Rest = QStringView(Name).mid(6);
        int Side = -1;
        for (int I = 0; I < 4 && Side < 0; ++I)
            if (Rest.startsWith(SideName(I)) &&
                (Rest.size() == SideName(I).size() || Rest[SideName(I).size()] == u'-')) {
                Side = I;
                Rest = Rest.mid(SideName(I).size());
            }
        const auto Each = [&](const auto& Set) {
            for (int I = 0; I < 4; ++I)
                if (Side < 0 || Side == I) Set(Borders[size_t(I)], I);
        };
        if (Rest.isEmpty()) {
            TBorder Given{QStringLiteral("medium"), QStringLiteral("none"), {}};
            for (QStringView Part : Value.split(u' ', Qt::SkipEmptyParts)) {
                if (ReadCssColour(Part))
                    Given.Colour = Part.toString();
                else if (Part.front().isDigit() || Part.front() == u'.' || IsWidthWord(Part))
                    Given.Width = Part.toString();
                else
                    Given.Style = Part.toString().toLower();
            }
            Each([&](TBorder& B, int) { B = Given; });
            return;
        }
        // One value for each side, or one for the side named.
        const auto Sides = Side < 0 ? SidesOf(Value) : std::nullopt;
        const auto ValueOf = [&](int I) {
            return (Sides ? (*Sides)[size_t(I)] : Value).toString();
        };
        if (Rest == QLatin1String("-width"))
            Each([&](TBorder& B, int I) { B.Width = ValueOf(I); });
        else if (Rest == QLatin1String("-style"))
            Each([&](TBorder& B, int I) { B.Style = ValueOf(I).toLower(); });
        else if (Rest == QLatin1String("-color"))
            Each([&](TBorder& B, int I) { B.Colour = ValueOf(I); });
    }

    // The width of a side's border in pixels, 0 for none.
    int Border(int Side, double Font) const {
        const TBorder& B = Borders[size_t(Side)];
        if (B.Style.isEmpty() || B.Style == QLatin1String("none") ||
            B.Style == QLatin1String("hidden"))
            return 0;
        static const struct {
            const char* Word;
            int Pixels;
        } Words[] = {{"thin", 1}, {"medium", 3}, {"thick", 5}};
        for (const auto& W : Words)
            if (B.Width.compare(QLatin1String(W.Word), Qt::CaseInsensitive) == 0) return W.Pixels;
        if (B.Width.isEmpty()) return 3;
        return int(std::clamp(std::lround(BoxPixels(B.Width, Font, Font, 0).value_or(0)), long(0),
                              long(50)));
    }

    static QLatin1String SideName(int Side) {
        static const char* const Names[] = {"-top", "-right", "-bottom", "-left"};
        return QLatin1String(Names[Side]);
    }

private:
    static int SideOf(QStringView Side) {
        for (int I = 0; I < 4; ++I)
            if (Side == SideName(I)) return I;
        return -1;
    }
    static bool IsWidthWord(QStringView Part) {
        for (const char* W : {"thin", "medium", "thick"})
            if (Part.compare(QLatin1String(W), Qt::CaseInsensitive) == 0) return true;
        return false;
    }
};

// Whether two colours as written are the same colour.
bool SameColour(const QString& A, const QString& B) {
    const std::optional<TCssColour> X = ReadCssColour(A), Y = ReadCssColour(B);
    if (!X || !Y) return A.compare(B, Qt::CaseInsensitive) == 0;
    return X->Red == Y->Red && X->Green == Y->Green && X->Blue == Y->Blue;
}

// Whether a cell's content, from From on, is blank: white space and no-break spaces up to the
// tag that ends it or starts the next cell or row.
bool IsBlankCellAhead(const QString& Html, qsizetype From) {
    qsizetype P = From;
    const qsizetype N = std::min(Html.size(), From + 200);
    while (P < N) {
        if (Html[P].isSpace() || Html[P] == QChar(0x00A0)) {
            ++P;
            continue;
        }
        bool Entity = false;
        for (const char* Space : {"&#160;", "&nbsp;", "&#xa0;"})
            if (QStringView(Html).mid(P).startsWith(QLatin1String(Space), Qt::CaseInsensitive)) {
                P += qsizetype(qstrlen(Space));
                Entity = true;
            }
        if (!Entity) break;
    }
    if (P >= N || Html[P] != u'<') return false;
    const QStringView Next = QStringView(Html).mid(P + 1, 7);
    for (const char* End : {"/td", "/th", "/tr", "td", "th", "tr", "/table"})
        if (Next.startsWith(QLatin1String(End), Qt::CaseInsensitive) &&
            (Next.size() == qsizetype(qstrlen(End)) || !Next[qstrlen(End)].isLetterOrNumber()))
            return true;
    return false;
}

// Whether a cell's content, from From on, is short: it ends within a few words' markup.
bool IsShortCellAhead(const QString& Html, qsizetype From) {
    const QStringView Ahead = QStringView(Html).mid(From, 240);
    for (const char* End : {"</td", "</th", "<td", "<th", "</tr", "<tr"})
        if (Ahead.contains(QLatin1String(End), Qt::CaseInsensitive)) return true;
    return false;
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
    ekHead = 32,          // what the page says of itself, never shown
    ekTablePart = 64,     // a table's row, cell, section, caption or column
    ekBgColour = 128,     // may carry a bgcolor attribute
};

uint8_t KindOf(const QString& Name) {
    static const QHash<QString, uint8_t> Kinds = [] {
        QHash<QString, uint8_t> K;
        for (const char* N : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                              "meta", "param", "source", "track", "wbr"})
            K[QLatin1String(N)] |= ekVoid;
        for (const char* N : {"p", "li", "dt", "dd", "option", "tr", "td", "th"})
            K[QLatin1String(N)] |= ekOptionalEnd;
        for (const char* N : {"head", "title", "meta", "link", "style", "script", "base"})
            K[QLatin1String(N)] |= ekHead;
        for (const char* N :
             {"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "col", "colgroup"})
            K[QLatin1String(N)] |= ekTablePart;
        for (const char* N : {"body", "table", "tr", "td", "th"})
            K[QLatin1String(N)] |= ekBgColour;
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

// A list item floated beside the others, as navigation bars are made: the text engine floats no
// block, so each took a line of its own; it flows in the line instead.
bool IsFloatedItem(const QString& Name, const TElementStyle& Shows) {
    return Name == QLatin1String("li") &&
           (Shows.Float == QLatin1String("left") || Shows.Float == QLatin1String("right"));
}

// Whether a block element is to flow in the line as the page asks: the text engine reads no
// display, so it gets the element as a span. Tables and preformatted text stay as they are.
bool IsMadeInline(const QString& Name, uint8_t Kind, const TElementStyle& Shows) {
    if (!(Kind & ekBlock) || (Kind & ekVoid) || Name == QLatin1String("table") ||
        Name == QLatin1String("tr") || Name == QLatin1String("td") || Name == QLatin1String("th") ||
        Name == QLatin1String("pre") || Name == QLatin1String("form") ||
        Name == QLatin1String("fieldset"))
        return false;
    // An inline table, flex or grid box sits in the line as an inline block does; the engine lays
    // out none of them, and their content flows in the line instead of taking lines of its own.
    for (const char* Inline :
         {"inline", "inline-block", "inline-table", "inline-flex", "inline-grid"})
        if (Shows.Display == QLatin1String(Inline)) return true;
    return IsFloatedItem(Name, Shows);
}

bool IsTablePart(const QString& Name);

// Whether an inline element is shown as a block of its own (a span shown as a block or as a
// table's row): the engine reads no display and ran its text into the line around it.
bool IsMadeBlock(const QString& Name, uint8_t Kind, const TElementStyle& Shows) {
    if (Shows.Display.isEmpty() || (Kind & (ekBlock | ekVoid | ekHead)) || IsTablePart(Name) ||
        Name == QLatin1String("html") || Name == QLatin1String("body") || IsRawTextElement(Name))
        return false;
    for (const char* Block :
         {"block", "table-row", "list-item", "table", "flex", "grid", "flow-root", "table-caption"})
        if (Shows.Display == QLatin1String(Block)) return true;
    return false;
}

// Whether the text engine makes an element a block of its own.
bool IsEngineBlock(const QString& Name, uint8_t Kind) {
    return (Kind & ekBlock) || Name == QLatin1String("body") || Name == QLatin1String("html") ||
           Name == QLatin1String("caption");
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

bool IsScreenSheet(const TTag& Tag, int ViewWidth, bool& WidthAsked) {
    const TAttr* Media = Tag.Attr("media");
    return !Media || IsScreenMedia(Media->Value, ViewWidth, &WidthAsked);
}

bool IsBlank(QStringView Text) {
    for (QChar C : Text)
        if (!C.isSpace()) return false;
    return true;
}

// The text engine lays out a run of text without a break opportunity in time that grows with the
// square of its length: a line of a megabyte without a space takes it minutes. Such a run gets a
// zero-width space, which it breaks at and which shows nothing, after every so many characters;
// shorter ones, every run of ordinary text, stay as written.
constexpr qsizetype MaxUnbrokenRun = 512;
const QChar BreakOpportunity(0x200B);

// Whether the text engine may break a line at a character: at spaces other than the no-break
// ones, at the break opportunity itself and between ideographs, kana and hangul.
bool BreaksLine(QChar C) {
    const char16_t U = C.unicode();
    if (U == 0x00A0 || U == 0x2007 || U == 0x202F || U == 0xFEFF) return false;
    return C.isSpace() || U == BreakOpportunity || (U >= 0x2E80 && U <= 0x9FFF) ||
           (U >= 0xAC00 && U <= 0xD7A3) || (U >= 0xF900 && U <= 0xFAFF);
}

// Counts the characters of a page's text since the last break opportunity, tags left aside, and
// gives where a break opportunity goes: never inside an entity, a surrogate pair or before a
// combining mark.
class TLineBreaks {
public:
    // Text of the page from Offset on, between two tags.
    template <typename TInsert> void Text(QStringView Text, qsizetype Offset, TInsert&& Insert) {
        const qsizetype N = Text.size();
        for (qsizetype I = 0; I < N; ++I) {
            const QChar C = Text[I];
            const char16_t U = C.unicode();
            if (U < 0x80 ? U == u' ' || (U >= u'\t' && U <= u'\r') : BreaksLine(C)) {
                FRun = 0;
                continue;
            }
            if (FRun >= MaxUnbrokenRun && !C.isLowSurrogate() && !C.isMark()) {
                Insert(Offset + I);
                FRun = 0;
            }
            ++FRun;
            if (C == u'&') I += EntityLength(Text.mid(I));
        }
    }
    // A block the text engine shows starts or ends: the run ends with it.
    void Reset() { FRun = 0; }

private:
    // The characters after the '&' that belong to its entity; entity names are short.
    static qsizetype EntityLength(QStringView Text) {
        const qsizetype Semi = Text.mid(1, 10).indexOf(u';');
        if (Semi < 1) return 0;
        for (QChar C : Text.mid(1, Semi))
            if (!C.isLetterOrNumber() && C != u'#') return 0;
        return Semi + 1;
    }

    qsizetype FRun = 0;
};

// The text engine reads nesting at a cost that grows with its depth: its import walks up each
// element's ancestors, and each table inside another doubles the layout of what it holds, so
// 100,000 nested elements or twenty nested tables stall it for minutes. Elements deeper than
// these bounds lose their tags and keep their content.
constexpr size_t MaxNesting = 128;
constexpr int MaxNestedTables = 8;

bool IsTablePart(const QString& Name) {
    static const QSet<QString> Parts = {"tr",    "td",      "th",  "thead",   "tbody",
                                        "tfoot", "caption", "col", "colgroup"};
    return Parts.contains(Name);
}

// Whether an element may lose its tags at any depth: what the page says of itself, raw text,
// which would show as text without them, and links and the page's own frame keep theirs.
bool MayFlatten(const TTag& Tag, uint8_t Kind) {
    const QString& Name = Tag.Name;
    return !(Kind & ekHead) && Name != QLatin1String("html") && Name != QLatin1String("body") &&
           !IsRawTextElement(Name) && !(Name == QLatin1String("a") && Tag.Attr("href"));
}

// The elements open around the tag being read. An end tag that closes nothing open is let be,
// and an element whose end tag may be left out ends where the next one does. Once the page has
// style rules, each element is added to them with its place among the others.
class TOpenElements {
public:
    struct TElement {
        QString Name, Id, Classes;
        qsizetype Start;
        bool OptionalEnd;
        // a div or a block element the text engine does not know, with its style attribute
        bool Block;
        std::optional<TAttr> Style;
        int* Open;               // the count of open elements of its name
        int Node = -1;           // its number in the page's styles
        int LastChild = -1;      // in the page's styles, the last element added inside it
        bool Inline = false;     // a block the text engine gets as a span
        bool Wrapped = false;    // an inline element shown as a block, in a div of its own
        double FontPixels = 0;   // its font's size in pixels, 0 where not known
        QString FontFamily = {}; // its font's families as the page gives them, null where none does
        // The line height its own style gives the blocks inside it, or one around it gives: the
        // engine passes none on to them. A number as written, else in pixels; null for none.
        QString LineHeight = {};
        // the background colour it gives itself, empty for none
        QString Background{};
        // Where its start tag's name ends and where the tag's attributes end; and, for an
        // element the engine sizes from its own font by a scale of its own, that scale while
        // the element keeps its name, and the name it was given instead once it lost it.
        qsizetype NameEnd = 0, AttributesEnd = 0;
        double EngineScale = 0;
        const char* Retagged = nullptr;
    };

    explicit TOpenElements(TPageStyles& Styles) : FStyles(Styles) {}

    const std::vector<TElement>& Elements() const { return FOpen; }

    // A start tag: ends what it ends and opens it, unless it is void. Gives its number in the
    // page's styles, or -1 while the page has no rules.
    int Start(const TTag& Tag, uint8_t Kind) {
        while (!FOpen.empty() && FOpen.back().OptionalEnd &&
               EndsBefore(FOpen.back().Name, Tag.Name))
            Pop();
        int Node = -1;
        if (FStyles.HasRules()) {
            int& Last = FOpen.empty() ? FTopLast : FOpen.back().LastChild;
            Node = FStyles.AddElement(Tag, FOpen.empty() ? -1 : FOpen.back().Node, Last,
                                      IsEngineBlock(Tag.Name, Kind));
            Last = Node;
        }
        if (Kind & ekVoid) return Node;
        const bool Block = Tag.Name == QLatin1String("div") || (Kind & ekUnknownBlock);
        // What the styles would need of it if their first rules came while it is open.
        const bool Added = Node >= 0;
        TElement E{Tag.Name,
                   Added ? QString() : Tag.Value("id").trimmed(),
                   Added ? QString() : Tag.Value("class"),
                   Tag.Start,
                   bool(Kind & ekOptionalEnd),
                   Block,
                   {},
                   nullptr,
                   Node};
        if (const TAttr* Style = Block ? Tag.Attr("style") : nullptr) E.Style = *Style;
        E.Open = &FCount[E.Name];
        ++*E.Open;
        FOpen.push_back(std::move(E));
        return Node;
    }

    // An end tag; whether the element it ends was made a span, and the name it was given
    // instead of its own, if any.
    bool End(const QString& Name, const char** Retagged) {
        if (auto It = FCount.find(Name); It == FCount.end() || It->second == 0) return false;
        while (!FOpen.empty()) {
            const bool Inline = FOpen.back().Inline, Wrapped = FOpen.back().Wrapped;
            *Retagged = FOpen.back().Retagged;
            if (FOpen.back().Name == Name) {
                Pop(true);
                FWrapEnded = Wrapped;
                return Inline;
            }
            Pop(false);
        }
        *Retagged = nullptr;
        return false;
    }

    // The elements open now, to be changed.
    std::vector<TElement>& Changeable() { return FOpen; }

    // The element the last start tag opened is given to the text engine as a span.
    void MakeInline() { FOpen.back().Inline = true; }
    // The inline element the last start tag opened is given to the engine in a div.
    void MakeWrapped() { FOpen.back().Wrapped = true; }
    // The size of its font in pixels.
    void SetFontPixels(double Pixels) { FOpen.back().FontPixels = Pixels; }
    void SetBackground(const QString& Colour) { FOpen.back().Background = Colour; }
    // The end tags of the spans and divs the engine gets for the elements that the last tag ended
    // without their own end tag, since asked last.
    QString TakeClosings() { return std::exchange(FClosings, QString()); }
    bool HasClosings() const { return !FClosings.isEmpty(); }
    // Whether the element the last end tag ended was wrapped in a div, since asked last.
    bool TakeWrapEnded() { return std::exchange(FWrapEnded, false); }

    // Rules were read: the elements open now are added to the styles, from the outside in, if
    // they are not yet; what stood before them is not known.
    void RulesAdded() {
        if (!FStyles.HasRules()) return;
        int Parent = -1;
        for (TElement& E : FOpen) {
            if (E.Node < 0) {
                TTag Tag;
                Tag.Name = E.Name;
                Tag.Attrs.push_back({QStringLiteral("id"), E.Id, -1, -1, {}});
                Tag.Attrs.push_back({QStringLiteral("class"), E.Classes, -1, -1, {}});
                E.Node = FStyles.AddElement(Tag, Parent, -1, IsEngineBlock(E.Name, KindOf(E.Name)));
            }
            Parent = E.Node;
        }
    }

private:
    // Own: ended by its end tag, which the engine gets.
    QString Pop(bool Own = false) {
        QString Name = std::move(FOpen.back().Name);
        --*FOpen.back().Open;
        if (FOpen.back().Inline && !Own)
            FClosings += QLatin1String("</span>");
        else if (FOpen.back().Retagged && !Own)
            FClosings += QLatin1String("</") + QLatin1String(FOpen.back().Retagged) + u'>';
        if (FOpen.back().Wrapped && !Own) FClosings += QLatin1String("</div>");
        FOpen.pop_back();
        return Name;
    }

    TPageStyles& FStyles;
    std::vector<TElement> FOpen;
    int FTopLast = -1; // the last element added outside every other
    QString FClosings;
    bool FWrapEnded = false;
    // Open elements by name; the counts stay where they are as others are added.
    std::unordered_map<QString, int> FCount;
};

// The nesting as the text engine builds it, as far as its cost goes, and which elements are too
// deep for it. Unlike in the page's styles, an element whose end tag may be left out ends at a
// start it ends with inline elements still open inside it, as the engine ends it: a paragraph
// left open with its <font> does not hold the next one.
class TEngineNesting {
public:
    // What an end tag ended: whether it ended an open element, and whether that one lost its
    // tags.
    struct TEnded {
        bool Matched = false, Flat = false;
    };

    // A start tag; whether the element is too deep to keep its tags.
    bool Start(const TTag& Tag, uint8_t Kind) {
        for (int At; !FOpen.empty() && (At = FOpen.back().OptionalEnd) >= 0 &&
                     EndsBefore(FOpen[size_t(At)].Name, Tag.Name);)
            while (FOpen.size() > size_t(At))
                Pop();
        if (Kind & ekVoid) return false;
        const bool Flat = IsTooDeep(Tag, Kind);
        int OptionalEnd = -1;
        if (Kind & ekOptionalEnd)
            OptionalEnd = int(FOpen.size());
        else if (IsInlineElement(Tag.Name, Kind) && !FOpen.empty())
            OptionalEnd = FOpen.back().OptionalEnd;
        if (Tag.Name == QLatin1String("table")) {
            FTables.push_back(Flat);
            if (!Flat) ++FKeptTables;
        }
        ++FCount[Tag.Name];
        FOpen.push_back({Tag.Name, Flat, OptionalEnd});
        return Flat;
    }

    // How many open tables keep their tags.
    int KeptTables() const { return FKeptTables; }

    TEnded End(const QString& Name) {
        if (auto It = FCount.find(Name); It == FCount.end() || It->second == 0) return {};
        while (!FOpen.empty()) {
            const bool Flat = FOpen.back().Flat;
            if (Pop() == Name) return {true, Flat};
        }
        return {};
    }

private:
    struct TElement {
        QString Name;
        bool Flat;
        // the open element whose end tag may be left out that this one is inside of with only
        // inline elements between, or this one itself; -1 for none
        int OptionalEnd;
    };

    static bool IsInlineElement(const QString& Name, uint8_t Kind) {
        return !(Kind & (ekBlock | ekHead)) && !IsTablePart(Name) &&
               Name != QLatin1String("html") && Name != QLatin1String("body");
    }

    // A table's parts go with it when it is left out.
    bool IsTooDeep(const TTag& Tag, uint8_t Kind) const {
        if (!MayFlatten(Tag, Kind)) return false;
        if (FOpen.size() >= MaxNesting) return true;
        if (Tag.Name == QLatin1String("table")) return FKeptTables >= MaxNestedTables;
        return !FTables.empty() && FTables.back() && IsTablePart(Tag.Name);
    }

    QString Pop() {
        QString Name = std::move(FOpen.back().Name);
        FOpen.pop_back();
        --FCount[Name];
        if (Name == QLatin1String("table")) {
            if (!FTables.back()) --FKeptTables;
            FTables.pop_back();
        }
        return Name;
    }

    std::vector<TElement> FOpen;
    std::unordered_map<QString, int> FCount;
    // Whether each open table, outermost first, lost its tags; how many kept them.
    std::vector<bool> FTables;
    int FKeptTables = 0;
};

// The left side of a margin or padding shorthand.
QStringView LeftOfBox(QStringView Value) {
    const auto Sides = SidesOf(Value);
    return Sides ? (*Sides)[3] : QStringView();
}

// The size a font-size value (or a font shorthand's size) gives in pixels, over the size of the
// font around it and the page's own; whether the engine reads it as written (pixels, points).
struct TFontSize {
    double Pixels;
    bool EngineReads;
};

std::optional<TFontSize> FontSizeOf(QStringView Value, double Around, double Root) {
    Value = Value.trimmed();
    static const struct {
        const char* Word;
        double Scale; // of the page's font
    } Words[] = {{"xx-small", 9 / 16.0}, {"x-small", 10 / 16.0}, {"small", 13 / 16.0},
                 {"medium", 1},          {"large", 18 / 16.0},   {"x-large", 1.5},
                 {"xx-large", 2},        {"xxx-large", 3}};
    // The engine reads these words as its own scale of its default font, which wins over every
    // size inside: they are given in pixels instead, and left out of what the engine reads.
    for (const auto& W : Words)
        if (Value.compare(QLatin1String(W.Word), Qt::CaseInsensitive) == 0)
            return TFontSize{Root * W.Scale, false};
    if (Value.compare(QLatin1String("smaller"), Qt::CaseInsensitive) == 0)
        return TFontSize{Around / 1.2, false};
    if (Value.compare(QLatin1String("larger"), Qt::CaseInsensitive) == 0)
        return TFontSize{Around * 1.2, false};
    static const struct {
        const char* Unit;
        double Scale;
        bool Own; // of the page's font rather than the one around
        bool EngineReads;
    } Units[] = {{"px", 0, false, true},
                 {"pt", 0, false, true},
                 {"rem", 1, true, false},
                 {"em", 1, false, false},
                 {"%", 0.01, false, false}};
    for (const auto& U : Units) {
        if (!Value.endsWith(QLatin1String(U.Unit), Qt::CaseInsensitive)) continue;
        bool Ok = false;
        const double Number = Value.chopped(qsizetype(qstrlen(U.Unit))).toDouble(&Ok);
        if (!Ok || !std::isfinite(Number) || Number < 0 || Number > 10000) return std::nullopt;
        if (U.EngineReads) return TFontSize{U.Unit[1] == 't' ? Number * 4 / 3 : Number, true};
        return TFontSize{Number * U.Scale * (U.Own ? Root : Around), false};
    }
    return std::nullopt;
}

// Whether a font-size value is one of the words for a size of the page's font.
bool IsFontSizeWord(QStringView Value) {
    for (const char* Word :
         {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large"})
        if (Value.trimmed().compare(QLatin1String(Word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Whether declarations give a font size as a word; and their text without such sizes.
bool HasFontSizeWord(QStringView Css) {
    if (!Css.contains(QLatin1String("font-size"), Qt::CaseInsensitive)) return false;
    bool Found = false;
    ForEachCssDeclaration(Css, [&](const QString& Name, QStringView Value, bool) {
        if (Name == QLatin1String("font-size") && IsFontSizeWord(Value)) Found = true;
    });
    return Found;
}

QString WithoutFontSizeWords(QStringView Css) {
    QString Out;
    ForEachCssDeclaration(Css, [&](const QString& Name, QStringView Value, bool Important) {
        if (Name == QLatin1String("font-size") && IsFontSizeWord(Value)) return;
        if (!Out.isEmpty()) Out += QLatin1String("; ");
        Out += Name + QLatin1String(": ");
        Out += Value;
        if (Important) Out += QLatin1String(" !important");
    });
    return Out;
}

// The size of a font shorthand: the first of its words that is one, before a "/line-height".
std::optional<TFontSize> FontShorthandSize(QStringView Value, double Around, double Root) {
    for (QStringView Word : Value.split(u' ', Qt::SkipEmptyParts)) {
        if (const qsizetype Slash = Word.indexOf(u'/'); Slash >= 0) Word = Word.left(Slash);
        if (Word.isEmpty() || !(Word[0].isDigit() || Word[0] == u'.' || Word[0].isLetter()))
            continue;
        if (std::optional<TFontSize> Size = FontSizeOf(Word, Around, Root)) return Size;
    }
    return std::nullopt;
}

// How much larger than the font around them the engine shows the elements that change it.
double OwnFontScale(const QString& Name) {
    static const QHash<QString, double> Scales = {
        {"h1", 2},          {"h2", 1.5},  {"h3", 1.17},     {"h5", 0.83},    {"h6", 0.67},
        {"small", 1 / 1.2}, {"big", 1.2}, {"sub", 1 / 1.2}, {"sup", 1 / 1.2}};
    return Scales.value(Name, 1);
}

// The elements whose font the text engine sizes by a scale of the page's default font, whatever
// size is given to them or to anything inside them, as the engine's headings and big and small
// text are: the scale, the name of an element the engine sizes by the style alone, and for a
// heading what the engine gives it besides, as a style attribute's text.
struct TEngineScaled {
    double Scale;
    const char* Neutral;
    const char* Style;
};

const TEngineScaled* EngineScaledOf(const QString& Name) {
    static const QHash<QString, TEngineScaled> Scaled = {
        {"h1", {2, "div", "font-weight: bold; margin-top: 18px; margin-bottom: 12px"}},
        {"h2", {1.5, "div", "font-weight: bold; margin-top: 16px; margin-bottom: 12px"}},
        {"h3", {1.2, "div", "font-weight: bold; margin-top: 14px; margin-bottom: 12px"}},
        {"h4", {1, "div", "font-weight: bold; margin-top: 12px; margin-bottom: 12px"}},
        {"h5", {0.8, "div", "font-weight: bold; margin-top: 12px; margin-bottom: 4px"}},
        {"h6", {1, "div", "font-weight: bold; margin-top: 12px; margin-bottom: 4px"}},
        {"big", {1.2, "span", nullptr}},
        {"small", {0.8, "span", nullptr}}};
    const auto It = Scaled.constFind(Name);
    return It == Scaled.constEnd() ? nullptr : &*It;
}

// One pass over a page's tags that prepares it for the text engine. Each job has its method; the
// loop in Run only hands each tag to them in turn, and the edits they ask for are made at the end.
class TPagePreparation {
public:
    TPagePreparation(const QString& Html, int ViewWidth, const TStyleSheetSource& Sheets,
                     double FontPixels)
        : FHtml(Html), FViewWidth(ViewWidth), FFontPixels(FontPixels > 0 ? FontPixels : 16),
          FSheets(Sheets), FOpen(FStyles), FScanner(Html, true) {
        FStyles.SetViewWidth(ViewWidth);
    }

    TPreparedPage Run();

private:
    // What the jobs know of the tag being read.
    struct TStep {
        const TTag& Tag;
        uint8_t Kind;
        int Node = -1;     // in the page's styles, -1 while there are none
        bool Flat = false; // the element is too deep to keep its tags
        TElementStyle Rules{};
        // what shows of it: the rules' display and visibility, or its own style's over them
        const TElementStyle* Shows = &Rules;
        TElementStyle Own{};
        const TAttr* Style = nullptr; // its style attribute
    };

    // A style block goes up to the end of its end tag, the tag read after it.
    void EndStyleBlock(const TTag& Tag);
    // Line breaks: the text before the tag gets break opportunities in runs too long.
    void BreakText(qsizetype From, qsizetype To);
    // Anchors: names of empty anchors reach the block after them, the blank text between
    // them and it dropped.
    void TextBefore(const TTag& Tag);
    void Anchors(const TTag& Tag, uint8_t Kind);
    // Nesting: what the tag opens or ends, as the page's styles and as the text engine see it;
    // what is too deep loses its tags, blocks shown inline become spans.
    void Nest(TStep& Step);
    void Display(const TStep& Step);
    // Line breaks at a block's edge: a <br> directly before a block starts or ends ends a line
    // that the edge ends anyway; a browser shows no empty line for it, the engine did.
    void BlockEdge();
    // Text after a block, inside the block that holds both: a browser lays it out as a block of
    // its own; the engine gave it the last line of the block before, or a block without the
    // background of the one around it. It is given a div of its own. A run starts at its first
    // text or inline element and ends at the next block edge, where it is wrapped when it held
    // anything and ends as deep as it began.
    void StartRun(qsizetype At);
    // A grid of so many columns: the engine lays out no grid and stacked its cells one a line,
    // so the grid becomes a table of as many columns, each child a cell, rows as they fill.
    void GridStart(const TStep& Step);
    void GridEnd(const TTag& Tag);
    // A flex box that lays out a row of items: the engine lays out none and stacked them, so a
    // row of no great size gets a table of one row around its items, each in a cell; any other
    // flex box shows its items plainly, one under the other.
    void FlexStart(const TStep& Step);
    void FlexEnd(const TTag& Tag);
    void EndRun(qsizetype At);
    void LineBreak(const TTag& Tag);
    void LineContent();
    // A narrow block floated beside others (a breadcrumb's parts) flows in the line as a
    // floated item does; a wide one, a side bar, keeps its block.
    bool IsNarrowFloat(const TStep& Step) const;
    // The room a floated item's side padding and margins keep from the one before, as spaces.
    void ItemGap(const TStep& Step);
    // Hiding: an element left out takes back all that its content asked for. Gives whether
    // the tag was consumed by it.
    bool EndHiding(const TStep& Step);
    bool StartHiding(const TStep& Step);
    void EndHidden(qsizetype End);
    // The main block's background, which the viewer paints behind its blocks.
    void TrackMain(const TTag& Tag);
    void MainBlock(const TStep& Step);
    QString MarkBlock(const TTag& Block, const char* Own);
    // The rules of the page's sheets, and var() and background pictures in the element's own
    // style.
    void ApplyRules(const TStep& Step);
    // A hanging first line: a negative text-indent with the left padding that makes room for it.
    void HangingIndent(const TStep& Step);
    // Font sizes in em, percent and keywords, which the engine does not read, given in pixels
    // of the font around the element.
    void FontSize(const TStep& Step);
    void Retag(size_t Index);
    // Line heights as a number, in em, rem or percent, and those a font shorthand gives, which
    // the engine reads otherwise or not at all, given in pixels of the element's font.
    void LineHeight(const TStep& Step);
    // Font families: the one around for a family that asks for it, and a generic family the
    // engine would pass over.
    void FontFamily(const TStep& Step);
    // A list's marker as the list-style shorthand gives it, which the engine reads otherwise.
    void ListStyle(const TStep& Step);
    // Boxes: the engine paints the background of a block that holds blocks behind each of them
    // apart, and no padding or border of a block that is not a table's, so that a page's white
    // card on a grey page showed as white stripes and a listing lost its frame. A container
    // whose background or border differs from what is around it and that holds blocks, and a
    // listing with padding or a border, reach it as a table of one cell that it paints as one
    // box, the block's margins around the table and its padding in the cell. Whether a
    // container holds blocks is known at its end, where the table is put around it.
    void BoxStart(const TStep& Step);
    // A block with a width or max-width narrower than what holds it, which a browser centres
    // where its side margins are auto: the engine reads neither for a block, but sizes and
    // centres a table, so a box gets the table's width attribute, and a block with auto side
    // margins becomes a box to be centred. None for a block as wide as what holds it.
    struct TNarrow {
        QString Width;
        bool Centre;
    };
    std::optional<TNarrow> NarrowWidth(const TBoxStyle& Box, const std::array<int, 4>& Borders,
                                       double Font);
    void BoxesEnded(const TTag& Tag);
    // Puts the table around the box that ends at End, where it is one; whether it was.
    bool EndBox(qsizetype End);
    void UnbrokenLines(const TStep& Step);
    // Cells: a cell as wide as its table makes the table as wide as the block around it, as a
    // browser lays it out, where the engine shrank the table to its text; an empty cell whose
    // line-height is less than its font (a separator row) is as high as that line.
    void CellStart(const TStep& Step);
    // Margins: a container's bottom margin given to the last block inside it; margins in
    // percent, of the body or a block, which the engine reads as pixels, given in pixels of the
    // view's width.
    void BlockMargins(const TStep& Step);
    void PercentMargins(const TStep& Step);
    // Picture sizes: the width the engine reads, in pixels; gives the picture's max-width.
    int PictureSize(const TStep& Step);
    // Renaming: links and pictures get names the engine keeps, and what the page says of
    // itself is taken.
    void Rename(const TTag& Tag, int MaxWidth);
    // Sheets and imports: linked and inline sheets, the sheets they import.
    void Sheets(const TTag& Tag);
    void ReadSheet(QStringView Css, int Depth);
    std::optional<QString> Fetch(const QString& Src);
    void Finish();

    const QString& FHtml;
    const int FViewWidth;
    const double FFontPixels;
    const TStyleSheetSource& FSheets;
    TPreparedPage FPage;
    TEditList FEdits;
    TPageStyles FStyles;
    TOpenElements FOpen;
    TEngineNesting FNesting;
    TTagScanner FScanner;

    // The hidden element being read: what its start recorded is taken back when it ends; one
    // that never ends is shown after all, rather than taking the rest of the page with it.
    struct THidden {
        QString Name;
        qsizetype Start;
        size_t Edits, Links;
        qsizetype Images;
        // open elements of its name, or for one whose end tag may be left out, the elements
        // opened inside it and not yet closed
        int Depth;
    };
    std::optional<THidden> FHidden;

    // The main content with a background of its own, while it is open: its name and the open
    // elements of that name; its end is marked where the next block starts.
    struct TMain {
        QString Name;
        int Depth;
    };
    std::optional<TMain> FMain;
    bool FMainSeen = false, FMainEnded = false;

    // Each sheet is asked for once for the page, however often it is linked or imported, and
    // its rules are taken that once; a page reads a bounded number of sheets.
    QHash<QString, std::optional<QString>> FFetched;

    // The text engine gives the white space between an empty named anchor and the block after
    // it to the block before, name and all: such runs are dropped when a block follows.
    std::vector<std::pair<qsizetype, qsizetype>> FGaps;
    qsizetype FGapFrom = -1, FNamedEnd = -1, FPrevEnd = 0;
    QString FNamedName;
    // The start of the style block whose end tag is the next tag read, or -1.
    qsizetype FStyleFrom = -1;
    TLineBreaks FBreaks;
    // Whether the text before the tag read is the raw text of a script, sheet or text area.
    bool FRawText = false;
    // The <br> that ended the line being read, while nothing followed it, or -1; and whether
    // the line holds anything.
    qsizetype FBreakStart = -1, FBreakEnd = -1;
    bool FLineHeld = false;
    // A block ended, and nothing but inline content came in the block around it since; the
    // run of that content, where it started, how many elements were open there, and whether it
    // holds anything; and how many elements were open before the tag being read.
    bool FAfterBlock = false, FRunHeld = false;
    qsizetype FRunFrom = -1;
    size_t FRunDepth = 0, FDepth = 0;
    // The grid being read: its name, the open elements with it open, its columns, the cells so
    // far and the name of the one open.
    struct TGrid {
        QString Name;
        size_t Depth;
        int Columns;
        int Cells = 0;
        QString Cell;
    };
    std::optional<TGrid> FGrid;
    // The flex row being read: its name, the open elements with it open, where its start tag
    // ends, the item open and its items' starts and ends so far.
    struct TFlex {
        QString Name;
        size_t Depth;
        qsizetype From;
        QString Item;
        std::vector<std::pair<qsizetype, qsizetype>> Items;
    };
    std::optional<TFlex> FFlex;
    // The boxes open, outermost first: how many elements are open with each open, where its
    // start tag starts and where its attributes end, what the table and the cell that stand
    // for it carry, and whether a block started inside it.
    struct TBox {
        size_t Depth;
        QString Name;
        qsizetype Start, AttributesEnd;
        QString Table, Cell;
        bool Blocks = false;
        bool Listing = false; // boxed whether it holds blocks or not
        // Whether text came inside it, and whether a block with a colour of its own came
        // before any.
        bool Text = false, FirstPainted = false;
        // Where the elements inside it that keep their lines unbroken take a style, and the
        // white space each is given instead.
        std::vector<std::pair<qsizetype, const char*>> Unbroken{};
    };
    std::vector<TBox> FBoxes;
    // The tables open, outermost first: how many elements are open with each open, where its
    // name ends in its start tag, and whether it has a width or was given one.
    struct TTable {
        size_t Depth;
        qsizetype NameEnd;
        bool Width;
    };
    std::vector<TTable> FTables;
    // The start of the block whose first line hangs, and of the main content's block; the end
    // of the last button.
    qsizetype FHangingAt = -1, FMainAt = -1, FButtonEnd = -1;
    // The body's side margins in pixels as the engine has them, which it gives every table too.
    long FBodySides = 0;
    // Containers with a bottom margin, outermost first: the engine gives a container's top
    // margin to its first block but drops its bottom margin, so that the space after example
    // blocks and the like was lost. The last block inside it gets it, where nothing but that
    // block ends with it. For each: how many elements are open with it open, its margin in
    // pixels, where it starts, and how many tables are open around it.
    struct TMargin {
        size_t Depth;
        double Bottom;
        qsizetype Start;
        size_t Tables;
    };
    std::vector<TMargin> FMargins;
    // The last block started: where a style goes in its start tag (-1 for none that can take
    // the margin), its own bottom margin, where it starts, how many tables were open; and
    // whether text came after it.
    struct TLastBlock {
        qsizetype At = -1;
        double Bottom = 0;
        qsizetype Start = -1;
        size_t Tables = 0;
    } FLastBlock;
    bool FTextAfterBlock = false;
};

TPreparedPage TPagePreparation::Run() {
    TTag Tag;
    while (FScanner.Next(Tag)) {
        EndStyleBlock(Tag);
        TextBefore(Tag);
        if (Tag.Name == QLatin1String("!--")) {
            // Left in, a comment takes the space after it with it.
            FEdits.Remove(Tag.Start, Tag.End);
            if (!FGaps.empty()) FGapFrom = Tag.End;
            continue;
        }
        TStep Step{Tag, KindOf(Tag.Name)};
        FDepth = FOpen.Elements().size();
        Anchors(Tag, Step.Kind);
        if (Tag.IsEnd && !FHidden) GridEnd(Tag);
        if (Tag.IsEnd && !FHidden) FlexEnd(Tag);
        Nest(Step);
        TrackMain(Tag);
        if (EndHiding(Step) || Tag.IsEnd) continue;
        if (!FHidden && Step.Node >= 0 && !(Step.Kind & ekHead))
            Step.Rules = FStyles.StyleOf(Step.Node);
        Step.Style = Tag.Attr("style");
        if (!FHidden && Step.Style) {
            Step.Own = ShowingOf(Tag, Step.Rules);
            Step.Shows = &Step.Own;
        }
        if (StartHiding(Step)) continue;
        GridStart(Step);
        FlexStart(Step);
        Display(Step);
        MainBlock(Step);
        ApplyRules(Step);
        HangingIndent(Step);
        FontSize(Step);
        LineHeight(Step);
        FontFamily(Step);
        ListStyle(Step);
        BoxStart(Step);
        CellStart(Step);
        BlockMargins(Step);
        PercentMargins(Step);
        const int MaxWidth = PictureSize(Step);
        Rename(Tag, MaxWidth);
        Sheets(Tag);
    }
    Finish();
    return std::move(FPage);
}

void TPagePreparation::EndStyleBlock(const TTag& Tag) {
    if (FStyleFrom >= 0) FEdits.Remove(std::exchange(FStyleFrom, -1), Tag.End);
}

void TPagePreparation::BreakText(qsizetype From, qsizetype To) {
    FBreaks.Text(QStringView(FHtml).mid(From, To - From), From, [&](qsizetype At) {
        FEdits.Insert(At, QString(BreakOpportunity));
        FPage.BreaksAdded = true;
    });
}

void TPagePreparation::TextBefore(const TTag& Tag) {
    const bool RawText = std::exchange(FRawText, !Tag.IsEnd && IsRawTextElement(Tag.Name));
    if (!RawText) BreakText(FPrevEnd, Tag.Start);
    const bool Blank = IsBlank(QStringView(FHtml).mid(FPrevEnd, Tag.Start - FPrevEnd));
    if (!Blank && !RawText && !FHidden) {
        FDepth = FOpen.Elements().size();
        // Text of the row's own, outside its items, would stand outside the table's cells.
        if (FFlex && FDepth == FFlex->Depth) FFlex.reset();
        StartRun(FPrevEnd);
        LineContent();
    }
    FPrevEnd = Tag.End;
    if (FGapFrom >= 0 && Blank && Tag.Start > FGapFrom) FGaps.emplace_back(FGapFrom, Tag.Start);
    FGapFrom = -1;
    if (!Blank) FGaps.clear();
}

void TPagePreparation::Anchors(const TTag& Tag, uint8_t Kind) {
    const QString& Name = Tag.Name;
    const bool BlockStart = !Tag.IsEnd && (Kind & ekBlock);
    const bool NamedStart = !Tag.IsEnd &&
                            (Name == QLatin1String("a") || Name == QLatin1String("span")) &&
                            (Tag.Attr("name") || Tag.Attr("id"));
    if (BlockStart)
        for (const auto& [From, To] : FGaps)
            FEdits.Remove(From, To);
    if (Tag.IsEnd && Name == FNamedName && Tag.Start == FNamedEnd)
        FGapFrom = Tag.End;
    else if (!NamedStart)
        FGaps.clear();
    FNamedName = NamedStart ? Name : QString();
    FNamedEnd = NamedStart ? Tag.End : -1;
}

void TPagePreparation::Nest(TStep& Step) {
    const TTag& Tag = Step.Tag;
    const QString& Name = Tag.Name;
    bool EndsSpan = false;
    const char* Retagged = nullptr;
    TEngineNesting::TEnded Ended;
    if (Tag.IsEnd) {
        EndsSpan = FOpen.End(Name, &Retagged);
        Ended = FNesting.End(Name);
    } else {
        Step.Node = FOpen.Start(Tag, Step.Kind);
        Ended.Flat = FNesting.Start(Tag, Step.Kind);
    }
    Step.Flat = Ended.Flat;
    if (FOpen.HasClosings()) FEdits.Insert(Tag.Start, FOpen.TakeClosings());
    const bool WrapEnded = FOpen.TakeWrapEnded();
    if (WrapEnded && !Step.Flat) FEdits.Insert(Tag.End, QStringLiteral("</div>"));
    // Buttons side by side are apart in a browser, by their frames; the engine ran their words
    // together.
    if (Name.size() == 6 && Name == QLatin1String("button")) {
        if (Tag.IsEnd)
            FButtonEnd = Tag.End;
        else if (Tag.Start == FButtonEnd)
            FEdits.Insert(Tag.Start, QStringLiteral(" "));
    }
    if (Tag.IsEnd) BoxesEnded(Tag);
    if (Step.Flat) FEdits.Remove(Tag.Start, Tag.End);
    if (!Tag.IsEnd && (Step.Kind & ekBlock) && !Step.Flat && std::exchange(FMainEnded, false))
        FPage.MainEnd = MarkBlock(Tag, "qbv-main-end");
    // Only a block the engine gets ends a run of text; one left out or hidden joins the text
    // around it.
    if (Tag.IsEnd && Ended.Matched && !Step.Flat && !EndsSpan && !FHidden &&
        (IsEngineBlock(Name, Step.Kind) || WrapEnded)) {
        FTextAfterBlock = false;
        FBreaks.Reset();
        EndRun(Tag.Start);
        BlockEdge();
        FAfterBlock = true;
    }
    if (Tag.IsEnd && !Step.Flat && (EndsSpan || Retagged || (Step.Kind & ekUnknownBlock)))
        FEdits.Replace(Tag.Start + 2, Tag.Start + 2 + Name.size(),
                       EndsSpan   ? QStringLiteral("span")
                       : Retagged ? QLatin1String(Retagged)
                                  : QStringLiteral("div"));
}

void TPagePreparation::Display(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    const QString& Name = Tag.Name;
    bool MadeInline = false;
    if (Step.Flat) {
        // its tags are left out, and all that they carry with them
    } else if (!FHidden && (IsMadeInline(Name, Step.Kind, *Step.Shows) || IsNarrowFloat(Step))) {
        FOpen.MakeInline();
        MadeInline = true;
        if (IsFloatedItem(Name, *Step.Shows) || !Step.Shows->Float.isEmpty()) ItemGap(Step);
        FEdits.Replace(Tag.Start + 1, Tag.Start + 1 + Name.size(), QStringLiteral("span"));
    } else if (!FHidden && !Step.Flat && IsMadeBlock(Name, Step.Kind, *Step.Shows)) {
        FBreaks.Reset();
        EndRun(Tag.Start);
        BlockEdge();
        FAfterBlock = false;
        for (TBox& Box : FBoxes)
            Box.Blocks = true;
        FOpen.MakeWrapped();
        FEdits.Insert(Tag.Start, QStringLiteral("<div>"));
    } else if (!FHidden && (IsEngineBlock(Name, Step.Kind) || Name == QLatin1String("br"))) {
        FBreaks.Reset();
        if (Name == QLatin1String("br")) {
            LineBreak(Tag);
        } else {
            EndRun(Tag.Start);
            BlockEdge();
            FAfterBlock = false;
            for (TBox& Box : FBoxes)
                Box.Blocks = true;
        }
    } else if (!FHidden && (Step.Kind & ekVoid) && !(Step.Kind & ekHead)) {
        StartRun(Tag.Start);
        LineContent(); // a picture or a control
    } else if (!FHidden && !(Step.Kind & (ekVoid | ekHead))) {
        StartRun(Tag.Start); // an inline element
    }
    if (!Step.Flat && !MadeInline && (Step.Kind & ekUnknownBlock))
        FEdits.Replace(Tag.Start + 1, Tag.Start + 1 + Name.size(), QStringLiteral("div"));
}

void TPagePreparation::BlockEdge() {
    if (FBreakStart >= 0) FEdits.Remove(FBreakStart, FBreakEnd);
    FBreakStart = -1;
    FLineHeld = false;
}

void TPagePreparation::LineBreak(const TTag& Tag) {
    // A break after a break ends an empty line, which shows in a browser too.
    if (FLineHeld || FBreakStart >= 0) {
        FBreakStart = Tag.Start;
        FBreakEnd = Tag.End;
    }
    FLineHeld = false;
}

void TPagePreparation::LineContent() {
    for (TBox& Box : FBoxes)
        Box.Text = true;
    FLineHeld = true;
    FTextAfterBlock = true;
    FBreakStart = -1;
    if (FRunFrom >= 0) FRunHeld = true;
}

void TPagePreparation::GridStart(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    // A grid closed by what holds it ends there.
    if (FGrid && FDepth < FGrid->Depth) FGrid.reset();
    if (Step.Flat || !(Step.Kind & ekBlock) || (Step.Kind & (ekVoid | ekOptionalEnd))) return;
    const auto Rename = [&](const char* To) {
        FEdits.Replace(Tag.Start + 1, Tag.Start + 1 + Tag.Name.size(), QLatin1String(To));
    };
    if (FGrid && FDepth == FGrid->Depth) {
        if (FGrid->Cells % FGrid->Columns == 0)
            FEdits.Insert(Tag.Start,
                          FGrid->Cells > 0 ? QStringLiteral("</tr><tr>") : QStringLiteral("<tr>"));
        ++FGrid->Cells;
        FGrid->Cell = Tag.Name;
        Rename("td");
        return;
    }
    if (FGrid || IsTablePart(Tag.Name) || Tag.Name == QLatin1String("table") ||
        Step.Shows->Display != QLatin1String("grid"))
        return;
    QString Columns = Step.Rules.GridColumns;
    if (const TAttr* Style = Tag.Attr("style"))
        ForEachCssDeclaration(Style->Value, [&](const QString& Name, QStringView Value, bool) {
            if (Name == QLatin1String("grid-template-columns")) Columns = Value.toString();
        });
    const int Count = GridColumnCount(ResolveCssVars(Columns, FStyles.Vars()));
    if (Count < 2) return;
    FGrid = TGrid{Tag.Name, FDepth + 1, Count, 0, {}};
    Rename("table");
    // A grid is a block as wide as the one around it, its cells apart by its gaps alone.
    FEdits.Insert(Tag.Start + 1 + Tag.Name.size(),
                  QStringLiteral(" width=\"100%\" cellspacing=\"0\""));
}

void TPagePreparation::GridEnd(const TTag& Tag) {
    if (!FGrid) return;
    const auto Rename = [&](const char* To) {
        FEdits.Replace(Tag.Start + 2, Tag.Start + 2 + Tag.Name.size(), QLatin1String(To));
    };
    if (FDepth == FGrid->Depth + 1 && Tag.Name == FGrid->Cell) {
        Rename("td");
        FGrid->Cell.clear();
    } else if (FDepth == FGrid->Depth && Tag.Name == FGrid->Name) {
        if (FGrid->Cells > 0) FEdits.Insert(Tag.Start, QStringLiteral("</tr>"));
        Rename("table");
        FGrid.reset();
    } else if (FDepth < FGrid->Depth) {
        FGrid.reset();
    }
}

// A flex row laid out as a table holds this much of the page at most: a table is laid out as a
// whole, where the engine lays out the page's blocks as they are needed, and a row that holds a
// whole page (content beside a side bar) is better shown plainly.
constexpr qsizetype MaxFlexRow = 16384;

void TPagePreparation::FlexStart(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    if (FHidden) return;
    if (FFlex && FDepth < FFlex->Depth) FFlex.reset();
    if (FFlex && FDepth == FFlex->Depth) {
        // An item of the row: it is to end where the row's table can hold it.
        if (Step.Flat || (Step.Kind & ekOptionalEnd) || !FFlex->Item.isEmpty() ||
            (Step.Kind & ekHead))
            FFlex.reset();
        else if (Step.Kind & ekVoid)
            FFlex->Items.emplace_back(Tag.Start, Tag.End);
        else {
            FFlex->Item = Tag.Name;
            FFlex->Items.emplace_back(Tag.Start, -1);
        }
        return;
    }
    if (FFlex || Step.Flat || !(Step.Kind & ekBlock) || (Step.Kind & (ekVoid | ekOptionalEnd)) ||
        Step.Shows->Display != QLatin1String("flex") || Step.Shows->FlexColumn ||
        Step.Shows->FlexWraps || IsTablePart(Tag.Name) || Tag.Name == QLatin1String("table") ||
        Tag.Name == QLatin1String("ul") || Tag.Name == QLatin1String("ol") ||
        Tag.Name == QLatin1String("dl") || Tag.Name == QLatin1String("pre") ||
        (FGrid && FDepth == FGrid->Depth))
        return;
    FFlex = TFlex{Tag.Name, FDepth + 1, Tag.End, {}, {}};
}

void TPagePreparation::FlexEnd(const TTag& Tag) {
    if (!FFlex) return;
    if (FDepth == FFlex->Depth + 1 && Tag.Name == FFlex->Item) {
        FFlex->Items.back().second = Tag.End;
        FFlex->Item.clear();
        return;
    }
    if (FDepth != FFlex->Depth || Tag.Name != FFlex->Name) {
        // an end that ends what the row's table could not hold
        if (FDepth <= FFlex->Depth + 1) FFlex.reset();
        return;
    }
    const TFlex Flex = std::move(*FFlex);
    FFlex.reset();
    if (Flex.Items.size() < 2 || !Flex.Item.isEmpty() || Tag.Start - Flex.From > MaxFlexRow) return;
    // The table goes inside the box, which keeps its own style, and around each item; inserted
    // only, it changes none of the names the other jobs give.
    FEdits.Insert(Flex.From, QStringLiteral("<table width=\"100%\" cellspacing=\"0\" "
                                            "cellpadding=\"0\"><tr>"));
    for (const auto& [Start, End] : Flex.Items) {
        FEdits.Insert(Start, QStringLiteral("<td>"));
        FEdits.Insert(End, QStringLiteral("</td>"));
    }
    FEdits.Insert(Tag.Start, QStringLiteral("</tr></table>"));
}

void TPagePreparation::StartRun(qsizetype At) {
    if (!FAfterBlock || FRunFrom >= 0 || FDepth == 0 || FDepth > FOpen.Elements().size()) return;
    // Only a block the engine gets holds the run, the body among them: text in an inline
    // element or outside every element is let be.
    const TOpenElements::TElement& Around = FOpen.Elements()[FDepth - 1];
    if (Around.Inline || Around.Name == QLatin1String("html") ||
        !IsEngineBlock(Around.Name, KindOf(Around.Name)))
        return;
    FRunFrom = At;
    FRunDepth = FDepth;
    FRunHeld = false;
}

void TPagePreparation::EndRun(qsizetype At) {
    if (FRunFrom >= 0 && FRunHeld && FDepth == FRunDepth && At > FRunFrom) {
        FEdits.Insert(FRunFrom, QStringLiteral("<div>"));
        FEdits.Insert(At, QStringLiteral("</div>"));
    }
    FRunFrom = -1;
    FRunHeld = false;
}

bool TPagePreparation::IsNarrowFloat(const TStep& Step) const {
    const TTag& Tag = Step.Tag;
    if (Step.Shows->Float.isEmpty() ||
        (Step.Shows->Float != QLatin1String("left") &&
         Step.Shows->Float != QLatin1String("right")) ||
        !(Tag.Name == QLatin1String("div") || (Step.Kind & ekUnknownBlock)) || Step.Flat)
        return false;
    QStringView Width;
    const auto Take = [&](const QString& Name, QStringView Value, bool) {
        if (Name == QLatin1String("width")) Width = Value;
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    const TAttr* Style = Step.Style;
    const QString Own = Style ? ResolveCssVars(Style->Value, FStyles.Vars()) : QString();
    ForEachCssDeclaration(Own, Take);
    // As wide as a few words; a width in percent is a column of the page.
    constexpr double NarrowPixels = 200;
    if (Width.isEmpty() || Width.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return true;
    if (Width.endsWith(u'%')) return false;
    const std::optional<double> Pixels = BoxPixels(Width, FFontPixels, FFontPixels, 0);
    return Pixels && *Pixels <= NarrowPixels;
}

void TPagePreparation::ItemGap(const TStep& Step) {
    // A space is about four pixels of the engine's text; a span has no padding or margin.
    double Room = 0;
    const auto Take = [&](const QString& Property, QStringView Value, bool) {
        const bool Box =
            Property == QLatin1String("padding") || Property == QLatin1String("margin");
        if (Box || Property.endsWith(QLatin1String("-left")) ||
            Property.endsWith(QLatin1String("-right"))) {
            if (!Box && !Property.startsWith(QLatin1String("padding-")) &&
                !Property.startsWith(QLatin1String("margin-")))
                return;
            QStringView Side = Value;
            if (Box) Side = LeftOfBox(Value);
            Room += std::clamp(PixelLength(Side).value_or(0), 0.0, 200.0) * (Box ? 2 : 1);
        }
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (const TAttr* Style = Step.Tag.Attr("style"))
        ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    // No-break spaces, as the engine keeps them, after a break opportunity, so that a long bar
    // still wraps between its items.
    if (const int Spaces = int(std::lround(Room / 4)); Spaces > 0) {
        FEdits.Insert(Step.Tag.Start, BreakOpportunity + QString(Spaces, QChar(0x00A0)));
        FPage.BreaksAdded = true;
    }
}

bool TPagePreparation::EndHiding(const TStep& Step) {
    if (!FHidden) return false;
    const TTag& Tag = Step.Tag;
    const bool Own = Tag.Name == FHidden->Name;
    if (!HasOptionalEnd(FHidden->Name)) {
        if (Own && !Tag.IsEnd) {
            ++FHidden->Depth;
        } else if (Own && --FHidden->Depth == 0) {
            EndHidden(Tag.End);
            return true;
        }
    } else if (Tag.IsEnd) {
        if (Own && FHidden->Depth == 0) {
            EndHidden(Tag.End);
            return true;
        }
        if (!(Step.Kind & ekOptionalEnd)) {
            if (FHidden->Depth > 0)
                --FHidden->Depth;
            else // what holds the element ends, and the element with it
                EndHidden(Tag.Start);
        }
    } else if (FHidden->Depth == 0 && EndsBefore(FHidden->Name, Tag.Name)) {
        EndHidden(Tag.Start);
    } else if (!(Step.Kind & (ekVoid | ekOptionalEnd))) {
        ++FHidden->Depth;
    }
    return false;
}

bool TPagePreparation::StartHiding(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    if (FHidden || !IsHiddenElement(Tag, *Step.Shows)) return false;
    if (Step.Kind & ekVoid) {
        FEdits.Remove(Tag.Start, Tag.End);
        return true;
    }
    FHidden = THidden{Tag.Name,           Tag.Start,           FEdits.Count(),
                      FPage.Links.size(), FPage.Images.size(), Step.Kind & ekOptionalEnd ? 0 : 1};
    return false;
}

void TPagePreparation::EndHidden(qsizetype End) {
    FEdits.TakeBackTo(FHidden->Edits);
    FPage.Links.resize(FHidden->Links);
    FPage.Images.resize(FHidden->Images);
    FPage.MaxWidths.resize(FHidden->Images);
    FEdits.Remove(FHidden->Start, End);
    FHidden.reset();
}

void TPagePreparation::TrackMain(const TTag& Tag) {
    if (!FMain || Tag.Name != FMain->Name) return;
    if (!Tag.IsEnd) {
        ++FMain->Depth;
    } else if (--FMain->Depth == 0) {
        FMain.reset();
        FMainEnded = true;
    }
}

// The text engine keeps the id of a block element with the first block it holds: the main
// content and the block after it are marked by their ids, given one where they have none.
QString TPagePreparation::MarkBlock(const TTag& Block, const char* Own) {
    if (QString Id = Block.Value("id").trimmed(); !Id.isEmpty()) return Id;
    FEdits.Insert(Block.Start + 1 + Block.Name.size(),
                  QStringLiteral(" id=\"%1\"").arg(QLatin1String(Own)));
    return QString::fromLatin1(Own);
}

void TPagePreparation::MainBlock(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    if (FHidden || Step.Flat || FMainSeen ||
        (Tag.Name != QLatin1String("main") &&
         Tag.Value("role").trimmed().compare(QLatin1String("main"), Qt::CaseInsensitive) != 0))
        return;
    FMainSeen = true;
    // The side margins of the blocks around it make room for the side bars that sites float
    // beside the main content; the text engine floats no block, so the bars come after it and
    // the room would only narrow it.
    const QString NoMargins = QStringLiteral("margin-left: 0; margin-right: 0");
    for (const TOpenElements::TElement& Outer : FOpen.Elements()) {
        if (!Outer.Block || Outer.Start == Tag.Start) continue;
        const TAttr* Own = Outer.Style ? &*Outer.Style : nullptr;
        if (!Own)
            FEdits.Insert(Outer.Start + 1 + Outer.Name.size(), " style=\"" + NoMargins + u'"');
        else if (Own->ValueStart >= 0)
            FEdits.Replace(Own->ValueStart, Own->ValueEnd,
                           QuotedAttribute(NoMargins + "; " + Own->Value));
    }
    const TAttr* Style = Tag.Attr("style");
    QString Background = Style ? BackgroundOf(Style->Value) : QString();
    if (Background.isNull()) Background = Step.Rules.Background;
    if (!Background.isEmpty() && !(Step.Kind & (ekVoid | ekOptionalEnd))) {
        FPage.MainBackground = Background;
        FPage.MainStart = MarkBlock(Tag, "qbv-main");
        FMainAt = Tag.Start;
        FMain = TMain{Tag.Name, 1};
    }
}

void TPagePreparation::ApplyRules(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    // The rules' declarations come first, so that the element's own attributes, its style
    // among them, win over them, as they do in the text engine.
    if (!FHidden && !Step.Rules.Css.isEmpty()) {
        // A font size as a word reaches the engine in pixels, by the font size job.
        if (HasFontSizeWord(Step.Rules.Css)) {
            if (const QString Css = WithoutFontSizeWords(Step.Rules.Css); !Css.isEmpty())
                FEdits.Insert(Tag.Start + 1 + Tag.Name.size(),
                              QLatin1String(" style=") + QuotedAttribute(Css));
        } else {
            FEdits.Insert(Tag.Start + 1 + Tag.Name.size(), Step.Rules.Attribute);
        }
    }
    const TAttr* Style = Step.Style;
    if (!Style || Style->ValueStart < 0) return;
    const bool Vars = !FStyles.Vars().isEmpty() && Style->Value.contains(QLatin1String("var("));
    const bool Picture = Style->Value.contains(QLatin1String("url("), Qt::CaseInsensitive);
    const bool Gradient = Style->Value.contains(QLatin1String("gradient("), Qt::CaseInsensitive);
    const bool SizeWord = HasFontSizeWord(Style->Value);
    if (!Vars && !Picture && !Gradient && !SizeWord) return;
    QString Css = Vars ? ResolveCssVars(Style->Value, FStyles.Vars()) : Style->Value;
    if (Picture) Css = WithDrawablePicture(Css);
    if (Gradient) Css = WithoutGradients(Css);
    if (SizeWord) Css = WithoutFontSizeWords(Css);
    if (Css != Style->Value)
        FEdits.Replace(Style->ValueStart, Style->ValueEnd, QuotedAttribute(Css));
}

// The text engine reads no padding of a block that is not a table's, so the first line of one
// whose negative text-indent its left padding makes room for (the lines of source listings)
// would start left of the block and lose its first characters. The padding is given to the
// engine as left margin, which it reads: the first line starts where a browser starts it and the
// lines it wraps to are indented as there. The margin comes last, after the block's own style.
void TPagePreparation::HangingIndent(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    const QString& Name = Tag.Name;
    if (FHidden || Step.Flat || !(Step.Kind & ekBlock) || (Step.Kind & ekVoid) ||
        IsTablePart(Name) || Name == QLatin1String("table"))
        return;
    const TAttr* Style = Step.Style;
    // Most blocks say nothing of their indent: they are let be without reading their style.
    if (!Step.Rules.Css.contains(QLatin1String("text-indent")) &&
        !(Style && Style->Value.contains(QLatin1String("text-indent"))))
        return;
    std::optional<double> Indent, Padding, Margin = 0.0;
    const auto Take = [&](const QString& Property, QStringView Value, bool) {
        if (Property == QLatin1String("text-indent"))
            Indent = PixelLength(Value);
        else if (Property == QLatin1String("padding-left"))
            Padding = PixelLength(Value);
        else if (Property == QLatin1String("padding"))
            Padding = PixelLength(LeftOfBox(Value));
        else if (Property == QLatin1String("margin-left"))
            Margin = PixelLength(Value);
        else if (Property == QLatin1String("margin"))
            Margin = PixelLength(LeftOfBox(Value));
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    if (!Indent || *Indent >= 0 || !Padding || *Padding <= 0 || !Margin) return;
    qsizetype At = Tag.End;
    if (At > Tag.Start && FHtml[At - 1] == u'>') --At;
    if (At > Tag.Start && FHtml[At - 1] == u'/') --At;
    FEdits.Insert(At, QStringLiteral(" style=\"margin-left: %1px\"").arg(*Margin + *Padding));
    FHangingAt = Tag.Start;
}

void TPagePreparation::FontSize(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    auto& Open = FOpen.Changeable();
    if (Open.empty() || Open.back().Start != Tag.Start) return; // a void element
    // Each open element knows its size, so that the one around is found in one step.
    const double Around = Open.size() >= 2 && Open[Open.size() - 2].FontPixels > 0
                              ? Open[Open.size() - 2].FontPixels
                              : FFontPixels;
    if (FHidden || Step.Flat) {
        FOpen.SetFontPixels(Around);
        return;
    }
    std::optional<TFontSize> Size;
    const TAttr* Style = Tag.Attr("style");
    const bool Declared = Step.Rules.Css.contains(QLatin1String("font")) ||
                          (Style && Style->Value.contains(QLatin1String("font")));
    const auto Take = [&](const QString& Property, QStringView Value, bool) {
        if (Property == QLatin1String("font-size")) {
            Size = FontSizeOf(Value, Around, FFontPixels);
        } else if (Property == QLatin1String("font")) {
            Size = FontShorthandSize(Value, Around, FFontPixels);
        }
    };
    // Most elements say nothing of their font: their style is not read.
    if (Declared) {
        ForEachCssDeclaration(Step.Rules.Css, Take);
        if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    }
    double Pixels = Around * OwnFontScale(Tag.Name);
    if (Size) Pixels = std::clamp(Size->Pixels, 1.0, 1000.0);
    TOpenElements::TElement& Element = Open.back();
    Element.FontPixels = Pixels;
    Element.NameEnd = Tag.Start + 1 + Tag.Name.size();
    Element.AttributesEnd = Tag.End;
    if (Element.AttributesEnd > Tag.Start && FHtml[Element.AttributesEnd - 1] == u'>')
        --Element.AttributesEnd;
    if (Element.AttributesEnd > Tag.Start && FHtml[Element.AttributesEnd - 1] == u'/')
        --Element.AttributesEnd;
    // One made a span or a grid's cell has lost its name, and the engine's scale with it.
    const bool Renamed = Element.Inline || (FGrid && FGrid->Depth == FDepth);
    if (const TEngineScaled* Scaled = EngineScaledOf(Tag.Name); Scaled && !Renamed) {
        Element.EngineScale = Scaled->Scale;
        if (Size || std::lround(Scaled->Scale * FFontPixels) != std::lround(Pixels))
            Retag(Open.size() - 1);
    }
    if (Size) {
        // The engine's scale of an element around would size this one as well.
        for (size_t I = 0; I + 1 < Open.size(); ++I)
            if (Open[I].EngineScale > 0 && !Open[I].Retagged) Retag(I);
    }
    if (!Size || Size->EngineReads || Element.Retagged) return;
    FEdits.Insert(Element.AttributesEnd,
                  QStringLiteral(" style=\"font-size: %1px\"").arg(std::lround(Pixels)));
}

// The engine sizes the element by a scale of its own from the page's default font, over any
// size given to it or inside it, so that a heading's size from a sheet, or one in a heading
// sized in em, was the engine's instead. The element gets a name the engine does not scale, what
// the engine gave it besides (before the rules of the sheets, which may change it) and its size
// in pixels as a browser gives it.
void TPagePreparation::Retag(size_t Index) {
    TOpenElements::TElement& Element = FOpen.Changeable()[Index];
    const TEngineScaled* Scaled = EngineScaledOf(Element.Name);
    if (!Scaled) return;
    Element.Retagged = Scaled->Neutral;
    QString Name = QLatin1String(Scaled->Neutral);
    if (Scaled->Style) Name += QStringLiteral(" style=\"%1\"").arg(QLatin1String(Scaled->Style));
    FEdits.Replace(Element.Start + 1, Element.NameEnd, Name);
    FEdits.Insert(
        Element.AttributesEnd,
        QStringLiteral(" style=\"font-size: %1px\"").arg(std::lround(Element.FontPixels)));
}

// A browser takes a line height given as a number, in em or in percent of the element's font; the
// engine takes a number and a percentage of the height of its font's lines, which are higher than
// the font is big, and reads neither em nor the height after a font shorthand's size: listings
// of lines one font high took 17 pixels a line for 13, and a page's line height given with its
// font was lost. The engine reads a height in pixels as a browser does, so each gets one.
void TPagePreparation::LineHeight(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    auto& Open = FOpen.Changeable();
    if (Open.empty() || Open.back().Start != Tag.Start) return;
    const QString& Around = Open.size() >= 2 ? Open[Open.size() - 2].LineHeight : QString();
    if (!Around.isNull()) Open.back().LineHeight = Around;
    // The engine gives the body's line height to every block of the page, as the one inside
    // has none; it is for the text of the body alone.
    if (FHidden || Step.Flat || !IsEngineBlock(Tag.Name, Step.Kind) ||
        Tag.Name == QLatin1String("body") || Tag.Name == QLatin1String("html"))
        return;
    const TAttr* Style = Tag.Attr("style");
    const auto Names = [&](QStringView Css) {
        return Css.contains(QLatin1String("line-height")) || Css.contains(QLatin1String("font:"));
    };
    const bool OwnHeight = Style && Names(Style->Value);
    QString Height;
    bool EngineReads = false;
    if (!Names(Step.Rules.Css) && !OwnHeight) {
        // A block inside one whose own style gives a line height.
        if (Around.isNull()) return;
        Height = Around;
    }
    const auto Take = [&](const QString& Property, QStringView Value, bool) {
        if (Property == QLatin1String("line-height")) {
            Height = Value.toString();
            EngineReads = true;
        } else if (Property == QLatin1String("font")) {
            for (QStringView Word : Value.split(u' ', Qt::SkipEmptyParts))
                if (const qsizetype Slash = Word.indexOf(u'/'); Slash >= 0) {
                    Height = Word.mid(Slash + 1).toString();
                    EngineReads = false;
                    return;
                }
            Height = QStringLiteral("normal"); // the shorthand sets it back
            EngineReads = false;
        }
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    const double Font = Open.back().FontPixels > 0 ? Open.back().FontPixels : FFontPixels;
    QStringView Value = QStringView(Height).trimmed();
    if (Value.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0) {
        if (OwnHeight) Open.back().LineHeight = QString();
        // one that a font shorthand sets back, which the engine does not read
        if (!EngineReads)
            FEdits.Insert(Open.back().AttributesEnd,
                          QStringLiteral(" style=\"line-height: normal\""));
        return;
    }
    double Scale = Font; // of a number
    const bool Unitless = Value.isEmpty() || Value.back().isDigit() || Value.back() == u'.';
    if (Value.endsWith(QLatin1String("px"), Qt::CaseInsensitive)) {
        if (OwnHeight) Open.back().LineHeight = Value.toString();
        if (EngineReads) return;
        Value.chop(2);
        Scale = 1;
    } else if (Value.endsWith(QLatin1String("pt"), Qt::CaseInsensitive)) {
        Value.chop(2);
        Scale = 4 / 3.0;
    } else if (Value.endsWith(QLatin1String("rem"), Qt::CaseInsensitive)) {
        Value.chop(3);
        Scale = FFontPixels;
    } else if (Value.endsWith(QLatin1String("em"), Qt::CaseInsensitive)) {
        Value.chop(2);
    } else if (Value.endsWith(u'%')) {
        Value.chop(1);
        Scale = Font / 100;
    }
    bool Ok = false;
    const double Number = Value.toDouble(&Ok);
    if (!Ok || !std::isfinite(Number) || Number <= 0 || Number * Scale > 10000) return;
    // The engine takes a height in pixels as the least a line has, so that a line with a
    // picture higher than it grows as in a browser. A height less than the font's own lines (as
    // listings give) stays the font's: the engine paints each block over the one above it, and a
    // lower line would lose its descenders under the next line's background.
    const double Pixels = std::round(Number * Scale * 10) / 10;
    FEdits.Insert(Open.back().AttributesEnd,
                  QStringLiteral(" style=\"line-height: %1px\"").arg(Pixels));
    // A number is taken of each block's own font; any other height is the same for all.
    if (OwnHeight)
        Open.back().LineHeight = Unitless ? Value.toString() : QStringLiteral("%1px").arg(Pixels);
}

// The families of a font shorthand: what follows its size and line height.
QStringView ShorthandFamilies(QStringView Value) {
    qsizetype From = 0;
    while (From < Value.size()) {
        while (From < Value.size() && Value[From] == u' ')
            ++From;
        qsizetype To = Value.indexOf(u' ', From);
        if (To < 0) To = Value.size();
        QStringView Word = Value.mid(From, To - From);
        if (const qsizetype Slash = Word.indexOf(u'/'); Slash >= 0) Word = Word.left(Slash);
        if (!Word.isEmpty() && (Word[0].isDigit() || Word[0] == u'.') && FontSizeOf(Word, 16, 16))
            return Value.mid(To).trimmed();
        From = To;
    }
    return {};
}

// A list of font families for the engine. It passes over a generic family that follows named ones
// and takes its own default, a proportional font, where none of those is installed, so that
// listings asking for one of several fixed fonts or any were set in a proportional one; the
// generic family goes first: the engine's fixed font, whichever it is.
QString EngineFamilies(const QString& Families) {
    const QList<QStringView> Names = QStringView(Families).split(u',');
    for (qsizetype I = 1; I < Names.size(); ++I) {
        const QStringView Name = Names[I].trimmed();
        if (Name.compare(QLatin1String("monospace"), Qt::CaseInsensitive) == 0 ||
            Name.compare(QLatin1String("ui-monospace"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("monospace, ") + Families;
    }
    return Families;
}

void TPagePreparation::FontFamily(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    auto& Open = FOpen.Changeable();
    if (Open.empty() || Open.back().Start != Tag.Start) return;
    const QString Around = Open.size() >= 2 ? Open[Open.size() - 2].FontFamily : QString();
    Open.back().FontFamily = Around;
    const TAttr* Style = Tag.Attr("style");
    if (FHidden || Step.Flat ||
        (!Step.Rules.Css.contains(QLatin1String("font")) &&
         !(Style && Style->Value.contains(QLatin1String("font")))))
        return;
    QString Families;
    // The engine reads no family from a shorthand with a line height or a weight before its
    // size: the family a shorthand names is given apart.
    bool Shorthand = false;
    const auto Take = [&](const QString& Property, QStringView Value, bool) {
        if (Property == QLatin1String("font-family")) {
            Families = Value.toString();
            Shorthand = false;
        } else if (Property == QLatin1String("font")) {
            if (IsDefaultingKeyword(Value.toString())) {
                Families = Value.trimmed().toString();
            } else if (const QStringView Named = ShorthandFamilies(Value); !Named.isEmpty()) {
                Families = Named.toString();
                Shorthand = true;
            }
        }
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    if (Families.isEmpty()) return;
    // The engine takes "inherit" for the name of a family, and keeps the fixed font of a listing
    // or code that asks for the font around it.
    const bool Inherits = Families.compare(QLatin1String("inherit"), Qt::CaseInsensitive) == 0 ||
                          Families.compare(QLatin1String("unset"), Qt::CaseInsensitive) == 0;
    if (Inherits && Around.isEmpty()) return;
    Open.back().FontFamily = Inherits ? Around : Families;
    const QString Engine = Inherits ? Around : EngineFamilies(Families);
    if (!Inherits && !Shorthand && Engine == Families) return;
    FEdits.Insert(Open.back().AttributesEnd,
                  QStringLiteral(" style=\"font-family: %1\"").arg(EscapeAttribute(Engine)));
}

// The marker a list-style shorthand gives: its word for one, disc where it names none, and none
// where a "none" is left for it after a picture is named or not. The engine reads the last word
// of the shorthand that it knows, so that "disc outside none", a disc and no picture, lost its
// markers.
QString ShorthandListType(QStringView Value) {
    static const QSet<QString> Types = {
        "disc",        "circle",      "square",      "decimal",     "decimal-leading-zero",
        "lower-alpha", "upper-alpha", "lower-latin", "upper-latin", "lower-roman",
        "upper-roman", "lower-greek", "armenian",    "georgian",    "hebrew"};
    QString Type;
    bool None = false;
    for (QStringView Word : Value.split(u' ', Qt::SkipEmptyParts)) {
        const QString Lower = Word.toString().toLower();
        if (Lower == QLatin1String("none"))
            None = true;
        else if (Types.contains(Lower))
            Type = Lower;
    }
    // Without a marker's word, a "none" is the marker's as well as, or instead of, the picture's.
    if (!Type.isEmpty()) return Type;
    return None ? QStringLiteral("none") : QStringLiteral("disc");
}

void TPagePreparation::ListStyle(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    if (FHidden || Step.Flat ||
        (Tag.Name != QLatin1String("ul") && Tag.Name != QLatin1String("ol")))
        return;
    const TAttr* Style = Tag.Attr("style");
    if (!Step.Rules.Css.contains(QLatin1String("list-style:")) &&
        !(Style && Style->Value.contains(QLatin1String("list-style"))))
        return;
    QString Type;
    bool Shorthand = false;
    const auto Take = [&](const QString& Property, QStringView Value, bool) {
        if (Property == QLatin1String("list-style-type")) {
            Type = Value.toString();
            Shorthand = false;
        } else if (Property == QLatin1String("list-style")) {
            Type = ShorthandListType(Value);
            Shorthand = true;
        }
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    if (!Shorthand) return;
    const auto& Open = FOpen.Elements();
    if (Open.empty() || Open.back().Start != Tag.Start) return;
    FEdits.Insert(Open.back().AttributesEnd,
                  QStringLiteral(" style=\"list-style-type: %1\"").arg(Type));
}

// Where a style attribute can go in a start tag: before its closing "/>" or ">".
qsizetype AttributesEnd(const QString& Html, const TTag& Tag) {
    qsizetype At = Tag.End;
    if (At > Tag.Start && Html[At - 1] == u'>') --At;
    if (At > Tag.Start && Html[At - 1] == u'/') --At;
    return At;
}

std::optional<TPagePreparation::TNarrow>
TPagePreparation::NarrowWidth(const TBoxStyle& Box, const std::array<int, 4>& Borders,
                              double Font) {
    const auto Auto = [](const QString& Side) {
        return Side.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    };
    const bool Centre = Auto(Box.Margin[1]) && Auto(Box.Margin[3]);
    // As wide as its width, at most its max-width; in percent of what holds it, or in pixels;
    // below zero for none.
    double Pixels = -1, Percent = -1;
    for (const QString* Given : {&Box.Width, &Box.MaxWidth}) {
        if (Given->endsWith(u'%')) {
            const std::optional<TWidth> W = ReadWidth(*Given);
            if (W && (Percent < 0 || W->Value < Percent)) Percent = W->Value;
        } else if (const std::optional<double> P = BoxPixels(*Given, Font, FFontPixels, FViewWidth);
                   P && *P > 0 && (Pixels < 0 || *P < Pixels)) {
            Pixels = *P;
        }
    }
    if (Percent >= 100) Percent = -1;
    if (Pixels < 0 && Percent < 0) return std::nullopt;
    if (Pixels >= 0 && !Box.BorderBox) {
        // The table's width holds the cell's padding and borders, as a border box does.
        for (size_t I : {size_t(1), size_t(3)})
            Pixels +=
                std::max(0.0,
                         BoxPixels(Box.Padding[I], Font, FFontPixels, FViewWidth).value_or(0)) +
                Borders[I];
    }
    // The engine gives the table the body's side margins as well, inside its width.
    if (Pixels >= 0) Pixels += double(FBodySides);
    // Never wider than the view: one that would be fills it, as a block does.
    if (Pixels >= 0) {
        FPage.WidthDependent = true;
        if (FViewWidth > 0 && Pixels >= FViewWidth) Pixels = -1;
    }
    if (Pixels >= 0)
        return TNarrow{QStringLiteral(" width=\"%1\"").arg(std::lround(Pixels)), Centre};
    if (Percent >= 0) return TNarrow{QStringLiteral(" width=\"%1%\"").arg(Percent), Centre};
    return std::nullopt;
}

void TPagePreparation::BoxStart(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    const auto& Open = FOpen.Elements();
    if (Open.empty() || Open.back().Start != Tag.Start) return; // a void element
    const TOpenElements::TElement& Self = Open.back();
    if (FHidden || Step.Flat || (Step.Kind & ekHead)) return;
    const TAttr* Style = Step.Style;
    // Most elements give themselves no colour: nothing is copied for them.
    QString Given;
    if (Style && Style->Value.contains(QLatin1String("background")))
        Given = BackgroundOf(ResolveCssVars(Style->Value, FStyles.Vars()));
    const QString* Own = !Given.isNull() ? &Given : &Step.Rules.Background;
    if (Own->isNull() && (Step.Kind & ekBgColour))
        if (const TAttr* Colour = Tag.Attr("bgcolor")) Own = &(Given = Colour->Value.trimmed());
    if (!Own->isEmpty()) FOpen.SetBackground(*Own);
    if (!FBoxes.empty() && !FBoxes.back().Text && !Own->isEmpty())
        FBoxes.back().FirstPainted = true;
    UnbrokenLines(Step);

    if (!(Step.Kind & ekBlock) || Self.Inline || (Step.Rules.Css.isEmpty() && !Style)) return;
    const bool Listing = Tag.Name == QLatin1String("pre");
    if (!(Self.Block || Listing || Tag.Name == QLatin1String("blockquote")) ||
        Step.Shows->Display == QLatin1String("grid") || (FGrid && FDepth == FGrid->Depth) ||
        FHangingAt == Tag.Start || FMainAt == Tag.Start)
        return;
    // A box costs the engine a table, which it lays out twice, once to learn its widths, and
    // each box inside another doubles that again: a box inside two others, or deep in tables,
    // is let be.
    constexpr size_t MaxOpenBoxes = 2;
    if (FBoxes.size() >= MaxOpenBoxes ||
        FNesting.KeptTables() + int(FBoxes.size()) >= MaxNestedTables - 2)
        return;
    // Most blocks say nothing of their box: they are let be without reading their style.
    const auto Names = [](QStringView Css) {
        return Css.contains(QLatin1String("border")) || Css.contains(QLatin1String("padding")) ||
               Css.contains(QLatin1String("background")) || Css.contains(QLatin1String("width"));
    };
    if (!Names(Step.Rules.Css) && !(Style && Names(Style->Value)) && Step.Rules.MaxWidth.isNull())
        return;
    TBoxStyle Box;
    // The engine reads neither: the rules give them apart.
    Box.MaxWidth = Step.Rules.MaxWidth;
    Box.BorderBox = Step.Rules.BorderBox;
    const auto Take = [&](const QString& Name, QStringView Value, bool) { Box.Take(Name, Value); };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    const double Font = Self.FontPixels > 0 ? Self.FontPixels : FFontPixels;
    std::array<int, 4> Borders{};
    for (int I = 0; I < 4; ++I)
        Borders[size_t(I)] = Box.Border(I, Font);
    const bool Border = std::any_of(Borders.begin(), Borders.end(), [](int B) { return B > 0; });
    const QString Colour = Box.Background.Colour();
    const bool Padded = std::any_of(Box.Padding.begin(), Box.Padding.end(), [&](const QString& P) {
        return BoxPixels(P, Font, FFontPixels, FViewWidth).value_or(0) > 0;
    });
    // The colour around it: that of the nearest element around it that gives itself one.
    QString Around;
    for (size_t I = Open.size() - 1; I-- > 0 && Around.isEmpty();)
        Around = Open[I].Background;
    const bool OwnColour = !Colour.isEmpty() &&
                           !SameColour(Colour, Around.isEmpty() ? QStringLiteral("#fff") : Around);
    const std::optional<TNarrow> Narrow = NarrowWidth(Box, Borders, Font);
    const bool Centred = Narrow && Narrow->Centre;
    // A column of a width, floated or not: a float keeps its own ways.
    const bool Column =
        Narrow && (Step.Shows->Float.isEmpty() || Step.Shows->Float == QLatin1String("none"));
    if (!Centred && !Column &&
        (Listing ? !(Border || (Padded && OwnColour)) : !(Border || OwnColour)))
        return;

    // The engine's own margins of a listing and a quotation, where the page gives none.
    const double Vertical = Listing || Tag.Name == QLatin1String("blockquote") ? Font : 0;
    const double Horizontal = Tag.Name == QLatin1String("blockquote") ? 40 : 0;
    const auto Pixels = [&](const QString& Value, double Default) {
        if (Value.isEmpty()) return long(std::lround(Default));
        if (Value.endsWith(u'%')) FPage.WidthDependent = true;
        // A negative margin would draw the box over what is beside it.
        return std::max(0L,
                        std::lround(BoxPixels(Value, Font, FFontPixels, FViewWidth).value_or(0)));
    };
    QString Table = !Narrow   ? QStringLiteral(" width=\"100%\"")
                    : Centred ? Narrow->Width + QStringLiteral(" align=\"center\"")
                              : Narrow->Width;
    Table += QStringLiteral(" cellspacing=\"0\" cellpadding=\"0\"");
    // Auto side margins are the room the engine leaves around a centred table.
    QString TableStyle = QStringLiteral("margin: %1px %2px %3px %4px")
                             .arg(Pixels(Box.Margin[0], Vertical))
                             .arg(Centred ? 0 : Pixels(Box.Margin[1], Horizontal))
                             .arg(Pixels(Box.Margin[2], Vertical))
                             .arg(Centred ? 0 : Pixels(Box.Margin[3], Horizontal));
    if (!Colour.isEmpty()) TableStyle += QStringLiteral("; background-color: ") + Colour;
    // Each side's border is the cell's, as the engine draws them where borders collapse.
    if (Border) TableStyle += QStringLiteral("; border-collapse: collapse");
    Table += QStringLiteral(" style=") + QuotedAttribute(TableStyle);
    QString CellStyle = QStringLiteral("padding: %1px %2px %3px %4px")
                            .arg(Pixels(Box.Padding[0], 0))
                            .arg(Pixels(Box.Padding[1], 0))
                            .arg(Pixels(Box.Padding[2], 0))
                            .arg(Pixels(Box.Padding[3], 0));
    for (int I = 0; I < 4; ++I) {
        if (Borders[size_t(I)] <= 0) continue;
        CellStyle += QStringLiteral("; border%1: %2px solid")
                         .arg(TBoxStyle::SideName(I))
                         .arg(Borders[size_t(I)]);
        if (const QString& Of = Box.Borders[size_t(I)].Colour; !Of.isEmpty())
            CellStyle += u' ' + Of;
    }
    const QString Cell = QStringLiteral(" style=") + QuotedAttribute(CellStyle);
    FBoxes.push_back({Open.size(), Tag.Name, Tag.Start, AttributesEnd(FHtml, Tag), Table, Cell,
                      false, Listing || Centred});
    // A listing's own lines too.
    if (Listing) FBoxes.back().Unbroken.emplace_back(FBoxes.back().AttributesEnd, "pre-wrap");
}

// The engine makes a table as wide as the longest line in it that does not break: one listing's
// line wider than the view made the whole box wider, and every paragraph in it ran past the
// view's edge, where a browser lets only that line stand out. Lines inside a box break instead.
void TPagePreparation::UnbrokenLines(const TStep& Step) {
    if (FBoxes.empty()) return;
    const TTag& Tag = Step.Tag;
    const char* Instead = nullptr;
    if (Tag.Name == QLatin1String("pre")) Instead = "pre-wrap";
    const auto Take = [&](const QString& Name, QStringView Value, bool) {
        if (Name != QLatin1String("white-space")) return;
        if (Value.startsWith(QLatin1String("pre"), Qt::CaseInsensitive) &&
            Value.compare(QLatin1String("pre-line"), Qt::CaseInsensitive) != 0)
            Instead = "pre-wrap";
        else if (Value.compare(QLatin1String("nowrap"), Qt::CaseInsensitive) == 0)
            Instead = "normal";
        else
            Instead = nullptr;
    };
    if (Step.Rules.Css.contains(QLatin1String("white-space")))
        ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Step.Style && Step.Style->Value.contains(QLatin1String("white-space")))
        ForEachCssDeclaration(Step.Style->Value, Take);
    if (Tag.Name == QLatin1String("pre") && !Instead) Instead = "pre-wrap";
    // A short cell that does not break keeps its column as wide as its text: broken, the engine
    // gave it a letter a line beside a cell as wide as the table.
    if (Instead && (Tag.Name == QLatin1String("td") || Tag.Name == QLatin1String("th")) &&
        qstrcmp(Instead, "normal") == 0 && IsShortCellAhead(FHtml, Tag.End))
        Instead = nullptr;
    if (Instead) FBoxes.back().Unbroken.emplace_back(AttributesEnd(FHtml, Tag), Instead);
}

bool TPagePreparation::EndBox(qsizetype End) {
    const TBox Box = std::move(FBoxes.back());
    FBoxes.pop_back();
    // An outer box holds what this one held.
    if (!FBoxes.empty())
        FBoxes.back().Unbroken.insert(FBoxes.back().Unbroken.end(), Box.Unbroken.begin(),
                                      Box.Unbroken.end());
    // What is hidden takes back what it holds.
    if (FHidden || !(Box.Blocks || Box.Listing)) return false;
    // The engine paints a cell in the colour of the first block that holds text in it (a
    // heading's colour over the whole box): a line of a pixel comes first then.
    QString Open =
        QStringLiteral("<table") + Box.Table + QStringLiteral("><tr><td") + Box.Cell + u'>';
    if (Box.FirstPainted)
        Open += QStringLiteral(
            "<div style=\"font-size: 1px; line-height: 1px; margin: 0\">&#8203;</div>");
    FEdits.Insert(Box.Start, std::move(Open));
    // Its margins are the table's now.
    FEdits.Insert(Box.AttributesEnd, QStringLiteral(" style=\"margin: 0\""));
    for (const auto& [At, Instead] : Box.Unbroken)
        FEdits.Insert(At, QStringLiteral(" style=\"white-space: %1\"").arg(QLatin1String(Instead)));
    FEdits.Insert(End, QStringLiteral("</td></tr></table>"));
    // A table takes no margin of what holds it.
    FLastBlock.At = -1;
    return true;
}

void TPagePreparation::BoxesEnded(const TTag& Tag) {
    const size_t Open = FOpen.Elements().size();
    qsizetype Boxed = -1;
    while (!FBoxes.empty() && Open < FBoxes.back().Depth) {
        // Ended by its own end tag, or by that of what holds it.
        const bool Own = Open + 1 == FBoxes.back().Depth && Tag.Name == FBoxes.back().Name;
        const qsizetype Start = FBoxes.back().Start;
        if (EndBox(Own ? Tag.End : Tag.Start)) Boxed = Start;
    }
    while (!FMargins.empty() && Open < FMargins.back().Depth) {
        const TMargin Margin = FMargins.back();
        FMargins.pop_back();
        if (FHidden || Margin.Start == Boxed || FTextAfterBlock || FLastBlock.At < 0 ||
            FLastBlock.Start <= Margin.Start || FLastBlock.Tables != Margin.Tables ||
            FLastBlock.Bottom >= Margin.Bottom)
            continue;
        // The margins meet, as in a browser: the larger is the space after both.
        FEdits.Insert(
            FLastBlock.At,
            QStringLiteral(" style=\"margin-bottom: %1px\"").arg(std::lround(Margin.Bottom)));
        FLastBlock.Bottom = Margin.Bottom;
    }
    while (!FTables.empty() && Open < FTables.back().Depth)
        FTables.pop_back();
}

// The engine's own bottom margins of the blocks that have one, in pixels.
double EngineBottomMargin(const QString& Name) {
    static const QSet<QString> Spaced = {"p",  "pre", "ul", "ol", "dl", "blockquote",
                                         "h1", "h2",  "h3", "h4", "h5", "h6"};
    return Spaced.contains(Name) ? 12 : 0;
}

void TPagePreparation::BlockMargins(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    // Most elements are inline ones: they are let be at once.
    if (!(Step.Kind & (ekBlock | ekBgColour | ekTablePart)) && Tag.Name != QLatin1String("html") &&
        (FOpen.Elements().empty() || !FOpen.Elements().back().Wrapped))
        return;
    const auto& Open = FOpen.Elements();
    if (FHidden || Step.Flat || Open.empty() || Open.back().Start != Tag.Start) return;
    const TOpenElements::TElement& Self = Open.back();
    if (Self.Inline || !(IsEngineBlock(Tag.Name, Step.Kind) || Self.Wrapped)) return;
    FTextAfterBlock = false;
    if ((Step.Kind & (ekTablePart | ekBgColour)) || Self.Wrapped ||
        Tag.Name == QLatin1String("html")) {
        FLastBlock.At = -1;
        return;
    }
    std::optional<double> Declared;
    const TAttr* Style = Step.Style;
    // A block's own margin counts only inside a container with one, or as such a container.
    if ((!FMargins.empty() || Self.Block) &&
        (Step.Rules.Css.contains(QLatin1String("margin")) ||
         (Style && Style->Value.contains(QLatin1String("margin"))))) {
        TBoxStyle Box;
        const auto Take = [&](const QString& Name, QStringView Value, bool) {
            if (Name.startsWith(QLatin1String("margin"))) Box.Take(Name, Value);
        };
        ForEachCssDeclaration(Step.Rules.Css, Take);
        if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
        const double Font = Self.FontPixels > 0 ? Self.FontPixels : FFontPixels;
        if (!Box.Margin[2].isEmpty())
            Declared = BoxPixels(Box.Margin[2], Font, FFontPixels, FViewWidth);
    }
    FLastBlock = {AttributesEnd(FHtml, Tag), Declared.value_or(EngineBottomMargin(Tag.Name)),
                  Tag.Start, FTables.size()};
    if (Self.Block && Declared && *Declared > 0)
        FMargins.push_back({Open.size(), *Declared, Tag.Start, FTables.size()});
}

void TPagePreparation::PercentMargins(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    // Most elements are inline ones, and most blocks give no margin in percent.
    if (!(Step.Kind & (ekBlock | ekBgColour)) || FHidden || Step.Flat) return;
    const bool Body = Tag.Name == QLatin1String("body");
    const auto Mentions = [&](QStringView Css) {
        return Css.contains(u'%') || (Body && (Css.contains(QLatin1String("border")) ||
                                               Css.contains(QLatin1String("padding"))));
    };
    const TAttr* Style = Step.Style;
    if (!Mentions(Step.Rules.Css) && !(Style && Mentions(Style->Value))) return;
    const auto& Open = FOpen.Elements();
    if (!Body && (!(Step.Kind & ekBlock) || Open.empty() || Open.back().Start != Tag.Start ||
                  Open.back().Inline || !IsEngineBlock(Tag.Name, Step.Kind)))
        return;
    TBoxStyle Box;
    const auto Take = [&](const QString& Name, QStringView Value, bool) {
        if (Name.startsWith(QLatin1String("margin")) ||
            (Body && (Name.startsWith(QLatin1String("border")) ||
                      Name.startsWith(QLatin1String("padding")))))
            Box.Take(Name, Value);
    };
    ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    static const char* const Sides[] = {"margin-top", "margin-right", "margin-bottom",
                                        "margin-left"};
    QString Css;
    for (size_t I = 0; I < 4; ++I) {
        // The engine draws neither the body's border nor its padding: they keep their room as
        // its margin.
        double Room = 0;
        if (Body)
            Room = Box.Border(int(I), FFontPixels) +
                   std::max(
                       0.0,
                       BoxPixels(Box.Padding[I], FFontPixels, FFontPixels, FViewWidth).value_or(0));
        if (Box.Padding[I].endsWith(u'%')) FPage.WidthDependent = true;
        const bool Percent = Box.Margin[I].endsWith(u'%');
        if (Percent) FPage.WidthDependent = true;
        const std::optional<double> Pixels =
            Box.Margin[I].isEmpty()
                ? 0.0
                : BoxPixels(Box.Margin[I], FFontPixels, FFontPixels, FViewWidth);
        if (Body && (I == 1 || I == 3))
            FBodySides += std::max(0L, std::lround(Pixels.value_or(0) + Room));
        if ((!Percent && Room <= 0) || (!Pixels && Room <= 0)) continue;
        Css += QStringLiteral("%1%2: %3px")
                   .arg(Css.isEmpty() ? QString() : QStringLiteral("; "), QLatin1String(Sides[I]))
                   .arg(std::lround(Pixels.value_or(0) + Room));
    }
    if (!Css.isEmpty())
        FEdits.Insert(AttributesEnd(FHtml, Tag), QStringLiteral(" style=") + QuotedAttribute(Css));
}

void TPagePreparation::CellStart(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    if (!(Step.Kind & ekBgColour)) return;
    const bool Table = Tag.Name == QLatin1String("table");
    if (!Table && Tag.Name != QLatin1String("td") && Tag.Name != QLatin1String("th")) return;
    const auto& Open = FOpen.Elements();
    if (FHidden || Step.Flat || Open.empty() || Open.back().Start != Tag.Start) return;
    const TAttr* Style = Step.Style;
    std::optional<TWidth> Width;
    std::optional<double> LineHeight;
    const auto Take = [&](const QString& Name, QStringView Value, bool) {
        if (Name == QLatin1String("width"))
            Width = ReadWidth(Value);
        else if (Name == QLatin1String("line-height"))
            LineHeight = PixelLength(Value);
    };
    if (Step.Rules.Css.contains(QLatin1String("width")) ||
        Step.Rules.Css.contains(QLatin1String("line-height")))
        ForEachCssDeclaration(Step.Rules.Css, Take);
    if (Style) ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()), Take);
    if (const TAttr* Attr = Tag.Attr("width"); Attr && !Width) Width = ReadWidth(Attr->Value);
    if (Table) {
        FTables.push_back({Open.size(), Tag.Start + 1 + Tag.Name.size(), Width.has_value()});
        return;
    }
    if (Width && Width->Percent && Width->Value >= 100) {
        // The engine reads a cell's width from its attribute alone.
        if (!Tag.Attr("width")) FEdits.Insert(Tag.Start + 3, QStringLiteral(" width=\"100%\""));
        if (!FTables.empty() && !FTables.back().Width) {
            FEdits.Insert(FTables.back().NameEnd, QStringLiteral(" width=\"100%\""));
            FTables.back().Width = true;
        }
    }
    const double Font = Open.back().FontPixels > 0 ? Open.back().FontPixels : FFontPixels;
    if (LineHeight && *LineHeight >= 0 && *LineHeight < Font && IsBlankCellAhead(FHtml, Tag.End))
        FEdits.Insert(AttributesEnd(FHtml, Tag), QStringLiteral(" style=\"font-size: %1px\"")
                                                     .arg(std::max(1L, std::lround(*LineHeight))));
}

int TPagePreparation::PictureSize(const TStep& Step) {
    const TTag& Tag = Step.Tag;
    if (Tag.Name != QLatin1String("img")) return 0;
    // The text engine sizes a picture by its width attribute alone, in pixels: a width in the
    // style, or one in percent, goes there as pixels of the viewer's width. A max-width limits
    // that width, or else the picture's own when it is loaded.
    QString StyleWidth, StyleMaxWidth;
    if (const TAttr* Style = Tag.Attr("style"))
        ForEachCssDeclaration(ResolveCssVars(Style->Value, FStyles.Vars()),
                              [&](const QString& Decl, QStringView Value, bool) {
                                  if (Decl == QLatin1String("width"))
                                      StyleWidth = Value.toString();
                                  else if (Decl == QLatin1String("max-width"))
                                      StyleMaxWidth = Value.toString();
                              });
    const TAttr* Width = Tag.Attr("width");
    std::optional<TWidth> Given = ReadWidth(StyleWidth);
    if (!Given && Width) Given = ReadWidth(Width->Value);
    const std::optional<TWidth> Limit =
        ReadWidth(!StyleMaxWidth.isNull() ? StyleMaxWidth : Step.Rules.MaxWidth);
    if ((Given && Given->Percent) || (Limit && Limit->Percent)) FPage.WidthDependent = true;
    int Pixels = PixelsOf(Given, FViewWidth);
    const int LimitPixels = PixelsOf(Limit, FViewWidth);
    if (Pixels >= 0 && LimitPixels >= 0 && Pixels > LimitPixels) {
        const TAttr* Height = Tag.Attr("height");
        const std::optional<TWidth> H = Height ? ReadWidth(Height->Value) : std::nullopt;
        if (H && !H->Percent && Height->ValueStart >= 0 && Pixels > 0)
            FEdits.Replace(
                Height->ValueStart, Height->ValueEnd,
                u'"' + QString::number(std::lround(H->Value * LimitPixels / double(Pixels))) +
                    u'"');
        Pixels = LimitPixels;
    }
    if (Pixels >= 0) {
        const QString Text = QString::number(Pixels);
        if (Width && Width->ValueStart >= 0 && Text != Width->Value)
            FEdits.Replace(Width->ValueStart, Width->ValueEnd, u'"' + Text + u'"');
        else if (!Width)
            FEdits.Insert(Tag.Start + 4, " width=\"" + Text + u'"');
    }
    return Pixels < 0 && LimitPixels > 0 ? LimitPixels : 0;
}

void TPagePreparation::Rename(const TTag& Tag, int MaxWidth) {
    const QString& Name = Tag.Name;
    const auto AddImage = [&](const TAttr& Src, int Limit) {
        const int Index = int(FPage.Images.size());
        FPage.Images.append(Src.Value.trimmed());
        FPage.MaxWidths.append(Limit);
        FEdits.Replace(Src.ValueStart, Src.ValueEnd, u'"' + ImageSrc(Index) + u'"');
    };
    if (Name == QLatin1String("a") || Name == QLatin1String("area")) {
        const TAttr* Href = Tag.Attr("href");
        if (!Href || Href->ValueStart < 0) return;
        const int Index = int(FPage.Links.size());
        FPage.Links.push_back({Href->Value.trimmed(), Tag.Value("target").trimmed()});
        FEdits.Replace(Href->ValueStart, Href->ValueEnd, u'"' + LinkHref(Index) + u'"');
    } else if (Name == QLatin1String("img") || Name == QLatin1String("input")) {
        if (const TAttr* Src = Tag.Attr("src"); Src && Src->ValueStart >= 0)
            AddImage(*Src, MaxWidth);
    } else if (Name == QLatin1String("body")) {
        FPage.LinkColor = Tag.Value("link").trimmed();
        FPage.VisitedColor = Tag.Value("vlink").trimmed();
        FPage.ActiveColor = Tag.Value("alink").trimmed();
        if (const TAttr* Bg = Tag.Attr("background"); Bg && Bg->ValueStart >= 0) AddImage(*Bg, 0);
    } else if (Name == QLatin1String("base")) {
        FPage.BaseTarget = Tag.Value("target").trimmed();
    } else if (Name == QLatin1String("title") && FPage.Title.isEmpty()) {
        FPage.Title = RawTextOf(FHtml, Tag);
    }
}

void TPagePreparation::Sheets(const TTag& Tag) {
    if (Tag.Name == QLatin1String("link")) {
        if (IsStyleSheetLink(Tag)) {
            // The sheet's rules apply to what comes after the link, as those of a <style> do;
            // the text engine gets them in the elements' styles, not the link.
            const TAttr* Href = Tag.Attr("href");
            const QString Src = Href ? Href->Value.trimmed() : QString();
            if (FSheets && !Src.isEmpty() && IsScreenSheet(Tag, FViewWidth, FPage.WidthDependent)) {
                const bool New = !FFetched.contains(Src.toLower());
                if (const std::optional<QString> Css = Fetch(Src); Css && New) ReadSheet(*Css, 0);
            }
            FEdits.Remove(Tag.Start, Tag.End);
        } else if (Tag.End >= 2 && FHtml[Tag.End - 1] == u'>' && FHtml[Tag.End - 2] != u'/') {
            // The text engine takes an unclosed <link> in the body as a container and drops
            // the rest of the page.
            FEdits.Insert(Tag.End - 1, QStringLiteral("/"));
        }
    } else if (Tag.Name == QLatin1String("style")) {
        // The scanner stops where the sheet's text ends; the block goes up to the end of its
        // end tag as the scanner reads that next, so that no tag it reads is lost.
        const qsizetype End = FScanner.Position();
        ReadSheet(QStringView(FHtml).mid(Tag.End, End - Tag.End), 0);
        FStyleFrom = Tag.Start;
    }
}

std::optional<QString> TPagePreparation::Fetch(const QString& Src) {
    const QString Key = Src.toLower();
    if (auto It = FFetched.constFind(Key); It != FFetched.constEnd()) return *It;
    if (FFetched.size() >= MaxSheetsPerPage) return std::nullopt;
    const std::optional<QString> Text = FSheets(Src);
    if (Text) FPage.Sheets.insert(Key, *Text);
    return *FFetched.insert(Key, Text);
}

// The sheets a sheet imports come before its own rules; imports are followed a few levels deep,
// and a cycle ends at the sheet read already.
void TPagePreparation::ReadSheet(QStringView Css, int Depth) {
    if (FSheets && Depth < MaxImportDepth)
        for (const TSheetImport& Import : SheetImports(Css)) {
            if (!IsScreenMedia(Import.Media, FViewWidth, &FPage.WidthDependent)) continue;
            const bool New = !FFetched.contains(Import.Href.toLower());
            if (const std::optional<QString> Text = Fetch(Import.Href); Text && New)
                ReadSheet(*Text, Depth + 1);
        }
    const bool First = !FStyles.HasRules();
    FStyles.AddSheet(Css);
    // A tag takes some forty characters of a real page.
    if (First && FStyles.HasRules()) FStyles.Reserve((FHtml.size() - FScanner.Position()) / 40);
    FOpen.RulesAdded();
}

void TPagePreparation::Finish() {
    if (FStyleFrom >= 0) FEdits.Remove(FStyleFrom, FHtml.size());
    if (!FRawText) BreakText(FPrevEnd, FHtml.size());
    // The page's end ends an element whose end tag may be left out, when all it opened closed.
    if (FHidden && HasOptionalEnd(FHidden->Name) && FHidden->Depth == 0) EndHidden(FHtml.size());
    // Boxes the page never closed end with it.
    while (!FBoxes.empty())
        EndBox(FHtml.size());
    // Rules for some widths of the view: the page is prepared again when the width changes.
    if (FStyles.WidthAsked()) FPage.WidthDependent = true;
    FPage.Html = FEdits.ApplyTo(FHtml);
}

} // namespace

QString LinkHref(int Index) {
    return LinkPrefix + QString::number(Index);
}
QString ImageSrc(int Index) {
    return ImagePrefix + QString::number(Index);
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

TPreparedPage PreparePage(const QString& Html, int ViewWidth, const TStyleSheetSource& Sheets,
                          double FontPixels) {
    if (!Html.contains(u'\r')) return TPagePreparation(Html, ViewWidth, Sheets, FontPixels).Run();
    // A browser reads every CR LF and lone CR of a page as one line feed before anything else;
    // the text engine ends a line at each of CR and LF where white space is kept by a style
    // (pre-wrap, pre-line), so that each line of such a listing was followed by an empty one.
    QString Lines = Html;
    Lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return TPagePreparation(Lines, ViewWidth, Sheets, FontPixels).Run();
}
