// The frame viewer as the reader uses it: pages and pictures only through its request events,
// history, links into target frames, hover reports, colours, selection, copying, printing, the
// keys the viewer answers itself and its find bar.
#include "platform/viewer/FramView.h"

#include "ViewerFixtures.h"
#include "platform/system/PrintModule.h"
#include "platform/viewer/FindBar.h"
#include "platform/viewer/HtmlBrowser.h"
#include "tests/support/EffectsRecorder.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <map>

namespace {

// A book of pages and pictures served like the container does: one shared buffer, refilled by
// every request and left positioned after its text.
class FrameViewer : public testing::Test {
protected:
    void SetUp() override {
        V = std::make_unique<TFrameViewer>(nullptr);
        // The viewer is shown at a fixed size, as page widths, scroll ranges and mouse positions
        // in the tests depend on it.
        ShowAlone(V->Widget(), {600, 400});
        // The sender is the frame viewer itself, whichever frame wants the page. The stream handed
        // back stays the fixture's, and null says there is no such page.
        V->FOnStreamRequest = [this](TObject* Sender, const QString& Src, TMemoryStream*& S) {
            EXPECT_EQ(Sender, V.get());
            Requests << Src;
            S = Serve(Src);
        };
        V->FOnImageRequest = [this](TObject*, const QString& Src, TMemoryStream*& S) {
            // Pages and pictures share one list, so that their order can be checked too; the
            // prefix tells them apart.
            Requests << "img:" + Src;
            S = Serve(Src);
        };
    }
    TMemoryStream* Serve(const QString& Name) {
        // Every request overwrites the same buffer, so the viewer must have taken what it needs
        // from one answer before it asks for the next. As writing leaves the position at the end,
        // it must also go back to the start to read.
        Buffer.Clear();
        auto It = Book.find(Name.toLower());
        if (It == Book.end()) return nullptr;
        Buffer.Write(It->second.constData(), It->second.size());
        return &Buffer;
    }
    void Layout(THTMLViewer* P) {
        // Asking for the size makes Qt finish laying out the whole document, and the repaint
        // brings the viewport up to date. Positions and scroll ranges are only meaningful after
        // that.
        P->Browser()->document()->documentLayout()->documentSize();
        P->Browser()->viewport()->repaint();
    }
    // A null viewer gives a text of its own, so a frame that is not found fails a comparison
    // instead of crashing the test.
    QString Text(THTMLViewer* P) { return P ? P->Browser()->toPlainText() : "<none>"; }
    void Click(THTMLViewer* P, const QString& LinkText) {
        Layout(P);
        // Aims one position into the link text, because the position at its start is also the end
        // of whatever stands before it.
        QTest::mouseClick(P->Browser()->viewport(), Qt::LeftButton, {},
                          PointAt(*P->Browser(), PositionOf(*P->Browser(), LinkText) + 1));
    }

