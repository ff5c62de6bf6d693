// Compiling contents.txt and keywords.txt into the layouts of "|TOC" and "|KEYWORDS".
#include "tools/qbcOutline.h"

#include "book/QBCompare.h"
#include "book/QBContents.h"
#include "book/QBKeywords.h"
#include "components/CodePage.h"
#include "tools/qbcCommon.h"

#include <QStringList>

#include <algorithm>

namespace {

// One line that counts, already trimmed and split at "|". Number is its place in the source from
// 1, with blank and comment lines counted, so messages match an editor. Look at Fault before Level
// or Fields: on a faulty line those two keep their defaults.
struct TOutlineLine {
    int Number = 0;
    int Level = 0;
    QStringList Fields;
    QString Fault; // why the line cannot be placed; it has no level then
};

// Inside a function given to Problems.Attempt the throw skips the rest of that line's work, so a
// refused line never reaches the append at the end.
[[noreturn]] void Fail(const QString& FileName, int Line, const QString& Text) {
    throw EQbcError(TQbcProblem{FileName, Line, Text, {}});
}

// Splits the text into lines with a level each: deeper indentation than the line above makes a
// child; a shallower one must return to the indentation of an outer line. A line whose
// indentation fits none comes with its fault.
QList<TOutlineLine> ReadOutline(const QString& Text) {
    QList<TOutlineLine> Lines;
    // The indentation of each open level, outermost first. The last one belongs to the latest line
    // that was placed.
    QStringList Indents;
    const QStringList Source = Text.split(u'\n');
    for (qsizetype I = 0; I < Source.size(); ++I) {
        QString Line = Source[I];
        if (Line.endsWith(u'\r')) Line.chop(1);
        const QString Body = Line.trimmed();
        // "#" makes a comment only at the start of a line; further on it is kept, since a topic
        // may carry an anchor.
        if (Body.isEmpty() || Body.startsWith(u'#')) continue;
        TOutlineLine Entry;
        Entry.Number = int(I) + 1;
        // The indentation is kept as text, not as a width, so a TAB never equals a run of spaces,
        // however an editor shows them.
        const QString Indent = Line.left(Line.indexOf(Body.at(0)));
        if (Indents.isEmpty()) {
            // A faulty first line leaves Indents empty, so the next line is again judged as the
            // first, until one without indentation comes.
            if (!Indent.isEmpty()) {
                Entry.Fault = QStringLiteral("the first line must not be indented");
                Lines.append(Entry);
                continue;
            }
            Indents.append(Indent);
        } else if (Indent != Indents.last()) {
            // Deeper means that the new indentation begins with the old one and goes on. Where
            // TABs and spaces are mixed so that it does not, the line is looked up among the outer
            // levels instead.
            if (Indent.startsWith(Indents.last())) {
                Indents.append(Indent);
            } else {
                // The search works on a copy, so a line that fits nowhere does not disturb the
                // levels. After indentations of 0 and 4, a line with 2 empties the copy and gets
                // its fault, and a following line with 4 is still level 1.
                QStringList Outer = Indents;
                while (!Outer.isEmpty() && Outer.last() != Indent)
                    Outer.removeLast();
                if (Outer.isEmpty()) {
                    Entry.Fault = QStringLiteral("the indentation matches no line above");
                    Lines.append(Entry);
                    continue;
                }
                Indents = Outer;
            }
        }
        // With indentations of 0, 2 and 4 open, the list holds three and the line is at level 2.
        Entry.Level = int(Indents.size()) - 1;
        // Empty fields are kept, so "Intro | | 3" still has its image in the third place.
        for (const QString& Field : Body.split(u'|'))
            Entry.Fields.append(Field.trimmed());
        Lines.append(Entry);
    }
    return Lines;
}

QByteArray Encode(const QString& Text, int Charset, const QString& FileName, int Line) {
    return EncodeSourceText(Text, Charset, FileName, Line);
}

// A topic may name a place in its page ("page.htm#part"), which the reader opens there: the
// page is resolved and the anchor kept as written.
QString ResolveEntry(const QString& Written, const QString& FileName, int Line,
                     const TTopicResolver& Resolve) {
    // "page.htm#part" becomes the page "page.htm" and the anchor "#part", while "#part" alone has
    // no page and is refused.
    const qsizetype Hash = Written.indexOf(u'#');
    const QString Page = Hash < 0 ? Written : Written.left(Hash).trimmed();
    const QString Anchor = Hash < 0 ? QString() : Written.mid(Hash);
    if (Page.isEmpty())
        Fail(FileName, Line,
             QStringLiteral("%1 names a place but no page; write the page before the \"#\"")
                 .arg(Quoted(Written)));
    QString Problem;
    const std::optional<QString> Entry = Resolve(Page, Problem);
    if (!Entry) Fail(FileName, Line, Problem);
    // A bare "#" with nothing behind it is dropped, so "page.htm#" gives the same entry as
    // "page.htm".
    return Anchor.size() > 1 ? *Entry + Anchor : *Entry;
}

} // namespace

