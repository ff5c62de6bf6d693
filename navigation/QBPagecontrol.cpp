// The navigation pane: its properties, its six child controls on the parent and their layout;
// and the background panel.
#include "navigation/QBPagecontrol.h"
#include "resources/QBResources.h"

#include "book/QBFile.h"
#include "book/QBTable.h"
#include "navigation/FTSearch.h"
#include "platform/controls/Accessible.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <memory>
#include <system_error>
#include <thread>

// Runs a navigation pane with three pages, contents tree, keyword index and full-text search, and
// paints its tab row, page frame and labels itself. The tree, edits, button and lists are placed
// on the pane's parent beside the pane, so the layout code works in the parent's coordinates.
// SetBook hands the contents to the tree and the keywords to the list; choices in them leave again
// through the pane's own events. Setters store a value, then rearrange or repaint, held back by
// FBuilding during construction and by FChildrenGone once a child control has been removed. Paint
// also records the tab rectangles that mouse presses and accessibility read later. The panel at
// the end is independent of this and tiles a picture inside its bevels.
const TEnumInfo QBControlStyleInfo{"TQBControlStyle", {"csClassic", "csFlat", "csNone"}};

namespace {

// The pane's surface reports presses on the tab row to the pane.
class TPaneWidget : public TPaintWidget {
public:
    explicit TPaneWidget(TQBPagecontrol* Pane) : FPane(Pane) {}

protected:
    // A button that is neither left nor right is passed on as mbMiddle. That does no harm to tab
    // choice, since MouseDown acts on mbLeft alone.
    void mousePressEvent(QMouseEvent* E) override {
        const TMouseButton B = E->button() == Qt::LeftButton    ? mbLeft
                               : E->button() == Qt::RightButton ? mbRight
                                                                : mbMiddle;
        FPane->MouseDown(B, int(E->position().x()), int(E->position().y()));
    }

private:
    TQBPagecontrol* FPane;
};

// The keys of a list reach it from the edit above it, as the reader types there: Up, Down and
// the page keys pick a keyword or a result as they do in the list (which reports that as a
// click); Return in the keyword edit picks the keyword its text chose.
class TEditListKeys : public QObject {
public:
    // The edit is the filter's parent, so the two go together. The list is passed as a function,
    // not a pointer, because the pane can swap its keyword list later. An empty Return function
    // leaves the Return key to the edit.
    TEditListKeys(QWidget* Edit, std::function<TListBox*()> List, std::function<void()> Return)
        : QObject(Edit), FList(std::move(List)), FReturn(std::move(Return)) {
        Edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        const QEvent::Type Type = Event->type();
        // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive
        // as an ordinary KeyPress, so both events must pass the same tests below.
        if (Type != QEvent::KeyPress && Type != QEvent::ShortcutOverride) return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        // Only the keypad flag is tolerated, so the keypad's Enter works like Return while
        // combinations such as Shift+Up or Ctrl+Down stay with the edit.
        if (Key->modifiers() & ~Qt::KeypadModifier) return false;
        const int K = Key->key();
        const bool Return = FReturn && (K == Qt::Key_Return || K == Qt::Key_Enter);
        const bool Moves =
            K == Qt::Key_Up || K == Qt::Key_Down || K == Qt::Key_PageUp || K == Qt::Key_PageDown;
        if (!Return && !Moves) return false;
        // Return here is the edit's own, not the window's default button.
        if (Type == QEvent::ShortcutOverride) {
            Event->accept();
            return true;
        }
        // Only the KeyPress gets this far, so one press acts once although two events arrive for
        // it.
        if (Return) {
            FReturn();
        } else if (TListBox* List = FList(); List && List->Widget()) {
            // The list gets a copy because the original event is still being delivered to the
            // edit. sendEvent returns after the copy has been handled, so a local object lives
            // long enough.
            QKeyEvent Copy(QEvent::KeyPress, K, Key->modifiers(), Key->text());
            QCoreApplication::sendEvent(List->ListView(), &Copy);
        }
        // The key is consumed even when there is no list to move in, so the edit does not see
        // these keys in either case.
        return true;
    }

private:
    std::function<TListBox*()> FList;
    std::function<void()> FReturn;
};

// Return (or the keypad's Enter) on the chosen line of the Index or Search list shows it again,
// as a click on it does, where the Search page's default button would take the key, search
// again and drop the choice.
class TListReturnKey : public QObject {
public:
    // The list's view owns the filter and destroys it, so FList needs no check for a list that has
    // gone. A pane that may go before the list has to delete the filter itself.
    TListReturnKey(TListBox* List, std::function<void(TListBox*)> Chosen)
        : QObject(List->ListView()), FList(List), FChosen(std::move(Chosen)) {
        List->ListView()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        const QEvent::Type Type = Event->type();
        if (Type != QEvent::KeyPress && Type != QEvent::ShortcutOverride) return false;
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // With no line chosen, ItemIndex is below 0 and the key passes on, so the window's default
        // button can still take it.
        if ((Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter) ||
            (Key->modifiers() & ~Qt::KeypadModifier) || FList->ItemIndex() < 0)
            return false;
        // The override only claims the key; the KeyPress that follows reports the choice. Calling
        // FChosen in both branches would report one press twice.
        if (Type == QEvent::ShortcutOverride)
            Event->accept();
        else
            FChosen(FList);
        return true;
    }

private:
    TListBox* FList;
    std::function<void(TListBox*)> FChosen;
};

// A line of the Index or Search list that the narrow pane cuts off shows in full while the
// pointer rests on it: the titles of a manual's repeated pages with their entry names beside
// them are longer than the pane is wide.
class TLongLineTip : public QObject {
public:
    // Tooltip events of an item view arrive at its viewport, so the filter sits there and not on
    // the view itself.
    explicit TLongLineTip(QListView* List) : QObject(List->viewport()), FList(List) {
        List->viewport()->installEventFilter(this);
    }
    // Once for each list, whichever way the pane is given it.
    static void Give(TListBox* List) {
        if (!List || !List->ListView()) return;
        QWidget* Surface = List->ListView()->viewport();
        // The tip is found among the viewport's children by its C++ type, so giving the same list
        // twice, as when a template's list is set again, does not install a second filter.
        for (QObject* Child : Surface->children())
            if (dynamic_cast<TLongLineTip*>(Child)) return;
        new TLongLineTip(List->ListView());
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() != QEvent::ToolTip) return false;
        const auto* Help = static_cast<QHelpEvent*>(Event);
        const QModelIndex At = FList->indexAt(Help->pos());
        const QString Line = At.data().toString();
        // The text with the margins the view draws around it, where the line begins.
        const int Margin =
            FList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FList) + 1;
        const QRect Item = FList->visualRect(At);
        // The rectangle the whole line would need, compared with what the viewport shows. With a
        // text 300 pixels wide and a margin of 3, the line needs 306 pixels: in a viewport 200
        // wide the tip appears, in one 400 wide it does not. A line scrolled partly out of view to
        // the left also fails the test.
        const QRect Needed(Item.left(), Item.top(),
                           FList->fontMetrics().horizontalAdvance(Line) + 2 * Margin,
                           Item.height());
        // Over empty space the index is invalid and the text empty, so a tip left from another
        // line is hidden instead of staying up.
        if (!At.isValid() || Line.isEmpty() || FList->viewport()->rect().contains(Needed)) {
            QToolTip::hideText();
            Event->ignore();
        } else {
            // Passing the row's rectangle makes Qt hide the tip as soon as the pointer leaves that
            // row.
            QToolTip::showText(Help->globalPos(), Line, FList->viewport(), Item);
        }
        // The event counts as handled in both cases, which keeps the view from showing a tooltip
        // of its own.
        return true;
    }

