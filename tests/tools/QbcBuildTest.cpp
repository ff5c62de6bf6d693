// qbc build: a source folder made in the test, compiled, and read back with the container.
#include "QbcSupport.h"

#include "book/QBCompare.h"
#include "book/QBContents.h"
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/HtmlMarkup.h"
#include "tests/support/Pictures.h"
#include "tools/TextForm.h"
#include "tools/qbcBuild.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Takes Text up to its first zero byte, so contents with zero bytes inside, like the ten bytes of
// pic.png below, are built with an explicit length instead. The Cyrillic literals count on the
// compiler storing them as UTF-8.
QByteArray Utf8(const char* Text) {
    return QByteArray(Text);
}

// A site with pages in folders, every kind of reference and every well-known file.
void WriteFixture(TSourceFolder& Source) {
    {
        // CHARSET=204 makes windows-1251 the book's code page, and the expected bytes in the
        // fixture's tests are encoded for it. A test that replaces book.cfg and still compares
        // against Cyrillic() has to keep this setting.
        Source.Write("book.cfg", Utf8("TITLE=Книга\nCHARSET=204\nCONTENTS=Index.htm\n"
                                      "PAGEWAV=SND/Click.wav\n"));
        Source.Write("language.txt", Utf8("CONTENT=Содержание\n"));
        Source.Write("window.bin", MinimalWindowBin());
        Source.Write("Index.htm",
                     Utf8("<html><head><meta charset=\"utf-8\"><title> Главная\n  страница "
                          "&amp; всё</title></head>\n"
                          "<body background=img/bg.gif>\n"
                          "<a href=\"sub/page.htm#part\">a</a> <a href='#top'>top</a>\n"
                          "<img src=\"pic.png\"> <a href=\"http://example.org/A.htm\">web</a>\n"
                          "<a href=\"file:beside.txt\">file</a> <a href=\"mailto:x@y\">m</a>\n"
                          "<a href=\"sub/\">folder</a> <a href=\"pic.png?x=1&amp;y=2\">q</a>\n"
                          "<!-- <a href=\"in-comment.htm\"> -->\n"
                          "<script>document.write('<a href=\"in-script.htm\">')</script>\n"
                          "</body></html>\n"));
        Source.Write("sub/page.htm",
                     Utf8("<html><head><title>Page</title></head><body>\n"
                          "<a href=\"../index.htm\">up</a> <img src=\"../PIC.PNG\">\n"
                          "<a href=\"../IMG/BG.GIF\">bg</a> <a href=\"missing.htm\">x</a>\n"
                          "<a href=\"my%20notes.htm\">notes</a> <img src=\"..\\img\\bg.gif\">\n"
                          "</body></html>\n"));
        Source.Write("sub/index.htm", "<html><title>Sub</title></html>");
        Source.Write("sub/my notes.htm", "<html><title>Notes</title></html>");
        Source.Write("frames.html", "<frameset cols=\"30%,*\"><frame name=nav src=sub/page.htm>"
                                    "<frame name=main src=\"Index.htm\"></frameset>");
        // Has no title element, so that the test of the entry names can see an empty title for
        // "|ABOUT".
        Source.Write("about.htm", "<html><body><img src=\"pic.png\"></body></html>");
        // The length is given because the bytes end in two zeros, which a plain C string would
        // lose: 4 + 4 + 2 = 10.
        Source.Write("pic.png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
        Source.Write("img/bg.gif", "GIF89a");
        Source.Write("SND/Click.wav", "RIFF");
        Source.Write("notes.txt", Utf8("Заметки\n"));
        // Must not reach the book: the list of entry names below has no entry for a page in a
        // folder whose name starts with a dot.
        Source.Write(".hidden/skip.htm", "<html></html>");
        // Two leading blanks put the second line one level below the first. Its page is written
        // without an extension and the first one in another letter case, so both have to be
        // resolved to the names of entries.
        Source.Write("contents.txt", Utf8("Главная | index.htm | 9\n  Страница | sub/page\n"));
        Source.Write("keywords.txt", Utf8("ключ | sub/page.htm | Index.htm\n"));
    }
}

// GoogleTest makes a new object for each test, so a test starts from the unchanged fixture files,
// adds or overwrites what it needs through Source, and calls Build after that. Files written after
// Build are seen only by a further Build.
class QbcBuild : public ::testing::Test {
protected:
    void SetUp() override { WriteFixture(Source); }

    // May be called again in one test: the book is written to the same path and opened anew, while
    // the text in Warnings grows from build to build. An EQbcError passes through to the caller. A
    // failed ASSERT_TRUE leaves only this method, so the test itself runs on.
    void Build() {
        QTextStream Sink(&Warnings);
        // The second stream receives the warnings and notes that the tests search; the first is
        // not used here and stays null.
        TQbcOutput Output{nullptr, &Sink};
        BuildBook(Source.Path(), Out.Path("book.qbf"), Output);
        ASSERT_TRUE(Book.Open(Out.Path("book.qbf"), 0));
    }
    // The name is looked up without regard to letter case, so "index" finds the entry "Index". The
    // bytes come back by value and remain usable after the next lookup.
    QByteArray Entry(const char* Name) { return Book.GetEntry(Name).Bytes(); }
    // The encoder's result is dereferenced without a check, so Text may hold only characters that
    // windows-1251 has; a text with "λ" or "→" must not be passed here.
    static QByteArray Cyrillic(const char* Text) {
        return *EncodeBookText(QString::fromUtf8(Text), 204);
    }

    TSourceFolder Source;
    // A folder apart from Source, so that the finished book does not lie among the files of a
    // second build.
    TSourceFolder Out;
    QString Warnings;
    // Declared last and therefore destroyed first, before the folder object from which the path of
    // its file came.
    TQBFile Book;
};

// Shows the whole directory at once: pages lose their extension, other files keep theirs, and the
// well-known files appear under names that begin with "|". A file added to the fixture has to be
// added to this list too.
TEST_F(QbcBuild, EntriesAreTopicNamesFileNamesAndReservedNames) {
    Build();
    QStringList Names;
    for (int32_t I = 0; I < Book.Count(); ++I)
        Names << QString::fromLatin1(Book.GetName(I));
    // This is the collation's order and not that of the bytes: in ASCII "|" comes after the
    // letters, yet the reserved names stand first, and "Index" stands between "img/bg.gif" and
    // "notes.txt" because letter case does not count.
    EXPECT_EQ(Names, (QStringList{"|ABOUT", "|CONFIG", "|KEYWORDS", "|LANGUAGE", "|MAINFORM",
                                  "|TOC", "frames", "img/bg.gif", "Index", "notes.txt", "pic.png",
                                  "SND/Click.wav", "sub/index", "sub/my notes", "sub/page"}));
    EXPECT_EQ(Book.Version(), 100);
    // The title's leading blank is gone, the line break with its indentation has become one blank,
    // and "&amp;" has become "&". The page itself keeps its line break, as a later test checks.
    EXPECT_EQ(Book.GetTitleOf("index"), Cyrillic("Главная страница & всё"));
    EXPECT_EQ(Book.GetTitleOf("sub/page"), "Page");
    EXPECT_EQ(Book.GetTitleOf("|ABOUT"), "");
    EXPECT_EQ(Book.GetTitleOf("pic.png"), "");
    // The entries lie in the file in the directory's order, so reading in that order reads on.
    for (int32_t I = 1; I < Book.Count(); ++I)
        EXPECT_LT(Book.GetRecord(I - 1).Position, Book.GetRecord(I).Position) << I;
}

// The dots turn into underscores in the folders of a page as well as in its own name, and only the
// last extension is cut: "old.html.htm" gives "old_html". Thus one folder can appear under two
// names, "v1_2/notes" for its page and "v1.2/picture.gif" for its picture.
TEST_F(QbcBuild, TopicNamesHoldNoDotAndOtherFilesKeepTheirNames) {
    // A topic name with a dot would have an extension to the reader, whose search skips it.
    struct {
        const char* File;
        const char* Entry;
        bool Topic;
    } const Cases[] = {
        {"library/email.message.html", "library/email_message", true},
        {"library/xml.dom.minidom.html", "library/xml_dom_minidom", true},
        {"library/unittest.mock-examples.html", "library/unittest_mock-examples", true},
        {"v1.2/notes.htm", "v1_2/notes", true},
        {"v1.2/sub.dir/Deep.Page.HTM", "v1_2/sub_dir/Deep_Page", true},
        {"old.html.htm", "old_html", true},
        {"two..dots.htm", "two__dots", true},
        {"v1.2/picture.gif", "v1.2/picture.gif", false},
        {"_static/basic.v2.css", "_static/basic.v2.css", false},
        {"sounds/click.short.wav", "sounds/click.short.wav", false},
        {"library/email.message.txt", "library/email.message.txt", false},
    };
    // Pages and other files get the same markup with their own path as the title. A title in the
    // directory therefore proves that the file was taken as a topic, and an empty one that it was
    // not.
    for (const auto& Case : Cases)
        Source.Write(Case.File, QByteArray("<html><title>") + Case.File + "</title></html>");
    Build();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        EXPECT_TRUE(Book.Exists(Case.Entry));
        EXPECT_EQ(Book.GetTitleOf(Case.Entry), Case.Topic ? QByteArray(Case.File) : QByteArray());
    }
    // The search is for a bare "dot", so a warning that merely names "two..dots.htm" would fail
    // the test as well.
    EXPECT_FALSE(Warnings.contains("dot")) << Warnings.toStdString();
}

