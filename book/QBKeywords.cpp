// The keyword lines, their TAB rules, the pane's main and sub-keyword list, and the line writer.
#include "book/QBKeywords.h"

#include "book/QBTable.h"
#include "components/CodePage.h"

QList<QByteArray> ReadKeywordLines(const QByteArray& Entry) {
    return SplitTextLines(Entry);
}

// The decoded texts keep the order of the byte lines, so an index into this list names the same
// line as one into the byte list.
QStringList ReadKeywordLines(const QByteArray& Entry, int Charset) {
    TBookTextDecoder Decoder(Charset);
    QStringList Texts;
    const QList<QByteArrayView> Lines = SplitTextLineViews(Entry);
    Texts.reserve(Lines.size());
    // fromRawData wraps the bytes of Entry without copying them, so Entry must stay alive and
    // unchanged while the loop runs.
    for (const QByteArrayView Line : Lines)
        Texts.append(Decoder.Decode(QByteArray::fromRawData(Line.data(), Line.size())));
    return Texts;
}

namespace {

// The cast through value_type lets one body search for a char in bytes and for a QChar in decoded
// text. A TAB at index 0 gives an empty result, the same as no TAB.
template <class TText> TText BeforeFirstTab(const TText& Line) {
    const qsizetype Tab = Line.indexOf(typename TText::value_type(u'\t'));
    return Tab < 0 ? TText() : Line.left(Tab);
}

template <class TText> TText AfterFirstTab(const TText& Line) {
    const qsizetype Tab = Line.indexOf(typename TText::value_type(u'\t'));
    return Tab < 0 ? TText() : Line.mid(Tab + 1);
}

} // namespace

QByteArray KeywordOfLine(const QByteArray& Line) {
    return BeforeFirstTab(Line);
}

QByteArray TopicsOfLine(const QByteArray& Line) {
    return AfterFirstTab(Line);
}

QString KeywordOfLine(const QString& Line) {
    return BeforeFirstTab(Line);
}

QString TopicsOfLine(const QString& Line) {
    return AfterFirstTab(Line);
}

// For "a\tb\tc" the names are "a" and "b", and Untaken receives "c". When the text ends in a TAB,
// Untaken is set to empty, so an old value never survives the call.
QList<QByteArray> SplitTopics(const QByteArray& Topics, QByteArray* Untaken) {
    QList<QByteArray> Names;
    qsizetype Start = 0;
    for (qsizetype Tab = Topics.indexOf('\t'); Tab >= 0; Tab = Topics.indexOf('\t', Start)) {
        Names.append(Topics.mid(Start, Tab - Start));
        Start = Tab + 1;
    }
    if (Untaken) *Untaken = Topics.mid(Start);
    return Names;
}

QByteArray TrimKeyword(const QByteArray& Text) {
    qsizetype Begin = 0, End = Text.size();
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
    // trim accented letters.
    while (Begin < End && uint8_t(Text[Begin]) <= ' ')
        ++Begin;
    while (End > Begin && uint8_t(Text[End - 1]) <= ' ')
        --End;
    return Text.mid(Begin, End - Begin);
}

