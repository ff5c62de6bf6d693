// The component core and the base controls: registry, ownership, alignment and anchors,
// inherited fonts, colours and hints, widget events, the form's menu bar and stored graphics.
#include "platform/controls/Forms.h"
#include "tests/support/Pictures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives controls through their setters and event handlers, then checks both the control's own
// values and the Qt widget behind it. TAlpha and TBeta form a small class chain for the registry
// tests. Make and Bounds set up and read back layouts, while Encoded, SizePrefixed and Named nest
// to build the byte streams that pictures load. Objects made with new are freed by their owner or
// parent, so the tests mostly delete nothing. The class registry is shared by the whole program,
// so the test that fills it also empties it. Widgets need a QApplication, which main creates
// before running the tests.
class TAlpha : public TWinControl {
    QBV_PERSISTENT(TAlpha)
public:
    using TWinControl::TWinControl;
};
const TClassInfo& TAlpha::StaticClassInfo() {
    // Built on the first call; the parent's info is an argument, so it exists first whatever the
    // order of static initialisation. The address then serves as the identity of the class.
    static const TClassInfo Info("TAlpha", &TWinControl::StaticClassInfo(), CreateInstance<TAlpha>,
                                 {});
    return Info;
}

class TBeta : public TAlpha {
    QBV_PERSISTENT(TBeta)
public:
    using TAlpha::TAlpha;
};
const TClassInfo& TBeta::StaticClassInfo() {
    // Hides Caption from TBeta downwards only; a lookup on TAlpha still finds it.
    static const TClassInfo Info("TBeta", &TAlpha::StaticClassInfo(), CreateInstance<TBeta>,
                                 {Prop::Hide("Caption")});
    return Info;
}

// Keeps the order of the list, so a comparison also checks the order of registration.
std::vector<QString> Names(const std::vector<const TClassInfo*>& L) {
    std::vector<QString> R;
    for (auto* C : L)
        R.push_back(C->ClassName);
    return R;
}

TEST(Registry, RegisteringAClassRegistersItsAncestorsUpToTheFirstKnownOne) {
    // Registrations left from elsewhere would show up in the exact list expected below.
    UnRegisterAllClasses();
    RegisterClass(TControl::StaticClassInfo());
    RegisterClass(TBeta::StaticClassInfo());
    // Each call adds the class first, then its ancestors. TControl brings in TComponent; TBeta
    // brings in TAlpha and TWinControl and stops at TControl, which is already there.
    EXPECT_EQ((std::vector<QString>{"TControl", "TComponent", "TBeta", "TAlpha", "TWinControl"}),
              Names(RegisteredClasses()));
    EXPECT_EQ(FindClass(u"tbeta"), &TBeta::StaticClassInfo());
    EXPECT_EQ(FindClass(u"TPersistent"), nullptr); // not a component: never instantiated
    EXPECT_EQ(FindClass(u"TGamma"), nullptr);
    UnRegisterAllClasses();
}

TEST(Registry, PropertiesAreInheritedAlongTheChainAndAClassMayHideOne) {
    const TClassInfo& B = TBeta::StaticClassInfo();
    // Neither test class publishes a property of its own, so each hit comes from an ancestor, and
    // case does not matter.
    EXPECT_NE(B.FindPublished(u"tabORDER"), nullptr);
    EXPECT_NE(B.FindPublished(u"Tag"), nullptr);
    EXPECT_EQ(B.FindPublished(u"Caption"), nullptr);
    EXPECT_NE(TAlpha::StaticClassInfo().FindPublished(u"Caption"), nullptr);
    EXPECT_NE(B.FindStored(u"Left"), nullptr);
}

TEST(Component, OwnerFreesWhatItOwnsAndNamesAreUniqueIgnoringCase) {
    auto* Owner = new TComponent(nullptr);
    auto* A = new TComponent(Owner);
    A->SetName(QStringLiteral("Button1"));
    auto* B = new TComponent(Owner);
    // A rejected name throws instead of being altered: first a duplicate in other case, then one
    // that starts with a digit.
    EXPECT_THROW(B->SetName(QStringLiteral("BUTTON1")), std::invalid_argument);
    EXPECT_THROW(B->SetName(QStringLiteral("2nd")), std::invalid_argument);
    B->SetName(QStringLiteral("_Second2"));
    EXPECT_EQ(Owner->FindComponent(u"button1"), A);
    EXPECT_EQ(B->ComponentIndex(), 1);
    // A must take itself off the owner's list here, or deleting Owner would free it again.
    delete A;
    EXPECT_EQ(Owner->ComponentCount(), 1);
    delete Owner; // frees B; a leak or double free shows in the sanitizer build
}

