// The page widget: pictures only through the callback, link colours, hover and click reports,
// selection, copying and printing.
#include "platform/viewer/HtmlBrowser.h"

#include "ViewerFixtures.h"
#include "platform/system/PrintModule.h"
#include "tests/support/EffectsRecorder.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMovie>
#include <QPagedPaintDevice>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <map>

namespace {

// Drives THtmlBrowser through its public calls, its scroll bars and mouse events on its viewport,
// then checks the document, the painted pixels and the callbacks it made. The fixture shows the
// widget at 400 by 300 and answers its picture callback from the Pictures map, logging the names
// asked for in Requested. A typical test fills Pictures, calls ShowPage, calls Layout so that
// nothing is left for later events, and then looks at the result. LinkColours builds on the
// fixture with a page of links already shown, and tests of hidden pages make a second widget of
// their own.
class HtmlBrowser : public testing::Test {
protected:
    void SetUp() override {
        B.resize(400, 300);
        B.show();
        // The name is logged before the lookup, so names the map lacks count as requests too. The
        // lookup is by exact spelling, case and backslashes included, so a widget that normalised
        // names before asking would get nullopt here.
        B.OnPicture = [this](const QString& Src) -> std::optional<QByteArray> {
            Requested << Src;
            auto It = Pictures.find(Src);
            if (It == Pictures.end()) return std::nullopt;
            return It->second;
        };
    }
    // Brings the page to its final state within the call. Asking for the document's size makes Qt
    // finish a layout it may otherwise do in steps, and repaint() paints at once where update()
    // would wait for the event loop.
    void Layout() {
        B.document()->documentLayout()->documentSize();
        B.viewport()->repaint();
    }
    // Reads a picture as the document holds it, after the widget has decoded or replaced it. Index
    // counts the page's picture elements from 0, missing ones included; a resource that is absent
    // or no image comes back as a null QImage.
    QImage Resource(int Index) {
        return B.document()
            ->resource(QTextDocument::ImageResource, QUrl(ImageSrc(Index)))
            .value<QImage>();
    }

    THtmlBrowser B;
    // Keyed by the source as the page spells it. Fill it before ShowPage, because the callback
    // looks names up at the moment it is asked.
    std::map<QString, QByteArray> Pictures;
    // Names in the order asked, repeats kept, so a comparison with a list checks the order and the
    // number of requests together.
    QStringList Requested;
};

TEST_F(HtmlBrowser, PicturesComeThroughTheCallbackAndDecode) {
    Pictures["a.bmp"] = PictureBytes("BMP", Qt::red);
    Pictures["Pics\\B.GIF"] = GifBytes(1);
    Pictures["c.jpg"] = PictureBytes("JPEG", Qt::blue);
    Pictures["d e.png"] = PictureBytes("PNG", Qt::green);
    // Begins with the eight-byte PNG signature but has no chunks behind it, so the callback
    // succeeds and the decoding fails. The 17 bytes are the signature, eight characters of text
    // and the literal's closing zero.
    Pictures["broken.png"] = QByteArray("\x89PNG\r\n\x1a\n garbage", 17);
    B.ShowPage("<p><img src=a.bmp><img src=\"Pics\\B.GIF\"><img src='c.jpg'>"
               "<img src=\"d e.png\"><img src=missing.gif><img src=broken.png></p>");
    Layout();
    EXPECT_EQ(Requested, QStringList({"a.bmp", "Pics\\B.GIF", "c.jpg", "d e.png", "missing.gif",
                                      "broken.png"}));
    // The BMP, GIF, JPEG and good PNG decode. The two missing ones fail in different ways, one
    // refused by the callback and one undecodable, and both get the placeholder at indexes 4 and
    // 5.
    EXPECT_EQ(B.DecodedPictures(), 4);
    EXPECT_EQ(B.MissingPictures(), 2);
    EXPECT_EQ(Resource(0).size(), QSize(8, 6));
    EXPECT_EQ(QColor(Resource(0).pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(Resource(1).size(), QSize(1, 1));
    EXPECT_EQ(Resource(3).pixelColor(2, 2), QColor(Qt::green));
    EXPECT_EQ(Resource(4), THtmlBrowser::PlaceholderImage());
    EXPECT_EQ(Resource(5), THtmlBrowser::PlaceholderImage());
}

// A style's background picture that the book lacks is drawn as a browser draws it: not at all,
// where the engine tiled broken-picture icons over the text. A picture of an element still
// shows that it is missing.
TEST_F(HtmlBrowser, AStylesPictureTheBookLacksDrawsNothing) {
    B.ShowPage("<p style=\"background: url(lost.png)\">text</p><img src=lost.png>");
    Layout();
    // Two requests for one name: the style's background and the picture element each ask for it.
    EXPECT_EQ(Requested, QStringList({"lost.png", "lost.png"}));
    const QBrush Behind = B.document()->begin().blockFormat().background();
    // A picture set as a block's background would be a texture brush in its format, so this tells
    // whether something was put there to be tiled.
    EXPECT_NE(Behind.style(), Qt::TexturePattern);
    EXPECT_EQ(Resource(0), THtmlBrowser::PlaceholderImage());
}

TEST_F(HtmlBrowser, NothingIsReadFromDiskEvenWhenTheNameIsAFile) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath("real.png");
    {
        // The inner scope closes both files, and so flushes them, before the page that names them
        // is shown.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(PictureBytes("PNG"));
        QFile Css(Dir.filePath("s.css"));
        ASSERT_TRUE(Css.open(QIODevice::WriteOnly));
        Css.write("p { color: #00ff00 }");
    }
    // Gives the base class's own lookup every chance: with this directory in the search paths the
    // relative names real.png and s.css would resolve to existing files, and the first picture
    // names its file by full path.
    B.setSearchPaths({Dir.path()});
    B.ShowPage("<link rel=stylesheet href=s.css><p>x<img src=\"" + File +
               "\"><img src=real.png></p>");
    Layout();
    EXPECT_EQ(Resource(0), THtmlBrowser::PlaceholderImage());
    EXPECT_EQ(Resource(1), THtmlBrowser::PlaceholderImage());
    QTextCursor C(B.document());
    // A cursor's charFormat() describes the character before it, so position 1 reads the format of
    // the leading x. The same step of one past the start is used for colour checks further down.
    C.setPosition(1);
    EXPECT_NE(C.charFormat().foreground().color(), QColor(0, 255, 0));
}

TEST_F(HtmlBrowser, AnotherPageAsksForItsOwnPictures) {
    Pictures["one.png"] = PictureBytes("PNG", Qt::red);
    Pictures["two.png"] = PictureBytes("PNG", Qt::blue);
    B.ShowPage("<img src=one.png>");
    Layout();
    B.ShowPage("<img src=two.png>");
    Layout();
    // Both pages have their picture at index 0, so a resource kept from the first page would still
    // be red here. The list shows that the second page did not ask for the first one's picture
    // again.
    EXPECT_EQ(Requested, QStringList({"one.png", "two.png"}));
    EXPECT_EQ(QColor(Resource(0).pixel(0, 0)), QColor(Qt::blue));
}

TEST_F(HtmlBrowser, AnimatedGifPlaysItsFrames) {
    Pictures["anim.gif"] = GifBytes(2);
    Pictures["still.gif"] = GifBytes(1);
    B.ShowPage("<img src=anim.gif><img src=still.gif>");
    Layout();
    // Both files are GIFs, but the one with a single frame does not count as an animation.
    EXPECT_EQ(B.RunningAnimations(), 1);
    const QRgb First = Resource(0).pixel(0, 0);
    // Compares the document's resource, not the screen: a new frame has to replace the image
    // stored under the same index. The wait polls while events run and gives up after two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Resource(0).pixel(0, 0) != First; }, 2000));
    B.ShowPage("<p>no pictures</p>");
    EXPECT_EQ(B.RunningAnimations(), 0);
}

// Fixture for link tests with three links: index 0 "one", index 1 "two" and index 2 "own", which
// shares the address of the first but has a green font of its own. The word "gap" between them is
// a place to rest the mouse off the links.
class LinkColours : public HtmlBrowser {
protected:
    void SetUp() override {
        // The base part comes first, as it sizes and shows the widget that the mouse positions are
        // later computed for.
        HtmlBrowser::SetUp();
        B.SetLinkColors(Normal, Visited, Over);
        B.ShowPage("<p><a href=one.htm>one</a> gap <a href=Two.htm>two</a> gap "
                   "<a href=one.htm><font color=#00ff00>own</font></a></p>");
        Layout();
    }
    // Moves the mouse to where Text stands on the page. Where one link's text begins another's,
    // the caller must add what follows it, as in "link 1 " against "link 10 ".
    void MoveTo(const QString& Text) {
        QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, Text)));
    }
    const QColor Normal{0, 0, 200}, Visited{120, 0, 120}, Over{250, 0, 0};
};