private:
    QListView* FList;
};

QColor Sys(TColor C) {
    return ColorToQColor(C);
}

} // namespace

// The table ties each published name to a setter, an object or an event field. Values that arrive
// by name therefore pass the same checks as calls from code: a BorderWidth of 25 ends up as 0
// through SetBorderWidth.
const TClassInfo& TQBPagecontrol::StaticClassInfo() {
    using namespace Prop;
    using P = TQBPagecontrol;
    static const TClassInfo Info(
        "TQBPagecontrol", &TGraphicControl::StaticClassInfo(), CreateInstance<TQBPagecontrol>,
        {
            Event("OnContentChange", &P::FOnContentChange),
            Event("OnKeywordClick", &P::FOnKeywordClick),
            Event("OnSearchResultClick", &P::FOnSearchResultClick),
            Bool("TabsVisible", &P::SetTabsVisible),
            Int("TabIndex", &P::SetTabIndex),
            Ref("Keywordlist", "TListBox", &P::SetKeywordlist),
            Object("Keywordstrings", &P::Keywordstrings),
            Enum("BorderStyle", BorderStyleInfo, &P::SetBorderStyle),
            Enum("Controlstyle", QBControlStyleInfo, &P::SetControlstyle),
            Int("Color", &P::SetColor, &ColorIdents),
            Bool("Ctl3D", &P::SetCtl3D),
            Bool("Transparent", &P::SetTransparent),
            Int("BorderWidth", &P::SetBorderWidth),
            Bool("IndexVisible", &P::SetIndexVisible),
            Bool("SearchVisible", &P::SetSearchVisible),
            Enum("Align", AlignInfo, &P::SetAlign),
            Object("Font", &P::Font),
            Bool("ParentFont", &P::SetParentFont),
            Bool("Visible", &P::SetVisible),
            Event("OnMouseDown", &P::FOnMouseDown),
            Event("OnMouseMove", &P::FOnMouseMove),
            Event("OnMouseUp", &P::FOnMouseUp),
            // The pane publishes no more than these and the position, size, cursor and hint.
            Hide("Anchors"),
            Hide("BiDiMode"),
            Hide("ParentBiDiMode"),
            Hide("Constraints"),
            Hide("DragCursor"),
            Hide("DragKind"),
            Hide("DragMode"),
            Hide("Enabled"),
            Hide("ParentColor"),
            Hide("ShowHint"),
            Hide("ParentShowHint"),
            Hide("PopupMenu"),
            Hide("Caption"),
            Hide("Action"),
            Hide("OnClick"),
            Hide("OnDblClick"),
            Hide("OnResize"),
        });
    return Info;
}

