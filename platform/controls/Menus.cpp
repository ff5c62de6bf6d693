// Menus over Qt actions: items with captions, separators, shortcuts, marks, radio groups and
// sub-items; the menu bar of a window and context menus.
#include "platform/controls/Menus.h"

#include "platform/controls/ImgList.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

// Keeps a tree of menu items in step with Qt actions, and converts shortcuts between 16-bit codes,
// text and QKeySequence. Item setters store a field and push it to Qt through UpdateAction or
// UpdateIcon; structural changes go through FillChildren, which refills the parent's widget. Each
// menu holds a hidden root item whose children are the visible top level. The bar or context menu
// is made on first request, so until then changes at the top level touch only the items and their
// actions. Items hold plain pointers to each other, so destructors must unlink them before
// anything is freed.
const TEnumInfo MenuBreakInfo{"TMenuBreak", {"mbNone", "mbBreak", "mbBarBreak"}};
// TMenuAutoFlag serves both this table and the next; maParent is listed for items only.
const TEnumInfo MenuAutoFlagInfo{"TMenuAutoFlag", {"maAutomatic", "maManual"}};
const TEnumInfo MenuItemAutoFlagInfo{"TMenuItemAutoFlag", {"maAutomatic", "maManual", "maParent"}};
const TEnumInfo PopupAlignmentInfo{"TPopupAlignment", {"paLeft", "paRight", "paCenter"}};
const TEnumInfo TrackButtonInfo{"TTrackButton", {"tbRightButton", "tbLeftButton"}};
const TEnumInfo MenuAnimationInfo{
    "TMenuAnimations",
    {"maLeftToRight", "maRightToLeft", "maTopToBottom", "maBottomToTop", "maNone"}};