TEST(Component, FreeingAReferencedComponentClearsTheReference) {
    TForm Form(nullptr);
    TComponent MenuOwner(nullptr);
    // The menu has a different owner from the control, so clearing the reference cannot depend on
    // the two sharing one.
    auto* Menu = new TComponent(&MenuOwner);
    auto* C = new TControl(&Form);
    C->SetPopupMenu(Menu);
    delete Menu;
    EXPECT_EQ(C->PopupMenu(), nullptr);
}

TEST(Component, ParentFreesItsChildControlsAndTheyLeaveTheirOwner) {
    TForm Form(nullptr);
    auto* Panel = new TWinControl(&Form);
    Panel->SetParent(&Form);
    auto* Child = new TControl(&Form);
    Child->SetParent(Panel);
    EXPECT_EQ(Form.ComponentCount(), 2);
    // Form owns both controls, but Panel is the parent of Child, so this one delete frees two. Had
    // either stayed in the form's list, the form would free it a second time.
    delete Panel;
    EXPECT_EQ(Form.ComponentCount(), 0);
    EXPECT_EQ(Form.ControlCount(), 0);
}

// Holds position and size, not right and bottom edges: {150, 30, 3, 350} spans 150 to 153 across.
struct TRect {
    int L, T, W, H;
    bool operator==(const TRect&) const = default;
};
std::ostream& operator<<(std::ostream& O, const TRect& R) {
    return O << "(" << R.L << "," << R.T << " " << R.W << "x" << R.H << ")";
}
TRect Bounds(const TControl* C) {
    return {C->Left(), C->Top(), C->Width(), C->Height()};
}

// The parent is set last, so the control enters the layout with size and alignment in place. Only
// the thickness along the aligned side survives: a 10x30 control with alTop in a form 600 wide
// becomes 600x30. Parent is also the owner and frees the result.
TControl* Make(TWinControl& Parent, TAlign Align, int W, int H) {
    auto* C = new TControl(&Parent);
    C->SetBounds(0, 0, W, H);
    C->SetAlign(Align);
    C->SetParent(&Parent);
    return C;
}

TEST(Align, TypicalWindowStacksTopBottomLeftRightThenClient) {
    TForm Form(nullptr);
    Form.SetClientWidth(600);
    Form.SetClientHeight(400);
    TControl* Tools = Make(Form, alTop, 10, 30);
    TControl* Pane = Make(Form, alLeft, 150, 10);
    TControl* Splitter = Make(Form, alLeft, 3, 10);
    // Made before Status and Side, yet it gets only what they leave: 600 - 150 - 3 - 50 = 397 wide
    // and 400 - 30 - 20 = 350 high.
    TControl* Viewer = Make(Form, alClient, 10, 10);
    TControl* Status = Make(Form, alBottom, 10, 20);
    TControl* Side = Make(Form, alRight, 50, 10);
    EXPECT_EQ(Bounds(Tools), (TRect{0, 0, 600, 30}));
    EXPECT_EQ(Bounds(Status), (TRect{0, 380, 600, 20}));
    EXPECT_EQ(Bounds(Pane), (TRect{0, 30, 150, 350}));
    EXPECT_EQ(Bounds(Splitter), (TRect{150, 30, 3, 350}));
    EXPECT_EQ(Bounds(Side), (TRect{550, 30, 50, 350}));
    EXPECT_EQ(Bounds(Viewer), (TRect{153, 30, 397, 350}));
    EXPECT_EQ(Viewer->Widget()->geometry(), QRect(153, 30, 397, 350));

    // With no menu the client area equals the bounds, so Viewer grows by the full 200 and 100.
    Form.SetBounds(Form.Left(), Form.Top(), 800, 500);
    EXPECT_EQ(Bounds(Viewer), (TRect{153, 30, 597, 450}));
    EXPECT_EQ(Bounds(Status), (TRect{0, 480, 800, 20}));

    Tools->SetVisible(false); // hidden controls take no room
    // Pane moves up into the freed 30 and ends above Status: 500 - 20 = 480.
    EXPECT_EQ(Bounds(Pane), (TRect{0, 0, 150, 480}));
}

