// The page viewer as the popup window uses it from code: loading from the shared buffer,
// measuring at a width while hidden, its link and picture events.
#include "platform/viewer/HtmlView.h"

#include "ViewerFixtures.h"
#include "platform/viewer/HtmlBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace {

// Drives THTMLViewer directly from code: each test loads a page from a stream, a buffer or a
// string, then reads back text, height, scroll position or current file, often through the browser
// widget that Browser() returns. Links and pictures reach the test through assigned handlers,
// which note the address or hand back a stream through a reference parameter. Those streams are
// static, because the viewer gets only a pointer and reads it after the handler's own scope has
// ended. Tests that click show the widget first, since they work out the mouse position from where
// the text lies in the view.
TEST(HtmlView, ShowsTheWholeBufferWhateverItsPosition) {
    THTMLViewer V(nullptr);
    TMemoryStream Buffer;
    const QByteArray Page = "<p>popup text</p>";
    Buffer.Write(Page.constData(), Page.size()); // position left after the text
    V.LoadFromStream(Buffer);
    EXPECT_EQ(V.Browser()->toPlainText(), "popup text");
    V.Clear();
    EXPECT_EQ(V.Browser()->toPlainText(), "");
    EXPECT_EQ(V.DocumentHeight(), 0);
}

// The part after "#" has to be left out and the case of the extension ignored for "Notes.TXT#top"
// to count as text. Similar markup under "page.htm" is rendered, so its tags vanish and "bold"
// remains.
TEST(HtmlView, ATextTopicIsShownAsWrittenWhateverItsAnchor) {
    THTMLViewer V(nullptr);
    V.LoadFromBuffer("<b>not bold</b>\nnext line", "Notes.TXT#top");
    EXPECT_EQ(V.Browser()->toPlainText(), "<b>not bold</b>\nnext line");
    V.LoadFromBuffer("<b>bold</b>", "page.htm");
    EXPECT_EQ(V.Browser()->toPlainText(), "bold");
}

TEST(HtmlView, WidthChangesLayThePageOutAtOnce) {
    THTMLViewer V(nullptr); // never shown, as the popup is while it sizes itself
    QByteArray Wide;
    // Wide is captured by reference and still empty here; it is filled before the page that names
    // the picture is loaded. For an address other than "wide.png" the handler leaves S as it came.
    V.FOnImageRequest = [&](TObject* Sender, const QString& Src, TMemoryStream*& S) {
        static TMemoryStream Buffer;
        EXPECT_EQ(Sender, &V);
        Buffer.Clear();
        if (Src == "wide.png") {
            Buffer.Write(Wide.constData(), Wide.size());
            S = &Buffer;
        }
    };
    V.SetScrollBars(ssBoth);
    V.LoadFromString("<p>" + QString("several words ").repeated(60) + "</p>");
    // The 60 repeats make 840 characters, which wrap into far more lines at 120 pixels than at
    // 480. The heights are read straight after SetBounds with no event processing between, so the
    // layout has to happen within the call.
    V.SetBounds(0, 0, 120, 20);
    const int Narrow = V.DocumentHeight();
    V.SetBounds(0, 0, 480, 20);
    EXPECT_LT(V.DocumentHeight(), Narrow);
    EXPECT_FALSE(V.HScrollBarVisible());
    // Both bars are allowed but the text fits the width, so only the frame, once above and once
    // below, is taken off the 20 pixels.
    EXPECT_EQ(V.PageAreaHeight(), 20 - 2 * V.Browser()->frameWidth());

    Wide = PictureBytes("PNG", Qt::red, {700, 30});
    V.LoadFromString("<img src=wide.png>");
    // A picture 700 pixels wide cannot wrap into 300, so the horizontal bar has to appear, and the
    // page is at least as high as the picture's 30 pixels.
    V.SetBounds(0, 0, 300, 20);
    EXPECT_TRUE(V.HScrollBarVisible());
    EXPECT_GE(V.DocumentHeight(), 30);
    // The page is still too wide for the view, so it is this setting alone that takes the bar
    // away.
    V.SetScrollBars(ssNone);
    EXPECT_FALSE(V.HScrollBarVisible());
}

