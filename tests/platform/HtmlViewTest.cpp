// The page viewer as the popup window uses it from code: loading from the shared buffer,
// measuring at a width while hidden, its link and picture events.
#include "platform/viewer/HtmlView.h"

#include "ViewerFixtures.h"
#include "platform/viewer/HtmlBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPalette>
#include <QTextDocument>
#include <map>

namespace {

// Write leaves the stream's position at its end, so a load that read on from there would see
// nothing. The text appears only if LoadFromStream takes the buffer from its start. After Clear
// both the text and the measured height must drop to nothing.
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

// The name passed with the buffer decides how it is read. "Notes.TXT#top" must count as text
// despite its capitals and the anchor after the extension, so the tags and the line break stay
// visible. The second load, on the same viewer, shows that text mode does not stick: under
// "page.htm" the same kind of markup is parsed.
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
    // The handler answers through S, a reference to the caller's pointer, and leaves it alone for
    // any name but wide.png. Wide is captured by reference, so the picture bytes assigned further
    // down are the ones served.
    V.FOnImageRequest = [&](TObject* Sender, const QString& Src, TMemoryStream*& S) {
        // Static, because the pointer handed out in S is used after the handler has returned; a
        // local stream would be gone by then. It keeps its bytes between calls, hence the Clear
        // before each answer.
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
    V.SetBounds(0, 0, 120, 20);
    // At 120 pixels the words wrap into many more lines than at 480, so this height must be the
    // larger one. Reading it straight after SetBounds, with no event loop in between, is what
    // proves the layout is done at once.
    const int Narrow = V.DocumentHeight();
    V.SetBounds(0, 0, 480, 20);
    EXPECT_LT(V.DocumentHeight(), Narrow);
    EXPECT_FALSE(V.HScrollBarVisible());
    // With no horizontal bar taking room, just the frame's top and bottom edges come off the 20
    // pixels.
    EXPECT_EQ(V.PageAreaHeight(), 20 - 2 * V.Browser()->frameWidth());

    // A picture cannot wrap as words do: 700 pixels in a 300 pixel view must bring up the
    // horizontal bar, and its 30 pixels set the least height the page can have.
    Wide = PictureBytes("PNG", Qt::red, {700, 30});
    V.LoadFromString("<img src=wide.png>");
    V.SetBounds(0, 0, 300, 20);
    EXPECT_TRUE(V.HScrollBarVisible());
    EXPECT_GE(V.DocumentHeight(), 30);
    // The picture is still too wide here; ssNone must hide the bar all the same.
    V.SetScrollBars(ssNone);
    EXPECT_FALSE(V.HScrollBarVisible());
}

TEST(HtmlView, LinksGoToTheHandlerAndUnhandledOnesAreFollowed) {
    THTMLViewer V(nullptr);
    ShowAlone(V.Widget(), {300, 120});
    QString Page = "<p><a href=#bottom>down</a> <a href=next.htm>next</a> "
                   "<a href=http://x.org/>web</a></p>";
    // The filler makes the page far taller than the 120 pixel view, so reaching the anchor at its
    // end needs a real scroll.
    for (int I = 0; I < 100; ++I)
        Page += "<p>filler</p>";
    Page += "<p><a name=bottom>bottom</a></p>";
    V.LoadFromString(Page);
    QStringList Clicks, Covered, Requests;
    V.FOnHotSpotClick = [&](TObject* S, const QString& Src, bool& Handled) {
        EXPECT_EQ(S, &V);
        Clicks << Src;
        Handled = Src.startsWith("http");
    };
    V.FOnHotSpotCovered = [&](TObject*, const QString& Src) { Covered << Src; };
    V.FOnhtStreamRequest = [&](TObject*, const QString& Src, TMemoryStream*& S) {
        static TMemoryStream Buffer;
        Requests << Src;
        Buffer.Clear();
        // 16 is the length of the literal without its closing zero: 3 for the opening tag, 9 for
        // the words, 4 for the closing tag.
        Buffer.Write("<p>next page</p>", 16);
        S = &Buffer;
    };
    THtmlBrowser& B = *V.Browser();
    // The size itself is not wanted. Asking for it makes Qt finish a layout that it may otherwise
    // do in steps, so that link positions and the scroll range are settled before the first click.
    B.document()->documentLayout()->documentSize();
    auto Click = [&](const QString& Text) {
        QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, PointAt(B, PositionOf(B, Text) + 1));
    };
    Click("web");
    // The handler took this link, so the page must stay where it is; the empty Requests list
    // checked below shows that it was not fetched either.
    EXPECT_EQ(V.VScrollBarPosition(), 0);
    Click("down");
    EXPECT_GT(V.VScrollBarPosition(), 0);
    EXPECT_TRUE(Requests.isEmpty());
    // The links stand on the first line, which the jump to the anchor scrolled out of view.
    // Without going back to the top the next click would miss.
    V.SetVScrollBarPosition(0);
    // The pointer has to rest on the link before the click replaces the page, or the covered event
    // for next.htm could not be relied on.
    QTest::mouseMove(B.viewport(), PointAt(B, PositionOf(B, "next") + 1));
    Click("next");
    // The click handler hears of all three links in click order, handled or not, while the stream
    // request comes for next.htm alone.
    EXPECT_EQ(Clicks, QStringList({"http://x.org/", "#bottom", "next.htm"}));
    EXPECT_EQ(Requests, QStringList({"next.htm"}));
    EXPECT_EQ(B.toPlainText(), "next page");
    EXPECT_EQ(V.CurrentFile(), "next.htm");
    EXPECT_TRUE(Covered.contains("next.htm"));
}