TEST(Align, AmongControlsOnOneSideTheNearerOneComesFirst) {
    TWinControl Parent(nullptr);
    Parent.SetBounds(0, 0, 200, 200);
    auto* Lower = new TControl(&Parent);
    Lower->SetBounds(0, 50, 10, 20);
    auto* Upper = new TControl(&Parent);
    Upper->SetBounds(0, 10, 10, 30);
    // Holds the layout back until both controls are in. Otherwise Lower, added first, would move
    // to top 0 at once, and its starting position of 50, which decides the order, would be lost.
    Parent.DisableAlign();
    for (TControl* C : {Lower, Upper}) {
        C->SetAlign(alTop);
        C->SetParent(&Parent);
    }
    Parent.EnableAlign();
    EXPECT_EQ(Bounds(Upper), (TRect{0, 0, 200, 30}));
    EXPECT_EQ(Bounds(Lower), (TRect{0, 30, 200, 20}));
}

TEST(Align, HugeSizesFromAStreamStayWithinWhatAWidgetTakes) {
    TWinControl Parent(nullptr);
    Parent.SetBounds(0, 0, 300, 200);
    // Three such heights add up to 6000000000, more than an int holds, so stacking them must not
    // sum raw values.
    for (int I = 0; I < 3; ++I)
        Make(Parent, alTop, 10, 2000000000);
    TControl* Right = Make(Parent, alRight, 2147483647, 10);
    // The lowest int has no positive counterpart, so negating it or taking std::abs of it
    // overflows. It is written as a subtraction because 2147483648 is no int literal.
    Right->SetLeft(-2147483647 - 1);
    for (int I = 0; I < Parent.ControlCount(); ++I) {
        const TControl* C = Parent.Controls(I);
        EXPECT_LE(C->Height(), MaxCoord);
        EXPECT_LE(std::abs(C->Top()), MaxCoord);
        EXPECT_LE(std::abs(C->Left()), MaxCoord);
    }
    TFont F;
    F.SetHeight(-2147483647 - 1);
    EXPECT_EQ(F.ToQFont().pixelSize(), 1000);
    EXPECT_GT(F.Size(), 0);
    // Has no expectation of its own: it has to return without overflowing on the largest factor.
    Parent.ScaleBy(2147483647, 1);
}

TEST(Align, ConstraintsLimitAnAlignedControl) {
    TWinControl Parent(nullptr);
    Parent.SetBounds(0, 0, 300, 200);
    TControl* C = Make(Parent, alClient, 10, 10);
    C->Constraints()->SetMaxWidth(120);
    C->Constraints()->SetMinHeight(250);
    // The limits were set after the first layout, so it runs again. The maximum cuts the width
    // from 300 to 120; the minimum lifts the height to 250, beyond the parent's 200.
    Parent.AlignControls();
    EXPECT_EQ(Bounds(C), (TRect{0, 0, 120, 250}));
}

TEST(Anchors, AnchoredSidesKeepTheirDistanceWhenTheParentResizes) {
    struct TCase {
        TAnchors Anchors;
        TRect After;
    } Cases[] = {
        {SetOf({akLeft, akTop}), {100, 50, 40, 20}},
        {SetOf({akRight, akBottom}), {200, 150, 40, 20}},
        {SetOf({akLeft, akRight, akTop}), {100, 50, 140, 20}},
        {SetOf({akTop}), {150, 50, 40, 20}}, // neither side: keeps its place in the middle
    };
    // The parent grows by 100 each way. Right and bottom anchors move the child by 100, left with
    // right widens it from 40 to 140, and with neither it moves by half, from 100 to 150.
    for (const TCase& C : Cases) {
        TWinControl Parent(nullptr);
        Parent.SetBounds(0, 0, 300, 200);
        auto* Child = new TControl(&Parent);
        Child->SetParent(&Parent);
        Child->SetBounds(100, 50, 40, 20);
        // Bounds and anchors are in place before the parent resizes, so distances are measured
        // against 300x200.
        Child->SetAnchors(C.Anchors);
        Parent.SetBounds(0, 0, 400, 300);
        EXPECT_EQ(Bounds(Child), C.After) << C.Anchors;
    }
}