TEST_F(LinkColours, NormalVisitedAndHover) {
    EXPECT_EQ(B.LinkTextColor(0), Normal);
    EXPECT_EQ(B.LinkTextColor(1), Normal);
    // The page writes Two.htm; the mark in capitals still finds it, so addresses are compared
    // without regard to case.
    B.MarkVisited("TWO.HTM");
    EXPECT_EQ(B.LinkTextColor(1), Visited);
    EXPECT_EQ(B.LinkTextColor(0), Normal);

    MoveTo("one");
    EXPECT_EQ(B.HoveredLink(), 0);
    EXPECT_EQ(B.LinkTextColor(0), Normal) << "hover colour only with the option";

    // The mouse still rests on "one" from the step before, so turning the option on must recolour
    // the hovered link at once, without waiting for another move.
    B.SetOverLinksActive(true);
    EXPECT_EQ(B.LinkTextColor(0), Over);
    MoveTo("two");
    EXPECT_EQ(B.LinkTextColor(0), Normal);
    EXPECT_EQ(B.LinkTextColor(1), Over);
    MoveTo("gap");
    // Leaving a visited link brings back the visited colour and not the normal one, so what is
    // restored depends on the link's state.
    EXPECT_EQ(B.LinkTextColor(1), Visited);
}

TEST_F(LinkColours, PageColoursAndOwnColoursWin) {
    QTextCursor C(B.document());
    C.setPosition(PositionOf(B, "own") + 1);
    EXPECT_EQ(C.charFormat().foreground().color(), QColor(0, 255, 0));
    // The third link also points to one.htm and so becomes visited here, yet its text keeps the
    // colour given by the font element inside it.
    B.MarkVisited("one.htm");
    EXPECT_EQ(C.charFormat().foreground().color(), QColor(0, 255, 0));

    // The colours on the body element replace those set in SetUp. The second link goes to one.htm,
    // marked before this page was shown, so the marks outlive a change of page.
    B.ShowPage("<body link=#112233 vlink=#445566><a href=a.htm>a</a> <a href=one.htm>b</a>");
    EXPECT_EQ(B.LinkTextColor(0), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(B.LinkTextColor(1), QColor(0x44, 0x55, 0x66));
}

TEST_F(LinkColours, ManyLinksAreColouredWithoutAnEditEach) {
    // Every edit of a laid-out page lays the rest of it out again: a page of many links must
    // come up coloured without one edit per link, visited or not.
    QString Html = "<body link=#112233 vlink=#445566 alink=#778899>";
    for (int I = 0; I < 400; ++I) {
        // Visited links come in runs of four out of each 25, so 0 to 3, 25 to 28 and so on, 64 of
        // the 400. They are marked before ShowPage, so that the first colouring already has to
        // know them.
        if (I % 25 < 4) B.MarkVisited(QStringLiteral("page%1.htm").arg(I));
        Html += QStringLiteral("<p>Text <a href=page%1.htm>link %1</a> more text.</p>").arg(I);
    }
    QSignalSpy Changes(&B, &QTextEdit::textChanged);
    B.ShowPage(Html);
    Layout();
    EXPECT_LE(Changes.count(), 2);
    // Samples both sides of the runs: 0, 3 and 25 are visited, while 4, 24 and 399 (399 % 25 = 24)
    // are not.
    for (int I : {0, 3, 4, 24, 25, 399}) {
        SCOPED_TRACE(I);
        EXPECT_EQ(B.LinkTextColor(I),
                  I % 25 < 4 ? QColor(0x44, 0x55, 0x66) : QColor(0x11, 0x22, 0x33));
    }

    B.SetOverLinksActive(true);
    MoveTo("link 1 ");
    // The move onto link 1 has made its own edit, which must not be counted. From here one signal
    // has to cover two recolourings, link 1 back to its visited colour and link 10 to the page's
    // alink colour.
    Changes.clear();
    MoveTo("link 10 ");
    EXPECT_EQ(Changes.count(), 1) << "one edit for the link left and the link entered";
    EXPECT_EQ(B.LinkTextColor(1), QColor(0x44, 0x55, 0x66));
    EXPECT_EQ(B.LinkTextColor(10), QColor(0x77, 0x88, 0x99));
    Changes.clear();
    // Link 10 is under the mouse when it is marked. The mark costs one edit, and the visited
    // colour must be there once the mouse has moved off.
    B.MarkVisited("page10.htm");
    EXPECT_EQ(Changes.count(), 1);
    MoveTo("Text");
    EXPECT_EQ(B.LinkTextColor(10), QColor(0x44, 0x55, 0x66));
}

TEST_F(HtmlBrowser, HoverReportsEachChangeAndTheLeaving) {
    B.ShowPage("<p><a href=a.htm target=main>aaaa</a> text <a href=b.htm>bbbb</a></p>");
    Layout();
    QStringList Seen;
    // A null link means that the mouse is on no link, logged as a dash. A link without a target
    // logs an empty text after the @.
    B.OnLinkHover = [&](const THtmlLink* L) { Seen << (L ? L->URL + "@" + L->Target : "-"); };
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "aaaa")));
    // Still inside the first link, so no report is expected: six events lead to five entries. The
    // next move goes straight from one link to the other and gives the new link alone, with no
    // dash between.
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "aaaa") + 2));
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "bbbb")));
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "text")));
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "bbbb")));
    // The leaving is sent by hand, with the mouse last seen on the second link; the final dash can
    // come from this event alone.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(B.viewport(), &Leave);
    EXPECT_EQ(Seen, QStringList({"a.htm@main", "b.htm@", "-", "b.htm@", "-"}));
}

