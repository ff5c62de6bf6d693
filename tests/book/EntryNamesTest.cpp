// What an entry's name says of it: its extension and the data type the reader takes it for.
#include "book/QBEntryNames.h"

#include <gtest/gtest.h>

TEST(EntryNames, ExtensionAndDataType) {
    const struct {
        const char* Name;
        int Type;
    } Cases[] = {
        {"intro", dtPage},      {"intro.htm", dtPage},   {"intro.HTML", dtPage},
        {"intro.ht", dtPage},   {"a.h", dtPage},         {"name.", dtPage},
        {"pic.jpg", dtPicture}, {"pic.JPEG", dtPicture}, {"pic.jpe", dtPicture},
        {"pic.gif", dtPicture}, {"read.txt", dtText},    {"read.tx", dtText},
        {"pic.png", dtOther},   {"pic.bmp", dtOther},    {"sound.wav", dtOther},
        {"a.b\\c", dtPage},     {"c:.jpg\\x", dtPage},   {"dir.jpg/x", dtOther},
        {"|ABOUT", dtPage},     {"a.jpg:x", dtPage},     {"", dtPage},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(GetDataType(Case.Name), Case.Type) << Case.Name;
    // A topic name has no extension: the last "." on, unless a backslash or ":" comes after it.
    EXPECT_EQ(EntryExtension("library/email.message"), ".message");
    EXPECT_EQ(EntryExtension("v1.2/notes"), ".2/notes");
    EXPECT_EQ(EntryExtension("name."), ".");
    EXPECT_EQ(EntryExtension("a.b\\c"), "");
    EXPECT_EQ(EntryExtension("c:.jpg\\x"), "");
    EXPECT_FALSE(HasExtension("library/email_message"));
    EXPECT_TRUE(HasExtension("v1.2/notes")) << "a \"/\" ends no extension";
}

TEST(EntryNames, ADistinctNameKeepsTheExtension) {
    // The reader must take the renamed file for the same kind of data, and a folder's dot
    // makes no extension of the file's own name.
    const struct {
        const char* Name;
        int N;
        const char* Distinct;
    } Cases[] = {
        {"gettext_1", 2, "gettext_1~2"},       {"pic.png", 3, "pic~3.png"},
        {"v1.2/readme", 2, "v1.2/readme~2"},   {"v1.2/a.gif", 2, "v1.2/a~2.gif"},
        {"страница.jpg", 2, "страница~2.jpg"}, {"a.日本", 2, "a~2.日本"},
    };
    for (const auto& Case : Cases) {
        const QString Distinct = DistinctEntryName(QString::fromUtf8(Case.Name), Case.N);
        EXPECT_EQ(Distinct, QString::fromUtf8(Case.Distinct)) << Case.Name;
        EXPECT_EQ(GetDataType(Distinct.toUtf8()), GetDataType(Case.Name)) << Case.Name;
    }
    EXPECT_EQ(PageTopicName("v1.2/email.message.html"), "v1_2/email_message");
}
