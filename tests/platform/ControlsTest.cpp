// The template's controls as a template sets them: properties through the property tables and
// their effect on the widgets, the stored image-list and tree-node streams, splitter dragging,
// speed button glyphs and groups, and menus.
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "shell/TemplateClasses.h"
#include "tests/support/Pictures.h"
#include "tests/support/TemplateRead.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Gives the bytes as upper-case hex digits, the form in which the text templates below carry
// binary properties between braces, such as Bitmap, Items.Data and Glyph.Data.
QByteArray Hex(const QByteArray& Bytes) {
    return Bytes.toHex().toUpper();
}

// The cast gives null both for a name the form lacks and for a component of another class, and the
// name is printed in either case. The check is an EXPECT because gtest's ASSERT macros return
// without a value and so cannot stand in a function that returns one; the caller gets the null
// pointer and goes on.
template <class T> T* Find(TForm& Form, const char* Name) {
    auto* C = dynamic_cast<T*>(Form.FindComponent(QString::fromLatin1(Name)));
    EXPECT_NE(C, nullptr) << Name;
    return C;
}

// Written low byte first whatever the host's byte order, so 0x10FE is appended as FE 10.
void PutU16(QByteArray& B, uint16_t V) {
    char C[2];
    qToLittleEndian(V, C);
    B.append(C, 2);
}
// Signed, low byte first: -1 is appended as FF FF FF FF.
void PutI32(QByteArray& B, int32_t V) {
    char C[4];
    qToLittleEndian(V, C);
    B.append(C, 4);
}

// The text the list box's view shows in a row.
QString Row(const TCustomListBox* List, int Index) {
    // Asks the view's model and not the list's Items, so that a test can tell a line the list
    // holds from a row that has reached the view.
    return List->ListView()->model()->index(Index, 0).data().toString();
}

// The fixture shared by the tests that read templates or need a form. SplitterDrag derives from it
// too.
class Controls : public ::testing::Test {
protected:
    // The template reader makes components from class names, so the classes are registered before
    // the first test. SplitterDrag inherits this function and gtest runs it for that suite as
    // well, so RegisterTemplateClasses is called more than once in a process and has to bear that.
    static void SetUpTestSuite() { RegisterTemplateClasses(); }
    // gtest builds a new fixture for each test, so each test starts with an empty form and
    // component names may be used again from one test to the next.
    TForm Form{nullptr};
};

TEST_F(Controls, StandardControlsShowWhatTheTemplateSets) {
    ReadTextTemplate(R"(object F: TForm
  object Lbl: TLabel
    Left = 8
    Top = 8
    Width = 100
    Height = 40
    AutoSize = False
    Alignment = taRightJustify
    Layout = tlCenter
    Caption = 'Save && &quit'
    WordWrap = True
    Transparent = True
  end
  object Chk: TCheckBox
    Caption = 'Sound'
    Alignment = taLeftJustify
    AllowGrayed = True
    State = cbGrayed
  end
  object List: TListBox
    BorderStyle = bsNone
    MultiSelect = True
    Items.Strings = ('one' 'two' 'three')
  end
  object Sorted: TListBox
    Sorted = True
    Items.Strings = ('pear' 'Apple' 'fig')
  end
  object Radio: TRadioGroup
    Width = 200
    Height = 100
    Columns = 2
    ItemIndex = 2
    Items.Strings = ('a' 'b' 'c')
  end
  object Btn: TButton
    Caption = '&Go'
    Default = True
    ModalResult = 1
  end
end
)",
                     Form);
    auto* Lbl = Find<TLabel>(Form, "Lbl");
    QLabel* L = Lbl->Label();
    // The lone & marks the shortcut letter and is taken out, while the double one becomes a single
    // &: 'Save && &quit' shows as "Save & quit".
    EXPECT_EQ(L->text(), QStringLiteral("Save & quit"));
    // Two template properties meet in one Qt value: Alignment gives the horizontal part and Layout
    // the vertical part.
    EXPECT_EQ(L->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(L->wordWrap());
    EXPECT_FALSE(L->autoFillBackground());
    // With AutoSize off the width the template set stays, although the caption was set after it.
    EXPECT_EQ(Lbl->Width(), 100);

    auto* Chk = Find<TCheckBox>(Form, "Chk");
    EXPECT_EQ(Chk->CheckBox()->checkState(), Qt::PartiallyChecked);
    // taLeftJustify puts the caption to the left of the box, which Qt does by laying the check box
    // out from right to left.
    EXPECT_EQ(Chk->CheckBox()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(Chk->CheckBox()->text(), QStringLiteral("Sound"));

    auto* List = Find<TListBox>(Form, "List");
    // An ASSERT, since the next check reads row 2.
    ASSERT_EQ(List->ListView()->model()->rowCount(), 3);
    EXPECT_EQ(Row(List, 2), QStringLiteral("three"));
    EXPECT_EQ(List->ListView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(List->ListView()->frameShape(), QFrame::NoFrame);
    // Sorted comes before the lines in the stream; lines and rows agree.
    auto* Sorted = Find<TListBox>(Form, "Sorted");
    EXPECT_EQ(Sorted->Items()->Strings(), (QStringList{"Apple", "fig", "pear"}));
    EXPECT_EQ(Row(Sorted, 1), QStringLiteral("fig"));
    // Each line's data goes where its line is sorted to, one by one, in an update and all at once.
    const auto Pairs = [Sorted] {
        // Joins the text shown in a row with the data the list keeps under the same index, so a
        // line that moved without its data, or data that moved without its line, changes the
        // result.
        QStringList P;
        for (int I = 0; I < Sorted->Count(); ++I)
            P << Row(Sorted, I) + "=" + QString::number(Sorted->ItemData(I));
        return P.join(' ');
    };
    // The first two lines are sorted in as they come, the next two only reach the view when the
    // update ends. "Banana" has to land between "apple" and "fig", which shows that case is
    // ignored: by character code its capital would put it first.
    Sorted->Clear();
    Sorted->AddItem("pear", 3);
    Sorted->AddItem("apple", 1);
    Sorted->BeginUpdate();
    Sorted->AddItem("fig", 2);
    Sorted->AddItem("Banana", 4);
    Sorted->EndUpdate();
    EXPECT_EQ(Pairs(), QStringLiteral("apple=1 Banana=4 fig=2 pear=3"));
    // The data belongs to the lines in the order given here, before sorting: pear gets 3, apple
    // gets 1, and fig, for which there is no number, gets 0.
    Sorted->SetItems({"pear", "apple", "fig"}, {3, 1});
    EXPECT_EQ(Pairs(), QStringLiteral("apple=1 fig=0 pear=3"));

    // ItemIndex is read before the items, and still checks the third button.
    auto* Radio = Find<TRadioGroup>(Form, "Radio");
    ASSERT_EQ(Radio->ButtonCount(), 3);
    EXPECT_TRUE(Radio->Buttons(2)->isChecked());
    EXPECT_EQ(Radio->ItemIndex(), 2);
    // Two columns: a and b in the first, c beside a.
    EXPECT_EQ(Radio->Buttons(2)->x(), Radio->Buttons(0)->x() + (200 - 10) / 2);
    // Three buttons in two columns make two rows, so index 2 starts the second column on the same
    // row as index 0. The step across is (200 - 10) / 2 = 95 pixels.
    EXPECT_EQ(Radio->Buttons(2)->y(), Radio->Buttons(0)->y());

    auto* Btn = Find<TButton>(Form, "Btn");
    // A push button gets the caption with its & left in, since Qt itself underlines the letter
    // there; the label above had it taken out.
    EXPECT_EQ(Btn->Button()->text(), QStringLiteral("&Go"));
    EXPECT_TRUE(Btn->Button()->isDefault());
    EXPECT_EQ(Btn->ModalResult(), 1);
}

TEST_F(Controls, ChangesByTheUserRaiseOnClick) {
    ReadTextTemplate(R"(object F: TForm
  object List: TListBox
    Items.Strings = ('one' 'two')
  end
  object Radio: TRadioGroup
    Items.Strings = ('a' 'b')
  end
  object Chk: TCheckBox
  end
end
)",
                     Form);
    auto* List = Find<TListBox>(Form, "List");
    auto* Radio = Find<TRadioGroup>(Form, "Radio");
    auto* Chk = Find<TCheckBox>(Form, "Chk");
    // Holds the senders in the order their handlers ran, so that one comparison checks who
    // clicked, how often and in what order.
    std::vector<TObject*> Clicks;
    // The three pointers have different types, so the list's element type is spelled out; a plain
    // braced list could not deduce one.
    for (TControl* C : std::initializer_list<TControl*>{List, Radio, Chk})
        C->FOnClick = [&Clicks](TObject* S) { Clicks.push_back(S); };

    List->SetItemIndex(1); // in code: no click
    EXPECT_TRUE(Clicks.empty());
    // Row 0 is chosen because code has just made row 1 current: making the current row current
    // again would be no change, and nothing would be raised.
    List->ListView()->setCurrentIndex(List->ListView()->model()->index(0, 0)); // as a key does
    Radio->Buttons(1)->click();
    Chk->CheckBox()->click();
    // Comparing the whole list also shows that no control raised its event twice for one change.
    EXPECT_EQ(Clicks, (std::vector<TObject*>{List, Radio, Chk}));
    EXPECT_EQ(Radio->ItemIndex(), 1);
    EXPECT_TRUE(Chk->Checked());
}

// The view shows the lines as they last reached it, one row each: lines added in an update show
// at its end; the view's own search by typing, its selection and its accessible rows follow the
// lines.
TEST_F(Controls, ListBoxViewFollowsItsLines) {
    TListBox List(&Form);
    QListView* View = List.ListView();
    std::vector<TObject*> Clicks;
    List.FOnClick = [&Clicks](TObject* S) { Clicks.push_back(S); };
    List.AddItem("one", 1);
    List.AddItem("two", 2);
    List.BeginUpdate();
    List.AddItem("three", 3);
    // The two rows are the lines added before BeginUpdate; "three" is held by the list but not yet
    // shown.
    EXPECT_EQ(View->model()->rowCount(), 2) << "not before the update ends";
    List.EndUpdate();
    ASSERT_EQ(View->model()->rowCount(), 3);
    EXPECT_EQ(Row(&List, 2), QStringLiteral("three"));

    List.SetItemIndex(1);
    EXPECT_TRUE(List.Selected(1));
    EXPECT_FALSE(List.Selected(0));
    // The search is the view's own. "th" passes over "two", which is current, and stops at
    // "three", so both the list's index and its selection have to follow a change that began in
    // the view.
    View->keyboardSearch("th");
    EXPECT_EQ(List.ItemIndex(), 2);
    EXPECT_TRUE(List.Selected(2) && !List.Selected(1));
    EXPECT_EQ(List.ItemData(List.ItemIndex()), 3);
    // Only the typed search counts. SetItemIndex(1) above moved the current line too, but from
    // code.
    EXPECT_EQ(Clicks, std::vector<TObject*>{&List}) << "a change by the user, not by code";
    // A refill keeps the current line where it is still there, and drops it where it is not.
    List.AddItem("four", 4);
    // "three" is still the line at index 2 after "four" is added, so it stays current.
    EXPECT_EQ(List.ItemIndex(), 2);
    // Clear takes the current line away, and "five", added afterwards at index 0, must not become
    // current in its place. Neither step counts as a click, so the number of clicks stays at 1.
    List.Clear();
    List.AddItem("five", 5);
    EXPECT_EQ(List.ItemIndex(), -1);
    EXPECT_EQ(Clicks.size(), 1u);
    List.AddItem("six", 6);
    // An index beyond the two lines chooses nothing, and ItemIndex stays -1.
    List.SetItemIndex(7);
    EXPECT_EQ(List.ItemIndex(), -1);

    // Qt keeps the interface in a cache and owns it, so the test does not delete it.
    QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(View);
    ASSERT_NE(Access, nullptr);
    QStringList Names;
    for (int I = 0; I < Access->childCount(); ++I)
        Names << Access->child(I)->text(QAccessible::Name);
    // The children have to be the rows as they are now; the lines from before Clear must not
    // linger among them.
    EXPECT_EQ(Names, (QStringList{"five", "six"}));
}

TEST_F(Controls, ScrollingControlsReportTheMouseAndLabelsFitTheirText) {
    ReadTextTemplate(R"(object F: TForm
  object List: TListBox
    Items.Strings = ('one' 'two')
  end
  object Tree: TTreeView
  end
  object Fit: TLabel
    Caption = '&Find it'
  end
end
)",
                     Form);
    for (const char* Name : {"List", "Tree"}) {
        auto* C = Find<TWinControl>(Form, Name);
        std::vector<int> Downs;
        // Button and coordinates go into one flat list of three numbers for each press, so a
        // second event for the same press would show as six numbers.
        C->FOnMouseDown = [&Downs](TObject*, TMouseButton B, TShiftState, int X, int Y) {
            Downs.insert(Downs.end(), {int(B), X, Y});
        };
        auto* Area = qobject_cast<QAbstractScrollArea*>(C->Widget());
        ASSERT_NE(Area, nullptr);
        // Qt delivers the mouse to a scroll area's viewport, a child of the control's own widget,
        // so that is where the press is sent. The control still has to report it as its own, with
        // the point (7, 9) unchanged.
        QTest::mousePress(Area->viewport(), Qt::RightButton, {}, QPoint(7, 9));
        EXPECT_EQ(Downs, (std::vector<int>{int(mbRight), 7, 9})) << Name;
    }
    auto* Fit = Find<TLabel>(Form, "Fit");
    // Measured with the label's own font, so the result does not depend on which font the machine
    // supplies. The width is that of the text without its &, with nothing added around it.
    const QFontMetrics M(Fit->Font()->ToQFont());
    EXPECT_EQ(Fit->Width(), M.horizontalAdvance(QStringLiteral("Find it")));
    EXPECT_EQ(Fit->Height(), M.height());
}