namespace {

struct TKeyName {
    int VK;
    Qt::Key Key;
    const char* Name;
};

// Both directions search this table from the top. Letters, digits and F1 to F24 are computed
// instead, so they have no rows here.
const TKeyName KeyNames[] = {
    {0x08, Qt::Key_Backspace, "BkSp"}, {0x09, Qt::Key_Tab, "Tab"},
    {0x0D, Qt::Key_Return, "Enter"},   {0x1B, Qt::Key_Escape, "Esc"},
    {0x20, Qt::Key_Space, "Space"},    {0x21, Qt::Key_PageUp, "PgUp"},
    {0x22, Qt::Key_PageDown, "PgDn"},  {0x23, Qt::Key_End, "End"},
    {0x24, Qt::Key_Home, "Home"},      {0x25, Qt::Key_Left, "Left"},
    {0x26, Qt::Key_Up, "Up"},          {0x27, Qt::Key_Right, "Right"},
    {0x28, Qt::Key_Down, "Down"},      {0x2D, Qt::Key_Insert, "Ins"},
    {0x2E, Qt::Key_Delete, "Del"},     {0x6A, Qt::Key_Asterisk, "Num *"},
    {0x6B, Qt::Key_Plus, "Num +"},     {0x6D, Qt::Key_Minus, "Num -"},
    {0x6F, Qt::Key_Slash, "Num /"},    {0xBA, Qt::Key_Semicolon, ";"},
    {0xBB, Qt::Key_Equal, "="},        {0xBC, Qt::Key_Comma, ","},
    {0xBD, Qt::Key_Minus, "-"},        {0xBE, Qt::Key_Period, "."},
    {0xBF, Qt::Key_Slash, "/"},        {0xC0, Qt::Key_QuoteLeft, "`"},
    {0xDB, Qt::Key_BracketLeft, "["},  {0xDC, Qt::Key_Backslash, "\\"},
    {0xDD, Qt::Key_BracketRight, "]"}, {0xDE, Qt::Key_Apostrophe, "'"},
};

// Letters and digits have the same codes in both systems. F keys are offset from 0x70, so 0x72
// gives Qt::Key_F1 + 2, which is F3. Returns 0 for a code without a Qt key.
int KeyOfVK(int VK) {
    if ((VK >= '0' && VK <= '9') || (VK >= 'A' && VK <= 'Z')) return VK;
    if (VK >= 0x70 && VK <= 0x87) return Qt::Key_F1 + (VK - 0x70);
    // The keypad modifier keeps these apart from the digits of the main row.
    if (VK >= 0x60 && VK <= 0x69) return (Qt::Key_0 + (VK - 0x60)) | Qt::KeypadModifier;
    for (const TKeyName& K : KeyNames)
        if (K.VK == VK) return K.Key;
    return 0;
}

QString NameOfVK(int VK) {
    if ((VK >= '0' && VK <= '9') || (VK >= 'A' && VK <= 'Z')) return QString(QChar(VK));
    // 0x6F is one below the code of F1, so 0x72 gives "F3".
    if (VK >= 0x70 && VK <= 0x87) return QStringLiteral("F%1").arg(VK - 0x6F);
    for (const TKeyName& K : KeyNames)
        if (K.VK == VK) return QString::fromLatin1(K.Name);
    return {};
}

// The inverse of NameOfVK, ignoring case; 0 means the name is unknown.
int VKOfName(QStringView Name) {
    if (Name.size() == 1) {
        const QChar C = Name[0].toUpper();
        if ((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z')) return C.unicode();
    }
    // Two characters are needed, so a lone "F" stays the letter. "F3" gives 0x6F + 3 = 0x72, while
    // "F25" fails the range test, matches no table row and ends as 0.
    if (Name.size() >= 2 && Name[0].toUpper() == u'F') {
        bool Ok = false;
        const int N = Name.mid(1).toInt(&Ok);
        if (Ok && N >= 1 && N <= 24) return 0x6F + N;
    }
    for (const TKeyName& K : KeyNames)
        if (Name.compare(QLatin1String(K.Name), Qt::CaseInsensitive) == 0) return K.VK;
    return 0;
}

} // namespace

// Splits the code into key and modifiers: 0x4046 is scCtrl plus 0x46, giving Ctrl+F. An unknown
// key gives an empty sequence, whatever the modifiers.
QKeySequence ShortCutToKeySequence(TShortCut ShortCut) {
    const int Key = KeyOfVK(ShortCut & 0xFF);
    if (!Key) return {};
    int Mods = 0;
    if (ShortCut & scShift) Mods |= Qt::ShiftModifier;
    if (ShortCut & scCtrl) Mods |= Qt::ControlModifier;
    if (ShortCut & scAlt) Mods |= Qt::AltModifier;
    return QKeySequence(Key | Mods);
}

// Strips modifier prefixes in whatever order they come, then looks up what is left. "Shift+Alt+F3"
// becomes 0x2000 | 0x8000 | 0x72 = 0xA072.
TShortCut TextToShortCut(const QString& Text) {
    QStringView Rest(Text);
    TShortCut Mods = 0;
    for (;;) {
        auto Take = [&](QLatin1String Prefix, TShortCut Bit) {
            // A prefix is taken only if text follows it, so the key name is never left empty by
            // this loop. "Ctrl+" alone stays whole, matches no key and gives 0.
            if (!Rest.startsWith(Prefix, Qt::CaseInsensitive) || Rest.size() == Prefix.size())
                return false;
            Mods |= Bit;
            Rest = Rest.mid(Prefix.size());
            return true;
        };
        if (!Take(QLatin1String("Shift+"), scShift) && !Take(QLatin1String("Ctrl+"), scCtrl) &&
            !Take(QLatin1String("Alt+"), scAlt))
            break;
    }
    const int VK = VKOfName(Rest);
    // Without a key the modifiers are dropped too, so the result is either a full shortcut or 0.
    return VK ? TShortCut(VK | Mods) : 0;
}

// Writes the modifiers in the fixed order Shift, Ctrl, Alt, which TextToShortCut can read back. A
// key without a name gives an empty string, not bare modifiers.
QString ShortCutToText(TShortCut ShortCut) {
    const QString Name = NameOfVK(ShortCut & 0xFF);
    if (Name.isEmpty()) return {};
    QString S;
    if (ShortCut & scShift) S += QLatin1String("Shift+");
    if (ShortCut & scCtrl) S += QLatin1String("Ctrl+");
    if (ShortCut & scAlt) S += QLatin1String("Alt+");
    return S + Name;
}

// Built once, on the first call. The second list holds ShortCutText, which has a reader method
// instead of a setter and ends up in the same field as ShortCut.
const TClassInfo& TMenuItem::StaticClassInfo() {
    static const TClassInfo Info(
        "TMenuItem", &TComponent::StaticClassInfo(), CreateInstance<TMenuItem>,
        {
            Prop::KeepRef("Action"),
            Prop::Bool("AutoCheck", &TMenuItem::SetAutoCheck),
            Prop::KeepEnum("AutoHotkeys", MenuItemAutoFlagInfo),
            Prop::KeepEnum("AutoLineReduction", MenuItemAutoFlagInfo),
            Prop::Object("Bitmap", &TMenuItem::Bitmap),
            Prop::Enum("Break", MenuBreakInfo, &TMenuItem::SetBreak),
            Prop::Text("Caption", &TMenuItem::SetCaption),
            Prop::Bool("Checked", &TMenuItem::SetChecked),
            Prop::Bool("Default", &TMenuItem::SetDefault),
            Prop::Bool("Enabled", &TMenuItem::SetEnabled),
            Prop::Int("GroupIndex", &TMenuItem::SetGroupIndex),
            Prop::Int("HelpContext", &TMenuItem::SetHelpContext),
            Prop::Text("Hint", &TMenuItem::SetHint),
            Prop::Int("ImageIndex", &TMenuItem::SetImageIndex),
            Prop::Bool("RadioItem", &TMenuItem::SetRadioItem),
            Prop::Int("ShortCut", &TMenuItem::SetShortCut),
            Prop::Ref("SubMenuImages", "TCustomImageList", &TMenuItem::SetSubMenuImages),
            Prop::Bool("Visible", &TMenuItem::SetVisible),
            Prop::Event("OnClick", &TMenuItem::FOnClick),
            Prop::KeepEvent("OnDrawItem"),
            Prop::KeepEvent("OnAdvancedDrawItem"),
            Prop::KeepEvent("OnMeasureItem"),
        },
        {
            Prop::Stored("ShortCutText", &TMenuItem::ReadShortCutText),
        });
    return Info;
}

// The action gets no Qt parent, so the item owns it and deletes it in its destructor.
TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), FBitmap(std::make_unique<TBitmap>()) {
    FAction = new QAction();
    // Qt has already flipped a checkable action, and unchecked others in its group, when triggered
    // arrives. Restoring the marks uses setChecked, which does not emit triggered, so this handler
    // is not entered again.
    QObject::connect(FAction, &QAction::triggered, [this] {
        // The item, not Qt, decides its mark: restore it, then let Click change it.
        if (FParent)
            for (TMenuItem* I : FParent->FItems)
                if (I->FRadioItem || I == this) I->Action()->setChecked(I->FChecked);
        Click();
    });
    FBitmap->OnChange = [this] { UpdateIcon(); };
}

// Unlinks upwards first, while the action still exists for the parent to take out of its widget
// and group. Sub-items are let go, not deleted; their cleared FParent stops their own destructors
// from calling into this item.
TMenuItem::~TMenuItem() {
    if (FParent) FParent->Remove(this);
    for (TMenuItem* I : FItems)
        I->FParent = nullptr;
    FItems.clear();
    // The groups were made without a Qt parent, so they must be deleted by hand.
    for (auto& [Index, Group] : FRadioGroups)
        delete Group;
    delete FSubMenu.data();
    delete FAction;
}

void TMenuItem::SetCaption(const QString& Value) {
    FCaption = Value;
    UpdateAction();
}

// The field is set before the siblings are cleared, and TurnSiblingsOff skips this item, so at the
// end this one holds the mark.
void TMenuItem::SetChecked(bool Value) {
    FChecked = Value;
    if (Value && FRadioItem) TurnSiblingsOff();
    UpdateAction();
}

void TMenuItem::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateAction();
}

