// Reading window templates into a main window: failures, naming, values, references, menus,
// scaling and the end-of-loading order.
#include "book/QBTemplate.h"
#include "platform/controls/Forms.h"
#include "resources/QBResources.h"
#include "tests/support/TemplateRead.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Reads small window descriptions, written as text and turned into the binary form, into a
// TTestWindow and inspects the components that come out. ReadTextTemplate takes the text as it is;
// TemplateResource gives the bytes first, for tests that damage them or need offsets before
// calling ReadTemplateBytes. The component classes describe their properties in a TClassInfo, and
// the fixture registers them before the first read, or their names would not be found. LoadedOrder
// is shared: the window and its gadgets append to it in Loaded, and SetUp empties it before a
// test.
std::vector<QString> LoadedOrder;

// Small component classes standing in for the template classes, so the reader is tested alone.
class TMenuItem : public TComponent {
    QBV_PERSISTENT(TMenuItem)
public:
    using TComponent::TComponent;
    // Leaves the parent's list first, so that no dead pointer stays there. The loop ends because a
    // deleted child takes itself out of Items through Remove in the same way.
    ~TMenuItem() override {
        if (FParentItem) FParentItem->Remove(this);
        while (!Items.empty())
            delete Items.back();
    }
    // A TMainMenu passes the cast too, being a TMenuItem, which is how top-level items hang in the
    // menu. The check comes before both links are set, so a refused parent leaves the item and the
    // lists untouched.
    void SetParentComponent(TComponent* Parent) override {
        auto* P = dynamic_cast<TMenuItem*>(Parent);
        if (!P) throw std::invalid_argument("A menu item goes into a menu");
        P->Items.push_back(this);
        FParentItem = P;
    }
    // Takes the pointer out without deleting the item; for an item not in the list nothing
    // changes.
    void Remove(TMenuItem* I) {
        Items.erase(std::remove(Items.begin(), Items.end(), I), Items.end());
    }
    QString Caption;
    TNotifyEvent FOnClick;
    std::vector<TMenuItem*> Items;
    // Not owned; null while the item hangs in no menu.
    TMenuItem* FParentItem = nullptr;
};
const TClassInfo& TMenuItem::StaticClassInfo() {
    // Built on the first call and then kept. Getting the base class's info through a function
    // makes sure it exists by then, whatever the order in which static objects are set up.
    static const TClassInfo Info(
        "TMenuItem", &TComponent::StaticClassInfo(), CreateInstance<TMenuItem>,
        {Prop::Text("Caption", &TMenuItem::Caption), Prop::Event("OnClick", &TMenuItem::FOnClick)});
    return Info;
}

class TMainMenu : public TMenuItem {
    QBV_PERSISTENT(TMainMenu)
public:
    using TMenuItem::TMenuItem;
    // A main menu stands directly in the window, which is no menu item, so the inherited version
    // would throw.
    void SetParentComponent(TComponent*) override {}
};
const TClassInfo& TMainMenu::StaticClassInfo() {
    // Names TComponent as the base although the C++ base is TMenuItem, so Caption and OnClick are
    // not among the menu's own properties.
    static const TClassInfo Info("TMainMenu", &TComponent::StaticClassInfo(),
                                 CreateInstance<TMainMenu>, {});
    return Info;
}

// Adds no properties: as the target of PopupMenu references it needs just a class, a name and a
// lifetime.
class TPopupMenu : public TComponent {
    QBV_PERSISTENT(TPopupMenu)
public:
    using TComponent::TComponent;
};
const TClassInfo& TPopupMenu::StaticClassInfo() {
    static const TClassInfo Info("TPopupMenu", &TComponent::StaticClassInfo(),
                                 CreateInstance<TPopupMenu>, {});
    return Info;
}

class TGadgetItem : public TCollectionItem {
    QBV_PERSISTENT(TGadgetItem)
public:
    QString Text;
    // What an item keeps when its description has no Width line.
    int Width = 50;
};
const TClassInfo& TGadgetItem::StaticClassInfo() {
    static const TClassInfo Info(
        "TGadgetItem", &TCollectionItem::StaticClassInfo(), CreateInstance<TGadgetItem>,
        {Prop::Text("Text", &TGadgetItem::Text), Prop::Int("Width", &TGadgetItem::Width)});
    return Info;
}