TEST_F(Controls, StatusBarShowsPanelsOrTheSimpleText) {
    ReadTextTemplate(R"(object F: TForm
  object Bar: TStatusBar
    Panels = <
      item
        Width = 120
        Text = 'Ready'
      end
      item
        Alignment = taRightJustify
        Bevel = pbNone
        Text = 'Page 1'
      end>
  end
end
)",
                     Form);
    auto* Bar = Find<TStatusBar>(Form, "Bar");
    // The template does not set Align, so this is the status bar's default.
    EXPECT_EQ(Bar->Align(), alBottom);
    ASSERT_EQ(Bar->Panels()->Count(), 2);
    EXPECT_EQ(Bar->PanelLabel(0)->text(), QStringLiteral("Ready"));
    EXPECT_EQ(Bar->PanelLabel(0)->maximumWidth(), 120);
    EXPECT_EQ(Bar->PanelLabel(1)->frameShape(), QFrame::NoFrame);
    // Tested as a flag, because the alignment also carries a vertical part.
    EXPECT_TRUE(Bar->PanelLabel(1)->alignment() & Qt::AlignRight);
    // A panel changed in code after the template was read has to reach the label that is already
    // there.
    Bar->Panels()->Items(0)->SetText(QStringLiteral("Busy"));
    EXPECT_EQ(Bar->PanelLabel(0)->text(), QStringLiteral("Busy"));

    Bar->SetSimplePanel(true);
    Bar->SetSimpleText(QStringLiteral("Loading"));
    // Index -1 stands for the label of the simple text; indexes from 0 up are the panels.
    EXPECT_EQ(Bar->PanelLabel(-1)->text(), QStringLiteral("Loading"));
    // isHidden and not isVisible, because the form is never shown here: isVisible would be false
    // for each label, while isHidden tells which one the bar itself has put away.
    EXPECT_FALSE(Bar->PanelLabel(-1)->isHidden());
    EXPECT_TRUE(Bar->PanelLabel(0)->isHidden());
}

TEST_F(Controls, LaterAndUnpublishedPropertiesAreKeptOrRefused) {
    ReadTextTemplate(R"(object F: TForm
  object Lbl: TLabel
    EllipsisPosition = epEndEllipsis
    GlowSize = 3
  end
  object Img: TImageList
    ColorDepth = cd32Bit
  end
end
)",
                     Form);
    // The read above did not fail on EllipsisPosition, GlowSize or ColorDepth, and GlowSize's
    // value can be had back by its name.
    EXPECT_EQ(Find<TLabel>(Form, "Lbl")->KeptValue(u"GlowSize").toInt(), 3);
    // A list box has no caption and a button no colour.
    for (const char* Text :
         {"object F: TForm\n  object L2: TListBox\n    Caption = 'x'\n  end\nend\n",
          "object F: TForm\n  object B2: TButton\n    Color = clRed\n  end\nend\n"}) {
        // Each failing read gets a form of its own, so whatever it made before the error cannot
        // touch the other case or the fixture's form.
        TForm Other(nullptr);
        EXPECT_THROW(ReadTextTemplate(Text, Other), EReadError) << Text;
    }
}

// What the control paints itself, over black.
QImage Render(TControl& C) {
    QImage I(C.Width(), C.Height(), QImage::Format_RGB32);
    // RGB32 has no alpha, so black is what marks a pixel the control did not paint; the tests
    // below look for it beside the circle and below the bevel's line.
    I.fill(Qt::black);
    // DrawChildren alone leaves out DrawWindowBackground, which Qt's default flags include. With
    // it the window colour would cover the black and unpainted places could not be told.
    C.Widget()->render(&I, QPoint(), QRegion(), QWidget::DrawChildren);
    return I;
}

// Turns a control colour, system colours such as clBtnShadow included, into the opaque value
// QImage::pixel gives for an RGB32 image, so the two can be compared directly.
QRgb Rgb(TColor C) {
    return ColorToQColor(C).rgb();
}

TEST_F(Controls, PictureGoesWhereStretchCenterAndProportionalSay) {
    // The box is 100 x 100. Centring 40 x 20 leaves (100 - 40) / 2 = 30 and (100 - 20) / 2 = 40.
    // In proportion the smaller scale wins: 100 / 40 = 2.5 against 100 / 20 = 5 gives 100 x 50,
    // and centring that starts it at 25. Without Stretch, Proportional only shrinks: 40 x 20
    // stays, while 200 x 400 takes the scale 0.25 and becomes 50 x 100.
    const struct {
        const char* Name;
        QSize Picture;
        bool Stretch, Center, Proportional;
        QRect Expected;
    } Cases[] = {
        {"as it is", {40, 20}, false, false, false, {0, 0, 40, 20}},
        {"centred", {40, 20}, false, true, false, {30, 40, 40, 20}},
        {"stretched", {40, 20}, true, false, false, {0, 0, 100, 100}},
        {"stretched in proportion", {40, 20}, true, false, true, {0, 0, 100, 50}},
        {"stretched in proportion, centred", {40, 20}, true, true, true, {0, 25, 100, 50}},
        {"small, proportional only", {40, 20}, false, false, true, {0, 0, 40, 20}},
        {"tall and too large, proportional", {200, 400}, false, false, true, {0, 0, 50, 100}},
    };
    for (const auto& C : Cases) {
        TImage Image(nullptr);
        Image.SetBounds(0, 0, 100, 100);
        QImage P(C.Picture, QImage::Format_RGB32);
        P.fill(Qt::blue);
        Image.Picture()->Bitmap()->SetImage(P);
        Image.SetStretch(C.Stretch);
        Image.SetCenter(C.Center);
        Image.SetProportional(C.Proportional);
        EXPECT_EQ(Image.DestRect(), C.Expected) << C.Name;
        // DestRect only says where the picture should go; painting the control and looking at the
        // middle of that place shows that something is drawn there.
        const QImage I = Render(Image);
        const QPoint Mid = C.Expected.center();
        EXPECT_EQ(I.pixel(Mid), qRgb(0, 0, 255)) << C.Name;
    }
}