// The letters are the bytes 9F and FF in windows-1251. In windows-1252 those bytes are the two
// cases of one letter, so folding by the wrong code page would make a single name of two pictures.
TEST_F(QbcBuild, NamesFoldByTheBooksCodePage) {
    // In windows-1251 "џ" and "я" are two letters (windows-1252 would fold their bytes
    // into one name); the directory is sorted as the reader of such a book searches it.
    Source.Write(Utf8("џ.png"), "dzhe");
    Source.Write(Utf8("я.png"), "ya");
    Build();
    // Has to come before the lookups: they ask for the capitals "Џ" and "Я", which match the
    // stored small letters only under the folding of the book's own code page.
    Book.SetCharset(204); // as the reader does once it has read the settings
    EXPECT_EQ(Entry(Cyrillic("Џ.PNG").constData()), "dzhe");
    EXPECT_EQ(Entry(Cyrillic("Я.png").constData()), "ya");
    // A strict comparison, so two neighbours that fold to the same name fail here just as a wrong
    // order does.
    for (int32_t I = 1; I < Book.Count(); ++I)
        EXPECT_LT(CompareNames(Book.GetName(I - 1), Book.GetName(I), NameCollation(204)), 0) << I;
}

// References are resolved from the folder of the page and written as full entry names in the
// spelling of the file. "#top" in Index.htm becomes "Index#top", "sub/" becomes that folder's
// index page, and "pic.png?x=1&amp;y=2" loses its query. Outside addresses, "file:" links,
// comments and scripts stay as they are.
TEST_F(QbcBuild, ReferencesBecomeTheNamesTheReaderLooksUp) {
    Build();
    const QByteArray Index = Entry("index");
    for (const char* Expected :
         {"<meta charset=\"windows-1251\">", "background=\"img/bg.gif\"", "href=\"sub/page#part\"",
          "href='Index#top'", "src=\"pic.png\"", "href=\"http://example.org/A.htm\"",
          "href=\"file:beside.txt\"", "href=\"mailto:x@y\"", "href=\"sub/index\"",
          "href=\"pic.png\"", "<!-- <a href=\"in-comment.htm\"> -->", "<a href=\"in-script.htm\">"})
        EXPECT_TRUE(Index.contains(Expected)) << Expected << "\n" << Index.toStdString();
    EXPECT_TRUE(Index.contains(Cyrillic("Главная\n  страница")));

    // From the folder sub, "../IMG/BG.GIF" and "..\img\bg.gif" both come out as "img/bg.gif", and
    // "my%20notes.htm" as "sub/my notes". The missing page keeps the text of its reference,
    // extension included.
    const QByteArray Page = Entry("sub/page");
    for (const char* Expected :
         {"href=\"Index\"", "src=\"pic.png\"", "href=\"img/bg.gif\"", "href=\"missing.htm\"",
          "href=\"sub/my notes\"", "src=\"img/bg.gif\""})
        EXPECT_TRUE(Page.contains(Expected)) << Expected << "\n" << Page.toStdString();
    EXPECT_TRUE(Entry("frames").contains("src=\"sub/page\""));
    EXPECT_TRUE(Entry("frames").contains("src=\"Index\""));
    EXPECT_TRUE(Entry("|ABOUT").contains("src=\"pic.png\""));

    // The warning gives the path of the source file and the line of the reference, so the text
    // depends on where the fixture puts its line breaks.
    EXPECT_TRUE(
        Warnings.contains(Source.Path("sub/page.htm") + ":3: \"missing.htm\" names no file"))
        << Warnings.toStdString();
    EXPECT_TRUE(Warnings.contains(Source.Path("Index.htm") + ":7: the query of"))
        << Warnings.toStdString();
}

// The first build checks how each well-known file is converted; the second, with another book.cfg,
// checks that the bytes around the replaced names are left alone.
TEST_F(QbcBuild, ReservedEntriesComeFromTheWellKnownFiles) {
    Build();
    TQBTable Config;
    Config.LoadFromBytes(Entry("|CONFIG"));
    EXPECT_EQ(Config.Value("TITLE"), Cyrillic("Книга"));
    // A page name in the settings loses its extension like a link does, while the sound named by
    // PAGEWAV keeps its extension.
    EXPECT_EQ(Config.Value("CONTENTS"), "Index");
    EXPECT_EQ(Config.Value("PAGEWAV"), "SND/Click.wav");
    EXPECT_EQ(Entry("|LANGUAGE"), Cyrillic("CONTENT=Содержание\n"));

    // Settings with the line breaks of other systems keep them, and their page names still
    // become entry names.
    Source.Write("book.cfg", "CHARSET=204\rCONTENTS=Index.htm\rPAGEWAV=SND/Click.wav\r\n"
                             "HTTPLINKCLICKWAV=snd/click.wav\n");
    Build();
    // Compared as raw bytes, since a parsed table would hide the line breaks. The lone CR, the CR
    // LF and the lone LF each survive, while "Index.htm" becomes "Index" and "snd/click.wav" takes
    // the spelling of the file, "SND/Click.wav".
    EXPECT_EQ(Entry("|CONFIG"), "CHARSET=204\rCONTENTS=Index\rPAGEWAV=SND/Click.wav\r\n"
                                "HTTPLINKCLICKWAV=SND/Click.wav\n");
    EXPECT_EQ(Entry("|MAINFORM"), MinimalWindowBin());
    EXPECT_EQ(Entry("notes.txt"), Cyrillic("Заметки\n"));

    // Reads the entry with the reader's own parser. The indentation of contents.txt comes back as
    // Level 1, and Parent is an index into Items, so 0 means the line "Главная".
    const TContents Contents = ReadContents(Entry("|TOC"));
    ASSERT_EQ(Contents.Items.size(), 2) << Contents.Problem.toStdString();
    EXPECT_EQ(Contents.Items[0].Record.Caption, Cyrillic("Главная"));
    EXPECT_EQ(Contents.Items[0].Record.Topic, "Index");
    EXPECT_EQ(Contents.Items[0].Record.Image, 9);
    EXPECT_EQ(Contents.Items[1].Record.Level, 1);
    EXPECT_EQ(Contents.Items[1].Parent, 0);
    EXPECT_EQ(Contents.Items[1].Record.Topic, "sub/page");
    // The expected form of a line is the key, a tab, then each topic with a tab after it, the last
    // one too, and CR LF at the end.
    EXPECT_EQ(Entry("|KEYWORDS"), Cyrillic("ключ") + "\tsub/page\tIndex\t\r\n");
}

