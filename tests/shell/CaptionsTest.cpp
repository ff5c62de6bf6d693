// The captions of the reader's windows and the texts of an opening that finds no book: each
// window shows its own caption and nothing of the book's title is added to it.
#include "ShellFixtures.h"

#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"

#include <QFile>
#include <QGuiApplication>

using namespace shelltest;

namespace {

// The main window opening one file; effects are recorded, dialogs answered.
struct TOpening {
    explicit TOpening(const QString& FileName) : Path(FileName) {
        // The scope is entered before the window is made, so effects during its construction are
        // recorded as well.
        Scope = std::make_unique<TEffectsScope>(Effects);
        Main = new TFrmMain(nullptr);
    }
    ~TOpening() {
        // The window goes first, while the recorder and the dialog answerer can still take what
        // its destruction causes.
        delete Main;
        Scope.reset();
    }
    // False when the opening ended the program.
    bool Open() {
        try {
            // The empty command leaves the choice of the page to the book.
            Main->OpenFile(Path, QString());
            return true;
        } catch (const EHalted& Halted) {
            EXPECT_EQ(Halted.Status(), 1) << "a failure is not reported as success";
            return false;
        }
    }

    QString Path;
    // Effects is declared before Scope, which refers to it, and so outlives it.
    TRecordingEffects Effects;
    std::unique_ptr<TEffectsScope> Scope;
    TDialogAnswerer Dialogs;
    TFrmMain* Main = nullptr;
};

// Only the configuration varies between tests. The language entry replaces the prompt's texts,
// which is how "Key needed" becomes a caption to look for.
TEntries Book(const QByteArray& Config) {
    return {{"|CONFIG", Config},
            {"|MAINFORM", TemplateResource(FullTemplate)},
            {"|LANGUAGE", "ENTERPASSWORD=Key needed\nPASSWORD=Key:\nINVALIDPASSWORD=Wrong key\n"},
            {"a.htm", "<p>a</p>"}};
}

TEST(Captions, TheMainWindowTakesTheTitleAndNoOtherWindowDoes) {
    // Taken before any book is opened, so that a title leaking into the display name shows as a
    // difference.
    const QString DisplayName = QGuiApplication::applicationDisplayName();
    const struct {
        const char* Name;
        QByteArray Config;
        const char* Caption;
    } Cases[] = {
        {"a title", "TITLE=My Book\nCONTENTS=a.htm\n", "My Book"},
        {"no title: empty, whatever the template says", "CONTENTS=a.htm\n", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Dir;
        WriteBook(Dir.filePath("book.qbf"), Book(Case.Config));
        TOpening O(Dir.filePath("book.qbf"));
        EXPECT_TRUE(O.Open());
        EXPECT_EQ(O.Main->Widget()->windowTitle(), Case.Caption);
        // The platform appends the display name to the title of every window.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), DisplayName);
    }
}

TEST(Captions, ThePasswordPromptAndTheErrorDialogShowTheirOwnCaptions) {
    const QString DisplayName = QGuiApplication::applicationDisplayName();
    QTemporaryDir Dir;
    // The book's password has a capital S and the answer below has none, so the prompt is refused
    // and the error dialog follows.
    WriteBook(Dir.filePath("book.qbf"), Book("TITLE=My Book\nPASSWORD=Secret\n"));
    TOpening O(Dir.filePath("book.qbf"));
    O.Dialogs.Answers = {{true, "secret", true}};
    EXPECT_FALSE(O.Open());
    // Must hold before the two dialogs are read by index: the prompt comes first, then the error.
    ASSERT_EQ(O.Dialogs.Seen.size(), 2u);
    EXPECT_EQ(O.Dialogs.Seen[0].Title, "Key needed");
    EXPECT_EQ(O.Dialogs.Seen[1].Title, "Error");
    // The title is already on the main window although the opening failed at the password.
    EXPECT_EQ(O.Main->Widget()->windowTitle(), "My Book");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), DisplayName);
}

TEST(Captions, AFileThatHoldsNoBookIsNamedInTheErrorDialog) {
    QTemporaryDir Dir;
    const QString Plain = Dir.filePath("plain.bin");
    {
        // The block closes the file, so all 4096 bytes are written before the reader opens it.
        QFile F(Plain);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(4096, 'x'));
    }
    const QString Missing = Dir.filePath("missing.qbf");
    const QString Empty = Dir.filePath("empty.qbf");
    // Opening for writing creates the file, and the temporary object closes it at once, which
    // leaves it with a length of zero.
    QFile(Empty).open(QIODevice::WriteOnly);
    // Only the missing file is said not to exist. The folder exists, so it gets the same text as a
    // file with the wrong content.
    const struct {
        const char* Name;
        QString File;
        QString Text;
    } Cases[] = {
        {"a file that does not exist", Missing, "The file \"" + Missing + "\" does not exist."},
        {"a file that is no book", Plain, "The file \"" + Plain + "\" is not a book."},
        {"an empty file", Empty, "The file \"" + Empty + "\" is not a book."},
        {"a folder", Dir.path(), "The file \"" + Dir.path() + "\" is not a book."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TOpening O(Case.File);
        EXPECT_FALSE(O.Open());
        // Exactly one halt, with status 1; a second halt or a status of 0 would fail here.
        EXPECT_EQ(O.Effects.Halts, std::vector<int>{1});
        // The error has to come as a dialog and not as a message box, and the main window must not
        // be visible behind it.
        EXPECT_TRUE(O.Effects.Messages.empty());
        EXPECT_FALSE(O.Main->Widget()->isVisible());
        // Stops the test before Seen[0] is read from an empty list.
        ASSERT_EQ(O.Dialogs.Seen.size(), 1u);
        EXPECT_EQ(O.Dialogs.Seen[0].Title, "Error");
        EXPECT_TRUE(O.Dialogs.Seen[0].Labels.contains(Case.Text))
            << O.Dialogs.Seen[0].Labels.join("|").toStdString();
        EXPECT_EQ(O.Dialogs.Seen[0].Buttons, QStringList{"OK"});
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. Offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    // Templates name their components by class, so the classes are registered before a test opens
    // a book.
    RegisterTemplateClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
