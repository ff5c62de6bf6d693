// The contents entry read as the navigation pane reads it: where each record goes in the tree,
// and where reading stops on damaged data.
#include "book/QBContents.h"

#include "components/Streams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks ReadContents on entries built by WriteContents, some then edited by hand, comparing the
// items, the problem text and the offset where reading stopped. Entry turns a list of levels into
// such bytes, with image 0, the captions c0, c1 and so on, and empty topics, so a placement case
// needs only its levels. The damage cases edit the same bytes and so depend on the layout: a
// record count, then records of two numbers and two texts, a length before each text.
QByteArray Entry(const std::vector<int32_t>& Levels) {
    QList<TContentsRecord> Records;
    for (size_t I = 0; I < Levels.size(); ++I)
        Records.append({Levels[I], 0, "c" + QByteArray::number(qsizetype(I)), {}});
    return WriteContents(Records);
}

TEST(Contents, EachRecordGoesWhereThePanePutsIt) {
    const struct {
        const char* What;
        std::vector<int32_t> Levels;
        // Indexes into the items, -1 for a record at the top.
        std::vector<qsizetype> Parents;
        // The level a record counts as once placed, which the next record is compared with. In {0,
        // 2, 1} the 2 is too deep and goes to the top as 0, so the 1 after it becomes its child.
        std::vector<int32_t> Placed;
    } Cases[] = {
        {"children and a shallower sibling", {0, 1, 1, 2, 0}, {-1, 0, 0, 2, -1}, {0, 1, 1, 2, 0}},
        {"two levels deeper goes to the top", {0, 2, 1}, {-1, -1, 1}, {0, 0, 1}},
        {"a first record below the top", {3, 1}, {-1, 0}, {0, 1}},
        {"back to an outer level", {0, 1, 2, 3, 1}, {-1, 0, 1, 2, 0}, {0, 1, 2, 3, 1}},
        {"shallower than the top goes to the top", {0, 1, -1, 1}, {-1, 0, -1, 2}, {0, 1, 0, 1}},
        {"a negative first record counts as it is", {-2, -1, 0}, {-1, 0, 1}, {-2, -1, 0}},
        {"levels far apart", {0, INT32_MAX, INT32_MIN}, {-1, -1, -1}, {0, 0, 0}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TContents Contents = ReadContents(Entry(Case.Levels));
        EXPECT_TRUE(Contents.Problem.isEmpty()) << Contents.Problem.toStdString();
        ASSERT_EQ(Contents.Items.size(), qsizetype(Case.Levels.size()));
        for (size_t I = 0; I < Case.Levels.size(); ++I) {
            SCOPED_TRACE(I);
            // The stored level is kept even where the placed one differs.
            EXPECT_EQ(Contents.Items[qsizetype(I)].Record.Level, Case.Levels[I]);
            EXPECT_EQ(Contents.Items[qsizetype(I)].Parent, Case.Parents[I]);
            EXPECT_EQ(Contents.Items[qsizetype(I)].PlacedLevel, Case.Placed[I]);
        }
    }
}

TEST(Contents, DamagedDataEndsTheReadingAndKeepsWhatCameBefore) {
    const QByteArray Two = Entry({0, 1});
    QByteArray Three = Two;
    // The count is the first four bytes, low byte first. The explicit length keeps the three
    // zeros, which a plain C string would drop.
    Three.replace(0, 4, QByteArray("\x03\0\0\0", 4));
    QByteArray LongCaption = Three;
    // Begins a third record: two numbers of 0, then a caption length of 1000 with five bytes
    // behind it.
    AppendLittleInt32(LongCaption, 0);
    AppendLittleInt32(LongCaption, 0);
    AppendLittleInt32(LongCaption, 1000);
    LongCaption += "short";
    const struct {
        const char* What;
        QByteArray Bytes;
        qsizetype Items;
        const char* Problem;
        // Where the unread part begins. Two is 40 bytes: 4 for the count, then 18 for a record,
        // made of four numbers and a 2-byte caption. Without its last byte the second record
        // fails, so reading stops at 22.
        int64_t StoppedAt;
    } Cases[] = {
        {"empty", {}, 0, "shorter than its record count", 0},
        {"count of 0", QByteArray(4, '\0'), 0, "", 4},
        {"negative count", QByteArray("\xff\xff\xff\xff", 4), 0, "negative record count -1", 4},
        {"more counted than present", Three, 2, "record 3 of 3 runs past the end", Two.size()},
        {"a caption past the end", LongCaption, 2, "record 3 of 3 runs past the end", Two.size()},
        {"a record cut short", Two.chopped(1), 1, "record 2 of 2 runs past the end",
         Entry({0}).size()},
        {"bytes after the last record", Two + "xyz", 2, "3 bytes follow the last record",
         Two.size()},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TContents Contents = ReadContents(Case.Bytes);
        EXPECT_EQ(Contents.Items.size(), Case.Items);
        EXPECT_EQ(Contents.Problem.toStdString(), Case.Problem);
        EXPECT_EQ(Contents.StoppedAt, Case.StoppedAt);
    }
}

TEST(Contents, RecordsRoundTripAndEmptyLengthsReadAsEmptyTexts) {
    const QList<TContentsRecord> Records = {
        {0, 9, "Start", "index"}, {1, 0, "Group", ""}, {2, 42, "", "http://example.org/"}};
    const QByteArray Bytes = WriteContents(Records);
    const TContents Contents = ReadContents(Bytes);
    ASSERT_EQ(Contents.Items.size(), 3);
    EXPECT_EQ(Contents.Count, 3);
    for (qsizetype I = 0; I < 3; ++I) {
        EXPECT_EQ(Contents.Items[I].Record.Image, Records[I].Image);
        EXPECT_EQ(Contents.Items[I].Record.Caption, Records[I].Caption);
        EXPECT_EQ(Contents.Items[I].Record.Topic, Records[I].Topic);
    }
    // A negative length is an empty text that takes no bytes.
    QByteArray Negative;
    AppendLittleInt32(Negative, 1);
    AppendLittleInt32(Negative, 0);
    AppendLittleInt32(Negative, 0);
    // The length itself still takes four bytes, so the 1 after it is the topic's length; moving by
    // -5 would lose the topic.
    AppendLittleInt32(Negative, -5);
    AppendLittleInt32(Negative, 1);
    Negative += "t";
    const TContents Read = ReadContents(Negative);
    ASSERT_EQ(Read.Items.size(), 1);
    EXPECT_EQ(Read.Items[0].Record.Caption, "");
    EXPECT_EQ(Read.Items[0].Record.Topic, "t");
    EXPECT_TRUE(Read.Problem.isEmpty());
}

TEST(Contents, OutsideAddressesAreKnownByTheirPrefixInAnyCase) {
    for (const char* Link : {"http://x", "HTTPS://x", "ftp://x", "nntp://x", "WWW.x", "mailto:a"})
        EXPECT_TRUE(IsExternalAddress(QByteArray(Link))) << Link;
    // Near misses: one slash short, a scheme that is not accepted, no text, and the start of
    // mailto without the rest.
    for (const char* Link : {"index", "http:/x", "file:x", "", "mail"})
        EXPECT_FALSE(IsExternalAddress(QByteArray(Link))) << Link;
}

} // namespace