// The children are created with the pane as owner but get no parent here; Loaded puts them on the
// pane's parent. FBuilding is cleared last, so the setters called on the way do not arrange
// controls or announce a tab change.
TQBPagecontrol::TQBPagecontrol(TComponent* Owner)
    : TGraphicControl(Owner, new TPaneWidget(this)), FImages(std::make_unique<TImageList>(nullptr)),
      FKeywordstrings(std::make_unique<TKeywordList>()) {
    FTree = new TQBTreeView(this);
    FTree->SetReadOnly(true);
    FTree->SetShowLines(false);
    FTree->SetHideSelection(false);
    FTree->SetImages(FImages.get());
    FTree->FOnChange = [this](TObject*, TTreeNode* Node) {
        // A change to no node at all is not reported, so handlers of FOnContentChange are called
        // only for a real node.
        if (FOnContentChange && Node) FOnContentChange(this, TQBTreeView::TopicOf(Node));
    };
    FTree->FOnGetImageIndex = [](TObject*, TTreeNode* Node) {
        TQBTreeView::ShowContentsImage(Node);
    };
    FTree->FOnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
        if (Button != mbRight) return;
        // A right press on empty space finds no node and leaves the selection as it is.
        if (TTreeNode* Node = FTree->GetNodeAt(X, Y)) FTree->SetSelected(Node);
    };
    FKeywordEdit = new TEdit(this);
    FKeywordEdit->FOnChange = [this](TObject*) { FindKeyword(); };
    FOwnKeywordlist = new TListBox(this);
    // FKeywordlist is the list in use and FOwnKeywordlist the pane's own. They are the same until
    // a template supplies a list; the pane's own is kept then as the one to fall back on.
    FKeywordlist = FOwnKeywordlist;
    FSearchEdit = new TEdit(this);
    FSearchButton = new TButton(this);
    FSearchButton->SetCaption(QStringLiteral("&List Topics"));
    FSearchButton->SetDefault(true);
    FResultList = new TListBox(this);
    FOwnKeywordlist->FOnClick = [this](TObject* Sender) {
        if (FOnKeywordClick) FOnKeywordClick(Sender);
    };
    FResultList->FOnClick = [this](TObject* Sender) {
        if (FOnSearchResultClick) FOnSearchResultClick(Sender);
    };
    FSearchButton->FOnClick = [this](TObject*) { ListTopics(); };
    TLongLineTip::Give(FOwnKeywordlist);
    TLongLineTip::Give(FResultList);
    // This filter stays on the pane's own list even while a template's list is in use. The
    // comparison with FKeywordlist keeps the unused list from reporting a choice.
    new TListReturnKey(FOwnKeywordlist, [this](TListBox* List) {
        if (List == FKeywordlist && FOnKeywordClick) FOnKeywordClick(List);
    });
    new TListReturnKey(FResultList, [this](TListBox* List) {
        if (FOnSearchResultClick) FOnSearchResultClick(List);
    });
    // The list is looked up at each key press, so the keys follow a later change by SetKeywordlist
    // without a new filter.
    new TEditListKeys(
        FKeywordEdit->LineEdit(), [this] { return FKeywordlist; },
        [this] {
            // Return does nothing further when the typed text has chosen no line, but the key is
            // still consumed by the filter.
            if (FKeywordlist->ItemIndex() >= 0 && FOnKeywordClick) FOnKeywordClick(FKeywordlist);
        });
    // The empty last argument leaves Return out of this filter: in the search edit the key starts
    // a search and does not pick a result.
    new TEditListKeys(FSearchEdit->LineEdit(), [this] { return FResultList; }, {});
    // The default button takes Return first; this serves when another shortcut holds the key.
    QObject::connect(FSearchEdit->LineEdit(), &QLineEdit::returnPressed, [this] { ListTopics(); });
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), 200, 300);
    SetTabIndex(0);
    NameChildren();
    FBuilding = false;
}

TQBPagecontrol::~TQBPagecontrol() {
    // A template's list can outlive the pane, so the pane withdraws its request to be told of the
    // list's removal. The pane's own list needs no such step.
    if (FKeywordlist && FKeywordlist != FOwnKeywordlist) FKeywordlist->RemoveFreeNotification(this);
    // A template's list may outlive the pane; its keys no longer reach the pane then.
    delete FTemplateListKeys;
    // The tree refers to the image list, which goes with the pane.
    if (!FChildrenGone) FTree->SetImages(nullptr);
}

void TQBPagecontrol::SetTabsVisible(bool Value) {
    if (Value == FTabsVisible) return;
    FTabsVisible = Value;
    ArrangeControls();
    Invalidate();
}

void TQBPagecontrol::SetTabIndex(int Value) {
    if (Value == FTabIndex) return;
    // Page numbers run from 0 for contents through 1 for index to 2 for search; any other value,
    // such as 5 or -1, becomes 0.
    if (Value > 2 || Value < 0) Value = 0;
    FTabIndex = Value;
    ShowPage();
    ArrangeControls();
    // An immediate repaint, not a queued one: on a visible pane Paint has then recorded the new
    // tab rectangles before accessibility is told of the change below.
    if (Widget()) Widget()->repaint();
    // Accessibility counts the tabs on show, not the pages. With the index tab hidden, the search
    // page 2 is reported as position 1.
    if (!FBuilding) TellPaintedItemChosen(this, int(ShownTabs().indexOf(FTabIndex)));
}

void TQBPagecontrol::ShowPage() {
    if (FChildrenGone) return;
    // Filling comes before the list is made visible, and is asked for here only when the index
    // page is the one to show.
    if (FTabIndex == 1) FillKeywords();
    FTree->SetVisible(FTabIndex == 0);
    FKeywordEdit->SetVisible(FTabIndex == 1);
    FKeywordlist->SetVisible(FTabIndex == 1);
    // While a template's list is in use, the pane's own list stays hidden on every page; otherwise
    // both would claim the same page.
    if (FKeywordlist != FOwnKeywordlist) FOwnKeywordlist->SetVisible(false);
    FSearchEdit->SetVisible(FTabIndex == 2);
    FSearchButton->SetVisible(FTabIndex == 2);
    FResultList->SetVisible(FTabIndex == 2);
}

