// Standard controls over Qt widgets: QLabel, QPushButton, QCheckBox, QListView, QGroupBox.
#include "platform/controls/StdCtrls.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <numeric>

// Each control here wraps one Qt widget. The constructor creates the widget and hands it to the
// base class, and a typed accessor such as Label() or ListView() casts it back. Most setters store
// the value in a field and push it to the widget, while Qt signals travel the other way and end in
// Click or OnChange. FSyncing in the check box and FFilling in the list box keep a control's own
// writes from coming back through those signals as user actions. The list box also holds its lines
// in FItems, whose change callback sorts them if needed and refills the view's model.
const TEnumInfo TextLayoutInfo{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}};
const TEnumInfo CheckBoxStateInfo{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};
const TEnumInfo ListBoxStyleInfo{
    "TListBoxStyle",
    {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"}};
const TEnumInfo LeftRightInfo{"TLeftRight", {"taLeftJustify", "taRightJustify"}};
const TEnumInfo EllipsisPositionInfo{
    "TEllipsisPosition", {"epNone", "epPathEllipsis", "epEndEllipsis", "epWordEllipsis"}};
const TEnumInfo ButtonStyleInfo{"TButtonStyle", {"bsPushButton", "bsCommandLink", "bsSplitButton"}};

// ItemsChanged builds one of these per sort, so the collator is set up once and not for each
// comparison.
TListBoxOrder::TListBoxOrder() {
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

// Gives the caption as it is shown: a single & is dropped and a doubled one becomes a literal &.
// "&File" gives "File", "A && B" gives "A & B", and a lone & at the end disappears.
QString StripHotkey(const QString& Caption) {
    QString S;
    S.reserve(Caption.size());
    for (qsizetype I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == u'&') {
            if (I + 1 < Caption.size() && Caption[I + 1] == u'&') {
                // The second & of the pair is skipped here, otherwise the next pass would take it
                // for a marker of its own.
                S += u'&';
                ++I;
            }
            continue;
        }
        S += Caption[I];
    }
    return S;
}

// Returns the position of the hotkey letter in the text that StripHotkey produces, or -1 without
// one. For "A && &B" the pair counts as one shown character, so the result is 4, the place of B in
// "A & B". Only the first single & counts.
int HotkeyIndex(const QString& Caption) {
    int Shown = 0;
    for (qsizetype I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == u'&') {
            if (I + 1 < Caption.size() && Caption[I + 1] == u'&') {
                ++I;
                ++Shown;
                continue;
            }
            // A marker with nothing after it marks no letter, so a trailing & gives -1.
            return I + 1 < Caption.size() ? Shown : -1;
        }
        ++Shown;
    }
    return -1;
}

namespace {

// Runs a callback for the events of one widget (the list's viewport, which gets the mouse).
class TEventTap : public QObject {
public:
    // The target becomes the parent and deletes the tap with itself, so callers can create one
    // with new and keep no pointer. Qt runs the filter installed last first, so a tap sees an
    // event before the filters that were there earlier and before the widget.
    TEventTap(QObject* Target, std::function<void(QEvent*)> Tap)
        : QObject(Target), FTap(std::move(Tap)) {
        Target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        (void)Watched;
        FTap(Event);
        // False lets the event go on to the widget; a tap only watches.
        return false;
    }

private:
    std::function<void(QEvent*)> FTap;
};

// Any button other than right and middle, extra side buttons included, is reported as mbLeft.
TMouseButton ButtonOf(Qt::MouseButton B) {
    if (B == Qt::RightButton) return mbRight;
    if (B == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

Qt::Alignment HorizontalOf(TAlignment A) {
    switch (A) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

// Raises the control's mouse events from the area's viewport, which receives the mouse in a Qt
// scroll area. The coordinates are therefore relative to the viewport, not to the outer frame.
// Control is captured as a plain pointer, so it must outlive the viewport's events.
void RaiseMouseEventsFrom(TControl* Control, QAbstractScrollArea* Area) {
    new TEventTap(Area->viewport(), [Control](QEvent* E) {
        const QEvent::Type T = E->type();
        if (T != QEvent::MouseButtonPress && T != QEvent::MouseButtonRelease &&
            T != QEvent::MouseButtonDblClick && T != QEvent::MouseMove)
            return;
        auto* M = static_cast<QMouseEvent*>(E);
        const int X = int(M->position().x()), Y = int(M->position().y());
        TShiftState Shift = ShiftStateOf(M->modifiers(), M->buttons());
        if (T == QEvent::MouseMove) {
            if (Control->FOnMouseMove) Control->FOnMouseMove(Control, Shift, X, Y);
        } else if (T == QEvent::MouseButtonRelease) {
            if (Control->FOnMouseUp)
                Control->FOnMouseUp(Control, ButtonOf(M->button()), Shift, X, Y);
        } else {
            // Qt sends a double-click event in place of the second press. It is therefore raised
            // as a mouse-down with ssDouble added, and OnDblClick follows only for the left
            // button. A full double click gives down, up, down with ssDouble, OnDblClick, up.
            if (T == QEvent::MouseButtonDblClick) Shift |= SetOf({ssDouble});
            if (Control->FOnMouseDown)
                Control->FOnMouseDown(Control, ButtonOf(M->button()), Shift, X, Y);
            if (T == QEvent::MouseButtonDblClick && M->button() == Qt::LeftButton &&
                Control->FOnDblClick)
                Control->FOnDblClick(Control);
        }
    });
}

const TClassInfo& TCustomLabel::StaticClassInfo() {
    // The description is built on the first call and then reused. It points to the parent's
    // description, which is how the classes below form a chain up to their bases.
    static const TClassInfo Info("TCustomLabel", &TGraphicControl::StaticClassInfo(),
                                 CreateInstance<TCustomLabel>, {});
    return Info;
}

const TClassInfo& TLabel::StaticClassInfo() {
    // The published setters are listed on TLabel, not on TCustomLabel, whose own list is empty.
    // The Keep entries name no setter, so reading them changes nothing in the label.
    static const TClassInfo Info(
        "TLabel", &TCustomLabel::StaticClassInfo(), CreateInstance<TLabel>,
        {
            Prop::Enum("Alignment", AlignmentInfo, &TLabel::SetAlignment),
            Prop::Bool("AutoSize", &TLabel::SetAutoSize),
            Prop::Ref("FocusControl", "TWinControl", &TLabel::SetFocusControl),
            Prop::Enum("Layout", TextLayoutInfo, &TLabel::SetLayout),
            Prop::Bool("ShowAccelChar", &TLabel::SetShowAccelChar),
            Prop::Bool("Transparent", &TLabel::SetTransparent),
            Prop::Bool("WordWrap", &TLabel::SetWordWrap),
            Prop::KeepEnum("EllipsisPosition", EllipsisPositionInfo),
            Prop::KeepInt("GlowSize"),
        });
    return Info;
}

TCustomLabel::TCustomLabel(TComponent* Owner) : TGraphicControl(Owner, new QLabel) {
    SetBounds(0, 0, 65, 17);
    // Brings the widget in line with the fields' initial values, which no setter has pushed yet.
    UpdateLabel();
}

QLabel* TCustomLabel::Label() const {
    return static_cast<QLabel*>(Widget());
}

void TCustomLabel::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    UpdateLabel();
}

void TCustomLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustBounds();
}

void TCustomLabel::SetFocusControl(TComponent* Value) {
    // The old target's notification is dropped before the pointer is replaced, and the new
    // target's is requested after. Notification relies on this to clear the pointer when the
    // target goes away first. Null is allowed and means no target.
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (Value) Value->FreeNotification(this);
    UpdateLabel();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
    FLayout = Value;
    UpdateLabel();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
    FShowAccelChar = Value;
    // The flag decides whether & characters are shown or stripped, so both the displayed text and
    // its measured width can change.
    UpdateLabel();
    AdjustBounds();
}

void TCustomLabel::SetTransparent(bool Value) {
    FTransparent = Value;
    ColorChanged();
}

void TCustomLabel::SetWordWrap(bool Value) {
    FWordWrap = Value;
    UpdateLabel();
    AdjustBounds();
}

void TCustomLabel::TextChanged() {
    UpdateLabel();
    AdjustBounds();
}

void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    // The same text takes a different size in a new font, so an auto-sized label is measured
    // again.
    AdjustBounds();
}

void TCustomLabel::ColorChanged() {
    QLabel* L = Label();
    if (!L) return;
    if (FTransparent) {
        // Without a filled background the parent shows through. The palette is left as it is,
        // since it is set afresh when the label becomes opaque.
        L->setAutoFillBackground(false);
        return;
    }
    // An opaque label fills its rectangle with its colour, also with the class's own colour.
    QPalette P = L->palette();
    const QColor C = ColorToQColor(Color());
    if (C.isValid()) P.setColor(QPalette::Window, C);
    L->setPalette(P);
    L->setAutoFillBackground(true);
}

// Pushes caption, hotkey, wrapping and alignment to the widget together, because the text to show
// depends on several fields at once. It can be called repeatedly and does nothing while there is
// no widget.
void TCustomLabel::UpdateLabel() {
    QLabel* L = Label();
    if (!L) return;
    auto* Buddy = dynamic_cast<TControl*>(FFocusControl);
    // Without this QLabel guesses the format, and a caption that looks like markup, such as "<b>",
    // would be rendered instead of shown as typed.
    L->setTextFormat(Qt::PlainText);
    if (FShowAccelChar && Buddy && Buddy->Widget()) {
        // QLabel handles & as a hotkey only when it has a buddy, so the caption goes in unstripped
        // here and the hotkey moves the focus to the buddy.
        L->setText(Caption());
        L->setBuddy(Buddy->Widget());
    } else {
        // With no buddy QLabel would draw the & itself, so the markers are stripped first. When
        // ShowAccelChar is off the missing buddy is what makes each & appear literally.
        L->setBuddy(nullptr);
        L->setText(FShowAccelChar ? StripHotkey(Caption()) : Caption());
    }
    L->setWordWrap(FWordWrap);
    const Qt::Alignment V = FLayout == tlCenter   ? Qt::AlignVCenter
                            : FLayout == tlBottom ? Qt::AlignBottom
                                                  : Qt::AlignTop;
    L->setAlignment(HorizontalOf(FAlignment) | V);
}

// Fits the bounds to the text when AutoSize is on. During loading it does nothing, as caption,
// font and width may still be arriving; Loaded measures once at the end.
void TCustomLabel::AdjustBounds() {
    if (!FAutoSize || IsLoading()) return;
    const QString Text = FShowAccelChar ? StripHotkey(Caption()) : Caption();
    const QFontMetrics M(Font()->ToQFont());
    int W = Width(), H = M.height();
    if (FWordWrap) {
        // An empty caption still takes the height of a line.
        H = std::max(
            H, M.boundingRect(QRect(0, 0, std::max(1, Width()), 1000000), Qt::TextWordWrap, Text)
                   .height());
    } else {
        // The text's extent, line by line, as the platform measures it.
        const QStringList Lines = Text.split(QLatin1Char('\n'));
        // Without wrapping the width is that of the widest line and the height is one font height
        // per line: three lines at 16 pixels give 48. An empty caption splits into one empty line,
        // so it gets width 0 and one line's height. Carriage returns are removed so that they add
        // no width.
        W = 0;
        for (const QString& Line : Lines)
            W = std::max(W, M.horizontalAdvance(QString(Line).remove(QLatin1Char('\r'))));
        H = M.height() * int(Lines.size());
    }
    int X = Left();
    // A right-aligned label keeps its right edge. With Left 100, Width 65 and a text 40 wide, the
    // edge at 165 stays and Left becomes 125. A wrapped label keeps its width, so it needs no
    // shift.
    if (!FWordWrap && FAlignment == taRightJustify) X = Left() + Width() - W;
    SetBounds(X, Top(), W, H);
}

void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    // The text is updated again because the focus control may have been resolved, or have got its
    // widget, only during loading.
    UpdateLabel();
    AdjustBounds();
}

void TCustomLabel::Notification(TComponent* Component, TOperation Operation) {
    TGraphicControl::Notification(Component, Operation);
    // The focus control is being removed: the pointer is cleared before UpdateLabel, which would
    // otherwise use it again as the buddy.
    if (Operation == opRemove && Component == FFocusControl) {
        FFocusControl = nullptr;
        UpdateLabel();
    }
}

const TClassInfo& TButtonControl::StaticClassInfo() {
    static const TClassInfo Info("TButtonControl", &TWinControl::StaticClassInfo(),
                                 CreateInstance<TButtonControl>, {});
    return Info;
}

TButtonControl::TButtonControl(TComponent* Owner) : TWinControl(Owner) {}
TButtonControl::TButtonControl(TComponent* Owner, QWidget* Widget) : TWinControl(Owner, Widget) {}

const TClassInfo& TButton::StaticClassInfo() {
    static const TClassInfo Info("TButton", &TButtonControl::StaticClassInfo(),
                                 CreateInstance<TButton>,
                                 {
                                     Prop::Bool("Cancel", &TButton::SetCancel),
                                     Prop::Bool("Default", &TButton::SetDefault),
                                     Prop::Int("ModalResult", &TButton::SetModalResult),
                                     Prop::Bool("WordWrap", &TButton::SetWordWrap),
                                     Prop::Hide("Color"),
                                     Prop::Hide("ParentColor"),
                                     // Later designers.
                                     Prop::KeepEnum("Style", ButtonStyleInfo),
                                     Prop::KeepText("CommandLinkHint"),
                                     Prop::KeepRef("DropDownMenu"),
                                     Prop::KeepBool("ElevationRequired"),
                                     Prop::KeepRef("Images"),
                                     Prop::KeepInt("ImageIndex"),
                                     Prop::KeepInt("DisabledImageIndex"),
                                     Prop::KeepInt("HotImageIndex"),
                                     Prop::KeepInt("PressedImageIndex"),
                                     Prop::KeepInt("SelectedImageIndex"),
                                     Prop::KeepInt("StylusHotImageIndex"),
                                     Prop::KeepAny("ImageAlignment"),
                                     Prop::KeepEvent("OnDropDownClick"),
                                 });
    return Info;
}

TButton::TButton(TComponent* Owner) : TButtonControl(Owner, new QPushButton) {
    // Clicks come from the widget's clicked signal, which also covers the keyboard, so the mouse
    // release must not raise a second one.
    FClickOnMouseUp = false;
    SetTabStop(true);
    QObject::connect(Button(), &QPushButton::clicked, [this] { Click(); });
    SetBounds(0, 0, 75, 25);
}

QPushButton* TButton::Button() const {
    return static_cast<QPushButton*>(Widget());
}

void TButton::TextChanged() {
    if (Button()) Button()->setText(Caption());
}

// Makes Escape click the button from anywhere in its window. The shortcut is created on the first
// true, belongs to the button widget, and is afterwards only enabled or disabled, so repeated
// calls never stack up several shortcuts.
void TButton::SetCancel(bool Value) {
    FCancel = Value;
    if (Value && !FCancelKey) {
        FCancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), Button());
        FCancelKey->setContext(Qt::WindowShortcut);
        QObject::connect(FCancelKey, &QShortcut::activated, [this] {
            // The key works without the focus, so the button's own state is checked: a disabled or
            // hidden button must not be clicked this way.
            if (Enabled() && Showing()) Click();
        });
    }
    if (FCancelKey) FCancelKey->setEnabled(Value);
}