    std::unique_ptr<TFrameViewer> V;
    // Keys must be in lower case, since Serve lowers the name it looks up. Tests may replace an
    // entry between two loads.
    std::map<QString, QByteArray> Book;
    TMemoryStream Buffer;
    // Names in the order and the spelling in which they were asked for, not as the book has them.
    QStringList Requests;
};

TEST_F(FrameViewer, PagesAndPicturesComeOnlyThroughTheRequests) {
    Book["index.htm"] = "<p>Index<img src=a.bmp><img src=b.gif><img src=c.jpeg><img src=d.png>"
                        "<img src=gone.png></p>";
    Book["a.bmp"] = PictureBytes("BMP");
    Book["b.gif"] = GifBytes(1);
    Book["c.jpeg"] = PictureBytes("JPEG");
    Book["d.png"] = PictureBytes("PNG");
    V->LoadFromFile("Index.htm");
    THTMLViewer* P = V->ActiveViewer();
    Layout(P);
    // Each of the five pictures is asked for once, in page order. Four decode, and gone.png,
    // answered with null, is the one counted as missing.
    EXPECT_EQ(Requests, QStringList({"Index.htm", "img:a.bmp", "img:b.gif", "img:c.jpeg",
                                     "img:d.png", "img:gone.png"}));
    EXPECT_EQ(P->Browser()->DecodedPictures(), 4);
    EXPECT_EQ(P->Browser()->MissingPictures(), 1);
    EXPECT_TRUE(Text(P).startsWith("Index"));
}

TEST_F(FrameViewer, PicturesInPercentTakeTheirShareOfTheFramesWidth) {
    Book["pic.htm"] = "<p><img src=p.png style=\"width: 50%\"></p>";
    Book["p.png"] = PictureBytes("PNG", Qt::red, {10, 10});
    auto Shown = [this] {
        QTextCursor C(V->ActiveViewer()->Browser()->document());
        // The picture is the document's first character, and charFormat describes the character
        // before the cursor, so position 1 reads the picture's format.
        C.setPosition(1);
        return int(C.charFormat().toImageFormat().width());
    };
    V->LoadFromFile("pic.htm");
    const THtmlBrowser& B = *V->ActiveViewer()->Browser();
    EXPECT_GT(B.PageWidth(), 400);
    EXPECT_EQ(Shown(), int(std::lround(B.PageWidth() / 2.0)));
    V->Widget()->resize(900, 400);
    // The page is prepared for the new width from the event loop, not within resize, so the test
    // waits for it.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Shown() == int(std::lround(B.PageWidth() / 2.0)); }, 2000));
    EXPECT_GT(B.PageWidth(), 700);
    // Wider margins leave less room: the page is prepared for it at once.
    const int Wide = B.PageWidth();
    V->SetMarginWidth(60);
    // A loss of 100 is what a margin going from 10 to 60 takes on both sides: 2 * 50. There is no
    // wait here, unlike after the resize.
    EXPECT_EQ(B.PageWidth(), Wide - 100);
    EXPECT_EQ(Shown(), int(std::lround(B.PageWidth() / 2.0)));
}

TEST_F(FrameViewer, PagesWithoutTheirOwnCharsetUseTheViewersOne) {
    Book["ru.htm"] = "<p>\xcf\xf0\xe8";
    Book["utf.htm"] = "<meta charset=utf-8><p>\xd0\x9f";
    // Under charset 204 the three bytes of the first page must read as При. The second page names
    // utf-8 itself, and that wins over the viewer's setting.
    V->SetCharSet(204);
    V->LoadFromFile("ru.htm");
    EXPECT_EQ(Text(V->ActiveViewer()), QString::fromUtf8("При"));
    V->LoadFromFile("utf.htm");
    EXPECT_EQ(Text(V->ActiveViewer()), QString::fromUtf8("П"));
}

TEST_F(FrameViewer, HistoryStepsBackAndForth) {
    for (const char* N : {"a.htm", "b.htm", "c.htm", "d.htm"})
        Book[N] = QByteArray("<p>page ") + N;
    int Changes = 0;
    V->FOnHistoryChange = [&](TObject* S) {
        EXPECT_EQ(S, V.get());
        ++Changes;
    };
    EXPECT_FALSE(V->BackButtonEnabled());
    EXPECT_FALSE(V->FwdButtonEnabled());
    EXPECT_EQ(V->CurrentFile(), "");
    V->LoadFromFile("a.htm");
    EXPECT_FALSE(V->BackButtonEnabled());
    V->LoadFromFile("b.htm");
    V->LoadFromFile("B.HTM"); // the page shown again: no new step
    V->LoadFromFile("c.htm");
    // Four loads, but B.HTM only repeats the page on show, so there are three steps and three
    // change events.
    EXPECT_EQ(V->HistoryCount(), 3);
    EXPECT_EQ(Changes, 3);
    EXPECT_TRUE(V->BackButtonEnabled());
    EXPECT_FALSE(V->FwdButtonEnabled());

    V->GoBack();
    // The repeated load added no step, yet the step took over its spelling: B.HTM, not b.htm.
    EXPECT_EQ(V->CurrentFile(), "B.HTM");
    EXPECT_EQ(Text(V->ActiveViewer()), "page b.htm");
    EXPECT_EQ(V->HistoryIndex(), 1);
    EXPECT_TRUE(V->FwdButtonEnabled());
    V->GoBack();
    EXPECT_EQ(V->CurrentFile(), "a.htm");
    EXPECT_FALSE(V->BackButtonEnabled());
    const int Before = Changes;
    V->GoBack(); // at the start: nothing happens
    EXPECT_EQ(Changes, Before);
    EXPECT_EQ(V->CurrentFile(), "a.htm");
    V->GoFwd();
    EXPECT_EQ(Text(V->ActiveViewer()), "page b.htm");
    V->LoadFromFile("d.htm"); // a new page drops the steps forward
    EXPECT_FALSE(V->FwdButtonEnabled());
    V->GoBack();
    EXPECT_EQ(V->CurrentFile(), "B.HTM");
    // Going forward, loading d.htm and going back are one change each; the refused step back at
    // the start added none.
    EXPECT_EQ(Changes, Before + 3);

    // The history holds a.htm, B.HTM and d.htm by now, and lowering the limit to 2 trims it at
    // once rather than at the next load.
    V->SetHistoryMaxCount(2);
    EXPECT_EQ(V->HistoryCount(), 2);
}

// Starts each test with a frameset on show: contents in the frame toc, pages in the frame Main.
// Book and the click handler are filled in before the load, which asks for the frames' pages
// straight away.
class FrameSet : public FrameViewer {
protected:
    void SetUp() override {
        FrameViewer::SetUp();
        // The frame is named Main while the links and the tests say main, so finding a frame must
        // ignore letter case.
        Book["frames.htm"] = "<frameset cols=\"150,*\"><frame name=toc src=toc.htm>"
                             "<frame name=Main src=a.htm></frameset>";
        Book["toc.htm"] = "<p><a href=\"b.htm#end\" target=main>to b</a> "
                          "<a href=c.htm>here</a> <a href=x.htm target=popup>pop</a></p>";
        Book["a.htm"] = "<p>page a</p>";
        QByteArray B = "<p>page b</p>";
        // The 200 lines push the anchor well below the visible part, so that arriving at it shows
        // as a scroll position above 0.
        for (int I = 0; I < 200; ++I)
            B += "<p>line</p>";
        Book["b.htm"] = B + "<p><a name=end>end</a></p>";
        Book["c.htm"] = "<p>page c</p>";
        V->FOnHotSpotTargetClick = [this](TObject* S, const QString& Target, const QString& URL,
                                          bool& Handled) {
            EXPECT_EQ(S, V.get());
            Clicks << Target + "|" + URL;
            // Handled set to true means the click is dealt with and the viewer loads nothing; for
            // other targets it stays false and the viewer follows the link itself.
            Handled = Target.startsWith("popup", Qt::CaseInsensitive);
        };
        V->LoadFromFile("frames.htm");
    }
    // One entry for each click, as target|URL; a link without a target has nothing before the bar.
    QStringList Clicks;
};

TEST_F(FrameSet, FramesLoadTheirPagesSideBySide) {
    EXPECT_EQ(V->FrameNames(), QStringList({"toc", "Main"}));
    EXPECT_EQ(Text(V->FindViewer("main")), "page a");
    EXPECT_TRUE(Text(V->FindViewer("toc")).startsWith("to b"));
    const QWidget* Toc = V->FindViewer("toc")->Widget();
    // In cols="150,*" the first frame gets exactly 150 pixels, and the other takes what is left of
    // the window's 600.
    EXPECT_EQ(Toc->width(), 150);
    EXPECT_GT(V->FindViewer("main")->Widget()->width(), 400);
}

TEST_F(FrameSet, LinksOpenInTheirTargetFrameAtTheAnchor) {
    Click(V->FindViewer("toc"), "to b");
    EXPECT_EQ(Clicks, QStringList({"main|b.htm#end"}));
    THTMLViewer* Main = V->FindViewer("main");
    EXPECT_TRUE(Text(Main).startsWith("page b"));
    EXPECT_GT(Main->VScrollBarPosition(), 0);
    EXPECT_TRUE(Text(V->FindViewer("toc")).startsWith("to b"));
    // The current file is now the address loaded into the frame, anchor included, although the
    // frameset is still the page around it.
    EXPECT_EQ(V->CurrentFile(), "b.htm#end");
    EXPECT_EQ(V->FrameSource("main"), "b.htm#end");

    EXPECT_EQ(V->ActiveViewer(), V->FindViewer("toc")) << "the page last clicked";
    // Sent by hand, so that the frame becomes the active one without a click that might follow a
    // link.
    QFocusEvent FocusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(V->FindViewer("main")->Browser(), &FocusIn);
    EXPECT_EQ(V->ActiveViewer(), V->FindViewer("main")) << "the page with the focus";
    Click(V->FindViewer("toc"), "here"); // no target: the frame it is in
    EXPECT_EQ(Text(V->FindViewer("toc")), "page c");
    EXPECT_TRUE(Text(V->FindViewer("main")).startsWith("page b"));

    // Each step back undoes the change of a single frame: first toc returns from c.htm to its
    // contents, then Main from b.htm to a.htm. The frameset itself stays.
    V->GoBack();
    EXPECT_TRUE(Text(V->FindViewer("toc")).startsWith("to b"));
    V->GoBack();
    EXPECT_EQ(Text(V->FindViewer("main")), "page a");
    EXPECT_EQ(V->FrameNames(), QStringList({"toc", "Main"}));
}

TEST_F(FrameSet, AHandledClickLoadsNothing) {
    // The list still holds the loads from SetUp; cleared, it speaks for the click alone.
    Requests.clear();
    Click(V->FindViewer("toc"), "pop");
    EXPECT_EQ(Clicks, QStringList({"popup|x.htm"}));
    EXPECT_TRUE(Requests.isEmpty());
    EXPECT_EQ(Text(V->FindViewer("main")), "page a");
}

TEST_F(FrameSet, HoverReportsTargetAndUrlAndEmptyOnLeaving) {
    QStringList Seen;
    V->FOnHotSpotTargetCovered = [&](TObject* S, const QString& T, const QString& U) {
        EXPECT_EQ(S, V.get());
        Seen << T + "|" + U;
    };
    THTMLViewer* Toc = V->FindViewer("toc");
    Layout(Toc);
    // Position 1 lies within the first link, "to b", so this move already gives the first report.
    QTest::mouseMove(Toc->Browser()->viewport(), PointAt(*Toc->Browser(), 1));
    QTest::mouseMove(Toc->Browser()->viewport(),
                     PointAt(*Toc->Browser(), PositionOf(*Toc->Browser(), "here") + 1));
    // Leaving is reported as an empty target with an empty URL, the final "|". The link "here" has
    // no target, so its report begins with the bar.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Toc->Browser()->viewport(), &Leave);
    EXPECT_EQ(Seen, QStringList({"main|b.htm#end", "|c.htm", "|"}));
}

TEST_F(FrameSet, LinkColoursFollowTheViewerSettings) {
    V->SetDefHotSpotColor(clRed);
    V->SetDefVisitedLinkColor(clGreen);
    V->SetDefOverLinkColor(clBlue);
    THTMLViewer* Toc = V->FindViewer("toc");
    // Links are numbered in page order from 0: "to b" is 0 and "here" is 1.
    EXPECT_EQ(Toc->Browser()->LinkTextColor(1), QColor(255, 0, 0));
    // This link opens in the other frame, so toc keeps its page and can show the link as visited.
    Click(Toc, "to b");
    EXPECT_EQ(Toc->Browser()->LinkTextColor(0), QColor(0, 128, 0)) << "visited";
    QTest::mouseMove(Toc->Browser()->viewport(),
                     PointAt(*Toc->Browser(), PositionOf(*Toc->Browser(), "here") + 1));
    EXPECT_EQ(Toc->Browser()->LinkTextColor(1), QColor(255, 0, 0)) << "no hover colour yet";
    V->SetfvOptions(V->fvOptions() | SetOf({fvOverLinksActive}));
    // Moves off to the first link and back, so that "here" is entered anew with the option set.
    QTest::mouseMove(Toc->Browser()->viewport(), PointAt(*Toc->Browser(), 1));
    QTest::mouseMove(Toc->Browser()->viewport(),
                     PointAt(*Toc->Browser(), PositionOf(*Toc->Browser(), "here") + 1));
    EXPECT_EQ(Toc->Browser()->LinkTextColor(1), QColor(0, 0, 255));
}

TEST_F(FrameSet, ANewFontSizeReachesEveryFrameAndShowingTheCurrentPageKeepsTheFrames) {
    auto PointSize = [](THTMLViewer* P) {
        // The -1 for a frame that is gone equals no size tested, so the check fails instead of
        // crashing.
        return P ? P->Browser()->document()->defaultFont().pointSize() : -1;
    };
    Click(V->FindViewer("toc"), "to b"); // the current page is now the one shown in a frame
    for (const int Size : {20, 8}) {
        SCOPED_TRACE(Size);
        V->SetDefFontSize(Size);
        EXPECT_EQ(PointSize(V->FindViewer("toc")), Size);
        EXPECT_EQ(PointSize(V->FindViewer("main")), Size);
        // The current file is b.htm#end, a page inside a frame. Taken for a new page it would
        // replace the whole frameset, so it must be recognised as already on show.
        V->LoadFromFile(V->CurrentFile()); // what a font command does after the change
        EXPECT_EQ(V->FrameNames(), QStringList({"toc", "Main"}));
        EXPECT_TRUE(Text(V->FindViewer("main")).startsWith("page b"));
        EXPECT_TRUE(Text(V->FindViewer("toc")).startsWith("to b"));
        EXPECT_EQ(PointSize(V->FindViewer("toc")), Size);
        EXPECT_EQ(PointSize(V->FindViewer("main")), Size);
    }
    Click(V->FindViewer("toc"), "here"); // a page shown in a frame later has the size too
    EXPECT_EQ(Text(V->FindViewer("toc")), "page c");
    EXPECT_EQ(PointSize(V->FindViewer("toc")), 8);
    V->GoBack();
    EXPECT_EQ(V->FrameNames(), QStringList({"toc", "Main"}));
    EXPECT_EQ(PointSize(V->FindViewer("toc")), 8);
}

TEST_F(FrameViewer, FramesetsAndFramesWithoutBordersShowNoBars) {
    Book["a.htm"] = "<p>page a</p>";
    // Either border=0 or a frameborder of 0 or NO on the frameset takes the borders away, and
    // border=0 wins over frameborder=1. Frames that each refuse a border remove the bar between
    // them too, and an inner frameset follows the outer one.
    struct TCase {
        const char* Html;
        bool Borders;
    } Cases[] = {
        {"<frameset cols=150,*><frame name=l src=a.htm><frame name=r src=a.htm></frameset>", true},
        {"<frameset cols=150,* border=0><frame name=l src=a.htm><frame name=r src=a.htm>", false},
        {"<frameset cols=150,* frameborder=NO><frame name=l src=a.htm><frame name=r src=a.htm>",
         false},
        {"<frameset cols=150,* frameborder=1 border=0><frame name=l src=a.htm>"
         "<frame name=r src=a.htm>",
         false},
        {"<frameset cols=150,*><frame name=l src=a.htm frameborder=0>"
         "<frame name=r src=a.htm border=0></frameset>",
         false},
        {"<frameset rows=50,* frameborder=0><frame name=l src=a.htm><frameset cols=*,*>"
         "<frame name=r src=a.htm><frame name=x src=a.htm></frameset></frameset>",
         false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Html);
        Book["frames.htm"] = C.Html;
        V->LoadFromFile("frames.htm");
        V->LoadFromFile("a.htm"); // the next one is a new page, not the same shown again
        V->LoadFromFile("frames.htm");
        // Replaced framesets are deleted later, and until then findChildren would still find their
        // bars and compare them with the wrong case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // earlier framesets
        const QList<QSplitter*> Bars = V->Widget()->findChildren<QSplitter*>();
        // Without this the loop below would pass on an empty list. In the last case there is a bar
        // for each of the two nested framesets.
        ASSERT_FALSE(Bars.isEmpty());
        for (const QSplitter* Bar : Bars)
            EXPECT_EQ(Bar->handleWidth() > 0, C.Borders);
        for (const QString& Name : V->FrameNames())
            EXPECT_EQ(V->FindViewer(Name)->Browser()->frameShape() != QFrame::NoFrame, C.Borders)
                << Name.toStdString();
    }
}

TEST_F(FrameViewer, FramesThatDoNotScrollHaveNoScrollBars) {
    QByteArray Long = "<p>top</p>";
    for (int I = 0; I < 200; ++I)
        Long += "<p>a line wide enough to need more room than a narrow frame has to give</p>";
    Book["long.htm"] = Long;
    Book["frames.htm"] = "<frameset cols=150,*><frame name=fixed src=long.htm scrolling=NO>"
                         "<frame name=free src=long.htm></frameset>";
    V->LoadFromFile("frames.htm");
    // The frame that must not scroll has no bars with the option off or on, while its neighbour
    // shows the vertical one both times.
    for (const bool ShowVScroll : {false, true}) {
        SCOPED_TRACE(ShowVScroll);
        V->SetfvOptions(ShowVScroll ? SetOf({fvShowVScroll}) : TFrameViewerOptions(0));
        THtmlBrowser* Fixed = V->FindViewer("fixed")->Browser();
        THtmlBrowser* Free = V->FindViewer("free")->Browser();
        // Whether a bar is needed follows from the size of the laid-out page, so the layout is
        // finished before the bars are looked at.
        Layout(V->FindViewer("fixed"));
        Layout(V->FindViewer("free"));
        EXPECT_FALSE(Fixed->verticalScrollBar()->isVisible());
        EXPECT_FALSE(Fixed->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(Free->verticalScrollBar()->isVisible());
    }

    // A frame that held a frameset gets a new page viewer for its page: it does not scroll
    // either.
    Book["sub.htm"] = "<frameset rows=*><frame name=inner src=up.htm></frameset>";
    // For the page in the frame inner, _parent is the frame fixed, so long.htm takes the place of
    // the whole inner frameset there.
    Book["up.htm"] = "<p><a href=long.htm target=_parent>up</a></p>";
    Book["nested.htm"] = "<frameset cols=150,*><frame name=fixed src=sub.htm scrolling=no>"
                         "<frame name=free src=long.htm></frameset>";
    V->LoadFromFile("nested.htm");
    // Click uses the viewer it is given without a check, so a missing frame has to stop the test
    // here.
    ASSERT_NE(V->FindViewer("inner"), nullptr);
    Click(V->FindViewer("inner"), "up");
    ASSERT_NE(V->FindViewer("fixed"), nullptr);
    Layout(V->FindViewer("fixed"));
    EXPECT_EQ(Text(V->FindViewer("fixed")).left(3), "top");
    EXPECT_FALSE(V->FindViewer("fixed")->Browser()->verticalScrollBar()->isVisible());
}

TEST_F(FrameViewer, FramesWhosePageIsMissingShowAnEmptyPage) {
    Book["a.htm"] = "<p>page a</p>";
    Book["frames.htm"] = "<frameset cols=*,*,*><frame name=gone src=nothere.htm>"
                         "<frame name=none><frame name=ok src=a.htm></frameset>";
    V->LoadFromFile("frames.htm");
    EXPECT_EQ(V->FrameNames(), QStringList({"gone", "none", "ok"}));
    // The frame without a src asks for nothing, which leaves three requests for three frames and
    // the frameset.
    EXPECT_EQ(Requests, QStringList({"frames.htm", "nothere.htm", "a.htm"}));
    EXPECT_EQ(Text(V->FindViewer("gone")), "");
    EXPECT_EQ(Text(V->FindViewer("none")), "");
    EXPECT_EQ(Text(V->FindViewer("ok")), "page a");
    // The frame keeps the name of its source although nothing came for it.
    EXPECT_EQ(V->FrameSource("gone"), "nothere.htm");
}

TEST_F(FrameViewer, FramesOpenAtEmptyAnchorsAtTheirOwnSize) {
    Book["other.htm"] = PageAround("<a name=\"x\"></a><h2>Target</h2>").toUtf8();
    Book["frames.htm"] = "<frameset cols=\"150,*\"><frame name=top src=links.htm>"
                         "<frame name=main src=\"other.htm#x\"></frameset>";
    Book["links.htm"] = "<p><a href=\"other.htm#x\" target=main>again</a> "
                        "<a href=\"other.htm#x\" target=_top>whole</a></p>";
    auto AtTarget = [&](THTMLViewer* P) {
        ASSERT_NE(P, nullptr);
        EXPECT_GT(P->VScrollBarPosition(), 0);
        // The anchor has no text of its own, so the heading after it is measured. It may lie up to
        // one line height from the top of the view.
        EXPECT_NEAR(BlockOffsetFromTop(*P->Browser(), "Target"), 0,
                    P->Browser()->fontMetrics().height());
    };
    {
        SCOPED_TRACE("a frame whose source names the anchor");
        V->LoadFromFile("frames.htm");
        // How far down the anchor lies depends on where the lines break, so it has to be found at
        // the width the frame really has.
        AtTarget(V->FindViewer("main"));
    }
    {
        SCOPED_TRACE("a link into the target frame");
        // The frame already stands at the anchor from the load before; sent back to the top, it
        // can only get there again through the click.
        V->FindViewer("main")->SetVScrollBarPosition(0);
        Click(V->FindViewer("top"), "again");
        AtTarget(V->FindViewer("main"));
    }
    {
        SCOPED_TRACE("a link that replaces the frameset");
        Click(V->FindViewer("top"), "whole");
        // A page without a frameset counts as a single frame with an empty name.
        EXPECT_EQ(V->FrameNames(), QStringList({""}));
        AtTarget(V->ActiveViewer());
    }
}

TEST_F(FrameViewer, AClickThatReplacesThePageClearsTheCoveredAddress) {
    Book["start.htm"] = "<p><a href=plain.htm>plain</a> <a href=frames.htm>frames</a></p>";
    Book["plain.htm"] = "<p>only text here</p>";
    Book["frames.htm"] = "<frameset cols=\"50%,*\"><frame name=left src=back.htm>"
                         "<frame name=right src=plain.htm></frameset>";
    Book["back.htm"] = "<p><a href=start.htm target=_top>back to the start</a></p>";
    QStringList Seen;
    V->FOnHotSpotTargetCovered = [&](TObject* S, const QString& T, const QString& U) {
        EXPECT_EQ(S, V.get());
        Seen << T + "|" + U;
    };
    auto HoverAndClick = [&](THTMLViewer* P, const QString& Link) {
        Layout(P);
        // Worked out once and used for both steps: the mouse does not move off the link, so the
        // report that clears the address can only come from the page being replaced.
        const QPoint At = PointAt(*P->Browser(), PositionOf(*P->Browser(), Link) + 1);
        QTest::mouseMove(P->Browser()->viewport(), At);
        QTest::mouseClick(P->Browser()->viewport(), Qt::LeftButton, {}, At);
    };
    const struct {
        const char* Name;
        const char* From;
        const char* Link;
        // What hovering over the link reports, as target|URL.
        const char* Covered;
        QStringList FramesAfter;
    } Cases[] = {
        {"a page replaces the page", "start.htm", "plain", "|plain.htm", {""}},
        {"a frameset replaces the page", "start.htm", "frames", "|frames.htm", {"left", "right"}},
        {"a page replaces the frameset", "frames.htm", "back", "_top|start.htm", {""}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        V->LoadFromFile(C.From);
        THTMLViewer* P =
            QString(C.From) == "frames.htm" ? V->FindViewer("left") : V->ActiveViewer();
        // Cleared after the load, so that what earlier cases or the load itself reported does not
        // count.
        Seen.clear();
        HoverAndClick(P, C.Link);
        EXPECT_EQ(V->FrameNames(), C.FramesAfter);
        // Exactly two reports are allowed, the link and then one empty one. A second clearing, or
        // one from the freed page, would make the text longer.
        EXPECT_EQ(Seen.join(" / "), QString(C.Covered) + " / |") << "the address cleared once";
        QTest::qWait(1); // the page that was clicked is freed
    }
}

TEST_F(FrameViewer, FramesMadeInsideAWindowKeepTheViewersFont) {
    // The window's own font is not the page's: frames made after the viewer was placed in it
    // must still show the viewer's default font.
    QWidget Window;
    QFont Small = Window.font();
    // The window's 6 points and the viewer's 20 lie far apart, so a frame that took its font from
    // the window would show it.
    Small.setPointSize(6);
    Window.setFont(Small);
    V->Widget()->setParent(&Window);
    Window.resize(600, 400);
    Window.show();
    V->SetDefFontSize(20);
    Book["frames.htm"] = "<frameset cols=\"150,*\"><frame name=left src=p.htm>"
                         "<frame name=right src=p.htm></frameset>";
    Book["p.htm"] = "<p>text</p>";
    auto PointSize = [](THTMLViewer* P) {
        return P ? P->Browser()->document()->defaultFont().pointSize() : -1;
    };
    V->LoadFromFile("p.htm");
    EXPECT_EQ(PointSize(V->ActiveViewer()), 20);
    V->LoadFromFile("frames.htm");
    EXPECT_EQ(PointSize(V->FindViewer("left")), 20);
    EXPECT_EQ(PointSize(V->FindViewer("right")), 20);
    V->LoadFromFile("p.htm"); // a page again, in a viewer made for it
    EXPECT_EQ(PointSize(V->ActiveViewer()), 20);
    // A QWidget deletes its children, so the viewer's widget is taken out again before the local
    // window goes; otherwise the viewer would be left with a freed widget.
    V->Widget()->setParent(nullptr);
}

TEST_F(FrameViewer, SelectAllAndCopyGivePlainTextUnlessSelectionIsOff) {
    TRecordingEffects Rec;
    // From here on copies go into the recorder's lists and not to the desktop. Declared after the
    // recorder, the scope ends before it does.
    TEffectsScope Scope(Rec);
    Book["p.htm"] = "<h2>Head</h2><p>Some <i>text</i></p>";
    V->LoadFromFile("p.htm");
    V->SelectAll();
    V->CopyToClipboard();
    // The heading and the paragraph are joined by a line break, and the italics leave no trace.
    EXPECT_EQ(Rec.ClipboardTexts, QStringList({"Head\nSome text"}));
    EXPECT_EQ(Rec.SelectionTexts, QStringList({"Head\nSome text"}))
        << "selecting all offers the primary selection as well";

    // With selection off, the keys select nothing and the mouse selects nothing.
    V->SetNoSelect(true);
    QTextBrowser* B = V->ActiveViewer()->Browser();
    // A fresh cursor drops what SelectAll selected, so that a selection seen after this could only
    // come from the keys.
    B->setTextCursor(QTextCursor(B->document()));
    QTest::keyClick(B, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(V->SelText().isEmpty());
    QTest::keyClick(B, Qt::Key_C, Qt::ControlModifier);
    // Still the one copy from before: Ctrl+C with nothing selected must not put an empty text in
    // its place.
    EXPECT_EQ(Rec.ClipboardTexts.size(), 1);
    EXPECT_EQ(Rec.SelectionTexts.size(), 1);
}

TEST_F(FrameViewer, KeysAndMouseReachTheHandlersWithThePageViewer) {
    Book["p.htm"] = "<p>text</p>";
    V->LoadFromFile("p.htm");
    THTMLViewer* P = V->ActiveViewer();
    std::vector<std::pair<uint16_t, TShiftState>> Keys;
    V->FOnKeyDown = [&](TObject* S, uint16_t& Key, TShiftState Shift) {
        // Keys and mouse name the page viewer as the sender, unlike the request and history
        // events, which name the frame viewer.
        EXPECT_EQ(S, P);
        if (Key != 17) // the Ctrl key itself
            Keys.emplace_back(Key, Shift);
    };
    QStringList Mouse;
    V->FOnMouseDown = [&](TObject* S, TMouseButton B, TShiftState, int X, int Y) {
        EXPECT_EQ(S, P);
        Mouse << QStringLiteral("down %1 %2,%3").arg(int(B)).arg(X).arg(Y);
    };
    V->FOnMouseUp = [&](TObject*, TMouseButton B, TShiftState, int, int) {
        Mouse << QStringLiteral("up %1").arg(int(B));
    };
    QTest::keyClick(P->Browser(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_EQ(Keys[0].first, 'A');
    // Only these three members are compared, so others in the set do not matter.
    EXPECT_EQ(Keys[0].second & SetOf({ssCtrl, ssShift, ssAlt}), SetOf({ssCtrl}));
    QTest::mouseClick(P->Browser()->viewport(), Qt::RightButton, {}, QPoint(30, 40));
    // The right button is reported as 1, and the point is the one within the viewport.
    EXPECT_EQ(Mouse, QStringList({"down 1 30,40", "up 1"}));
}

TEST_F(FrameViewer, CtrlHomeAndEndGoToTheTopAndTheEndInBothSelectionModes) {
    QByteArray Long = "<p>top</p>";
    for (int I = 0; I < 200; ++I)
        Long += "<p>line</p>";
    Book["long.htm"] = Long + "<p>bottom</p>";
    struct TRow {
        bool NoSelect;
        Qt::Key Key;
        bool AtEnd;
    };
    for (const TRow& Row : {TRow{false, Qt::Key_End, true}, TRow{false, Qt::Key_Home, false},
                            TRow{true, Qt::Key_End, true}, TRow{true, Qt::Key_Home, false}}) {
        SCOPED_TRACE(
            QStringLiteral("no select %1, key %2").arg(Row.NoSelect).arg(Row.Key).toStdString());
        V->SetNoSelect(Row.NoSelect);
        V->LoadFromFile("long.htm");
        THTMLViewer* P = V->ActiveViewer();
        Layout(P);
        QScrollBar* Bar = P->Browser()->verticalScrollBar();
        // With nothing to scroll the top and the end would be the same value, and the rows could
        // not tell the two keys apart.
        ASSERT_GT(Bar->maximum(), 0);
        // Starts in the middle, so that each key has to move the page; from one of the ends a key
        // that does nothing could pass.
        Bar->setValue(Bar->maximum() / 2);
        QTest::keyClick(P->Browser(), Row.Key, Qt::ControlModifier);
        EXPECT_EQ(Bar->value(), Row.AtEnd ? Bar->maximum() : 0);
    }
}

TEST_F(FrameSet, AltLeftAndRightStepTheWholeHistoryFromAnyFrame) {
    // Loaded from outside, c.htm replaces the whole frameset and makes one step of the history.
    V->LoadFromFile("c.htm");
    ASSERT_EQ(Text(V->ActiveViewer()), "page c");
    // The step back has to build the frameset again with its frames, as the next key is sent to
    // one of them.
    QTest::keyClick(V->ActiveViewer()->Browser(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(V->CurrentFile(), "frames.htm");
    EXPECT_EQ(Text(V->FindViewer("main")), "page a");
    // From the contents frame too, so frames and the page agree on where the history is.
    QTest::keyClick(V->FindViewer("toc")->Browser(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(V->CurrentFile(), "c.htm");
    EXPECT_EQ(Text(V->ActiveViewer()), "page c");
    QTest::keyClick(V->ActiveViewer()->Browser(), Qt::Key_Right, Qt::AltModifier); // at the end
    EXPECT_EQ(V->CurrentFile(), "c.htm");
}

TEST_F(FrameViewer, TheFindBarMarksEveryMatchAndStepsThroughThem) {
    // Two matches in different letter case, far enough apart that going from one to the other must
    // scroll.
    QByteArray Page = "<p>Alpha word</p>";
    for (int I = 0; I < 100; ++I)
        Page += "<p>line</p>";
    Book["find.htm"] = Page + "<p>last WORD here</p>";
    Book["other.htm"] = "<p>other word</p>";
    V->LoadFromFile("find.htm");
    THTMLViewer* P = V->ActiveViewer();
    THtmlBrowser* B = P->Browser();
    Layout(P);
    V->Widget()->activateWindow();
    // A widget has the focus only in an active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(V->Widget()));
    B->setFocus();
    TFindBar* Find = V->FindBar();
    EXPECT_FALSE(Find->isVisible());

    QTest::keyClick(B, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Find->isVisible());
    EXPECT_TRUE(Find->Edit()->hasFocus());
    QTest::keyClicks(Find->Edit(), "word");
    const int First = PositionOf(*B, "word");
    const int Second = B->document()->toPlainText().lastIndexOf("WORD");
    EXPECT_EQ(Find->MatchCount(), 2);
    EXPECT_EQ(B->extraSelections().size(), 2);
    // Typing alone makes the first match current, with no step needed.
    EXPECT_EQ(Find->CurrentPosition(), First);

    struct TRow {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Expected;
    };
    // Each row goes on from where the last one ended: forward to the second match, back to the
    // first, forward with Return, and with F3 past the last round to the first.
    for (const TRow& Row :
         {TRow{Qt::Key_F3, {}, Second}, TRow{Qt::Key_F3, Qt::ShiftModifier, First},
          TRow{Qt::Key_Return, {}, Second}, TRow{Qt::Key_F3, {}, First}}) {
        SCOPED_TRACE(
            QStringLiteral("key %1 mods %2").arg(Row.Key).arg(int(Row.Mods)).toStdString());
        QTest::keyClick(Find->Edit(), Row.Key, Row.Mods);
        EXPECT_EQ(Find->CurrentPosition(), Row.Expected);
    }
    QTest::keyClick(Find->Edit(), Qt::Key_F3);
    // The search starts right at the second match, so it gives that match again, with a cursor
    // whose place in the view can be asked for.
    const QRect At = B->cursorRect(B->document()->find("WORD", Second));
    EXPECT_TRUE(B->viewport()->rect().contains(At)); // scrolled to the far match

    QTest::keyClick(Find->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(Find->isVisible());
    EXPECT_TRUE(B->hasFocus());
    EXPECT_TRUE(B->extraSelections().isEmpty());

    // F3 on the page steps too while the bar is open; a new page closes it.
    QTest::keyClick(B, Qt::Key_F, Qt::ControlModifier);
    // Opened again, the bar keeps the last text and selects it, so that typing replaces it.
    EXPECT_EQ(Find->Edit()->selectedText(), "word");
    B->setFocus();
    QTest::keyClick(B, Qt::Key_F3);
    EXPECT_EQ(Find->MatchCount(), 2);
    // Opening made the first match current again, so one F3 from the page lands on the second.
    EXPECT_EQ(Find->CurrentPosition(), Second);
    V->LoadFromFile("other.htm");
    EXPECT_FALSE(Find->isVisible());
    EXPECT_EQ(Find->MatchCount(), 0);
}

// A run too long to lay out without a break was given zero-width spaces: a text across one is
// found as the page wrote it.
TEST_F(FrameViewer, TheFindBarFindsTextAcrossTheBreaksOfALongRun) {
    Book["run.htm"] = "<p>" + QByteArray(510, 'a') + "Needle" + QByteArray(2000, 'b') + "</p>";
    V->LoadFromFile("run.htm");
    THtmlBrowser* B = V->ActiveViewer()->Browser();
    // If the run had been left whole, the searches below would prove nothing about breaks.
    ASSERT_TRUE(B->Page().BreaksAdded);
    TFindBar* Find = V->FindBar();
    Find->Open(B);
    QTest::keyClicks(Find->Edit(), "aneedleb");
    EXPECT_EQ(Find->MatchCount(), 1);
    // Counted in the document's characters: the last a before Needle is number 509 and its first e
    // is 511. Both lie ahead of the first added break, so no shift shows in them.
    EXPECT_EQ(Find->CurrentPosition(), 509);
    Find->Edit()->clear();
    QTest::keyClicks(Find->Edit(), "EEDLEBBB");
    EXPECT_EQ(Find->MatchCount(), 1);
    EXPECT_EQ(Find->CurrentPosition(), 511);
}

// The find bar finds typed text where the document's own find does, however the page is built:
// a no-break space as a space, letter case ignored, nothing across paragraphs, cells or items,
// and positions right past pictures, line breaks and tables.
TEST_F(FrameViewer, TheFindBarFindsTypedTextWhereTheDocumentsFindDoes) {
    const struct {
        const char* What;
        QByteArray Page;
        QString Text;
    } Cases[] = {
        {"no-break spaces", "<p>one&nbsp;two one two</p>", "one two"},
        {"letter case", "<p>Word WORD word wOrD</p>", "word"},
        {"across paragraphs", "<p>end</p><p>start end start end</p><p>start</p>", "end start"},
        {"after a picture and a line break", "<p>a<img src=x.png>b<br>ab</p>", "ab"},
        {"in and after tables",
         "<table><tr><td>cell x</td><td>x cell</td></tr></table><p>cell x cell</p>", "x"},
        {"in list items", "<ul><li>item</li><li>item two</li></ul><ol><li>two</li></ol>", "two"},
        {"overlapping places once", "<p>aaaaa</p>", "aa"},
    };
    TFindBar* Find = V->FindBar();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Book["typed.htm"] = Case.Page;
        V->LoadFromFile("typed.htm");
        THtmlBrowser* B = V->ActiveViewer()->Browser();
        std::vector<int> Expected;
        // Each search goes on from the end of the match before, so overlapping places count once:
        // "aa" in "aaaaa" is found at 0 and 2.
        for (QTextCursor C = B->document()->find(Case.Text, 0); !C.isNull();
             C = B->document()->find(Case.Text, C))
            Expected.push_back(C.selectionStart());
        // Guards against a case that passes because neither side finds anything.
        ASSERT_FALSE(Expected.empty());
        Find->Open(B);
        Find->Edit()->setText(Case.Text);
        Find->FindAgain();
        std::vector<int> Found;
        // Collects one position for each match. This relies on a new search beginning at the first
        // match and on FindNext moving by exactly one.
        for (int I = 0; I < Find->MatchCount(); ++I) {
            Found.push_back(Find->CurrentPosition());
            Find->FindNext();
        }
        EXPECT_EQ(Found, Expected);
        for (const QTextEdit::ExtraSelection& Mark : B->extraSelections())
            EXPECT_EQ(Mark.cursor.selectedText().size(), Case.Text.size());
        Find->Close();
    }
}

TEST_F(FrameViewer, TheFindBarFollowsAPagePreparedAgainForANewWidth) {
    // The picture in percent makes the page depend on the width, which is why a resize prepares it
    // again.
    Book["wide.htm"] = "<p>first word</p><p><img src=p.png width=\"50%\"></p><p>second word</p>"
                       "<p>third word</p>";
    Book["p.png"] = PictureBytes("PNG", Qt::red, {10, 10});
    V->LoadFromFile("wide.htm");
    THtmlBrowser* B = V->ActiveViewer()->Browser();
    TFindBar* Find = V->FindBar();
    Find->Open(B);
    QTest::keyClicks(Find->Edit(), "word");
    QTest::keyClick(Find->Edit(), Qt::Key_F3);
    ASSERT_EQ(Find->MatchCount(), 3);
    // Seven characters, "second " with its space, stand before the word; in "third word" below it
    // is six.
    ASSERT_EQ(Find->CurrentPosition(), PositionOf(*B, "second word") + 7);
    // Preparing the page again gives the browser another document, and a changed pointer is how
    // the test notices it.
    const QTextDocument* Before = B->document();
    V->Widget()->resize(900, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return B->document() != Before; }, 2000));
    // A moment in the event loop for the bar to search the new document.
    QTest::qWait(10);

    EXPECT_TRUE(Find->isVisible());
    EXPECT_EQ(Find->MatchCount(), 3);
    EXPECT_EQ(Find->CurrentPosition(), PositionOf(*B, "second word") + 7) << "the same match";
    const QList<QTextEdit::ExtraSelection> Marks = B->extraSelections();
    ASSERT_EQ(Marks.size(), 3);
    for (const QTextEdit::ExtraSelection& Mark : Marks)
        EXPECT_EQ(Mark.cursor.document(), B->document());
    EXPECT_EQ(Marks[1].format.background().color(), QColor(255, 150, 50)) << "marked current";
    QTest::keyClick(Find->Edit(), Qt::Key_F3);
    // The step goes on from the match that was kept, the second, and not from the start of the
    // page.
    EXPECT_EQ(Find->CurrentPosition(), PositionOf(*B, "third word") + 6);
}

TEST_F(FrameViewer, TheFindBarShowsTheTextsItsOwnerGives) {
    Book["a.htm"] = "<p>one word, two words</p>";
    V->LoadFromFile("a.htm");
    THtmlBrowser* B = V->ActiveViewer()->Browser();
    TFindBar* Find = V->FindBar();
    struct TRow {
        const char* Typed;
        const char* English;
        const char* German;
    };
    const TRow Rows[] = {
        {"word", "1 of 2", "1 von 2"}, {"x", "Not found", "Nicht gefunden"}, {"", "", ""}};
    // First with the viewer's own English texts, then with given ones, on the same bar.
    for (bool Given : {false, true}) {
        if (Given) V->SetFindTexts({"Suchen:", "Nicht gefunden", "%1 von %2"});
        EXPECT_EQ(Find->Label()->text(), Given ? "Suchen:" : "Find:");
        Find->Open(B);
        for (const TRow& Row : Rows) {
            SCOPED_TRACE(std::string(Given ? "given, " : "English, ") + Row.Typed);
            Find->Edit()->selectAll();
            // Emptied by key, as typing "" sends no key at all. In the last row this alone has to
            // clear the status.
            QTest::keyClick(Find->Edit(), Qt::Key_Backspace);
            QTest::keyClicks(Find->Edit(), Row.Typed);
            EXPECT_EQ(Find->Status()->text(), Given ? Row.German : Row.English);
        }
        Find->Close();
    }
    QTest::keyClicks(Find->Edit(), "word");
    // The edit was filled while the bar was closed; once it is open on the page, one F3 makes the
    // second of the two matches current.
    Find->Open(B);
    QTest::keyClick(Find->Edit(), Qt::Key_F3);
    EXPECT_EQ(Find->Status()->text(), "2 von 2");
    // Empty texts bring the English ones back, and the count on show is worded anew without
    // another search.
    V->SetFindTexts({});
    EXPECT_EQ(Find->Status()->text(), "2 of 2") << "new texts show at once";
    EXPECT_EQ(V->FindTexts().NotFound, "Not found");
}

// The words of a search, found in a page's text as the search compares them.
TEST(PageWords, FoundWhereverTheyOccurAsTheirFoldComparesThem) {
    // Folds only "A" and "Ä" to lower case, as a code page might that lacks the others.
    const auto Fold = [](QChar C) {
        // Only these two letters change, so "ALPHA" folds to "aLPHA" and does not match "alpha",
        // while "Alpha" does.
        return C == u'A' ? QChar(u'a') : C == QChar(0xC4) ? QChar(0xE4) : C;
    };
    // The zero-width space that the viewer puts into long runs.
    const QChar Break(0x200B);
    struct TRow {
        const char* What;
        QString Text;
        QStringList Words;
        bool Folding;
        // Start and length within the text as it stands, breaks included: "aabb" across one break
        // is {0, 5}, not {0, 4}.
        std::vector<TTextRange> Expected;
    };
    // The rule behind the rows: the earliest start wins, at one start the longest word, and the
    // search goes on after its end, so ranges do not overlap. In "xabc" the whole word is taken
    // and the "abc" in it passed over, while "abcx" still gives "bc" after "abcd" has failed.
    const TRow Rows[] = {
        {"two words, each place in text order",
         "beta alpha beta",
         {"alpha", "beta"},
         false,
         {{0, 4}, {5, 5}, {11, 4}}},
        {"inside longer words", "information", {"form"}, false, {{2, 4}}},
        {"without a fold letter case counts", "Alpha alpha", {"alpha"}, false, {{6, 5}}},
        {"letters the fold leaves keep their case", "Alpha ALPHA", {"alpha"}, true, {{0, 5}}},
        {"the word folds as the text does", "alpha", {"Alpha"}, true, {{0, 5}}},
        {"beyond ASCII as the fold says",
         QString::fromUtf8("Äpfel äpfel"),
         {QString::fromUtf8("äpfel")},
         true,
         {{0, 5}, {6, 5}}},
        {"across the breaks of a long run",
         "aa" + QString(Break) + "bb",
         {"aabb"},
         false,
         {{0, 5}}},
        {"but not starting at one", QString(Break) + "ab", {"ab"}, false, {{1, 2}}},
        {"of two at one place the longer", "formation", {"form", "formation"}, false, {{0, 9}}},
        {"a word inside one marked is not marked again",
         "information",
         {"information", "form"},
         false,
         {{0, 11}}},
        {"a word cut off by the end is not there", "alph", {"alpha"}, false, {}},
        {"an empty word finds nothing", "text", {""}, false, {}},
        {"the same word twice once", "ab ab", {"ab", "ab"}, false, {{0, 2}, {3, 2}}},
        {"a word that fails on its last character at every place",
         "aaaaab",
         {"aaab"},
         false,
         {{2, 4}}},
        {"a word right after the one before", "aaaaa", {"aa"}, false, {{0, 2}, {2, 2}}},
        {"words that end alike, each where it starts",
         "zabc xabc bc",
         {"bc", "xabc", "abc"},
         false,
         {{1, 3}, {5, 4}, {10, 2}}},
        {"a word inside another that is not there",
         "abcx bcd",
         {"abcd", "bc"},
         false,
         {{1, 2}, {5, 2}}},
        {"a break in a word is passed over as in the text",
         "ab" + QString(Break) + "c abc",
         {"a" + QString(Break) + "bc"},
         false,
         {{0, 4}, {5, 3}}},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.What);
        // The first member is the text for the bar and plays no part in the comparison. Without a
        // fold the characters are compared as they are.
        TPageWords Words{Row.Words.join(u' '), Row.Words, nullptr};
        if (Row.Folding) Words.Fold = Fold;
        EXPECT_EQ(FindPageWords(Row.Text, Words), Row.Expected);
    }
}

TEST_F(FrameViewer, TheWordsOfASearchAreMarkedUntilAnotherPageShows) {
    QByteArray Page = "<p>first <a href=other.htm>link</a></p>";
    for (int I = 0; I < 100; ++I)
        Page += "<p>line</p>";
    Book["hits.htm"] = Page + "<p>an Alpha here</p><p>beta and alpha</p>";
    Book["other.htm"] = "<p>alpha elsewhere</p>";
    Book["none.htm"] = "<p>nothing</p>";
    V->LoadFromFile("hits.htm");
    THtmlBrowser* B = V->ActiveViewer()->Browser();
    Layout(V->ActiveViewer());
    V->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(V->Widget()));
    B->setFocus();
    TFindBar* Find = V->FindBar();
    // Folds each character by itself and so keeps the length, which lets positions in the folded
    // text serve for the page.
    const auto Fold = [](QChar C) { return C.toLower(); };

    ASSERT_TRUE(V->MarkWords({"alpha beta", {"alpha", "beta"}, Fold}));
    const QString Plain = B->document()->toPlainText();
    // Found by their exact spelling, as the page writes "Alpha" once and "alpha" after it: the
    // matches in page order are Alpha, beta, alpha.
    const int First = int(Plain.indexOf("Alpha")), Beta = int(Plain.indexOf("beta"));
    EXPECT_TRUE(Find->isVisible());
    EXPECT_TRUE(B->hasFocus()) << "the focus stays in the page";
    EXPECT_EQ(Find->Edit()->text(), "alpha beta");
    EXPECT_EQ(Find->MatchCount(), 3);
    EXPECT_EQ(Find->Status()->text(), "1 of 3");
    EXPECT_EQ(Find->CurrentPosition(), First);
    const QList<QTextEdit::ExtraSelection> Marks = B->extraSelections();
    ASSERT_EQ(Marks.size(), 3);
    EXPECT_EQ(Marks[0].cursor.selectedText(), "Alpha");
    EXPECT_EQ(Marks[1].cursor.selectedText(), "beta");
    EXPECT_EQ(Marks[2].cursor.selectedText(), "alpha");
    EXPECT_EQ(Marks[0].format.background().color(), QColor(255, 150, 50)) << "the current one";
    EXPECT_EQ(Marks[1].format.background().color(), QColor(255, 255, 0));
    EXPECT_TRUE(B->viewport()->rect().contains(B->cursorRect(Marks[0].cursor)))
        << "scrolled to the first";

    // F3 steps through them; Ctrl+F goes to the bar and keeps them; typing finds the typed text.
    QTest::keyClick(B, Qt::Key_F3);
    EXPECT_EQ(Find->CurrentPosition(), Beta);
    EXPECT_EQ(Find->Status()->text(), "2 of 3");
    // The page shown again at another text size keeps them, the current one too.
    V->SetDefFontSize(16);
    V->LoadFromFile("hits.htm");
    // The page comes back in the same browser, so the pointer B can be used further; the check
    // comes first because the rest depends on it.
    ASSERT_EQ(V->ActiveViewer()->Browser(), B);
    EXPECT_TRUE(Find->isVisible());
    EXPECT_EQ(Find->Status()->text(), "2 of 3");
    ASSERT_EQ(B->extraSelections().size(), 3);
    // Showing the page at the new size gives it fresh content to mark, so the marks have to belong
    // to the document now in the browser.
    EXPECT_EQ(B->extraSelections()[1].cursor.document(), B->document());
    EXPECT_EQ(B->extraSelections()[1].cursor.selectedText(), "beta");
    EXPECT_TRUE(B->viewport()->rect().contains(B->cursorRect(B->extraSelections()[1].cursor)));
    QTest::keyClick(B, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Find->Edit()->hasFocus());
    EXPECT_EQ(Find->MatchCount(), 3);
    EXPECT_EQ(Find->CurrentPosition(), Beta);
    // Ctrl+F has selected the whole text, so one Backspace empties the edit.
    QTest::keyClick(Find->Edit(), Qt::Key_Backspace);
    QTest::keyClicks(Find->Edit(), "alpha");
    // The three marks came from two words; "alpha" by itself occurs twice, once as "Alpha".
    EXPECT_EQ(Find->MatchCount(), 2) << "the typed text alone";

    // Marked again, then a link to another page clears them.
    B->setFocus();
    ASSERT_TRUE(V->MarkWords({"alpha beta", {"alpha", "beta"}, Fold}));
    // The page had scrolled down to the matches, and the link in its first line must be in view to
    // be clicked.
    B->verticalScrollBar()->setValue(0);
    Click(V->ActiveViewer(), "link");
    ASSERT_EQ(V->CurrentFile(), "other.htm");
    EXPECT_FALSE(Find->isVisible());
    EXPECT_EQ(Find->MatchCount(), 0);
    EXPECT_TRUE(V->ActiveViewer()->Browser()->extraSelections().isEmpty());

    // A page that shows none of the words opens no bar, nor do no words, whatever the edit
    // held before.
    V->LoadFromFile("none.htm");
    // False tells the caller that nothing was found, so it can go without marks.
    EXPECT_FALSE(V->MarkWords({"alpha", {"alpha"}, Fold}));
    EXPECT_FALSE(Find->isVisible());
    // Puts a word into the edit that this page does contain: if MarkWords fell back on the edit's
    // text for an empty search, it would find it.
    Find->Edit()->setText("nothing");
    EXPECT_FALSE(V->MarkWords({"", {}, Fold}));
    EXPECT_FALSE(Find->isVisible());
    EXPECT_TRUE(V->ActiveViewer()->Browser()->extraSelections().isEmpty());
}

// A word found at every other character of a long page: each is counted and can be stepped to,
// but only those about the current one are marked, as every mark is a cursor the page keeps up
// to date and looks at in each paint.
TEST_F(FrameViewer, AWordFoundAllOverALongPageMarksOnlyThoseAboutTheCurrentOne) {
    // Enough matches that the marked ones, at most MarkedAround on either side of the current one,
    // stay well below the total.
    const int Many = 6 * TFindBar::MarkedAround;
    QByteArray Page = "<p>";
    for (int I = 0; I < Many; ++I)
        Page += "x ";
    Book["many.htm"] = Page + "</p>";
    V->LoadFromFile("many.htm");
    THtmlBrowser* B = V->ActiveViewer()->Browser();
    Layout(V->ActiveViewer());
    TFindBar* Find = V->FindBar();
    // Each way to the matches: the words of a search, and the text typed in the bar.
    const struct {
        const char* What;
        // Brings the bar to the state with all matches found and the first one current.
        std::function<void()> Show;
    } Ways[] = {
        {"the words of a search",
         [&] {
             // Inside this lambda ASSERT ends only the way itself; the count checked after it
             // stops the test.
             ASSERT_TRUE(V->MarkWords({"x", {"x"}, nullptr}));
         }},
        {"typed in the bar",
         [&] {
             Find->Open(B);
             QTest::keyClicks(Find->Edit(), "x");
         }},
    };
    for (const auto& Way : Ways) {
        SCOPED_TRACE(Way.What);
        Way.Show();
        ASSERT_EQ(Find->MatchCount(), Many);
        // The current match has no fixed place in the list when only some are marked, so it is
        // looked up by its colour and then compared with the position the bar reports.
        const auto CurrentIsMarked = [&] {
            const QList<QTextEdit::ExtraSelection> Marks = B->extraSelections();
            // MarkedAround on each side and the current one itself.
            EXPECT_LE(Marks.size(), 2 * TFindBar::MarkedAround + 1);
            const auto Current =
                std::find_if(Marks.begin(), Marks.end(), [&](const QTextEdit::ExtraSelection& M) {
                    return M.format.background().color() == QColor(255, 150, 50);
                });
            ASSERT_NE(Current, Marks.end());
            EXPECT_EQ(Current->cursor.selectionStart(), Find->CurrentPosition());
            EXPECT_EQ(Current->cursor.selectedText(), "x");
        };
        CurrentIsMarked();
        // Back from the first to the last, and on from there.
        QTest::keyClick(Find->Edit(), Qt::Key_F3, Qt::ShiftModifier);
        // Shift+F3 from the first match wraps round to the last. arg fills both places marked %1
        // with the same number.
        EXPECT_EQ(Find->Status()->text(), QString("%1 of %1").arg(Many));
        CurrentIsMarked();
        for (int I = 0; I < 3; ++I)
            Find->FindNext();
        // From the last match three steps lead to the first, the second and the third, so the
        // marks have to move along with them.
        EXPECT_EQ(Find->Status()->text(), QString("3 of %1").arg(Many));
        CurrentIsMarked();
        Find->Close();
    }
}

TEST_F(FrameSet, AFramesetMarksNoWords) {
    // The word does occur in the frame Main, so the refusal is due to the frameset and not to a
    // search without result.
    EXPECT_FALSE(V->MarkWords({"page", {"page"}, nullptr}));
    EXPECT_FALSE(V->FindBar()->isVisible());
    for (const QString& Name : V->FrameNames())
        EXPECT_TRUE(V->FindViewer(Name)->Browser()->extraSelections().isEmpty());
}

TEST_F(FrameViewer, KeysTheViewerAnswersReachOnKeyDownFirst) {
    Book["a.htm"] = "<p>page a</p>";
    Book["b.htm"] = "<p>page b</p>";
    V->LoadFromFile("a.htm");
    // The second load gives Alt+Left a step to go back to, which is what the consumed key must not
    // do.
    V->LoadFromFile("b.htm");
    bool Consume = false;
    std::vector<uint16_t> Keys;
    // The key comes by reference: a handler that sets it to 0 has taken it, and the viewer then
    // leaves out its own answer.
    V->FOnKeyDown = [&](TObject*, uint16_t& Key, TShiftState) {
        if (Key == 17 || Key == 18) return; // Ctrl and Alt themselves
        Keys.push_back(Key);
        if (Consume) Key = 0;
    };
    THtmlBrowser* B = V->ActiveViewer()->Browser();
    QTest::keyClick(B, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(B, Qt::Key_C, Qt::ControlModifier);
    Consume = true; // a handler that takes the key leaves the viewer nothing to do
    QTest::keyClick(B, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(B, Qt::Key_Left, Qt::AltModifier);
    // Letters arrive as their capital and the left arrow as 0x25, its Windows key code. The two
    // consumed keys are listed too, as the handler is asked first.
    EXPECT_EQ(Keys, (std::vector<uint16_t>{'A', 'C', 'F', 0x25}));
    EXPECT_FALSE(V->FindBar()->isVisible());
    EXPECT_EQ(V->CurrentFile(), "b.htm");
    Consume = false;
    // The same key with the handler letting it pass: now the step back happens, so it was the
    // handler that held it back before.
    QTest::keyClick(B, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(V->CurrentFile(), "a.htm");
}

TEST_F(FrameViewer, PrintsTheActivePageToPdf) {
    QByteArray Long;
    for (int I = 0; I < 300; ++I)
        Long += "<p>printed line</p>";
    Book["long.htm"] = Long;
    V->LoadFromFile("long.htm");
    QTemporaryDir Dir;
    TPrintModule* Printing = PrintModule();
    ASSERT_NE(Printing, nullptr);
    // The range reaches far beyond the last page, which here means printing to the end.
    V->Print(1, 9999, *Printing->PdfPrinter(Dir.filePath("out.pdf")));
    QFile F(Dir.filePath("out.pdf"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Pdf = F.readAll();
    EXPECT_TRUE(Pdf.startsWith("%PDF"));
    // Counts the page objects by what follows the name: the node that lists the pages is of type
    // /Pages, so its "s" keeps it out. More than one shows that the text was broken into pages.
    EXPECT_GT(Pdf.count("/Type /Page\n") + Pdf.count("/Type /Page\r"), 1);
}

TEST_F(FrameViewer, DamagedPagesAndFramesetsShowWhatTheyCan) {
    // The page names itself as one of its frames, so the viewer has to stop the nesting by itself;
    // otherwise this load would not end.
    Book["self.htm"] = "<frameset rows=*,*><frame src=self.htm><frame src=none.htm></frameset>";
    // The length is given because the bytes begin with a zero, where a plain C string would end.
    Book["junk.htm"] =
        QByteArray("\x00\xff<frameset cols=\"-5,1e999%,**\"><frame src=><frame><<a href=\x01", 56);
    Book["bad.htm"] = "<img src=bad.gif><img src=bad.jpg>";
    Book["bad.gif"] = "GIF89a\x10\x00";
    Book["bad.jpg"] = "\xff\xd8\xff\xe0 not really";
    V->LoadFromFile("self.htm");
    // How deep the nesting goes before it stops is left open; only the two frames of the page
    // itself are required.
    EXPECT_GE(V->FrameNames().size(), 2);
    V->LoadFromFile("junk.htm");
    V->LoadFromFile("bad.htm");
    Layout(V->ActiveViewer());
    // Both pictures are served, but neither decodes, and that counts as missing just like a
    // picture that did not come.
    EXPECT_EQ(V->ActiveViewer()->Browser()->MissingPictures(), 2);
    V->LoadFromFile("missing.htm");
    EXPECT_EQ(Text(V->ActiveViewer()), "");
    // Three steps back from the missing page lead through each of the damaged ones again, down to
    // the first.
    V->GoBack();
    V->GoBack();
    V->GoBack();
    // Gives viewers that are waiting to be deleted the chance to go while the test still runs.
    QTest::qWait(1);
}

TEST(FrameViewerClass, PublishesTheTemplateProperties) {
    const TClassInfo& C = TFrameViewer::StaticClassInfo();
    // A class counts as descending from those above it by name, which is how the property tables
    // are reached.
    EXPECT_TRUE(C.InheritsFrom(u"TFVBase"));
    EXPECT_TRUE(C.InheritsFrom(u"TFrameViewerBase"));
    for (const char* Name : {"Align",
                             "CharSet",
                             "CodePage",
                             "Cursor",
                             "DefBackground",
                             "DefFontColor",
                             "DefFontName",
                             "DefFontSize",
                             "DefHotSpotColor",
                             "DefOverLinkColor",
                             "DefPreFontName",
                             "DefVisitedLinkColor",
                             "fvOptions",
                             "HistoryIndex",
                             "HistoryMaxCount",
                             "ImageCacheCount",
                             "LoadCursor",
                             "MarginHeight",
                             "MarginWidth",
                             "NoSelect",
                             "PopupMenu",
                             "PrintMarginBottom",
                             "PrintScale",
                             "QuirksMode",
                             "ServerRoot",
                             "StyleElements",
                             "Text",
                             "Touch",
                             "ViewImages",
                             "VisitedMaxCount",
                             "OnHistoryChange",
                             "OnHotSpotTargetClick",
                             "OnHotSpotTargetCovered",
                             "OnImageRequest",
                             "OnStreamRequest",
                             "OnViewerClear",
                             "OnMouseDown",
                             "OnKeyDown",
                             "Left",
                             "Top"})
        EXPECT_NE(C.FindPublished(QString::fromLatin1(Name)), nullptr) << Name;
    EXPECT_TRUE(C.FindPublished(u"BackButtonEnabled")->ReadOnly);
    // Looked up in lower case: published names are found whatever their letter case.
    EXPECT_TRUE(C.FindPublished(u"fwdbuttonenabled")->ReadOnly);
    EXPECT_EQ(C.FindPublished(u"NoSuchProperty"), nullptr);

    TFrameViewer V(nullptr);
    // Numbers, sets and cursors go in through SetOrd, names through SetText and fractions through
    // SetFloat. Each has to act on the object as its own setter would.
    C.FindPublished(u"DefFontSize")->SetOrd(V, 16);
    C.FindPublished(u"fvOptions")->SetOrd(V, SetOf({fvOverLinksActive}));
    C.FindPublished(u"Cursor")->SetOrd(V, crHandPoint);
    C.FindPublished(u"DefFontName")->SetText(V, "Arial");
    C.FindPublished(u"PrintMarginLeft")->SetFloat(V, 1.5);
    EXPECT_EQ(V.DefFontSize(), 16);
    EXPECT_EQ(V.fvOptions(), SetOf({fvOverLinksActive}));
    EXPECT_EQ(V.Cursor(), crHandPoint);
    EXPECT_EQ(V.ActiveViewer()->DefFontName(), "Arial");
    // The size must have got as far as the page's document and not only into the property.
    EXPECT_EQ(V.ActiveViewer()->Browser()->document()->defaultFont().pointSize(), 16);
    // 1.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(V.PrintMarginLeft, 1.5);
}

TEST_F(FrameViewer, PagesTakeTheirStyleSheetsAndLeaveHiddenBlocksOut) {
    Book["guide.htm"] = "<html><head><link rel=stylesheet href=\"css\\Main Sheet.css\">"
                        "<style>.menu { display: none }</style></head><body>"
                        "<div class=menu>Site menu</div><p hidden>Dialog text</p>"
                        "<p class=text>Body text</p></body></html>";
    // Serve lowers the name asked for, so the key is in lower case while the request below keeps
    // the capitals, the backslash and the space of the link.
    Book["css\\main sheet.css"] = ".text { color: #00a000 }";
    V->LoadFromFile("guide.htm");
    THTMLViewer* P = V->ActiveViewer();
    Layout(P);
    EXPECT_TRUE(Requests.contains("css\\Main Sheet.css")) << Requests.join(' ').toStdString();
    // One block is hidden by its class through the page's own style, the other by its attribute.
    // Both are left out of the document, so they cannot be found or copied either.
    EXPECT_EQ(Text(P), "Body text");
    QTextCursor C(P->Browser()->document());
    // One past the start of "Body", since charFormat reads the character before the cursor.
    C.setPosition(PositionOf(*P->Browser(), "Body") + 1);
    EXPECT_EQ(C.charFormat().foreground().color(), QColor(0, 0xa0, 0));
}

TEST_F(FrameViewer, TextPagesShowTheirTextAsWrittenInThePreFont) {
    Book["notes.txt"] = "<p>not a paragraph</p> & <a href=x.htm>no link</a>\r\n\r\n  indented";
    Book["frames.htm"] = "<frameset cols=\"50%,*\"><frame name=left src=notes.txt>"
                         "<frame name=right src=page.htm></frameset>";
    Book["page.htm"] = "<p>page</p>";
    // Tags and the & stay as typed, the line ends become plain \n, and both the empty line and the
    // indent are kept.
    const QString Shown = "<p>not a paragraph</p> & <a href=x.htm>no link</a>\n\n  indented";
    // Set before the load, so that the page is built with this font from the start.
    V->SetDefPreFontName("DejaVu Sans Mono");
    V->LoadFromFile("notes.txt");
    THTMLViewer* P = V->ActiveViewer();
    Layout(P);
    EXPECT_EQ(Text(P), Shown);
    // The text contains what looks like a link, but none may be made of it.
    EXPECT_TRUE(P->Browser()->Page().Links.empty());
    QTextCursor C(P->Browser()->document());
    C.setPosition(PositionOf(*P->Browser(), "indented") + 1);
    EXPECT_EQ(C.charFormat().fontFamilies().toStringList().value(0), "DejaVu Sans Mono");

    V->LoadFromFile("frames.htm");
    // In a frame a text page is treated the same way, next to an ordinary page that still has its
    // tags read.
    EXPECT_EQ(Text(V->FindViewer("left")), Shown);
    EXPECT_EQ(Text(V->FindViewer("right")), "page");
}

} // namespace
