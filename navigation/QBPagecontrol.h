// The navigation pane (tabs Contents, Index and Search over six child controls that live on
// the pane's parent) and the background panel with its tiled picture.
#pragma once

#include "navigation/KeywordList.h"
#include "navigation/QBTreeView.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ImgList.h"

#include <QPointer>
#include <optional>

class TQBFile;

// Sender and a text (the topic of a contents entry).
using TDataChangeEvent = std::function<void(TObject* Sender, const QString& Data)>;

enum TQBControlStyle { csClassic, csFlat, csNone };

// A rectangle as (left, top, right, bottom), right and bottom exclusive.
struct TTabRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
    bool operator==(const TTabRect&) const = default;
};
extern const TEnumInfo QBControlStyleInfo;

class TQBPagecontrol : public TGraphicControl {
    QBV_PERSISTENT(TQBPagecontrol)
public:
    explicit TQBPagecontrol(TComponent* Owner);
    ~TQBPagecontrol() override;

    bool TabsVisible() const { return FTabsVisible; }
    void SetTabsVisible(bool Value);
    int TabIndex() const { return FTabIndex; }
    // Out of 0..2 selects the Contents page; shows that page's children, hides the others.
    void SetTabIndex(int Value);
    // The list and the lines are filled from the book's keywords when first asked for.
    TListBox* Keywordlist() const {
        FillKeywords();
        return FKeywordlist;
    }
    // The same control as it is, its items perhaps not filled yet: for its place among the
    // window's controls (the focus order), which fills nothing.
    TListBox* KeywordlistControl() const { return FKeywordlist; }
    // The pane places, fills, shows and hides the given list box in place of its own.
    void SetKeywordlist(TComponent* Value);
    TKeywordList* Keywordstrings() const {
        FillKeywords();
        return FKeywordstrings.get();
    }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TQBControlStyle Controlstyle() const { return FControlstyle; }
    void SetControlstyle(TQBControlStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    int BorderWidth() const { return FBorderWidth; }
    // Below 0 or 20 and more is stored as 0.
    void SetBorderWidth(int Value);
    bool IndexVisible() const { return FIndexVisible; }
    void SetIndexVisible(bool Value);
    bool SearchVisible() const { return FSearchVisible; }
    void SetSearchVisible(bool Value);

    TDataChangeEvent FOnContentChange;
    TNotifyEvent FOnKeywordClick, FOnSearchResultClick;

    // The open book (not owned); null empties the reference only.
    void SetBook(TQBFile* Book);
    TQBFile* Book() const { return FBook; }
    // Key (exact case) CONTENT, INDEX, SEARCH, SEARCHKEYWORD, SEARCHRESULT or SEARCHBUTTON.
    void SetCaption(const QString& Key, const QString& Value);
    QString TabText(int Index) const;
    const QString& KeywordLabel() const { return FKeywordLabel; }
    const QString& ResultLabel() const { return FResultLabel; }
    int TabHeight() const { return FTabHeight; }
    // The tab's rectangle and click area as the last paint left it (0 Contents, 1 Index,
    // 2 Search); a hidden tab's is empty.
    TTabRect TabRect(int Index) const { return FTabRects[std::clamp(Index, 0, 2)]; }

    // Tabs, page frame and the labels of the Index and Search pages.
    void Paint(QPainter& Canvas) override;
    // After OnMouseDown: a left click on the tab row selects the tab under it.
    void MouseDown(TMouseButton Button, int X, int Y);

    TQBTreeView* ContentTree() const { return FTree; }
    TEdit* KeywordEdit() const { return FKeywordEdit; }
    TEdit* SearchEdit() const { return FSearchEdit; }
    TButton* SearchButton() const { return FSearchButton; }
    TListBox* ResultList() const { return FResultList; }
    TImageList* TreeImages() const { return FImages.get(); }

    // Selects the contents entry of Topic (exact case) without raising OnContentChange; true
    // when the selected entry has that topic.
    bool SelectTopic(const QString& Topic);
    // Shows the Contents page and selects the next (Forward) or previous entry that names a
    // page, raising OnContentChange.
    void StepTopic(bool Forward);
    // The keyboard's way through the tabs: the next (Forward) or previous page whose tab is
    // shown, round from the last to the first; the page's first control gets the focus.
    void StepPage(bool Forward);
    // Where the keyboard enters the page shown: the tree, or the edit of the Index or Search
    // page.
    TWinControl* PageFocusControl() const;
    // The page shown, or one of its controls, has the keyboard focus.
    bool HasFocus() const;

    // Keywordstrings and the keyword list from the book's "|KEYWORDS" (both kept when it has
    // none); then the Index tab is shown when there are keywords or no contents. The list is
    // filled when the Index page first shows or the list or lines are asked for: a start that
    // shows the contents pays only for finding out whether there are keywords.
    void LoadKeywords(TQBFile* Book);
    // Keywordstrings and the keyword list from the entry's bytes, in the code page of Charset.
    void LoadKeywordEntry(const QByteArray& Entry, int Charset);
    // Selects the first main keyword after the last one that sorts before the edit's text
    // (letter case ignored, in the user's locale); nothing for an empty edit.
    void FindKeyword();
    // The keyword command: the Index page, Keyword in the edit and its nearest keyword chosen
    // as by a click. False, and nothing done, while the Index tab is hidden.
    bool ShowKeyword(const QString& Keyword);

    // The search of the Search page (button, Return in the edit): the result list shows the
    // titles of the topics that contain any word of the edit's text, a title that repeats with
    // its entry name beside it. A blank text changes nothing.
    void ListTopics();
    // The search text the result list was made for (the edit may hold another since), empty
    // before the first search.
    const QString& ListedText() const { return FListedText; }

    // A screen reader sees the pane as a list of the shown tabs, each pressed as by a click.
    QAccessible::Role AccessibleRole() const override { return QAccessible::PageTabList; }
    QAccessible::Role AccessibleItemRole() const override { return QAccessible::PageTab; }
    QList<TAccessibleItem> AccessibleItems() const override;
    void AccessiblePressItem(int Index) override;

    // Places the children on the pane's parent, fills the tree images, lays out.
    void Loaded() override;
    // Places the children in the pane's content rectangle (coordinates of the parent).
    void ArrangeControls();
    void Notification(TComponent* Component, TOperation Operation) override;

protected:
    // Every move and size change of the pane, from its own bounds or from its parent's
    // alignment (a window the user resizes): the children follow.
    void UpdateWidgetGeometry() override;
    void FontChanged() override;
    void ColorChanged() override;

private:
    void ShowPage();
    // The tabs shown, in their order (0 Contents, 1 Index, 2 Search).
    QList<int> ShownTabs() const;
    // The children show no caption of their own: a screen reader reads the tab or label text
    // that the pane paints for them.
    void NameChildren();
    // The keywords LoadKeywords left for later, now.
    void FillKeywords() const;
    // LoadKeywords with the entry's bytes read (none: the book has no keyword entry).
    void TakeKeywords(std::optional<QByteArray> Entry, int Charset);
    // Keywordstrings and the list from Entry; EmptyEdit empties the keyword edit when the entry
    // has lines (a later fill leaves what the reader typed since).
    void FillKeywordList(const QByteArray& Entry, int Charset, bool EmptyEdit);
    void FillTreeImages();
    void DrawTab(QPainter& Canvas, const TTabRect& R, const QString& Text, bool Selected,
                 const TTabRect& Active);

    static constexpr int TabSpacing = 6;
    TTabRect FTabRects[3];

    bool FBuilding = true;
    // Set when a child was freed by another (the parent it lives on went first).
    bool FChildrenGone = false;
    bool FTabsVisible = true, FCtl3D = false, FTransparent = false, FIndexVisible = true,
         FSearchVisible = true;
    int FTabIndex = -1, FBorderWidth = 4, FTabHeight = 0;
    TBorderStyle FBorderStyle = bsNone;
    TQBControlStyle FControlstyle = csClassic;
    QString FContentText = QStringLiteral("Contents"), FIndexText = QStringLiteral("Index"),
            FSearchText = QStringLiteral("Search"),
            FKeywordLabel = QStringLiteral("Type in the keyword to find:"),
            FResultLabel = QStringLiteral("Select Topic to display:");
    std::unique_ptr<TImageList> FImages;
    std::unique_ptr<TKeywordList> FKeywordstrings;
    // "|KEYWORDS" of the book, not yet in the list, and its code page.
    mutable std::optional<QByteArray> FPendingKeywords;
    int FPendingCharset = 0;
    TQBTreeView* FTree = nullptr;
    TEdit* FKeywordEdit = nullptr;
    TListBox* FOwnKeywordlist = nullptr;
    TListBox* FKeywordlist = nullptr;
    TEdit* FSearchEdit = nullptr;
    TButton* FSearchButton = nullptr;
    TListBox* FResultList = nullptr;
    TQBFile* FBook = nullptr;
    QString FListedText;
    TKeywordFinder FKeywordFinder;
    // The Return key of a template's keyword list, which goes with the widget or the pane.
    QPointer<QObject> FTemplateListKeys;
};

class TQBPanel : public TPanel {
    QBV_PERSISTENT(TQBPanel)
public:
    explicit TQBPanel(TComponent* Owner);
    ~TQBPanel() override;

    TPicture* Background() const { return FBackground.get(); }
    // Copies Value; the panel never keeps the caller's picture.
    void SetBackground(const TPicture& Value);
    // The panel's own painting, then the picture repeated from the top-left corner inside the
    // bevels.
    void Paint(QPainter& Canvas) override;

private:
    std::unique_ptr<TPicture> FBackground;
};