TEST_F(HtmlBrowser, ClickReportsTheLinkAsWrittenWithItsTarget) {
    B.ShowPage("<p><a href=\"Topic One.htm#Sec 2\" target=PopupCenter>link</a></p>");
    Layout();
    std::vector<THtmlLink> Clicks;
    B.OnLinkClick = [&](const THtmlLink& L) { Clicks.push_back(L); };
    const QPoint P = PointAt(B, PositionOf(B, "link") + 1);
    // Press and release at one point must give exactly one report. The address keeps its space,
    // capitals and fragment, with nothing percent-encoded or resolved.
    QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, P);
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0].URL, "Topic One.htm#Sec 2");
    EXPECT_EQ(Clicks[0].Target, "PopupCenter");
}

TEST_F(HtmlBrowser, ReleaseFollowsALinkOnlyWhenTheMouseStayedNearThePress) {
    // Without selection the reader drags the page, and a drag may start on a link.
    B.SetNoSelect(true);
    B.ShowPage("<p><a href=far.htm>a link long enough to drag the mouse along its text</a></p>");
    Layout();
    int Clicks = 0;
    B.OnLinkClick = [&](const THtmlLink&) { ++Clicks; };
    // The cases are built from the platform's drag distance, so they hold whatever it is. With a
    // distance of 10 the jitter ends at (5, 5), the drag passes 5, 11 and 30, and the last case
    // goes out to 30 and back to 0.
    const int D = QApplication::startDragDistance();
    const QPoint Press = PointAt(B, PositionOf(B, "link"));
    struct {
        const char* Name;
        std::vector<QPoint> Path; // offsets from the press; the release is at the last one
        bool Follows;
    } Cases[] = {
        {"a click without moving", {}, true},
        {"jitter within the distance", {{1, 1}, {-2, 1}, {D / 2, D / 2}}, true},
        {"a drag beyond the distance", {{D / 2, 0}, {D + 1, 0}, {3 * D, 0}}, false},
        {"a drag that comes back to the press", {{3 * D, 0}, {0, 0}}, false},
    };
    for (const auto& C : Cases) {
        Clicks = 0;
        QPoint At = Press;
        QTest::mousePress(B.viewport(), Qt::LeftButton, {}, At);
        for (const QPoint& Offset : C.Path) {
            At = Press + Offset;
            // Built by hand to name the left button as held during the move, which makes it a
            // drag. sendEvent delivers it before the next step.
            QMouseEvent Move(QEvent::MouseMove, At, B.viewport()->mapToGlobal(At), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(B.viewport(), &Move);
        }
        // Guards the cases that expect no click: were the release beside the link, they would pass
        // without the distance having been looked at.
        ASSERT_FALSE(B.anchorAt(At).isEmpty()) << C.Name << ": the release must be on the link";
        QTest::mouseRelease(B.viewport(), Qt::LeftButton, {}, At);
        EXPECT_EQ(Clicks, C.Follows ? 1 : 0) << C.Name;
    }
}

TEST_F(HtmlBrowser, EachPageOpensAtTheTopWithAScrollRangeOfItsOwn) {
    auto Lines = [](int N) {
        QString Html;
        for (int I = 0; I < N; ++I)
            Html += QStringLiteral("<p>Line %1</p>").arg(I);
        return Html;
    };
    QScrollBar* V = B.verticalScrollBar();
    struct {
        const char* Name;
        int Lines, PointSize;
    } Cases[] = {
        {"a long page", 120, 12},
        {"a longer page", 300, 12},
        {"the same page in a larger font", 300, 20},
        {"a page that fits", 2, 20},
    };
    for (const auto& C : Cases) {
        // Each page comes after the last one was scrolled to its end.
        V->setValue(V->maximum());
        B.SetDefaultFontFace("", C.PointSize);
        B.ShowPage(Lines(C.Lines));
        Layout();
        EXPECT_EQ(V->value(), 0) << C.Name;
        // The text view may first guess the range from part of the layout; what the reader
        // sees once events have run must be the page's own.
        const int Room = B.viewport()->height();
        // The furthest scroll is the document's height, rounded up, less the visible height, and 0
        // when the page fits. A height of 1000.4 in a view of 296 gives 1001 - 296 = 705; the
        // comparison allows one pixel for rounding.
        const int End = std::max(int(std::ceil(B.document()->size().height())) - Room, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(V->maximum() - End) <= 1; }, 1000))
            << C.Name << ": " << V->maximum() << " for " << End;
        EXPECT_EQ(V->pageStep(), Room) << C.Name;
        // Checked a second time because events have run since the first check, and a late change
        // of the range must not move the page.
        EXPECT_EQ(V->value(), 0) << C.Name;
    }
}