// A control with one property of every remaining kind, and a record of its Loaded call.
class TGadget : public TWinControl {
    QBV_PERSISTENT(TGadget)
public:
    explicit TGadget(TComponent* Owner) : TWinControl(Owner) {}
    // The gadget owns the three objects returned here. Their properties are given a getter and no
    // setter, so a description changes the contents while the pointers stay the same.
    TCollection* Panels() const { return FPanels.get(); }
    TStrings* Lines() const { return FLines.get(); }
    TPicture* Picture() const { return FPicture.get(); }
    void Loaded() override {
        // The name is already set by now, so it can stand for the gadget in the order.
        TWinControl::Loaded();
        LoadedOrder.push_back(Name());
    }
    QChar Accel;
    double Ratio = 0;
    QByteArray Blob;
    int LoadedLevel = 0;

private:
    void ReadBlob(const QByteArray& B) { Blob = B; }
    // Made with the item's class info, so that the collection creates TGadgetItem objects; the
    // casts in the tests rest on this.
    std::unique_ptr<TCollection> FPanels =
        std::make_unique<TCollection>(TGadgetItem::StaticClassInfo());
    std::unique_ptr<TStrings> FLines = std::make_unique<TStrings>();
    std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
};
const TClassInfo& TGadget::StaticClassInfo() {
    // Count has no member behind it and serves the read-only failure. Blob stands in the second
    // list because its bytes are handed to ReadBlob instead of going through a member pointer.
    static const TClassInfo Info(
        "TGadget", &TWinControl::StaticClassInfo(), CreateInstance<TGadget>,
        {Prop::Char("Accel", &TGadget::Accel), Prop::Float("Ratio", &TGadget::Ratio),
         Prop::Collection("Panels", &TGadget::Panels), Prop::Object("Lines", &TGadget::Lines),
         Prop::Object("Picture", &TGadget::Picture), Prop::ReadOnly("Count", TPropKind::Integer)},
        {Prop::Binary("Blob", &TGadget::ReadBlob)});
    return Info;
}

// Offers the reader the names an event line can refer to. FormCreate counts its calls and
// CommandButtonClick keeps the sender, so a test can tell that the right handler was bound and who
// called it. OpenFile is published as a bare name with no function behind it.
class TTestWindow : public TForm {
public:
    TTestWindow() : TForm(nullptr) {
        PublishMethod<TNotifyEvent>("FormCreate", [this](TObject*) { ++Created; });
        PublishMethod<TNotifyEvent>("CommandButtonClick", [this](TObject* S) { Clicked = S; });
        PublishName("OpenFile");
    }
    // Runs before the gadgets' Loaded, so "window" comes first in the recorded order.
    void Loaded() override {
        TForm::Loaded();
        LoadedOrder.push_back(QStringLiteral("window"));
    }
    int Created = 0;
    TObject* Clicked = nullptr;
};

// Replaces the one occurrence of From in Bytes (the fixtures are small enough to be sure).
QByteArray Patch(QByteArray Bytes, const QByteArray& From, const QByteArray& To) {
    // Another count means that the test would damage nothing, or more than it meant to. It is only
    // reported; the replacing still goes on.
    EXPECT_EQ(Bytes.count(From), 1) << From.toStdString();
    return Bytes.replace(From, To);
}

class Template : public ::testing::Test {
protected:
    // Runs once for a test suite. TemplateFailure inherits it and is a suite of its own, so the
    // same classes are registered again there.
    static void SetUpTestSuite() {
        RegisterClasses({&TGadget::StaticClassInfo(), &TMainMenu::StaticClassInfo(),
                         &TMenuItem::StaticClassInfo(), &TPopupMenu::StaticClassInfo(),
                         &TGraphicControl::StaticClassInfo()});
    }
    void SetUp() override { LoadedOrder.clear(); }
    // New for each test, as the framework builds a fixture object for each.
    TTestWindow Window;
};

// The root's class, TFrmMain, is not among those the fixture registers: the root record is read
// into the window passed in, not into a new object.
const char* const Base = R"(object FrmMain: TFrmMain
  Caption = 'Book'
  object Top1: TGadget
    Align = alTop
    Height = 30
  end
  object Good: TGadget
  end
end
)";

TEST_F(Template, ReadsRootPropertiesIntoTheWindowAndChildrenAsItsComponents) {
    ReadTextTemplate(Base, Window);
    EXPECT_EQ(Window.Caption(), "Book");
    ASSERT_EQ(Window.ComponentCount(), 2);
    auto* Top1 = dynamic_cast<TGadget*>(Window.Components(0));
    ASSERT_NE(Top1, nullptr);
    EXPECT_EQ(Top1->Name(), "Top1");
    EXPECT_EQ(Top1->Owner(), &Window);
    EXPECT_EQ(Top1->Parent(), &Window);
    EXPECT_EQ(Top1->Widget()->parentWidget(), Window.ClientWidget());
    EXPECT_FALSE(Top1->IsLoading());
    EXPECT_EQ((std::vector<QString>{"window", "Top1", "Good"}), LoadedOrder);
    // The gadgets' widgets were made while the window was hidden, and showing the window must
    // bring them up too.
    Window.Show();
    EXPECT_TRUE(Window.Widget()->isVisible());
    EXPECT_TRUE(Top1->Widget()->isVisible());
}

struct TFailureCase {
    const char* Name;
    // A function, so that the bytes are built inside the running test. The table itself is a
    // global filled before main, when there is no QApplication and the fixture has registered
    // nothing.
    std::function<QByteArray()> Bytes;
    const char* Reason;
    const char* Component; // the record that failed ("" for the header)
    // The whole path as written, such as Font.Bogus, or "" when the failure concerns no property.
    const char* Property;
};

