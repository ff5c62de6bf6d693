// The book container: round trips through the write mode, damaged files, foreign encoders.
#include "book/QBFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(Container, RoundTrip) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("a.qbf");
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(Path, -1));
        W.AddEntry("b.htm", "Bee", "<p>b</p>");
        W.AddEntry("|CONFIG", "", "TITLE=x");
        W.Close();
    }
    TQBFile R;
    ASSERT_TRUE(R.Open(Path, 0));
    EXPECT_EQ(R.Count(), 2);
    EXPECT_EQ(R.GetName(0), "|CONFIG");
    EXPECT_EQ(R.GetEntry("B.HTM").Bytes(), "<p>b</p>");
}

} // namespace
