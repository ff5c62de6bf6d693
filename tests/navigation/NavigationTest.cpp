// The navigation pane's properties and layout, the background panel's tiling, and the set of
// classes a template may name.
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"
#include "resources/QBResources.h"
#include "shell/TemplateClasses.h"
#include "tests/support/Pictures.h"
#include "tests/support/TemplateRead.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

// Checks the controls that a form template can create: which classes are registered, how the
// navigation pane corrects its properties, lays out its pages and paints its tabs, and how a panel
// tiles its background picture. The tests build a control directly or let ReadTextTemplate fill a
// form, change some properties, then compare bounds, widget geometry or pixels rendered into a
// QImage. The panel tests use a small red and green tile so that copies can be located by colour.
// RegisterTemplateClasses has to run before a template is read, and a QApplication has to exist
// before a control gets its widget; main sees to both.
class Navigation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTemplateClasses(); }
    // GoogleTest builds a new fixture object for every test, so each one starts with an empty form
    // and nothing read from a template carries over.
    TForm Form{nullptr};
};

TEST_F(Navigation, RegisteredClassesAreExactlyTheTemplateSet) {
    // A set drops order and repeats, so this comparison covers membership only; order is checked
    // separately below.
    std::set<QString> Names;
    for (const TClassInfo* C : RegisteredClasses())
        Names.insert(C->ClassName);
    const std::set<QString> Expected = {"TFrameViewer",     "TQBPagecontrol",
                                        "TStatusBar",       "TImageList",
                                        "TQBTreeView",      "TListBox",
                                        "TMainMenu",        "TPopupMenu",
                                        "TQBPanel",         "TRadioGroup",
                                        "TCheckBox",        "TLabel",
                                        "TButton",          "TSpeedButton",
                                        "TImage",           "TShape",
                                        "TBevel",           "TSplitter",
                                        "TMenuItem",        "TFVBase",
                                        "TFrameViewerBase", "TWinControl",
                                        "TControl",         "TComponent",
                                        "TGraphicControl",  "TCustomImageList",
                                        "TTreeView",        "TCustomTreeView",
                                        "TCustomListBox",   "TMenu",
                                        "TPanel",           "TCustomPanel",
                                        "TCustomControl",   "TCustomRadioGroup",
                                        "TCustomGroupBox",  "TCustomCheckBox",
                                        "TButtonControl",   "TCustomLabel"};
    EXPECT_EQ(Names, Expected);
    // The 18 come in their order.
    std::vector<QString> Order;
    // Four names stand for the whole order. The base classes are registered too, so the list has
    // to be filtered before the sequence can be compared.
    for (const TClassInfo* C : RegisteredClasses())
        if (C->ClassName == "TFrameViewer" || C->ClassName == "TQBPagecontrol" ||
            C->ClassName == "TSplitter" || C->ClassName == "TLabel")
            Order.push_back(C->ClassName);
    // A vector keeps repeats. Both main and SetUpTestSuite register the classes, so finding each
    // name once also shows that registering twice adds no second entry.
    EXPECT_EQ(Order,
              (std::vector<QString>{"TFrameViewer", "TQBPagecontrol", "TLabel", "TSplitter"}));
    // Lookup ignores case: the lower-case spelling still finds TQBPanel.
    EXPECT_NE(FindClass(u"tqbpanel"), nullptr);
}

TEST_F(Navigation, ClassOutsideTheSetFailsTheTemplate) {
    for (const char* Class : {"TEdit", "TPageControl", "TGroupBox", "TOneInstanceX"}) {
        // A new form for each class, so whatever a failed read leaves behind cannot affect the
        // next one.
        TForm Other(nullptr);
        const QByteArray Text =
            QByteArray("object F: TForm\n  object X: ") + Class + "\n  end\nend\n";
        EXPECT_THROW(ReadTextTemplate(Text, Other), EReadError) << Class;
        // The failed read must not leave a component named X on the form.
        EXPECT_EQ(Other.FindComponent(u"X"), nullptr);
    }
}