// Works like SetCancel, but with two shortcuts, since Qt tells the main Return key from the Enter
// key on the keypad.
void TButton::SetDefault(bool Value) {
    FDefault = Value;
    Button()->setDefault(Value);
    if (Value && !FDefaultKey) {
        auto Make = [this](Qt::Key Key) {
            auto* S = new QShortcut(QKeySequence(Key), Button());
            S->setContext(Qt::WindowShortcut);
            QObject::connect(S, &QShortcut::activated, [this] {
                if (Enabled() && Showing()) Click();
            });
            return S;
        };
        FDefaultKey = Make(Qt::Key_Return);
        FDefaultKeypad = Make(Qt::Key_Enter);
    }
    // Both shortcuts are created together, so testing the first one is enough for both.
    if (FDefaultKey) {
        FDefaultKey->setEnabled(Value);
        FDefaultKeypad->setEnabled(Value);
    }
}

const TClassInfo& TCustomCheckBox::StaticClassInfo() {
    static const TClassInfo Info("TCustomCheckBox", &TButtonControl::StaticClassInfo(),
                                 CreateInstance<TCustomCheckBox>, {});
    return Info;
}

const TClassInfo& TCheckBox::StaticClassInfo() {
    static const TClassInfo Info(
        "TCheckBox", &TCustomCheckBox::StaticClassInfo(), CreateInstance<TCheckBox>,
        {
            Prop::Enum("Alignment", LeftRightInfo, &TCheckBox::SetAlignment),
            Prop::Bool("AllowGrayed", &TCheckBox::SetAllowGrayed),
            Prop::Bool("Checked", &TCheckBox::SetChecked),
            Prop::Enum("State", CheckBoxStateInfo, &TCheckBox::SetState),
            Prop::Bool("WordWrap", &TCheckBox::SetWordWrap),
        });
    return Info;
}

