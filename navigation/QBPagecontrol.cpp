// The navigation pane: its properties, its six child controls on the parent and their layout;
// and the background panel.
#include "navigation/QBPagecontrol.h"

#include <QFontMetrics>
#include <QPainter>

const TEnumInfo QBControlStyleInfo{"TQBControlStyle", {"csClassic", "csFlat", "csNone"}};

const TClassInfo& TKeywordList::StaticClassInfo() {
    static const TClassInfo Info("TKeywordList", &TStrings::StaticClassInfo(),
                                 CreateInstance<TKeywordList>, {});
    return Info;
}

// ---- TQBPagecontrol --------------------------------------------------------------------------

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

TQBPagecontrol::TQBPagecontrol(TComponent* Owner)
    : TGraphicControl(Owner), FImages(std::make_unique<TImageList>(nullptr)),
      FKeywordstrings(std::make_unique<TKeywordList>()) {
    FTree = new TQBTreeView(this);
    FTree->SetReadOnly(true);
    FTree->SetShowLines(false);
    FTree->SetHideSelection(false);
    FTree->SetImages(FImages.get());
    FKeywordEdit = new TEdit(this);
    FOwnKeywordlist = new TListBox(this);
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
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), 200, 300);
    SetTabIndex(0);
    FBuilding = false;
}

TQBPagecontrol::~TQBPagecontrol() {
    if (FKeywordlist && FKeywordlist != FOwnKeywordlist) FKeywordlist->RemoveFreeNotification(this);
    // The tree refers to the image list, which goes with the pane.
    FTree->SetImages(nullptr);
}

void TQBPagecontrol::SetTabsVisible(bool Value) {
    if (Value == FTabsVisible) return;
    FTabsVisible = Value;
    ArrangeControls();
    Invalidate();
}

void TQBPagecontrol::SetTabIndex(int Value) {
    if (Value == FTabIndex) return;
    if (Value > 2 || Value < 0) Value = 0;
    FTabIndex = Value;
    ShowPage();
    ArrangeControls();
    if (Widget()) Widget()->repaint();
}

void TQBPagecontrol::ShowPage() {
    FTree->SetVisible(FTabIndex == 0);
    FKeywordEdit->SetVisible(FTabIndex == 1);
    FKeywordlist->SetVisible(FTabIndex == 1);
    if (FKeywordlist != FOwnKeywordlist) FOwnKeywordlist->SetVisible(false);
    FSearchEdit->SetVisible(FTabIndex == 2);
    FSearchButton->SetVisible(FTabIndex == 2);
    FResultList->SetVisible(FTabIndex == 2);
}

void TQBPagecontrol::SetKeywordlist(TComponent* Value) {
    auto* List = dynamic_cast<TListBox*>(Value);
    if (!List) List = FOwnKeywordlist;
    if (FKeywordlist != FOwnKeywordlist) {
        FKeywordlist->RemoveFreeNotification(this);
        FKeywordlist->FOnClick = nullptr;
    }
    FKeywordlist = List;
    if (List != FOwnKeywordlist) {
        List->FreeNotification(this);
        List->FOnClick = [this](TObject* Sender) {
            if (FOnKeywordClick) FOnKeywordClick(Sender);
        };
        if (!FBuilding && Parent()) List->SetParent(Parent());
    }
    ShowPage();
    ArrangeControls();
}

void TQBPagecontrol::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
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
    if (Value < 0 || Value >= 20) Value = 0;
    FBorderWidth = Value;
    ArrangeControls();
    Invalidate();
}

void TQBPagecontrol::SetIndexVisible(bool Value) {
    if (Value == FIndexVisible) return;
    FIndexVisible = Value;
    Invalidate();
}

void TQBPagecontrol::SetSearchVisible(bool Value) {
    if (Value == FSearchVisible) return;
    FSearchVisible = Value;
    Invalidate();
}

void TQBPagecontrol::SetBook(TQBFile* Book) {
    FBook = Book;
    if (Book) Invalidate();
}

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
    ArrangeControls();
    Invalidate();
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

void TQBPagecontrol::Loaded() {
    TGraphicControl::Loaded();
    if (TWinControl* P = Parent()) {
        FTree->SetParent(P);
        FKeywordEdit->SetParent(P);
        FKeywordlist->SetParent(P);
        if (FKeywordlist != FOwnKeywordlist) FOwnKeywordlist->SetParent(P);
        FSearchEdit->SetParent(P);
        FSearchButton->SetParent(P);
        FResultList->SetParent(P);
    }
    FillTreeImages();
    FImages->SetBkColor(clWindow);
    ShowPage();
    ArrangeControls();
}

