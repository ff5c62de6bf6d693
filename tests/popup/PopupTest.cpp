// The popup topic window on its own, without the main window: how tall it makes itself around
// its topic and where in the topic it opens.
#include "popup/uQBViewPopup.h"

#include "platform/viewer/HtmlBrowser.h"
#include "tests/platform/ViewerFixtures.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

// The popup's topic comes in through its viewer here; nothing is handed back in these cases.
class TQuietMain : public TPopupOwner {
public:
    void VIEWHotSpotTargetClick(TObject*, const QString&, const QString&, bool&) override {}
    void VIEWHotSpotTargetCovered(TObject*, const QString&, const QString&) override {}
    void VIEWImageRequest(TObject*, const QString&, TMemoryStream*& Stream) override {
        Stream = nullptr;
    }
    bool LoadTopic(const QString&) override { return false; }
    TObject* ActivePageViewer() override { return nullptr; }
};

TEST(Popup, OpensAtTheAnchorOfATopicTallerThanTheScreen) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const QString Tall = PageAround("<a name=\"x\"></a><h2>Target</h2>");
    const QString Short = "<p>Top of the page</p><a name=\"x\"></a><h2>Target</h2><p>end</p>";
    const struct {
        const char* Name;
        QString Page, Reference;
        bool Scrolled;  // opened at the anchor rather than at the top
        bool WholePage; // as tall as the page, whatever the screen
    } Cases[] = {
        {"a tall topic opened at its anchor", Tall, "note.htm#x", true, false},
        {"a tall topic without an anchor", Tall, "note.htm", false, true},
        {"a tall topic at a name it lacks", Tall, "note.htm#nothere", false, true},
        {"a short topic at its anchor", Short, "note.htm#x", false, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TQuietMain Main;
        auto* Popup = new TFrmPopup(Main);
        QPointer<QWidget> Alive = Popup->Widget();
        Popup->pView->LoadFromString(C.Page, C.Reference);
        Popup->ShowPopup();
        THtmlBrowser& B = *Popup->pView->Browser();
        const int Height = Popup->Height();
        if (C.WholePage) {
            EXPECT_EQ(Height, Popup->pView->DocumentHeight() + 2 * B.frameWidth());
        } else {
            EXPECT_EQ(Height, Screen.height() - Popup->FShadowSize)
                << "window and shadow end at the screen's bottom edge";
        }
        if (C.Scrolled) {
            EXPECT_GT(B.verticalScrollBar()->value(), 0);
            EXPECT_NEAR(BlockOffsetFromTop(B, "Target"), 0, B.fontMetrics().height());
        } else {
            EXPECT_EQ(B.verticalScrollBar()->value(), 0);
        }
        if (Alive) delete Popup;
    }
}

} // namespace
