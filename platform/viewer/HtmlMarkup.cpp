// What the page viewer reads from page markup with the markup room's scanner: the page's charset,
// its preparation for the text engine, and framesets; what it cannot read it leaves alone.
#include "platform/viewer/HtmlMarkup.h"

#include "markup/CssText.h"
#include "markup/EditList.h"
#include "markup/Entities.h"
#include "markup/MarkupTag.h"
#include "markup/TagScanner.h"

#include "markup/PageStyles.h"

#include "book/QBEntryNames.h"
#include "components/CodePage.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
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
    return Shows.Display == QLatin1String("none") || Shows.Invisible.value_or(false);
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

// Whether a block element is to flow in the line as the page asks: the text engine reads no
// display, so it gets the element as a span. Tables and preformatted text stay as they are.
bool IsMadeInline(const QString& Name, uint8_t Kind, const TElementStyle& Shows) {
    if (!(Kind & ekBlock) || (Kind & ekVoid) || Name == QLatin1String("table") ||
        Name == QLatin1String("tr") || Name == QLatin1String("td") || Name == QLatin1String("th") ||
        Name == QLatin1String("pre") || Name == QLatin1String("form") ||
        Name == QLatin1String("fieldset"))
        return false;
    return Shows.Display == QLatin1String("inline") ||
           Shows.Display == QLatin1String("inline-block");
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

bool IsScreenSheet(const TTag& Tag) {
    const TAttr* Media = Tag.Attr("media");
    return !Media || IsScreenMedia(Media->Value);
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
        int* Open;           // the count of open elements of its name
        int Node = -1;       // its number in the page's styles
        int LastChild = -1;  // in the page's styles, the last element added inside it
        bool Inline = false; // a block the text engine gets as a span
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

    // An end tag; whether the element it ends was made a span.
    bool End(const QString& Name) {
        if (auto It = FCount.find(Name); It == FCount.end() || It->second == 0) return false;
        while (!FOpen.empty()) {
            const bool Inline = FOpen.back().Inline;
            if (Pop() == Name) {
                if (Inline) --FEndedSpans;
                return Inline;
            }
        }
        return false;
    }

    // The element the last start tag opened is given to the text engine as a span.
    void MakeInline() { FOpen.back().Inline = true; }
    // How many elements made spans the last tag ended without their end tag, since asked last.
    int TakeEndedSpans() { return std::exchange(FEndedSpans, 0); }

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
    QString Pop() {
        QString Name = std::move(FOpen.back().Name);
        --*FOpen.back().Open;
        if (FOpen.back().Inline) ++FEndedSpans;
        FOpen.pop_back();
        return Name;
    }

    TPageStyles& FStyles;
    std::vector<TElement> FOpen;
    int FTopLast = -1; // the last element added outside every other
    int FEndedSpans = 0;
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
    TEditList Edits;
    TPageStyles Styles;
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
    std::optional<THidden> Hidden;
    auto EndHidden = [&](qsizetype End) {
        Edits.TakeBackTo(Hidden->Edits);
        Page.Links.resize(Hidden->Links);
        Page.Images.resize(Hidden->Images);
        Page.MaxWidths.resize(Hidden->Images);
        Edits.Replace(Hidden->Start, End, {});
        Hidden.reset();
    };
    // The text engine keeps the id of a block element with the first block it holds: the main
    // content and the block after it are marked by their ids, given one where they have none.
    auto MarkBlock = [&](const TTag& Block, const char* Own) {
        if (const QString Id = Block.Value("id").trimmed(); !Id.isEmpty()) return Id;
        const qsizetype At = Block.Start + 1 + Block.Name.size();
        Edits.Replace(At, At, QStringLiteral(" id=\"%1\"").arg(QLatin1String(Own)));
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
    TOpenElements Open(Styles);
    TEngineNesting Nesting;
    // Each sheet is asked for once for the page, however often it is linked or imported, and
    // its rules are taken that once; a page reads a bounded number of sheets.
    QHash<QString, std::optional<QString>> Fetched;
    auto Fetch = [&](const QString& Src) -> std::optional<QString> {
        const QString Key = Src.toLower();
        if (auto It = Fetched.constFind(Key); It != Fetched.constEnd()) return *It;
        if (Fetched.size() >= MaxSheetsPerPage) return std::nullopt;
        const std::optional<QString> Text = Sheets(Src);
        if (Text) Page.Sheets.insert(Key, *Text);
        return *Fetched.insert(Key, Text);
    };
    TTagScanner Scanner(Html, true);
    // The sheets a sheet imports come before its own rules; imports are followed a few levels
    // deep, and a cycle ends at the sheet read already.
    auto ReadSheet = [&](auto& Self, QStringView Css, int Depth) -> void {
        if (Sheets && Depth < MaxImportDepth)
            for (const TSheetImport& Import : SheetImports(Css)) {
                if (!IsScreenMedia(Import.Media)) continue;
                const bool New = !Fetched.contains(Import.Href.toLower());
                if (const std::optional<QString> Text = Fetch(Import.Href); Text && New)
                    Self(Self, *Text, Depth + 1);
            }
        const bool First = !Styles.HasRules();
        Styles.AddSheet(Css);
        // A tag takes some forty characters of a real page.
        if (First && Styles.HasRules()) Styles.Reserve((Html.size() - Scanner.Position()) / 40);
        Open.RulesAdded();
    };
    // The text engine gives the white space between an empty named anchor and the block after
    // it to the block before, name and all: such runs are dropped when a block follows.
    std::vector<std::pair<qsizetype, qsizetype>> Gaps;
    qsizetype GapFrom = -1, NamedEnd = -1, PrevEnd = 0;
    QString NamedName;
    // The start of the style block whose end tag is the next tag read, or -1.
    qsizetype StyleFrom = -1;
    TLineBreaks Breaks;
    auto BreakText = [&](qsizetype From, qsizetype To) {
        Breaks.Text(QStringView(Html).mid(From, To - From), From, [&](qsizetype At) {
            Edits.Replace(At, At, QString(BreakOpportunity));
            Page.BreaksAdded = true;
        });
    };
    // Whether the text before the tag read is the raw text of a script, sheet or text area.
    bool RawText = false;
    TTag Tag;
    while (Scanner.Next(Tag)) {
        const QString& Name = Tag.Name;
        if (StyleFrom >= 0) Edits.Replace(std::exchange(StyleFrom, -1), Tag.End, {});
        if (!std::exchange(RawText, !Tag.IsEnd && IsRawTextElement(Name)))
            BreakText(PrevEnd, Tag.Start);
        const bool Blank = IsBlank(QStringView(Html).mid(PrevEnd, Tag.Start - PrevEnd));
        PrevEnd = Tag.End;
        if (GapFrom >= 0 && Blank && Tag.Start > GapFrom) Gaps.emplace_back(GapFrom, Tag.Start);
        GapFrom = -1;
        if (!Blank) Gaps.clear();
        if (Name == QLatin1String("!--")) {
            // Left in, a comment takes the space after it with it.
            Edits.Replace(Tag.Start, Tag.End, {});
            if (!Gaps.empty()) GapFrom = Tag.End;
            continue;
        }
        const uint8_t Kind = KindOf(Name);
        const bool BlockStart = !Tag.IsEnd && (Kind & ekBlock);
        const bool NamedStart = !Tag.IsEnd &&
                                (Name == QLatin1String("a") || Name == QLatin1String("span")) &&
                                (Tag.Attr("name") || Tag.Attr("id"));
        if (BlockStart)
            for (const auto& [From, To] : Gaps)
                Edits.Replace(From, To, {});
        if (Tag.IsEnd && Name == NamedName && Tag.Start == NamedEnd)
            GapFrom = Tag.End;
        else if (!NamedStart)
            Gaps.clear();
        NamedName = NamedStart ? Name : QString();
        NamedEnd = NamedStart ? Tag.End : -1;
        int Node = -1;
        bool EndsSpan = false;
        TEngineNesting::TEnded Ended;
        if (Tag.IsEnd) {
            EndsSpan = Open.End(Name);
            Ended = Nesting.End(Name);
        } else {
            Node = Open.Start(Tag, Kind);
            Ended.Flat = Nesting.Start(Tag, Kind);
        }
        const bool Flat = Ended.Flat;
        if (const int Spans = Open.TakeEndedSpans(); Spans > 0)
            Edits.Replace(Tag.Start, Tag.Start, QStringLiteral("</span>").repeated(Spans));
        if (Flat) Edits.Replace(Tag.Start, Tag.End, {});
        if (BlockStart && !Flat && std::exchange(MainEnded, false))
            Page.MainEnd = MarkBlock(Tag, "qbv-main-end");
        // Only a block the engine gets ends a run of text; one left out or hidden joins the text
        // around it.
        if (Tag.IsEnd && Ended.Matched && !Flat && !EndsSpan && !Hidden &&
            IsEngineBlock(Name, Kind))
            Breaks.Reset();
        if (Tag.IsEnd && !Flat && (EndsSpan || (Kind & ekUnknownBlock)))
            Edits.Replace(Tag.Start + 2, Tag.Start + 2 + Name.size(),
                          EndsSpan ? QStringLiteral("span") : QStringLiteral("div"));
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
        const TElementStyle Rules =
            !Hidden && Node >= 0 && !(Kind & ekHead) ? Styles.StyleOf(Node) : TElementStyle();
        const TElementStyle Shows = Hidden ? TElementStyle() : ShowingOf(Tag, Rules);
        if (!Hidden && IsHiddenElement(Tag, Shows)) {
            if (Kind & ekVoid) {
                Edits.Replace(Tag.Start, Tag.End, {});
                continue;
            }
            Hidden = THidden{Name,
                             Tag.Start,
                             Edits.Count(),
                             Page.Links.size(),
                             Page.Images.size(),
                             Kind & ekOptionalEnd ? 0 : 1};
        }
        bool MadeInline = false;
        if (Flat) {
            // its tags are left out, and all that they carry with them
        } else if (!Hidden && IsMadeInline(Name, Kind, Shows)) {
            Open.MakeInline();
            MadeInline = true;
            Edits.Replace(Tag.Start + 1, Tag.Start + 1 + Name.size(), QStringLiteral("span"));
        } else if (!Hidden && (IsEngineBlock(Name, Kind) || Name == QLatin1String("br"))) {
            Breaks.Reset();
        }
        if (!Flat && !MadeInline && (Kind & ekUnknownBlock))
            Edits.Replace(Tag.Start + 1, Tag.Start + 1 + Name.size(), QStringLiteral("div"));
        const TAttr* Style = Tag.Attr("style");
        if (!Hidden && !Flat && !MainSeen &&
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
                    Edits.Replace(At, At, " style=\"" + NoMargins + u'"');
                } else if (Own->ValueStart >= 0) {
                    Edits.Replace(Own->ValueStart, Own->ValueEnd,
                                  QuotedAttribute(NoMargins + "; " + Own->Value));
                }
            }
            QString Background = Style ? BackgroundOf(Style->Value) : QString();
            if (Background.isNull()) Background = Rules.Background;
            if (!Background.isEmpty() && !(Kind & (ekVoid | ekOptionalEnd))) {
                Page.MainBackground = Background;
                Page.MainStart = MarkBlock(Tag, "qbv-main");
                Main = TMain{Name, 1};
            }
        }
        // The rules' declarations come first, so that the element's own attributes, its style
        // among them, win over them, as they do in the text engine.
        if (!Hidden && !Rules.Css.isEmpty()) {
            const qsizetype At = Tag.Start + 1 + Name.size();
            Edits.Replace(At, At, Rules.Attribute);
        }
        if (Style && Style->ValueStart >= 0 && !Styles.Vars().isEmpty() &&
            Style->Value.contains(QLatin1String("var(")))
            Edits.Replace(Style->ValueStart, Style->ValueEnd,
                          QuotedAttribute(ResolveCssVars(Style->Value, Styles.Vars())));
        int MaxWidth = 0;
        if (Name == QLatin1String("img")) {
            // The text engine sizes a picture by its width attribute alone, in pixels: a width
            // in the style, or one in percent, goes there as pixels of the viewer's width. A
            // max-width limits that width, or else the picture's own when it is loaded.
            QString StyleWidth, StyleMaxWidth;
            if (Style)
                ForEachCssDeclaration(ResolveCssVars(Style->Value, Styles.Vars()),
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
                ReadWidth(!StyleMaxWidth.isNull() ? StyleMaxWidth : Rules.MaxWidth);
            if ((Given && Given->Percent) || (Limit && Limit->Percent)) Page.WidthDependent = true;
            int Pixels = PixelsOf(Given, ViewWidth);
            const int LimitPixels = PixelsOf(Limit, ViewWidth);
            if (Pixels >= 0 && LimitPixels >= 0 && Pixels > LimitPixels) {
                const TAttr* Height = Tag.Attr("height");
                const std::optional<TWidth> H = Height ? ReadWidth(Height->Value) : std::nullopt;
                if (H && !H->Percent && Height->ValueStart >= 0 && Pixels > 0)
                    Edits.Replace(
                        Height->ValueStart, Height->ValueEnd,
                        u'"' +
                            QString::number(std::lround(H->Value * LimitPixels / double(Pixels))) +
                            u'"');
                Pixels = LimitPixels;
            }
            if (Pixels < 0 && LimitPixels > 0) MaxWidth = LimitPixels;
            if (Pixels >= 0) {
                const QString Text = QString::number(Pixels);
                if (Width && Width->ValueStart >= 0 && Text != Width->Value)
                    Edits.Replace(Width->ValueStart, Width->ValueEnd, u'"' + Text + u'"');
                else if (!Width)
                    Edits.Replace(Tag.Start + 4, Tag.Start + 4, " width=\"" + Text + u'"');
            }
        }
        if (Name == QLatin1String("a") || Name == QLatin1String("area")) {
            const TAttr* Href = Tag.Attr("href");
            if (!Href || Href->ValueStart < 0) continue;
            const int Index = int(Page.Links.size());
            Page.Links.push_back({Href->Value.trimmed(), Tag.Value("target").trimmed()});
            Edits.Replace(Href->ValueStart, Href->ValueEnd, u'"' + LinkHref(Index) + u'"');
        } else if (Name == QLatin1String("img") || Name == QLatin1String("input")) {
            const TAttr* Src = Tag.Attr("src");
            if (!Src || Src->ValueStart < 0) continue;
            const int Index = int(Page.Images.size());
            Page.Images.append(Src->Value.trimmed());
            Page.MaxWidths.append(MaxWidth);
            Edits.Replace(Src->ValueStart, Src->ValueEnd, u'"' + ImageSrc(Index) + u'"');
        } else if (Name == QLatin1String("body")) {
            Page.LinkColor = Tag.Value("link").trimmed();
            Page.VisitedColor = Tag.Value("vlink").trimmed();
            Page.ActiveColor = Tag.Value("alink").trimmed();
            if (const TAttr* Bg = Tag.Attr("background"); Bg && Bg->ValueStart >= 0) {
                const int Index = int(Page.Images.size());
                Page.Images.append(Bg->Value.trimmed());
                Page.MaxWidths.append(0);
                Edits.Replace(Bg->ValueStart, Bg->ValueEnd, u'"' + ImageSrc(Index) + u'"');
            }
        } else if (Name == QLatin1String("link")) {
            if (IsStyleSheetLink(Tag)) {
                // The sheet's rules apply to what comes after the link, as those of a <style>
                // do; the text engine gets them in the elements' styles, not the link.
                const TAttr* Href = Tag.Attr("href");
                const QString Src = Href ? Href->Value.trimmed() : QString();
                if (Sheets && !Src.isEmpty() && IsScreenSheet(Tag)) {
                    const bool New = !Fetched.contains(Src.toLower());
                    if (const std::optional<QString> Css = Fetch(Src); Css && New)
                        ReadSheet(ReadSheet, *Css, 0);
                }
                Edits.Replace(Tag.Start, Tag.End, {});
            } else if (Tag.End >= 2 && Html[Tag.End - 1] == u'>' && Html[Tag.End - 2] != u'/') {
                // The text engine takes an unclosed <link> in the body as a container and
                // drops the rest of the page.
                Edits.Replace(Tag.End - 1, Tag.End - 1, QStringLiteral("/"));
            }
        } else if (Name == QLatin1String("style")) {
            // The scanner stops where the sheet's text ends; the block goes up to the end of
            // its end tag as the scanner reads that next, so that no tag it reads is lost.
            const qsizetype End = Scanner.Position();
            ReadSheet(ReadSheet, QStringView(Html).mid(Tag.End, End - Tag.End), 0);
            StyleFrom = Tag.Start;
        } else if (Name == QLatin1String("base")) {
            Page.BaseTarget = Tag.Value("target").trimmed();
        } else if (Name == QLatin1String("title") && Page.Title.isEmpty()) {
            Page.Title = RawTextOf(Html, Tag);
        }
    }
    if (StyleFrom >= 0) Edits.Replace(StyleFrom, Html.size(), {});
    if (!RawText) BreakText(PrevEnd, Html.size());
    // The page's end ends an element whose end tag may be left out, when all it opened closed.
    if (Hidden && HasOptionalEnd(Hidden->Name) && Hidden->Depth == 0) EndHidden(Html.size());
    Page.Html = Edits.ApplyTo(Html);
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
