// Small tolerant HTML tag and CSS scanners: enough to find every reference to another page or
// file, the title and the charset declaration, with their places, in pages and style sheets as
// authors write them.
#include "tools/qbcPages.h"

#include <algorithm>

namespace {

bool IsSpace(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

bool IsReferenceAttribute(const QString& Tag, const QString& Attribute) {
    return Attribute == u"href" || Attribute == u"src" || Attribute == u"background" ||
           Attribute == u"lowsrc" || Attribute == u"dynsrc" ||
           (Attribute == u"data" && Tag == u"object");
}

// Line numbers of increasing offsets, counted once.
class TLineCounter {
public:
    explicit TLineCounter(const QString& Text) : FText(Text) {}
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

struct TAttribute {
    QString Name;
    qsizetype Start = 0;
    qsizetype Length = 0;
    QChar Quote;
};

QString Escape(const QString& Value, QChar Quote) {
    QString Out;
    Out.reserve(Value.size());
    for (const QChar C : Value) {
        if (C == u'&')
            Out += QStringLiteral("&amp;");
        else if (C == u'"' && Quote != u'\'')
            Out += QStringLiteral("&quot;");
        else if (C == u'\'' && Quote == u'\'')
            Out += QStringLiteral("&#39;");
        else
            Out += C;
    }
    return Out;
}

qsizetype SkipPast(const QString& Html, qsizetype From, QLatin1String Text) {
    const qsizetype At = Html.indexOf(Text, From, Qt::CaseInsensitive);
    return At < 0 ? Html.size() : At + Text.size();
}

bool IsCssNameCharacter(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_' || C.unicode() >= 0x80;
}

bool IsHexDigit(QChar C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

bool StartsAt(const QString& Text, qsizetype At, qsizetype To, QLatin1String Word) {
    return To - At >= Word.size() &&
           QStringView(Text).mid(At, Word.size()).compare(Word, Qt::CaseInsensitive) == 0;
}

qsizetype SkipCssSpace(const QString& Css, qsizetype At, qsizetype To) {
    while (At < To && IsSpace(Css[At]))
        ++At;
    return At;
}

// The closing quote of the CSS string whose opening quote is at At, or -1 when a line break or
// the end comes first.
qsizetype CssStringEnd(const QString& Css, qsizetype At, qsizetype To) {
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

// A CSS string's or url()'s text with its escapes read: a backslash and up to six hex digits
// (and one blank after them) stand for that character, a backslash before a line break for
// nothing, and before any other character for that character.
QString UnescapeCss(QStringView Text) {
    QString Out;
    Out.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size();) {
        if (Text[I] != u'\\') {
            Out += Text[I++];
            continue;
        }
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
        if (I < Text.size() && Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n')
            I += 2;
        else if (I < Text.size() && IsSpace(Text[I]))
            ++I;
        if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
        Out += QString::fromUcs4(&Code, 1);
    }
    return Out;
}

// Appends the @import and url() references of the CSS text between From and To to Out.
void ScanCss(const QString& Css, qsizetype From, qsizetype To, TLineCounter& Lines,
             const QString& Tag, QList<TPageReference>& Out) {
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
            const qsizetype End = CssStringEnd(Css, I, To);
            I = End < 0 ? I + 1 : End + 1;
        } else if (C == u'\\') {
            I += 2;
        } else if (C == u'@' && StartsAt(Css, I, To, QLatin1String("@import"))) {
            I = SkipCssSpace(Css, I + 7, To);
            // "@import url(...)" is read as any url() next.
            if (I < To && (Css[I] == u'"' || Css[I] == u'\'')) {
                const qsizetype End = CssStringEnd(Css, I, To);
                if (End < 0) continue;
                Add(I + 1, End - I - 1, Css[I], "@import");
                I = End + 1;
            }
        } else if ((C == u'u' || C == u'U') && StartsAt(Css, I, To, QLatin1String("url(")) &&
                   (I == From || !IsCssNameCharacter(Css[I - 1]))) {
            I = SkipCssSpace(Css, I + 4, To);
            if (I < To && (Css[I] == u'"' || Css[I] == u'\'')) {
                const qsizetype End = CssStringEnd(Css, I, To);
                if (End < 0) continue;
                Add(I + 1, End - I - 1, Css[I], "url");
                I = End + 1;
                continue;
            }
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
    if (!Reference.Css)
        return Reference.Quote.isNull() ? u'"' + Escape(Value, u'"') + u'"'
                                        : Escape(Value, Reference.Quote);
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
        if (C == u'\\' || (!Quote.isNull() && C == Quote))
            Out += u'\\' + QString(C);
        else if (C.unicode() < 0x20 || C.unicode() == 0x7F)
            Out += QStringLiteral("\\%1 ").arg(uint(C.unicode()), 0, 16);
        else
            Out += C;
    }
    return Reference.Quote.isNull() && !Quote.isNull() ? Quote + Out + Quote : Out;
}

struct TEdit {
    qsizetype Start;
    qsizetype Length;
    QString Text;
};

// Text with each edit's stretch replaced by its text; an edit inside an earlier one is left out.
QString ApplyEdits(const QString& Text, QList<TEdit> Edits) {
    std::sort(Edits.begin(), Edits.end(),
              [](const TEdit& A, const TEdit& B) { return A.Start < B.Start; });
    QString Out;
    Out.reserve(Text.size() + Text.size() / 8);
    qsizetype At = 0;
    for (const TEdit& Edit : Edits) {
        if (Edit.Start < At) continue;
        Out += QStringView(Text).mid(At, Edit.Start - At);
        Out += Edit.Text;
        At = Edit.Start + Edit.Length;
    }
    Out += QStringView(Text).mid(At);
    return Out;
}

void AddReferenceEdits(const QList<TPageReference>& References, const TReferenceReplacer& Replace,
                       QList<TEdit>& Edits) {
    for (const TPageReference& Reference : References)
        if (const std::optional<QString> Value = Replace(Reference))
            Edits.append({Reference.Start, Reference.Length, WrittenValue(Reference, *Value)});
}

// One tag of a page: a start or end tag with its attributes. Comments, declarations and the
// content of script, style and textarea blocks are passed over.
struct TTag {
    QString Name; // lower case
    bool End = false;
    QList<TAttribute> Attributes;
    qsizetype Start = 0; // of its "<"
    qsizetype Next = 0;  // after its ">"
    // The length of the raw content after a script, style or textarea start tag; -1 otherwise.
    qsizetype RawLength = -1;
};

class TTagReader {
public:
    explicit TTagReader(const QString& Html) : FHtml(Html) {}
    bool Next(TTag& Tag);
    // Goes on reading from At (the end of a text the caller has read itself).
    void SkipTo(qsizetype At) { FAt = std::max(FAt, At); }

private:
    const QString& FHtml;
    qsizetype FAt = 0;
};

bool TTagReader::Next(TTag& Tag) {
    const QString& Html = FHtml;
    const qsizetype N = Html.size();
    while (FAt < N) {
        const qsizetype Lt = Html.indexOf(u'<', FAt);
        if (Lt < 0 || Lt + 1 >= N) break;
        const QChar First = Html[Lt + 1];
        if (QStringView(Html).mid(Lt, 4) == u"<!--") {
            FAt = SkipPast(Html, Lt + 4, QLatin1String("-->"));
            continue;
        }
        if (First == u'!' || First == u'?') {
            FAt = SkipPast(Html, Lt + 1, QLatin1String(">"));
            continue;
        }
        const bool End = First == u'/';
        if (End ? Lt + 2 >= N || !Html[Lt + 2].isLetter() : !First.isLetter()) {
            FAt = End ? SkipPast(Html, Lt + 1, QLatin1String(">")) : Lt + 1;
            continue;
        }
        Tag = TTag();
        Tag.End = End;
        Tag.Start = Lt;
        qsizetype P = Lt + (End ? 2 : 1);
        const qsizetype NameStart = P;
        while (P < N && !IsSpace(Html[P]) && Html[P] != u'>' && Html[P] != u'/')
            ++P;
        Tag.Name = Html.mid(NameStart, P - NameStart).toLower();
        if (End) {
            FAt = Tag.Next = SkipPast(Html, P, QLatin1String(">"));
            return true;
        }
        while (P < N && Html[P] != u'>') {
            if (IsSpace(Html[P]) || Html[P] == u'/') {
                ++P;
                continue;
            }
            const qsizetype AttributeStart = P;
            while (P < N && !IsSpace(Html[P]) && Html[P] != u'=' && Html[P] != u'>' &&
                   Html[P] != u'/')
                ++P;
            TAttribute Attribute;
            Attribute.Name = Html.mid(AttributeStart, P - AttributeStart).toLower();
            qsizetype Q = P;
            while (Q < N && IsSpace(Html[Q]))
                ++Q;
            if (Q < N && Html[Q] == u'=') {
                ++Q;
                while (Q < N && IsSpace(Html[Q]))
                    ++Q;
                if (Q < N && (Html[Q] == u'"' || Html[Q] == u'\'')) {
                    Attribute.Quote = Html[Q];
                    const qsizetype Close = Html.indexOf(Attribute.Quote, Q + 1);
                    Attribute.Start = Q + 1;
                    Attribute.Length = (Close < 0 ? N : Close) - Attribute.Start;
                    P = Close < 0 ? N : Close + 1;
                } else {
                    Attribute.Start = Q;
                    while (Q < N && !IsSpace(Html[Q]) && Html[Q] != u'>')
                        ++Q;
                    Attribute.Length = Q - Attribute.Start;
                    P = Q;
                }
                Tag.Attributes.append(Attribute);
            }
        }
        FAt = Tag.Next = P < N ? P + 1 : N;
        if (Tag.Name == u"script" || Tag.Name == u"style" || Tag.Name == u"textarea") {
            qsizetype RawEnd =
                Html.indexOf(QStringLiteral("</") + Tag.Name, Tag.Next, Qt::CaseInsensitive);
            if (RawEnd < 0) RawEnd = N;
            Tag.RawLength = RawEnd - Tag.Next;
            FAt = RawEnd;
        }
        return true;
    }
    FAt = N;
    return false;
}

QString AttributeValue(const QString& Html, const TAttribute& Attribute) {
    return DecodeCharacterReferences(QStringView(Html).mid(Attribute.Start, Attribute.Length));
}

// An element that holds a generated table of contents: its class list names "toc" or
// "toctree-wrapper".
bool IsContentsClass(const QString& Html, const TTag& Tag) {
    for (const TAttribute& A : Tag.Attributes)
        if (A.Name == u"class")
            for (const QString& Class : AttributeValue(Html, A).split(u' ', Qt::SkipEmptyParts))
                if (Class == u"toc" || Class == u"toctree-wrapper") return true;
    return false;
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
        if (StartsAt(Html, Lt, To, QLatin1String("<br"))) Out += u' ';
        I = QStringView(Html).mid(Lt, 4) == u"<!--" ? SkipPast(Html, Lt + 4, QLatin1String("-->"))
                                                    : SkipPast(Html, Lt + 1, QLatin1String(">"));
    }
    return Out;
}

} // namespace

QString DecodeCharacterReferences(QStringView Text) {
    static const struct {
        const char* Name;
        char16_t Code;
    } Named[] = {{"amp", u'&'},     {"lt", u'<'},      {"gt", u'>'},      {"quot", u'"'},
                 {"apos", u'\''},   {"nbsp", 0x00A0},  {"copy", 0x00A9},  {"reg", 0x00AE},
                 {"trade", 0x2122}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}};
    QString Out;
    Out.reserve(Text.size());
    qsizetype I = 0;
    while (I < Text.size()) {
        const QChar C = Text[I];
        const qsizetype Semicolon = C == u'&' ? Text.indexOf(u';', I + 1) : -1;
        if (Semicolon < 0 || Semicolon - I > 10) {
            Out += C;
            ++I;
            continue;
        }
        const QStringView Body = Text.mid(I + 1, Semicolon - I - 1);
        bool Done = false;
        if (Body.startsWith(u'#')) {
            bool Ok = false;
            const uint Code = Body.startsWith(u"#x", Qt::CaseInsensitive)
                                  ? Body.mid(2).toUInt(&Ok, 16)
                                  : Body.mid(1).toUInt(&Ok, 10);
            if (Ok && Code > 0 && Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF)) {
                const char32_t Wide = Code;
                Out += QString::fromUcs4(&Wide, 1);
                Done = true;
            }
        } else {
            for (const auto& Entity : Named)
                if (Body == QLatin1String(Entity.Name)) {
                    Out += QChar(Entity.Code);
                    Done = true;
                    break;
                }
        }
        if (Done) {
            I = Semicolon + 1;
        } else {
            Out += C;
            ++I;
        }
    }
    return Out;
}