TEST(Font, ChildrenFollowTheParentsFontUntilTheyGetTheirOwn) {
    TForm Form(nullptr);
    auto* Panel = new TWinControl(&Form);
    Panel->SetParent(&Form);
    auto* Label = new TControl(&Form);
    Label->SetParent(Panel);
    EXPECT_EQ(Label->Widget()->font().pixelSize(), 11); // the window's own font, not Qt's
    Form.Font()->SetName(QStringLiteral("Courier"));
    // A negative height is the character height in pixels, so the widget shows 20. It passes
    // through Panel, which still follows the form.
    Form.Font()->SetHeight(-20);
    EXPECT_EQ(Label->Font()->Name(), "Courier");
    EXPECT_EQ(Label->Widget()->font().pixelSize(), 20);
    EXPECT_TRUE(Label->ParentFont());

    // Changing one attribute is enough to cut Panel off from the form. Its font starts from the
    // inherited values, so Label, which follows Panel, still has -20 at the end.
    Panel->Font()->SetStyle(SetOf({fsBold}));
    EXPECT_FALSE(Panel->ParentFont());
    EXPECT_TRUE(Label->Widget()->font().bold());
    Form.Font()->SetHeight(-30); // the panel has its own font now
    EXPECT_EQ(Label->Font()->Height(), -20);
}

TEST(Font, SizeAndHeightConvertAtTheFontsPixelsPerInch) {
    TFont F;
    // At 96 pixels per inch, 8 * 96 / 72 = 10.67 rounds to 11 and is stored negative. Going back,
    // 11 * 72 / 96 = 8.25 gives 8.
    F.SetSize(8);
    EXPECT_EQ(F.Height(), -11);
    EXPECT_EQ(F.Size(), 8);
    F.SetHeight(-16);
    EXPECT_EQ(F.Size(), 12);
}

TEST(Color, ParentColorFollowsAndAnOwnColourPaintsTheBackground) {
    TForm Form(nullptr);
    auto* C = new TControl(&Form);
    C->SetParentColor(true);
    C->SetParent(&Form);
    Form.SetColor(clRed);
    EXPECT_EQ(C->Color(), clRed);
    EXPECT_TRUE(C->Widget()->autoFillBackground());
    EXPECT_EQ(C->Widget()->palette().color(QPalette::Window), QColor(255, 0, 0));
    // Red is the lowest byte: FF is blue, 80 green and 00 red, the reverse of QColor's argument
    // order. Setting a colour also ends following the parent.
    C->SetColor(0x00FF8000); // $00BBGGRR
    EXPECT_FALSE(C->ParentColor());
    EXPECT_EQ(C->Widget()->palette().color(QPalette::Window), QColor(0, 0x80, 0xFF));
}