TEST_F(Controls, PanelsShapesAndBevelsPaintTheirEdges) {
    ReadTextTemplate(R"(object F: TForm
  object Raised: TPanel
    Width = 50
    Height = 30
    Color = clRed
  end
  object Sunk: TPanel
    Width = 50
    Height = 30
    BevelOuter = bvLowered
    BevelWidth = 2
    Color = clRed
  end
  object Ring: TShape
    Width = 60
    Height = 40
    Shape = stCircle
    Brush.Color = clLime
    Pen.Color = clBlue
  end
  object Line: TBevel
    Width = 30
    Height = 10
    Shape = bsTopLine
  end
end
)",
                     Form);
    // A panel has a raised edge one pixel wide unless told otherwise: light at the top left, dark
    // at the bottom right, and its own colour from pixel (1, 1) on.
    const QImage R = Render(*Find<TPanel>(Form, "Raised"));
    EXPECT_EQ(R.pixel(0, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(R.pixel(49, 29), Rgb(clBtnShadow));
    EXPECT_EQ(R.pixel(1, 1), qRgb(255, 0, 0));
    const QImage S = Render(*Find<TPanel>(Form, "Sunk"));
    // Lowered swaps the two edge colours. With a width of 2, pixel (1, 1) still belongs to the
    // edge and (2, 2) is the first of the panel's colour; (48, 28) is the inner pixel of the far
    // edge in 50 x 30.
    EXPECT_EQ(S.pixel(1, 1), Rgb(clBtnShadow));
    EXPECT_EQ(S.pixel(48, 28), Rgb(clBtnHighlight));
    EXPECT_EQ(S.pixel(2, 2), qRgb(255, 0, 0));
    // A circle in 60 x 40 is 40 wide, centred: filled in the middle, nothing at the sides.
    const QImage C = Render(*Find<TShape>(Form, "Ring"));
    // The circle starts at (60 - 40) / 2 = 10 and ends before 50, so x = 5 and x = 54 lie outside
    // it and stay black.
    EXPECT_EQ(C.pixel(30, 20), qRgb(0, 255, 0));
    EXPECT_EQ(C.pixel(5, 20), qRgb(0, 0, 0));
    EXPECT_EQ(C.pixel(54, 20), qRgb(0, 0, 0));
    const QImage L = Render(*Find<TBevel>(Form, "Line"));
    // The line is two pixels thick, dark above light; row 5 shows that the rest of the bevel
    // paints nothing.
    EXPECT_EQ(L.pixel(15, 0), Rgb(clBtnShadow));
    EXPECT_EQ(L.pixel(15, 1), Rgb(clBtnHighlight));
    EXPECT_EQ(L.pixel(15, 5), qRgb(0, 0, 0));
}

// An image-list stream as the designer saves it: header, a strip 4 images wide whose file
// header holds only the header size, then a 1-bit mask.
QByteArray ImageListStream(const QImage& Strip, const QImage* Mask, int Count, int W, int H) {
    // The header is 28 bytes long: the letters and nine 16-bit numbers with one 32-bit number
    // among them, then four more 16-bit ones counted in. The image width lies at offset 10 and the
    // strip's bitmap begins at 28. DamagedImageListStreamsFailTheRead cuts and patches by these
    // offsets, so a change of layout here has to be carried over there.
    QByteArray S("IL");
    PutU16(S, 0x0101);
    PutU16(S, uint16_t(Count));
    PutU16(S, uint16_t(Count));
    PutU16(S, 4);
    PutU16(S, uint16_t(W));
    PutU16(S, uint16_t(H));
    PutI32(S, -1);
    // The two values differ in their lowest bit, which is set when a mask follows the strip.
    PutU16(S, Mask ? 0x10FF : 0x10FE);
    for (int I = 0; I < 4; ++I)
        PutU16(S, 0xFFFF);
    // A strip with alpha needs the 32-bit form to keep it; the others go through the ordinary BMP
    // writer.
    QByteArray Image = Strip.hasAlphaChannel() ? Bmp32Bytes(Strip) : ImageBytes(Strip, "BMP");
    // Bytes 2 to 5 of a BMP file are its size. Writing 54 there, the 14 bytes of the file header
    // and 40 of the info header, means a reader cannot find the end of the pixels from that field.
    // The mask's bitmap keeps its true size.
    qToLittleEndian<uint32_t>(54, Image.data() + 2);
    S += Image;
    if (Mask) S += ImageBytes(*Mask, "BMP");
    // More bytes follow the last bitmap, and the read has to succeed in spite of them.
    S += QByteArray(22, '\0');
    return S;
}

QColor ColorOf(int I) {
    return QColor::fromHsv(I * 60, 255, 255);
}

// Rows of letters as a picture: '.' clear, 'K' black, 'W' white, 'R' red.
QImage Letters(const QStringList& Rows) {
    // The first row sets the width, so the rows must be equally long. A letter other than K, W or
    // R gives a clear pixel, as '.' does.
    QImage I(int(Rows[0].size()), int(Rows.size()), QImage::Format_ARGB32);
    for (int Y = 0; Y < I.height(); ++Y)
        for (int X = 0; X < I.width(); ++X) {
            const char C = Rows[Y][X].toLatin1();
            I.setPixel(X, Y,
                       C == 'K'   ? qRgb(0, 0, 0)
                       : C == 'W' ? qRgb(255, 255, 255)
                       : C == 'R' ? qRgb(255, 0, 0)
                                  : qRgba(0, 0, 0, 0));
        }
    return I;
}

// A picture doubled as pixel art is: corners between two neighbours of one colour take it, so
// a slope stays a slope; a lone pixel, a straight edge and the picture's border stay square.
TEST(DoublePicture, SmoothsSlopesAndKeepsEdges) {
    // In the slope, the clear pixel at column 0, row 1 has black above it and black to its right,
    // so the upper right of its four new pixels turns black: row 2 of the output reads ".KKK..".
    // In the square, the black pixel at column 1, row 1 has clear to its right and below, so its
    // lower right corner is cleared and row 3 reads "KKK...".
    const struct {
        const char* Name;
        QStringList In, Out;
    } Cases[] = {
        {"slope",
         {"K..", ".K.", "..K"},
         {"KK....", "K.K...", ".KKK..", "..KKK.", "...K.K", "....KK"}},
        {"lone pixel",
         {"...", ".R.", "..."},
         {"......", "......", "..RR..", "..RR..", "......", "......"}},
        {"straight edge", {"KK", "WW"}, {"KKKK", "KKKK", "WWWW", "WWWW"}},
        {"corner of a square",
         {"KK.", "KK.", "..."},
         {"KKKK..", "KKKK..", "KKKK..", "KKK...", "......", "......"}},
    };
    for (const auto& C : Cases) {
        const QImage Out = DoublePicture(Letters(C.In));
        // A ratio of 2 keeps the picture's size on screen: it has twice the pixels in each
        // direction, not twice the extent.
        EXPECT_EQ(Out.devicePixelRatio(), 2.0) << C.Name;
        QImage Expected = Letters(C.Out);
        Expected.setDevicePixelRatio(2);
        EXPECT_EQ(Out, Expected) << C.Name;
    }
    EXPECT_TRUE(DoublePicture(QImage()).isNull());
}

// A list gives a screen of double pictures the image drawn at twice the size where it has one,
// else the image doubled; smaller scales get the image itself.
TEST_F(Controls, ImageListGivesEachScaleItsPicture) {
    TImageList List(nullptr);
    List.SetWidth(3);
    List.SetHeight(3);
    const QImage Small = Letters({"K..", ".K.", "..K"});
    List.Add(Small);
    List.Add(Small);
    // Drawn in the mask colour but for one red pixel. At (2, 1) the doubled slope is black and the
    // small image clear, so that one pixel tells which of the three pictures came back.
    QImage Drawn(6, 6, QImage::Format_ARGB32);
    Drawn.fill(qRgb(255, 0, 255));
    Drawn.setPixel(2, 1, qRgb(255, 0, 0));
    List.SetDoubleImage(1, Drawn, clFuchsia);
    List.SetDoubleImage(0, QImage(4, 4, QImage::Format_ARGB32), clFuchsia); // refused: not 6 x 6
    const QRgb Clear = qRgba(0, 0, 0, 0), Black = qRgb(0, 0, 0), Red = qRgb(255, 0, 0);
    // The change from the image to a picture of twice the size lies between 1.25 and 1.5. Image 0
    // has no drawn picture, as the one of 4 x 4 was refused, so it shows the doubled slope; image
    // 1 shows its red pixel at 2.0 but its small picture at 1.0.
    const struct {
        int Index;
        qreal Ratio;
        QSize Size;
        QRgb At21;
    } Cases[] = {
        {0, 1.0, {3, 3}, Clear}, {0, 1.25, {3, 3}, Clear},
        {0, 1.5, {6, 6}, Black}, // doubled: the slope's step filled
        {1, 2.0, {6, 6}, Red},   {1, 1.0, {3, 3}, Clear},
    };
    for (const auto& C : Cases) {
        const QImage I = List.GetImage(C.Index, C.Ratio);
        EXPECT_EQ(I.size(), C.Size) << C.Index << " at " << C.Ratio;
        EXPECT_EQ(I.pixel(2, 1), C.At21) << C.Index << " at " << C.Ratio;
    }
    // The drawn picture's corner is in the mask colour, so it is clear here, where the doubled
    // slope would be black.
    EXPECT_EQ(qAlpha(List.GetImage(1, 2.0).pixel(0, 0)), 0) << "the mask colour is clear";
    List.Clear();
    List.Add(Small);
    EXPECT_EQ(List.GetImage(0, 2.0).pixel(2, 1), Black) << "no drawn picture after Clear";
}

// Images from a source are drawn when first wanted, each scale once, masked as added ones are;
// one the source cannot draw is blank, and a null picture at twice the size leaves the image
// doubled.
TEST_F(Controls, ImageListDrawsImagesFromItsSourceWhenFirstWanted) {
    TImageList List(nullptr);
    List.SetWidth(3);
    List.SetHeight(3);
    // This image takes index 0, so the three from the source are images 1 to 3, and those are the
    // numbers the source is asked for.
    List.Add(Letters({"K..", "...", "..."}));
    // Records each call to the source as index and scale, so both the number of calls and their
    // order can be checked.
    std::vector<std::pair<int, int>> Asked;
    List.AddFromSource(
        3,
        [&Asked](int Index, int Scale) -> QImage {
            Asked.emplace_back(Index, Scale);
            // Image 2 cannot be drawn at any scale. Image 3, below, fails only at twice the size,
            // which makes the list fall back on the picture of scale 1.
            if (Index == 2) return {};
            QImage I(3 * Scale, 3 * Scale, QImage::Format_RGB32);
            I.fill(qRgb(255, 0, 255));
            I.setPixel(0, 0, qRgb(0, 0, 255));
            if (Index == 3 && Scale == 2) return {};
            return I;
        },
        clFuchsia);
    ASSERT_EQ(List.Count(), 4);
    EXPECT_TRUE(Asked.empty()) << "nothing is drawn before it is wanted";
    const QRgb Clear = qRgba(0, 0, 0, 0), Blue = qRgb(0, 0, 255), Black = qRgb(0, 0, 0);
    const struct {
        int Index;
        qreal Ratio;
        QSize Size;
        QRgb At00, At11;
        // The whole record after the row's call, not only what the row adds. The second row
        // repeats the first and adds nothing, so the picture was kept. Image 3 at 2.0 adds {3, 2},
        // which gives nothing, and then {3, 1}, which is doubled. Image 0 adds nothing, since it
        // does not come from the source.
        std::vector<std::pair<int, int>> AskedSoFar;
    } Cases[] = {
        {1, 1.0, {3, 3}, Blue, Clear, {{1, 1}}},
        {1, 1.0, {3, 3}, Blue, Clear, {{1, 1}}}, // drawn once
        {1, 2.0, {6, 6}, Blue, Clear, {{1, 1}, {1, 2}}},
        {2, 1.0, {3, 3}, Clear, Clear, {{1, 1}, {1, 2}, {2, 1}}},                // blank
        {3, 2.0, {6, 6}, Blue, Clear, {{1, 1}, {1, 2}, {2, 1}, {3, 2}, {3, 1}}}, // doubled
        {0, 2.0, {6, 6}, Black, Clear, {{1, 1}, {1, 2}, {2, 1}, {3, 2}, {3, 1}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Index << " at " << C.Ratio);
        const QImage I = List.GetImage(C.Index, C.Ratio);
        EXPECT_EQ(I.size(), C.Size);
        EXPECT_EQ(I.pixel(0, 0), C.At00);
        // Clear in each row, for different reasons: in the source's pictures (1, 1) has the mask
        // colour, and in a doubled one it is the inner corner of a lone pixel at the picture's
        // corner, which takes the clear colour of the neighbours to its right and below.
        EXPECT_EQ(I.pixel(1, 1), C.At11);
        EXPECT_EQ(Asked, C.AskedSoFar);
    }
    List.Clear();
    List.Add(Letters({"K..", "...", "..."}));
    EXPECT_EQ(List.GetImage(0).pixel(0, 0), Black) << "the source goes with Clear";
    // Image 0 is once more an added one, so asking for it brings no sixth call.
    EXPECT_EQ(Asked.size(), 5u);
}

// A menu's pictures, from its image list or an item's bitmap, show as the glyphs do: at their
// own size on a screen of 1x, from the picture of twice the size on one of double pictures.
TEST_F(Controls, MenuPicturesShowDoubledOnScreensOfDoublePictures) {
    TImageList List(nullptr);
    List.SetWidth(3);
    List.SetHeight(3);
    const QImage Slope = Letters({"K..", ".K.", "..K"});
    List.Add(Slope);
    TPopupMenu Menu(nullptr);
    Menu.SetImages(&List);
    auto* FromList = new TMenuItem(&Menu);
    Menu.Items()->Add(FromList);
    // The item is in the menu before it gets its index, so the picture has to reach an entry that
    // already exists.
    FromList->SetImageIndex(0);
    auto* FromBitmap = new TMenuItem(&Menu);
    Menu.Items()->Add(FromBitmap);
    FromBitmap->Bitmap()->SetImage(Slope);
    const struct {
        const char* Item;
        TMenuItem* Of;
        qreal Ratio;
        QImage Shown;
    } Cases[] = {
        {"list", FromList, 1.0, List.GetImage(0)},
        {"list", FromList, 2.0, List.GetImage(0, 2.0)},
        {"bitmap", FromBitmap, 1.0, Slope},
        {"bitmap", FromBitmap, 2.0, DoublePicture(Slope)},
    };
    for (const auto& C : Cases) {
        // The size asked for is the one on screen, 3 x 3; at a ratio of 2 that has to come back as
        // 6 x 6 pixels. Both sides are turned into ARGB32 because a pixmap may hold its pixels in
        // another format.
        const QImage Got = C.Of->Action()
                               ->icon()
                               .pixmap(QSize(3, 3), C.Ratio)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
        const QImage Want = C.Shown.convertToFormat(QImage::Format_ARGB32);
        // The sizes must agree before the loops below read both images by the same coordinates.
        ASSERT_EQ(Got.size(), Want.size()) << C.Item << " at " << C.Ratio;
        for (int Y = 0; Y < Want.height(); ++Y)
            for (int X = 0; X < Want.width(); ++X)
                ASSERT_EQ(Got.pixel(X, Y), Want.pixel(X, Y))
                    << C.Item << " at " << C.Ratio << ": " << X << "," << Y;
    }
}

TEST_F(Controls, ImageListStreamGivesEachImageWithItsMask) {
    // Five images in a strip four wide make a second row, which is why the strip is 2 * H high.
    // Image 4 lies at X0 = 0, Y0 = 16, so a reader that only walks the first row gets it wrong.
    const int W = 16, H = 16, Count = 5;
    QImage Strip(4 * W, 2 * H, QImage::Format_RGB32);
    QImage Mask(4 * W, 2 * H, QImage::Format_Mono);
    Mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Index 0, black, means opaque and index 1, white, means transparent.
    Mask.fill(0);
    for (int I = 0; I < Count; ++I) {
        const int X0 = (I % 4) * W, Y0 = (I / 4) * H;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                Strip.setPixel(X0 + X, Y0 + Y, ColorOf(I).rgb());
        Mask.setPixel(X0, Y0, 1); // each image's top-left pixel is transparent
    }
    const QByteArray Stream = ImageListStream(Strip, &Mask, Count, W, H);

    ReadTextTemplate("object F: TForm\n  object Images: TImageList\n    Bitmap = {" + Hex(Stream) +
                         "}\n  end\nend\n",
                     Form);
    auto* List = Find<TImageList>(Form, "Images");
    ASSERT_EQ(List->Count(), Count);
    for (int I = 0; I < Count; ++I) {
        const QImage Img = List->GetImage(I);
        ASSERT_EQ(Img.size(), QSize(W, H));
        EXPECT_EQ(qAlpha(Img.pixel(0, 0)), 0) << I;
        // Pixel (5, 7) is away from the masked corner, and its colour differs from image to image,
        // so images in the wrong order would show.
        EXPECT_EQ(QColor(Img.pixel(5, 7)).rgb(), ColorOf(I).rgb()) << I;
    }

    // 32-bit images keep their alpha; the size comes from the stream.
    QImage Alpha(4 * 8, 8, QImage::Format_ARGB32);
    Alpha.fill(qRgba(0, 0, 255, 128));
    // The sizes passed in, 16 x 16, differ from the 8 x 8 in the header on purpose: the header's
    // must win. No mask is written, so the alpha of 128 can only come from the strip itself.
    const TImageListData D = ReadImageListStream(ImageListStream(Alpha, nullptr, 2, 8, 8), 16, 16);
    EXPECT_EQ(D.Width, 8);
    ASSERT_EQ(D.Images.size(), 2);
    EXPECT_EQ(qAlpha(D.Images[1].pixel(3, 3)), 128);
}

TEST_F(Controls, DamagedImageListStreamsFailTheRead) {
    QImage Strip(64, 16, QImage::Format_RGB32);
    Strip.fill(Qt::red);
    const QByteArray Good = ImageListStream(Strip, nullptr, 4, 16, 16);
    // A cut at 20 ends inside the 28-byte header, and one at 28 + 54 + 100 leaves both bitmap
    // headers whole but only 100 bytes of pixels. Offset 10 is the image width, and offset 28
    // holds the letters that begin a BMP file. The last case lacks the letters "IL" and has
    // FFFFFFFF, -1, as its second number.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"cut in the header", Good.left(20)},
        {"cut in the pixels", Good.left(28 + 54 + 100)},
        {"zero image width", QByteArray(Good).replace(10, 2, QByteArray(2, '\0'))},
        {"not a bitmap", QByteArray(Good).replace(28, 2, "XX")},
        {"old form with a negative count", QByteArray::fromHex("10000000FFFFFFFF")},
    };
    for (const auto& C : Cases)
        EXPECT_THROW(ReadImageListStream(C.Bytes, 16, 16), EReadError) << C.Name;
    // The undamaged stream reads well, so each failure above comes from the damage and not from
    // the stream it was made from.
    EXPECT_EQ(ReadImageListStream(Good, 16, 16).Images.size(), 4);
}

// One node record of "Items.Data": size, five numbers, child count, text.
void PutNode(QByteArray& S, const QByteArray& Text, int Image, int Children) {
    // The size leaves out its own four bytes: six 32-bit numbers make 24, the length byte one
    // more, then the text. "First" gives 25 + 5 = 30.
    PutI32(S, 25 + int(Text.size()));
    PutI32(S, Image);
    // The selected image is one more than the image, so a reader that mixes up the two fields is
    // found out.
    PutI32(S, Image + 1);
    PutI32(S, -1);
    PutI32(S, -1);
    PutI32(S, 0);
    PutI32(S, Children);
    // The length is a single byte, so Text may have at most 255 bytes.
    S.append(char(Text.size()));
    S += Text;
}

TEST_F(Controls, TreeNodeStreamBuildsTheNodes) {
    QByteArray S;
    // The number of roots comes first. Each record is followed by those of its children before the
    // next sibling, so the five records make First with two children, Grandchild under the second
    // of them, and then Last.
    PutI32(S, 2);
    PutNode(S, "First", 1, 2);
    PutNode(S, "Child \xE9", 3, 0);
    PutNode(S, "Second child", 5, 1);
    PutNode(S, "Grandchild", 7, 0);
    PutNode(S, "Last", 9, 0);
    ReadTextTemplate("object F: TForm\n  object Tree: TTreeView\n    Items.Data = {" + Hex(S) +
                         "}\n  end\nend\n",
                     Form);
    auto* Tree = Find<TTreeView>(Form, "Tree");
    TTreeNodes* Items = Tree->Items();
    ASSERT_EQ(Items->Count(), 5);
    ASSERT_EQ(Items->RootCount(), 2);
    TTreeNode* First = Items->Root(0);
    ASSERT_EQ(First->Count(), 2);
    EXPECT_EQ(First->Item(0)->Text(), QStringLiteral("Child \u00E9")); // windows-1252
    EXPECT_EQ(First->Item(1)->Item(0)->Text(), QStringLiteral("Grandchild"));
    EXPECT_EQ(First->Item(1)->ImageIndex(), 5);
    EXPECT_EQ(First->Item(1)->SelectedIndex(), 6);
    EXPECT_EQ(Items->Root(1)->Text(), QStringLiteral("Last"));
    // The same tree has to stand in the Qt widget, not only in the nodes.
    EXPECT_EQ(Tree->TreeWidget()->topLevelItemCount(), 2);
    EXPECT_EQ(Tree->TreeWidget()->topLevelItem(0)->child(1)->child(0)->text(0),
              QStringLiteral("Grandchild"));
    EXPECT_EQ(Items->Item(4), Items->Root(1)); // tree order

    // The Unicode forms: version 1 and version 3 (with the expanded image and enabled flag).
    for (int Version : {1, 3}) {
        QByteArray U;
        // Unlike the older form, this one begins with a version byte, ahead of the number of
        // roots.
        U.append(char(Version));
        PutI32(U, 1);
        const QString Text = QStringLiteral("\u0416ук");
        // Version 1 has six numbers and a length byte, 24 + 1 = 25; version 3 has seven numbers, a
        // flag and a length byte, 28 + 1 + 1 = 30. Each of the three characters takes two bytes,
        // so the sizes are 31 and 36.
        PutI32(U, (Version == 3 ? 30 : 25) + 2 * int(Text.size()));
        // The first number is the image index, 4; the others are 0, which also makes the number of
        // children 0.
        for (int I = 0; I < (Version == 3 ? 7 : 6); ++I)
            PutI32(U, I == 0 ? 4 : 0);
        if (Version == 3) U.append('\1');
        // Counts characters, 3 here, and not the 6 bytes that follow.
        U.append(char(Text.size()));
        for (QChar C : Text)
            PutU16(U, C.unicode());
        const auto Nodes = ReadTreeNodeStream(U, true, {});
        ASSERT_EQ(Nodes.size(), 1u) << Version;
        EXPECT_EQ(Nodes[0].Text, Text);
        EXPECT_EQ(Nodes[0].ImageIndex, 4);
    }
}

// Places among siblings are kept by each change, so walks and sibling steps must agree with the
// lists after inserts at the front and in the middle, deletions and a sort.
TEST_F(Controls, TreeNodesKeepTheirPlacesThroughChanges) {
    TTreeView Tree(&Form);
    TTreeNodes* Items = Tree.Items();
    // The roots grow as b d, then a b d, a b c d, and with f at the end. Root(4) is then f, so e
    // goes in before it, and deleting d leaves a b c e f. B keeps its two children throughout.
    TTreeNode* B = Items->Add(nullptr, "b");
    TTreeNode* D = Items->Add(nullptr, "d");
    Items->AddFirst(nullptr, "a");
    Items->Insert(D, "c");
    Items->AddChild(B, "b2");
    Items->AddChildFirst(B, "b1");
    Items->Add(nullptr, "f");
    Items->Insert(Items->Root(4), "e");
    Items->Delete(D);
    // Walks the tree twice. The first part goes forward through GetNext, children after their
    // parent, with each node's Index; the second goes back from the last root through
    // GetPrevSibling and is put together in front, so it reads in the same direction. A stale
    // place makes the parts disagree.
    auto Walk = [&] {
        QStringList Order;
        for (TTreeNode* N = Items->GetFirstNode(); N; N = N->GetNext())
            Order << N->Text() + "@" + QString::number(N->Index());
        QStringList Back;
        for (TTreeNode* N = Items->Root(Items->RootCount() - 1); N; N = N->GetPrevSibling())
            Back.prepend(N->Text());
        return Order.join(' ') + " | " + Back.join(' ');
    };
    EXPECT_EQ(Walk(), QStringLiteral("a@0 b@1 b1@0 b2@1 c@2 e@3 f@4 | a b c e f"));
    // A null parent sorts the roots only: b1 and b2 keep their order, although this comparison
    // would turn them round.
    Items->SortChildren(
        nullptr, [](const TTreeNode* L, const TTreeNode* R) { return L->Text() > R->Text(); });
    EXPECT_EQ(Walk(), QStringLiteral("f@0 e@1 c@2 b@3 b1@0 b2@1 a@4 | f e c b a"));
    EXPECT_EQ(B->GetNextSibling()->Text(), QStringLiteral("a"));
}

// Roots added while the nodes update are held back from the widget, and with child items made
// later, so are the items of children; whatever needs their items on the way (choosing, opening,
// marking, deleting, inserting before them, sorting, clearing) must find them there, and the
// widget ends with the nodes' tree, once every item is made.
TEST_F(Controls, TreeNodesChangedWhileUpdatingReachTheWidget) {
    TTreeView Tree(&Form);
    TTreeNodes* Items = Tree.Items();
    QTreeWidget* W = Tree.TreeWidget();
    // Writes the widget's items from top to bottom: a space before an item that has a parent, +
    // after an open one and * after a selected one. "a, a1,b+, b1*,c" is b opened with b1 chosen.
    const auto WidgetOrder = [W] {
        QStringList Order;
        for (QTreeWidgetItemIterator I(W); *I; ++I)
            Order << QString((*I)->parent() ? " " : "") + (*I)->text(0) +
                         ((*I)->isExpanded() ? "+" : "") + ((*I)->isSelected() ? "*" : "");
        return Order.join(',');
    };
    // Change runs between BeginUpdate and EndUpdate, on a, b and c with a1 and b1 beneath the
    // first two. Order is what WidgetOrder has to give afterwards, and Current the text of the
    // selected node, empty for none. Choosing b1 also opens its parent, hence the b+ in that case.
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        QString Order, Current;
    } Cases[] = {
        {"only adding", [] {}, "a, a1,b, b1,c", ""},
        {"choosing a child", [&] { Tree.SetSelected(Items->Root(1)->Item(0)); }, "a, a1,b+, b1*,c",
         "b1"},
        {"opening and marking",
         [&] {
             Items->Root(0)->Expand();
             // Marks the Qt item directly, so c is selected in the widget without having been
             // chosen through the tree; the case expects no selected node.
             Items->Root(2)->Item()->setSelected(true);
             Items->Add(nullptr, "d");
         },
         "a+, a1,b, b1,c*,d", ""},
        {"renaming", [&] { Items->Root(2)->SetText("c2"); }, "a, a1,b, b1,c2", ""},
        {"deleting a root", [&] { Items->Delete(Items->Root(1)); }, "a, a1,c", ""},
        {"inserting before them",
         [&] {
             // The roots become 0, a, b, c, so Root(2) is b and "ab" goes in before it.
             Items->AddFirst(nullptr, "0");
             Items->Insert(Items->Root(2), "ab");
             Items->Add(nullptr, "d");
         },
         "0,a, a1,ab,b, b1,c,d", ""},
        {"sorting",
         [&] {
             Items->SortChildren(nullptr, [](const TTreeNode* L, const TTreeNode* R) {
                 return L->Text() > R->Text();
             });
         },
         "c,b, b1,a, a1", ""},
        {"clearing and adding again",
         [&] {
             Items->Clear();
             Items->AddChild(Items->Add(nullptr, "x"), "x1");
         },
         "x, x1", ""},
    };
    for (const bool Later : {false, true})
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.Name + QString(Later ? " with child items later" : "").toStdString());
            // Set before the nodes are made, and Clear comes before BeginUpdate, so that each case
            // starts from an empty widget and the update holds only its own nodes.
            Items->SetChildItemsLater(Later);
            Items->Clear();
            Items->BeginUpdate();
            Items->AddChild(Items->Add(nullptr, "a"), "a1");
            Items->AddChild(Items->Add(nullptr, "b"), "b1");
            Items->Add(nullptr, "c");
            C.Change();
            Items->EndUpdate();
            // Asks for the item of each node and checks that it leads back to the node. It comes
            // before WidgetOrder, because with child items made later the widget need not have
            // them until they are asked for.
            for (TTreeNode* N = Items->GetFirstNode(); N; N = N->GetNext())
                EXPECT_EQ(Items->NodeOf(N->Item()), N);
            EXPECT_EQ(WidgetOrder(), C.Order);
            EXPECT_EQ(Tree.Selected() ? Tree.Selected()->Text() : QString(), C.Current);
        }
}