void TMenuItem::SetVisible(bool Value) {
    FVisible = Value;
    UpdateAction();
}

void TMenuItem::SetRadioItem(bool Value) {
    FRadioItem = Value;
    if (Value && FChecked) TurnSiblingsOff();
    UpdateAction();
}

// A checked radio item that moves to another group takes the mark from the item that had it there.
void TMenuItem::SetGroupIndex(int Value) {
    FGroupIndex = Value;
    if (FRadioItem && FChecked) TurnSiblingsOff();
    UpdateAction();
}

void TMenuItem::SetAutoCheck(bool Value) {
    FAutoCheck = Value;
    UpdateAction();
}

void TMenuItem::SetDefault(bool Value) {
    FDefault = Value;
    UpdateAction();
}

void TMenuItem::SetShortCut(TShortCut Value) {
    FShortCut = Value;
    UpdateAction();
}

void TMenuItem::SetHint(const QString& Value) {
    FHint = Value;
    UpdateAction();
}

void TMenuItem::SetImageIndex(int Value) {
    FImageIndex = Value;
    UpdateIcon();
}

// The list is used by the sub-items, not by this item, so their icons are the ones refreshed. The
// free notification lets Notification drop the pointer when the list goes away.
void TMenuItem::SetSubMenuImages(TComponent* Value) {
    if (FSubMenuImages) FSubMenuImages->RemoveFreeNotification(this);
    FSubMenuImages = Value;
    if (Value) Value->FreeNotification(this);
    for (TMenuItem* I : FItems)
        I->UpdateIcon();
}

