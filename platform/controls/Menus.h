// Menus: the window's menu bar (TMainMenu), context menus (TPopupMenu) and their items, each
// item a Qt action; an item with sub-items carries a Qt menu.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"

#include <QPointer>
#include <map>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;
class TMenu;
class TCustomImageList;

// Low byte a Windows virtual-key code, plus these modifier bits.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
QKeySequence ShortCutToKeySequence(TShortCut ShortCut);
// "Ctrl+F", "Shift+Alt+F3", "Del": the key names of the platform's menus; 0 when not a key.
TShortCut TextToShortCut(const QString& Text);
QString ShortCutToText(TShortCut ShortCut);

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
enum TMenuAutoFlag { maAutomatic, maManual, maParent };
enum TPopupAlignment { paLeft, paRight, paCenter };
enum TTrackButton { tbRightButton, tbLeftButton };
enum TMenuAnimations { maLeftToRight, maRightToLeft, maTopToBottom, maBottomToTop, maNone };
extern const TEnumInfo MenuBreakInfo, MenuAutoFlagInfo, MenuItemAutoFlagInfo, PopupAlignmentInfo,
    TrackButtonInfo, MenuAnimationInfo;

class TMenuItem : public TComponent {
    QBV_PERSISTENT(TMenuItem)
public:
    explicit TMenuItem(TComponent* Owner);
    ~TMenuItem() override;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    // A caption of "-" makes the item a separator line.
    bool IsLine() const { return FCaption == QLatin1String("-"); }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TMenuBreak Break() const { return FBreak; }
    void SetBreak(TMenuBreak Value) { FBreak = Value; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    TBitmap* Bitmap() const { return FBitmap.get(); }
    TComponent* SubMenuImages() const { return FSubMenuImages; }
    void SetSubMenuImages(TComponent* Value);

    // Sub-items, in order; an item belongs to one parent at a time.
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int Index) const { return FItems[size_t(Index)]; }
    TMenuItem* Parent() const { return FParent; }
    int IndexOf(const TMenuItem* Item) const;
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    void Remove(TMenuItem* Item);
    // The menu whose tree holds this item, if any.
    TMenu* GetParentMenu() const;

    // Raised by the item's action; AutoCheck items toggle their mark first.
    virtual void Click();
    TNotifyEvent FOnClick;

    // The action the parent's widget shows: the item's own, or its sub-menu's once it has
    // sub-items.
    QAction* Action();
    // The Qt menu of the sub-items (made on first use).
    QMenu* SubMenu();

    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Parent) override;
    void SetChildOrder(TComponent* Child, int Order) override;
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    friend class TMenu;
    void ReadShortCutText(TReader& Reader);
    void UpdateAction();
    void UpdateIcon();
    // Puts the sub-items' actions into Target (a menu or the menu bar) in order.
    void FillChildren();
    QWidget* ChildWidget();
    void ApplyTo(QAction* A) const;
    void TurnSiblingsOff();
    const TCustomImageList* Images() const;

    QString FCaption, FHint;
    bool FChecked = false, FEnabled = true, FVisible = true, FRadioItem = false;
    bool FAutoCheck = false, FDefault = false;
    int FGroupIndex = 0, FImageIndex = -1, FHelpContext = 0;
    TShortCut FShortCut = 0;
    TMenuBreak FBreak = mbNone;
    std::unique_ptr<TBitmap> FBitmap;
    TComponent* FSubMenuImages = nullptr;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr; // set on a menu's root item
    bool FIsRoot = false;
    QAction* FAction = nullptr;
    QPointer<QMenu> FSubMenu;
    std::map<int, QActionGroup*> FRadioGroups;
};

class TMenu : public TComponent {
    QBV_PERSISTENT(TMenu)
public:
    explicit TMenu(TComponent* Owner);
    ~TMenu() override;

    // The invisible root whose sub-items are the menu's items.
    TMenuItem* Items() const { return FItems.get(); }
    TComponent* Images() const { return FImages; }
    void SetImages(TComponent* Value);

    void SetChildOrder(TComponent* Child, int Order) override;
    void Notification(TComponent* Component, TOperation Operation) override;
    // The widget that shows the root's sub-items, when it has been made; a plain menu has none.
    virtual QWidget* RootWidget() { return nullptr; }
    // The structure or an item changed: the widget is filled again.
    void Rebuild();

protected:
    // Called first by a subclass's destructor, while RootWidget still works: the items let go.
    void DetachItems();

private:
    std::unique_ptr<TMenuItem> FItems;
    TComponent* FImages = nullptr;
};

class TMainMenu : public TMenu, public TMenuBarProvider {
    QBV_PERSISTENT(TMainMenu)
public:
    explicit TMainMenu(TComponent* Owner);
    ~TMainMenu() override;
    QWidget* MenuBarWidget() override;
    QWidget* RootWidget() override;
    TNotifyEvent FOnChange;

private:
    QPointer<QMenuBar> FMenuBar;
};

class TPopupMenu : public TMenu, public TPopupProvider {
    QBV_PERSISTENT(TPopupMenu)
public:
    explicit TPopupMenu(TComponent* Owner);
    ~TPopupMenu() override;

    TPopupAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    TTrackButton TrackButton() const { return FTrackButton; }
    void SetTrackButton(TTrackButton Value) { FTrackButton = Value; }
    // The control that the menu was last shown for.
    TComponent* PopupComponent() const { return FPopupComponent; }

    // Raises OnPopup, then shows the menu at the screen point (X, Y).
    void Popup(int X, int Y, TComponent* PopupComponent) override;
    QMenu* Menu();
    QWidget* RootWidget() override;
    void Notification(TComponent* Component, TOperation Operation) override;

    TNotifyEvent FOnPopup, FOnClose, FOnChange;

private:
    QPointer<QMenu> FMenu;
    TPopupAlignment FAlignment = paLeft;
    bool FAutoPopup = true;
    TTrackButton FTrackButton = tbRightButton;
    TComponent* FPopupComponent = nullptr;
};