TEST_F(Controls, DamagedTreeNodeStreamsFailTheRead) {
    QByteArray Good;
    PutI32(Good, 1);
    PutNode(Good, "Only", 0, 0);
    // Claims a million children and has no bytes after the record. The count has to be held
    // against what is left before anything is made from it.
    QByteArray ManyChildren;
    PutI32(ManyChildren, 1);
    PutNode(ManyChildren, "Parent", 0, 1000000);
    // The counts in this stream agree: 1200 nodes with one child each and a leaf at the end. Only
    // its depth can be the ground for refusing it.
    QByteArray Deep;
    PutI32(Deep, 1);
    for (int I = 0; I < 1200; ++I)
        PutNode(Deep, "d", 0, 1);
    PutNode(Deep, "end", 0, 0);
    // The cut leaves "On" of a text that claims four bytes. FFFFFF7F is 2147483647 roots with
    // nothing behind it. Offset 4 is the size in the first record, and 5 is less than the 25 bytes
    // a record needs without its text.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"cut in a record", Good.left(Good.size() - 2)},
        {"more roots than bytes", QByteArray::fromHex("FFFFFF7F")},
        {"more children than bytes", ManyChildren},
        {"size smaller than the record",
         QByteArray(Good).replace(4, 4, QByteArray::fromHex("05000000"))},
        {"nested without end", Deep},
    };
    for (const auto& C : Cases)
        EXPECT_THROW(ReadTreeNodeStream(C.Bytes, false, {}), EReadError) << C.Name;
    // Version 9 with no roots: apart from its version this would be an empty tree, so it is the
    // version that is refused. The length is passed because the bytes contain zeros.
    EXPECT_THROW(ReadTreeNodeStream(QByteArray("\x09\0\0\0\0", 5), true, {}), EReadError);
    EXPECT_EQ(ReadTreeNodeStream(Good, false, {}).size(), 1u);
}