TPageScan ScanPage(const QString& Html) {
    TPageScan Scan;
    TLineCounter Lines(Html);
    TTagReader Reader(Html);
    TTag Tag;
    while (Reader.Next(Tag)) {
        if (Tag.End) continue;
        bool ContentType = false;
        for (const TAttribute& A : Tag.Attributes)
            if (Tag.Name == u"meta" && A.Name == u"http-equiv" &&
                QStringView(Html)
                        .mid(A.Start, A.Length)
                        .trimmed()
                        .compare(u"content-type", Qt::CaseInsensitive) == 0)
                ContentType = true;
        for (const TAttribute& A : Tag.Attributes) {
            TPageReference Reference;
            Reference.Tag = Tag.Name;
            Reference.Attribute = A.Name;
            Reference.Start = A.Start;
            Reference.Length = A.Length;
            Reference.Quote = A.Quote;
            Reference.Line = Lines.At(A.Start);
            if (IsReferenceAttribute(Tag.Name, A.Name)) {
                Reference.Value = AttributeValue(Html, A);
                Scan.References.append(Reference);
            } else if (Tag.Name == u"meta" && A.Name == u"charset") {
                Scan.Charsets.append(Reference);
            } else if (Tag.Name == u"meta" && A.Name == u"content" && ContentType) {
                const QStringView Content = QStringView(Html).mid(A.Start, A.Length);
                const qsizetype At = Content.indexOf(u"charset=", 0, Qt::CaseInsensitive);
                if (At >= 0) {
                    qsizetype End = At + 8;
                    while (End < Content.size() && Content[End] != u';' && !IsSpace(Content[End]))
                        ++End;
                    Reference.Start = A.Start + At + 8;
                    Reference.Length = End - At - 8;
                    Scan.Charsets.append(Reference);
                }
            }
        }

        if (Tag.RawLength >= 0) {
            if (Tag.Name != u"textarea") Scan.RawTexts.append({Tag.Next, Tag.RawLength});
            if (Tag.Name == u"style")
                ScanCss(Html, Tag.Next, Tag.Next + Tag.RawLength, Lines, Tag.Name, Scan.References);
        } else if (Tag.Name == u"title" && Scan.Title.isEmpty()) {
            qsizetype End = Html.indexOf(QLatin1String("</title"), Tag.Next, Qt::CaseInsensitive);
            if (End < 0) End = Html.size();
            Scan.Title = DecodeCharacterReferences(QStringView(Html).mid(Tag.Next, End - Tag.Next))
                             .simplified();
            Scan.TitleLine = Lines.At(Tag.Next);
            Reader.SkipTo(End);
        }
    }
    return Scan;
}