void TQBPagecontrol::SetKeywordlist(TComponent* Value) {
    if (FChildrenGone) return;
    auto* List = dynamic_cast<TListBox*>(Value);
    // Null, or a component that is not a TListBox, selects the pane's own list, so FKeywordlist
    // does not become null here.
    if (!List) List = FOwnKeywordlist;
    // The former template list is released before FKeywordlist changes, since this is the last
    // moment at which the pane still knows it. The pane's own list keeps its handler for later
    // use.
    if (FKeywordlist != FOwnKeywordlist) {
        FKeywordlist->RemoveFreeNotification(this);
        FKeywordlist->FOnClick = nullptr;
    }
    delete FTemplateListKeys;
    FKeywordlist = List;
    NameChildren();
    if (List != FOwnKeywordlist) {
        // The pane asks to be told when this foreign list is destroyed; Notification then returns
        // to the pane's own list.
        List->FreeNotification(this);
        List->FOnClick = [this](TObject* Sender) {
            if (FOnKeywordClick) FOnKeywordClick(Sender);
        };
        TLongLineTip::Give(List);
        FTemplateListKeys = new TListReturnKey(List, [this](TListBox* Chosen) {
            if (Chosen == FKeywordlist && FOnKeywordClick) FOnKeywordClick(Chosen);
        });
        // Before the pane has a parent this is skipped, and Loaded gives the list its parent
        // together with the other children.
        if (!FBuilding && Parent()) List->SetParent(Parent());
    }
    ShowPage();
    ArrangeControls();
}

void TQBPagecontrol::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    if (FChildrenGone) return;
    for (TCustomListBox* L :
         {static_cast<TCustomListBox*>(FKeywordlist), static_cast<TCustomListBox*>(FResultList)})
        L->SetBorderStyle(Value);
    FKeywordEdit->SetBorderStyle(Value);
    FSearchEdit->SetBorderStyle(Value);
    FTree->SetBorderStyle(Value);
    ArrangeControls();
}

void TQBPagecontrol::SetControlstyle(TQBControlStyle Value) {
    if (Value == FControlstyle) return;
    FControlstyle = Value;
    Invalidate();
}

void TQBPagecontrol::SetCtl3D(bool Value) {
    if (Value == FCtl3D) return;
    FCtl3D = Value;
    ArrangeControls();
}

void TQBPagecontrol::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    FTransparent = Value;
    Invalidate();
}

void TQBPagecontrol::SetBorderWidth(int Value) {
    if (Value == FBorderWidth) return;
    // Only widths from 0 to 19 are kept: 19 stays, while 20 and -1 both become 0 and so remove the
    // border.
    if (Value < 0 || Value >= 20) Value = 0;
    FBorderWidth = Value;
    ArrangeControls();
    Invalidate();
}

void TQBPagecontrol::SetIndexVisible(bool Value) {
    if (Value == FIndexVisible) return;
    FIndexVisible = Value;
    // A repaint is enough, because Paint works out the tab rectangles afresh from this flag and
    // the bounds of the child controls do not depend on it.
    Invalidate();
}

void TQBPagecontrol::SetSearchVisible(bool Value) {
    if (Value == FSearchVisible) return;
    FSearchVisible = Value;
    Invalidate();
}

void TQBPagecontrol::SetBook(TQBFile* Book) {
    FBook = Book;
    if (!Book) {
        // A closed book leaves nothing behind that names its topics or directory indices.
        FPendingKeywords.reset();
        // The keyword lines, the text last searched for and the visible lists are emptied
        // together. The stored values are cleared even when the child controls have already gone.
        FKeywordstrings->Clear();
        FListedText.clear();
        if (!FChildrenGone) {
            FTree->Items()->Clear();
            if (TListBox* Keywords = Keywordlist()) Keywords->Clear();
            FResultList->Clear();
        }
        return;
    }
    // The keyword entry inflates on a thread of its own, over a handle of its own, while the
    // contents tree fills: a large index and a large contents each take milliseconds of the
    // opening.
    static const QByteArray Name = QByteArrayLiteral("|KEYWORDS");
    // Stays without a value when the book has no such entry, so TakeKeywords can tell a missing
    // entry from an empty one.
    std::optional<QByteArray> Keywords;
    {
        // The order of these declarations matters. They are destroyed in reverse: Join waits for
        // the thread first, then the finished thread object goes, and the reader that the thread
        // uses goes last.
        std::unique_ptr<TQBEntryReader> Reader;
        std::thread Reading;
        // Joins on every way out of the block, including an exception from LoadContents.
        // Destroying a std::thread that is still joinable would end the program.
        struct TJoin {
            std::thread& Reading;
            ~TJoin() {
                if (Reading.joinable()) Reading.join();
            }
        } Join{Reading};
        if (Book->Exists(Name)) {
            Reader = std::make_unique<TQBEntryReader>(*Book);
            // SearchEntry runs here on the calling thread, while the lambda is being made. The new
            // thread itself uses only the reader and the Keywords variable, which nothing else
            // touches until the join.
            const auto Read = [&Keywords, Reader = Reader.get(), At = Book->SearchEntry(Name)] {
                Keywords = Reader->EntryAt(At);
            };
            try {
                Reading = std::thread(Read);
            } catch (const std::system_error&) {
                // If the system cannot start a thread, the entry is read on the spot: opening
                // takes longer but gives the same result.
                Read();
            }
        }
        if (!FChildrenGone) FTree->LoadContents(Book);
    }
    // This must stay after the block. Its end has joined the thread, so Keywords is complete and
    // no longer shared when it is moved.
    TakeKeywords(std::move(Keywords), Book->Charset());
    Invalidate();
}

bool TQBPagecontrol::SelectTopic(const QString& Topic) {
    return !FChildrenGone && FTree->SelectTopic(Topic);
}

void TQBPagecontrol::StepTopic(bool Forward) {
    // The contents page is brought up first, so the step is made in a tree the reader can see.
    SetTabIndex(0);
    if (!FChildrenGone) FTree->StepTopic(Forward);
}