// One drag of a splitter whose neighbour starts at a size of 100 in a client area of 400 x 400.
// Align, Style and Snap go into the template as they stand, so they must be spelled as a template
// spells them.
struct TSplitCase {
    // Becomes part of the test's name, for which gtest takes only letters, digits and underscores.
    const char* Name;
    const char* Align; // of the splitter and its neighbour
    const char* Style;
    const char* Snap;
    int Drag;     // pixels along the splitter's axis
    int Expected; // the neighbour's size afterwards
};

// Takes the form and the registered classes from Controls and the case from gtest's parameter
// interface.
class SplitterDrag : public Controls, public ::testing::WithParamInterface<TSplitCase> {};

TEST_P(SplitterDrag, ResizesTheNeighbour) {
    const TSplitCase& C = GetParam();
    const bool Vertical = QByteArray(C.Align) == "alTop" || QByteArray(C.Align) == "alBottom";
    const QByteArray Size = Vertical ? "Height" : "Width";
    ReadTextTemplate(QByteArray("object F: TForm\n  ClientWidth = 400\n  ClientHeight = 400\n"
                                "  object Side: TPanel\n    Align = ") +
                         C.Align + "\n    " + Size +
                         " = 100\n  end\n  object Split: TSplitter\n"
                         "    Align = " +
                         C.Align + "\n    " + Size + " = 3\n    ResizeStyle = " + C.Style +
                         "\n    AutoSnap = " + C.Snap +
                         "\n    MinSize = 30\n  end\n"
                         "  object Rest: TPanel\n    Align = alClient\n  end\nend\n",
                     Form);
    auto* Side = Find<TPanel>(Form, "Side");
    auto* Split = Find<TSplitter>(Form, "Split");
    // The splitter has to find the panel it resizes from the layout alone; no property in the
    // template names it.
    ASSERT_EQ(Split->FindControl(), Side);
    QWidget* W = Split->Widget();
    const QPoint From(1, 1);
    // A positive Drag means that the neighbour grows. For a neighbour at the right or the bottom
    // the mouse has to go left or up for that, so the sign is turned: 25 for alRight moves the
    // mouse by -25.
    const bool Grows = QByteArray(C.Align) == "alLeft" || QByteArray(C.Align) == "alTop";
    const int D = Grows ? C.Drag : -C.Drag;
    const QPoint To = Vertical ? QPoint(1, 1 + D) : QPoint(1 + D, 1);
    int Moved = 0;
    Split->FOnMoved = [&Moved](TObject*) { ++Moved; };
    QTest::mousePress(W, Qt::LeftButton, {}, From);
    // Made by hand because the event has to say that the left button is held, and QTest::mouseMove
    // has no argument for that. A move is caused by no button, hence NoButton beside LeftButton.
    QMouseEvent Move(QEvent::MouseMove, To, W->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(W, &Move);
    QTest::mouseRelease(W, Qt::LeftButton, {}, To);
    EXPECT_EQ(Vertical ? Side->Height() : Side->Width(), C.Expected);
    // Only whether the event came is checked, not how often.
    EXPECT_EQ(Moved > 0, C.Expected != 100);
    // The rest of the window follows the neighbour.
    auto* Rest = Find<TPanel>(Form, "Rest");
    // The panel with alClient takes what is left: with the neighbour at 140 and the splitter's 3
    // pixels it has 257.
    EXPECT_EQ((Vertical ? Rest->Height() : Rest->Width()) + C.Expected + 3, 400);
}

// From 100, a drag of -90 would leave 10, less than MinSize 30. With AutoSnap off the size stops
// at 30, with it on the neighbour shuts to 0. A drag of 500 would give 600 and is held at 367.
INSTANTIATE_TEST_SUITE_P(
    Controls, SplitterDrag,
    ::testing::Values(TSplitCase{"LeftGrows", "alLeft", "rsUpdate", "True", 40, 140},
                      TSplitCase{"LeftWithALine", "alLeft", "rsPattern", "True", 40, 140},
                      TSplitCase{"RightGrows", "alRight", "rsLine", "True", 25, 125},
                      TSplitCase{"TopShrinksToMinSize", "alTop", "rsUpdate", "False", -90, 30},
                      TSplitCase{"BottomSnapsShut", "alBottom", "rsUpdate", "True", -90, 0},
                      // The space beside the splitter keeps MinSize: 400 - 30 - 3.
                      TSplitCase{"LeftStopsBeforeTheEnd", "alLeft", "rsNone", "True", 500, 367}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Controls, SpeedButtonGlyphSplitsIntoItsStates) {
    // Four 10x10 glyphs side by side; the lower-left pixel's colour is transparent.
    QImage G(40, 10, QImage::Format_RGB32);
    // Magenta fills the strip, so the lower-left pixel has it too, and the margin left around each
    // square below becomes the transparent part.
    G.fill(Qt::magenta);
    // The order is that of the glyphs in the strip: up, disabled, down, and down for good in a
    // group.
    const QColor Colors[] = {Qt::red, Qt::gray, Qt::blue, Qt::green};
    for (int I = 0; I < 4; ++I)
        for (int Y = 2; Y < 8; ++Y)
            for (int X = 2; X < 8; ++X)
                G.setPixel(I * 10 + X, Y, Colors[I].rgb());
    QByteArray Data;
    const QByteArray File = ImageBytes(G, "BMP");
    // The property's data is the length of the file as a 32-bit number and then the BMP file
    // itself.
    PutI32(Data, int32_t(File.size()));
    Data += File;
    ReadTextTemplate("object F: TForm\n  object Sb: TSpeedButton\n    NumGlyphs = 4\n"
                     "    Glyph.Data = {" +
                         Hex(Data) + "}\n  end\nend\n",
                     Form);
    auto* Sb = Find<TSpeedButton>(Form, "Sb");
    const struct {
        TButtonState State;
        QColor Color;
    } Cases[] = {
        {bsUp, Qt::red}, {bsDisabled, Qt::gray}, {bsDown, Qt::blue}, {bsExclusive, Qt::green}};
    for (const auto& C : Cases) {
        const QImage I = Sb->GlyphImage(C.State);
        ASSERT_EQ(I.size(), QSize(10, 10));
        // Pixel (4, 4) lies in the coloured square, which covers 2 to 7 in each glyph; (0, 9) is
        // the transparent corner.
        EXPECT_EQ(QColor(I.pixel(4, 4)).rgb(), C.Color.rgb()) << int(C.State);
        EXPECT_EQ(qAlpha(I.pixel(0, 9)), 0);
    }
    // With one glyph, the down images are the up image.
    Sb->SetNumGlyphs(1);
    // With a count of 1 the strip is no longer divided: the single glyph is the whole picture, 40
    // pixels wide.
    EXPECT_EQ(Sb->GlyphImage(bsExclusive).width(), 40);
}

TEST_F(Controls, SpeedButtonLayoutPlacesGlyphAndCaption) {
    TSpeedButton B(nullptr);
    B.SetBounds(0, 0, 100, 30);
    QImage G(16, 16, QImage::Format_RGB32);
    G.fill(Qt::blue);
    B.Glyph()->SetImage(G);
    B.SetCaption(QStringLiteral("Go"));
    // The caption's width comes from the button's own font, so the expected places hold whichever
    // font is in use.
    const int TextW = QFontMetrics(B.Font()->ToQFont()).horizontalAdvance(QStringLiteral("Go"));
    QRect Glyph, Text;
    B.SetMargin(5);
    B.CalcLayout(Glyph, Text);
    EXPECT_EQ(Glyph.left(), 5);
    // Margin 5, glyph 16 and the default spacing of 4: the caption starts at 25.
    EXPECT_EQ(Text.left(), 5 + 16 + 4);
    B.SetLayout(blGlyphRight);
    B.CalcLayout(Glyph, Text);
    // The margin now counts from the right: 100 - 5 - 16 = 79. The caption ends 4 pixels before
    // that; the + 1 is there because QRect::right gives the last pixel inside, not the edge.
    EXPECT_EQ(Glyph.left(), 100 - 5 - 16);
    EXPECT_EQ(Text.right() + 1, Glyph.left() - 4);
    // Margin -1 centres glyph and caption together.
    B.SetLayout(blGlyphLeft);
    B.SetMargin(-1);
    B.CalcLayout(Glyph, Text);
    // Glyph, spacing and caption are centred as one block, and an odd pixel goes to the left. With
    // a caption 15 wide the block is 35, and (100 - 35 + 1) / 2 = 33.
    EXPECT_EQ(Glyph.left(), (100 - (16 + 4 + TextW) + 1) / 2);
    EXPECT_EQ(Glyph.top(), (30 - 16 + 1) / 2);
}

TEST_F(Controls, SpeedButtonsOfAGroupKeepOneDown) {
    ReadTextTemplate(R"(object F: TForm
  object A: TSpeedButton
    Down = True
    GroupIndex = 1
  end
  object B: TSpeedButton
    Left = 30
    GroupIndex = 1
  end
  object Plain: TSpeedButton
    Left = 60
    Down = True
  end
end
)",
                     Form);
    auto* A = Find<TSpeedButton>(Form, "A");
    auto* B = Find<TSpeedButton>(Form, "B");
    auto* Plain = Find<TSpeedButton>(Form, "Plain");
    // Down is read before GroupIndex, and holds; outside a group it does not.
    EXPECT_TRUE(A->Down());
    EXPECT_FALSE(Plain->Down());
    int Clicks = 0;
    B->FOnClick = [&Clicks](TObject*) { ++Clicks; };
    // The click puts B down and has to bring A up, since both are in group 1.
    QTest::mouseClick(B->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(B->Down());
    EXPECT_FALSE(A->Down());
    EXPECT_EQ(Clicks, 1);
    // Without AllowAllUp the down button stays down.
    QTest::mouseClick(B->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(B->Down());
    // The second click changed no state but still counts as a click.
    EXPECT_EQ(Clicks, 2);
    B->SetAllowAllUp(true);
    // AllowAllUp was set on B only; it holds for the group, so A has it too.
    EXPECT_TRUE(A->AllowAllUp());
    QTest::mouseClick(B->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(B->Down());
    // Outside a group a button never stays down; a release outside is no click.
    Plain->SetDown(true);
    EXPECT_FALSE(Plain->Down());
    QTest::mousePress(B->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(B->Widget(), Qt::LeftButton, {}, QPoint(50, 5));
    // Three clicks were completed on B. The press that was let go at x = 50 adds none.
    EXPECT_EQ(Clicks, 3);
}

// Tab reaches a speed button and Space or Return presses it as a click does, group state and
// all; a click leaves the focus where it was, and a disabled button is passed over.
TEST_F(Controls, SpeedButtonsTakeTheKeyboard) {
    ReadTextTemplate(R"(object F: TForm
  object E: TButton
    TabOrder = 0
  end
  object B: TSpeedButton
    Left = 130
    GroupIndex = 1
    AllowAllUp = True
  end
  object Off: TSpeedButton
    Left = 160
    Enabled = False
  end
  object Next: TSpeedButton
    Left = 190
  end
end
)",
                     Form);
    auto* E = Find<TButton>(Form, "E");
    auto* B = Find<TSpeedButton>(Form, "B");
    auto* Next = Find<TSpeedButton>(Form, "Next");
    // Keyboard focus needs an active window, so the form is shown and the test waits for it;
    // otherwise focusWidget could not be relied on.
    Form.Show();
    Form.Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.Widget()));
    E->Widget()->setFocus();
    int Clicks = 0;
    B->FOnClick = [&Clicks](TObject*) { ++Clicks; };
    QTest::mouseClick(B->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Clicks, 1);
    EXPECT_TRUE(B->Down());
    // The key presses below count on this: focus is still on the first button, so Tab has to lead
    // from there to B.
    EXPECT_EQ(QApplication::focusWidget(), E->Widget()) << "a click takes no focus";
    QTest::keyClick(E->Widget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), B->Widget());
    // Clicks and Down are running totals, starting from 1 click and down after the mouse click
    // above. Since AllowAllUp is set, each press turns the state over: Space gives 2 and up,
    // Return 3 and down, Enter on the keypad 4 and up. The letter A and Ctrl+Space change neither.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Clicks;
        bool Down;
    } Presses[] = {
        {Qt::Key_Space, Qt::NoModifier, 2, false},      {Qt::Key_Return, Qt::NoModifier, 3, true},
        {Qt::Key_Enter, Qt::KeypadModifier, 4, false},  {Qt::Key_A, Qt::NoModifier, 4, false},
        {Qt::Key_Space, Qt::ControlModifier, 4, false},
    };
    for (const auto& P : Presses) {
        QTest::keyClick(B->Widget(), P.Key, P.Mods);
        EXPECT_EQ(Clicks, P.Clicks) << P.Key;
        EXPECT_EQ(B->Down(), P.Down) << P.Key;
    }
    QTest::keyClick(B->Widget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Next->Widget()) << "the disabled button is passed over";
}