// The anchor encloses no text, so there is nothing of its own to scroll to; the view must land on
// the heading that follows it. The same tail ends both pages, which tests a jump within the page
// and one that has to wait for a new page to load.
TEST(HtmlView, FollowsLinksToEmptyAnchorsHereAndOnTheNextPage) {
    THTMLViewer V(nullptr);
    ShowAlone(V.Widget(), {300, 200});
    QString Page = "<p><a href=#x>down</a> <a href=\"next.htm#x\">next</a></p>";
    for (int I = 0; I < 100; ++I)
        Page += "<p>filler</p>";
    // The hundred paragraphs after the heading leave room to scroll it right to the top. Were it
    // near the end of the page, the scroll bar would stop short and the offset check would fail.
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
    // The order matters: "down" stays on the first page, while "next" replaces it and takes both
    // links away.
    for (const char* Link : {"down", "next"}) {
        SCOPED_TRACE(Link);
        V.SetVScrollBarPosition(0);
        QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, PointAt(B, PositionOf(B, Link) + 1));
        EXPECT_GT(V.VScrollBarPosition(), 0);
        // The heading may sit up to one line of text away from the top edge, which allows for
        // margins around the blocks.
        EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, Line);
    }
    // The anchor remains part of the current file's name.
    EXPECT_EQ(V.CurrentFile(), "next.htm#x");
}

// The pointer does not move after the click, yet the link under it is gone. The empty address must
// therefore come from the change of page, and exactly once, since the whole list is compared.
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
    // Worked out once, while the link still exists; the page that replaces it has no "next" to
    // look for.
    const QPoint At = PointAt(B, PositionOf(B, "next") + 1);
    QTest::mouseMove(B.viewport(), At);
    QTest::mouseClick(B.viewport(), Qt::LeftButton, {}, At);
    EXPECT_TRUE(B.toPlainText().startsWith("plain text"));
    EXPECT_EQ(Covered, QStringList({"next.htm", ""}));
}

// Desktops: a light one, a dark one, and a theme whose button text is as dark as its window's
// dark base.
QPalette DesktopPalette(const char* Kind) {
    // Comparing through string_view compares the characters, not the pointers. Every kind but
    // "light" is dark, so "mixed" takes all the dark colours and differs in its button text alone:
    // 40 on a base of 35, which cannot be read.
    const bool Dark = Kind != std::string_view("light");
    QPalette P;
    const QColor Base = Dark ? QColor(35, 35, 35) : QColor(255, 255, 255);
    const QColor Face = Dark ? QColor(53, 53, 53) : QColor(239, 239, 239);
    const QColor Text = Dark ? QColor(220, 220, 220) : QColor(0, 0, 0);
    const QColor ButtonText = Kind == std::string_view("mixed") ? QColor(40, 40, 40) : Text;
    // The inactive group is set as well, so the colours do not depend on whether the test's window
    // has the focus.
    for (const QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive}) {
        P.setColor(G, QPalette::Base, Base);
        P.setColor(G, QPalette::Window, Face);
        P.setColor(G, QPalette::Button, Face);
        P.setColor(G, QPalette::Text, Text);
        P.setColor(G, QPalette::WindowText, Text);
        P.setColor(G, QPalette::ButtonText, ButtonText);
    }
    return P;
}