TEST_F(Navigation, FreshPaneHasItsInitialValues) {
    TQBPagecontrol Pane(nullptr);
    EXPECT_EQ(Pane.Width(), 200);
    EXPECT_EQ(Pane.Height(), 300);
    EXPECT_EQ(Pane.TabIndex(), 0);
    EXPECT_EQ(Pane.BorderWidth(), 4);
    EXPECT_TRUE(Pane.TabsVisible() && Pane.IndexVisible() && Pane.SearchVisible());
    EXPECT_EQ(Pane.TabText(0), QStringLiteral("Contents"));
    EXPECT_EQ(Pane.SearchButton()->Caption(), QStringLiteral("&List Topics"));
    EXPECT_TRUE(Pane.SearchButton()->Default());
    EXPECT_TRUE(Pane.ContentTree()->ReadOnly());
    EXPECT_FALSE(Pane.ContentTree()->ShowLines());
    EXPECT_FALSE(Pane.ContentTree()->HideSelection());
    EXPECT_EQ(Pane.ContentTree()->Images(), Pane.TreeImages());
    // Owner and parent are different things here. The pane owns the list and so controls its
    // lifetime, while the template test below finds page controls parented to the pane's own
    // parent.
    EXPECT_EQ(Pane.Keywordlist()->Owner(), &Pane);
}

TEST_F(Navigation, OutOfRangeValuesAreCorrected) {
    TQBPagecontrol Pane(nullptr);
    // A bad index goes to 0 instead of to the nearest valid page: 5 gives 0, not 2. Each bad value
    // follows a good nonzero one, so a setter that merely ignored it would leave 2 or 1 and fail.
    const struct { int Set, Expected; } Tabs[] = {{2, 2}, {5, 0}, {1, 1}, {-1, 0}};
    for (const auto& C : Tabs) {
        Pane.SetTabIndex(C.Set);
        EXPECT_EQ(Pane.TabIndex(), C.Expected) << C.Set;
    }
    // Widths 0 to 19 are kept and anything else becomes 0. The first case starts from the initial
    // 4, so 20 giving 0 shows a reset, neither a clamp to 19 nor an ignored call.
    const struct { int Set, Expected; } Borders[] = {{20, 0}, {19, 19}, {-3, 0}, {7, 7}};
    for (const auto& C : Borders) {
        Pane.SetBorderWidth(C.Set);
        EXPECT_EQ(Pane.BorderWidth(), C.Expected) << C.Set;
    }
}