TEST_F(QbcBuild, APageThatIsNotUtf8IsReadInTheCharsetItDeclares) {
    // Cyrillic in its own code page, and Latin letters of windows-1252 that windows-1251 has.
    Source.Write("old/ru.htm", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                               "charset=windows-1251\"><title>\xCA\xED\xE8\xE3\xE0</title>"
                               "</head><body>\xEA\xED\xE8\xE3\xE0</body></html>");
    // The bytes 93, 94 and 85 are the curly quotes and the ellipsis in windows-1252 and in
    // windows-1251 alike. The text therefore keeps its bytes and just the declared charset
    // changes, still without quotes around it.
    Source.Write("old/quote.htm", "<meta charset=windows-1252><p>\x93quoted\x94 \x85</p>");
    Build();
    EXPECT_EQ(Book.GetTitleOf("old/ru"), Cyrillic("Книга"));
    EXPECT_TRUE(Entry("old/ru").contains(Cyrillic("книга"))) << Entry("old/ru").toStdString();
    EXPECT_TRUE(Entry("old/ru").contains("charset=windows-1251\""));
    EXPECT_TRUE(Entry("old/quote").contains(Cyrillic("<meta charset=windows-1251><p>“quoted” …")))
        << Entry("old/quote").toStdString();

    // Without a declaration, or declaring UTF-8, such bytes are still an error.
    for (const QByteArray& Page :
         {QByteArray("<p>\xE9</p>"), QByteArray("<meta charset=utf-8><p>\xE9</p>"),
          QByteArray("<meta charset=no-such-set><p>\xE9</p>")}) {
        SCOPED_TRACE(Page.toStdString());
        Source.Write("old/bad.htm", Page);
        // E9 followed by "<" is no complete UTF-8 sequence, so none of the three pages can be read
        // as UTF-8, and none names another charset that is known. Each round overwrites the same
        // file, so a throw belongs to the page shown in the trace.
        EXPECT_THROW(Build(), EQbcError);
    }
}

// The encoding in the prolog is rewritten only where the page starts with it, a byte-order mark
// before it not counting. Everything else in the prolog stays: the kind of quotes, "standalone",
// the missing encoding. In the ISO-8859-1 page the byte E9 is "é", which windows-1251 lacks, so it
// is stored as "&#233;" (E9 is 233).
TEST_F(QbcBuild, AnXmlPrologNamesTheCodePageAsTheCharsetDeclarationDoes) {
    struct {
        const char* Name;
        QByteArray Page;
        QByteArray Stored;
    } const Cases[] = {
        {"beside a charset declaration",
         Utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><head><meta charset=\"utf-8\">"
              "</head><body>Д</body></html>"),
         Cyrillic("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<html><head>"
                  "<meta charset=\"windows-1251\"></head><body>Д</body></html>")},
        {"in single quotes, before another pseudo-attribute",
         "<?xml version='1.0' encoding='utf-8' standalone='no'?><p>x</p>",
         "<?xml version='1.0' encoding='windows-1251' standalone='no'?><p>x</p>"},
        {"after a byte-order mark",
         Utf8("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><p>x</p>"),
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><p>x</p>"},
        // The declaration is what the page is read in when it is not UTF-8.
        {"the only declaration of a page that is not UTF-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<p>caf\xE9</p>",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<p>caf&#233;</p>"},
        {"without an encoding", "<?xml version=\"1.0\"?><p>x</p>",
         "<?xml version=\"1.0\"?><p>x</p>"},
        {"not at the start of the page", "<p>x</p><?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "<p>x</p><?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    };
    // The files are named by their place in the table, so case 2 is written to "xhtml/2.html" and
    // read back as "xhtml/2". Cases can be added or moved freely here.
    for (qsizetype I = 0; I < qsizetype(std::size(Cases)); ++I)
        Source.Write(QStringLiteral("xhtml/%1.html").arg(I), Cases[I].Page);
    Build();
    for (qsizetype I = 0; I < qsizetype(std::size(Cases)); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        EXPECT_EQ(Entry(QStringLiteral("xhtml/%1").arg(I).toLatin1().constData()), Cases[I].Stored);
    }
}

// Text, attribute values and a textarea can all carry a numeric reference, which gives the code
// point in decimal: U+03BB is 955 and U+2192 is 8594. The picture character U+1F600 needs two
// UTF-16 units but must become one reference, 128512. Cyrillic letters stay plain bytes.
TEST_F(QbcBuild, APageCharacterTheCodePageLacksIsWrittenAsAReference) {
    Source.Write("sub/arrows.htm",
                 Utf8("<html><head><title>Arrows</title><style>p{}</style></head>\n"
                      "<body><p title=\"λ\">Next → Далее</p><textarea>λ</textarea>\n"
                      "<p>\U0001F600</p></body></html>\n"));
    Build();
    EXPECT_EQ(Entry("sub/arrows"),
              Cyrillic("<html><head><title>Arrows</title><style>p{}</style></head>\n"
                       "<body><p title=\"&#955;\">Next &#8594; Далее</p>"
                       "<textarea>&#955;</textarea>\n<p>&#128512;</p></body></html>\n"));
    EXPECT_EQ(Book.GetTitleOf("sub/arrows"), "Arrows");
}

TEST(QbcBuildFolder, ATitlesNoBreakSpaceIsAPlainSpaceWhereTheCodePageHasNone) {
    // A title is plain text in the directory: where the code page lacks the no-break space,
    // written as an entity or as the character, the build would otherwise stop on it.
    static const struct {
        int Charset;
        // The entity and the character must give the same result, and both pages of a case are
        // compared with this value. For charset 0 it is the single byte A0, not the UTF-8 pair.
        const char* Space; // the no-break space in the book's code page, or a plain one
    } Cases[] = {{134, " "}, {128, " "}, {0, "\xa0"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Charset);
        // Fresh folders for each case: the book's charset changes from case to case, and the
        // Cyrillic texts of the shared fixture would get in the way.
        TSourceFolder Source;
        TSourceFolder Out;
        Source.Write("book.cfg",
                     "CHARSET=" + QByteArray::number(Case.Charset) + "\nCONTENTS=a.htm\n");
        Source.Write("window.bin", MinimalWindowBin());
        Source.Write("a.htm", "<html><title>One&nbsp;two</title><p>x&nbsp;y</p></html>");
        // The literal is split after the escape because "f" is a hexadecimal digit: written in one
        // piece, "\xa0four" would be read as one longer escape.
        Source.Write("b.htm", QByteArray("<html><title>Three\xc2\xa0"
                                         "four</title></html>"));
        QString Warnings;
        QTextStream Sink(&Warnings);
        TQbcOutput Output{nullptr, &Sink};
        ASSERT_NO_THROW(BuildBook(Source.Path(), Out.Path("book.qbf"), Output));
        TQBFile Book;
        ASSERT_TRUE(Book.Open(Out.Path("book.qbf"), 0));
        EXPECT_EQ(Book.GetTitleOf("a"), QByteArray("One") + Case.Space + "two");
        EXPECT_EQ(Book.GetTitleOf("b"), QByteArray("Three") + Case.Space + "four");
    }
}

// Text files are either converted as a whole or kept as a whole. One character outside
// windows-1251 is enough to keep the UTF-8 bytes and put a mark in front, but a file that already
// has the mark gets no second one. A script is also kept as written, though without a mark and
// without being counted in the note.
TEST_F(QbcBuild, ATextTheCodePageCannotHoldKeepsItsUtf8BytesWithAByteOrderMark) {
    // As a documentation site keeps its sources beside its pages, linked from them.
    const QByteArray Mark = "\xEF\xBB\xBF";
    const QByteArray Rst = Utf8("Beautiful Soup 中文文档\n=====\n<p>Заметки</p>\n");
    struct {
        const char* Path;
        QByteArray Bytes;
        QByteArray Stored;
    } const Cases[] = {
        {"_sources/index.rst.txt", Rst, Mark + Rst},
        {"_sources/marked.txt", Mark + Rst, Mark + Rst},
        {"_sources/a.txt", Utf8("λ"), Mark + Utf8("λ")},
        {"_sources/b.txt", Utf8("λ"), Mark + Utf8("λ")},
        {"_sources/c.txt", Utf8("λ"), Mark + Utf8("λ")},
        {"_sources/fits.txt", Utf8("Заметки\n"), Cyrillic("Заметки\n")},
        {"_static/searchindex.js", Utf8("Search.setIndex({\"中\":1})"),
         Utf8("Search.setIndex({\"中\":1})")},
    };
    for (const auto& Case : Cases)
        Source.Write(Case.Path, Case.Bytes);
    Build();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Path);
        EXPECT_EQ(Entry(Case.Path), Case.Stored);
        // What the reader shows when a link leads to the text; scripts it never shows.
        if (QByteArray(Case.Path).endsWith(".txt")) {
            // The mark is taken out of the expected text because the reader honours it without
            // showing it; that way the source that came with a mark and those without are compared
            // alike.
            EXPECT_EQ(DecodePage(Entry(Case.Path), 204),
                      QString::fromUtf8(Case.Bytes).remove(QChar(0xFEFF)));
        }
    }
    // One note for all of them, naming the first few.
    EXPECT_EQ(Warnings.count("note:"), 1) << Warnings.toStdString();
    // The five are index.rst.txt, marked.txt, a.txt, b.txt and c.txt. They are told in the order
    // of the entries, not of the table, so a, b and c are named and the other two counted.
    EXPECT_TRUE(Warnings.contains(
        "5 texts hold characters the code page windows-1251 lacks; they are stored as written, in "
        "UTF-8 with a byte-order mark, which the reader honours: _sources/a.txt, _sources/b.txt, "
        "_sources/c.txt and 2 more\n"))
        << Warnings.toStdString();
}