// A painted speed button is a button to a screen reader: named by its caption or hint, pressed
// as a click presses it, and checkable when it belongs to a group.
TEST_F(Controls, SpeedButtonsTellAScreenReaderTheirNameStateAndPress) {
    ReadTextTemplate(R"(object F: TForm
  object Hinted: TSpeedButton
    Hint = 'Back|Shows the page before'
  end
  object Captioned: TSpeedButton
    Left = 30
    Caption = '&Print && save'
    Hint = 'Print'
  end
  object Grouped: TSpeedButton
    Left = 60
    GroupIndex = 1
    Hint = 'Bold'
  end
  object Off: TSpeedButton
    Left = 90
    Enabled = False
    Hint = 'Never'
  end
end
)",
                     Form);
    // A hint's part before the | is the name when there is no caption. With both, the caption
    // wins, its & marks read as on a label. The disabled button can be asked to press but raises
    // no click.
    const struct {
        const char* Button;
        const char* Name;
        bool Checkable, CheckedAfterPress;
        int ClicksAfterPress;
    } Cases[] = {
        {"Hinted", "Back", false, false, 1},
        {"Captioned", "Print & save", false, false, 1},
        {"Grouped", "Bold", true, true, 1},
        {"Off", "Never", false, false, 0},
    };
    for (const auto& C : Cases) {
        auto* B = Find<TSpeedButton>(Form, C.Button);
        // Find only records a failure, so the test stops here before it uses a null pointer.
        ASSERT_NE(B, nullptr);
        int Clicks = 0;
        B->FOnClick = [&Clicks](TObject*) { ++Clicks; };
        QAccessibleInterface* I = QAccessible::queryAccessibleInterface(B->Widget());
        ASSERT_NE(I, nullptr) << C.Button;
        EXPECT_EQ(I->role(), QAccessible::Button) << C.Button;
        EXPECT_EQ(I->text(QAccessible::Name), C.Name);
        EXPECT_EQ(bool(I->state().checkable), C.Checkable) << C.Button;
        EXPECT_FALSE(I->state().checked) << C.Button;
        QAccessibleActionInterface* Actions = I->actionInterface();
        ASSERT_NE(Actions, nullptr) << C.Button;
        ASSERT_TRUE(Actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << C.Button;
        // Goes by the interface a screen reader uses and not by the mouse. It has to raise OnClick
        // and change the group's state just as a click would.
        Actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(Clicks, C.ClicksAfterPress) << C.Button;
        // The state is asked for anew after the press, and the interface and the control have to
        // agree on it.
        EXPECT_EQ(bool(I->state().checked), C.CheckedAfterPress) << C.Button;
        EXPECT_EQ(B->Down(), C.CheckedAfterPress) << C.Button;
    }
}