// Text that names no key gives 0, which clears the shortcut.
void TMenuItem::ReadShortCutText(TReader& Reader) {
    SetShortCut(TextToShortCut(Reader.ReadString()));
}

// Only radio items with the same parent and the same GroupIndex count as siblings. An item without
// a parent has none.
void TMenuItem::TurnSiblingsOff() {
    if (!FParent) return;
    for (TMenuItem* I : FParent->FItems)
        if (I != this && I->FRadioItem && I->FGroupIndex == FGroupIndex && I->FChecked) {
            I->FChecked = false;
            I->UpdateAction();
        }
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : int(It - FItems.begin());
}

void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}

// Moves the item here from its old parent if it had one. A null item, or one that would close a
// loop in the tree, is ignored silently.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    // An item never goes under itself or one of its own sub-items.
    for (const TMenuItem* P = this; P; P = P->FParent)
        if (P == Item) return;
    // This must come before the clamp, as the old parent may be this item. With A, B, C, inserting
    // A at 3 first leaves B, C, so the index becomes 2 and the result is B, C, A.
    if (Item->FParent) Item->FParent->Remove(Item);
    Index = std::clamp(Index, 0, Count());
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    // Needs FParent set: the radio group and the image list are both found through the parent.
    Item->UpdateAction();
    Item->UpdateIcon();
    const bool First = Count() == 1;
    FillChildren();
    // The first sub-item turns this item's entry into a sub-menu entry.
    if (First) {
        // FillChildren has made the Qt menu of a non-root item by now, so its entry gets the
        // item's state, and the parent's widget is refilled to show that entry in place of the
        // plain action.
        UpdateAction();
        if (FParent) FParent->FillChildren();
    }
}

// Unlinks the item without deleting it; an item that is not a sub-item here is left alone.
void TMenuItem::Remove(TMenuItem* Item) {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    if (It == FItems.end()) return;
    FItems.erase(It);
    Item->FParent = nullptr;
    if (QActionGroup* G = Item->FAction->actionGroup()) G->removeAction(Item->FAction);
    // A refill during destruction could make a new Qt menu through ChildWidget, so it is skipped.
    if (!IsDestroying()) FillChildren();
}

// FMenu is set on a root item only, so a tree not attached to a menu gives null.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* I = this;
    while (I->FParent)
        I = I->FParent;
    return I->FMenu;
}

// The mark changes before the event, so the handler already sees the new state.
void TMenuItem::Click() {
    if (FAutoCheck) SetChecked(!FChecked);
    if (FOnClick) FOnClick(this);
}