// Escapes are written with six digits, the most CSS reads, so a hexadecimal digit may follow
// directly: "→A" becomes "\002192A". CSS also takes one blank or line break after an escape as
// part of it, so an extra blank is written where one follows. A backslash that already escaped the
// character is used for the new escape and not doubled.
TEST_F(QbcBuild, AStyleSheetIsWrittenInTheCodePageWithEscapesForWhatItLacks) {
    struct {
        const char* Name;
        QByteArray Css;
        QByteArray Stored;
    } const Cases[] = {
        {"a string", Utf8("p{font-family:\"微软\"}"), "p{font-family:\"\\005FAE\\008F6F\"}"},
        {"a hex digit after it", Utf8("a:after{content:\"→A\"}"), "a:after{content:\"\\002192A\"}"},
        {"a blank after it, which the escape would take", Utf8(".中 p{}"), ".\\004E2D  p{}"},
        {"a comment", Utf8("/* 注释\n*/"), "/* \\006CE8\\0091CA \n*/"},
        {"beyond the basic plane", Utf8("q{quotes:\"😀\"}"), "q{quotes:\"\\01F600\"}"},
        {"an escaped character", Utf8("q{quotes:\"\\中\"}"), "q{quotes:\"\\004E2D\"}"},
        {"after an escaped backslash", Utf8("q{quotes:\"\\\\中\"}"), "q{quotes:\"\\\\\\004E2D\"}"},
        {"what the code page has, and the sheet's charset",
         Utf8("@charset \"UTF-8\";\np{content:\"Д\"}"),
         Cyrillic("@charset \"windows-1251\";\np{content:\"Д\"}")},
        {"a byte-order mark", Utf8("\xEF\xBB\xBFp{content:\"Д\"}"), Cyrillic("p{content:\"Д\"}")},
        {"a sheet that is not UTF-8", "p{content:\"\xC4\"}", "p{content:\"\xC4\"}"},
    };
    for (qsizetype I = 0; I < qsizetype(std::size(Cases)); ++I)
        Source.Write(QStringLiteral("_static/%1.css").arg(I), Cases[I].Css);
    Build();
    for (qsizetype I = 0; I < qsizetype(std::size(Cases)); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        EXPECT_EQ(Entry(QStringLiteral("_static/%1.css").arg(I).toLatin1().constData()),
                  Cases[I].Stored);
    }
    // Escapes lose nothing, so the sheets must not show up in the note about texts kept in UTF-8.
    EXPECT_FALSE(Warnings.contains("note:")) << Warnings.toStdString();

    // The reader's text engine reads the escapes back as the characters.
    QTextDocument Page;
    // Qt applies a default style sheet only to HTML set after it, so it has to come before
    // setHtml. The sheet is case 0 of the table, the one with the font family.
    Page.setDefaultStyleSheet(DecodePage(Entry("_static/0.css"), 204));
    Page.setHtml("<p>x</p>");
    EXPECT_EQ(Page.begin().begin().fragment().charFormat().fontFamilies().toStringList(),
              QStringList{QString::fromUtf8("微软")});
}

// Sheet references are rewritten from the sheet's folder to full entry names: "base.css" in the
// folder styles becomes "styles/base.css". The quoting is kept unless the name requires quotes, as
// "my%20pic.png" does once its "%20" is a blank. In "\62 g.png" the escape is the letter "b" and
// the blank ends it, which gives "bg.png".
TEST_F(QbcBuild, StyleSheetReferencesBecomeTheNamesTheReaderAsksFor) {
    // The reader asks for the names in a sheet as they are written, not from the sheet's folder.
    const QByteArray Png = PictureBytes("PNG");
    Source.Write("pictures/bg.png", Png);
    Source.Write("pictures/my pic.png", Png);
    Source.Write("styles/base.css", "p{}");
    Source.Write("styles/print.css", "p{}");
    struct {
        const char* Name;
        QByteArray Css;
        QByteArray Stored;
    } const Cases[] = {
        {"an import beside the sheet", "@import url(\"base.css\");",
         "@import url(\"styles/base.css\");"},
        {"an import as a plain string", "@import 'print.css' print;",
         "@import 'styles/print.css' print;"},
        {"a picture in another folder", "p{background:url( ../pictures/BG.PNG )}",
         "p{background:url( pictures/bg.png )}"},
        {"a name that an unquoted url() cannot hold", "p{background:url(../pictures/my%20pic.png)}",
         "p{background:url(\"pictures/my pic.png\")}"},
        {"an escape in the name", "p{background:url('../pictures/\\62 g.png')}",
         "p{background:url('pictures/bg.png')}"},
        {"a query", "@import url(base.css?v=2);", "@import url(styles/base.css);"},
        {"a name from the top of the folder", "p{background:url(/pictures/bg.png)}",
         "p{background:url(pictures/bg.png)}"},
        {"what names no file of the book",
         "p{background:url(data:image/png;base64,AAAA)}\nq{filter:url(#shadow)}\n"
         "a{background:url(http://example.org/x.png)}\n/* url(base.css) */\n"
         "b:after{content:\"url(base.css)\"}\ni{background:URL()}",
         "p{background:url(data:image/png;base64,AAAA)}\nq{filter:url(#shadow)}\n"
         "a{background:url(http://example.org/x.png)}\n/* url(base.css) */\n"
         "b:after{content:\"url(base.css)\"}\ni{background:URL()}"},
        {"a missing file", "\np{background:url(gone.png)}", "\np{background:url(gone.png)}"},
        {"a sheet that is not UTF-8", "@import \"base.css\";p{content:\"\xC4\"}",
         "@import \"styles/base.css\";p{content:\"\xC4\"}"},
    };
    // The sheets are written into the folder styles, beside base.css and print.css, and the
    // relative names in the table are resolved from there.
    for (qsizetype I = 0; I < qsizetype(std::size(Cases)); ++I)
        Source.Write(QStringLiteral("styles/%1.css").arg(I), Cases[I].Css);
    // A style block of a page reads from the page's folder.
    Source.Write("sub/styled.htm", "<html><head><title>Styled</title><style>\n"
                                   "@import \"../styles/base.css\";\n"
                                   "body { background: url(\"../pictures/bg.png\") }</style>"
                                   "</head><body style=\"color:red\"></body></html>");
    Build();
    for (qsizetype I = 0; I < qsizetype(std::size(Cases)); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        EXPECT_EQ(Entry(QStringLiteral("styles/%1.css").arg(I).toLatin1().constData()),
                  Cases[I].Stored);
    }
    // The page lies in sub, so both "../" references lead to the top of the source folder before
    // they become entry names. The line break and the blanks between the rules are kept.
    EXPECT_TRUE(Entry("sub/styled")
                    .contains("@import \"styles/base.css\";\n"
                              "body { background: url(\"pictures/bg.png\") }"))
        << Entry("sub/styled").toStdString();
    const QString Missing = Source.Path("styles/8.css") +
                            ":2: \"gone.png\" names no file of the source folder; it stays as "
                            "written (a file beside the book is written \"file:NAME\")\n";
    EXPECT_TRUE(Warnings.contains(Missing)) << Warnings.toStdString();
}