// Ways in which a page may name a place. Each entry has to define the name x and contain the text
// Target, since the test looks for both, and must not define y, which stands for an unknown name.
// The extra names w and z sit beside x to show that a neighbouring name does not get in the way.
const struct {
    const char* Name;
    const char* Spelling;
} AnchorSpellings[] = {
    {"an empty anchor before a heading", "<a name=\"x\"></a><h2>Target</h2>"},
    {"an empty id anchor before a paragraph", "<a id=\"x\"></a><p>Target</p>"},
    {"an empty anchor inside a heading", "<h2><a name=\"x\"></a>Target</h2>"},
    {"an anchor with text", "<p><a name=\"x\">Target</a></p>"},
    {"an id on a heading", "<h2 id=\"x\">Target</h2>"},
    {"two empty anchors before a list", "<a name=\"w\"></a><a name=\"x\"></a><ul><li>Target</ul>"},
    {"an empty anchor before a table", "<a name=\"x\"></a><table><tr><td>Target</td></tr></table>"},
    {"an empty anchor on a line of its own", "<a name=\"x\"></a>\n<h2>Target</h2>"},
    {"a section's id, as generated manuals write it",
     "<section id=\"x\">\n<span id=\"z\"></span><h2>Target</h2>\n<p>text</p></section>"},
    {"an id on an article", "<article id=\"x\">\n<h3>Target</h3></article>"},
};

TEST_F(HtmlBrowser, OpensAtTheAnchorWhereverThePageNamesIt) {
    for (const auto& C : AnchorSpellings) {
        SCOPED_TRACE(C.Name);
        // One line of the widget's font is the tolerance, as the space around a heading or table
        // may shift its block a little from the exact top.
        const int Line = B.fontMetrics().height();
        // No Layout call follows: ShowPage with an anchor has to have laid out enough of the page
        // to stand at the right place when it returns.
        B.ShowPage(PageAround(QString::fromLatin1(C.Spelling)), "x");
        EXPECT_GE(B.AnchorPosition("x"), 0);
        // Shows that the target was not at the top to begin with, without which the next check
        // would prove nothing.
        EXPECT_GT(B.verticalScrollBar()->value(), 0);
        EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, Line);

        // The same page shown at the top, then moved to the anchor.
        B.ShowPage(PageAround(QString::fromLatin1(C.Spelling)));
        EXPECT_EQ(B.verticalScrollBar()->value(), 0);
        EXPECT_TRUE(B.ScrollToName("x"));
        EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, Line);
        EXPECT_FALSE(B.ScrollToName("y")) << "a name the page lacks leaves the page alone";
        EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, Line);
    }
}

TEST_F(HtmlBrowser, FindsTheLastOfManyEmptyAnchors) {
    QString Html;
    for (int I = 0; I < 400; ++I)
        Html += QStringLiteral("<a name=\"s%1\"></a><h3>Section %1</h3><p>text</p>").arg(I);
    B.ShowPage(Html, "s399");
    // The anchor is empty and stands before its heading, so its position is that of the first
    // character after it, the start of the heading.
    EXPECT_EQ(B.AnchorPosition("s399"), PositionOf(B, "Section 399"));
    EXPECT_NEAR(BlockOffsetFromTop(B, "Section 399"), 0, B.fontMetrics().height());
    // Goes backwards from the end within the page already shown, using the names of that page
    // without another ShowPage.
    EXPECT_TRUE(B.ScrollToName("s200"));
    EXPECT_NEAR(BlockOffsetFromTop(B, "Section 200"), 0, B.fontMetrics().height());
}

TEST_F(HtmlBrowser, AHiddenPageGoesToItsAnchorWhenShownAtItsNewSize) {
    THtmlBrowser Hidden;
    Hidden.resize(120, 100);
    // While the widget is hidden its final width is not known, so an offset worked out now would
    // be wrong after the resize. The anchor has to be remembered and applied on showing.
    Hidden.ShowPage(PageAround("<a name=\"x\"></a><h2>Target</h2>"), "x");
    Hidden.resize(400, 300); // the width changes the layout above the anchor
    Hidden.show();
    EXPECT_NEAR(BlockOffsetFromTop(Hidden, "Target"), 0, Hidden.fontMetrics().height());

    // A later page without an anchor, or a position set by the caller, wins over the anchor.
    Hidden.hide();
    Hidden.ShowPage(PageAround("<a name=\"x\"></a><h2>Target</h2>"), "x");
    Hidden.ShowPage(PageAround("<p>Other</p>"));
    Hidden.show();
    EXPECT_EQ(Hidden.verticalScrollBar()->value(), 0);
    Hidden.hide();
    Hidden.ShowPage(PageAround("<a name=\"x\"></a><h2>Target</h2>"), "x");
    // Setting the position to 0 counts as the caller's choice and drops the waiting anchor, even
    // though 0 is also where a page starts.
    Hidden.SetVScrollBarPosition(0);
    Hidden.show();
    EXPECT_EQ(Hidden.verticalScrollBar()->value(), 0);
}

// A long manual page as documentation generators write it: sections with ids, each heading with
// a link to itself, and code lines wider than the view.
QString ManualPage(int Sections) {
    QString Html = "<html><body><div class=\"body\" role=\"main\">";
    // The first arg fills every %1 with the section number and the second puts the code line in at
    // %2. A line such as "wide_code_line(7) " has 18 characters, so twelve copies make 216, too
    // wide for the view, and give the horizontal scroll bar its range.
    for (int I = 0; I < Sections; ++I)
        Html += QStringLiteral("<section id=\"s%1\">\n<span id=\"id%1\"></span><h2>Section %1"
                               "<a class=\"headerlink\" href=\"#s%1\">&para;</a></h2>\n"
                               "<p>Words of section %1 that fill a line and wrap in a narrow "
                               "view, as the text of a manual does.</p>\n<pre>%2</pre>\n"
                               "</section>\n")
                    .arg(I)
                    .arg(QString("wide_code_line(%1) ").arg(I).repeated(12));
    return Html + "</div></body></html>";
}

