// qbc verify and the reader judge the same books alike: every book that verify passes opens and
// shows its start page, and every book that the reader cannot open or show fails verify.
#include "ShellFixtures.h"

#include "book/QBTemplate.h"
#include "platform/viewer/FramView.h"
#include "shell/uQBviewMain.h"
#include "tests/support/BookSurgery.h"
#include "tests/support/EffectsRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TemplateRead.h"
#include "tools/qbcBookCommands.h"
#include "tools/qbcBuild.h"

#include <QFile>
#include <QTextBrowser>
#include <QTextStream>

using namespace shelltest;

// Builds small books on disk and puts each before two judges: VerifyBook, called in process, and a
// TFrmMain that opens the file. Judge runs both and returns a TVerdicts, whose two flags the tests
// compare with each other or with the expected answer. The table test writes its books entry by
// entry through WriteCharsetBook, so that a book can carry a chosen fault, while the last test
// sends source files through BuildBook.
QBV_TEST_APPLICATION(QApplication);

namespace {

struct TBookEntry {
    QByteArray Name;
    QByteArray Data;
};

// Written as qbc writes a book: names sorted and checked by the book's own code page.
void WriteCharsetBook(const QString& Path, const std::vector<TBookEntry>& Entries, int Charset,
                      int Version = 100) {
    TQBFile Book;
    // A failed assertion leaves only this helper; the calling test goes on and judges whatever
    // lies at Path.
    ASSERT_TRUE(Book.Open(Path, -1));
    // The character set is given before the first entry because the names are ordered and compared
    // by it.
    Book.SetCharset(Charset);
    Book.SetVersion(Version);
    // Names that begin with a bar get an empty title; a page such as "start" gets "Title of
    // start".
    for (const TBookEntry& E : Entries)
        Book.AddEntry(E.Name, E.Name.startsWith('|') ? QByteArray() : "Title of " + E.Name, E.Data);
    Book.Close();
}

// The component stream of a text form behind a resource name of Length characters.
QByteArray WithResourceName(const char* TextForm, int Length) {
    const QByteArray Resource = TemplateResource(TextForm);
    const TTemplateHeader Header = ReadTemplateHeader(Resource);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(Header.Ok());
    // The cut starts four bytes ahead of ComponentsAt, so those bytes stay with the stream. The
    // two-argument function then puts a new header in front, whose name is Length times the letter
    // N.
    return ::TemplateResource(QByteArray(Length, 'N'), Resource.mid(Header.ComponentsAt - 4));
}

// The inherited record refers to a component the window already has, so it asks for no second one
// of that name.
const char* const WithBuiltInComponent = R"(object Book: TForm
  inherited OneInstance: TOneInstance
  end
  object View: TFrameViewer
    Align = alClient
  end
end
)";

// Here the same name stands in an object record, which asks for a new component and so collides
// with the built-in one.
const char* const RepeatingBuiltInName = R"(object Book: TForm
  object OneInstance: TCheckBox
  end
  object View: TFrameViewer
    Align = alClient
  end
end
)";

// Both verdicts start as false, so a judge that never reaches its answer counts as a refusal.
// VerifySaid only explains a failed expectation.
struct TVerdicts {
    bool VerifyPasses = false;
    QString VerifySaid;
    bool ReaderShowsStartPage = false;
};

// Verify in qbc's own code, then the reader as a user starts it: opening, then the start page.
TVerdicts Judge(const QString& Path, const QString& StartText) {
    TVerdicts V;
    QTextStream Out(&V.VerifySaid);
    V.VerifyPasses = VerifyBook(Path, TQbcOutput{&Out, &Out}) == 0;
    // The stream buffers its text; without the flush VerifySaid could still be incomplete when a
    // test prints it.
    Out.flush();

    // The recorder and the dialog answerer are in place before the window exists, and the window
    // is deleted by hand below while both still live.
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    TDialogAnswerer Dialogs;
    auto* Main = new TFrmMain(nullptr);
    bool Opened = true;
    try {
        // An opening that would end the program arrives here as EHalted, so the test process
        // survives a book that is refused.
        Main->OpenFile(Path, QString());
    } catch (const EHalted&) {
        Opened = false;
    }
    bool Shown = false;
    // FViewer is tested first since it can be null. Any text browser under the window may hold the
    // text, and a part of its page is enough.
    if (Opened && Main->FViewer)
        for (QTextBrowser* Page : Main->Widget()->findChildren<QTextBrowser*>())
            Shown = Shown || Page->toPlainText().contains(StartText);
    // Showing the page is not enough: a message or a dialog on the way also counts as a refusal.
    V.ReaderShowsStartPage = Opened && Shown && Effects.Messages.empty() && Dialogs.Seen.empty();
    delete Main;
    return V;
}