TCustomCheckBox::TCustomCheckBox(TComponent* Owner) : TButtonControl(Owner, new QCheckBox) {
    FClickOnMouseUp = false;
    SetTabStop(true);
    QObject::connect(CheckBox(), &QCheckBox::stateChanged, [this](int S) {
        // SetState and SetAllowGrayed set FSyncing while they write to the widget. Without this
        // test SetState would raise Click twice, once here and once at its own end.
        if (FSyncing) return;
        // FState is updated before Click, so a handler already reads the new state.
        FState = S == Qt::Checked ? cbChecked : S == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
        Click();
    });
    SetBounds(0, 0, 97, 17);
}

QCheckBox* TCustomCheckBox::CheckBox() const {
    return static_cast<QCheckBox*>(Widget());
}

void TCustomCheckBox::TextChanged() {
    if (CheckBox()) CheckBox()->setText(Caption());
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    // Qt has no setting for the side of the box, so the layout direction is mirrored:
    // taLeftJustify puts the text on the left and the box on its right.
    CheckBox()->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCustomCheckBox::SetAllowGrayed(bool Value) {
    FAllowGrayed = Value;
    FSyncing = true;
    CheckBox()->setTristate(Value);
    FSyncing = false;
    // A grayed box may not stay grayed once that state is forbidden. It falls back to unchecked
    // through SetState, which also raises Click unless loading is under way.
    if (!Value && FState == cbGrayed) SetState(cbUnchecked);
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
    // Outside loading, cbGrayed without AllowGrayed becomes cbUnchecked. During loading it is
    // accepted, so State can be read before AllowGrayed.
    if (Value == cbGrayed && !FAllowGrayed && !IsLoading()) Value = cbUnchecked;
    // Setting the present state again does nothing, and in particular raises no Click.
    if (Value == FState) return;
    FState = Value;
    FSyncing = true;
    if (Value == cbGrayed) CheckBox()->setTristate(true);
    CheckBox()->setCheckState(Value == cbChecked  ? Qt::Checked
                              : Value == cbGrayed ? Qt::PartiallyChecked
                                                  : Qt::Unchecked);
    FSyncing = false;
    // A change made by code raises Click just as the user's does; only values read during loading
    // stay silent.
    if (!IsLoading()) Click();
}

namespace {

// A list box's lines for its view: a copy shared with the lines until they change, so that the
// view sees each change once, when it reaches the widget. One object per line, as a list of
// items keeps, costs more than the lines themselves in a list of 100,000 keywords.
class TListBoxModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // The list is implicitly shared, so this assignment copies no text. The reset makes the view
    // drop its current index and selection, which is why ItemsChanged reads the current row
    // beforehand.
    void SetLines(const QStringList& Lines) {
        beginResetModel();
        FLines = Lines;
        endResetModel();
    }
    int rowCount(const QModelIndex& Parent) const override {
        // A valid parent would be a line, and lines have no children in a flat list.
        return Parent.isValid() ? 0 : int(FLines.size());
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        // Rows past the end get an empty value, as the view may still ask with an index it took
        // earlier.
        if (!Index.isValid() || Index.row() >= FLines.size()) return {};
        if (Role == Qt::DisplayRole || Role == Qt::EditRole) return FLines[Index.row()];
        return {};
    }

private:
    QStringList FLines;
};

} // namespace