// Turns each line into a record of level, image, caption and topic. Each line is handled in its
// own Attempt, and its record is appended last, so a line that fails adds nothing.
QByteArray CompileContents(const QString& Text, const QString& FileName, int Charset,
                           const TTopicResolver& Resolve, TProblemLog& Problems) {
    QList<TContentsRecord> Records;
    for (const TOutlineLine& Line : ReadOutline(Text)) {
        Problems.Attempt([&] {
            if (!Line.Fault.isEmpty()) Fail(FileName, Line.Number, Line.Fault);
            if (Line.Fields.size() > 3)
                Fail(FileName, Line.Number,
                     QStringLiteral("a line holds at most caption | topic | image"));
            // value() gives an empty string for a field that is not there, so a line with a
            // caption alone needs no special case.
            const QString Caption = Line.Fields.value(0);
            if (Caption.isEmpty())
                Fail(FileName, Line.Number, QStringLiteral("the caption is empty"));
            QString Topic = Line.Fields.value(1);
            // Outside addresses are no pages of the book and skip the resolver; a "#" in them is
            // kept with the rest.
            if (!Topic.isEmpty() && !IsExternalLink(Topic))
                Topic = ResolveEntry(Topic, FileName, Line.Number, Resolve);
            int32_t Image = 0;
            // An image field that is missing or empty leaves 0.
            if (Line.Fields.size() > 2 && !Line.Fields[2].isEmpty()) {
                bool Ok = false;
                Image = Line.Fields[2].toInt(&Ok);
                if (!Ok || Image < 0 || Image > MaxContentsImage)
                    Fail(FileName, Line.Number,
                         QStringLiteral("the image number %1 is not a number from 0 to %2")
                             .arg(Quoted(Line.Fields[2]))
                             .arg(MaxContentsImage));
            }
            Records.append({Line.Level, Image, Encode(Caption, Charset, FileName, Line.Number),
                            Encode(Topic, Charset, FileName, Line.Number)});
        });
    }
    return WriteContents(Records);
}

