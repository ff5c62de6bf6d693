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