TEST_F(Controls, MainMenuBuildsTheMenuBar) {
    // "Menu = Main" comes before the object it names, so the reference can only be tied once Main
    // has been read.
    ReadTextTemplate(R"(object F: TForm
  Menu = Main
  object Main: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object Open1: TMenuItem
        Caption = '&Open'
        ShortCut = 16463
      end
      object Sep1: TMenuItem
        Caption = '-'
      end
      object Big1: TMenuItem
        Caption = 'Big'
        RadioItem = True
        Checked = True
        GroupIndex = 2
      end
      object Small1: TMenuItem
        Caption = 'Small'
        RadioItem = True
        GroupIndex = 2
        AutoCheck = True
      end
      object Hidden1: TMenuItem
        Caption = 'Hidden'
        Visible = False
        Enabled = False
      end
    end
    object Help1: TMenuItem
      Caption = 'Help'
    end
  end
end
)",
                     Form);
    auto* Main = Find<TMainMenu>(Form, "Main");
    auto* Bar = qobject_cast<QMenuBar*>(Main->MenuBarWidget());
    ASSERT_NE(Bar, nullptr);
    ASSERT_EQ(Bar->actions().size(), 2);
    QAction* FileAction = Bar->actions()[0];
    EXPECT_EQ(FileAction->text(), QStringLiteral("&File"));
    ASSERT_NE(FileAction->menu(), nullptr);
    const QList<QAction*> Items = FileAction->menu()->actions();
    // The hidden item counts: it has an entry that is not visible, rather than none.
    ASSERT_EQ(Items.size(), 5);
    // 16463 is 0x404F: 0x4000 for Ctrl and 0x4F for the letter O.
    EXPECT_EQ(Items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_TRUE(Items[1]->isSeparator());
    EXPECT_TRUE(Items[2]->isChecked());
    EXPECT_FALSE(Items[4]->isVisible());
    EXPECT_FALSE(Items[4]->isEnabled());
    EXPECT_EQ(Bar->actions()[1]->menu(), nullptr);

    auto* Big = Find<TMenuItem>(Form, "Big1");
    auto* Small = Find<TMenuItem>(Form, "Small1");
    int Clicks = 0;
    Small->FOnClick = [&Clicks](TObject*) { ++Clicks; };
    // Small has AutoCheck, so triggering it marks it and takes the mark from Big, which is a radio
    // item of the same group. The items and their entries in the Qt menu have to agree on both
    // changes.
    Items[3]->trigger();
    EXPECT_EQ(Clicks, 1);
    EXPECT_TRUE(Small->Checked());
    EXPECT_FALSE(Big->Checked());
    EXPECT_FALSE(Items[2]->isChecked());
    EXPECT_TRUE(Items[3]->isChecked());
    // Without AutoCheck the handler decides the mark.
    Items[2]->trigger();
    EXPECT_FALSE(Big->Checked());
    // Qt turns a checkable entry over by itself when it is triggered, so the entry is looked at as
    // well as the item: without AutoCheck that change must not remain.
    EXPECT_FALSE(Items[2]->isChecked());

    // Removing an item takes its entry out of the menu.
    delete Find<TMenuItem>(Form, "Sep1");
    // Read anew from the menu, because Items is a copy taken earlier and still lists the entry
    // that has gone. Five entries less one leave four, the hidden one among them.
    EXPECT_EQ(FileAction->menu()->actions().size(), 4);
}