void TQBPagecontrol::StepPage(bool Forward) {
    const bool Shown[3] = {true, FIndexVisible, FSearchVisible};
    int Page = std::clamp(FTabIndex, 0, 2);
    for (int Tried = 0; Tried < 3; ++Tried) {
        // Adding 2 modulo 3 is a step back by one that avoids a negative number. Going back from
        // page 0 gives 2, and if search is hidden the next try gives 1. The contents page counts
        // as shown, so three tries are enough to meet a usable page.
        Page = (Page + (Forward ? 1 : 2)) % 3;
        if (Shown[Page]) break;
    }
    SetTabIndex(Page);
    // As Tab enters it: an edit's text is selected, so that typing replaces it.
    if (TWinControl* Control = PageFocusControl(); Control && Control->Showing())
        Control->Widget()->setFocus(Qt::TabFocusReason);
}

TWinControl* TQBPagecontrol::PageFocusControl() const {
    if (FChildrenGone) return nullptr;
    switch (FTabIndex) {
    case 1:
        return FKeywordEdit;
    case 2:
        return FSearchEdit;
    default:
        return FTree;
    }
}

bool TQBPagecontrol::HasFocus() const {
    if (FChildrenGone) return false;
    const QWidget* Focus = QApplication::focusWidget();
    if (!Focus) return false;
    // The focus may lie on a widget inside a control, such as the line edit within an edit
    // control, so ancestors count as well as an exact match.
    for (const TControl* C : std::initializer_list<const TControl*>{
             FTree, FKeywordEdit, FKeywordlist, FSearchEdit, FSearchButton, FResultList})
        if (C->Widget() && (C->Widget() == Focus || C->Widget()->isAncestorOf(Focus))) return true;
    return false;
}

// Keys are matched exactly, case included, and an unknown key changes no text. The layout is
// redone because the search button's width follows its caption.
void TQBPagecontrol::SetCaption(const QString& Key, const QString& Value) {
    if (Key == QLatin1String("CONTENT"))
        FContentText = Value;
    else if (Key == QLatin1String("INDEX"))
        FIndexText = Value;
    else if (Key == QLatin1String("SEARCH"))
        FSearchText = Value;
    else if (Key == QLatin1String("SEARCHKEYWORD"))
        FKeywordLabel = Value;
    else if (Key == QLatin1String("SEARCHRESULT"))
        FResultLabel = Value;
    else if (Key == QLatin1String("SEARCHBUTTON"))
        FSearchButton->SetCaption(Value);
    NameChildren();
    ArrangeControls();
    Invalidate();
}

void TQBPagecontrol::NameChildren() {
    if (FChildrenGone) return;
    FTree->SetAccessibleName(FContentText);
    // A screen reader reads the tree's hidden header as a row of its own: the number the view
    // gives an unnamed column said nothing.
    FTree->TreeWidget()->setHeaderLabel(StripHotkey(FContentText));
    // Both edits get the same name because Paint draws the one keyword label above whichever of
    // them is on show.
    FKeywordEdit->SetAccessibleName(FKeywordLabel);
    FKeywordlist->SetAccessibleName(FIndexText);
    FSearchEdit->SetAccessibleName(FKeywordLabel);
    FResultList->SetAccessibleName(FResultLabel);
}

// Gives the page numbers of the visible tabs from left to right; a tab's position in the list can
// differ from its page number. With the index hidden the list is 0, 2.
QList<int> TQBPagecontrol::ShownTabs() const {
    if (!FTabsVisible) return {};
    QList<int> Tabs{0};
    if (FIndexVisible) Tabs.append(1);
    if (FSearchVisible) Tabs.append(2);
    return Tabs;
}

QList<TAccessibleItem> TQBPagecontrol::AccessibleItems() const {
    QList<TAccessibleItem> Items;
    for (int Tab : ShownTabs()) {
        // These are the rectangles left by the last Paint, so they describe what is on screen.
        // Right and Bottom lie one past the edge, while a QRect made from two points includes
        // both, hence the 1 taken off.
        const TTabRect& R = FTabRects[Tab];
        Items.append({StripHotkey(TabText(Tab)),
                      QRect(QPoint(R.Left, R.Top), QPoint(R.Right - 1, R.Bottom - 1)),
                      Tab == FTabIndex});
    }
    return Items;
}

void TQBPagecontrol::AccessiblePressItem(int Index) {
    const QList<int> Tabs = ShownTabs();
    // Turns a position among the shown tabs back into a page number: with the index hidden,
    // position 1 opens page 2.
    if (Index >= 0 && Index < Tabs.size()) SetTabIndex(Tabs[Index]);
}

QString TQBPagecontrol::TabText(int Index) const {
    switch (Index) {
    case 0:
        return FContentText;
    case 1:
        return FIndexText;
    case 2:
        return FSearchText;
    default:
        return {};
    }
}

void TQBPagecontrol::ListTopics() {
    if (!FBook || FChildrenGone) return;
    const QString Text = FSearchEdit->Text();
    // Text with nothing left after trimming starts no search, and the earlier results stay in the
    // list.
    if (TrimSearchText(Text).isEmpty()) return;
    ShowScreenHourGlass(true);
    TListBox& Results = *FResultList;
    Results.SetItemIndex(-1);
    Results.Clear();
    Results.BeginUpdate();
    // The text is kept as typed, not trimmed, and is recorded before the search runs, so it is set
    // even when the search ends early.
    FListedText = Text;
    try {
        const int Charset = BookCharsetOf(*FBook);
        const std::vector<TSearchHit> Hits = SearchTopics(*FBook, Text, Charset, 0);
        const QStringList Texts = SearchResultTexts(Hits, Charset);
        for (size_t I = 0; I < Hits.size(); ++I)
            Results.AddItem(Texts[qsizetype(I)], Hits[I].Index);
    } catch (...) {
        // No message: the list keeps what was added.
    }
    // Reached after success and after a caught exception alike, so BeginUpdate gets its matching
    // EndUpdate and the hourglass is taken down.
    Results.EndUpdate();
    ShowScreenHourGlass(false);
}