QAction* TMenuItem::Action() {
    // The condition reads as (empty or root): only a non-root item with sub-items answers with its
    // sub-menu's action.
    return FItems.empty() || FIsRoot ? FAction : SubMenu()->menuAction();
}

// A new menu takes over the item's caption and state at once, but its entries come from
// FillChildren.
QMenu* TMenuItem::SubMenu() {
    if (!FSubMenu) {
        FSubMenu = new QMenu();
        ApplyTo(FSubMenu->menuAction());
    }
    return FSubMenu;
}

// For the root this may be null, as the bar or context menu may not exist yet; another item gets
// its Qt menu made on demand.
QWidget* TMenuItem::ChildWidget() {
    if (FIsRoot) return FMenu ? FMenu->RootWidget() : nullptr;
    return SubMenu();
}

void TMenuItem::FillChildren() {
    QWidget* Target = ChildWidget();
    if (!Target) return;
    // Removing and adding does not delete actions, as the items own them. The loop runs over a
    // copy of the list, so removing inside it is fine.
    for (QAction* A : Target->actions())
        Target->removeAction(A);
    for (TMenuItem* I : FItems)
        Target->addAction(I->Action());
}

void TMenuItem::ApplyTo(QAction* A) const {
    // A line shows no text: styles paint a separator's text beside the line.
    A->setText(IsLine() ? QString() : FCaption);
    A->setSeparator(IsLine());
    // A plain item is checkable only while it is checked, so a mark set by code shows without
    // AutoCheck. This comes before setChecked because Qt shows a mark only on a checkable action.
    A->setCheckable(FChecked || FRadioItem || FAutoCheck);
    A->setChecked(FChecked);
    A->setEnabled(FEnabled);
    A->setVisible(FVisible);
    A->setShortcut(ShortCutToKeySequence(FShortCut));
    A->setToolTip(FHint);
    A->setStatusTip(FHint);
    QFont F = A->font();
    F.setBold(FDefault);
    A->setFont(F);
}

// Copies the fields to the item's own action and to the sub-menu's if there is one, then corrects
// the radio group. The root is never shown, so it is skipped.
void TMenuItem::UpdateAction() {
    if (FIsRoot) return;
    ApplyTo(FAction);
    if (FSubMenu) ApplyTo(FSubMenu->menuAction());
    QAction* A = FAction;
    QActionGroup* Group = A->actionGroup();
    if (FRadioItem && FParent) {
        // G refers to the pointer inside the parent's map, so assigning it stores the new group
        // there. When GroupIndex goes from 1 to 2, addAction below moves the action out of group 1
        // by itself.
        QActionGroup*& G = FParent->FRadioGroups[FGroupIndex];
        if (!G) {
            G = new QActionGroup(nullptr);
            // Allows a group with no item checked, a state that SetChecked(false) can leave
            // behind.
            G->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        if (Group != G) G->addAction(A);
    } else if (Group) {
        Group->removeAction(A);
    }
}

// Top-level items use the menu's list; deeper ones use the SubMenuImages of their direct parent,
// with no fallback to the menu's list. The result is null when none is set or the component is of
// another type.
const TCustomImageList* TMenuItem::Images() const {
    if (!FParent) return nullptr;
    if (FParent->FIsRoot)
        return FParent->FMenu ? dynamic_cast<TCustomImageList*>(FParent->FMenu->Images()) : nullptr;
    return dynamic_cast<TCustomImageList*>(FParent->FSubMenuImages);
}

void TMenuItem::UpdateIcon() {
    if (FIsRoot) return;
    // The picture at its own size and at twice it, as the glyphs are shown: the menu picks the
    // one for its screen's scale, where one picture alone was scaled up blocky.
    QIcon Icon;
    const auto Both = [&Icon](const QImage& Own, const QImage& Double) {
        Icon.addPixmap(QPixmap::fromImage(Own));
        Icon.addPixmap(QPixmap::fromImage(Double));
    };
    const TCustomImageList* List = Images();
    // The list wins over the item's own bitmap. With 5 images, an index of -1 or 5 falls through
    // to the bitmap, and if that is empty the blank icon clears the old one.
    if (List && FImageIndex >= 0 && FImageIndex < List->Count())
        Both(List->GetImage(FImageIndex), List->GetImage(FImageIndex, DoublePictureScale));
    else if (!FBitmap->Empty())
        Both(FBitmap->Image(), DoublePicture(FBitmap->Image()));
    FAction->setIcon(Icon);
    if (FSubMenu) FSubMenu->menuAction()->setIcon(Icon);
}

// The hidden root is never reported: a top-level item names the menu itself, which
// SetParentComponent accepts in return.
TComponent* TMenuItem::GetParentComponent() const {
    if (FParent && FParent->FIsRoot) return FParent->FMenu;
    return FParent;
}

void TMenuItem::SetParentComponent(TComponent* Parent) {
    if (auto* M = dynamic_cast<TMenu*>(Parent))
        M->Items()->Add(this);
    else if (auto* I = dynamic_cast<TMenuItem*>(Parent))
        I->Add(this);
}

// The position counts without the moved item: A, B, C with A sent to 2 becomes B, C first, then B,
// C, A. Orders beyond the ends are clamped.
void TMenuItem::SetChildOrder(TComponent* Child, int Order) {
    auto* Item = dynamic_cast<TMenuItem*>(Child);
    if (!Item || Item->FParent != this) return;
    FItems.erase(std::find(FItems.begin(), FItems.end(), Item));
    FItems.insert(FItems.begin() + std::clamp(Order, 0, Count()), Item);
    FillChildren();
}

void TMenuItem::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation == opRemove && Component == FSubMenuImages) {
        // Cleared before the icons are refreshed, so that none is drawn from the list being
        // removed.
        FSubMenuImages = nullptr;
        for (TMenuItem* I : FItems)
            I->UpdateIcon();
    }
}