// The test framework finds this function by its name and prints a case with it, instead of dumping
// the bytes of the struct.
void PrintTo(const TFailureCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class TemplateFailure : public Template, public ::testing::WithParamInterface<TFailureCase> {};

// Base behind a resource header whose name has Length characters.
QByteArray WithResourceName(int Length) {
    const QByteArray Stream = TemplateResource(Base);
    // Three bytes for marker and type, the name, its closing zero and six more bytes, then the
    // stream from its signature on. The lengths are given because the literals contain zeros,
    // where a C string would end.
    return QByteArray("\xFF\x0A\x00", 3) + QByteArray(Length, 'N') +
           QByteArray("\0\x30\x10\0\0\0\0", 7) + Stream.mid(Stream.indexOf("TPF0"));
}

// Puts Lines into Bad, behind a record Good that reads without error, so that a failure has
// something before it that must survive. Both texts go into one arg call, which fills them in a
// single pass: a % inside Lines is not taken for a marker.
QByteArray ChildWith(const char* Lines, const char* Class = "TGadget") {
    return TemplateResource(QStringLiteral("object FrmMain: TFrmMain\n"
                                           "  object Good: TGadget\n  end\n"
                                           "  object Bad: %1\n%2\n  end\nend\n")
                                .arg(QLatin1String(Class), QLatin1String(Lines))
                                .toUtf8());
}

// A row spoils one thing and leaves the rest readable, so the error can be traced to it. What can
// be written in a description is written there; the rest is patched into the finished bytes.
const TFailureCase FailureCases[] = {
    {"WrongMarker", [] { return Patch(TemplateResource(Base), "\xFF\x0A", "\xFE\x0A"); }, "marker",
     "", ""},
    {"WrongType",
     [] { return Patch(TemplateResource(Base), "\xFF\x0A\x00", QByteArray("\xFF\x0B\x00", 3)); },
     "type", "", ""},
    {"ResourceNameOf77Characters", [] { return WithResourceName(77); }, "signature", "", ""},
    {"WrongSignature", [] { return Patch(TemplateResource(Base), "TPF0", "TPF1"); }, "signature",
     "", ""},
    {"EmptyEntry", [] { return QByteArray(); }, "header", "", ""},
    {"EndsEarly", [] { return TemplateResource(Base).chopped(2); }, "ends early", "Good", ""},
    {"ClassOutsideTheSet", [] { return ChildWith("", "TEdit"); }, "Class TEdit not found", "Bad",
     ""},
    {"InvalidName",
     [] {
         // A name is stored as a length byte and its letters. The literal is split because B, a
         // and d are hex digits, and \x03Bad would be taken as one long escape.
         return Patch(ChildWith(""),
                      "\x03"
                      "Bad",
                      "\x03"
                      "B-d");
     },
     "not a valid component name", "B-d", ""},
    {"DuplicateNameIgnoringCase",
     [] {
         // GOOD is a letter longer than Bad, so the length byte must become 4 as well; with 3 the
         // reader would take GOO and misread what follows.
         return Patch(ChildWith(""),
                      "\x03"
                      "Bad",
                      "\x04"
                      "GOOD");
     },
     "already exists", "GOOD", ""},
    {"UnknownProperty", [] { return ChildWith("Bogus = 1"); }, "does not exist", "Bad", "Bogus"},
    {"UnknownPathEnd", [] { return ChildWith("Font.Bogus = 1"); }, "does not exist", "Bad",
     "Font.Bogus"},
    {"PathThroughAValue", [] { return ChildWith("Width.Name = 1"); }, "does not exist", "Bad",
     "Width.Name"},
    {"ReadOnlyProperty", [] { return ChildWith("Count = 1"); }, "read-only", "Bad", "Count"},
    {"TextForAnInteger", [] { return ChildWith("Width = 'wide'"); }, "Invalid property value",
     "Bad", "Width"},
    {"IntegerForABoolean", [] { return ChildWith("Visible = 1"); }, "Invalid property value", "Bad",
     "Visible"},
    {"IntegerForText", [] { return ChildWith("Caption = 5"); }, "Invalid property value", "Bad",
     "Caption"},
    {"LongTextForAChar", [] { return ChildWith("Accel = 'ab'"); }, "Invalid property value", "Bad",
     "Accel"},
    {"UnknownEnumMember", [] { return ChildWith("Align = alMiddle"); }, "alMiddle", "Bad", "Align"},
    {"ColourNameOutsideTheTable", [] { return ChildWith("Color = clBogus"); }, "clBogus", "Bad",
     "Color"},
    {"UnknownSetElement", [] { return ChildWith("Anchors = [akLeft, akNowhere]"); },
     "akNowhere is not an element", "Bad", "Anchors"},
    {"UnknownHandler", [] { return ChildWith("OnClick = NoSuchMethod"); },
     "Method NoSuchMethod not found", "Bad", "OnClick"},
    {"InheritedNameMissing",
     [] {
         // The word inherited refers to a component that is already there, and no component has
         // this name.
         return TemplateResource("object FrmMain: TFrmMain\n  object Good: TGadget\n  end\n"
                                 "  inherited Ghost: TGadget\n  end\nend\n");
     },
     "does not exist", "Ghost", ""},
    {"BadStoredBitmap", [] { return ChildWith("Picture.Data = {07544269746D6170FFFF0000}"); },
     "Bitmap", "Bad", "Picture.Data"},
    {"UnknownValueType",
     [] { return Patch(ChildWith("Tag = 7"), "\x03Tag\x02\x07", "\x03Tag\x0F\x07"); },
     "Unknown value type", "Bad", "Tag"},
};

TEST_P(TemplateFailure, RaisesOneErrorNamingWhereAndFreesTheFailedComponent) {
    const TFailureCase& C = GetParam();
    const QByteArray Bytes = C.Bytes();
    try {
        ReadTemplateBytes(Bytes, Window);
        FAIL() << "read without error";
    } catch (const EReadError& E) {
        // A part of the reason is enough, with case ignored, so the wording around it may change.
        EXPECT_TRUE(E.Reason().contains(QLatin1String(C.Reason), Qt::CaseInsensitive))
            << E.Message().toStdString();
        EXPECT_EQ(E.PropertyName(), QLatin1String(C.Property)) << E.Message().toStdString();
        // A header failure comes before any component is known, so those rows leave the name empty
        // and it is not compared.
        if (*C.Component) {
            EXPECT_EQ(E.ComponentName(), QLatin1String(C.Component));
        }
        // The end of the data is a valid offset too, for input that ran out; with an empty entry
        // both limits are 0.
        EXPECT_GE(E.Offset(), 0);
        EXPECT_LE(E.Offset(), Bytes.size());
        EXPECT_TRUE(E.Message().contains(QString::number(E.Offset())));
    }
    // The record that failed is gone; the one read before it stays, loaded no more.
    EXPECT_EQ(Window.FindComponent(u"Bad"), nullptr);
    // Absent when the header failed, and in EndsEarly, where Good itself is the record cut short.
    if (TComponent* Good = Window.FindComponent(u"Good")) {
        EXPECT_FALSE(Good->IsLoading());
    }
    EXPECT_FALSE(Window.IsLoading());
    // Catches a failed record left behind under another name, such as B-d, Ghost or GOOD. The
    // comparison heeds case, so GOOD does not pass for Good.
    for (int I = 0; I < Window.ComponentCount(); ++I)
        EXPECT_TRUE(Window.Components(I)->Name() == "Good" ||
                    Window.Components(I)->Name() == "Top1");
}

// The case's name becomes part of the test's name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Template, ErrorOffsetPointsAtTheFailingPropertyName) {
    const QByteArray Bytes = ChildWith("Bogus = 1");
    try {
        ReadTemplateBytes(Bytes, Window);
        FAIL();
    } catch (const EReadError& E) {
        // The \x05 is the length byte, so the offset is where the stored name begins, one byte
        // before its letters. The literal is split because B is a hex digit.
        EXPECT_EQ(E.Offset(), Bytes.indexOf("\x05"
                                            "Bogus"));
        EXPECT_EQ(E.ClassName(), "TGadget");
    }
}