// Joins the build to the viewer: a page is loaded, its sheets and pictures are requested by the
// names the build wrote, and the requests are recorded and answered from the book. A reference
// written wrongly anywhere in the chain shows up as a missing or misspelt request.
TEST(QbcBuildStyleSheets, TheReaderGetsEverySheetOfAChainAndThePicturesInThem) {
    // As a generated documentation site keeps them: the pages in one folder, their sheets in
    // another, one sheet importing the next, and a picture beside the sheets.
    TSourceFolder Source;
    Source.Write("book.cfg", "CONTENTS=pages/index.htm\n");
    Source.Write("pages/index.htm",
                 "<html><head><title>Start</title>"
                 "<link rel=\"stylesheet\" href=\"../_static/theme.css\"></head><body>"
                 "<p class=\"note\">Styled text</p>"
                 "<table><tr><td class=\"shaded\">Cell</td></tr></table></body></html>");
    Source.Write("_static/theme.css", "@import url(\"default.css\");\n");
    Source.Write("_static/default.css", "@import url(\"basic.css\");\n"
                                        ".shaded { background-image: url(file.png) }\n");
    Source.Write("_static/basic.css", ".note { color: #00a000 }\n");
    const QByteArray Png = PictureBytes("PNG", QColor(0, 0, 255), {4, 4});
    Source.Write("_static/file.png", Png);
    TSourceFolder Out;
    QString Warnings;
    QTextStream Sink(&Warnings);
    BuildBook(Source.Path(), Out.Path("book.qbf"), TQbcOutput{nullptr, &Sink});
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.toStdString();
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Out.Path("book.qbf"), 0));

    // The viewer answered as the reader's window answers it: every name from the book.
    TFrameViewer Viewer(nullptr);
    // Without a parent the widget is a window of its own, which can be sized and shown.
    Viewer.Widget()->setParent(nullptr);
    Viewer.Widget()->resize(600, 400);
    Viewer.Widget()->show();
    QStringList Pages, Pictures;
    QByteArray PictureServed;
    Viewer.FOnStreamRequest = [&](TObject*, const QString& Src, TMemoryStream*& Stream) {
        Pages << Src;
        // Points at the stream the book returned, without a copy. Book is declared before Viewer
        // and so outlives it.
        Stream = &Book.GetEntry(Src.toLatin1());
    };
    Viewer.FOnImageRequest = [&](TObject*, const QString& Src, TMemoryStream*& Stream) {
        Pictures << Src;
        TMemoryStream& Entry = Book.GetEntry(Src.toLatin1());
        // An entry without bytes is passed on as no picture at all, so PictureServed is set only
        // by a real one.
        Stream = Entry.Size() > 0 ? &Entry : nullptr;
        if (Stream) PictureServed = Entry.Bytes();
    };
    Viewer.LoadFromFile("pages/index");
    THTMLViewer* Page = Viewer.ActiveViewer();
    ASSERT_NE(Page, nullptr);
    // Asking for the size makes Qt lay the document out now, without waiting for the event loop,
    // before the recorded requests are compared.
    Page->Browser()->document()->documentLayout()->documentSize();
    // The order is that of the chain: the page, the sheet it links, then each imported sheet. All
    // the sheet names carry "_static/", although the imports in the sources were written without
    // it.
    EXPECT_EQ(Pages, (QStringList{"pages/index", "_static/theme.css", "_static/default.css",
                                  "_static/basic.css"}))
        << Pages.join(u' ').toStdString();
    EXPECT_EQ(Pictures, QStringList{"_static/file.png"}) << Pictures.join(u' ').toStdString();
    EXPECT_EQ(PictureServed, Png);
    // The last sheet of the chain reached the page.
    QTextCursor Cursor(Page->Browser()->document());
    // A cursor reports the format of the character before it, so the position is one past the
    // start of "Styled"; at the start itself it would not yet describe that word.
    Cursor.setPosition(Page->Browser()->document()->find("Styled").selectionStart() + 1);
    EXPECT_EQ(Cursor.charFormat().foreground().color(), QColor(0, 0xa0, 0));
}

TEST_F(QbcBuild, TheSameProblemInManyPlacesIsOneLine) {
    // Pages in two folders name one missing sheet, each as its folder writes it.
    for (const char* Page : {"a1.htm", "a2.htm", "a3.htm", "a4/x.htm", "a5.htm"})
        Source.Write(Page, QByteArray("<html><title>A</title>\n<link rel=stylesheet href=\"") +
                               (QByteArray(Page).contains('/') ? "../" : "") +
                               "style.css\"></html>");
    Source.Write("a6.htm", "<html><title>A</title>\n\n<img src=\"gone.png\"></html>");
    Source.Write("a7.htm", "<html><title>A</title>\n<link rel=stylesheet href=\"style.css\">");
    Build();
    const QString Advice = "stay as written (a file beside the book is written \"file:NAME\")";
    // Six pages name the sheet: a1, a2, a3, a4/x, a5 and a7, of which three are listed and "3
    // more" counted. The page in a folder writes "../style.css", yet it is counted with the rest,
    // because the resolved name decides. The grouped line stands where its first reference was
    // met, before that of a6.htm.
    const QStringList Expected = {
        Source.Path() + ": 6 references to the missing \"style.css\" " + Advice +
            ": a1.htm:2, a2.htm:2, a3.htm:2 and 3 more",
        Source.Path("a6.htm") + ":3: \"gone.png\" names no file of the source folder; it stays "
                                "as written (a file beside the book is written \"file:NAME\")",
    };
    QStringList Lines = Warnings.split(u'\n', Qt::SkipEmptyParts);
    for (QString& Line : Lines)
        Line.remove(QStringLiteral("qbc: warning: "));
    // The fixture's own warnings come later, with its pages.
    EXPECT_EQ(Lines.mid(0, 2), Expected) << Warnings.toStdString();
    EXPECT_EQ(Warnings.count("style.css"), 1) << Warnings.toStdString();
}

TEST_F(QbcBuild, ASheetsDroppedQueryIsOneNoteAndAPagesQueryAWarning) {
    // Generated sites version their sheets for the browser's cache; every page names them.
    for (const char* Page : {"q1.htm", "q2.htm", "q3.htm", "q4.htm"})
        Source.Write(Page, "<html><title>Q</title>\n"
                           "<link rel=stylesheet href=\"site.css?v=3\">\n"
                           "<link rel=stylesheet href=\"print.css?301\">\n"
                           "<style>@import url(\"site.css?v=4\");</style></html>");
    Source.Write("site.css", "p { background: url(\"pic.png?x\") }");
    Source.Write("print.css", "p { }");
    Build();
    const QStringList Lines = Warnings.split(u'\n', Qt::SkipEmptyParts);
    // Holds as long as the note names places in pages only; with a sheet among its first three
    // places, this filter would find the note itself.
    EXPECT_TRUE(Lines.filter(".css").isEmpty()) << Warnings.toStdString();
    EXPECT_TRUE(Warnings.contains(
        "qbc: note: " + Source.Path() +
        ": 13 references to style sheets and the pictures in them lose their query, which only "
        "tells a browser of a new version: q1.htm:2, q1.htm:3, q1.htm:4 and 10 more"))
        << Warnings.toStdString();
    // A page's query may choose what a server sends: that loss is worth a warning.
    EXPECT_TRUE(Warnings.contains("qbc: warning: " + Source.Path("Index.htm") +
                                  ":7: the query of \"pic.png?x=1&y=2\" is dropped"))
        << Warnings.toStdString();
    EXPECT_TRUE(Entry("q1").contains("href=\"site.css\"")) << Entry("q1").toStdString();
}