TEST_F(Controls, TheMenuBarFollowsTheFormsFont) {
    // A designer's font on the form makes the menu items taller than the bar measured before
    // it: none of them may end up behind the extension button.
    ReadTextTemplate(R"(object F: TForm
  Left = 10
  Top = 10
  Width = 640
  Height = 400
  Font.Height = -16
  Font.Name = 'MS Sans Serif'
  Menu = Main
  PixelsPerInch = 96
  TextHeight = 20
  object Main: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
    end
    object Edit1: TMenuItem
      Caption = '&Edit'
    end
    object View1: TMenuItem
      Caption = '&View'
    end
    object Help1: TMenuItem
      Caption = '&Help'
    end
  end
end
)",
                     Form);
    Form.Show();
    auto* Bar = qobject_cast<QMenuBar*>(Find<TMainMenu>(Form, "Main")->MenuBarWidget());
    ASSERT_NE(Bar, nullptr);
    // One larger and one smaller font after the template's own, so the bar has to follow both
    // ways.
    for (const int Height : {-16, -24, -11}) {
        SCOPED_TRACE(Height);
        Form.Font()->SetHeight(Height);
        // Lets the layout requests that the new font has queued run before any geometry is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(Bar->actions().size(), 4);
        for (QAction* A : Bar->actions()) {
            const QRect R = Bar->actionGeometry(A);
            EXPECT_FALSE(R.isEmpty()) << A->text().toStdString();
            EXPECT_TRUE(Bar->rect().contains(R)) << A->text().toStdString();
        }
        // QMenuBar gives its extension button this object name; Qt shows it when entries do not
        // fit in the bar.
        auto* More = Bar->findChild<QToolButton*>("qt_menubar_ext_button");
        ASSERT_NE(More, nullptr);
        EXPECT_FALSE(More->isVisible());
        EXPECT_GE(Bar->height(), Bar->sizeHint().height());
        // The client area is what the bar leaves of the form, so it has to change as the bar's
        // height does.
        EXPECT_EQ(Form.ClientHeight(), Form.Height() - Bar->height());
    }
}

// The fonts an edit's widget is given while a template is read: each one lays its text out
// again, so the page viewer's find edit, on a panel of a form, should see only the fonts the
// template gives them.
class TFontChanges : public QObject {
public:
    // A filter on the application sees the events of widgets that do not exist yet, such as the
    // edit the template is about to create. It is taken off again in the destructor.
    TFontChanges() { qApp->installEventFilter(this); }
    ~TFontChanges() override { qApp->removeEventFilter(this); }
    // Pixel sizes in the order in which they were given, repeats included.
    std::vector<int> Sizes;

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override {
        // The event arrives after the widget has its new font, so font() already gives the new
        // size.
        if (Event->type() == QEvent::FontChange && qobject_cast<QLineEdit*>(Object))
            Sizes.push_back(static_cast<QWidget*>(Object)->font().pixelSize());
        // False lets the event go on to its widget; the filter only watches.
        return false;
    }
};

TEST_F(Controls, ChildrenJoinWithTheFontTheTemplateGaveTheirParent) {
    struct TCase {
        const char* Name;
        const char* PanelFont; // the panel's own font lines, or none
        int Size;
    };
    const TCase Cases[] = {
        {"the form's font, through the panel", "    ParentFont = True\n", 17},
        {"the panel's own font", "    Font.Height = -19\n    ParentFont = False\n", 19},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The watcher is made before the template is read, so it sees the edit's first font too,
        // and being declared last it is gone before the window is.
        TForm Window(nullptr);
        TFontChanges Changes;
        ReadTextTemplate(QByteArray("object F: TForm\n  Font.Height = -17\n  Font.Name = 'Arial'\n"
                                    "  object P: TQBPanel\n") +
                             C.PanelFont +
                             "    object V: TFrameViewer\n      Left = 2\n    end\n  end\nend\n",
                         Window);
        auto* Edit = Find<TControl>(Window, "V")->Widget()->findChild<QLineEdit*>();
        ASSERT_NE(Edit, nullptr);
        EXPECT_EQ(Edit->font().pixelSize(), C.Size);
        // The list may be empty, but each font that did arrive must already be the final one. A
        // size other than 17 or 19 respectively means that the edit was given a font before its
        // parent had the template's.
        for (const int Size : Changes.Sizes)
            EXPECT_EQ(Size, C.Size) << "laid out in a font the template replaced";
    }
}

TEST_F(Controls, ShortCutTextsAndNumbersAgree) {
    // A code is a key plus a bit for each modifier: Ctrl+F is 0x4000 + 0x46, Shift+Ctrl+Del is
    // 0x2000 + 0x4000 + 0x2E, and Alt+BkSp is 0x8000 + 0x08. The texts are also what
    // ShortCutToText gives back, so the order of the modifiers matters.
    const struct {
        const char* Text;
        TShortCut Code;
    } Cases[] = {{"Ctrl+F", 0x4046},   {"F3", 0x72},   {"Shift+Ctrl+Del", 0x602E},
                 {"Alt+BkSp", 0x8008}, {"PgDn", 0x22}, {"Ctrl+9", 0x4039}};
    for (const auto& C : Cases) {
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(C.Text)), C.Code) << C.Text;
        EXPECT_EQ(ShortCutToText(C.Code), QString::fromLatin1(C.Text));
    }
    // A text without a key, or with a modifier that is not known, gives 0 instead of a code for
    // the part that was understood.
    EXPECT_EQ(TextToShortCut(QStringLiteral("Ctrl+")), 0);
    EXPECT_EQ(TextToShortCut(QStringLiteral("Hyper+Q")), 0);
    EXPECT_EQ(ShortCutToKeySequence(0x4046), QKeySequence(Qt::CTRL | Qt::Key_F));

    ReadTextTemplate("object F: TForm\n  object Pm: TPopupMenu\n    object Find1: TMenuItem\n"
                     "      Caption = 'Find'\n      ShortCutText = 'Ctrl+F'\n    end\n  end\nend\n",
                     Form);
    // The template set the shortcut as text; the item holds the same number that ShortCut would
    // have set.
    EXPECT_EQ(Find<TMenuItem>(Form, "Find1")->ShortCut(), 0x4046);
}

TEST_F(Controls, PopupMenuOfAControlKnowsItsControl) {
    ReadTextTemplate(R"(object F: TForm
  object Panel1: TPanel
    PopupMenu = Pm
  end
  object Pm: TPopupMenu
    object Copy1: TMenuItem
      Caption = 'Copy'
    end
  end
end
)",
                     Form);
    auto* Pm = Find<TPopupMenu>(Form, "Pm");
    auto* Panel = Find<TPanel>(Form, "Panel1");
    // PopupMenu names a component that stands later in the template, so this also checks that the
    // reference was tied after the read.
    EXPECT_EQ(Panel->PopupMenu(), Pm);
    int Popups = 0;
    Pm->FOnPopup = [&Popups](TObject*) { ++Popups; };
    // Sent straight to the panel's widget, as Qt does for a right click, with a point in the
    // widget and one on the screen.
    QContextMenuEvent E(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(30, 30));
    QApplication::sendEvent(Panel->Widget(), &E);
    EXPECT_EQ(Popups, 1);
    EXPECT_EQ(Pm->PopupComponent(), Panel);
    ASSERT_EQ(Pm->Menu()->actions().size(), 1);
    EXPECT_EQ(Pm->Menu()->actions()[0]->text(), QStringLiteral("Copy"));
    // The menu is still open when sendEvent returns, so it is closed here rather than left up for
    // the tests that follow.
    Pm->Menu()->hide();
}

// A sorted list box orders its lines as the user's locale does, letter case ignored; lines
// equal but for case keep the order they came in.
TEST(SortedListBox, OrdersAsTheUsersLocale) {
    const struct {
        const char* Locale;
        const char* Order;
    } Cases[] = {
        {"en_US", "\u00C4pfel apple Item item zoo"},
        {"sv_SE", "apple Item item zoo \u00C4pfel"},
        {"C", "apple Item item zoo \u00C4pfel"},
    };
    // The default locale belongs to the whole process, so it is kept here and put back at the end.
    // The checks between are EXPECTs, which do not leave the function when they fail.
    const QLocale Kept;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Locale);
        // Set before the list is made and filled, so the lines are sorted by this locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(C.Locale)));
        TListBox List(nullptr);
        List.SetSorted(true);
        for (const char* Line : {"zoo", "Item", "\u00C4pfel", "apple", "item"})
            List.AddItem(QString::fromUtf8(Line), 0);
        EXPECT_EQ(List.Items()->Strings().join(u' ').toStdString(), C.Order);
    }
    QLocale::setDefault(Kept);
}

} // namespace

int main(int Argc, char** Argv) {
    // Widgets, fonts and qApp need the application object, so it is made before a test runs and
    // lasts until the tests are done. It takes Qt's own arguments out of Argc and Argv before
    // gtest reads the rest.
    QApplication App(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