TEST_F(HtmlBrowser, ASectionLinkOpensAtItsHeadingAndTheLeftEdge) {
    // The page before was read at its right edge; the next one opens at the section asked for.
    B.ShowPage(ManualPage(40));
    Layout();
    B.horizontalScrollBar()->setValue(B.horizontalScrollBar()->maximum());
    ASSERT_GT(B.horizontalScrollBar()->value(), 0);
    // Jumps forward, back and to the last of the sections 0 to 149, with a fresh page for each.
    // The name is on the section element, with a span carrying another id before the heading, and
    // still has to lead to the heading's first character.
    for (int Section : {120, 3, 149}) {
        SCOPED_TRACE(Section);
        const QString Heading = QStringLiteral("Section %1").arg(Section);
        B.ShowPage(ManualPage(150), QStringLiteral("s%1").arg(Section));
        EXPECT_EQ(B.AnchorPosition(QStringLiteral("s%1").arg(Section)), PositionOf(B, Heading));
        EXPECT_NEAR(BlockOffsetFromTop(B, Heading), 0, B.fontMetrics().height());
        EXPECT_EQ(B.horizontalScrollBar()->value(), 0);
        // Puts the view back at the right edge, so that the next round again starts from a place
        // the new page must not inherit.
        B.horizontalScrollBar()->setValue(B.horizontalScrollBar()->maximum());
    }
}

// Width of each picture as the document lays it out (0 where it takes the picture's own).
std::vector<int> PictureWidths(const QTextDocument& Doc) {
    // Walks the fragments of the document's blocks in order and keeps those that are pictures. The
    // widths are cut to whole pixels, so compare them with a value that is already whole.
    std::vector<int> Widths;
    for (QTextBlock Block = Doc.begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It)
            if (It.fragment().charFormat().isImageFormat())
                Widths.push_back(int(It.fragment().charFormat().toImageFormat().width()));
    return Widths;
}

TEST_F(HtmlBrowser, PicturesInPercentFollowThePagesWidthOnceAResizeSettles) {
    Pictures["half.png"] = PictureBytes("PNG", Qt::red, {100, 50});
    const QString Page =
        PageAround("<a name=\"x\"></a><h2>Target</h2>") + "<p><img src=half.png width=\"50%\"></p>";
    // Reads the page's width at each call, so the waits below compare against the width of that
    // moment. An odd width rounds up: 373 gives 187.
    auto Half = [&] { return int(std::lround(B.PageWidth() / 2.0)); };
    B.ShowPage(Page);
    Layout();
    EXPECT_EQ(PictureWidths(*B.document()), std::vector<int>{Half()});
    QScrollBar* V = B.verticalScrollBar();
    const int End = int(std::ceil(B.document()->size().height())) - B.viewport()->height();
    // The range may still be a first guess; halfway through the page can be set only once the
    // range is the page's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(V->maximum() - End) <= 1; }, 1000));
    V->setValue(V->maximum() / 2);

    // The reader drags the window's edge: one preparation once the drag stops.
    Requested.clear();
    for (int Width : {450, 500, 560, 620, 700}) {
        B.resize(Width, 300);
        // Lets the resize be handled but does not wait, so the widths follow each other faster
        // than the widget settles. A preparation per step would show as requests for the picture.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(Requested.isEmpty()) << "nothing is prepared while the resize goes on";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PictureWidths(*B.document()) == std::vector<int>{Half()}; }, 2000));
    Layout();
    EXPECT_EQ(Requested, QStringList({"half.png"}));
    // The new width changes the height of the page, so the place is compared as a fraction of the
    // range and not in pixels.
    EXPECT_NEAR(double(V->value()) / V->maximum(), 0.5, 0.02) << "the same place in the page";

    // Opened at an anchor and not scrolled since: the anchor stays at the top.
    B.ShowPage(Page, "x");
    B.resize(360, 300);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PictureWidths(*B.document()) == std::vector<int>{Half()}; }, 2000));
    EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, B.fontMetrics().height());

    // A page whose pictures keep their size is left as it is.
    B.ShowPage("<p><img src=half.png width=40></p>" + PageAround("<p>x</p>"));
    Layout();
    Requested.clear();
    B.resize(520, 300);
    // That something does not happen cannot be polled for, so the test waits a fixed time. It must
    // stay longer than the widget's delay after a resize, or the check below would pass too early
    // to mean anything.
    QTest::qWait(300);
    EXPECT_TRUE(Requested.isEmpty());
}

TEST_F(HtmlBrowser, PicturesWiderThanTheirMaxWidthAreScaledToThePage) {
    Pictures["wide.png"] = PictureBytes("PNG", Qt::red, {900, 300});
    Pictures["small.png"] = PictureBytes("PNG", Qt::blue, {50, 20});
    const QString Page = "<style>img { max-width: 100% }</style><p><img src=wide.png>"
                         "<img src=small.png><img src=wide.png style=\"max-width: none\"></p>";
    B.ShowPage(Page);
    Layout();
    const int Width = B.PageWidth();
    // The height follows the width in proportion: a page width of 390 turns 900 by 300 into 390 by
    // 130. The small picture is not enlarged, and the same wide file appears twice with different
    // sizes, so the result belongs to the element and not to the file name.
    EXPECT_EQ(Resource(0).size(), QSize(Width, int(std::lround(300.0 * Width / 900))));
    EXPECT_EQ(Resource(1).size(), QSize(50, 20));
    EXPECT_EQ(Resource(2).size(), QSize(900, 300)) << "a max-width that is none is no limit";
    EXPECT_EQ(QColor(Resource(0).pixel(Width / 2, 10)), QColor(Qt::red));

    // A page measured at a width, as the popup measures itself, is prepared for it at once.
    THtmlBrowser Hidden;
    Hidden.OnPicture = B.OnPicture;
    Hidden.ShowPage("<style>img { max-width: 100% }</style><img src=wide.png>");
    // The widget is not shown and no events run, so the fitting cannot wait for a resize to
    // settle; measuring at a width has to prepare the page for it within the call.
    Hidden.DocumentHeightAt(300);
    Hidden.document()->documentLayout()->documentSize();
    const QImage Fitted = Hidden.document()
                              ->resource(QTextDocument::ImageResource, QUrl(ImageSrc(0)))
                              .value<QImage>();
    EXPECT_EQ(Fitted.width(), Hidden.PageWidth());
    EXPECT_FALSE(Hidden.IsWiderThanView());
}