TEST_F(Navigation, TemplatePanePlacesItsChildrenOnItsParent) {
    ReadTextTemplate(R"(object F: TForm
  ClientWidth = 600
  ClientHeight = 400
  object Holder: TPanel
    Left = 10
    Top = 20
    Width = 500
    Height = 360
    object Pane: TQBPagecontrol
      Left = 30
      Top = 40
      Width = 220
      Height = 300
      TabIndex = 1
      BorderWidth = 6
      BorderStyle = bsSingle
      Controlstyle = csFlat
    end
  end
end
)",
                     Form);
    // The pane is nested in Holder but found through the form, because components read from a
    // template are registered with the form at its root.
    auto* Pane = dynamic_cast<TQBPagecontrol*>(Form.FindComponent(u"Pane"));
    ASSERT_NE(Pane, nullptr);
    auto* Holder = dynamic_cast<TWinControl*>(Form.FindComponent(u"Holder"));
    EXPECT_EQ(Pane->ContentTree()->Parent(), Holder);
    EXPECT_EQ(Pane->ResultList()->Parent(), Holder);
    EXPECT_EQ(Pane->Controlstyle(), csFlat);
    EXPECT_EQ(Pane->ContentTree()->BorderStyle(), bsSingle);
    // Index page: the keyword edit and list show, the others hide.
    EXPECT_FALSE(Pane->ContentTree()->Visible());
    EXPECT_TRUE(Pane->KeywordEdit()->Visible());
    EXPECT_TRUE(Pane->Keywordlist()->Visible());
    EXPECT_FALSE(Pane->SearchButton()->Visible());

    // The expected layout is derived from the font size in use, so the test holds whatever the
    // default font is. At size 8 the tab row would be 2 * 8 + 6 = 22 high.
    const int Fs = Pane->Font()->Size();
    const int Tab = 2 * Fs + 6;
    EXPECT_EQ(Pane->TabHeight(), Tab);
    TControl* Tree = Pane->ContentTree();
    // The coordinates are Holder's, so the pane's own offset is part of them: left is 30 + 6 = 36
    // and the top starts at 40 + 6 = 46, with the tab row added. Holder's own 10 and 20 play no
    // part. The border is taken off both sides, hence 12.
    EXPECT_EQ(QRect(Tree->Left(), Tree->Top(), Tree->Width(), Tree->Height()),
              QRect(36, 46 + Tab, 220 - 12, 300 - Tab - 12));
    TControl* Edit = Pane->KeywordEdit();
    // The edit starts 2 * Fs + 2 below the top of the page.
    EXPECT_EQ(Edit->Top(), 46 + Tab + 2 * Fs + 2);
    TControl* List = Pane->Keywordlist();
    EXPECT_EQ(List->Top(), Edit->Top() + Edit->Height());
    // With the list's top added, the font, tab and edit heights cancel out and the bottom is 326.
    // The pane's inner bottom is 40 + 300 - 6 = 334, so 8 pixels stay free, the same gap the
    // resize test expects for this page.
    EXPECT_EQ(List->Height(), 300 - Tab - 12 - 2 * Fs - Edit->Height() - 10);
    TControl* Results = Pane->ResultList();
    // The result list is measured from the keyword edit, although the two belong to different
    // pages.
    EXPECT_EQ(Results->Top(), Edit->Top() + Edit->Height() + 2 * Fs + 30);

    // A new font goes to every child and the layout follows it.
    Pane->Font()->SetSize(12);
    EXPECT_EQ(Pane->TabHeight(), 2 * 12 + 6);
    EXPECT_EQ(Tree->Top(), 46 + 2 * 12 + 6);
    for (TControl* C : std::initializer_list<TControl*>{Tree, Edit, List, Results,
                                                        Pane->SearchEdit(), Pane->SearchButton()})
        EXPECT_EQ(C->Font()->Size(), 12);

    // Moving the pane moves the children; without tabs they start at the border.
    Pane->SetBounds(50, 10, 220, 300);
    // 50 + 6: the new left plus the border. The top below is likewise 10 + 6 = 16 once the tab
    // row's height is 0.
    EXPECT_EQ(Tree->Left(), 56);
    Pane->SetTabsVisible(false);
    EXPECT_EQ(Pane->TabHeight(), 0);
    EXPECT_EQ(Tree->Top(), 16);
}