void TQBPagecontrol::FillTreeImages() {
    FImages->Clear();
    // Resource n is image n, so a missing picture keeps its place as a blank one.
    for (int N = 0; N <= 42; ++N) {
        QImage Image(QStringLiteral(":/QBBM%1").arg(N));
        if (Image.isNull()) {
            Image = QImage(16, 16, QImage::Format_ARGB32);
            Image.fill(Qt::transparent);
            FImages->Add(Image);
        } else {
            FImages->AddMasked(Image.copy(0, 0, 16, 16), clFuchsia);
        }
    }
}

void TQBPagecontrol::SetBounds(int Left, int Top, int Width, int Height) {
    TGraphicControl::SetBounds(Left, Top, Width, Height);
    ArrangeControls();
}

void TQBPagecontrol::ArrangeControls() {
    if (FBuilding) return;
    auto SizeOf = [](const TControl* C) { return C->Font()->Size(); };
    const int Fs = SizeOf(this);
    const int BW = FBorderWidth;
    FTabHeight = FTabsVisible ? 2 * Fs + 6 : 0;
    const int L = Left() + BW, T = Top() + BW + FTabHeight, W = Width() - 2 * BW,
              H = Height() - FTabHeight - 2 * BW;
    FTree->SetBounds(L, T, W, H);
    const int KeywordFs = SizeOf(FKeywordEdit);
    FKeywordEdit->SetBounds(L, T + 2 * KeywordFs + 2, W, FKeywordEdit->Height());
    FSearchEdit->SetBounds(L, T + 2 * SizeOf(FSearchEdit) + 2, W, FSearchEdit->Height());
    const int EditBottom = FKeywordEdit->Top() + FKeywordEdit->Height();
    const int ListFs = SizeOf(FKeywordlist);
    FKeywordlist->SetBounds(L, EditBottom, W, H - 2 * ListFs - FKeywordEdit->Height() - 10);
    const int ResultFs = SizeOf(FResultList);
    FResultList->SetBounds(L, EditBottom + 2 * ResultFs + 30, W,
                           H - 4 * ResultFs - FSearchEdit->Height() - 36);
    const int ButtonWidth =
        QFontMetrics(Font()->ToQFont()).horizontalAdvance(FSearchButton->Caption()) + 12;
    FSearchButton->SetBounds(L + W - ButtonWidth, EditBottom + 2, ButtonWidth,
                             FSearchButton->Height());
}

void TQBPagecontrol::FontChanged() {
    TGraphicControl::FontChanged();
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
    if (Operation == opRemove && Component == FKeywordlist && FKeywordlist != FOwnKeywordlist) {
        FKeywordlist = FOwnKeywordlist;
        ShowPage();
    }
}

// ---- TQBPanel --------------------------------------------------------------------------------

const TClassInfo& TQBPanel::StaticClassInfo() {
    static const TClassInfo Info("TQBPanel", &TPanel::StaticClassInfo(), CreateInstance<TQBPanel>,
                                 {
                                     Prop::Object("Background", &TQBPanel::Background),
                                 });
    return Info;
}

TQBPanel::TQBPanel(TComponent* Owner) : TPanel(Owner), FBackground(std::make_unique<TPicture>()) {
    SetCaption(QString());
    FBackground->OnChange = [this] { Invalidate(); };
}

TQBPanel::~TQBPanel() {
    FBackground->OnChange = nullptr;
}

void TQBPanel::SetBackground(const TPicture& Value) {
    FBackground->Assign(Value);
    Invalidate();
}

void TQBPanel::Paint(QPainter& Canvas) {
    TPanel::Paint(Canvas);
    const TGraphic* G = FBackground->Graphic();
    if (!G || G->Empty() || G->Width() <= 0 || G->Height() <= 0) return;
    const int W = G->Width(), H = G->Height();
    const int B =
        (BevelOuter() != bvNone ? BevelWidth() : 0) + (BevelInner() != bvNone ? BevelWidth() : 0);
    const QRect Client = ClientRect();
    const QRect Inner = Client.adjusted(B, B, -B, -B);
    Canvas.save();
    Canvas.setClipRect(Inner);
    const int Columns = (Client.width() - 2 * B) / W, Rows = (Client.height() - 2 * B) / H;
    const QImage& Tile = G->Image();
    for (int X = 0; X <= Columns; ++X)
        for (int Y = 0; Y <= Rows; ++Y)
            Canvas.drawImage(Inner.left() + X * W, Inner.top() + Y * H, Tile);
    Canvas.restore();
}