// Works in two passes: the first gathers main keywords with their sub-keywords and refuses bad
// lines, the second sorts them and writes the lines. Whether a main keyword leads anywhere is
// known only once its sub-keywords have been read.
QByteArray CompileKeywords(const QString& Text, const QString& FileName, int Charset,
                           const TTopicResolver& Resolve, TProblemLog& Problems) {
    struct TKeyword {
        int Line = 0;
        QString Source;
        QByteArray Text;
        QByteArray SortKey; // of the text as the reader decodes it
        QList<QByteArray> Topics;
    };
    struct TMain : TKeyword {
        QList<TKeyword> Subs;
        bool SubRefused = false;
    };
    QList<TMain> Mains;
    TBookTextDecoder Decoder(Charset);
    // Sub-keywords of a main keyword that was left out are left out with it.
    bool MainTaken = false;
    for (const TOutlineLine& Line : ReadOutline(Text)) {
        if (!Line.Fault.isEmpty()) {
            Problems.Error({FileName, Line.Number, Line.Fault, {}});
            continue;
        }
        // Besides dropping the orphans silently, this guarantees that Mains is not empty wherever
        // Mains.last() is used below.
        if (Line.Level > 0 && !MainTaken) continue;
        const bool Taken = Problems.Attempt([&] {
            if (Line.Level > 1)
                Fail(FileName, Line.Number,
                     QStringLiteral("sub-keywords have no sub-keywords of their own"));
            TKeyword Keyword;
            Keyword.Line = Line.Number;
            const QString Word = Line.Fields.value(0);
            if (Word.isEmpty()) Fail(FileName, Line.Number, QStringLiteral("the keyword is empty"));
            // The reader splits a keyword line at its TABs.
            if (Word.contains(u'\t'))
                Fail(FileName, Line.Number,
                     QStringLiteral("the keyword %1 holds a TAB").arg(Quoted(Word)));
            if (Line.Level == 0 && Word.contains(u','))
                Fail(FileName, Line.Number,
                     QStringLiteral("a main keyword cannot hold a comma; write the part after it "
                                    "as an indented sub-keyword"));
            Keyword.Source = Word;
            Keyword.Text = Encode(Word, Charset, FileName, Line.Number);
            // The key is made from the encoded text decoded again, so the order follows what the
            // reader will see even where encoding changed a character.
            Keyword.SortKey = KeywordSortKey(Decoder.Decode(Keyword.Text));
            // Field 0 is the keyword itself; empty fields are passed over, so "a | | b" has the
            // one topic b.
            for (qsizetype I = 1; I < Line.Fields.size(); ++I) {
                if (Line.Fields[I].isEmpty()) continue;
                Keyword.Topics.append(
                    Encode(ResolveEntry(Line.Fields[I], FileName, Line.Number, Resolve), Charset,
                           FileName, Line.Number));
            }
            if (Line.Level == 0) {
                // Compares the encoded bytes, so words that differ only in case are two keywords,
                // and words that encode alike are one.
                for (const TMain& Main : Mains)
                    if (Main.Text == Keyword.Text)
                        Fail(FileName, Line.Number,
                             QStringLiteral("the keyword %1 was given on line %2 already")
                                 .arg(Quoted(Word))
                                 .arg(Main.Line));
                TMain Main;
                static_cast<TKeyword&>(Main) = Keyword;
                Mains.append(Main);
                return;
            }
            // A main keyword may lack topics at this point, because sub-keywords may follow; a
            // sub-keyword has nothing further to wait for.
            if (Keyword.Topics.isEmpty())
                Fail(FileName, Line.Number,
                     QStringLiteral("the sub-keyword %1 leads to no topic").arg(Quoted(Word)));
            for (const TKeyword& Sub : Mains.last().Subs)
                if (Sub.Text == Keyword.Text)
                    Fail(FileName, Line.Number,
                         QStringLiteral("the sub-keyword %1 was given on line %2 already")
                             .arg(Quoted(Word))
                             .arg(Sub.Line));
            Mains.last().Subs.append(Keyword);
        });
        // Only a main line changes MainTaken. A refused sub-keyword marks its main keyword
        // instead, which keeps the second pass from reporting the same trouble again.
        if (Line.Level == 0)
            MainTaken = Taken;
        else if (!Taken)
            Mains.last().SubRefused = true;
    }

    // In the order the reader's index search compares in.
    const auto Before = [](const TKeyword& A, const TKeyword& B) { return A.SortKey < B.SortKey; };
    // Stable, so keywords with equal keys stay in the order of the source.
    std::stable_sort(Mains.begin(), Mains.end(), Before);
    QByteArray Out;
    for (TMain& Main : Mains) {
        if (Main.Topics.isEmpty() && Main.Subs.isEmpty()) {
            // A keyword whose sub-keywords were refused has been told of already.
            if (Main.SubRefused) continue;
            Problems.Error({FileName,
                            Main.Line,
                            QStringLiteral("the keyword %1 leads to no topic and has no "
                                           "sub-keywords")
                                .arg(Quoted(Main.Source)),
                            {}});
            continue;
        }
        // Must come before the main line is written, because first() below then means the first in
        // sorted order, not in the source. The check above has made sure that there is a
        // sub-keyword whenever the main keyword has no topics.
        std::stable_sort(Main.Subs.begin(), Main.Subs.end(), Before);
        // Without topics of its own a keyword leads where its first sub-keyword leads.
        AppendKeywordLine(Out, Main.Text, {},
                          Main.Topics.isEmpty() ? Main.Subs.first().Topics : Main.Topics);
        for (const TKeyword& Sub : Main.Subs)
            AppendKeywordLine(Out, Main.Text, Sub.Text, Sub.Topics);
    }
    return Out;
}
