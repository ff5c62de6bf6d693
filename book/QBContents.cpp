// Reading "|TOC" record by record and placing each record in the tree as the pane does;
// writing records in the same layout.
#include "book/QBContents.h"

#include "components/Streams.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const ExternalPrefixes[] = {"http://", "https://", "ftp://",
                                        "nntp://", "www.",     "mailto:"};

// A length of 0 or less is an empty text with no bytes.
bool PlaceText(TByteReader& In, qsizetype& At, int32_t& Size) {
    int32_t Length = 0;
    if (!In.ReadInt32(Length)) return false;
    At = qsizetype(In.Position());
    Size = std::max(Length, 0);
    return In.Skip(Size);
}

void AppendText(QByteArray& Out, const QByteArray& Text) {
    AppendLittleInt32(Out, int32_t(Text.size()));
    Out.append(Text);
}

} // namespace

TContentsPlaces PlaceContents(const QByteArray& Entry) {
    TContentsPlaces Result;
    TByteReader In(Entry);
    if (!In.ReadInt32(Result.Count)) {
        Result.Problem = QStringLiteral("shorter than its record count");
        return Result;
    }
    Result.StoppedAt = In.Position();
    if (Result.Count < 0) {
        Result.Problem = QStringLiteral("negative record count %1").arg(Result.Count);
        return Result;
    }
    // A record takes at least 16 bytes; a larger count is not worth reserving for.
    Result.Places.reserve(qsizetype(std::min<int64_t>(Result.Count, In.Left() / 16)));
    int32_t Previous = 0; // P: the placed level of the record before
    for (int32_t I = 0; I < Result.Count; ++I) {
        TContentsPlace Item;
        if (!In.ReadInt32(Item.Level) || !In.ReadInt32(Item.Image) ||
            !PlaceText(In, Item.CaptionAt, Item.CaptionSize) ||
            !PlaceText(In, Item.TopicAt, Item.TopicSize)) {
            Result.Problem =
                QStringLiteral("record %1 of %2 runs past the end").arg(I + 1).arg(Result.Count);
            return Result;
        }
        const qsizetype Last = Result.Places.size() - 1; // N: the item made for the record before
        int64_t Level = I == 0 && Item.Level > 0 ? 0 : Item.Level;
        if (Level > Previous || Last < 0) {
            if (Level - Previous > 1)
                Level = 0;
            else
                Item.Parent = Last;
        } else {
            // Up P - L + 1 steps from N; running out of ancestors with steps still to take puts
            // the record at the top as level 0.
            qsizetype Node = Last;
            for (int64_t Left = Previous - Level + 1; Left > 0; --Left) {
                Node = Result.Places[Node].Parent;
                if (Node < 0) {
                    if (Left > 1) Level = 0;
                    break;
                }
            }
            Item.Parent = Node;
        }
        // The placed level is the depth: a child's is its parent's plus one.
        if (Level > MaxContentsLevel) {
            Result.Problem = QStringLiteral("record %1 of %2 is nested deeper than %3 levels")
                                 .arg(I + 1)
                                 .arg(Result.Count)
                                 .arg(MaxContentsLevel);
            return Result;
        }
        Result.StoppedAt = In.Position();
        Item.PlacedLevel = int32_t(Level);
        Previous = Item.PlacedLevel;
        Result.Places.append(Item);
    }
    if (!In.AtEnd())
        Result.Problem = QStringLiteral("%1 bytes follow the last record").arg(In.Left());
    return Result;
}

QByteArray ContentsText(const QByteArray& Entry, qsizetype At, int32_t Size) {
    return Size > 0 ? QByteArray::fromRawData(Entry.constData() + At, Size) : QByteArray();
}

TContents ReadContents(const QByteArray& Entry) {
    TContentsPlaces Placed = PlaceContents(Entry);
    TContents Result;
    Result.Count = Placed.Count;
    Result.Problem = std::move(Placed.Problem);
    Result.StoppedAt = Placed.StoppedAt;
    Result.Items.reserve(Placed.Places.size());
    for (const TContentsPlace& P : Placed.Places) {
        TContentsItem Item;
        Item.Record.Level = P.Level;
        Item.Record.Image = P.Image;
        Item.Record.Caption = Entry.mid(P.CaptionAt, P.CaptionSize);
        Item.Record.Topic = Entry.mid(P.TopicAt, P.TopicSize);
        Item.Parent = P.Parent;
        Item.PlacedLevel = P.PlacedLevel;
        Result.Items.append(std::move(Item));
    }
    return Result;
}

void AppendContentsRecord(QByteArray& Out, const TContentsRecord& Record) {
    AppendLittleInt32(Out, Record.Level);
    AppendLittleInt32(Out, Record.Image);
    AppendText(Out, Record.Caption);
    AppendText(Out, Record.Topic);
}

QByteArray WriteContents(const QList<TContentsRecord>& Records) {
    QByteArray Out;
    AppendLittleInt32(Out, int32_t(Records.size()));
    for (const TContentsRecord& Record : Records)
        AppendContentsRecord(Out, Record);
    return Out;
}

bool IsExternalAddress(const QByteArray& Link) {
    for (const char* Prefix : ExternalPrefixes)
        if (Link.size() >= qsizetype(strlen(Prefix)) &&
            qstrnicmp(Link.constData(), Prefix, strlen(Prefix)) == 0)
            return true;
    return false;
}

bool IsExternalAddress(const QString& Link) {
    // Letter case is ignored for ASCII only, as in the 8-bit names: no other letter folds into
    // a prefix's.
    for (const char* Prefix : ExternalPrefixes) {
        const qsizetype Length = qsizetype(strlen(Prefix));
        if (Link.size() < Length) continue;
        qsizetype I = 0;
        while (I < Length) {
            char16_t C = Link[I].unicode();
            if (C >= u'A' && C <= u'Z') C = char16_t(C + 32);
            if (C != char16_t(uint8_t(Prefix[I]))) break;
            ++I;
        }
        if (I == Length) return true;
    }
    return false;
}

bool HasExternalStart(const QString& Link) {
    QString Start = Link.left(5);
    for (QChar& C : Start)
        if (C >= u'A' && C <= u'Z') C = QChar(C.unicode() + 32);
    return QStringLiteral("https://|http://|ftp://|mailto:").contains(Start);
}