// The pane along the window's left side, as a book's window has it: when the window or the
// pane changes size, the controls of every page fill the page again, placed and drawn there,
// whichever page is shown.
TEST_F(Navigation, EveryPageFollowsThePaneWhenTheWindowIsResized) {
    ReadTextTemplate(R"(object F: TForm
  ClientWidth = 600
  ClientHeight = 400
  object Bar: TPanel
    Height = 30
    Align = alTop
  end
  object Pane: TQBPagecontrol
    Left = 0
    Top = 30
    Width = 220
    Height = 370
    Align = alLeft
  end
end
)",
                     Form);
    auto* Pane = dynamic_cast<TQBPagecontrol*>(Form.FindComponent(u"Pane"));
    auto* Bar = dynamic_cast<TPanel*>(Form.FindComponent(u"Bar"));
    ASSERT_TRUE(Pane && Bar);
    // Qt reports a widget as visible only when its ancestors are shown too, so the isVisible
    // checks below need the form on screen.
    Form.Show();
    // The cases build on each other and must stay in this order. The pane's height is the client
    // height less the bar: 650 - 30 = 620, 300 - 30 = 270, 720 - 30 = 690, and 720 - 80 = 640
    // after the bar grows. The width of 260 set in the third case lasts to the end.
    const struct {
        const char* Name;
        int Shown; // the page on screen meanwhile
        std::function<void()> Resize;
        QRect Pane;
    } Cases[] = {
        {"the window grows", 0, [&] { Form.Widget()->resize(700, 650); }, {0, 30, 220, 620}},
        {"the window shrinks", 2, [&] { Form.Widget()->resize(500, 300); }, {0, 30, 220, 270}},
        {"the pane widens", 1, [&] { Pane->SetWidth(260); }, {0, 30, 260, 270}},
        {"the form's client area grows", 0, [&] { Form.SetClientHeight(720); }, {0, 30, 260, 690}},
        {"the bar above grows", 2, [&] { Bar->SetHeight(80); }, {0, 80, 260, 640}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The page is chosen before the resize, so the controls of the other two pages are hidden
        // while the size changes and must still follow it.
        Pane->SetTabIndex(C.Shown);
        C.Resize();
        // Lets queued resize and layout events run before any geometry is read.
        QApplication::processEvents();
        // Fatal, because every expectation below is computed from these bounds and the later cases
        // start from them.
        ASSERT_EQ(QRect(Pane->Left(), Pane->Top(), Pane->Width(), Pane->Height()), C.Pane);
        const int BW = Pane->BorderWidth();
        // Right and Bottom are the first positions past the page. With the pane at 0, width 220
        // and border 4, Left is 4 and Right is 216.
        const int Left = Pane->Left() + BW, Right = Pane->Left() + Pane->Width() - BW;
        const int Bottom = Pane->Top() + Pane->Height() - BW;
        EXPECT_EQ(Pane->ContentTree()->Widget()->y(), Pane->Top() + BW + Pane->TabHeight());
        const struct {
            int Page;
            TControl* Lowest;
            int Gap; // what the layout leaves below the page's lowest control
        } Pages[] = {
            {0, Pane->ContentTree(), 0}, {1, Pane->Keywordlist(), 8}, {2, Pane->ResultList(), 4}};
        for (const auto& P : Pages) {
            SCOPED_TRACE(P.Page);
            const QRect G = P.Lowest->Widget()->geometry();
            // Compares the Qt widget with the control's own properties, so a control that records
            // new bounds without moving its widget fails.
            EXPECT_EQ(
                G, QRect(P.Lowest->Left(), P.Lowest->Top(), P.Lowest->Width(), P.Lowest->Height()))
                << "drawn where placed";
            EXPECT_EQ(G.left(), Left);
            // QRect::right() is left + width - 1, so the edge is summed by hand to match Right.
            EXPECT_EQ(G.left() + G.width(), Right);
            EXPECT_EQ(G.top() + G.height(), Bottom - P.Gap);
            EXPECT_EQ(P.Lowest->Widget()->isVisible(), P.Page == C.Shown);
        }
        // Checked in every case, also while the search page is hidden.
        const QRect Button = Pane->SearchButton()->Widget()->geometry();
        EXPECT_EQ(Button.left() + Button.width(), Right);
    }
}

TEST_F(Navigation, ParentFreesThePaneAfterItsChildren) {
    // Both objects are created without an owner, so deleting Holder is what frees the pane.
    // Deleting the pane here as well would free it twice.
    auto* Holder = new TPanel(nullptr);
    auto* Pane = new TQBPagecontrol(nullptr);
    Pane->SetParent(Holder);
    Pane->Loaded();
    ASSERT_EQ(Pane->ContentTree()->Parent(), Holder);
    // The children came onto the parent after the pane, so they go first; the pane must not
    // touch them when it follows.
    delete Holder;
}