TEST_F(HtmlBrowser, ALinkedSheetIsReadOnceAndHidesAsThePagesOwnDo) {
    QStringList Sheets;
    B.OnStyleSheet = [&](const QString& Src) -> std::optional<QString> {
        Sheets << Src;
        return QString(".menu { display: none } p { color: #00ff00 }");
    };
    B.ShowPage("<link rel=stylesheet href=\"css\\site.css\"><div class=menu>menu</div><p>text</p>");
    Layout();
    // One request, with the backslash kept, although the sheet serves two uses: the widget's
    // hiding of the menu and the engine's text colour.
    EXPECT_EQ(Sheets, QStringList({"css\\site.css"}));
    // The hidden element leaves no empty line behind, so the remaining text is the whole of the
    // document and position 1 below falls within it.
    EXPECT_EQ(B.toPlainText(), "text");
    QTextCursor C(B.document());
    C.setPosition(1);
    EXPECT_EQ(C.charFormat().foreground().color(), QColor(0, 255, 0)) << "the engine got it too";
}

TEST_F(HtmlBrowser, EveryRuleOfASheetReachesTheEngineAndTheElementsOwnAttributesWin) {
    // The engine's own sheet reader stops at the first rule it cannot read, and drops the rest.
    B.OnStyleSheet = [](const QString&) -> std::optional<QString> {
        // The first two rules are of the kind the engine's reader gives up on, and the plain ones
        // stand after them, so those take effect only if each rule gets through separately.
        return QString("li:not(:first-child) { color: #ff0000 } @media (max-width: 200px) { p {"
                       " color: #0000ff } } .note { font-weight: bold } p { text-align: right }"
                       " p.own { color: #ff0000 }");
    };
    B.ShowPage("<link rel=stylesheet href=s.css><ul><li>one<li class=note>two</ul>"
               "<p align=center>centred</p><p>right</p><p class=own style=\"color: #00a000\">own"
               "</p>");
    Layout();
    QTextCursor C(B.document());
    // Puts the cursor one past the start of the text, so that charFormat() gives the format of its
    // first character, while blockFormat() gives that of the whole paragraph.
    auto At = [&](const char* Text) {
        C.setPosition(PositionOf(B, Text) + 1);
        return C;
    };
    EXPECT_NE(At("one").charFormat().foreground().color(), QColor(0xff, 0, 0));
    EXPECT_EQ(At("two").charFormat().foreground().color(), QColor(0xff, 0, 0));
    EXPECT_EQ(At("two").charFormat().fontWeight(), QFont::Bold) << "a rule after it applies";
    // The sheet aligns paragraphs to the right, but this one has an align attribute, which wins
    // here. The mask drops alignment bits that are not horizontal.
    EXPECT_EQ(At("centred").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(At("right").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(At("own").charFormat().foreground().color(), QColor(0, 0xa0, 0));
    EXPECT_NE(At("right").charFormat().foreground().color(), QColor(0, 0, 0xff))
        << "a rule for views narrower than this one";
}

// Pages size their columns for the window with rules on its width: the rules that hold are those
// for the page's width, again when the window is made wider, without asking for the sheet again.
TEST_F(HtmlBrowser, RulesOnTheViewsWidthFollowTheWindow) {
    QStringList Sheets;
    B.OnStyleSheet = [&](const QString& Src) -> std::optional<QString> {
        Sheets << Src;
        // Both rules have the same weight, so the later one wins while its condition holds: green
        // below 600 pixels and blue from there on.
        return QString("p { color: #00a000 } @media (min-width: 600px) { p { color: #0000ff } }");
    };
    B.ShowPage("<link rel=stylesheet href=s.css><p>text</p>");
    Layout();
    const auto Colour = [&] {
        QTextCursor C(B.document());
        C.setPosition(PositionOf(B, "text") + 1);
        return C.charFormat().foreground().color();
    };
    // This check and the one after the resize make sure that the two widths really lie on either
    // side of 600. Otherwise the colours would say nothing about the condition.
    ASSERT_LT(B.PageWidth(), 600);
    EXPECT_EQ(Colour(), QColor(0, 0xa0, 0));
    B.resize(800, 300);
    ASSERT_GE(B.PageWidth(), 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Colour() == QColor(0, 0, 0xff); }, 2000));
    EXPECT_EQ(Sheets, QStringList({"s.css"}));
}

TEST_F(HtmlBrowser, ImportedSheetsReachTheEngineWithoutAskingAgain) {
    // A chain of three: classic.css imports basic.css in the url form, and that imports
    // pygments.css as a plain string. The variable used in the first is defined in the second, so
    // the sheets must be joined before it can be resolved.
    const std::map<QString, QString> Book = {
        {"classic.css", "@import url(\"basic.css\");\np { color: var(--text) }"},
        {"basic.css", "@import 'pygments.css';\n:root { --text: #00a000 } .related { display: "
                      "none }"},
        {"pygments.css", "b { color: #0000ff }"},
    };
    QStringList Sheets;
    B.OnStyleSheet = [&](const QString& Src) -> std::optional<QString> {
        Sheets << Src;
        auto It = Book.find(Src);
        if (It == Book.end()) return std::nullopt;
        return It->second;
    };
    B.ShowPage("<link rel=stylesheet href=classic.css><div class=related>related</div>"
               "<p>text <b>bold</b></p><p><img src=half.png width=\"50%\"></p>");
    Layout();
    EXPECT_EQ(Sheets, QStringList({"classic.css", "basic.css", "pygments.css"}));
    // The picture is not in the map but still takes a place in the text, where Qt writes the
    // object replacement character for it.
    EXPECT_EQ(B.toPlainText().trimmed(), QString("text bold\n\uFFFC"));
    QTextCursor C(B.document());
    C.setPosition(PositionOf(B, "text") + 1);
    EXPECT_EQ(C.charFormat().foreground().color(), QColor(0, 0xa0, 0));
    C.setPosition(PositionOf(B, "bold") + 1);
    EXPECT_EQ(C.charFormat().foreground().color(), QColor(0, 0, 0xff))
        << "the engine followed the imports too";
    // Forgets the three first requests. The picture's percent width makes the page depend on the
    // width, and the preparation that the margins bring must work from the sheets already read.
    Sheets.clear();
    B.SetPageMargins(30, 5); // the page is prepared again for the width the margins leave
    Layout();
    EXPECT_TRUE(Sheets.isEmpty()) << Sheets.join(' ').toStdString();
    EXPECT_FALSE(B.toPlainText().contains("related"));
}

