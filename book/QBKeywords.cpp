// The keyword lines, their TAB rules, the pane's main and sub-keyword list, and the line writer.
#include "book/QBKeywords.h"

#include "book/QBTable.h"

// Takes keyword lines apart at their first TAB and works both ways from there: ListKeywords turns
// the lines into the flat list of main and sub-keywords, and AppendKeywordLine writes a line in
// the shape that KeywordOfLine, TopicsOfLine and SplitTopics take apart again. Nothing here keeps
// state; AppendKeywordLine extends the caller's buffer and leaves what it already holds.
QList<QByteArray> ReadKeywordLines(const QByteArray& Entry) {
    return SplitTextLines(Entry);
}

namespace {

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

QList<QByteArray> SplitTopics(const QByteArray& Topics, QByteArray* Untaken) {
    QList<QByteArray> Names;
    qsizetype Start = 0;
    // Start moves past each TAB, so "a", TAB, "b", TAB, "c" yields a and b and leaves c for
    // Untaken.
    for (qsizetype Tab = Topics.indexOf('\t'); Tab >= 0; Tab = Topics.indexOf('\t', Start)) {
        Names.append(Topics.mid(Start, Tab - Start));
        Start = Tab + 1;
    }
    if (Untaken) *Untaken = Topics.mid(Start);
    return Names;
}

QByteArray TrimKeyword(const QByteArray& Text) {
    qsizetype Begin = 0, End = Text.size();
    // The cast matters where char is signed: a letter such as 0xE9 would count as negative, fall
    // below the space and be trimmed away.
    while (Begin < End && uint8_t(Text[Begin]) <= ' ')
        ++Begin;
    while (End > Begin && uint8_t(Text[End - 1]) <= ' ')
        --End;
    return Text.mid(Begin, End - Begin);
}

QList<TKeywordItem> ListKeywords(const QList<QByteArray>& Lines) {
    QList<TKeywordItem> Items;
    QByteArray Main; // M
    const auto AddSub = [&Items](const QByteArray& Sub, qsizetype Line) {
        if (!Sub.isEmpty()) Items.append({SubKeywordIndent + Sub, Line, true});
    };
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QByteArray Keyword = TrimKeyword(KeywordOfLine(Lines[I]));
        const qsizetype Comma = Keyword.indexOf(',');
        if (Comma < 0) {
            if (!Keyword.isEmpty()) {
                Items.append({Keyword, I, false});
                Main = Keyword;
            }
        } else if (!Main.isEmpty() && Keyword.startsWith(Main)) {
            // With Main "Car", a line "Cart, wheel" passes the prefix test, so only "wheel" is
            // added and Main stays "Car"; the item's Line is still that of the Cart line.
            AddSub(TrimKeyword(Keyword.mid(Comma + 1)), I);
        } else {
            Main = TrimKeyword(Keyword.left(Comma));
            Items.append({Main, I, false});
            AddSub(TrimKeyword(Keyword.mid(Comma + 1)), I);
        }
    }
    return Items;
}

void AppendKeywordLine(QByteArray& Out, const QByteArray& Main, const QByteArray& Sub,
                       const QList<QByteArray>& Topics) {
    Out += Main;
    if (!Sub.isEmpty()) Out += ", " + Sub;
    Out += '\t';
    for (const QByteArray& Topic : Topics) {
        Out += Topic;
        Out += '\t';
    }
    Out += "\r\n";
}