QList<TContentsLink> ScanContentsLinks(const QString& Html, TContentsRegion Region) {
    QList<TContentsLink> Links;
    TLineCounter Lines(Html);
    TTagReader Reader(Html);
    TTag Tag;
    // The lists are counted over the whole page; a region is entered at its element and left
    // at that element's own end tag, found by counting the elements of its name inside it.
    const bool WholePage = Region == TContentsRegion::BodyLists;
    bool InRegion = WholePage;
    QString RegionTag;
    int RegionNesting = 0;
    int Depth = 0;
    // The link whose text is being read, while Reading; a plain value rather than an optional,
    // whose moved-in strings GCC's optimiser takes for uninitialised.
    TContentsLink Open;
    bool Reading = false;
    const auto CloseLink = [&](qsizetype At) {
        if (!Reading) return;
        Open.Caption =
            DecodeCharacterReferences(TextWithoutTags(Html, Open.TextStart, At)).simplified();
        Links.append(Open);
        Reading = false;
    };
    while (Reader.Next(Tag)) {
        const bool IsList = Tag.Name == u"ul" || Tag.Name == u"ol" || Tag.Name == u"dl";
        if (!InRegion) {
            if (!Tag.End && (Region == TContentsRegion::Nav ? Tag.Name == u"nav"
                                                            : IsContentsClass(Html, Tag))) {
                InRegion = true;
                RegionTag = Tag.Name;
                RegionNesting = 0;
                Depth = 0;
            }
            continue;
        }
        if (Tag.Name == u"a") CloseLink(Tag.Start);
        if (Tag.End) {
            if (IsList && Depth > 0) --Depth;
            if (!WholePage && Tag.Name == RegionTag && RegionNesting-- == 0) {
                CloseLink(Tag.Start);
                InRegion = false;
            }
            continue;
        }
        if (Tag.Name == RegionTag) ++RegionNesting;
        if (IsList) ++Depth;
        if (Tag.Name != u"a" || (WholePage && Depth == 0)) continue;
        for (const TAttribute& A : Tag.Attributes)
            if (A.Name == u"href") {
                Open =
                    TContentsLink{AttributeValue(Html, A), {}, Depth, Lines.At(A.Start), Tag.Next};
                Reading = true;
            }
    }
    CloseLink(Html.size());
    return Links;
}

QList<TPageReference> ScanStyleSheet(const QString& Css) {
    QList<TPageReference> References;
    TLineCounter Lines(Css);
    ScanCss(Css, 0, Css.size(), Lines, QString(), References);
    return References;
}

QString RewritePage(const QString& Html, const TPageScan& Scan, const TReferenceReplacer& Replace,
                    const QString& Charset) {
    QList<TEdit> Edits;
    AddReferenceEdits(Scan.References, Replace, Edits);
    if (!Charset.isEmpty())
        for (const TPageReference& Declaration : Scan.Charsets)
            Edits.append({Declaration.Start, Declaration.Length, Charset});
    return ApplyEdits(Html, Edits);
}

QString RewriteStyleSheet(const QString& Css, const QList<TPageReference>& References,
                          const TReferenceReplacer& Replace) {
    QList<TEdit> Edits;
    AddReferenceEdits(References, Replace, Edits);
    return ApplyEdits(Css, Edits);
}