void TQBPagecontrol::Loaded() {
    TGraphicControl::Loaded();
    if (FChildrenGone) return;
    if (TWinControl* P = Parent()) {
        FTree->SetParent(P);
        FKeywordEdit->SetParent(P);
        FKeywordlist->SetParent(P);
        // The pane's own list gets its parent too, although hidden, so that it can take over at
        // once if the template's list is removed.
        if (FKeywordlist != FOwnKeywordlist) FOwnKeywordlist->SetParent(P);
        FSearchEdit->SetParent(P);
        FSearchButton->SetParent(P);
        FResultList->SetParent(P);
    }
    FillTreeImages();
    FImages->SetBkColor(clWindow);
    NameChildren();
    // Follows the parenting above: visibility and bounds are set once the controls stand on the
    // window whose coordinates they use.
    ShowPage();
    ArrangeControls();
}

void TQBPagecontrol::FillTreeImages() {
    // Emptying first keeps the image numbers equal to the resource numbers if the images are
    // filled again.
    FImages->Clear();
    // Resource n is image n, so a picture that does not decode keeps its place as a blank one.
    // Each is decoded when the tree first shows it, at twice the size on screens of twice the
    // scale: a window shows a few of the 43.
    FImages->AddFromSource(
        43, [](int N, int Scale) { return QImage::fromData(TreeImageResource(N, Scale), "BMP"); },
        clFuchsia);
}

void TQBPagecontrol::UpdateWidgetGeometry() {
    TGraphicControl::UpdateWidgetGeometry();
    // The child controls lie beside the pane and not inside it, so they do not move with it by
    // themselves; each change of its bounds must place them again.
    ArrangeControls();
}

void TQBPagecontrol::ArrangeControls() {
    // While loading, the bounds and the font come one by one and the children are not yet on
    // the parent: Loaded arranges once, and measures the font the template gave.
    if (FBuilding || FChildrenGone || IsLoading()) return;
    auto SizeOf = [](const TControl* C) { return C->Font()->Size(); };
    const int Fs = SizeOf(this);
    const int BW = FBorderWidth;
    // Two font sizes plus 6 pixels: size 8 gives a row 22 high. Paint uses the same formula, and
    // the two must agree, or the frame and the controls would drift apart.
    FTabHeight = FTabsVisible ? 2 * Fs + 6 : 0;
    const int L = Left() + BW, T = Top() + BW + FTabHeight, W = Width() - 2 * BW,
              H = Height() - FTabHeight - 2 * BW;
    FTree->SetBounds(L, T, W, H);
    const int KeywordFs = SizeOf(FKeywordEdit);
    // The gap above the edit is for the label that Paint draws. For a pane at 0, 0 of 200 by 300
    // with font size 8, tabs and no border, T is 22 and H is 278, so the edit starts at 22 + 16 +
    // 2 = 40.
    FKeywordEdit->SetBounds(L, T + 2 * KeywordFs + 2, W, FKeywordEdit->Height());
    FSearchEdit->SetBounds(L, T + 2 * SizeOf(FSearchEdit) + 2, W, FSearchEdit->Height());
    const int EditBottom = FKeywordEdit->Top() + FKeywordEdit->Height();
    const int ListFs = SizeOf(FKeywordlist);
    // Continues that example with an edit 21 high: the list starts at 61 and is 278 - 16 - 21 - 10
    // = 231 high, ending at 292, inside the pane's 300.
    FKeywordlist->SetBounds(L, EditBottom, W, H - 2 * ListFs - FKeywordEdit->Height() - 10);
    const int ResultFs = SizeOf(FResultList);
    // The space between edit and results holds the search button and the result label. In the same
    // example the list starts at 61 + 16 + 30 = 107 and is 278 - 32 - 21 - 36 = 189 high, ending
    // at 296.
    FResultList->SetBounds(L, EditBottom + 2 * ResultFs + 30, W,
                           H - 4 * ResultFs - FSearchEdit->Height() - 36);
    const int ButtonWidth =
        QFontMetrics(Font()->ToQFont()).horizontalAdvance(FSearchButton->Caption()) + 12;
    // The button is set against the right edge: a caption 60 pixels wide gives a width of 72, so
    // in a pane 200 wide it starts at 128.
    FSearchButton->SetBounds(L + W - ButtonWidth, EditBottom + 2, ButtonWidth,
                             FSearchButton->Height());
}