// Every input file is broken in its own way, and the program is run as a child to see its exit
// code and its complete error output. The build has to go on after an error and collect the rest,
// yet write nothing.
TEST(QbcBuildFolder, EveryErrorOfTheSourcesIsToldInOneRun) {
    TSourceFolder Folder;
    WriteFixture(Folder);
    Folder.Write("book.cfg", "CHARSET=204\nCONTENTS=nowhere.htm\nPAGEWAV=SND/Click.wav\n"
                             "SPLASHWAV=index.htm#x\nCONTENTS=#top\n");
    Folder.Write("language.txt", Utf8("CONTENT=λ\n"));
    Folder.Write("contents.txt", Utf8("Главная | index.htm | 99\nλ | sub/page\n"));
    Folder.Write("keywords.txt", "key | gone.htm\n");
    Folder.Write("window.bin", "not a template");
    Folder.Write("a#b.png", "x");
    Folder.Write("sub/script.htm", Utf8("<html><title>S</title>\n<script>var A = '中';</script>"));
    for (const char* Page : {"t1.htm", "t2.htm", "t3.htm", "t4.htm"})
        Folder.Write(Page, Utf8("<html>\n<title>A → B</title></html>"));
    TSourceFolder Target;
    Target.Write("book.qbf", "the old book");
    const TQbcRun Run = RunQbc({"build", Folder.Path(), "-o", Target.Path("book.qbf")});
    EXPECT_EQ(Run.Exit, 1);
    EXPECT_FALSE(Run.Crashed);
    const QString Root = Folder.Path();
    // In the order of the book's entries, the same character in many texts in one line.
    const QString Lambda = "the character \"λ\" (U+03BB)";
    const QString Arrow = "the character \"→\" (U+2192)";
    const QString CodePage = "the book's code page windows-1251";
    // The order is part of the expectation: the bad file name first, then the entries as the
    // directory sorts them, with "|CONFIG" before "|KEYWORDS", "|LANGUAGE", "|MAINFORM" and
    // "|TOC", then the pages. A grouped error stands at its first place, so the one for "λ" comes
    // with language.txt although contents.txt shares it.
    const QStringList Expected = {
        Root + "/a#b.png: the file name holds \"#\", which a link cannot carry; rename the file",
        Root + "/book.cfg:2: \"nowhere.htm\" names no page or file of the book",
        Root + "/book.cfg:4: \"index.htm#x\": the reader cannot open a topic with an anchor from "
               "here",
        Root + "/book.cfg:5: \"#top\" names a place but no page; write the page before the \"#\"",
        Root + "/keywords.txt:1: \"gone.htm\" names no page or file of the book",
        Root + ": 2 lines hold " + Lambda + ", which " + CodePage +
            " cannot write: language.txt:1, contents.txt:2",
        Root + "/window.bin: the reader cannot read the window template: The resource marker is "
               "wrong (<unnamed>, offset 0)",
        Root + "/contents.txt:1: the image number \"99\" is not a number from 0 to 42",
        Root + "/sub/script.htm:2: the character \"中\" (U+4E2D) cannot be written in " + CodePage,
        Root + ": 4 lines hold " + Arrow + ", which " + CodePage +
            " cannot write: t1.htm:2, t2.htm:2, t3.htm:2 and 1 more",
    };
    QStringList Errors;
    // The prefix "qbc: " is five characters long. Only warnings are left out, so a line with a
    // note would stay in the list and fail the comparison.
    for (const QString& Line : QString::fromUtf8(Run.Err).split(u'\n', Qt::SkipEmptyParts))
        if (!Line.startsWith(u"qbc: warning: ")) Errors << Line.mid(5);
    EXPECT_EQ(Errors, Expected) << Run.Err.toStdString();
    QFile Old(Target.Path("book.qbf"));
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), "the old book");
    // With the old book as the sole file left, this also shows that a failed build leaves no
    // half-written file beside it.
    EXPECT_EQ(Target.Files(), QStringList{"book.qbf"});
}