const TClassInfo& TCustomListBox::StaticClassInfo() {
    static const TClassInfo Info("TCustomListBox", &TWinControl::StaticClassInfo(),
                                 CreateInstance<TCustomListBox>, {});
    return Info;
}

const TClassInfo& TListBox::StaticClassInfo() {
    static const TClassInfo Info(
        "TListBox", &TCustomListBox::StaticClassInfo(), CreateInstance<TListBox>,
        {
            Prop::KeepBool("AutoComplete"),
            Prop::Enum("BorderStyle", BorderStyleInfo, &TListBox::SetBorderStyle),
            Prop::Int("Columns", &TListBox::SetColumns),
            Prop::KeepInt("Count"),
            Prop::Bool("ExtendedSelect", &TListBox::SetExtendedSelect),
            Prop::Bool("IntegralHeight", &TListBox::SetIntegralHeight),
            Prop::Int("ItemHeight", &TListBox::SetItemHeight),
            Prop::Object("Items", &TListBox::Items),
            Prop::Bool("MultiSelect", &TListBox::SetMultiSelect),
            Prop::KeepInt("ScrollWidth"),
            Prop::Bool("Sorted", &TListBox::SetSorted),
            Prop::Enum("Style", ListBoxStyleInfo, &TListBox::SetStyle),
            Prop::Int("TabWidth", &TListBox::SetTabWidth),
            Prop::Hide("Caption"),
            Prop::KeepEvent("OnData"),
            Prop::KeepEvent("OnDataFind"),
            Prop::KeepEvent("OnDataObject"),
            Prop::KeepEvent("OnDrawItem"),
            Prop::KeepEvent("OnMeasureItem"),
            // Later designers.
            Prop::KeepInt("AutoCompleteDelay"),
        });
    return Info;
}