TEST_F(HtmlBrowser, TheMainContentShowsOnItsOwnBackground) {
    // Generated sites give the page a dark colour and the main content a light one, with dark
    // text: the text engine paints neither behind the blocks of an element that holds them.
    B.OnStyleSheet = [](const QString&) -> std::optional<QString> {
        return QString("body { background-color: #11303d; color: #000000 }"
                       " div.body { background-color: #ffffff } div.side { color: #ffffff }");
    };
    QString Body;
    for (int I = 0; I < 5; ++I)
        Body += QStringLiteral("<p>Body text %1</p>").arg(I);
    B.ShowPage("<link rel=stylesheet href=s.css><body><div class=related><p>Navigation</p></div>"
               "<div class=document><div class=\"body\" role=\"main\"><section><h1>Title</h1>" +
               Body + "</section></div>\n<div class=side><p>Side bar</p></div></div>");
    Layout();
    const QImage Shot = B.viewport()->grab().toImage();
    // Finds the block holding the text and reads the pixel at x = 2, level with the block's
    // middle. Block positions count from the top of the document, hence the scroll value is taken
    // off. The picture shows just the viewport, so the block must lie within its 300 pixels.
    auto ColourBeside = [&](const QString& Text) {
        const QTextBlock Block = B.document()->find(Text).block();
        const QRectF R = B.document()->documentLayout()->blockBoundingRect(Block);
        return QColor(Shot.pixel(2, int(R.center().y()) - B.verticalScrollBar()->value()));
    };
    EXPECT_EQ(ColourBeside("Body text 2"), QColor(0xff, 0xff, 0xff));
    EXPECT_EQ(ColourBeside("Title"), QColor(0xff, 0xff, 0xff));
    // The navigation and the side bar set no background of their own, so the body's dark colour
    // shows there. The white must end with the main content.
    EXPECT_EQ(ColourBeside("Navigation"), QColor(0x11, 0x30, 0x3d));
    EXPECT_EQ(ColourBeside("Side bar"), QColor(0x11, 0x30, 0x3d));
}

TEST_F(HtmlBrowser, NoSelectKeepsTheMouseFromSelecting) {
    B.ShowPage("<p>first words of the page and more words</p>");
    Layout();
    // The pass that allows selection comes first and proves that this drag does select, which
    // gives the empty result of the second pass its meaning.
    for (bool NoSelect : {false, true}) {
        B.SetNoSelect(NoSelect);
        // A fresh cursor at the start of the page removes the selection of the pass before.
        B.setTextCursor(QTextCursor(B.document()));
        const QPoint From = PointAt(B, 0), To = PointAt(B, 20);
        QTest::mousePress(B.viewport(), Qt::LeftButton, {}, From);
        QTest::mouseMove(B.viewport(), To);
        QMouseEvent Move(QEvent::MouseMove, To, B.viewport()->mapToGlobal(To), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(B.viewport(), &Move);
        QTest::mouseRelease(B.viewport(), Qt::LeftButton, {}, To);
        EXPECT_EQ(B.SelectedText().isEmpty(), NoSelect) << NoSelect;
    }
}

// Drags the mouse over the page from one text position to another.
void DragOver(THtmlBrowser& B, int From, int To) {
    // Both points are worked out before the press, so the page must be laid out and must not
    // scroll during the drag.
    const QPoint A = PointAt(B, From), Z = PointAt(B, To);
    QTest::mousePress(B.viewport(), Qt::LeftButton, {}, A);
    QMouseEvent Move(QEvent::MouseMove, Z, B.viewport()->mapToGlobal(Z), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(B.viewport(), &Move);
    QTest::mouseRelease(B.viewport(), Qt::LeftButton, {}, Z);
}

// What the mouse selects is offered as the primary selection, once, when the button is let go,
// as the page's text (the no-break space a plain one, a picture nothing); a click that selects
// nothing and a page that may not be selected offer nothing.
TEST_F(HtmlBrowser, SelectingWithTheMouseOffersThePrimarySelection) {
    const struct {
        const char* Name;
        bool NoSelect;
        int From, To;
        QStringList Offered;
    } Cases[] = {
        {"drag", false, -1, 12, {"bold andmore"}},
        {"click", false, 3, 3, {}},
        {"no selection allowed", true, 0, 9, {}},
    };
    Pictures["a.bmp"] = PictureBytes("BMP", Qt::red);
    B.ShowPage("<p><b>bold</b>&nbsp;and<img src=a.bmp>more words</p>");
    Layout();
    for (const auto& C : Cases) {
        // A new recorder for each case, so that the lists start empty. The scope is declared after
        // it and therefore ends first.
        TRecordingEffects Rec;
        TEffectsScope Scope(Rec);
        B.SetNoSelect(C.NoSelect);
        B.setTextCursor(QTextCursor(B.document()));
        DragOver(B, C.From, C.To);
        EXPECT_EQ(Rec.SelectionTexts, C.Offered) << C.Name;
        EXPECT_TRUE(Rec.ClipboardTexts.isEmpty()) << C.Name << ": the clipboard is the copy's";
    }
}

// Under a desktop with a primary selection (the xcb platform) the page's text reaches it, without
// the stand-in character of a picture that the text view's own offer carries; run there by its
// own test entry under a virtual screen.
TEST_F(HtmlBrowser, ThePrimarySelectionHoldsTheSelectedPageText) {
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "the platform " << QGuiApplication::platformName().toStdString()
                     << " has no primary selection";
    Pictures["a.bmp"] = PictureBytes("BMP", Qt::red);
    B.ShowPage("<p>first&nbsp;<img src=a.bmp>words of the page</p>");
    Layout();
    B.SetNoSelect(false);
    // A known text put there beforehand, so that a selection left by something else cannot pass
    // for the page's offer. No recorder is installed here, as the text has to reach the real
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
    DragOver(B, -1, 11);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), "first words");
}