// Each case spoils one thing in an otherwise complete fixture and looks for the message of that
// one error. The place in the message counts lines of the changed file, so line breaks in the
// sources below are chosen to tell a right number from a constant 1.
TEST(QbcBuildFolder, FaultsStopTheBuildAndLeaveTheOldBookAlone) {
    struct {
        const char* Name;
        std::function<void(TSourceFolder&)> Change;
        const char* Message;
    } const Cases[] = {
        {"an anchor mark in a file name", [](TSourceFolder& S) { S.Write("a#b.png", "x"); },
         "a#b.png: the file name holds \"#\""},
        {"a name the reader takes for an address",
         [](TSourceFolder& S) { S.Write("www.example.htm", "<html>"); },
         "the reader would take a link to \"www.example.htm\" for an outside address"},
        {"a character the code page lacks in a script",
         [](TSourceFolder& S) {
             S.Write("sub/page.htm", Utf8("<html><p>中</p>\n<script>\nvar A = '中文';</script>"));
         },
         "sub/page.htm:3: the character \"中\" (U+4E2D) cannot be written in the book's code "
         "page windows-1251"},
        {"a character the code page lacks in a style",
         [](TSourceFolder& S) {
             S.Write("sub/page.htm", Utf8("<html><style>\np:after { content: '→' }</style>"));
         },
         "sub/page.htm:2: the character \"→\" (U+2192)"},
        {"a character the code page lacks in a page title",
         [](TSourceFolder& S) {
             S.Write("sub/page.htm", Utf8("<html><head>\n<title>A → B</title></head></html>"));
         },
         "sub/page.htm:2: the character \"→\" (U+2192)"},
        {"a character the code page lacks in the settings",
         [](TSourceFolder& S) { S.Write("book.cfg", Utf8("CHARSET=204\nTITLE=A → B\n")); },
         "book.cfg:2: the character \"→\" (U+2192)"},
        {"a character the code page lacks in the language texts",
         [](TSourceFolder& S) { S.Write("language.txt", Utf8("CONTENT=λ\n")); },
         "language.txt:1: the character \"λ\" (U+03BB)"},
        {"a character the code page lacks in the contents",
         [](TSourceFolder& S) {
             S.Write("contents.txt", Utf8("Главная | index.htm\nλ | sub/page\n"));
         },
         "contents.txt:2: the character \"λ\" (U+03BB)"},
        {"a name the code page lacks", [](TSourceFolder& S) { S.Write(Utf8("中.png"), "x"); },
         "the name cannot be written in the book's code page"},
        {"invalid UTF-8", [](TSourceFolder& S) { S.Write("sub/page.htm", "<html>\n\xff</html>"); },
         "sub/page.htm:2: the text is not valid UTF-8"},
        {"an unknown start page",
         [](TSourceFolder& S) { S.Write("book.cfg", "CHARSET=204\nCONTENTS=nowhere.htm\n"); },
         "book.cfg:2: \"nowhere.htm\" names no page or file of the book"},
        {"a start topic of only an anchor",
         [](TSourceFolder& S) { S.Write("book.cfg", "CHARSET=204\nCONTENTS=#x\n"); },
         "book.cfg:2: \"#x\" names a place but no page"},
        {"a contents line of only an anchor",
         [](TSourceFolder& S) { S.Write("contents.txt", "A | #x\n"); },
         "contents.txt:1: \"#x\" names a place but no page"},
        {"an unknown sound",
         [](TSourceFolder& S) { S.Write("book.cfg", "CHARSET=204\nPAGEWAV=no.wav\n"); },
         "book.cfg:2: \"no.wav\" names no page or file"},
        {"an unreadable CHARSET", [](TSourceFolder& S) { S.Write("book.cfg", "CHARSET=cyr\n"); },
         "book.cfg: CHARSET=cyr is not a number"},
        {"two window templates",
         [](TSourceFolder& S) { S.Write("WINDOW.DFM", "object FrmMain: TFrmMain\nend\n"); },
         "|MAINFORM"},
        {"a broken contents line",
         [](TSourceFolder& S) { S.Write("contents.txt", "A | nowhere.htm\n"); },
         "contents.txt:1: \"nowhere.htm\" names no page"},
        {"a binary window template the reader cannot read",
         [](TSourceFolder& S) { S.Write("window.bin", "not a template"); },
         "window.bin: the reader cannot read the window template: The resource marker is wrong"},
        {"a text window template the reader refuses",
         [](TSourceFolder& S) {
             // The fixture's binary template has to go first; beside a window.dfm it would end in
             // the error of two window templates, which another case tests.
             QFile::remove(S.Path("window.bin"));
             S.Write("window.dfm", "object FrmMain: TFrmMain\n  object OneInstance: "
                                   "TOneInstance\n  end\nend\n");
         },
         "window.dfm: the reader cannot read the window template: A component named OneInstance "
         "already exists"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSourceFolder Folder;
        WriteFixture(Folder);
        Case.Change(Folder);
        TSourceFolder Target;
        Target.Write("book.qbf", "the old book");
        QString Message;
        // A build that does not throw leaves Message empty, and the search for the expected text
        // then fails. An exception of another type is not caught here and fails the test through
        // GoogleTest.
        try {
            BuildBook(Folder.Path(), Target.Path("book.qbf"), TQbcOutput{});
        } catch (const EQbcError& Error) {
            Message = Error.Message();
        }
        EXPECT_TRUE(Message.contains(QString::fromUtf8(Case.Message))) << Message.toStdString();
        QFile Old(Target.Path("book.qbf"));
        ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
        EXPECT_EQ(Old.readAll(), "the old book");
        EXPECT_EQ(Target.Files(), QStringList{"book.qbf"});
    }
}

// Each case writes colliding files, then refers to them from links, pictures, a style block, the
// contents, the keywords and the settings. Example: "p.q.htm" takes "p_q"; "p_q.htm" would be
// "p_q~2", but "p_q~2.htm" owns that name, so it becomes "p_q~3".
TEST(QbcBuildFolder, FilesThatGiveOneEntryNameEachGetTheirOwnAndEveryReferenceFollows) {
    // In the order of their paths the first file keeps the name; each later one gets "~N"
    // before its extension, N the first number whose name no file has.
    const struct {
        const char* Name;
        // Has to be listed in the order of the source paths, because that decides which file keeps
        // the name: "gettext.1.html" comes before "gettext_1.html" since "." sorts before "_", and
        // capitals come before small letters.
        QList<std::pair<const char*, const char*>> Files; // source path, entry name
    } Cases[] = {
        {"a dotted page beside the page its topic name is",
         {{"gettext.1.html", "gettext_1"}, {"gettext_1.html", "gettext_1~2"}}},
        {"pages that differ in letter case", {{"INDEX.html", "INDEX"}, {"Index.htm", "Index~2"}}},
        {"three pages of one name",
         {{"A_B.html", "A_B"}, {"a.b.htm", "a_b~2"}, {"a_b.htm", "a_b~3"}}},
        {"a file that has the name a renaming would give",
         {{"p.q.htm", "p_q"}, {"p_q.htm", "p_q~3"}, {"p_q~2.htm", "p_q~2"}}},
        {"pictures that differ in the letter case of the code page",
         {{"Ч.png", "Ч.png"}, {"ч.png", "ч~2.png"}}},
        {"a file and a page", {{"frames", "frames"}, {"frames.html", "frames~2"}}},
        {"a dotted folder and the folder its name becomes",
         {{"V1_2/A.htm", "V1_2/A"}, {"v1.2/a.htm", "v1_2/a~2"}}},
        {"a dotted folder beside a file of its name",
         {{"pics.v2/A.GIF", "pics.v2/A.GIF"}, {"pics.v2/a.gif", "pics.v2/a~2.gif"}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSourceFolder Source;
        WriteSmallBook(Source);
        QByteArray Links = "<html><title>Links</title><style>";
        QByteArray Contents, Keywords = "key";
        // Stays null in the cases with pictures alone. Those start the book at links.htm and skip
        // the checks of contents, keywords and settings.
        const char* LastPage = nullptr;
        for (const auto& [Path, Entry] : Case.Files) {
            const bool Page =
                QByteArray(Path).endsWith(".htm") || QByteArray(Path).endsWith(".html");
            // Each file says which it is, so that an entry shows whose data it holds.
            Source.Write(Utf8(Path), Page ? QByteArray("<html><title>") + Path + "</title></html>"
                                          : QByteArray(Path));
            Links += QByteArray("p { background: url(\"") + Path + "\") }\n";
            if (Page) {
                Contents += QByteArray("Page | ") + Path + "\n";
                Keywords += QByteArray(" | ") + Path;
                LastPage = Path;
            }
        }
        Links += "</style>\n";
        for (const auto& [Path, Entry] : Case.Files)
            Links += QByteArray("<a href=\"") + Path + "#x\">a</a> <img src=\"" + Path + "\">\n";
        Source.Write("links.htm", Links + "</html>");
        Source.Write("book.cfg", QByteArray("CHARSET=204\nCONTENTS=") +
                                     (LastPage ? LastPage : "links.htm") + "\n");
        if (LastPage) {
            Source.Write("contents.txt", Utf8(Contents));
            Source.Write("keywords.txt", Utf8(Keywords));
        }
        TSourceFolder Out;
        QString Notes;
        QTextStream Sink(&Notes);
        ASSERT_NO_THROW(BuildBook(Source.Path(), Out.Path("book.qbf"), TQbcOutput{nullptr, &Sink}));
        TQBFile Book;
        ASSERT_TRUE(Book.Open(Out.Path("book.qbf"), 0));
        Book.SetCharset(204);
        // Entry names and page texts are stored in windows-1251 while the table holds UTF-8, so
        // both are converted before a comparison. For plain ASCII names this changes nothing.
        const auto Name = [](const char* Text) { return *EncodeBookText(Utf8(Text), 204); };
        const QByteArray LinksPage = Book.GetEntry("links").Bytes();
        QList<QByteArray> Topics;
        for (const auto& [Path, Entry] : Case.Files) {
            SCOPED_TRACE(Path);
            const bool Page =
                QByteArray(Path).endsWith(".htm") || QByteArray(Path).endsWith(".html");
            // Pages are written in the code page; other files as they are.
            const QByteArray Data = Book.GetEntry(Name(Entry)).Bytes();
            // The file's own path serves as its fingerprint: finding it under the expected entry
            // proves that the names were not swapped between colliding files.
            EXPECT_TRUE(Data.contains(Page ? Name(Path) : QByteArray(Path))) << Data.toStdString();
            EXPECT_TRUE(LinksPage.contains("href=\"" + Name(Entry) + "#x\""));
            EXPECT_TRUE(LinksPage.contains("src=\"" + Name(Entry) + "\""));
            EXPECT_TRUE(LinksPage.contains("url(\"" + Name(Entry) + "\")"));
            if (Page) Topics.append(Name(Entry));
        }
        if (LastPage) {
            QList<QByteArray> Listed;
            for (const TContentsItem& Item : ReadContents(Book.GetEntry("|TOC").Bytes()).Items)
                Listed.append(Item.Record.Topic);
            // Compares whole lists, so the contents must name the entries in the order of the
            // files, without a repeat where two pages share a name before the renaming.
            EXPECT_EQ(Listed, Topics);
            const QByteArray Index = Book.GetEntry("|KEYWORDS").Bytes();
            for (const QByteArray& Topic : Topics)
                EXPECT_TRUE(Index.contains(Topic + '\t')) << Index.toStdString();
            TQBTable Config;
            Config.LoadFromBytes(Book.GetEntry("|CONFIG").Bytes());
            // Works because LastPage and the last element of Topics come from the same file of the
            // table.
            EXPECT_EQ(Config.Value("CONTENTS"), Topics.last());
        }
        // One note tells the renamings, as the build tells the same problem in many places.
        const QStringList Lines = Notes.split(u'\n', Qt::SkipEmptyParts);
        // The two words "entry name" occur in the message for one renamed file and in the one for
        // several, so the filter fits both kinds of case.
        EXPECT_EQ(Lines.filter("qbc: note: ").filter("entry name").size(), 1)
            << Notes.toStdString();
        EXPECT_TRUE(Lines.filter("qbc: warning: ").isEmpty()) << Notes.toStdString();
    }
}

// Five pairs collide and the later file of each is renamed: a_1, b_1, c_1, d_1 and x_2. Three are
// listed and two counted. The second build has a single collision and must give the longer message
// that names both files and the new entry.
TEST(QbcBuildFolder, TheRenamingsOfABuildAreOneNote) {
    TSourceFolder Source;
    WriteSmallBook(Source);
    for (const char* Page :
         {"a.1.htm", "a_1.htm", "b.1.htm", "b_1.htm", "c.1.htm", "c_1.htm", "d.1.htm", "d_1.htm"})
        Source.Write(Page, "<html><title>T</title></html>");
    Source.Write("x.2.htm", "<html><title>T</title></html>");
    Source.Write("x_2.htm", "<html><title>T</title></html>");
    TSourceFolder Out;
    QString Notes;
    QTextStream Sink(&Notes);
    BuildBook(Source.Path(), Out.Path("book.qbf"), TQbcOutput{nullptr, &Sink});
    EXPECT_TRUE(Notes.contains(Source.Path() +
                               ": 5 files give an entry name an earlier file has; each is named "
                               "with \"~N\" before its extension, and the links to it follow: "
                               "a_1.htm, b_1.htm, c_1.htm and 2 more"))
        << Notes.toStdString();
    TSourceFolder Single;
    WriteSmallBook(Single);
    Single.Write("x.2.htm", "<html><title>T</title></html>");
    Single.Write("x_2.htm", "<html><title>T</title></html>");
    // The same stream goes on writing into this string; emptied here, it holds only what the
    // second build tells.
    Notes.clear();
    BuildBook(Single.Path(), Out.Path("book.qbf"), TQbcOutput{nullptr, &Sink});
    EXPECT_TRUE(Notes.contains(Single.Path("x_2.htm") +
                               ": \"x_2.htm\" gives the entry name \"x_2\", which \"x.2.htm\" "
                               "has; it is named \"x_2~2\""))
        << Notes.toStdString();
}

TEST(QbcBuildFolder, AFolderWithoutPagesIsRefused) {
    TSourceFolder Source;
    Source.Write("pic.png", "x");
    try {
        BuildBook(Source.Path(), Source.Path("out.qbf"), TQbcOutput{});
        // Reached only when the build did not throw; without it, a build that wrongly succeeds
        // would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EQbcError& Error) {
        EXPECT_TRUE(Error.Message().contains("holds no .htm or .html page")) << Error.what();
    }
    EXPECT_THROW(BuildBook(Source.Path("missing"), Source.Path("out.qbf"), TQbcOutput{}),
                 EQbcError);
}

TEST(QbcBuildFolder, ABookWrittenIntoItsOwnSourceFolderIsNotTakenIn) {
    TSourceFolder Source;
    WriteSmallBook(Source);
    BuildBook(Source.Path(), Source.Path("small.qbf"), TQbcOutput{});
    // The second build is the one under test: small.qbf from the first now lies in the source
    // folder and would become an entry if the output file were not left out. The page "sub/next"
    // shows that the other files are still taken in.
    BuildBook(Source.Path(), Source.Path("small.qbf"), TQbcOutput{});
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Source.Path("small.qbf"), 0));
    EXPECT_FALSE(Book.Exists("small.qbf"));
    EXPECT_TRUE(Book.Exists("sub/next"));
}

} // namespace

