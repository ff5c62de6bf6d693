// Standard controls: label, push button, check box, list box and the group box that radio
// groups build on, each over its Qt widget.
#pragma once

#include "platform/controls/Controls.h"

#include <QCollator>

class QAbstractScrollArea;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QShortcut;

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TListBoxStyle {
    lbStandard,
    lbOwnerDrawFixed,
    lbOwnerDrawVariable,
    lbVirtual,
    lbVirtualOwnerDraw
};
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
extern const TEnumInfo TextLayoutInfo, CheckBoxStateInfo, ListBoxStyleInfo, LeftRightInfo,
    EllipsisPositionInfo, ButtonStyleInfo;

// The caption as shown: "&&" becomes "&" and a single "&" (the accelerator mark) goes.
QString StripHotkey(const QString& Caption);
// Position of the accelerator character in the stripped caption, or -1.
int HotkeyIndex(const QString& Caption);

// A scrolling widget gets its mouse on its viewport: this raises the control's mouse events
// from there, in the viewport's (the client area's) coordinates.
void RaiseMouseEventsFrom(TControl* Control, QAbstractScrollArea* Area);

class TCustomLabel : public TGraphicControl {
    QBV_PERSISTENT(TCustomLabel)
public:
    explicit TCustomLabel(TComponent* Owner);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TComponent* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TComponent* Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    QLabel* Label() const;
    void Loaded() override;
    void Notification(TComponent* Component, TOperation Operation) override;

protected:
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    // Fits the bounds to the text when AutoSize is on (keeping the right edge of right-aligned
    // text that does not wrap).
    void AdjustBounds();

private:
    void UpdateLabel();
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true, FShowAccelChar = true, FTransparent = false, FWordWrap = false;
    TTextLayout FLayout = tlTop;
    TComponent* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
    QBV_PERSISTENT(TLabel)
public:
    using TCustomLabel::TCustomLabel;
};

class TButtonControl : public TWinControl {
    QBV_PERSISTENT(TButtonControl)
public:
    explicit TButtonControl(TComponent* Owner);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value) { FWordWrap = Value; }

protected:
    TButtonControl(TComponent* Owner, QWidget* Widget);
    bool FWordWrap = false;
};

class TButton : public TButtonControl {
    QBV_PERSISTENT(TButton)
public:
    explicit TButton(TComponent* Owner);

    // Esc anywhere in the window clicks a Cancel button, Enter a Default button.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }

    QPushButton* Button() const;

protected:
    void TextChanged() override;

private:
    bool FCancel = false, FDefault = false;
    int FModalResult = 0;
    QShortcut* FCancelKey = nullptr;
    QShortcut* FDefaultKey = nullptr;
    QShortcut* FDefaultKeypad = nullptr;
};

class TCustomCheckBox : public TButtonControl {
    QBV_PERSISTENT(TCustomCheckBox)
public:
    explicit TCustomCheckBox(TComponent* Owner);

    // taRightJustify puts the caption right of the box.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value);
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return FState; }
    // A new state raises OnClick (not while the template is read).
    void SetState(TCheckBoxState Value);

    QCheckBox* CheckBox() const;

protected:
    void TextChanged() override;

private:
    TAlignment FAlignment = taRightJustify;
    bool FAllowGrayed = false;
    TCheckBoxState FState = cbUnchecked;
    bool FSyncing = false;
};

class TCheckBox : public TCustomCheckBox {
    QBV_PERSISTENT(TCheckBox)
public:
    using TCustomCheckBox::TCustomCheckBox;
};

// The order of a sorted list box: letter case ignored, accents and letters as the user's locale
// (the default QLocale when the order is made) sorts them. Items that compare equal keep their
// order when sorted stably.
class TListBoxOrder {
public:
    TListBoxOrder();
    bool operator()(const QString& A, const QString& B) const {
        return FCollator.compare(A, B) < 0;
    }

private:
    QCollator FCollator;
};

class TCustomListBox : public TWinControl {
    QBV_PERSISTENT(TCustomListBox)
public:
    explicit TCustomListBox(TComponent* Owner);
    ~TCustomListBox() override;

    TStrings* Items() const { return FItems.get(); }
    // Adds a line with a number of its own (kept beside the text, as the list's object).
    int AddItem(const QString& Text, intptr_t Data);
    // Replaces every line, each with the number at its place in Data (0 past its end).
    void SetItems(const QStringList& Lines, const QList<intptr_t>& Data);
    intptr_t ItemData(int Index) const;
    void Clear() override;
    // Lines changed between the two reach the widget once, at the last EndUpdate.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int Count() const { return FItems->Count(); }
    // -1 when nothing is selected. Setting it does not raise OnClick.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    int TopIndex() const;
    void SetTopIndex(int Value);

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool Value);
    bool IntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool Value) { FIntegralHeight = Value; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle Value) { FStyle = Value; }
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value) { FTabWidth = Value; }
    bool Selected(int Index) const;

    // A view over the lines as they last reached the widget, one row per line.
    QListView* ListView() const;

protected:
    TColor DefaultColor() const override { return clWindow; }

private:
    void ItemsChanged();
    void UpdateSelectionMode();
    // Makes Row current (none for -1) and selects it as the view's selection mode does.
    void SetCurrentRow(int Row);
    std::unique_ptr<TStrings> FItems;
    QList<intptr_t> FData;
    TBorderStyle FBorderStyle = bsSingle;
    int FColumns = 0, FItemHeight = 16, FTabWidth = 0;
    bool FExtendedSelect = true, FIntegralHeight = false, FMultiSelect = false, FSorted = false;
    TListBoxStyle FStyle = lbStandard;
    bool FFilling = false, FSorting = false;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

class TListBox : public TCustomListBox {
    QBV_PERSISTENT(TListBox)
public:
    using TCustomListBox::TCustomListBox;
};

// A single-line edit (the navigation pane's word boxes; not a template class).
class TCustomEdit : public TWinControl {
    QBV_PERSISTENT(TCustomEdit)
public:
    explicit TCustomEdit(TComponent* Owner);
    QString Text() const;
    void SetText(const QString& Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TNotifyEvent FOnChange;
    QLineEdit* LineEdit() const;

protected:
    TColor DefaultColor() const override { return clWindow; }

private:
    TBorderStyle FBorderStyle = bsSingle;
};

class TEdit : public TCustomEdit {
    QBV_PERSISTENT(TEdit)
public:
    using TCustomEdit::TCustomEdit;
};

class TCustomGroupBox : public TCustomControl {
    QBV_PERSISTENT(TCustomGroupBox)
public:
    explicit TCustomGroupBox(TComponent* Owner);
    QGroupBox* GroupBox() const;

protected:
    void TextChanged() override;
};