TEST_F(HtmlBrowser, AFocusedPageShowsNoCaretWithOrWithoutSelection) {
    // An empty page on white: anything else painted on it is the caret.
    B.SetBackground(Qt::white);
    B.ShowPage("<p></p>");
    for (bool NoSelect : {false, true}) {
        B.SetNoSelect(NoSelect);
        // The focus is given by an event sent directly, which does not depend on the window system
        // making the window active.
        QFocusEvent In(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(&B, &In);
        const QImage Shot = B.viewport()->grab().toImage();
        // Counts the pixels that are not white; the comparison adds 1 for each. A caret one pixel
        // wide would be enough to fail.
        int Other = 0;
        for (int Y = 0; Y < Shot.height(); ++Y)
            for (int X = 0; X < Shot.width(); ++X)
                Other += QColor(Shot.pixel(X, Y)) != QColor(Qt::white);
        EXPECT_EQ(Other, 0) << "NoSelect " << NoSelect;
    }
}

TEST_F(HtmlBrowser, AnEmptyFontNameIsTheDefaultFamilyNotTheLastOne) {
    B.SetDefaultFontFace("Serif Face", 12);
    // The family must fall back to the application's font, not stay at the one set a line earlier,
    // while the new size is still taken.
    B.SetDefaultFontFace("", 14);
    B.ShowPage("<p>text</p>");
    EXPECT_EQ(B.document()->defaultFont().families(), QApplication::font().families());
    EXPECT_EQ(B.document()->defaultFont().pointSize(), 14);
}

TEST_F(HtmlBrowser, CopySendsTheSelectionAsPlainText) {
    TRecordingEffects Rec;
    TEffectsScope Scope(Rec);
    B.ShowPage("<h1>Title</h1><p><b>bold</b>&nbsp;and <a href=x>link</a></p>");
    B.CopySelection();
    EXPECT_TRUE(Rec.ClipboardTexts.isEmpty()) << "nothing without a selection";
    B.selectAll();
    B.CopySelection();
    ASSERT_EQ(Rec.ClipboardTexts.size(), 1);
    // Blocks are joined by a line break, the no-break space becomes a plain one, and the bold and
    // link formatting is gone.
    EXPECT_EQ(Rec.ClipboardTexts[0], "Title\nbold and link");
}

// Pages the text engine would take minutes over, a megabyte on one line and 100,000 nested
// blocks, are shown; the copy of the long line is its text as written, without the breaks it
// was given, while a page's own zero-width spaces stay.
TEST_F(HtmlBrowser, PagesTooLongInALineOrTooDeepAreShownAndCopiedAsWritten) {
    TRecordingEffects Rec;
    TEffectsScope Scope(Rec);
    // 1,048,576 letters with no space among them, so the text offers no place of its own to break
    // the line.
    const QString Line(1 << 20, u'x');
    B.ShowPage("<p>" + Line + "</p>");
    Layout();
    // A single row of text would be far lower than this, so the height shows that the line was
    // broken into many rows.
    EXPECT_GT(B.document()->size().height(), 1000);
    B.selectAll();
    B.CopySelection();
    ASSERT_EQ(Rec.ClipboardTexts.size(), 1);
    EXPECT_EQ(Rec.ClipboardTexts[0], Line);

    B.ShowPage(QString("<div>").repeated(100000) + "deep" + QString("</div>").repeated(100000));
    Layout();
    EXPECT_TRUE(B.document()->toPlainText().contains("deep"));

    B.ShowPage(QString::fromUtf8("<p>a\u200bb</p>"));
    B.selectAll();
    B.CopySelection();
    // The recorder still holds the copy of the long line, so the newest entry is the one to look
    // at. The zero-width space is the page's own and has to be told apart from the breaks the
    // widget adds to long lines.
    EXPECT_EQ(Rec.ClipboardTexts.last(), QString::fromUtf8("a\u200bb"));
}

TEST_F(HtmlBrowser, PrintsTheChosenPagesToPdf) {
    QString Long;
    for (int I = 0; I < 400; ++I)
        Long += QStringLiteral("<p>Line %1 of the page</p>").arg(I);
    B.ShowPage(Long);
    QTemporaryDir Dir;
    // Counts the page objects in the file's bytes. The character after Page must not be an s,
    // which leaves out the Pages nodes that group them. Returns -1 for a file that cannot be
    // opened or is no PDF, so a failed print matches none of the expected counts.
    auto PagesIn = [](const QString& Path) {
        QFile F(Path);
        if (!F.open(QIODevice::ReadOnly)) return -1;
        const QByteArray Pdf = F.readAll();
        if (!Pdf.startsWith("%PDF")) return -1;
        return int(QString::fromLatin1(Pdf).count(QRegularExpression("/Type\\s*/Page[^s]")));
    };
    // The printers the reader prints on, from its print module.
    TPrintModule* Printing = PrintModule();
    ASSERT_NE(Printing, nullptr);
    struct {
        int From, To, Pages;
    } Cases[] = {{1, 9999, -2}, {2, 3, 2}, {1, 1, 1}};
    int All = 0;
    for (const auto& C : Cases) {
        const QString Path = Dir.filePath(QStringLiteral("p%1-%2.pdf").arg(C.From).arg(C.To));
        B.PrintPages(C.From, C.To, *Printing->PdfPrinter(Path), 2, 2, 2, 2);
        const int Pages = PagesIn(Path);
        if (C.Pages == -2) {
            All = Pages;
            EXPECT_GT(All, 3);
        } else {
            EXPECT_EQ(Pages, C.Pages) << C.From << "-" << C.To;
        }
    }
}

TEST_F(HtmlBrowser, LayoutAtAWidthGivesTheHeightAtOnce) {
    THtmlBrowser Hidden;
    Hidden.ShowPage("<p>" + QString("word ").repeated(200) + "</p>");
    const int Narrow = Hidden.DocumentHeightAt(150);
    const int Wide = Hidden.DocumentHeightAt(600);
    // The same 200 words need more lines at 150 than at 600. Both heights come straight from the
    // call, on a widget that is not shown.
    EXPECT_GT(Narrow, Wide);
    EXPECT_FALSE(Hidden.IsWiderThanView());
    Pictures["wide.png"] = PictureBytes("PNG", Qt::red, {900, 10});
    // The copied callback still refers to the fixture, so the second widget is served from the
    // same Pictures map. It is set before ShowPage, ahead of the page that needs it.
    Hidden.OnPicture = B.OnPicture;
    Hidden.ShowPage("<img src=wide.png>");
    Hidden.DocumentHeightAt(300);
    // Nothing limits the picture's width here, so at 300 it keeps its 900 pixels and sticks out,
    // unlike the page with a max-width tested above.
    EXPECT_TRUE(Hidden.IsWiderThanView());
}

} // namespace