namespace {

uint32_t CodeOf(char C) {
    return uint8_t(C);
}
uint32_t CodeOf(QChar C) {
    return C.unicode();
}

// The part [Begin, End) of a line without its leading and trailing spaces and control
// characters, as TrimKeyword trims.
template <class TView> TView Trimmed(TView Line, qsizetype Begin, qsizetype End) {
    // The result is a slice of Line even when nothing is left, so its data pointer still gives a
    // position within the line.
    while (Begin < End && CodeOf(Line[Begin]) <= ' ')
        ++Begin;
    while (End > Begin && CodeOf(Line[End - 1]) <= ' ')
        --End;
    return Line.sliced(Begin, End - Begin);
}

template <class TView, class TLines> QList<TKeywordSpan> SpansOf(const TLines& Lines) {
    QList<TKeywordSpan> Spans;
    Spans.reserve(Lines.size());
    // It views the text of Lines, which must outlive the loop; it carries over lines that give no
    // item.
    TView Main; // M, a part of an earlier line
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const TView Line(Lines[I]);
        // The offset is the distance between the two data pointers, so Part must be a slice of
        // this very Line.
        const auto Span = [&](TView Part, bool Sub) {
            Spans.append({I, Part.data() - Line.data(), Part.size(), Sub});
        };
        const auto AddSub = [&](qsizetype Comma, qsizetype End) {
            const TView Sub = Trimmed(Line, Comma + 1, End);
            if (!Sub.isEmpty()) Span(Sub, true);
        };
        const qsizetype Tab = Line.indexOf(u'\t');
        if (Tab < 0) continue;
        const TView Keyword = Trimmed(Line, 0, Tab);
        const qsizetype Begin = Keyword.data() - Line.data();
        const qsizetype End = Begin + Keyword.size();
        const qsizetype Found = Keyword.indexOf(u',');
        if (Found < 0) {
            if (!Keyword.isEmpty()) {
                Span(Keyword, false);
                Main = Keyword;
            }
            continue;
        }
        // Found counts from the trimmed keyword, while AddSub expects an offset in the whole line.
        const qsizetype Comma = Begin + Found;
        // After the main keyword "Print", the line "Printer, laser" adds just "laser" and Main
        // stays "Print". An empty Main is excluded because every text starts with it, and no new
        // main keyword could then begin.
        if (!Main.isEmpty() && Keyword.startsWith(Main)) {
            AddSub(Comma, End);
        } else {
            // For "  Print, laser" the main span begins at 2 and the sub-keyword at 9, both of
            // length 5. For ", laser" the main span has length 0 and is still listed.
            Main = Trimmed(Line, Begin, Comma);
            Span(Main, false);
            AddSub(Comma, End);
        }
    }
    return Spans;
}

} // namespace

bool HasKeywordItems(const QByteArray& Entry, int Charset) {
    // The first line that gives an item alone gives it among the others: the lines before it
    // gave none, so no main keyword of theirs is carried to it.
    TBookTextDecoder Decoder(Charset);
    // The spans hold offsets and no pointers, and the temporary list lives until isEmpty has
    // answered.
    return FindTextLine(Entry, [&](QByteArrayView Line) {
        const QString Text = Decoder.Decode(QByteArray::fromRawData(Line.data(), Line.size()));
        return !SpansOf<QStringView>(QStringList{Text}).isEmpty();
    });
}

QList<TKeywordSpan> ListKeywordSpans(const QList<QByteArray>& Lines) {
    return SpansOf<QByteArrayView>(Lines);
}

QList<TKeywordSpan> ListKeywordSpans(const QStringList& Lines) {
    return SpansOf<QStringView>(Lines);
}

QList<TKeywordItem> ListKeywords(const QList<QByteArray>& Lines) {
    QList<TKeywordItem> Items;
    const QList<TKeywordSpan> Spans = ListKeywordSpans(Lines);
    Items.reserve(Spans.size());
    for (const TKeywordSpan& S : Spans) {
        // Span offsets count in bytes here, so they must come from these same byte lines, not from
        // decoded ones.
        const QByteArray Text = Lines[S.Line].mid(S.Begin, S.Length);
        Items.append({S.Sub ? SubKeywordIndent + Text : Text, S.Line, S.Sub});
    }
    return Items;
}

void AppendKeywordLine(QByteArray& Out, const QByteArray& Main, const QByteArray& Sub,
                       const QList<QByteArray>& Topics) {
    Out += Main;
    if (!Sub.isEmpty()) Out += ", " + Sub;
    // This TAB is written even without topics, since SpansOf skips a line that has none. "Print",
    // "laser" and the topics "a" and "b" give "Print, laser\ta\tb\t" and the line break.
    Out += '\t';
    for (const QByteArray& Topic : Topics) {
        Out += Topic;
        Out += '\t';
    }
    Out += "\r\n";
}