TEST_F(Template, FailureInsideANestedRecordFreesItsParentRecordWithItsChildren) {
    const QByteArray Bytes = TemplateResource(R"(object FrmMain: TFrmMain
  object Good: TGadget
  end
  object Outer: TGadget
    object Inner: TGadget
    end
    object Broken: TGadget
      Bogus = 1
    end
  end
end
)");
    // Outer is still being read when Broken fails, so it goes too and takes the finished Inner
    // along: of the four gadgets created, one is left.
    EXPECT_THROW(ReadTemplateBytes(Bytes, Window), EReadError);
    ASSERT_EQ(Window.ComponentCount(), 1);
    EXPECT_EQ(Window.Components(0)->Name(), "Good");
}

// Sends a press and a release straight to the widget, so the window need not be shown for it. The
// point 5,5 lies inside the gadgets of 40 by 20 that are clicked below.
void Click(QWidget* W) {
    const QPointF At(5, 5);
    QMouseEvent Press(QEvent::MouseButtonPress, At, W->mapToGlobal(At), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent Release(QEvent::MouseButtonRelease, At, W->mapToGlobal(At), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &Press);
    QCoreApplication::sendEvent(W, &Release);
}

// The widgets' events reach the controls only once the read is over, whatever its outcome;
// controls freed by a failed read must not be linked afterwards.
TEST_F(Template, ControlsTakeTheirWidgetsEventsAfterAReadThatSucceededOrFailed) {
    ReadTextTemplate(R"(object FrmMain: TFrmMain
  object Button: TGadget
    Width = 40
    Height = 20
    OnClick = CommandButtonClick
  end
end
)",
                     Window);
    auto* Button = dynamic_cast<TControl*>(Window.FindComponent(u"Button"));
    ASSERT_NE(Button, nullptr);
    // Goes in through the widget, where calling the control's own Click would not show that the
    // two are linked.
    Click(Button->Widget());
    EXPECT_EQ(Window.Clicked, Button);

    TTestWindow Other;
    EXPECT_THROW(ReadTextTemplate(R"(object FrmOther: TFrmMain
  object Good: TGadget
    Width = 40
    Height = 20
    OnClick = CommandButtonClick
  end
  object Outer: TGadget
    object Inner: TGadget
    end
    object Broken: TGadget
      Bogus = 1
    end
  end
end
)",
                                  Other),
                 EReadError);
    ASSERT_EQ(Other.ComponentCount(), 1);
    auto* Good = dynamic_cast<TControl*>(Other.Components(0));
    ASSERT_NE(Good, nullptr);
    Click(Good->Widget());
    EXPECT_EQ(Other.Clicked, Good);
}

