// A small tolerant HTML tag scanner: enough to find every reference to another page or file,
// the title and the charset declaration, with their places, in pages as authors write them.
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
    const qsizetype N = Html.size();
    qsizetype I = 0;
    while (I < N) {
        const qsizetype Lt = Html.indexOf(u'<', I);
        if (Lt < 0 || Lt + 1 >= N) break;
        const QChar Next = Html[Lt + 1];
        if (QStringView(Html).mid(Lt, 4) == u"<!--") {
            I = SkipPast(Html, Lt + 4, QLatin1String("-->"));
            continue;
        }
        if (Next == u'!' || Next == u'?' || Next == u'/') {
            I = SkipPast(Html, Lt + 1, QLatin1String(">"));
            continue;
        }
        if (!Next.isLetter()) {
            I = Lt + 1;
            continue;
        }
        qsizetype P = Lt + 1;
        while (P < N && !IsSpace(Html[P]) && Html[P] != u'>' && Html[P] != u'/')
            ++P;
        const QString Tag = Html.mid(Lt + 1, P - Lt - 1).toLower();

        QList<TAttribute> Attributes;
        while (P < N && Html[P] != u'>') {
            if (IsSpace(Html[P]) || Html[P] == u'/') {
                ++P;
                continue;
            }
            const qsizetype NameStart = P;
            while (P < N && !IsSpace(Html[P]) && Html[P] != u'=' && Html[P] != u'>' &&
                   Html[P] != u'/')
                ++P;
            TAttribute Attribute;
            Attribute.Name = Html.mid(NameStart, P - NameStart).toLower();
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
                Attributes.append(Attribute);
            }
        }
        I = P < N ? P + 1 : N;

        bool ContentType = false;
        for (const TAttribute& A : Attributes)
            if (Tag == u"meta" && A.Name == u"http-equiv" &&
                QStringView(Html)
                        .mid(A.Start, A.Length)
                        .trimmed()
                        .compare(u"content-type", Qt::CaseInsensitive) == 0)
                ContentType = true;
        for (const TAttribute& A : Attributes) {
            TPageReference Reference;
            Reference.Tag = Tag;
            Reference.Attribute = A.Name;
            Reference.Start = A.Start;
            Reference.Length = A.Length;
            Reference.Quote = A.Quote;
            Reference.Line = Lines.At(A.Start);
            if (IsReferenceAttribute(Tag, A.Name)) {
                Reference.Value =
                    DecodeCharacterReferences(QStringView(Html).mid(A.Start, A.Length));
                Scan.References.append(Reference);
            } else if (Tag == u"meta" && A.Name == u"charset") {
                Scan.Charsets.append(Reference);
            } else if (Tag == u"meta" && A.Name == u"content" && ContentType) {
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

        if (Tag == u"script" || Tag == u"style" || Tag == u"textarea") {
            qsizetype End = Html.indexOf(QStringLiteral("</") + Tag, I, Qt::CaseInsensitive);
            if (End < 0) End = N;
            if (Tag != u"textarea") Scan.RawTexts.append({I, End - I});
            I = End;
        } else if (Tag == u"title" && Scan.Title.isEmpty()) {
            qsizetype End = Html.indexOf(QLatin1String("</title"), I, Qt::CaseInsensitive);
            if (End < 0) End = N;
            Scan.Title = DecodeCharacterReferences(QStringView(Html).mid(I, End - I)).simplified();
            Scan.TitleLine = Lines.At(I);
            I = End;
        }
    }
    return Scan;
}

QString RewritePage(const QString& Html, const TPageScan& Scan,
                    const std::function<std::optional<QString>(const TPageReference&)>& Replace,
                    const QString& Charset) {
    struct TEdit {
        qsizetype Start;
        qsizetype Length;
        QString Text;
    };
    QList<TEdit> Edits;
    for (const TPageReference& Reference : Scan.References) {
        const std::optional<QString> Value = Replace(Reference);
        if (!Value) continue;
        if (Reference.Quote.isNull())
            Edits.append({Reference.Start, Reference.Length, u'"' + Escape(*Value, u'"') + u'"'});
        else
            Edits.append({Reference.Start, Reference.Length, Escape(*Value, Reference.Quote)});
    }
    if (!Charset.isEmpty())
        for (const TPageReference& Declaration : Scan.Charsets)
            Edits.append({Declaration.Start, Declaration.Length, Charset});
    std::sort(Edits.begin(), Edits.end(),
              [](const TEdit& A, const TEdit& B) { return A.Start < B.Start; });
    QString Out;
    Out.reserve(Html.size() + Html.size() / 8);
    qsizetype At = 0;
    for (const TEdit& Edit : Edits) {
        if (Edit.Start < At) continue;
        Out += QStringView(Html).mid(At, Edit.Start - At);
        Out += Edit.Text;
        At = Edit.Start + Edit.Length;
    }
    Out += QStringView(Html).mid(At);
    return Out;
}