// The application's palette for a scope, as a desktop's theme sets it.
struct TDesktopPalette {
    explicit TDesktopPalette(const QPalette& P) { QApplication::setPalette(P); }
    ~TDesktopPalette() { QApplication::setPalette(Saved); }
    // This initialiser runs before the constructor's body, so it holds the palette from before the
    // change. Guards can be nested: each puts back what it found, the inner one first.
    QPalette Saved = QApplication::palette();
};

// Either colour may be a system one or the book's own, and the expected pair shows which gives
// way. For example, navy on clBtnFace under the dark desktop would be (0, 0, 128) on (53, 53, 53),
// so the background becomes white and the navy stays. clNone and clDefault act as the window's
// background and text.
TEST(HtmlView, DefaultPageColoursComeFromOnePaletteAndReadTogether) {
    const QColor White(255, 255, 255), Black(0, 0, 0), Light(220, 220, 220), DarkBase(35, 35, 35);
    const QColor Face(239, 239, 239), DarkFace(53, 53, 53);
    const struct {
        const char* Desktop;
        TColor Background, Text;
        QColor ShownBackground, ShownText;
    } Cases[] = {
        {"light", clWindow, clWindowText, White, Black},
        {"dark", clWindow, clWindowText, DarkBase, Light},
        {"light", clBtnFace, clBtnText, Face, Black},
        {"dark", clBtnFace, clBtnText, DarkFace, Light},
        {"dark", clNone, clDefault, DarkBase, Light},
        // The book's white with the system's text: black, not the dark desktop's light grey.
        {"light", clWhite, clBtnText, White, Black},
        {"dark", clWhite, clBtnText, White, Black},
        {"dark", clWhite, clWindowText, White, Black},
        // The book's dark text on the system's background: a background it reads on.
        {"dark", clWindow, clBlack, White, Black},
        {"dark", clBtnFace, clNavy, White, QColor(0, 0, 128)},
        {"light", clWindow, clNavy, White, QColor(0, 0, 128)},
        // A theme that pairs its window with a dark button text: the window's own text.
        {"mixed", clWindow, clBtnText, DarkBase, Light},
        // Both colours the book's own stay, whatever they look like.
        {"dark", clWhite, clNavy, White, QColor(0, 0, 128)},
        {"dark", clBlack, clWhite, Black, White},
        {"light", clWhite, clYellow, White, QColor(255, 255, 0)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Desktop) + " " + std::to_string(C.Background) + " " +
                     std::to_string(C.Text));
        // The palette is passed in directly, so the application's own is not touched and needs no
        // restoring here.
        const TPageColours Page =
            DefaultPageColours(C.Background, C.Text, DesktopPalette(C.Desktop));
        EXPECT_EQ(Page.Background.name().toStdString(), C.ShownBackground.name().toStdString());
        EXPECT_EQ(Page.Text.name().toStdString(), C.ShownText.name().toStdString());
    }
}

// What the page shows: its commonest colour (the background), and of the colours that cover a
// few pixels the one that stands out most from it (the text).
struct TShown {
    QColor Background, Text;
};
TShown ShownColours(THTMLViewer& V) {
    // Grabbing the viewport leaves out the frame and scroll bars, whose colours would otherwise be
    // counted with the page's.
    const QImage I = V.Browser()->viewport()->grab().toImage();
    std::map<QRgb, int> Count;
    for (int Y = 0; Y < I.height(); ++Y)
        for (int X = 0; X < I.width(); ++X)
            ++Count[I.pixel(X, Y) | 0xFF000000u];
    TShown S;
    int Most = 0;
    // The background has to be known before the second pass, which measures contrast against it.
    // The map is ordered by colour value and the comparison is strict, so a tie always falls to
    // the lower value.
    for (const auto& [Rgb, N] : Count)
        if (N > Most) Most = N, S.Background = QColor::fromRgb(Rgb);
    double Best = 0;
    // Smoothed letter edges are blends of text and background, so they contrast less than the text
    // itself and lose to it. The floor of 8 pixels drops stray colours. On a page with no visible
    // text the background would win with a ratio of 1, which fails the 4.5 check made by the
    // caller.
    for (const auto& [Rgb, N] : Count)
        if (N >= 8 && ContrastRatio(QColor::fromRgb(Rgb), S.Background) > Best)
            Best = ContrastRatio(QColor::fromRgb(Rgb), S.Background), S.Text = QColor::fromRgb(Rgb);
    return S;
}