// The longest name accepted, the counterpart of the failing case with 77. The signature then
// stands at 3 + 76 + 7 = 86.
TEST_F(Template, ResourceNameOf76CharactersIsAccepted) {
    const QByteArray Bytes = WithResourceName(76);
    ASSERT_EQ(Bytes.indexOf("TPF0"), 86) << "right after the name's zero byte and 6 bytes";
    ReadTemplateBytes(Bytes, Window);
    EXPECT_EQ(Window.Caption(), "Book");
}

TEST_F(Template, RootNamedLikeAnExistingWindowIsNumbered) {
    // The window that is read into holds the name itself, and that is enough for the read to
    // choose a numbered one.
    Window.SetName(QStringLiteral("FrmMain"));
    ReadTextTemplate(Base, Window);
    EXPECT_EQ(Window.Name(), "FrmMain_1");

    TTestWindow Second;
    Second.SetName(QStringLiteral("frmmain"));
    TTestWindow Third;
    // The number goes up to the first free one, and the letters stay as the description has them.
    ReadTextTemplate("object FRMMAIN: TForm1\nend\n", Third);
    EXPECT_EQ(Third.Name(), "FRMMAIN_2"); // frmmain and FrmMain_1 are taken, case ignored
}

TEST_F(Template, ValuesOfEveryKindReachTheirProperties) {
    ReadTextTemplate(R"(object FrmMain: TFrmMain
  object G: TGadget
    Left = 300000
    Cursor = crHandPoint
    Color = clBtnFace
    Font.Charset = GREEK_CHARSET
    Font.Name = 'Tahoma'
    Font.Style = [fsBold, fsItalic]
    Anchors = [akLeft, akRight]
    Accel = 'x'
    Ratio = 2.5
    Hint = 'Long text that is longer than a short string can hold: one, two, three, four, five, six, seven, eight, nine, ten, eleven, twelve, thirteen, fourteen, fifteen, sixteen, seventeen, eighteen, nineteen, twenty, twenty-one, twenty-two, twenty-three, twenty-four, twenty-five, twenty-six.'
    Lines.Strings = (
      'one'
      'two')
    Panels = <
      item
        Text = 'first'
      end
      item
        Width = 70
      end>
    Blob = {0102FF}
    ParentColor = True
    ShowHint = True
    HelpKeyword = 'kept'
    OnClick = commandbuttonclick
  end
end
)",
                     Window);
    // Looked up in lower case on purpose: component names are found with case ignored.
    auto* G = dynamic_cast<TGadget*>(Window.FindComponent(u"g"));
    ASSERT_NE(G, nullptr);
    // Too large for 16 bits, so the value travels as a 32-bit integer.
    EXPECT_EQ(G->Left(), 300000);
    EXPECT_EQ(G->Cursor(), crHandPoint);
    // The number behind GREEK_CHARSET.
    EXPECT_EQ(G->Font()->Charset(), 161);
    EXPECT_EQ(G->Font()->Name(), "Tahoma");
    EXPECT_FALSE(G->ParentFont()); // a font property of its own ends the parent's font
    EXPECT_EQ(G->Font()->Style(), SetOf({fsBold, fsItalic}));
    EXPECT_EQ(G->Anchors(), SetOf({akLeft, akRight}));
    EXPECT_EQ(G->Accel, QChar('x'));
    EXPECT_DOUBLE_EQ(G->Ratio, 2.5);
    // More than a single length byte can count, so the text needs the long string form.
    EXPECT_GT(G->Hint().size(), 255);
    EXPECT_EQ(G->Lines()->Strings(), QStringList({"one", "two"}));
    ASSERT_EQ(G->Panels()->Count(), 2);
    EXPECT_EQ(static_cast<TGadgetItem*>(G->Panels()->Items(0))->Text, "first");
    EXPECT_EQ(static_cast<TGadgetItem*>(G->Panels()->Items(1))->Width, 70);
    EXPECT_EQ(G->Blob, QByteArray("\x01\x02\xFF"));
    EXPECT_TRUE(G->ParentColor());
    // HelpKeyword is accepted and kept under its name, while an unknown name such as Bogus is an
    // error.
    EXPECT_EQ(G->KeptValue(u"HelpKeyword").toString(), "kept");
    // Bound although the description spells the handler in lower case.
    ASSERT_TRUE(G->FOnClick);
    G->Click();
    EXPECT_EQ(Window.Clicked, G);
}