TEST_F(Navigation, SetCaptionTakesExactKeysAndKeepsTheButtonFlushRight) {
    TQBPagecontrol Pane(nullptr);
    Pane.Loaded();
    // The key is compared with its case: lower-case "content" changes nothing.
    Pane.SetCaption(QStringLiteral("content"), QStringLiteral("Inhalt"));
    EXPECT_EQ(Pane.TabText(0), QStringLiteral("Contents"));
    Pane.SetCaption(QStringLiteral("CONTENT"), QStringLiteral("Inhalt"));
    EXPECT_EQ(Pane.TabText(0), QStringLiteral("Inhalt"));
    Pane.SetCaption(QStringLiteral("SEARCHRESULT"), QStringLiteral("Pick:"));
    EXPECT_EQ(Pane.ResultLabel(), QStringLiteral("Pick:"));
    TButton* B = Pane.SearchButton();
    // The right edge is recorded before the captions change. A shorter or longer caption alters
    // the width, so Left has to move by the difference to keep this edge still.
    const int Right = B->Left() + B->Width();
    for (const char* Caption : {"&Find", "&Search all the topics"}) {
        Pane.SetCaption(QStringLiteral("SEARCHBUTTON"), QString::fromLatin1(Caption));
        EXPECT_EQ(B->Caption(), QString::fromLatin1(Caption));
        // The caption is measured as it stands, so the ampersand counts towards the width even
        // though it marks the access key.
        EXPECT_EQ(
            B->Width(),
            QFontMetrics(Pane.Font()->ToQFont()).horizontalAdvance(QString::fromLatin1(Caption)) +
                12);
        EXPECT_EQ(B->Left() + B->Width(), Right);
    }
}

// The black fill marks whatever the pane leaves unpainted. DrawChildren alone leaves out the
// window background, which would otherwise cover the black.
QImage RenderPane(TQBPagecontrol& Pane) {
    QImage I(Pane.Width(), Pane.Height(), QImage::Format_RGB32);
    I.fill(Qt::black);
    // As on its parent: only what the pane paints itself.
    Pane.Widget()->render(&I, QPoint(), QRegion(), QWidget::DrawChildren);
    return I;
}

TEST_F(Navigation, TabsAreDrawnWhereTheyAreClicked) {
    TQBPagecontrol Pane(nullptr);
    Pane.Loaded();
    const QFontMetrics M(Pane.Font()->ToQFont());
    const int Th = Pane.TabHeight();
    // The two trailing spaces are part of the measured text and so of the tab's width.
    const int WC = M.horizontalAdvance(QStringLiteral("Contents  "));
    const int WI = M.horizontalAdvance(QStringLiteral("Index  "));
    const QImage I = RenderPane(Pane);
    // The active tab is 2 pixels larger to the left, top and right.
    EXPECT_EQ(Pane.TabRect(0), (TTabRect{0, 0, 6 + WC + 2, Th}));
    // With WC = 60 and WI = 40, Contents ends at 68, Index runs from 67 to 113 and Search starts
    // at 114. The active Contents tab thus overlaps its neighbour by its extra 2 pixels.
    EXPECT_EQ(Pane.TabRect(1), (TTabRect{6 + WC + 1, 2, 6 + WC + 1 + WI + 6, Th}));
    EXPECT_EQ(Pane.TabRect(2).Left, Pane.TabRect(1).Right + 1);
    // The page frame's outer bottom line, and the page filled below the tab row only.
    EXPECT_EQ(I.pixel(100, 299), ColorToQColor(cl3DDkShadow).rgb());
    EXPECT_EQ(I.pixel(100, 150), ColorToQColor(clBtnFace).rgb());
    // Right of the tabs the row stays black, so the parent shows through there.
    EXPECT_EQ(I.pixel(199, 1), qRgb(0, 0, 0));

    // The points are computed once, while Contents is active. The first two clicks must leave page
    // 0 selected, so they come before those that change it. An inset of 3 keeps each point clear
    // of a neighbouring active tab, which reaches 2 pixels further; Th - 1 is the last row of the
    // tabs.
    const struct {
        const char* Name;
        Qt::MouseButton Button;
        QPoint At;
        int Expected;
    } Clicks[] = {
        {"right button on Index", Qt::RightButton, {Pane.TabRect(1).Left + 3, 5}, 0},
        {"below the tab row", Qt::LeftButton, {Pane.TabRect(1).Left + 3, Th + 5}, 0},
        {"left button on Index", Qt::LeftButton, {Pane.TabRect(1).Left + 3, 5}, 1},
        {"left button on Search", Qt::LeftButton, {Pane.TabRect(2).Left + 3, Th - 1}, 2},
    };
    for (const auto& C : Clicks) {
        QTest::mouseClick(Pane.Widget(), C.Button, {}, C.At);
        EXPECT_EQ(Pane.TabIndex(), C.Expected) << C.Name;
        // Paints after each click, so the next one meets a pane already drawn with its new active
        // tab.
        RenderPane(Pane);
    }

    // A hidden Index tab has no area, and Search follows Contents.
    Pane.SetTabIndex(0);
    Pane.SetIndexVisible(false);
    RenderPane(Pane);
    EXPECT_EQ(Pane.TabRect(1), TTabRect{});
    // Search takes the very position Index had: 67 with the widths used above.
    EXPECT_EQ(Pane.TabRect(2).Left, 6 + WC + 1);
    EXPECT_EQ(Pane.TabIndex(), 0);
    Pane.SetTabsVisible(false);
    RenderPane(Pane);
    EXPECT_EQ(Pane.TabRect(0), TTabRect{});
}

