// Every reference to another page or file, the title and the charset declaration, with their
// places, in pages and style sheets as authors write them, read with the markup room's scanners.
#include "tools/qbcPages.h"

#include "markup/CssText.h"
#include "markup/EditList.h"
#include "markup/Entities.h"
#include "markup/TagScanner.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Covers the blanks that HTML and CSS have in common. A non-breaking space is not among them, so
// it stays part of a value.
bool IsSpace(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

// Compares case-sensitively, so both names must arrive in lower case. "data" counts only on an
// object element.
bool IsReferenceAttribute(const QString& Tag, const QString& Attribute) {
    return Attribute == u"href" || Attribute == u"src" || Attribute == u"background" ||
           Attribute == u"lowsrc" || Attribute == u"dynsrc" ||
           (Attribute == u"data" && Tag == u"object");
}

// Line numbers of increasing offsets, counted once.
class TLineCounter {
public:
    // Keeps a reference to the text, which must therefore outlive the counter.
    explicit TLineCounter(const QString& Text) : FText(Text) {}
    // Moves forward only: in "a\nb\nc", At(2) gives 2 and At(4) gives 3, but a later At(0) would
    // still give 3. Callers must therefore ask in source order.
    int At(qsizetype Offset) {
        for (; FPosition < Offset && FPosition < FText.size(); ++FPosition)
            if (FText[FPosition] == u'\n') ++FLine;
        return FLine;
    }

private:
    const QString& FText;
    qsizetype FPosition = 0;
    int FLine = 1;
};

// Without a match the result is the end of the text, so a caller's loop over the text stops
// instead of starting again.
qsizetype SkipPast(const QString& Html, qsizetype From, QLatin1String Text) {
    const qsizetype At = Html.indexOf(Text, From, Qt::CaseInsensitive);
    return At < 0 ? Html.size() : At + Text.size();
}

// The whole word must fit before To, so a match never reaches past the end of a style block into
// the page behind it.
bool StartsAt(const QString& Text, qsizetype At, qsizetype To, QLatin1String Word) {
    return To - At >= Word.size() &&
           QStringView(Text).mid(At, Word.size()).compare(Word, Qt::CaseInsensitive) == 0;
}

qsizetype SkipCssSpace(const QString& Css, qsizetype At, qsizetype To) {
    while (At < To && IsSpace(Css[At]))
        ++At;
    return At;
}

// Appends the @import and url() references of the CSS text between From and To to Out.
void ScanCss(const QString& Css, qsizetype From, qsizetype To, TLineCounter& Lines,
             const QString& Tag, QList<TPageReference>& Out) {
    // Start and Length are offsets into the whole text passed in, even for a style block inside a
    // page, so edits can use them directly. Length measures the source text, which may be longer
    // than Value once escapes are resolved.
    const auto Add = [&](qsizetype Start, qsizetype Length, QChar Quote, const char* Kind) {
        TPageReference Reference;
        Reference.Tag = Tag;
        Reference.Attribute = QLatin1String(Kind);
        Reference.Value = UnescapeCss(QStringView(Css).mid(Start, Length));
        Reference.Start = Start;
        Reference.Length = Length;
        Reference.Quote = Quote;
        Reference.Line = Lines.At(Start);
        Reference.Css = true;
        Out.append(Reference);
    };
    qsizetype I = From;
    while (I < To) {
        const QChar C = Css[I];
        if (C == u'/' && I + 1 < To && Css[I + 1] == u'*') {
            const qsizetype End = Css.indexOf(QLatin1String("*/"), I + 2);
            I = End < 0 ? To : End + 2;
        } else if (C == u'"' || C == u'\'') {
            // Strings are skipped whole, so that a "url(" inside one is not taken for a reference.
            // If the string has no end, only its quote is skipped and scanning goes on behind it.
            const qsizetype End = CssStringEnd(Css, I, To);
            I = End < 0 ? I + 1 : End + 1;
        } else if (C == u'\\') {
            // The escaped character is skipped too, otherwise an escaped quote would open a
            // string.
            I += 2;
        } else if (C == u'@' && StartsAt(Css, I, To, QLatin1String("@import"))) {
            I = SkipCssSpace(Css, I + 7, To);
            // "@import url(...)" is read as any url() next.
            if (I < To && (Css[I] == u'"' || Css[I] == u'\'')) {
                const qsizetype End = CssStringEnd(Css, I, To);
                if (End < 0) continue;
                // The quotes stay outside the recorded range: for @import "a.css" at offset 0 the
                // quotes are at 8 and 14, giving Start 9 and Length 5.
                Add(I + 1, End - I - 1, Css[I], "@import");
                I = End + 1;
            }
        } else if ((C == u'u' || C == u'U') && StartsAt(Css, I, To, QLatin1String("url(")) &&
                   (I == From || !IsCssNameCharacter(Css[I - 1]))) {
            // The check before this made sure that "url" is not the tail of a longer name such as
            // "myurl(".
            I = SkipCssSpace(Css, I + 4, To);
            if (I < To && (Css[I] == u'"' || Css[I] == u'\'')) {
                const qsizetype End = CssStringEnd(Css, I, To);
                if (End < 0) continue;
                Add(I + 1, End - I - 1, Css[I], "url");
                I = End + 1;
                continue;
            }
            // An unquoted address ends at a blank or the closing bracket. An escape takes two
            // characters, which can carry End past To, hence the clamp below.
            qsizetype End = I;
            while (End < To && Css[End] != u')' && !IsSpace(Css[End]))
                End += Css[End] == u'\\' ? 2 : 1;
            End = std::min(End, To);
            Add(I, End - I, QChar(), "url");
            I = End;
        } else {
            ++I;
        }
    }
}

// A value as it is written back in place of a reference's source text.
QString WrittenValue(const TPageReference& Reference, const QString& Value) {
    // A quoted attribute keeps the quotes that stand outside its range, so the value is only
    // escaped for that quote. An unquoted one has none in the source and must go through
    // QuotedAttribute.
    if (!Reference.Css)
        return Reference.Quote.isNull() ? QuotedAttribute(Value)
                                        : EscapeAttribute(Value, Reference.Quote);
    // An unquoted url() cannot hold blanks, quotes or brackets; such a name is quoted instead.
    QChar Quote = Reference.Quote;
    if (Quote.isNull())
        for (const QChar C : Value)
            if (IsSpace(C) || C == u'"' || C == u'\'' || C == u'(' || C == u')' || C == u'\\' ||
                C.unicode() < 0x20 || C.unicode() == 0x7F)
                Quote = u'"';
    QString Out;
    Out.reserve(Value.size() + 2);
    for (const QChar C : Value) {
        // The blank after the hex digits ends the escape: a tab becomes "\9 ", and a digit that
        // follows it is not read as part of the number.
        if (C == u'\\' || (!Quote.isNull() && C == Quote))
            Out += u'\\' + QString(C);
        else if (C.unicode() < 0x20 || C.unicode() == 0x7F)
            Out += QStringLiteral("\\%1 ").arg(uint(C.unicode()), 0, 16);
        else
            Out += C;
    }
    // Quotes are added only where the source had none: "a b.png" put into url(x) gives url("a
    // b.png"), while a quoted reference still has its own around the range.
    return Reference.Quote.isNull() && !Quote.isNull() ? Quote + Out + Quote : Out;
}

void AddReferenceEdits(const QList<TPageReference>& References, const TReferenceReplacer& Replace,
                       TEditList& Edits) {
    // When Replace returns nothing, no edit is made and the source text stays exactly as written.
    // An empty string is a value and does replace it.
    for (const TPageReference& Reference : References)
        if (const std::optional<QString> Value = Replace(Reference))
            Edits.Replace(Reference.Start, Reference.Start + Reference.Length,
                          WrittenValue(Reference, *Value));
}

// An element that holds a generated table of contents: its class list names "toc" or
// "toctree-wrapper".
bool IsContentsClass(const TTag& Tag) {
    // Whole class names are compared, so "toctitle" does not match.
    for (const QString& Class : Tag.Value("class").split(u' ', Qt::SkipEmptyParts))
        if (Class == u"toc" || Class == u"toctree-wrapper") return true;
    return false;
}

// Narrower than IsContentsClass: a "toctree-wrapper" element opens a region, but its links are not
// marked as standing in a section table.
bool IsSectionTableClass(const TTag& Tag) {
    const QStringList Classes = Tag.Value("class").split(u' ', Qt::SkipEmptyParts);
    return Classes.contains(QStringLiteral("toc"));
}

// The text between From and To with its tags (and comments) left out; a line break counts as a
// blank, other tags as nothing, since a word may be set in several.
QString TextWithoutTags(const QString& Html, qsizetype From, qsizetype To) {
    QString Out;
    qsizetype I = From;
    while (I < To) {
        const qsizetype Lt = Html.indexOf(u'<', I);
        if (Lt < 0 || Lt >= To) {
            Out += QStringView(Html).mid(I, To - I);
            break;
        }
        Out += QStringView(Html).mid(I, Lt - I);
        // "One<br>Two<b>x</b>" gives "One Twox".
        if (StartsAt(Html, Lt, To, QLatin1String("<br"))) Out += u' ';
        // Comments are told apart first because they may contain ">", which would otherwise end
        // them too early.
        I = QStringView(Html).mid(Lt, 4) == u"<!--" ? SkipPast(Html, Lt + 4, QLatin1String("-->"))
                                                    : SkipPast(Html, Lt + 1, QLatin1String(">"));
    }
    return Out;
}

// The encoding pseudo-attribute of an XML declaration, which stands first in the page (after a
// byte-order mark at most) and ends at its "?>".
std::optional<TPageReference> ReadPrologEncoding(const QString& Html) {
    // "[^>]*?" keeps the search inside the declaration and "\1" demands the same quote at both
    // ends. In <?xml version="1.0" encoding="utf-8"?> group 2 starts at 30 and is 5 long.
    static const QRegularExpression Prolog(
        QStringLiteral("^\\x{FEFF}?<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([^\"'<>]*)\\1"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = Prolog.match(Html);
    if (!Match.hasMatch()) return std::nullopt;
    TPageReference Encoding;
    Encoding.Tag = QStringLiteral("?xml");
    Encoding.Attribute = QStringLiteral("encoding");
    Encoding.Value = Match.captured(2);
    Encoding.Start = Match.capturedStart(2);
    Encoding.Length = Match.capturedLength(2);
    Encoding.Quote = Match.captured(1).front();
    Encoding.Line = int(QStringView(Html).left(Encoding.Start).count(u'\n')) + 1;
    return Encoding;
}

} // namespace

TPageScan ScanPage(const QString& Html) {
    TPageScan Scan;
    Scan.PrologEncoding = ReadPrologEncoding(Html);
    TLineCounter Lines(Html);
    TTagScanner Scanner(Html);
    TTag Tag;
    while (Scanner.Next(Tag)) {
        if (Tag.IsEnd) continue;
        // Settled before the attributes are walked, since http-equiv may be written after content
        // in the same tag.
        const bool ContentType =
            Tag.Name == u"meta" &&
            Tag.Value("http-equiv").trimmed().compare(u"content-type", Qt::CaseInsensitive) == 0;
        for (const TAttr& A : Tag.Attrs) {
            // An attribute without a value has no source text that could be replaced.
            if (!A.HasValue()) continue;
            TPageReference Reference;
            Reference.Tag = Tag.Name;
            Reference.Attribute = A.Name;
            Reference.Start = A.TextStart();
            Reference.Length = A.TextLength(Html);
            Reference.Quote = A.Quote;
            Reference.Line = Lines.At(Reference.Start);
            if (IsReferenceAttribute(Tag.Name, A.Name)) {
                Reference.Value = A.Value;
                Scan.References.append(Reference);
            } else if (Tag.Name == u"meta" && A.Name == u"charset") {
                // Value stays empty for charset declarations; only their place is recorded.
                Scan.Charsets.append(Reference);
            } else if (Tag.Name == u"meta" && A.Name == u"content" && ContentType) {
                // Reads the raw source rather than the decoded A.Value, so that positions found in
                // it are still source offsets.
                const QStringView Content =
                    QStringView(Html).mid(Reference.Start, Reference.Length);
                const qsizetype At = Content.indexOf(u"charset=", 0, Qt::CaseInsensitive);
                if (At >= 0) {
                    qsizetype End = At + 8;
                    while (End < Content.size() && Content[End] != u';' && !IsSpace(Content[End]))
                        ++End;
                    // Narrows the range to the charset name alone: in "text/html; charset=utf-8"
                    // At is 11 and End is 24, so Start moves by 19 and Length is 5.
                    Reference.Start += At + 8;
                    Reference.Length = End - At - 8;
                    Scan.Charsets.append(Reference);
                }
            }
        }

        if (Tag.RawEnd < 0) continue;
        if (Tag.Name == u"title") {
            // The first title that is not empty wins.
            if (Scan.Title.isEmpty()) {
                Scan.Title = RawTextOf(Html, Tag);
                Scan.TitleLine = Lines.At(Tag.End);
            }
        } else if (Tag.Name != u"textarea") {
            // Title and textarea are kept out because character references are decoded in them,
            // unlike in script and style.
            Scan.RawTexts.append({Tag.End, Tag.RawEnd - Tag.End});
            if (Tag.Name == u"style")
                ScanCss(Html, Tag.End, Tag.RawEnd, Lines, Tag.Name, Scan.References);
        }
    }
    return Scan;
}

QList<TContentsLink> ScanContentsLinks(const QString& Html, TContentsRegion Region) {
    QList<TContentsLink> Links;
    TLineCounter Lines(Html);
    TTagScanner Scanner(Html);
    TTag Tag;
    // The lists (or tables) are counted over the whole page; a region is entered at its element and
    // left at that element's own end tag, found by counting the elements of its name inside it.
    const bool WholePage =
        Region == TContentsRegion::BodyLists || Region == TContentsRegion::BodyTables;
    // For the whole-page kinds the scan starts inside the region and never leaves it, and
    // RegionTag stays empty.
    bool InRegion = WholePage;
    QString RegionTag;
    int RegionNesting = 0;
    bool SectionTable = false;
    int Depth = 0;
    // The link whose text is being read, while Reading; a plain value rather than an optional,
    // whose moved-in strings GCC's optimiser takes for uninitialised.
    TContentsLink Open;
    bool Reading = false;
    // Runs at the next "a" tag, opening or closing, at the region's end and at the end of the
    // page, so a link without its end tag still gets a caption.
    const auto CloseLink = [&](qsizetype At) {
        if (!Reading) return;
        Open.Caption = DecodeEntities(TextWithoutTags(Html, Open.TextStart, At)).simplified();
        Links.append(Open);
        Reading = false;
    };
    while (Scanner.Next(Tag)) {
        const bool IsList = Region == TContentsRegion::BodyTables
                                ? Tag.Name == u"table"
                                : Tag.Name == u"ul" || Tag.Name == u"ol" || Tag.Name == u"dl";
        if (!InRegion) {
            const bool Enters = Region == TContentsRegion::Nav ? Tag.Name == u"nav"
                                : Region == TContentsRegion::FirstDefinitionList
                                    ? Tag.Name == u"dl"
                                    : IsContentsClass(Tag);
            if (!Tag.IsEnd && Enters) {
                InRegion = true;
                SectionTable =
                    Region == TContentsRegion::FirstDefinitionList ||
                    (Region == TContentsRegion::ContentsClass && IsSectionTableClass(Tag));
                RegionTag = Tag.Name;
                RegionNesting = 0;
                Depth = 0;
            }
            // The entering tag itself is not counted: links directly in a <ul class="toc"> have
            // depth 0, while those in a list inside a <nav> have depth 1.
            continue;
        }
        if (Tag.Name == u"a") CloseLink(Tag.Start);
        if (Tag.IsEnd) {
            // The guard absorbs stray end tags, and also the region's own end tag when the region
            // is itself a list.
            if (IsList && Depth > 0) --Depth;
            // In <div class="toc"><div></div></div> the inner div raises the count to 1. The first
            // end tag finds 1 and lowers it, the second finds 0 and leaves the region.
            if (!WholePage && Tag.Name == RegionTag && RegionNesting-- == 0) {
                // Must come before the test of Links below, so that a link still open counts as
                // found.
                CloseLink(Tag.Start);
                InRegion = false;
                // Only the first definition list that holds a link is one.
                if (Region == TContentsRegion::FirstDefinitionList && !Links.isEmpty()) break;
            }
            continue;
        }
        if (Tag.Name == RegionTag) ++RegionNesting;
        if (IsList) ++Depth;
        if (Tag.Name != u"a" || (WholePage && Depth == 0)) continue;
        // An "a" without an href value is no link and gets no entry, though it has already closed
        // the one before it.
        if (const TAttr* Href = Tag.Attr("href"); Href && Href->HasValue()) {
            Open = TContentsLink{Href->Value, {},          Depth, Lines.At(Href->TextStart()),
                                 Tag.End,     SectionTable};
            Reading = true;
        }
    }
    // A link still open at the end of the page takes all the remaining text as its caption.
    CloseLink(Html.size());
    return Links;
}

QList<TPageReference> ScanStyleSheet(const QString& Css) {
    QList<TPageReference> References;
    TLineCounter Lines(Css);
    ScanCss(Css, 0, Css.size(), Lines, QString(), References);
    return References;
}

// Scan must come from ScanPage on this same Html, since every edit is placed by its offsets.
// Charset is inserted as it stands, without quoting or escaping, so it must be a plain name that
// fits inside the existing value.
QString RewritePage(const QString& Html, const TPageScan& Scan, const TReferenceReplacer& Replace,
                    const QString& Charset) {
    TEditList Edits;
    AddReferenceEdits(Scan.References, Replace, Edits);
    if (!Charset.isEmpty()) {
        for (const TPageReference& Declaration : Scan.Charsets)
            Edits.Replace(Declaration.Start, Declaration.Start + Declaration.Length, Charset);
        if (const std::optional<TPageReference>& Encoding = Scan.PrologEncoding)
            Edits.Replace(Encoding->Start, Encoding->Start + Encoding->Length, Charset);
    }
    return Edits.ApplyTo(Html);
}

// References must come from ScanStyleSheet on this same Css, or the offsets would point at other
// text.
QString RewriteStyleSheet(const QString& Css, const QList<TPageReference>& References,
                          const TReferenceReplacer& Replace) {
    TEditList Edits;
    AddReferenceEdits(References, Replace, Edits);
    return Edits.ApplyTo(Css);
}