// A float property takes an extended value or an integer of any width; a collection value
// refills the collection, except an empty one, which keeps its items.
TEST_F(Template, FloatsTakeIntegersAndAnEmptyCollectionKeepsItsItems) {
    ReadTextTemplate("object F: TFrmMain\n  object G: TGadget\n    Panels = <\n      item\n"
                     "        Text = 'first'\n      end\n      item\n        Text = 'second'\n"
                     "      end>\n  end\nend\n",
                     Window);
    auto* G = static_cast<TGadget*>(Window.FindComponent(u"G"));
    ASSERT_NE(G, nullptr);
    ASSERT_EQ(G->Panels()->Count(), 2);
    const struct {
        const char* Value;
        double Ratio;  // afterwards
        int Panels;    // items afterwards
        QString First; // the first item's text afterwards
    } Cases[] = {
        {"Ratio = 3", 3, 2, "first"},           // 8-bit integer
        {"Ratio = -300", -300, 2, "first"},     // 16-bit integer
        {"Ratio = 100000", 100000, 2, "first"}, // 32-bit integer
        {"Ratio = 0.25", 0.25, 2, "first"},     // extended
        {"Panels = <>", 0.25, 2, "first"},
        {"Panels = <\n      item\n        Text = 'only'\n      end>", 0.25, 1, "only"},
    };
    // The rows change the same gadget one after another, so their order matters: Ratio stays 0.25
    // in the last two, and the empty collection meets the two items left by the first read.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        // With inherited the read finds the existing G, so the pointer above stays valid. With
        // object it would try to add a second G and fail on the repeated name.
        ReadTextTemplate(QByteArray("object F: TFrmMain\n  inherited G: TGadget\n    ") +
                             Case.Value + "\n  end\nend\n",
                         Window);
        EXPECT_DOUBLE_EQ(G->Ratio, Case.Ratio);
        ASSERT_EQ(G->Panels()->Count(), Case.Panels);
        EXPECT_EQ(static_cast<TGadgetItem*>(G->Panels()->Items(0))->Text, Case.First);
    }
}

TEST_F(Template, ColourIdentifierTakesTheColoursValue) {
    ReadTextTemplate("object FrmMain: TFrmMain\n  object G: TGadget\n    Color = clInfoBk\n"
                     "  end\n  object H: TGadget\n    Color = -16777201\n  end\nend\n",
                     Window);
    EXPECT_EQ(static_cast<TControl*>(Window.FindComponent(u"G"))->Color(), clInfoBk);
    // A plain number is taken as it stands, negative or not; as 32 bits this one is 0xFF00000F.
    EXPECT_EQ(static_cast<TControl*>(Window.FindComponent(u"H"))->Color(), -16777201);
    // This description has no child records: the colour belongs to the root and so goes to the
    // window itself.
    ReadTextTemplate("object F: TFrmMain\n  Color = clBtnFace\nend\n", Window);
    EXPECT_EQ(Window.Color(), clBtnFace);
}

TEST_F(Template, NilClearsReferencesEventsAndSubObjects) {
    ReadTextTemplate(R"(object FrmMain: TFrmMain
  object G: TGadget
    Lines.Strings = ('a')
    PopupMenu = Menu
    OnClick = CommandButtonClick
  end
  object Menu: TPopupMenu
  end
end
)",
                     Window);
    auto* G = static_cast<TGadget*>(Window.FindComponent(u"G"));
    // The three must be set first, or finding them empty after the second read would prove
    // nothing.
    ASSERT_EQ(G->Lines()->Count(), 1);
    ASSERT_EQ(G->PopupMenu(), Window.FindComponent(u"Menu"));
    ASSERT_TRUE(G->FOnClick);
    ReadTextTemplate("object F: TFrmMain\n  inherited G: TGadget\n    Lines = nil\n"
                     "    OnClick = nil\n    PopupMenu = nil\n  end\nend\n",
                     Window);
    // The list object is still there after nil, only emptied, so Lines() can be used as before.
    EXPECT_EQ(G->Lines()->Count(), 0);
    EXPECT_FALSE(G->FOnClick);
    EXPECT_EQ(G->PopupMenu(), nullptr);
    EXPECT_NE(Window.FindComponent(u"Menu"), nullptr) << "nil drops the reference, not the menu";
}