void TQBPagecontrol::Paint(QPainter& Canvas) {
    if (FTabIndex < 0) return;
    const int W = Width(), H = Height();
    const int Th = FTabsVisible ? 2 * Font()->Size() + 6 : 0;
    // The fill starts below the tab row, so the strip around the tabs keeps what lies behind the
    // pane.
    if (!FTransparent) Canvas.fillRect(QRect(0, Th, W - 1, H - 1 - Th), Sys(Color()));
    const QFont F = Font()->ToQFont();
    Canvas.setFont(F);
    const QFontMetrics M(F);
    const QString Spaces = QStringLiteral("  ");
    const int WC = M.horizontalAdvance(FContentText + Spaces);
    const int WI = M.horizontalAdvance(FIndexText + Spaces);
    const int WS = M.horizontalAdvance(FSearchText + Spaces);
    TTabRect Active;
    if (FTabsVisible) {
        FTabRects[0] = {2, 2, 6 + WC, Th};
        // Taken before the active tab is widened below, so the other tabs keep their places
        // whichever page is chosen.
        const int C = FTabRects[0].Right;
        FTabRects[1] = FIndexVisible ? TTabRect{C + 1, 2, C + 1 + WI + 6, Th} : TTabRect{};
        if (FSearchVisible) {
            // The search tab closes up to its left neighbour. If contents ends at 66 and the index
            // tab is hidden, search starts at 67.
            const int Left = (FIndexVisible ? FTabRects[1].Right : C) + 1;
            FTabRects[2] = {Left, 2, Left + WS + 6, Th};
        } else {
            FTabRects[2] = {};
        }
        // The active tab grows by 2 pixels to the left, right and top and so overlaps its
        // neighbours. A is a reference, so the larger rectangle is also the one used for mouse
        // presses and accessibility.
        TTabRect& A = FTabRects[FTabIndex];
        A.Left -= 2;
        A.Top -= 2;
        A.Right += 2;
        Active = A;
        // The active tab is drawn first and the others after it; they stay clear of it because
        // DrawTab leaves out the edges that would cross it.
        DrawTab(Canvas, Active, TabText(FTabIndex), true, Active);
        for (int I = 0; I < 3; ++I)
            if (I != FTabIndex && !(FTabRects[I] == TTabRect{}))
                DrawTab(Canvas, FTabRects[I], TabText(I), false, Active);
    } else {
        // Clears rectangles from an earlier painting, so no hidden tab is left for MouseDown to
        // match.
        for (TTabRect& R : FTabRects)
            R = {};
    }
    if (FControlstyle != csNone) {
        const int X0 = 0, Y0 = Th - 1, X1 = W - 1, Y1 = H - 1;
        PolyLineTo(Canvas, Sys(cl3DDkShadow), {QPoint(X0, Y1), QPoint(X1, Y1), QPoint(X1, Y0 - 1)});
        PolyLineTo(Canvas, Sys(clBtnHighlight), {QPoint(X0, Y1 - 1), QPoint(X0, Y0)});
        // The gap in the top lines joins the active tab to the page.
        if (FTabsVisible) {
            PolyLineTo(Canvas, Sys(clBtnHighlight), {QPoint(X0, Y0), QPoint(Active.Left, Y0)});
            PolyLineTo(Canvas, Sys(clBtnHighlight), {QPoint(Active.Right, Y0), QPoint(X1, Y0)});
        } else {
            PolyLineTo(Canvas, Sys(clBtnHighlight), {QPoint(X0, Y0), QPoint(X1, Y0)});
        }
        // The classic style adds a second set of lines one pixel inside the first; the flat style
        // keeps the single outer frame.
        if (FControlstyle == csClassic) {
            PolyLineTo(Canvas, Sys(clBtnShadow),
                       {QPoint(X0 + 1, Y1 - 1), QPoint(X1 - 1, Y1 - 1), QPoint(X1 - 1, Y0)});
            PolyLineTo(Canvas, Sys(cl3DLight), {QPoint(X0 + 1, Y1 - 2), QPoint(X0 + 1, Y0 + 1)});
            if (FTabsVisible) {
                PolyLineTo(Canvas, Sys(cl3DLight),
                           {QPoint(X0 + 1, Y0 + 1), QPoint(Active.Left, Y0 + 1)});
                PolyLineTo(Canvas, Sys(cl3DLight),
                           {QPoint(Active.Right + 1, Y0 + 1), QPoint(X1 - 1, Y0 + 1)});
            } else {
                PolyLineTo(Canvas, Sys(cl3DLight),
                           {QPoint(X0 + 1, Y0 + 1), QPoint(X1 - 1, Y0 + 1)});
            }
        }
    }
    Canvas.setPen(Sys(Font()->Color()));
    const int BW = FBorderWidth;
    const int Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
    if (FTabIndex == 1 || FTabIndex == 2)
        Canvas.drawText(QRect(QPoint(BW, BW + Th), QPoint(W - BW - 1, H - BW - 1)), Flags,
                        FKeywordLabel);
    if (FTabIndex == 2 && !FChildrenGone) {
        // The list's Top is in the parent's coordinates while painting uses the pane's own, so the
        // pane's Top is subtracted. With the list at 107, the pane at 0 and font size 8, the label
        // is drawn at 107 - 16 - 2 = 89.
        const int Y = FResultList->Top() - Top() - 2 * Font()->Size() - 2;
        Canvas.drawText(QRect(QPoint(BW, Y), QPoint(W - BW - 1, H - BW - 1)), Flags, FResultLabel);
    }
}

