// The tag scanner: tags, their attributes with their places, comments and raw text.
#include "markup/TagScanner.h"

#include "markup/Entities.h"

#include <utility>

// Walks page text from one "<" to the next and fills a tag record with name, attributes and
// offsets into that text. Each Next call resumes at FPos, has ReadAttrs consume the rest of a tag,
// and for a raw-text element moves FPos on to where RawTextEnd stops, so markup inside a script is
// not reported. The scanner keeps only a reference to the text, which must outlive it and stay
// unchanged between calls.
bool IsTagNameChar(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_' || C == u':' || C == u'.';
}

bool IsRawTextElement(const QString& Name) {
    return Name == QLatin1String("script") || Name == QLatin1String("style") ||
           Name == QLatin1String("textarea") || Name == QLatin1String("title");
}

qsizetype RawTextEnd(const QString& Text, qsizetype From, const QString& Name) {
    const QString Close = QStringLiteral("</") + Name;
    for (qsizetype E = Text.indexOf(Close, From, Qt::CaseInsensitive); E >= 0;
         E = Text.indexOf(Close, E + Close.size(), Qt::CaseInsensitive)) {
        // For "style", the match in "</stylex>" is followed by "x", so the search goes on behind
        // it.
        const qsizetype After = E + Close.size();
        if (After >= Text.size() || !IsTagNameChar(Text[After])) return E;
    }
    return Text.size();
}

QString CollapseBlanks(QStringView Text) {
    QString Out;
    Out.reserve(Text.size());
    bool Blank = false;
    for (const QChar C : Text) {
        if (C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f') {
            // A blank is only remembered here and written before the next character, which drops
            // leading and trailing runs.
            Blank = !Out.isEmpty();
            continue;
        }
        if (std::exchange(Blank, false)) Out += u' ';
        Out += C;
    }
    return Out;
}

QString RawTextOf(const QString& Html, const TTag& Tag) {
    const qsizetype End = Tag.RawEnd < 0 ? Tag.End : Tag.RawEnd;
    // Decoding comes first, so blanks that come from character references collapse too.
    return CollapseBlanks(DecodeEntities(QStringView(Html).mid(Tag.End, End - Tag.End)));
}

bool TTagScanner::Next(TTag& Tag) {
    const qsizetype N = FText.size();
    while (FPos < N) {
        const qsizetype Lt = FText.indexOf(u'<', FPos);
        if (Lt < 0 || Lt + 1 >= N) {
            FPos = N;
            return false;
        }
        // Moving past this "<" first lets each later continue make progress.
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
        // In "a < b" a space follows the "<", so it is passed over as text.
        if (P >= N || !FText[P].isLetter()) continue;
        Tag = TTag();
        Tag.Start = Lt;
        Tag.IsEnd = IsEnd;
        const qsizetype NameStart = P;
        while (P < N && IsTagNameChar(FText[P]))
            ++P;
        Tag.Name = FText.mid(NameStart, P - NameStart).toLower();
        P = ReadAttrs(P, Tag);
        Tag.End = P;
        FPos = P;
        // The next call starts at the element's end tag and reports it as a tag of its own. The
        // comparison relies on the name being in lower case.
        if (!IsEnd && IsRawTextElement(Tag.Name))
            FPos = Tag.RawEnd = RawTextEnd(FText, FPos, Tag.Name);
        return true;
    }
    return false;
}

qsizetype TTagScanner::ReadAttrs(qsizetype P, TTag& Tag) const {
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
        // Q looks ahead for "=", so without one P stays at the name's end and the next word
        // becomes its own attribute.
        qsizetype Q = P;
        while (Q < N && FText[Q].isSpace())
            ++Q;
        if (Q < N && FText[Q] == u'=') {
            ++Q;
            while (Q < N && FText[Q].isSpace())
                ++Q;
            // The range includes the quotes, the value does not: if a="x" starts at offset 0,
            // ValueStart is 2, ValueEnd is 5 and Value is x.
            A.ValueStart = Q;
            if (Q < N && (FText[Q] == u'"' || FText[Q] == u'\'')) {
                A.Quote = FText[Q];
                const qsizetype E = FText.indexOf(A.Quote, Q + 1);
                const qsizetype End = E < 0 ? N : E;
                A.Value = DecodeEntities(QStringView(FText).mid(Q + 1, End - Q - 1),
                                         TEntityContext::Attribute);
                // An unclosed quote takes the rest of the text as its value.
                Q = E < 0 ? N : E + 1;
            } else {
                const qsizetype S = Q;
                // A slash does not end an unquoted value: href=x/> gives "x/".
                while (Q < N && !FText[Q].isSpace() && FText[Q] != u'>')
                    ++Q;
                A.Value =
                    DecodeEntities(QStringView(FText).mid(S, Q - S), TEntityContext::Attribute);
            }
            A.ValueEnd = Q;
            P = Q;
        }
        Tag.Attrs.push_back(std::move(A));
    }
    return N;
}