TEST(HtmlView, LinksGoToTheHandlerAndUnhandledOnesAreFollowed) {
    THTMLViewer V(nullptr);
    ShowAlone(V.Widget(), {300, 120});
    QString Page = "<p><a href=#bottom>down</a> <a href=next.htm>next</a> "
                   "<a href=http://x.org/>web</a></p>";
    // The filler pushes the anchor far below a view 120 pixels high, so following "#bottom" has to
    // scroll.
    for (int I = 0; I < 100; ++I)
        Page += "<p>filler</p>";
    Page += "<p><a name=bottom>bottom</a></p>";
    V.LoadFromString(Page);
    QStringList Clicks, Covered, Requests;
    V.FOnHotSpotClick = [&](TObject* S, const QString& Src, bool& Handled) {
        EXPECT_EQ(S, &V);
        Clicks << Src;
        // Only web addresses are claimed here. "#bottom" and "next.htm" stay unhandled, so the
        // viewer itself has to scroll or ask for the page.
        Handled = Src.startsWith("http");
    };
    V.FOnHotSpotCovered = [&](TObject*, const QString& Src) { Covered << Src; };
    V.FOnhtStreamRequest = [&](TObject*, const QString& Src, TMemoryStream*& S) {
        static TMemoryStream Buffer;
        Requests << Src;
        Buffer.Clear();
        // 16 is the length of the markup without its terminating zero.
        Buffer.Write("<p>next page</p>", 16);
        S = &Buffer;
    };
    THtmlBrowser& B = *V.Browser();
    // Asking for the size makes Qt finish the layout, which it may otherwise do in steps; the
    // click positions below depend on it.
    B.document()->documentLayout()->documentSize();
    auto Click = [&](const QString& Text) {
        QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, PointAt(B, PositionOf(B, Text) + 1));
    };
    Click("web");
    EXPECT_EQ(V.VScrollBarPosition(), 0);
    Click("down");
    EXPECT_GT(V.VScrollBarPosition(), 0);
    EXPECT_TRUE(Requests.isEmpty());
    // The jump moved the first paragraph out of view, and the next link to be clicked stands
    // there.
    V.SetVScrollBarPosition(0);
    // The pointer moves first so that the link is reported as covered before the click replaces
    // the page.
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "next") + 1));
    Click("next");
    EXPECT_EQ(Clicks, QStringList({"http://x.org/", "#bottom", "next.htm"}));
    EXPECT_EQ(Requests, QStringList({"next.htm"}));
    EXPECT_EQ(B.toPlainText(), "next page");
    EXPECT_EQ(V.CurrentFile(), "next.htm");
    EXPECT_TRUE(Covered.contains("next.htm"));
}

TEST(HtmlView, FollowsLinksToEmptyAnchorsHereAndOnTheNextPage) {
    THTMLViewer V(nullptr);
    ShowAlone(V.Widget(), {300, 200});
    QString Page = "<p><a href=#x>down</a> <a href=\"next.htm#x\">next</a></p>";
    for (int I = 0; I < 100; ++I)
        Page += "<p>filler</p>";
    // The anchor encloses no text and only marks a place before the heading. The paragraphs after
    // it leave enough page below for the heading to reach the top of the view.
    const QString Tail = "<a name=\"x\"></a><h2>Target</h2>" + QString("<p>more</p>").repeated(100);
    V.LoadFromString(Page + Tail, "this.htm");
    V.FOnhtStreamRequest = [&](TObject*, const QString&, TMemoryStream*& S) {
        static TMemoryStream Buffer;
        const QByteArray Next =
            ("<p>next page</p>" + QString("<p>line</p>").repeated(100) + Tail).toUtf8();
        Buffer.Clear();
        Buffer.Write(Next.constData(), Next.size());
        S = &Buffer;
    };
    THtmlBrowser& B = *V.Browser();
    const int Line = B.fontMetrics().height();
    // "next" has to come last, because following it replaces the page that holds both links.
    for (const char* Link : {"down", "next"}) {
        SCOPED_TRACE(Link);
        V.SetVScrollBarPosition(0);
        QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, PointAt(B, PositionOf(B, Link) + 1));
        EXPECT_GT(V.VScrollBarPosition(), 0);
        EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, Line);
    }
    // The address is kept as the link gave it, anchor included.
    EXPECT_EQ(V.CurrentFile(), "next.htm#x");
}

TEST(HtmlView, AClickThatShowsAnotherPageClearsTheCoveredAddress) {
    THTMLViewer V(nullptr);
    ShowAlone(V.Widget(), {300, 200});
    V.LoadFromString("<p><a href=next.htm>next</a></p>");
    QStringList Covered;
    V.FOnHotSpotCovered = [&](TObject* S, const QString& Src) {
        EXPECT_EQ(S, &V);
        Covered << Src;
    };
    V.FOnhtStreamRequest = [&](TObject*, const QString&, TMemoryStream*& S) {
        static TMemoryStream Buffer;
        Buffer.Clear();
        const QByteArray Next = "<p>plain text where the link was</p>";
        Buffer.Write(Next.constData(), Next.size());
        S = &Buffer;
    };
    THtmlBrowser& B = *V.Browser();
    // The point is taken while the link is still there and used for both move and click;
    // afterwards plain text lies under it.
    const QPoint At = PointAt(B, PositionOf(B, "next") + 1);
    QTest::mouseMove(B.viewport(), At);
    QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, At);
    EXPECT_TRUE(B.toPlainText().startsWith("plain text"));
    // The comparison is exact: one report for the link and one empty address after the page
    // change. A repeated report would fail as well as a lacking one.
    EXPECT_EQ(Covered, QStringList({"next.htm", ""}));
}

} // namespace