TCustomListBox::TCustomListBox(TComponent* Owner)
    : TWinControl(Owner, new QListView), FItems(std::make_unique<TStrings>()) {
    SetTabStop(true);
    FItems->OnChange = [this] { ItemsChanged(); };
    FClickOnMouseUp = false;
    QListView* L = ListView();
    // The model must be set before the signals are connected below, because setModel gives the
    // view a new selection model. The view owns the model.
    L->setModel(new TListBoxModel(L));
    // The view measures one line and uses its height for all, which keeps very long lists quick
    // but requires lines of equal height.
    L->setUniformItemSizes(true);
    L->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UpdateSelectionMode();
    RaiseMouseEventsFrom(this, L);
    // A click is reported for every selection change by mouse or keyboard, and for a click on
    // the item that is already selected.
    auto PressRow = std::make_shared<int>(-2);
    // Notes the current row before the view handles the press and possibly moves it. The start
    // value -2 matches no row, not even -1, which stands for no current line.
    new TEventTap(L->viewport(), [L, PressRow](QEvent* E) {
        if (E->type() == QEvent::MouseButtonPress) *PressRow = L->currentIndex().row();
    });
    // Covers changes by mouse and keyboard alike. Changes made while FFilling is set come from the
    // program and raise no Click.
    QObject::connect(L->selectionModel(), &QItemSelectionModel::currentRowChanged, [this] {
        if (!FFilling) Click();
    });
    // Only a click that left the current row unchanged is reported here. Pressing row 5 while row
    // 3 is current has already raised Click through currentRowChanged, and 5 differs from the
    // noted 3; pressing row 3 again matches and is reported once.
    QObject::connect(L, &QAbstractItemView::clicked, [this, L, PressRow](const QModelIndex& At) {
        if (At.isValid() && !FFilling && L->currentIndex().row() == *PressRow) Click();
        *PressRow = -2;
    });
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

TCustomListBox::~TCustomListBox() {
    // The callback captures this, so it is cut off before the members are destroyed.
    FItems->OnChange = nullptr;
}

QListView* TCustomListBox::ListView() const {
    return static_cast<QListView*>(Widget());
}

// Runs after each change of FItems: it sorts the lines if needed and then refills the view. Inside
// an update it only notes the change, and EndUpdate calls it again.
void TCustomListBox::ItemsChanged() {
    QListView* L = ListView();
    if (!L) return;
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (FSorted && !FSorting) {
        // The lines themselves are kept in order, so that an index means the same line in
        // the list and in Items; each line's data moves with it.
        const QStringList& Lines = FItems->Strings();
        // Lines added through Items bring no data; they get 0 here, so that each line has an entry
        // to move with it.
        FData.resize(Lines.size());
        // Row numbers are sorted, not the lines, so that lines and data can follow the same order.
        // Lines "b", "a" with data 1, 2 give the order 1, 0 and end as "a", "b" with 2, 1. The
        // stable sort leaves lines that compare equal in their present order.
        std::vector<qsizetype> Order(size_t(Lines.size()));
        std::iota(Order.begin(), Order.end(), 0);
        const TListBoxOrder Before;
        std::stable_sort(Order.begin(), Order.end(),
                         [&](qsizetype A, qsizetype B) { return Before(Lines[A], Lines[B]); });
        // Ascending row numbers mean that the lines were in order already, so the costly rewrite
        // is skipped and the view is filled directly.
        if (!std::is_sorted(Order.begin(), Order.end())) {
            QStringList Sorted;
            QList<intptr_t> Data;
            Sorted.reserve(Lines.size());
            Data.reserve(Lines.size());
            for (qsizetype I : Order) {
                Sorted.append(Lines[I]);
                Data.append(FData[I]);
            }
            // The data is stored before the lines, because SetStrings comes back into this method
            // through OnChange. FSorting makes that inner call skip the sort and fill the view, so
            // the outer one has nothing left to do.
            FData = Data;
            FSorting = true;
            FItems->SetStrings(Sorted);
            FSorting = false;
            return;
        }
    }
    // From here to the end, changes of the current row are effects of the refill and must not be
    // reported as clicks.
    FFilling = true;
    const int Current = L->currentIndex().row();
    const QStringList& Lines = FItems->Strings();
    FData.resize(Lines.size());
    static_cast<TListBoxModel*>(L->model())->SetLines(Lines);
    if (Current >= 0 && Current < Lines.size())
        SetCurrentRow(Current);
    else
        // Set through the view, so that taking the focus by keyboard does not make the first
        // line current and report a click, as the refill would otherwise allow.
        L->setCurrentIndex(QModelIndex());
    FFilling = false;
}

// The data list is first brought to the line count, so that the appended value gets the new line's
// index. It must be in place before Add, which triggers ItemsChanged and perhaps a sort.
int TCustomListBox::AddItem(const QString& Text, intptr_t Data) {
    // The data goes in with its line, so that a sorted list moves both to the line's place.
    FData.resize(FItems->Count());
    FData.append(Data);
    FItems->Add(Text);
    return Count() - 1;
}

// The data goes in first because SetStrings triggers ItemsChanged, which may sort both. A shorter
// Data is filled up with zeros and a longer one is cut.
void TCustomListBox::SetItems(const QStringList& Lines, const QList<intptr_t>& Data) {
    FData = Data;
    FData.resize(Lines.size());
    FItems->SetStrings(Lines);
}

void TCustomListBox::EndUpdate() {
    // Only the call that brings the count to 0 refills, and only if something changed meanwhile.
    // With two updates open the first call goes from 2 to 1 and returns. A call without an open
    // update is ignored.
    if (FUpdateCount == 0 || --FUpdateCount > 0 || !FChangedInUpdate) return;
    FChangedInUpdate = false;
    ItemsChanged();
}

intptr_t TCustomListBox::ItemData(int Index) const {
    // An index outside the list gives 0, the same as a line without data.
    return Index >= 0 && Index < FData.size() ? FData[Index] : 0;
}

void TCustomListBox::Clear() {
    FData.clear();
    FItems->Clear();
}

int TCustomListBox::ItemIndex() const {
    // An invalid Qt index has row -1, so a list without a current line also gives -1.
    return ListView() ? ListView()->currentIndex().row() : -1;
}

// Selects a line from code without raising Click. An index outside the list clears the current
// line.
void TCustomListBox::SetItemIndex(int Value) {
    FFilling = true;
    SetCurrentRow(Value >= 0 && Value < Count() ? Value : -1);
    FFilling = false;
}

// Callers set FFilling around this, since the change of row would otherwise raise Click. Row -1
// gives an invalid index, which clears the current line.
void TCustomListBox::SetCurrentRow(int Row) {
    QListView* L = ListView();
    const QModelIndex At = L->model()->index(Row, 0);
    const auto Mode = L->selectionMode();
    // The selection has to follow the current line according to the mode: in a single selection
    // the new line replaces the old one, and in the multiple modes the earlier current selection
    // gives way to it.
    L->selectionModel()->setCurrentIndex(
        At, Mode == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
            : Mode == QAbstractItemView::NoSelection   ? QItemSelectionModel::NoUpdate
                                                       : QItemSelectionModel::SelectCurrent);
}

int TCustomListBox::TopIndex() const {
    // The point is the viewport's top left corner, so this finds the line now scrolled to the top.
    // An empty list has none there and gives 0.
    const QModelIndex At = ListView()->indexAt(QPoint(0, 0));
    return At.isValid() ? At.row() : 0;
}

void TCustomListBox::SetTopIndex(int Value) {
    const QModelIndex At = ListView()->model()->index(Value, 0);
    // A row that the model does not have leaves the scroll position alone.
    if (At.isValid()) ListView()->scrollTo(At, QAbstractItemView::PositionAtTop);
}

bool TCustomListBox::Selected(int Index) const {
    const QModelIndex At = ListView()->model()->index(Index, 0);
    return At.isValid() && ListView()->selectionModel()->isSelected(At);
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    ListView()->setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

// A positive count lets lines run down and wrap into the next column, with a grid that sets the
// column width: width 120 with 3 columns gives cells 40 wide. The minimum of 1 keeps the grid
// valid when the list is narrower than its column count. Zero or less turns wrapping and the grid
// off.
void TCustomListBox::SetColumns(int Value) {
    FColumns = std::max(0, Value);
    QListView* L = ListView();
    L->setFlow(QListView::TopToBottom);
    L->setWrapping(FColumns > 0);
    L->setResizeMode(QListView::Adjust);
    if (FColumns > 0)
        L->setGridSize(QSize(std::max(1, Width() / FColumns), FItemHeight));
    else
        L->setGridSize(QSize());
}

void TCustomListBox::SetExtendedSelect(bool Value) {
    FExtendedSelect = Value;
    UpdateSelectionMode();
}

void TCustomListBox::SetMultiSelect(bool Value) {
    FMultiSelect = Value;
    UpdateSelectionMode();
}

// ExtendedSelect matters only together with MultiSelect. With both, Shift and Ctrl extend the
// selection; with MultiSelect alone each click toggles one line.
void TCustomListBox::UpdateSelectionMode() {
    ListView()->setSelectionMode(!FMultiSelect     ? QAbstractItemView::SingleSelection
                                 : FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::MultiSelection);
}

void TCustomListBox::SetItemHeight(int Value) {
    // Zero and negative heights are ignored and the previous one stays.
    if (Value > 0) FItemHeight = Value;
}

void TCustomListBox::SetSorted(bool Value) {
    if (Value == FSorted) return;
    FSorted = Value;
    // Turning sorting off needs no refill: the lines stay in the order they have.
    if (Value) ItemsChanged();
}

const TClassInfo& TCustomEdit::StaticClassInfo() {
    static const TClassInfo Info("TCustomEdit", &TWinControl::StaticClassInfo(),
                                 CreateInstance<TCustomEdit>, {});
    return Info;
}

const TClassInfo& TEdit::StaticClassInfo() {
    static const TClassInfo Info("TEdit", &TCustomEdit::StaticClassInfo(), CreateInstance<TEdit>,
                                 {});
    return Info;
}

TCustomEdit::TCustomEdit(TComponent* Owner) : TWinControl(Owner, new QLineEdit) {
    SetTabStop(true);
    // Qt emits textChanged for typing and for SetText alike, so OnChange is raised for both, but
    // not when SetText gives the text already there.
    QObject::connect(LineEdit(), &QLineEdit::textChanged, [this] {
        if (FOnChange) FOnChange(this);
    });
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
}

QLineEdit* TCustomEdit::LineEdit() const {
    return static_cast<QLineEdit*>(Widget());
}

QString TCustomEdit::Text() const {
    return LineEdit()->text();
}

void TCustomEdit::SetText(const QString& Value) {
    LineEdit()->setText(Value);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    LineEdit()->setFrame(Value != bsNone);
}

const TClassInfo& TCustomGroupBox::StaticClassInfo() {
    static const TClassInfo Info("TCustomGroupBox", &TCustomControl::StaticClassInfo(),
                                 CreateInstance<TCustomGroupBox>, {});
    return Info;
}

TCustomGroupBox::TCustomGroupBox(TComponent* Owner) : TCustomControl(Owner, new QGroupBox) {
    SetBounds(0, 0, 185, 105);
}

QGroupBox* TCustomGroupBox::GroupBox() const {
    return static_cast<QGroupBox*>(Widget());
}

void TCustomGroupBox::TextChanged() {
    // QGroupBox reads & in a title as its own hotkey marker, so the caption is passed on without
    // StripHotkey.
    if (GroupBox()) GroupBox()->setTitle(Caption());
}