TEST_F(Template, MainMenuRecordWithItemsBuildsTheMenu) {
    ReadTextTemplate(R"(object FrmMain: TFrmMain
  object MainMenu1: TMainMenu
    Left = 8
    Top = 8
    object File1: TMenuItem
      Caption = '&File'
      object Open1: TMenuItem
        Caption = '&Open'
        OnClick = CommandButtonClick
      end
      object N1: TMenuItem
        Caption = '-'
      end
    end
    object Help1: TMenuItem
      Caption = '&Help'
    end
  end
end
)",
                     Window);
    auto* Menu = dynamic_cast<TMainMenu*>(Window.FindComponent(u"MainMenu1"));
    ASSERT_NE(Menu, nullptr);
    // The menu is no control with a place in the window, so Left ends up as its design position.
    EXPECT_EQ(Menu->DesignLeft(), 8);
    // File1 and Help1. Open1 and N1 go to the item whose record encloses them, not to the menu.
    ASSERT_EQ(Menu->Items.size(), 2u);
    EXPECT_EQ(Menu->Items[0]->Caption, "&File");
    ASSERT_EQ(Menu->Items[0]->Items.size(), 2u);
    EXPECT_EQ(Menu->Items[0]->Items[0]->Caption, "&Open");
    EXPECT_TRUE(Menu->Items[0]->Items[0]->FOnClick);
    EXPECT_EQ(Menu->Items[1]->Caption, "&Help");
    EXPECT_EQ(Window.ComponentCount(), 5); // every record is owned by the window
}

TEST_F(Template, ForwardReferenceIsResolvedAfterTheWholeStream) {
    ReadTextTemplate(R"(object FrmMain: TFrmMain
  object G: TGadget
    PopupMenu = Later
  end
  object Nowhere: TGadget
    PopupMenu = NoSuchMenu
  end
  object Later: TPopupMenu
  end
end
)",
                     Window);
    // Later did not exist when this gadget's PopupMenu line was read, so the name had to be
    // remembered until the records after it were in.
    auto* G = static_cast<TControl*>(Window.FindComponent(u"G"));
    EXPECT_EQ(G->PopupMenu(), Window.FindComponent(u"Later"));
    // A name that is never found leaves the reference null and raises no error.
    EXPECT_EQ(static_cast<TControl*>(Window.FindComponent(u"Nowhere"))->PopupMenu(), nullptr);
    delete Window.FindComponent(u"Later");
    EXPECT_EQ(G->PopupMenu(), nullptr); // freeing the menu drops the reference
}

// H exists but is a gadget, not a popup menu. Unlike a name that leads nowhere, this ends the read
// with an error.
TEST_F(Template, ReferenceToAComponentOfTheWrongClassFails) {
    EXPECT_THROW(ReadTextTemplate("object F: TFrmMain\n  object G: TGadget\n    PopupMenu = H\n"
                                  "  end\n  object H: TGadget\n  end\nend\n",
                                  Window),
                 EReadError);
}

TEST_F(Template, ReferenceThroughAWindowNameIsSetWhenThatWindowExists) {
    ReadTextTemplate("object F: TFrmMain\n  object G: TGadget\n    PopupMenu = Other.Menu\n"
                     "  end\nend\n",
                     Window);
    auto* G = static_cast<TControl*>(Window.FindComponent(u"G"));
    // No window is called Other yet, so the read succeeds and the reference stays open.
    EXPECT_EQ(G->PopupMenu(), nullptr);
    TTestWindow Other;
    auto* Menu = new TPopupMenu(&Other);
    Menu->SetName(QStringLiteral("Menu"));
    // The menu is named before its window, so that Other.Menu can be found once the window has its
    // name. The open reference is then completed without a second read.
    Other.SetName(QStringLiteral("Other"));
    EXPECT_EQ(G->PopupMenu(), Menu);
}

TEST_F(Template, ChildPositionMovesTheComponentAmongItsParentsChildren) {
    // C is the last record but asks for position 0, which moves A from 0 to 1.
    QByteArray Bytes =
        TemplateResource("object F: TFrmMain\n  object A: TGadget\n  end\n"
                         "  object B: TGadget\n  end\n  object C: TGadget [0]\n  end\nend\n");
    ReadTemplateBytes(Bytes, Window);
    ASSERT_EQ(Window.ControlCount(), 3);
    EXPECT_EQ(Window.Controls(0)->Name(), "C");
    EXPECT_EQ(Window.Controls(1)->Name(), "A");
}

// The name good clashes with Good from the first read. The failed gadget is freed, and the two
// components from before remain.
TEST_F(Template, SecondTemplateWithARepeatedNameFails) {
    ReadTextTemplate(Base, Window);
    EXPECT_THROW(
        ReadTextTemplate("object F: TFrmMain\n  object good: TGadget\n  end\nend\n", Window),
        EReadError);
    EXPECT_EQ(Window.ComponentCount(), 2);
}

// The class, event, property path and handler are all written in a case other than the declared
// one.
TEST_F(Template, ClassesAndHandlersAreFoundWithLetterCaseIgnored) {
    ReadTextTemplate("object F: tfrmmain\n  object G: TGADGET\n    onclick = COMMANDBUTTONCLICK\n"
                     "    FONT.NAME = 'Arial'\n  end\nend\n",
                     Window);
    auto* G = static_cast<TControl*>(Window.FindComponent(u"G"));
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->Font()->Name(), "Arial");
    EXPECT_TRUE(G->FOnClick);
}

