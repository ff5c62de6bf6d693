// What a screen reader is told of the guide's window: each change of the pane's tab and of the
// chosen entry of the contents or a list as the reader makes it, and what it reads of the
// tree's entries, the lists' lines and the page. The events are sent only while a screen reader
// listens (an accessibility bus; ScreenReaderEvents.sh starts one): without one that test is
// skipped.
#include "ShellFixtures.h"

#include "navigation/QBPagecontrol.h"
#include "navigation/QBTreeView.h"
#include "platform/controls/StdCtrls.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"

#include <QAccessible>
#include <QTest>

using namespace shelltest;

namespace {

struct TEvent {
    QObject* Object;
    QAccessible::Event Type;
    QString ChildName;
};

std::vector<TEvent>* Recorded = nullptr;

void Record(QAccessibleEvent* E) {
    if (!Recorded) return;
    QString Name;
    if (E->child() >= 0)
        if (QAccessibleInterface* I = QAccessible::queryAccessibleInterface(E->object()))
            if (QAccessibleInterface* C = I->child(E->child())) Name = C->text(QAccessible::Name);
    Recorded->push_back({E->object(), E->type(), Name});
}

// The events of one change, kept while it lasts; the handler takes them from the bridge.
class TEventLog {
public:
    TEventLog() {
        Recorded = &FEvents;
        QAccessible::installUpdateHandler(Record);
    }
    ~TEventLog() {
        QAccessible::installUpdateHandler(nullptr);
        Recorded = nullptr;
    }
    // The names of the children the events of Type on Object chose, in their order.
    QStringList Chosen(const QObject* Object, QAccessible::Event Type) const {
        QStringList Names;
        for (const TEvent& E : FEvents)
            if (E.Object == Object && E.Type == Type) Names.append(E.ChildName);
        return Names;
    }
    void Clear() { FEvents.clear(); }

private:
    std::vector<TEvent> FEvents;
};

bool WaitForTheBus() {
    // The headless platform has no bridge to a screen reader.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    for (int I = 0; I < 200 && !QAccessible::isActive(); ++I)
        QTest::qWait(25);
    return QAccessible::isActive();
}

// A screen reader follows the tab the pane shows, whichever way it changed, as a tab bar tells
// of its current tab; the contents and the lists tell of the entry or line chosen.
TEST(ScreenReader, IsToldOfEachTabAndEntryTheReaderChooses) {
    if (!WaitForTheBus()) {
        if (qEnvironmentVariableIsSet("QBV_ACCESSIBILITY_BUS"))
            FAIL() << "no screen reader bridge came up on the accessibility bus";
        GTEST_SKIP() << "no accessibility bus: nothing listens to the events";
    }
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(QBV_BINARY_DIR "/samples/guide.qbf", {});
    TQBPagecontrol* Pane = Main->FPane;
    ASSERT_NE(Pane, nullptr);
    QTest::qWait(50);
    const auto PressTab = [Pane](int Tab) {
        QAccessibleInterface* Tabs = QAccessible::queryAccessibleInterface(Pane->Widget());
        Tabs->child(Tab)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    const struct {
        const char* What;
        std::function<void()> Change;
        QStringList Tabs;
    } Cases[] = {
        {"tab set", [Pane] { Pane->SetTabIndex(2); }, {"Search"}},
        {"next page, round", [Pane] { Pane->StepPage(true); }, {"Contents"}},
        {"previous page, round", [Pane] { Pane->StepPage(false); }, {"Search"}},
        {"keyword command", [Pane] { Pane->ShowKeyword(QStringLiteral("link")); }, {"Index"}},
        {"tab pressed through its action", [&] { PressTab(0); }, {"Contents"}},
        {"the tab shown already", [Pane] { Pane->SetTabIndex(0); }, {}},
        {"next entry of the contents", [Pane] { Pane->StepTopic(true); }, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TEventLog Log;
        C.Change();
        EXPECT_EQ(Log.Chosen(Pane->Widget(), QAccessible::Selection), C.Tabs);
    }

    // The entry or line chosen by the reader's own code is the one a screen reader is told of,
    // also one inside a closed group, which opens as the entry is chosen.
    const struct {
        const char* What;
        std::function<void()> Choose;
    } Choices[] = {
        {"next entry", [Pane] { Pane->StepTopic(true); }},
        {"entry in a closed group", [Pane] { Pane->SelectTopic(QStringLiteral("qbc/layout")); }},
    };
    for (const auto& C : Choices) {
        SCOPED_TRACE(C.What);
        const TTreeNode* Before = Pane->ContentTree()->Selected();
        TEventLog Log;
        C.Choose();
        TTreeNode* Entry = Pane->ContentTree()->Selected();
        ASSERT_NE(Entry, nullptr);
        ASSERT_NE(Entry, Before);
        EXPECT_EQ(Log.Chosen(Pane->ContentTree()->Widget(), QAccessible::SelectionAdd),
                  QStringList{Entry->Text()});
    }
    {
        TEventLog Log;
        ASSERT_TRUE(Pane->ShowKeyword(QStringLiteral("book")));
        TListBox* List = Pane->Keywordlist();
        ASSERT_GE(List->ItemIndex(), 0);
        EXPECT_EQ(Log.Chosen(List->Widget(), QAccessible::SelectionAdd),
                  QStringList{List->Items()->Strings()[List->ItemIndex()]});
    }
    EXPECT_TRUE(Effects.Messages.empty());
}

// What a screen reader reads of the pane's tree and lists and of the page: each entry by its
// caption with its expanded or collapsed state, the lists by their lines, the page as text
// with its words.
TEST(ScreenReader, ReadsTheEntriesTheLinesAndThePage) {
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(QBV_BINARY_DIR "/samples/guide.qbf", {});
    Main->Widget()->show();
    TQBPagecontrol* Pane = Main->FPane;
    ASSERT_NE(Pane, nullptr);

    QAccessibleInterface* Tree =
        QAccessible::queryAccessibleInterface(Pane->ContentTree()->Widget());
    ASSERT_NE(Tree, nullptr);
    const auto Entries = [Tree] {
        std::map<QString, QAccessibleInterface*> Found;
        for (int I = 0; I < Tree->childCount(); ++I)
            if (QAccessibleInterface* Child = Tree->child(I)) {
                // The hidden header is read as a row too: it names the tree, not a column.
                if (Child->role() == QAccessible::ColumnHeader)
                    EXPECT_EQ(Child->text(QAccessible::Name), "Contents");
                else
                    Found[Child->text(QAccessible::Name)] = Child;
            }
        return Found;
    };
    // Before and after an entry inside a closed group is chosen, which opens the group.
    const struct {
        const char* Entry;
        bool Chosen, Expandable, Expanded;
    } Shown[] = {
        {"Welcome", false, false, false},       {"The reader", false, true, false},
        {"Making books", false, true, false},   {"The reader", true, true, true},
        {"Finding your way", true, true, true}, {"Search", true, false, false},
        {"Making books", true, true, false},
    };
    for (const auto& S : Shown) {
        SCOPED_TRACE(S.Entry);
        if (S.Chosen) Pane->SelectTopic(QStringLiteral("search"));
        const auto Found = Entries();
        ASSERT_TRUE(Found.count(S.Entry));
        const QAccessibleInterface* E = Found.at(S.Entry);
        EXPECT_EQ(E->role(), QAccessible::TreeItem);
        EXPECT_EQ(bool(E->state().expandable), S.Expandable);
        EXPECT_EQ(bool(E->state().expanded), S.Expanded);
    }

    Pane->SearchEdit()->SetText(QStringLiteral("text size"));
    Pane->ListTopics();
    for (TListBox* List : {Pane->Keywordlist(), Pane->ResultList()}) {
        QAccessibleInterface* I = QAccessible::queryAccessibleInterface(List->Widget());
        ASSERT_NE(I, nullptr);
        const QStringList Lines = List->Items()->Strings();
        ASSERT_FALSE(Lines.isEmpty());
        ASSERT_EQ(I->childCount(), Lines.size());
        for (int Line = 0; Line < Lines.size(); ++Line) {
            EXPECT_EQ(I->child(Line)->role(), QAccessible::ListItem);
            EXPECT_EQ(I->child(Line)->text(QAccessible::Name), Lines[Line]);
        }
    }

    THTMLViewer* Page = Main->FViewer->ActiveViewer();
    ASSERT_NE(Page, nullptr);
    QAccessibleInterface* P = QAccessible::queryAccessibleInterface(Page->Widget());
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->role(), QAccessible::StaticText);
    EXPECT_EQ(P->text(QAccessible::Name), Main->FViewer->DocumentTitle());
    EXPECT_FALSE(P->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(P->state().readOnly);
    ASSERT_NE(P->textInterface(), nullptr);
    EXPECT_TRUE(P->textInterface()
                    ->text(0, P->textInterface()->characterCount())
                    .contains(QStringLiteral("Welcome")));
    EXPECT_TRUE(Effects.Messages.empty());
}

} // namespace

// The platform the caller chose: headless by default, the virtual screen's where the
// accessibility bus is to be read.
int main(int argc, char** argv) {
    QApplication App(argc, argv);
    RegisterTemplateClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