TEST(QbcAndReader, JudgeEveryBookAlike) {
    QTemporaryDir Dir;
    const QByteArray Page = "<html><body><p>Start page</p></body></html>";
    const QByteArray Config = "CONTENTS=start\n";
    const auto Plain = [&](const QByteArray& Form) {
        return std::vector<TBookEntry>{{"|CONFIG", Config}, {"|MAINFORM", Form}, {"start", Page}};
    };
    // The reading word in windows-1251: "\xd7" and "\xf7" are one letter in two cases there, and
    // "\x9f" and "\xff" two letters that windows-1252 would fold into one.
    const QByteArray Reading = "\xd7\xf2\xe5\xed\xe8\xe5";
    // Only the first byte differs from Reading, \xf7 for \xd7. A plain byte comparison would
    // therefore not find the page.
    const QByteArray ReadingLower = "\xf7\xf2\xe5\xed\xe8\xe5";

    const struct TRow {
        const char* Name;
        std::function<void(const QString&)> Make;
        QString StartText;
        bool Good;
    } Rows[] = {
        {"the guide's kind of window",
         [&](const QString& P) { WriteCharsetBook(P, Plain(TemplateResource(ViewerTemplate)), 0); },
         "Start page", true},
        {"a record naming the window's built-in component",
         [&](const QString& P) {
             WriteCharsetBook(P, Plain(TemplateResource(WithBuiltInComponent)), 0);
         },
         "Start page", true},
        {"a template component named like a built-in one",
         [&](const QString& P) {
             WriteCharsetBook(P, Plain(TemplateResource(RepeatingBuiltInName)), 0);
         },
         "Start page", false},
        {"a resource name of 76 characters",
         [&](const QString& P) {
             // This row and the next pin the limit from both sides: 76 characters pass and 77 are
             // refused by both judges.
             WriteCharsetBook(P, Plain(WithResourceName(ViewerTemplate, 76)), 0);
         },
         "Start page", true},
        {"a resource name of 77 characters",
         [&](const QString& P) {
             WriteCharsetBook(P, Plain(WithResourceName(ViewerTemplate, 77)), 0);
         },
         "Start page", false},
        {"an empty template entry",
         [&](const QString& P) { WriteCharsetBook(P, Plain(QByteArray()), 0); }, "Start page",
         false},
        {"no template entry",
         [&](const QString& P) {
             WriteCharsetBook(P, {{"|CONFIG", Config}, {"start", Page}}, 0);
         },
         "Start page", false},
        {"a damaged directory that lost the start page",
         [&](const QString& P) {
             WriteCharsetBook(P, Plain(TemplateResource(ViewerTemplate)), 0);
             // The book is first written whole with three entries; cutting its directory to two
             // records then takes the start page's record away.
             RewriteDirectory(P, [](QByteArray& D) { KeepDirectoryRecords(D, 2); });
         },
         "Start page", false},
        {"a newer version",
         [&](const QString& P) {
             // One above the default of 100. The limit works upwards only, as the next row expects
             // version 99 to pass.
             WriteCharsetBook(P, Plain(TemplateResource(ViewerTemplate)), 0, 101);
         },
         "Start page", false},
        {"an older version",
         [&](const QString& P) {
             WriteCharsetBook(P, Plain(TemplateResource(ViewerTemplate)), 0, 99);
         },
         "Start page", true},
        {"a Cyrillic book whose start page is named in the other case",
         [&](const QString& P) {
             WriteCharsetBook(P,
                              {{"|CONFIG", "CHARSET=204\nCONTENTS=" + ReadingLower + "\n"},
                               {"|MAINFORM", TemplateResource(ViewerTemplate)},
                               {Reading, "<html><body><p>Reading page</p></body></html>"},
                               {"\x9f", "<html><body><p>Dzhe</p></body></html>"},
                               {"\xff", "<html><body><p>Ya</p></body></html>"}},
                              204);
         },
         "Reading page", true},
        {"a Cyrillic book that names a start page it lacks",
         [&](const QString& P) {
             // In windows-1251 \xdf is the capital of \xff, and this book holds only \x9f. Looking
             // for "Dzhe" catches a reader that quietly shows the one page there is instead.
             WriteCharsetBook(P,
                              {{"|CONFIG", "CHARSET=204\nCONTENTS=\xdf\n"},
                               {"|MAINFORM", TemplateResource(ViewerTemplate)},
                               {"\x9f", "<html><body><p>Dzhe</p></body></html>"}},
                              204);
         },
         "Dzhe", false},
    };
    int Index = 0;
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        // The index grows before use, so the files are book1.qbf, book2.qbf and so on, and no row
        // meets another row's book.
        const QString Path = Dir.filePath(QString("book%1.qbf").arg(++Index));
        Row.Make(Path);
        const TVerdicts V = Judge(Path, Row.StartText);
        // Agreement alone would also hold if both judges were wrong in the same way, so the next
        // line compares with the expected answer too.
        EXPECT_EQ(V.VerifyPasses, V.ReaderShowsStartPage) << V.VerifySaid.toStdString();
        EXPECT_EQ(V.VerifyPasses, Row.Good) << V.VerifySaid.toStdString();
    }
}

// A page character that the book's code page lacks reaches the reader as a reference.
TEST(QbcAndReader, APageCharacterTheCodePageLacksShowsAsItself) {
    QTemporaryDir Source, Out;
    const auto Write = [&](const char* Name, const QByteArray& Bytes) {
        // The file closes when the lambda ends, so its bytes are on disk before BuildBook reads
        // the folder.
        QFile F(Source.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    };
    Write("book.cfg", "CHARSET=204\nCONTENTS=index.htm\n");
    Write("window.bin", TemplateResource(ViewerTemplate));
    // The Cyrillic word fits character set 204, while the arrow, the Greek letter and the emoji do
    // not.
    Write("index.htm", "<html><body><p>Далее → λ 😀</p></body></html>");
    const QString Path = Out.filePath("book.qbf");
    BuildBook(Source.path(), Path, TQbcOutput{});
    const TVerdicts V = Judge(Path, QString::fromUtf8("Далее → λ 😀"));
    EXPECT_TRUE(V.VerifyPasses) << V.VerifySaid.toStdString();
    EXPECT_TRUE(V.ReaderShowsStartPage);
}

} // namespace