// A published name is enough for the lookup to succeed, where NoSuchMethod raises an error; with
// no function to bind, OnClick stays empty.
TEST_F(Template, MethodWithoutAnEventShapeIsAcceptedAndBindsNothing) {
    ReadTextTemplate(
        "object F: TFrmMain\n  object G: TGadget\n    OnClick = OpenFile\n  end\nend\n", Window);
    EXPECT_FALSE(static_cast<TControl*>(Window.FindComponent(u"G"))->FOnClick);
}

TEST_F(Template, ScalesPositionsByTheTextHeightRatio) {
    // Measured, not fixed, because it depends on the fonts present. The description claims twice
    // this height, so positions and sizes are halved: Left 10 becomes 5 and ClientWidth 400
    // becomes 200.
    const int Now = Window.GetTextHeight();
    // PixelsPerInch is given as the screen's own, which leaves the text height as the one
    // difference to scale by.
    const QByteArray Text = QStringLiteral(R"(object F: TFrmMain
  ClientWidth = 400
  ClientHeight = 300
  PixelsPerInch = %1
  TextHeight = %2
  object G: TGadget
    Left = 10
    Top = 20
    Width = 100
    Height = 50
  end
end
)")
                                .arg(ScreenPixelsPerInch())
                                .arg(Now * 2)
                                .toUtf8();
    ReadTextTemplate(Text, Window);
    auto* G = static_cast<TControl*>(Window.FindComponent(u"G"));
    EXPECT_EQ(G->Left(), 5);
    EXPECT_EQ(G->Top(), 10);
    EXPECT_EQ(G->Width(), 50);
    EXPECT_EQ(G->Height(), 25);
    EXPECT_EQ(Window.ClientWidth(), 200);
    EXPECT_EQ(Window.PixelsPerInch(), ScreenPixelsPerInch());
}

TEST_F(Template, FontFollowsTheScreensPixelsPerInch) {
    // The description claims twice the screen's pixels per inch, so the font height is halved from
    // -20 to -10 whatever the screen has.
    const QByteArray Text = QStringLiteral("object F: TFrmMain\n  Font.Height = -20\n"
                                           "  PixelsPerInch = %1\n  TextHeight = %2\nend\n")
                                .arg(ScreenPixelsPerInch() * 2)
                                .arg(Window.GetTextHeight())
                                .toUtf8();
    ReadTextTemplate(Text, Window);
    EXPECT_EQ(Window.Font()->Height(), -10);
}

// Carries the two properties checked below beyond the inherited ones. Its event has another shape
// than TNotifyEvent, with a list of strings after the sender.
class TOneInstance : public TComponent {
    QBV_PERSISTENT(TOneInstance)
public:
    using TComponent::TComponent;
    bool UseHaltToExit = false;
    std::function<void(TObject*, const QStringList&)> FOnInstanceStarted;
};
const TClassInfo& TOneInstance::StaticClassInfo() {
    static const TClassInfo Info(
        "TOneInstance", &TComponent::StaticClassInfo(), CreateInstance<TOneInstance>,
        {Prop::Bool("UseHaltToExit", &TOneInstance::UseHaltToExit),
         Prop::Event("OnInstanceStarted", &TOneInstance::FOnInstanceStarted)});
    return Info;
}

TEST_F(Template, BuiltInDescriptionReadsIntoAWindowPublishingItsHandlers) {
    // Adds handlers to those of TTestWindow for the built-in description; a handler it names and
    // the window does not publish would fail the read.
    struct TMain : TTestWindow {
        TMain() {
            PublishMethod<TNotifyEvent>("FormDestroy", [](TObject*) {});
            // The type is written out to be the same as that of FOnInstanceStarted, so that the
            // function fits the event.
            PublishMethod<std::function<void(TObject*, const QStringList&)>>(
                "OneInstanceInstanceStarted", [](TObject*, const QStringList&) {});
            // The fixture does not register TOneInstance; the window makes the class known for its
            // own read.
            DeclareFieldClass(TOneInstance::StaticClassInfo());
        }
    } Main;
    ReadTemplateBytes(MainFormResource(), Main);
    EXPECT_EQ(Main.Name(), "FrmMain");
    EXPECT_EQ(Main.Caption(), "ZA dizudu");
    EXPECT_EQ(Main.Position(), poDefault);
    EXPECT_EQ(Main.Font()->Name(), "MS Sans Serif");
    ASSERT_TRUE(Main.FOnCreate);
    // Reading binds FormCreate without calling it: a call during the read would make the count 2
    // here.
    Main.DoCreate();
    EXPECT_EQ(Main.Created, 1);
    auto* One = dynamic_cast<TOneInstance*>(Main.FindComponent(u"OneInstance"));
    ASSERT_NE(One, nullptr);
    // False in a new object, so the value must have come from the description.
    EXPECT_TRUE(One->UseHaltToExit);
    EXPECT_TRUE(One->FOnInstanceStarted);
    EXPECT_EQ(One->DesignLeft(), 20);
}

} // namespace

// The QApplication comes first and lives until the tests are done, because they create widgets. It
// takes the arguments it knows out of Argc and Argv before the test framework looks for its own.
int main(int Argc, char** Argv) {
    QApplication App(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