const TClassInfo& TMenu::StaticClassInfo() {
    static const TClassInfo Info("TMenu", &TComponent::StaticClassInfo(), CreateInstance<TMenu>,
                                 {
                                     Prop::KeepEnum("AutoHotkeys", MenuAutoFlagInfo),
                                     Prop::KeepEnum("AutoLineReduction", MenuAutoFlagInfo),
                                     Prop::KeepEnum("BiDiMode", BiDiModeInfo),
                                     Prop::Ref("Images", "TCustomImageList", &TMenu::SetImages),
                                     Prop::KeepBool("OwnerDraw"),
                                     Prop::KeepBool("ParentBiDiMode"),
                                 });
    return Info;
}

// The root has no owner component; the unique_ptr alone holds it. FIsRoot makes its update methods
// return early.
TMenu::TMenu(TComponent* Owner) : TComponent(Owner), FItems(std::make_unique<TMenuItem>(nullptr)) {
    FItems->FMenu = this;
    FItems->FIsRoot = true;
}

TMenu::~TMenu() {
    DetachItems();
}

// With FMenu cleared, the root no longer asks the menu for a widget, and the items' destructors no
// longer reach the root. Subclasses call this before the base destructor does; the second call
// finds an empty list and changes nothing.
void TMenu::DetachItems() {
    if (!FItems) return;
    FItems->FMenu = nullptr;
    for (TMenuItem* I : FItems->FItems)
        I->FParent = nullptr;
    FItems->FItems.clear();
}

void TMenu::SetImages(TComponent* Value) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value) Value->FreeNotification(this);
    // Direct children only, as deeper items do not draw from this list.
    for (TMenuItem* I : FItems->FItems)
        I->UpdateIcon();
}

void TMenu::SetChildOrder(TComponent* Child, int Order) {
    FItems->SetChildOrder(Child, Order);
}

void TMenu::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    // SetImages both clears the pointer and refreshes the icons.
    if (Operation == opRemove && Component == FImages) SetImages(nullptr);
}

void TMenu::Rebuild() {
    FItems->FillChildren();
}

