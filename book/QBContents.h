// The contents entry "|TOC": its record layout, read as the navigation pane reads it (with the
// place the pane gives every record in its tree), and written.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

struct TContentsRecord {
    int32_t Level = 0; // as stored; 0 is the top
    int32_t Image = 0; // 0: the pane picks one by whether the entry has children
    QByteArray Caption;
    QByteArray Topic; // a page entry, an outside address, or empty for an entry that groups
};

// The highest image number the pane has a picture for.
constexpr int32_t MaxContentsImage = 42;
// The deepest level the pane places. A record that would go deeper ends the reading as damage:
// a longer chain of nested entries exhausts the stack of the tree that frees it.
constexpr int32_t MaxContentsLevel = 1000;

// A record and where the pane puts it.
struct TContentsItem {
    TContentsRecord Record;
    qsizetype Parent = -1;   // index of the item it is a child of; -1 at the top
    int32_t PlacedLevel = 0; // the level the next record is measured against
};

struct TContents {
    QList<TContentsItem> Items; // in stored order, which is the tree's order
    int32_t Count = 0;          // the record count the entry states
    // Why reading ended short of the entry's end; empty when every counted record was read and
    // nothing follows them. The pane ends silently there and keeps the items read before.
    QString Problem;
    int64_t StoppedAt = 0; // offset where reading ended: after the last record read
};

// A record by where its texts lie in the entry, and where the pane puts it: the reading without
// a copy of every text, for a reader that takes the texts of few records.
struct TContentsPlace {
    qsizetype CaptionAt = 0, TopicAt = 0; // offsets in the entry
    int32_t CaptionSize = 0, TopicSize = 0;
    int32_t Level = 0, Image = 0; // as stored
    qsizetype Parent = -1;
    int32_t PlacedLevel = 0;
};

struct TContentsPlaces {
    QList<TContentsPlace> Places; // in stored order
    int32_t Count = 0;
    QString Problem;
    int64_t StoppedAt = 0;
};

// The pane's reading: a record one level deeper than the one before becomes its child, one on
// the same level its sibling, a shallower one the next sibling of the ancestor on that level;
// a first record below the top, a record more than one level deeper, or one shallower than the
// top goes to the top and counts as level 0 for the next one.
TContents ReadContents(const QByteArray& Entry);
// The same reading, the texts left where they lie.
TContentsPlaces PlaceContents(const QByteArray& Entry);
// A text of a placed record, sharing the entry's bytes (valid while Entry is).
QByteArray ContentsText(const QByteArray& Entry, qsizetype At, int32_t Size);

void AppendContentsRecord(QByteArray& Out, const TContentsRecord& Record);
QByteArray WriteContents(const QList<TContentsRecord>& Records);

// An outside address, which the reader hands to the shell instead of looking it up in the book:
// it begins, in any case, with http://, https://, ftp://, nntp://, www. or mailto:.
bool IsExternalAddress(const QByteArray& Link);
bool IsExternalAddress(const QString& Link);
// The looser test of hover sounds and of stepping through the contents: the first five
// characters (all of a shorter text), ASCII letters lowered, occur somewhere in
// "https://|http://|ftp://|mailto:". So "www." and "nntp:" links count as local, and an empty
// text passes.
bool HasExternalStart(const QString& Link);
