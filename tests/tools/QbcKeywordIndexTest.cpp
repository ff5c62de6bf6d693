// A keyword index written by the qbc program and searched by the reader's pane: the order qbc
// writes must be the order the pane's typing walks, whatever the keywords begin with and whatever
// the reader's locale.
#include "QbcSupport.h"

#include "book/QBFile.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"
#include "tests/support/KeywordWalk.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Lines as a programming manual's index has them: options led by hyphens, names led by
// underscores, dotted module names, calls with their place in parentheses, mixed letter case.
const char* const ManualKeywords[] = {
    "-x",
    "-X",
    "-W",
    "-v",
    "-O",
    "-m",
    "--help",
    "--version",
    "__future__",
    "__import__() (built-in function)",
    "__init__() (object method)",
    "__main__",
    "_thread",
    "2to3",
    "X (in module re)",
    "x (in module tkinter.ttk)",
    "XML",
    "xml.dom",
    "os",
    "os.path",
    "os.path.abspath() (in module os.path)",
    "os.pathsep (in module os)",
    "OSError",
    "open() (built-in function)",
    "open() (in module os)",
    "OpenerDirector (class in urllib.request)",
    "operator",
    "print() (built-in function)",
    "printable (in module string)",
    "PrettyPrinter (class in pprint)",
    "'' (empty string)",
    "(? (in regular expressions)",
    "re",
    "repr() (built-in function)",
};

// A few hundred more, from the modules and functions of such a manual.
QStringList FillerKeywords() {
    const char* const Modules[] = {
        "abc",     "array",   "ast",      "base64",  "bisect",   "calendar", "cmath",
        "codecs",  "csv",     "datetime", "email",   "enum",     "fnmatch",  "glob",
        "gzip",    "hashlib", "heapq",    "inspect", "io",       "json",     "logging",
        "math",    "pathlib", "pickle",   "queue",   "random",   "shutil",   "socket",
        "sqlite3", "string",  "struct",   "sys",     "tempfile", "time",     "zipfile"};
    const char* const Functions[] = {"open", "close", "read", "write", "dump", "load", "Error"};
    QStringList Out;
    for (const char* Module : Modules) {
        Out << QStringLiteral("%1 (module)").arg(QLatin1StringView(Module));
        for (const char* Function : Functions)
            Out << QStringLiteral("%1.%2() (in module %1)")
                       .arg(QLatin1StringView(Module), QLatin1StringView(Function));
    }
    return Out;
}

class QbcKeywordIndex : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSmallBook(Source);
        QStringList Keywords;
        for (const char* Keyword : ManualKeywords)
            Keywords << QString::fromUtf8(Keyword);
        Keywords << FillerKeywords();
        QByteArray Text;
        for (const QString& Keyword : Keywords)
            Text += Keyword.toUtf8() + " | index.htm\n";
        Source.Write("keywords.txt", Text);
        const QString BookFile = Out.Path("index.qbf");
        const TQbcRun Run = RunQbc({"build", Source.Path(), "-o", BookFile});
        ASSERT_EQ(Run.Exit, 0) << Run.Err.toStdString();
        ASSERT_TRUE(Book.Open(BookFile, 0));
        Pane = new TQBPagecontrol(&Form);
        Pane->SetParent(&Form);
        Pane->Loaded();
        Pane->SetBook(&Book);
        ASSERT_GT(Pane->Keywordlist()->Count(), 300);
    }

    std::string Typed(const QString& Text) {
        Pane->KeywordEdit()->SetText(Text);
        TListBox* List = Pane->Keywordlist();
        EXPECT_EQ(List->ItemIndex(), WalkedKeyword(List->Items()->Strings(), Text));
        return List->ItemIndex() < 0 ? "(none)"
                                     : List->Items()->Strings()[List->ItemIndex()].toStdString();
    }

    TSourceFolder Source;
    TSourceFolder Out;
    TQBFile Book;
    TForm Form{nullptr};
    TQBPagecontrol* Pane = nullptr;
};

TEST_F(QbcKeywordIndex, TypingSelectsTheKeywordItBegins) {
    const std::pair<const char*, const char*> Cases[] = {
        {"os", "os"},
        {"open", "open() (built-in function)"},
        {"os.pa", "os.path"},
        {"os.path.", "os.path.abspath() (in module os.path)"},
        {"print", "print() (built-in function)"},
        {"Print", "print() (built-in function)"},
        {"pr", "PrettyPrinter (class in pprint)"},
        {"x", "X (in module re)"},
        {"xml.", "xml.dom"},
        {"-", "--help"},
        {"-X", "-x"},
        {"-w", "-W"},
        {"--", "--help"},
        {"_t", "_thread"},
        {"__i", "__import__() (built-in function)"},
        {"__in", "__init__() (object method)"},
        {"2", "2to3"},
        {"'", "'' (empty string)"},
        {"(", "(? (in regular expressions)"},
        {"json.l", "json.load() (in module json)"},
        {"zipfile.z", "(none)"},
    };
    const QLocale Kept;
    // The book was sorted once; readers search it in their own locales.
    for (const char* Locale : {"C", "en_US", "de_DE", "sv_SE", "tr_TR"}) {
        SCOPED_TRACE(Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(Locale)));
        Pane->SetBook(&Book);
        for (const auto& [Text, Expected] : Cases)
            EXPECT_EQ(Typed(QString::fromUtf8(Text)), Expected) << "typed " << Text;
    }
    QLocale::setDefault(Kept);
}

TEST_F(QbcKeywordIndex, EveryKeywordIsFoundByTypingItOrItsBeginning) {
    const QStringList Items = Pane->Keywordlist()->Items()->Strings();
    for (qsizetype I = 0; I < Items.size(); ++I) {
        if (Items[I].startsWith(u' ')) continue;
        SCOPED_TRACE(Items[I].toStdString());
        // The whole keyword selects it, or a keyword equal but for letter case listed before it.
        const std::string Found = Typed(Items[I]);
        EXPECT_EQ(QString::fromStdString(Found).compare(Items[I], Qt::CaseInsensitive), 0);
        // Every beginning selects a keyword that begins with it.
        for (qsizetype N = 1; N < Items[I].size(); ++N) {
            const QString Begun = Items[I].left(N);
            EXPECT_TRUE(QString::fromStdString(Typed(Begun)).startsWith(Begun, Qt::CaseInsensitive))
                << "typed " << Begun.toStdString();
        }
    }
}

} // namespace