TEST_F(Navigation, TreeNodesCarryTopicAndImageNumber) {
    TQBTreeView Tree(nullptr);
    // AddChild with a null parent makes a top-level node. The cast checks that the tree creates
    // its own node type, which carries the topic and image number.
    auto* N = dynamic_cast<TQBTreeNode*>(Tree.Items()->AddChild(nullptr, QStringLiteral("Intro")));
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->ImageIndex(), -1);
    EXPECT_EQ(N->OverlayIndex(), 0);
    EXPECT_TRUE(N->Topic().isEmpty());
    N->SetTopic(QStringLiteral("intro.htm"));
    N->SetImageNumber(15);
    EXPECT_EQ(N->Topic(), QStringLiteral("intro.htm"));
    EXPECT_EQ(N->ImageNumber(), 15);
    ReadTextTemplate("object F: TForm\n  object T: TQBTreeView\n    SortType = stText\n"
                     "    MultiSelect = True\n  end\nend\n",
                     Form);
    auto* T = dynamic_cast<TQBTreeView*>(Form.FindComponent(u"T"));
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->SortType(), stText);
    EXPECT_TRUE(T->MultiSelect());
}

// The pane's own tree images: resource n as image n, magenta transparent, and each starred
// picture its plain partner with a small red star in the top-left corner.
TEST_F(Navigation, TreeImagesAreTheDrawnPairs) {
    ReadTextTemplate("object F: TForm\n  object Pane: TQBPagecontrol\n  end\nend\n", Form);
    auto* Pane = dynamic_cast<TQBPagecontrol*>(Form.FindComponent(u"Pane"));
    ASSERT_NE(Pane, nullptr);
    const TImageList* Images = Pane->TreeImages();
    ASSERT_EQ(Images->Count(), 43);
    // The numbers run from 0 to 42; one past the end gives empty data.
    EXPECT_TRUE(TreeImageResource(43).isEmpty());
    std::set<QByteArray> Pictures;
    for (int N = 0; N < 43; ++N) {
        SCOPED_TRACE(N);
        const QImage Image = Images->GetImage(N);
        const QImage File = QImage::fromData(TreeImageResource(N), "BMP");
        ASSERT_EQ(Image.size(), QSize(16, 16));
        ASSERT_EQ(File.size(), QSize(16, 16));
        EXPECT_LE(File.colorCount(), 16);
        int Clear = 0;
        for (int Y = 0; Y < 16; ++Y)
            for (int X = 0; X < 16; ++X) {
                // The mask drops the alpha byte, so 0xFFFF00FF compares as 0xFF00FF.
                const bool Magenta = (File.pixel(X, Y) & 0xFFFFFF) == 0xFF00FF;
                // This works both ways: a magenta pixel must be transparent, and no other pixel
                // may be.
                EXPECT_EQ(qAlpha(Image.pixel(X, Y)) == 0, Magenta) << X << "," << Y;
                Clear += Magenta;
            }
        // Image 0 is blank, with all 16 * 16 = 256 pixels clear. The others must have both clear
        // and drawn pixels.
        if (N == 0) {
            EXPECT_EQ(Clear, 256);
        } else {
            EXPECT_GT(Clear, 0);
            EXPECT_LT(Clear, 256);
        }
        // The bytes are copied, so the key outlives Image. Identical pictures would fall together
        // in the set and bring its size below 43.
        Pictures.insert(
            QByteArray(reinterpret_cast<const char*>(Image.constBits()), Image.sizeInBytes()));
    }
    EXPECT_EQ(Pictures.size(), 43u) << "every image is a picture of its own";

    // The first eight images pair two apart; from 9 on, neighbours pair, up to 41 and 42. The 4 +
    // 17 pairs cover images 1 to 42 once each.
    std::vector<std::pair<int, int>> Pairs = {{1, 3}, {2, 4}, {5, 7}, {6, 8}};
    for (int N = 9; N < 43; N += 2)
        Pairs.emplace_back(N, N + 1);
    for (const auto& [Plain, Starred] : Pairs) {
        SCOPED_TRACE(Starred);
        const QImage A = Images->GetImage(Plain), B = Images->GetImage(Starred);
        int Red = 0;
        for (int Y = 0; Y < 16; ++Y)
            for (int X = 0; X < 16; ++X) {
                if (A.pixel(X, Y) == B.pixel(X, Y)) continue;
                // A starred picture may differ from its partner only in the top-left 8 by 8
                // pixels. Pixels that are the same were skipped above, so Red counts just those
                // the star changed.
                EXPECT_TRUE(X < 8 && Y < 8) << X << "," << Y;
                Red += B.pixel(X, Y) == qRgb(255, 0, 0);
            }
        EXPECT_GE(Red, 5);
    }
}