namespace {

TEST(QbcBuildFolder, TheWindowTextFormIsCompiledInTheBooksCodePage) {
    TSourceFolder Source;
    Source.Write("index.htm", "<html><title>i</title></html>");
    Source.Write("book.cfg", "CHARSET=204\n");
    Source.Write("window.dfm", Utf8("object FrmMain: TFrmMain\n  Caption = 'Книга'\nend\n"));
    BuildBook(Source.Path(), Source.Path("out.qbf"), TQbcOutput{});
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Source.Path("out.qbf"), 0));
    const QByteArray Form = Book.GetEntry("|MAINFORM").Bytes();
    // The length of 3 is given because the last of the bytes is zero, which a C string would drop.
    EXPECT_TRUE(Form.startsWith(QByteArray("\xFF\x0A\x00", 3))) << Form.toHex().toStdString();
    EXPECT_TRUE(Form.contains("TPF0"));
    EXPECT_TRUE(Form.contains(*EncodeBookText(QString::fromUtf8("Книга"), 204)));

    Source.Write("window.dfm", "object FrmMain: TFrmMain\n  Caption = 'open\nend\n");
    try {
        BuildBook(Source.Path(), Source.Path("out.qbf"), TQbcOutput{});
        ADD_FAILURE() << "no error";
    } catch (const EQbcError& Error) {
        EXPECT_TRUE(Error.Message().startsWith(Source.Path("window.dfm") + ":2:")) << Error.what();
    }
}

TEST(QbcBuildFolder, AWindowTemplateIsTakenOnlyWhenTheReaderReadsIt) {
    TSourceFolder Source;
    WriteSmallBook(Source);
    TTextFormError Error;
    // OneInstance is written as "inherited", which the reader accepts; as a plain "object" it is
    // refused, as an earlier test shows. View names the popup menu before Menu is declared, so the
    // template also covers a reference forward.
    const std::optional<QByteArray> Good = TextFormToResource(
        "object FrmMain: TFrmMain\n  inherited OneInstance: TOneInstance\n  end\n"
        "  object View: TFrameViewer\n    Align = alClient\n    PopupMenu = Menu\n  end\n"
        "  object Menu: TPopupMenu\n    object Item: TMenuItem\n      OnClick = VIEWMenuClick\n"
        "    end\n  end\nend\n",
        0, &Error);
    ASSERT_TRUE(Good) << FormatTextFormError(Error).toStdString();
    Source.Write("window.bin", *Good);
    BuildBook(Source.Path(), Source.Path("good.qbf"), TQbcOutput{});
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Source.Path("good.qbf"), 0));
    // A binary template goes into the book byte for byte; it is read for the check but not written
    // anew.
    EXPECT_EQ(Book.GetEntry("|MAINFORM").Bytes(), *Good);

    // The program says so in one line and fails; no book is written.
    Source.Write("window.bin", Good->left(Good->size() - 3));
    // The template now lacks its last three bytes. The run goes through the program and not
    // BuildBook, because the exit code and the single line on standard error are what is checked.
    const TQbcRun Run = RunQbc({"build", Source.Path(), "-o", Source.Path("bad.qbf")});
    EXPECT_EQ(Run.Exit, 1);
    EXPECT_FALSE(Run.Crashed);
    EXPECT_TRUE(Run.Err.startsWith("qbc: " + Source.Path("window.bin").toUtf8() +
                                   ": the reader cannot read the window template: "))
        << Run.Err.toStdString();
    EXPECT_EQ(Run.Err.count('\n'), 1) << Run.Err.toStdString();
    // The target is a new name, unlike that of the first build, so its absence proves that this
    // run wrote no book.
    EXPECT_FALSE(QFile::exists(Source.Path("bad.qbf")));
}

} // namespace
