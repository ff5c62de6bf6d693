// The frame viewer read from a window template as a designer writes it: its published
// properties in their stream forms, handlers bound by name, a page menu shown on right click.
#include "platform/viewer/FramView.h"

#include "ViewerFixtures.h"
#include "platform/controls/Forms.h"
#include "platform/viewer/HtmlBrowser.h"
#include "tests/support/TemplateRead.h"

#include <QContextMenuEvent>

namespace {

// A context menu that only records where it was asked to show.
class TRecordingMenu : public TComponent, public TPopupProvider {
    QBV_PERSISTENT(TRecordingMenu)
public:
    explicit TRecordingMenu(TComponent* Owner) : TComponent(Owner) {}
    // Nothing is shown; the position and the component the menu was opened for are kept for the
    // test to compare.
    void Popup(int X, int Y, TComponent* For) override { Shown.push_back({QPoint(X, Y), For}); }
    std::vector<std::pair<QPoint, TComponent*>> Shown;
};

} // namespace

const TClassInfo& TRecordingMenu::StaticClassInfo() {
    // Registered under the name TPopupMenu, so the template's "object PageMenu: TPopupMenu"
    // creates this recording class.
    static const TClassInfo Info("TPopupMenu", &TComponent::StaticClassInfo(),
                                 CreateInstance<TRecordingMenu>, {});
    return Info;
}

namespace {

// The root object the template is read into. It publishes handlers under the names the template
// uses, so that text such as "OnHistoryChange = VIEWHistoryChange" can be bound to code.
class TTestWindow : public TForm {
public:
    TTestWindow() : TForm(nullptr) {
        // The string must match the template's handler name. The lambda captures this, so the
        // viewer must not call it after the window is gone.
        PublishMethod<THotSpotTargetClickEvent>(
            "VIEWHotSpotTargetClick",
            [this](TObject*, const QString& T, const QString& U, bool& Handled) {
                Clicks << T + "|" + U;
                Handled = true;
            });
        PublishMethod<TNotifyEvent>("VIEWHistoryChange", [this](TObject*) { ++Changes; });
        // Publishes the name without any code behind it, which is enough for the template's
        // OnProgress line to be read.
        PublishName("VIEWProgress");
    }
    // Each click is kept as "target|url", for example "main|a.htm".
    QStringList Clicks;
    int Changes = 0;
};

// RefusesWhatNoVersionHas swaps out the NoSelect line by exact text, so its four leading spaces
// and its spelling must stay in step with that test.
const char* const Form = R"(object FrmMain: TFrmMain
  Width = 640
  Height = 480
  object PageMenu: TPopupMenu
  end
  object FrameViewer: TFrameViewer
    Left = 0
    Top = 0
    Width = 640
    Height = 480
    OnHotSpotTargetClick = VIEWHotSpotTargetClick
    ImageCacheCount = 0
    OnHistoryChange = VIEWHistoryChange
    NoSelect = True
    PrintMarginLeft = 1.5
    PrintMarginRight = 2.0
    PrintMarginTop = 2.0
    PrintMarginBottom = 2.0
    PrintScale = 1.0
    DefBackground = clWindow
    DefFontName = 'Arial'
    DefPreFontName = 'Courier New'
    DefFontSize = 10
    DefHotSpotColor = clNavy
    DefOverLinkColor = clRed
    DefVisitedLinkColor = 8421376
    HistoryMaxCount = 8
    CharSet = RUSSIAN_CHARSET
    Cursor = crHandPoint
    PopupMenu = PageMenu
    Align = alClient
    TabOrder = 0
    fvOptions = [fvMetaRefresh, fvOverLinksActive, fvPrintMonochromeBlack, fvPrintTableBackground, fvShowVScroll]
    QuirksMode = qmDetect
    StyleElements = [seFont]
    OnProgress = VIEWProgress
  end
end
)";