const TClassInfo& TMainMenu::StaticClassInfo() {
    static const TClassInfo Info("TMainMenu", &TMenu::StaticClassInfo(), CreateInstance<TMainMenu>,
                                 {
                                     Prop::KeepBool("AutoMerge"),
                                     Prop::Event("OnChange", &TMainMenu::FOnChange),
                                 });
    return Info;
}

TMainMenu::TMainMenu(TComponent* Owner) : TMenu(Owner) {}

TMainMenu::~TMainMenu() {
    DetachItems();
    // The pointer is null if the bar was already deleted elsewhere, for example with its parent
    // window, and deleting null does nothing.
    delete FMenuBar.data();
}

QWidget* TMainMenu::RootWidget() {
    return FMenuBar.data();
}

// Made and filled on the first call. From then on RootWidget returns the bar, so FillChildren
// keeps it current.
QWidget* TMainMenu::MenuBarWidget() {
    if (!FMenuBar) {
        FMenuBar = new QMenuBar();
        // The bar belongs in the window, also on desktops with a global menu.
        FMenuBar->setNativeMenuBar(false);
        for (int I = 0; I < Items()->Count(); ++I)
            FMenuBar->addAction(Items()->Items(I)->Action());
    }
    return FMenuBar;
}

const TClassInfo& TPopupMenu::StaticClassInfo() {
    static const TClassInfo Info(
        "TPopupMenu", &TMenu::StaticClassInfo(), CreateInstance<TPopupMenu>,
        {
            Prop::Enum("Alignment", PopupAlignmentInfo, &TPopupMenu::SetAlignment),
            Prop::Bool("AutoPopup", &TPopupMenu::SetAutoPopup),
            Prop::KeepInt("HelpContext"),
            Prop::KeepSet("MenuAnimation", MenuAnimationInfo),
            Prop::Enum("TrackButton", TrackButtonInfo, &TPopupMenu::SetTrackButton),
            Prop::Event("OnChange", &TPopupMenu::FOnChange),
            Prop::Event("OnPopup", &TPopupMenu::FOnPopup),
            Prop::Event("OnClose", &TPopupMenu::FOnClose),
        });
    return Info;
}

TPopupMenu::TPopupMenu(TComponent* Owner) : TMenu(Owner) {}

TPopupMenu::~TPopupMenu() {
    DetachItems();
    delete FMenu.data();
}

QWidget* TPopupMenu::RootWidget() {
    return FMenu.data();
}

// Works like MenuBarWidget: the first call makes and fills the menu, later changes arrive through
// FillChildren. Hiding the menu raises OnClose.
QMenu* TPopupMenu::Menu() {
    if (!FMenu) {
        FMenu = new QMenu();
        QObject::connect(FMenu, &QMenu::aboutToHide, [this] {
            if (FOnClose) FOnClose(this);
        });
        for (int I = 0; I < Items()->Count(); ++I)
            FMenu->addAction(Items()->Items(I)->Action());
    }
    return FMenu;
}

void TPopupMenu::Popup(int X, int Y, TComponent* PopupComponent) {
    // The old component's notification is dropped before the new one is registered, so only the
    // current component is watched.
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = PopupComponent;
    if (PopupComponent) PopupComponent->FreeNotification(this);
    // Comes before the width is measured, so items that the handler adds or hides are counted. The
    // handler can already read PopupComponent.
    if (FOnPopup) FOnPopup(this);
    QMenu* M = Menu();
    const int W = M->sizeHint().width();
    // With X = 500 and a width of 120, paRight starts the menu at 380 and paCenter at 440.
    if (FAlignment == paRight) X -= W;
    if (FAlignment == paCenter) X -= W / 2;
    // Returns without waiting for a choice, so PopupComponent stays set while the menu is open and
    // after it closes.
    M->popup(QPoint(X, Y));
}

void TPopupMenu::Notification(TComponent* Component, TOperation Operation) {
    TMenu::Notification(Component, Operation);
    // Forgets a component that goes away, so the next Popup does not call into it.
    if (Operation == opRemove && Component == FPopupComponent) FPopupComponent = nullptr;
}
