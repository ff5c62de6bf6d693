// qbc verify's reading of window templates as the reader reads them: the guide's template and
// the faults that would stop the reader.
#include "tools/TextFormCheck.h"
#include "tools/TextForm.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A failed conversion is recorded without ending the test: the fault text is shown and empty bytes
// go on to the caller. CheckWindowTemplate reports empty bytes as a problem, so a broken form
// cannot pass for a good one.
QByteArray Resource(const QByteArray& Text) {
    TTextFormError Error;
    const std::optional<QByteArray> Bytes = TextFormToResource(Text, 0, &Error);
    EXPECT_TRUE(Bytes) << FormatTextFormError(Error).toStdString();
    return Bytes.value_or(QByteArray());
}

TEST(TextFormCheck, GuideWindowReadsAsTheReaderReadsIt) {
    QFile File(QStringLiteral(QBV_SOURCE_DIR "/samples/guide/window.dfm"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const std::optional<QString> Problem = CheckWindowTemplate(Resource(File.readAll()), 0);
    EXPECT_FALSE(Problem) << Problem.value_or(QString()).toStdString();
}

TEST(TextFormCheck, WhatTheReaderRefusesIsReported) {
    struct TCase {
        const char* Body;
        const char* Named; // a word the message must hold, or null when reading succeeds
    };
    // Each body is set inside "object W: TW ... end", so it carries a child's indentation and its
    // own closing "end". The "go" case repeats "Go" in another letter case.
    const TCase Cases[] = {
        {"  object Go: TButton\n    OnClick = CommandButtonClick\n  end\n", nullptr},
        {"  object Menu: TPopupMenu\n    object Item: TMenuItem\n      OnClick = "
         "VIEWMenuClick\n    end\n  end\n",
         nullptr},
        {"  object Edit1: TEdit\n  end\n", "TEdit"},
        {"  object Go: TButton\n    OnClick = NoSuchHandler\n  end\n", "NoSuchHandler"},
        {"  object Go: TButton\n    Font.Nope = 1\n  end\n", "Nope"},
        {"  object Go: TButton\n  end\n  object go: TLabel\n  end\n", "go"},
        {"  inherited Missing: TButton\n  end\n", "Missing"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Body);
        const std::optional<QString> Problem =
            CheckWindowTemplate(Resource(QByteArray("object W: TW\n") + Case.Body + "end\n"), 0);
        // A null Named expects no problem. The continue keeps such a case from the assertion
        // below, which demands one.
        if (!Case.Named) {
            EXPECT_FALSE(Problem) << Problem.value_or(QString()).toStdString();
            continue;
        }
        ASSERT_TRUE(Problem);
        EXPECT_TRUE(Problem->contains(QLatin1String(Case.Named))) << Problem->toStdString();
    }
    // Empty input must give a problem too.
    EXPECT_TRUE(CheckWindowTemplate(QByteArray(), 0));
}

} // namespace

int main(int Argc, char** Argv) {
    // Argc goes in by reference, so Qt takes out the options it knows before GoogleTest reads the
    // rest.
    QApplication Application(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