// A tile whose top-left pixel is red and the rest green, so each copy's corner shows.
QImage Tile(int W, int H) {
    QImage T(W, H, QImage::Format_RGB32);
    T.fill(Qt::green);
    T.setPixel(0, 0, qRgb(255, 0, 0));
    return T;
}

// Without flags, render also draws the widget's background, unlike RenderPane.
QImage Render(TQBPanel& P) {
    QImage I(P.Width(), P.Height(), QImage::Format_RGB32);
    I.fill(Qt::black);
    P.Widget()->render(&I);
    return I;
}

// One bevel setup and tile size. Start is the bevel width times the number of bevels drawn: 1 for
// one bevel of width 1, 4 for two of width 2, and 0 without bevels whatever BevelWidth says.
struct TTileCase {
    const char* Name;
    TBevelCut Outer, Inner;
    int BevelWidth;
    QSize Tile;
    int Start; // b: where the first copy goes
};

class PanelTiling : public ::testing::TestWithParam<TTileCase> {};

TEST_P(PanelTiling, TilesStartInsideTheBevelsAndStayThere) {
    const TTileCase& C = GetParam();
    TQBPanel P(nullptr);
    P.SetBounds(0, 0, 100, 100);
    P.SetBevelOuter(C.Outer);
    P.SetBevelInner(C.Inner);
    P.SetBevelWidth(C.BevelWidth);
    P.Background()->Bitmap()->SetImage(Tile(C.Tile.width(), C.Tile.height()));
    const QImage I = Render(P);
    const int B = C.Start, W = C.Tile.width(), H = C.Tile.height();
    // The area inside the bevels on all four sides; for B = 4 it covers 4 to 95 both ways.
    const QRect Inner(B, B, 100 - 2 * B, 100 - 2 * B);
    for (int Y = 0; Y < 100; ++Y)
        for (int X = 0; X < 100; ++X) {
            const QRgb Px = I.pixel(X, Y);
            // A copy's corner falls at every whole tile step from B. For a 40 by 30 tile and B =
            // 1, that is X = 1, 41, 81 and Y = 1, 31, 61, 91; the last copies are cut off by the
            // inner edge.
            const bool Corner = Inner.contains(X, Y) && (X - B) % W == 0 && (Y - B) % H == 0;
            if (!Inner.contains(X, Y)) {
                // Bevel colours are not pinned down; the ring just must not show either tile
                // colour. ASSERT stops at the first bad pixel, where EXPECT could report
                // thousands.
                ASSERT_NE(Px, qRgb(0, 255, 0)) << C.Name << " outside at " << X << "," << Y;
                ASSERT_NE(Px, qRgb(255, 0, 0)) << C.Name << " outside at " << X << "," << Y;
            } else {
                ASSERT_EQ(Px, Corner ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                    << C.Name << " at " << X << "," << Y;
            }
        }
}

// The 150 by 120 tile exceeds the panel, so its one corner is at (1, 1) and the rest inside is
// green. GoogleTest uses the names as test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Navigation, PanelTiling,
    ::testing::Values(TTileCase{"OneRaisedOuterBevel", bvRaised, bvNone, 1, {40, 30}, 1},
                      TTileCase{"BothBevelsOfWidthTwo", bvRaised, bvRaised, 2, {40, 30}, 4},
                      TTileCase{"NoBevels", bvNone, bvNone, 1, {40, 30}, 0},
                      TTileCase{"TileLargerThanThePanel", bvLowered, bvNone, 1, {150, 120}, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PanelBackground, IsACopyAndComesFromTheTemplate) {
    TQBPanel P(nullptr);
    P.SetBounds(0, 0, 50, 50);
    P.SetBevelOuter(bvNone);
    TPicture Mine;
    Mine.Bitmap()->SetImage(Tile(10, 10));
    P.SetBackground(Mine);
    // Emptying the source afterwards shows that the panel kept a picture of its own.
    Mine.Bitmap()->SetImage(QImage());
    EXPECT_EQ(P.Background()->Width(), 10);
    // With 10 by 10 tiles and no bevels, (10, 10) is the corner of the second copy in both
    // directions.
    EXPECT_EQ(Render(P).pixel(10, 10), qRgb(255, 0, 0));
    // An empty picture draws no tile.
    P.Background()->Clear();
    EXPECT_NE(Render(P).pixel(10, 10), qRgb(255, 0, 0));

    const QByteArray Bmp = ImageBytes(Tile(20, 20), "BMP");
    // The picture data is a length byte, the class name of 7 letters, a 4-byte size and the BMP
    // bytes. The \x07 escape ends at T because T is not a hex digit.
    QByteArray Data("\x07TBitmap");
    char Size[4];
    // Written as little-endian explicitly, so the bytes are the same on any host.
    qToLittleEndian<int32_t>(int32_t(Bmp.size()), Size);
    Data.append(Size, 4).append(Bmp);
    TForm Form(nullptr);
    ReadTextTemplate("object F: TForm\n  object Back: TQBPanel\n    Width = 60\n    Height = 60\n"
                     "    BevelOuter = bvNone\n    Background.Data = {" +
                         Data.toHex().toUpper() + "}\n  end\nend\n",
                     Form);
    auto* Back = dynamic_cast<TQBPanel*>(Form.FindComponent(u"Back"));
    ASSERT_NE(Back, nullptr);
    // The panel's name, Back, must not turn up as its caption.
    EXPECT_TRUE(Back->Caption().isEmpty());
    const QImage I = Render(*Back);
    // Tiles of 20 put corners at 0, 20 and 40, so (40, 20) is red and the pixel to its right is
    // green.
    EXPECT_EQ(I.pixel(40, 20), qRgb(255, 0, 0));
    EXPECT_EQ(I.pixel(41, 20), qRgb(0, 255, 0));
}

} // namespace

// The QApplication comes first because Qt widgets cannot be created without one. Registering here
// also serves PanelBackground, which reads a template without the Navigation fixture and so would
// fail when run alone.
int main(int Argc, char** Argv) {
    QApplication App(Argc, Argv);
    RegisterTemplateClasses();
    ::testing::InitGoogleTest(&Argc, Argv);
    // The result is the exit code: 0 when all tests pass, 1 otherwise.
    return RUN_ALL_TESTS();
}