TEST(Color, SystemColoursOfBothBasesMeanTheSameAndSpecialOnesNoColour) {
    // The two values differ in the high byte but resolve to the same palette entry.
    EXPECT_EQ(ColorToQColor(clBtnFace), ColorToQColor(TColor(0xFF00000F)));
    EXPECT_EQ(ColorToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(ColorToQColor(clWindow), QApplication::palette().color(QPalette::Base));
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    int V = 0;
    // Asserted, because V means nothing when the lookup fails.
    ASSERT_TRUE(ColorIdents.IdentToInt(u"CLBTNFACE", V));
    EXPECT_EQ(V, clBtnFace);
    ASSERT_TRUE(CursorIdents.IdentToInt(u"crHandPoint", V));
    EXPECT_EQ(CursorToShape(V), Qt::PointingHandCursor);
}

TEST(Hint, ShowHintReachesChildrenThatTakeTheParentsAndTheTooltipShowsTheShortPart) {
    TForm Form(nullptr);
    auto* C = new TControl(&Form);
    C->SetParent(&Form);
    C->SetHint(QStringLiteral("Back|Go back one page"));
    // The hint is stored, but showing hints is still off, so the widget gets no tooltip.
    EXPECT_TRUE(C->Widget()->toolTip().isEmpty());
    Form.SetShowHint(true);
    EXPECT_EQ(C->Widget()->toolTip(), "Back");
    // The control's own setting now wins over the form's, which stays on.
    C->SetShowHint(false);
    EXPECT_TRUE(C->Widget()->toolTip().isEmpty());
}

TEST(Events, MouseAndKeysOnTheWidgetRaiseTheControlsEvents) {
    TForm Form(nullptr);
    auto* C = new TWinControl(&Form);
    C->SetParent(&Form);
    C->SetBounds(0, 0, 100, 50);
    int Clicks = 0, DownX = -1;
    uint16_t Key = 0;
    // Counts only when the sender is the control itself, since the comparison binds tighter than
    // the addition.
    C->FOnClick = [&](TObject* S) { Clicks += S == C; };
    C->FOnMouseDown = [&](TObject*, TMouseButton B, TShiftState, int X, int) {
        if (B == mbLeft) DownX = X;
    };
    C->FOnKeyDown = [&](TObject*, uint16_t& K, TShiftState S) {
        if (S & SetOf({ssCtrl})) Key = K;
    };
    QTest::mouseClick(C->Widget(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(DownX, 30);
    QTest::keyClick(C->Widget(), Qt::Key_F, Qt::ControlModifier);
    // The handler gets a virtual key code, which for a letter is its capital's ASCII code, not
    // Qt's modifier-laden value.
    EXPECT_EQ(Key, 0x46);

    C->SetEnabled(false);
    QTest::mouseClick(C->Widget(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(Clicks, 1);
}

// Records the call instead of showing anything. The control holds it as a plain component and
// reaches Popup through the provider interface.
struct TTestPopup : TComponent, TPopupProvider {
    using TComponent::TComponent;
    void Popup(int X, int Y, TComponent* For) override {
        At = QPoint(X, Y);
        Target = For;
    }
    QPoint At;
    TComponent* Target = nullptr;
};

TEST(Events, ContextMenuShowsThePopupMenuAtTheScreenPosition) {
    TForm Form(nullptr);
    auto* Popup = new TTestPopup(&Form);
    auto* C = new TControl(&Form);
    C->SetParent(&Form);
    C->SetPopupMenu(Popup);
    // The first point is relative to the widget, the second to the screen; the popup has to
    // receive the second. sendEvent delivers at once and leaves ownership here, so an event on the
    // stack will do.
    QContextMenuEvent E(QContextMenuEvent::Mouse, QPoint(5, 6), QPoint(105, 206));
    QApplication::sendEvent(C->Widget(), &E);
    EXPECT_EQ(Popup->At, QPoint(105, 206));
    EXPECT_EQ(Popup->Target, C);
}

// Creates the bar on first request and returns the same one afterwards. Bar is a QPointer, which
// turns null if Qt deletes the widget first, for instance along with a parent; the delete in the
// destructor then does nothing.
struct TTestMainMenu : TComponent, TMenuBarProvider {
    using TComponent::TComponent;
    ~TTestMainMenu() override { delete Bar.data(); }
    QWidget* MenuBarWidget() override {
        if (!Bar) {
            Bar = new QMenuBar;
            Bar->addMenu(QStringLiteral("&File"));
        }
        return Bar;
    }
    QPointer<QMenuBar> Bar;
};

TEST(Form, MainMenuSitsAboveTheClientArea) {
    TForm Form(nullptr);
    Form.SetBounds(0, 0, 400, 300);
    auto* Menu = new TTestMainMenu(&Form);
    TControl* Client = Make(Form, alClient, 10, 10);
    Form.SetMenu(Menu);
    // The height depends on style and font, so it is measured. At zero the checks below would
    // prove nothing.
    const int MH = Menu->Bar->sizeHint().height();
    ASSERT_GT(MH, 0);
    EXPECT_EQ(Form.ClientHeight(), 300 - MH);
    EXPECT_EQ(Form.ClientWidget()->geometry(), QRect(0, MH, 400, 300 - MH));
    // Child coordinates count from the client area, so the top stays 0 although the area itself
    // starts at MH.
    EXPECT_EQ(Bounds(Client), (TRect{0, 0, 400, 300 - MH}));
    delete Menu;
    EXPECT_EQ(Form.Menu(), nullptr);
    EXPECT_EQ(Form.ClientHeight(), 300);
}

TEST(Form, CaptionIsTheWindowTitleAndTabOrderFollowsTheValue) {
    TForm Form(nullptr);
    Form.SetCaption(QStringLiteral("Guide"));
    EXPECT_EQ(Form.Widget()->windowTitle(), "Guide");
    auto* A = new TWinControl(&Form);
    auto* B = new TWinControl(&Form);
    A->SetParent(&Form);
    B->SetParent(&Form);
    // B was added second; moving it to 0 pushes A from 0 to 1.
    B->SetTabOrder(0);
    EXPECT_EQ(B->TabOrder(), 0);
    EXPECT_EQ(A->TabOrder(), 1);
}

QByteArray Encoded(const char* Format, QSize Size = QSize(3, 2)) {
    return PictureBytes(Format, QColor(10, 200, 30), Size);
}

// Puts the length in front as four bytes, lowest first: 300 becomes 2C 01 00 00. The explicit 4
// keeps the zero bytes.
QByteArray SizePrefixed(const QByteArray& B) {
    const uint32_t N = uint32_t(B.size());
    const char P[4] = {char(N), char(N >> 8), char(N >> 16), char(N >> 24)};
    return QByteArray(P, 4) + B;
}

// One length byte, then the name without a terminator: TIcon starts with 05. Adding a char to a
// QByteArray joins them, it does not add numbers.
QByteArray Named(const char* Class, const QByteArray& Payload) {
    return char(strlen(Class)) + QByteArray(Class) + Payload;
}

TEST(Picture, DataNamesTheGraphicClassAndHoldsItsSavedForm) {
    struct TCase {
        const char* Name;
        QByteArray Data;
        const char* Class; // "" when the picture stays empty
        QSize Size;
    } Cases[] = {
        {"bitmap", Named("TBitmap", SizePrefixed(Encoded("BMP"))), "TBitmap", {3, 2}},
        {"png", Named("TPNGImage", Encoded("PNG")), "TPNGImage", {3, 2}},
        {"png any case", Named("TPngImage", Encoded("PNG")), "TPNGImage", {3, 2}},
        {"jpeg", Named("TJPEGImage", SizePrefixed(Encoded("JPEG"))), "TJPEGImage", {3, 2}},
        {"icon", Named("TIcon", Encoded("ICO", QSize(16, 16))), "TIcon", {16, 16}},
        {"metafile", Named("TMetafile", SizePrefixed("\x01\0\0\0garbage")), "TMetafile", {0, 0}},
        {"other class", Named("TGIFImage", "GIF89a"), "", {0, 0}},
        {"no graphic", QByteArray(1, '\0'), "", {0, 0}},
    };
    // Bitmap, JPEG and metafile data carry a size prefix, PNG and icon data do not. An unknown
    // class or a zero name length leaves the picture empty without an error.
    for (const TCase& C : Cases) {
        TPicture P;
        P.LoadFromData(C.Data);
        if (*C.Class) {
            // Stops the test on null, as the next line dereferences the graphic.
            ASSERT_NE(P.Graphic(), nullptr) << C.Name;
            EXPECT_EQ(P.Graphic()->ClassName(), C.Class) << C.Name;
        } else {
            EXPECT_EQ(P.Graphic(), nullptr) << C.Name;
        }
        EXPECT_EQ(QSize(P.Width(), P.Height()), C.Size) << C.Name;
    }
}

TEST(Picture, DamagedDataRaisesAReadError) {
    const QByteArray Bmp = SizePrefixed(Encoded("BMP"));
    // The icon bytes contain zeros, so their length of 13 is passed; otherwise the array would end
    // at the first one.
    const QByteArray Cases[] = {
        QByteArray(),                                  // no class name length
        QByteArray("\x09TBit", 5),                     // name longer than the data
        Named("TBitmap", Bmp.left(Bmp.size() - 10)),   // size prefix larger than what follows
        Named("TBitmap", SizePrefixed("BMnot a bmp")), // not a bitmap
        Named("TPNGImage", "\x89PNG broken"),
        Named("TIcon", QByteArray("\0\0\1\0\1\0garbage", 13)),
    };
    for (const QByteArray& D : Cases) {
        TPicture P;
        EXPECT_THROW(P.LoadFromData(D), EReadError) << D.toHex().toStdString();
    }
}

TEST(Graphic, BitmapDataWithAnEmptyFileLeavesItEmpty) {
    TBitmap B;
    // A size prefix of zero is valid and means no image. The class name is absent because the
    // picture, not the graphic, reads it.
    B.LoadFromData(QByteArray(4, '\0'));
    EXPECT_TRUE(B.Empty());
}

TEST(Scale, MulDivRoundsHalfAwayFromZero) {
    // -1248 / 120 is -10.4, which goes to -10; the halves 2.5 and -2.5 go to 3 and -3. A zero
    // divisor returns -1 instead of dividing.
    EXPECT_EQ(MulDiv(-13, 96, 120), -10);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 3, 0), -1);
}

} // namespace

int main(int Argc, char** Argv) {
    // Has to exist before the first widget and outlive the last. Qt removes the arguments it knows
    // and leaves the rest to the test framework.
    QApplication App(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