TEST(HtmlView, PagesReadUnderLightAndDarkDesktops) {
    const QString Words = "<p>Some words of the page, and some more words after them.</p>";
    const struct {
        const char* Desktop;
        TColor Background, Text; // the template's DefBackground and DefFontColor
        const char* Body;        // the page's own <body> attributes
        const char* ShownBackground;
        const char* ShownText; // null: any colour that reads on the background
    } Cases[] = {
        {"dark", clWindow, clBtnText, "", "#232323", "#dcdcdc"},
        {"light", clWindow, clBtnText, "", "#ffffff", "#000000"},
        {"dark", clBtnFace, clBtnText, "", "#353535", "#dcdcdc"},
        // The template's white, the page's white: the default text must not be light grey.
        {"dark", clWhite, clBtnText, "", "#ffffff", "#000000"},
        {"dark", clWindow, clBtnText, "bgcolor=\"#ffffff\"", "#ffffff", "#000000"},
        {"dark", clWindow, clBtnText, "style=\"background: #ffffcc\"", "#ffffcc", "#000000"},
        {"light", clWindow, clBtnText, "bgcolor=\"#000040\"", "#000040", "#ffffff"},
        // A page with its own colours keeps them on any desktop.
        {"dark", clWindow, clBtnText, "style=\"background: #ffffcc; color: #800000\"", "#ffffcc",
         "#800000"},
        {"light", clWindow, clBtnText, "style=\"background: #202020; color: #e0e000\"", "#202020",
         "#e0e000"},
        {"dark", clWindow, clWindowText, "bgcolor=\"#103050\"", "#103050", nullptr},
        // A page that colours its text dark and leaves the background to the viewer was written
        // for white: a dark desktop's background yields to white, a light one stays.
        {"dark", clWindow, clBtnText, "style=\"color: #202020\"", "#ffffff", "#202020"},
        {"dark", clBtnFace, clBtnText, "style=\"color: #404040\"", "#ffffff", "#404040"},
        {"light", clWindow, clBtnText, "style=\"color: #202020\"", "#ffffff", "#202020"},
        {"light", clWindow, clBtnText, "style=\"color: #505050\"", "#ffffff", "#505050"},
        {"dark", clWindow, clBtnText, "style=\"color: #e0e0e0\"", "#232323", "#e0e0e0"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Desktop) + " " + std::to_string(C.Background) + " " + C.Body);
        // Declared before the viewer, so it is destroyed after it: the palette holds for the
        // viewer's whole life and is put back before the next case. The expected names are its
        // numbers in hex: 35 is 23, 53 is 35 and 220 is dc.
        const TDesktopPalette Desktop(DesktopPalette(C.Desktop));
        THTMLViewer V(nullptr);
        V.SetDefBackground(C.Background);
        V.SetDefFontColor(C.Text);
        ShowAlone(V.Widget(), {360, 120});
        V.LoadFromString(QString("<html><body %1>%2</body></html>").arg(C.Body, Words));
        const TShown Shown = ShownColours(V);
        EXPECT_EQ(Shown.Background.name().toStdString(), C.ShownBackground);
        // Checked for every row, and the sole check on the text where ShownText is null, since
        // there the viewer may choose any readable colour.
        EXPECT_GE(ContrastRatio(Shown.Text, Shown.Background), 4.5)
            << Shown.Text.name().toStdString();
        if (C.ShownText) {
            EXPECT_EQ(Shown.Text.name().toStdString(), C.ShownText);
        }
    }
}

// The page is loaded once and never again; just the application's palette changes under it.
// Background and text must both follow, as one of them left behind would give dark on dark or
// light on light.
TEST(HtmlView, ADesktopThatTurnsDarkTurnsThePageDarkWhole) {
    const TDesktopPalette Light(DesktopPalette("light"));
    THTMLViewer V(nullptr);
    V.SetDefBackground(clWindow);
    ShowAlone(V.Widget(), {360, 120});
    V.LoadFromString("<p>Some words of the page, and some more words after them.</p>");
    EXPECT_EQ(ShownColours(V).Background.name(), "#ffffff");
    {
        // Leaving this block restores the light palette that the outer guard set, so the checks
        // after it cover the way back from dark to light.
        const TDesktopPalette Dark(DesktopPalette("dark"));
        const TShown Shown = ShownColours(V);
        EXPECT_EQ(Shown.Background.name(), "#232323");
        EXPECT_EQ(Shown.Text.name(), "#dcdcdc");
    }
    const TShown Shown = ShownColours(V);
    EXPECT_EQ(Shown.Background.name(), "#ffffff");
    EXPECT_EQ(Shown.Text.name(), "#000000");
}

} // namespace