void TQBPagecontrol::DrawTab(QPainter& Canvas, const TTabRect& R, const QString& Text,
                             bool Selected, const TTabRect& A) {
    const int X0 = R.Left, Y0 = R.Top, X1 = R.Right, Y1 = R.Bottom - 1;
    // Edges that the active tab covers are left out.
    const bool LeftEdge = Selected || X0 < A.Left || X0 > A.Right;
    const bool RightEdge = Selected || X1 < A.Left || X1 > A.Right;
    const QColor Highlight = Sys(clBtnHighlight);
    if (LeftEdge)
        PolyLineTo(Canvas, Highlight, {QPoint(X0, Y1), QPoint(X0, Y0 + 2), QPoint(X0 + 2, Y0)});
    PolyLineTo(Canvas, Highlight, {QPoint(X0 + 2, Y0), QPoint(X1 - 1, Y0)});
    if (RightEdge)
        PolyLineTo(Canvas, Sys(cl3DDkShadow),
                   {QPoint(X1 - 1, Y0 + 1), QPoint(X1, Y0 + 2), QPoint(X1, Y1)});
    if (FControlstyle != csFlat) {
        const QColor Light = Sys(cl3DLight);
        if (LeftEdge)
            PolyLineTo(Canvas, Light,
                       {QPoint(X0 + 1, Y1), QPoint(X0 + 1, Y0 + 2), QPoint(X0 + 2, Y0 + 1)});
        PolyLineTo(Canvas, Light, {QPoint(X0 + 2, Y0 + 1), QPoint(X1 - 1, Y0 + 1)});
        if (RightEdge)
            PolyLineTo(Canvas, Sys(clBtnShadow), {QPoint(X1 - 1, Y0 + 2), QPoint(X1 - 1, Y1)});
    }
    Canvas.setPen(Sys(Font()->Color()));
    // The text is placed from the tab's own top, so on the active tab, whose top is 2 pixels
    // higher, the caption is raised with it.
    Canvas.drawText(
        QRect(QPoint(R.Left, R.Top + TabSpacing / 2), QPoint(R.Right - 1, R.Bottom - 1)),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine, Text);
}

void TQBPagecontrol::MouseDown(TMouseButton Button, int X, int Y) {
    // Presses below the tab row are ignored. FTabHeight comes from ArrangeControls, while the
    // rectangles tested next come from the last Paint.
    if (Button != mbLeft || Y > FTabHeight) return;
    // Where the widened active tab overlaps a neighbour, the tab with the lower page number is
    // taken, because the search stops at the first match.
    for (int I = 0; I < 3; ++I)
        if (FTabRects[I].Contains(X, Y)) {
            SetTabIndex(I);
            return;
        }
}

void TQBPagecontrol::FontChanged() {
    TGraphicControl::FontChanged();
    if (FChildrenGone) return;
    for (TControl* C : std::initializer_list<TControl*>{FTree, FKeywordEdit, FKeywordlist,
                                                        FSearchEdit, FSearchButton, FResultList})
        C->Font()->Assign(*Font());
    ArrangeControls();
}

void TQBPagecontrol::ColorChanged() {
    Invalidate();
}

void TQBPagecontrol::Notification(TComponent* Component, TOperation Operation) {
    TGraphicControl::Notification(Component, Operation);
    if (Operation != opRemove) return;
    // The removal of any one child marks them all as gone, so methods that test the flag return
    // before they use a pointer to a destroyed control.
    if (Component == FTree || Component == FKeywordEdit || Component == FOwnKeywordlist ||
        Component == FSearchEdit || Component == FSearchButton || Component == FResultList)
        FChildrenGone = true;
    // The template's list is being destroyed, so the pane's own list takes its place. The flag
    // above is set first, which makes ShowPage return at once if the children have gone too.
    if (Component == FKeywordlist && FKeywordlist != FOwnKeywordlist) {
        FKeywordlist = FOwnKeywordlist;
        ShowPage();
    }
}

const TClassInfo& TQBPanel::StaticClassInfo() {
    static const TClassInfo Info("TQBPanel", &TPanel::StaticClassInfo(), CreateInstance<TQBPanel>,
                                 {
                                     Prop::Object("Background", &TQBPanel::Background),
                                 });
    return Info;
}

TQBPanel::TQBPanel(TComponent* Owner) : TPanel(Owner), FBackground(std::make_unique<TPicture>()) {
    SetCaption(QString());
    // Repaints the panel when the picture is changed directly, without going through
    // SetBackground.
    FBackground->OnChange = [this] { Invalidate(); };
}

TQBPanel::~TQBPanel() {
    // The picture is a member and outlives this body, so its callback is cut first; a change
    // reported while it is torn down does not reach the panel.
    FBackground->OnChange = nullptr;
}

void TQBPanel::SetBackground(const TPicture& Value) {
    FBackground->Assign(Value);
    Invalidate();
}

void TQBPanel::Paint(QPainter& Canvas) {
    TPanel::Paint(Canvas);
    const TGraphic* G = FBackground->Graphic();
    // Besides having nothing to draw, a picture of zero width or height would lead to a division
    // by zero in the tile counts below.
    if (!G || G->Empty() || G->Width() <= 0 || G->Height() <= 0) return;
    const int W = G->Width(), H = G->Height();
    // Each bevel that is present takes one bevel width from every side: with width 2 and both
    // bevels, the picture starts 4 pixels in.
    const int B =
        (BevelOuter() != bvNone ? BevelWidth() : 0) + (BevelInner() != bvNone ? BevelWidth() : 0);
    const QRect Client = ClientRect();
    const QRect Inner = Client.adjusted(B, B, -B, -B);
    Canvas.save();
    // The last column and row may reach past the inner area; the clip keeps them off the bevels,
    // and the restore at the end lifts it for later painting.
    Canvas.setClipRect(Inner);
    // The division rounds down and the loops include the end value, so the remainder is covered.
    // For a client 200 wide, a bevel of 4 and tiles of 50, 192 / 50 gives 3, and columns 0 to 3
    // span 200 pixels, cut to 192.
    const int Columns = (Client.width() - 2 * B) / W, Rows = (Client.height() - 2 * B) / H;
    const QImage& Tile = G->Image();
    for (int X = 0; X <= Columns; ++X)
        for (int Y = 0; Y <= Rows; ++Y)
            Canvas.drawImage(Inner.left() + X * W, Inner.top() + Y * H, Tile);
    Canvas.restore();
}