class FrameViewerTemplate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The reader creates objects from the class names in the text, so both classes are
        // registered before the first read. The window needs no entry because it is passed in
        // ready made.
        RegisterClasses({&TFrameViewer::StaticClassInfo(), &TRecordingMenu::StaticClassInfo()});
    }
    TTestWindow Window;
};

TEST_F(FrameViewerTemplate, ReadsTheDesignersPropertiesAndBindsItsHandlers) {
    ReadTextTemplate(Form, Window);
    auto* V = dynamic_cast<TFrameViewer*>(Window.FindComponent(u"FrameViewer"));
    ASSERT_NE(V, nullptr);
    EXPECT_EQ(V->Align(), alClient);
    EXPECT_TRUE(V->NoSelect());
    EXPECT_EQ(V->DefBackground(), clWindow);
    EXPECT_EQ(V->DefFontName(), "Arial");
    EXPECT_EQ(V->DefFontSize(), 10);
    EXPECT_EQ(V->DefHotSpotColor(), clNavy);
    EXPECT_EQ(V->DefVisitedLinkColor(), 8421376);
    EXPECT_EQ(V->HistoryMaxCount(), 8);
    // The template's symbolic RUSSIAN_CHARSET is stored as the number 204.
    EXPECT_EQ(V->CharSet(), 204);
    EXPECT_EQ(V->Cursor(), crHandPoint);
    EXPECT_EQ(V->PrintMarginLeft, 1.5);
    EXPECT_EQ(V->fvOptions(), SetOf({fvMetaRefresh, fvOverLinksActive, fvPrintMonochromeBlack,
                                     fvPrintTableBackground, fvShowVScroll}));
    EXPECT_EQ(V->KeptValue(u"QuirksMode").toInt(), int(qmDetect));
    THTMLViewer* Page = V->ActiveViewer();
    EXPECT_TRUE(Page->NoSelect());
    // The template sets five viewer options, and the page shows exactly two of its own: active
    // links and the vertical scroll bar. The bar option also forces the Qt policy to always on.
    EXPECT_EQ(Page->htOptions(), SetOf({htOverLinksActive, htShowVScroll}));
    EXPECT_EQ(Page->Browser()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    ASSERT_TRUE(V->FOnHotSpotTargetClick);
    bool Handled = false;
    // Called directly, without a mouse, to show that the event leads to the window's lambda, which
    // logs the click and sets Handled.
    V->FOnHotSpotTargetClick(V, "main", "a.htm", Handled);
    EXPECT_TRUE(Handled);
    EXPECT_EQ(Window.Clicks, QStringList({"main|a.htm"}));

    // The page menu the template gave the viewer opens over any of its pages.
    auto* Menu = dynamic_cast<TRecordingMenu*>(Window.FindComponent(u"PageMenu"));
    ASSERT_NE(Menu, nullptr);
    QWidget* Port = Page->Browser()->viewport();
    // Sent to the viewport, the widget that gets mouse events in a Qt scroll area. The event
    // carries the same point twice, in viewport and in screen coordinates.
    QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(5, 6),
                            Port->mapToGlobal(QPoint(5, 6)));
    QApplication::sendEvent(Port, &Event);
    ASSERT_EQ(Menu->Shown.size(), 1u);
    // The menu is told the page under the mouse, not the frame viewer that owns the setting.
    EXPECT_EQ(Menu->Shown[0].second, Page);
}

TEST_F(FrameViewerTemplate, RefusesWhatNoVersionHas) {
    const char* Bad[] = {"    BackButtonEnabled = True\n", "    NoSuchProperty = 1\n",
                         "    fvOptions = [fvNoSuchOption]\n", "    ScrollBars = ssBoth\n"};
    for (const char* Line : Bad) {
        QByteArray Text(Form);
        // The bad line takes the place of a good one, so the rest of the template stays readable
        // and the error can come only from this line.
        Text.replace("    NoSelect = True\n", Line);
        // A new window for each row, so that nothing left by a failed read reaches the next one.
        TTestWindow Fresh;
        EXPECT_THROW(ReadTextTemplate(Text, Fresh), EReadError) << Line;
    }
}

} // namespace
