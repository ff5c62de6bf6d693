// What a screen reader is told of a painted control: one interface for its widget that asks the
// control for role, name, state and press, and one for each part the control paints as an item
// of its own (the pane's tabs), which Qt knows nothing of.
#include "platform/controls/Accessible.h"

#include "platform/controls/Controls.h"

#include <QAccessibleWidget>
#include <map>

namespace {

// Gives assistive technology a tree for a self-painting control: the control's widget is one
// interface, and each painted part is a child interface after the real child widgets. Qt calls the
// installed factory when it first needs an interface for a widget. From then on nothing about the
// control is cached; role, name, state and item list are asked of the TControl on each call. The
// item interfaces are made on demand, kept by index in the parent and deleted with it, so their
// plain pointer to the parent stays good. News of a newly chosen item travels the other way, as an
// event that names the child's index.
class TPaintedControlAccessible;

class TPaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TPaintedItemAccessible(TPaintedControlAccessible* Parent, int Index)
        : FParent(Parent), FIndex(Index) {}

    bool isValid() const override;
    // A painted part has no QObject, so Qt cannot find this interface through an object; the
    // parent registers it by hand and keeps the Id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int Index) const override {
        (void)Index;
        return nullptr;
    }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* Child) const override {
        (void)Child;
        return -1;
    }
    QAccessibleInterface* childAt(int X, int Y) const override {
        (void)X;
        (void)Y;
        return nullptr;
    }
    QString text(QAccessible::Text T) const override {
        return T == QAccessible::Name ? Item().Name : QString();
    }
    void setText(QAccessible::Text T, const QString& Text) override {
        (void)T;
        (void)Text;
    }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override {
        // The result travels as void*, so the cast to the exact base matters: the action interface
        // is the second base and lies at another address than the object itself.
        return Type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& Name) override;
    QStringList keyBindingsForAction(const QString& Name) const override {
        (void)Name;
        return {};
    }

private:
    // Fetches the control's list afresh on each call, so a renamed or moved part is reported as it
    // now is. An index past the end, or a control that is gone, gives a default item.
    TAccessibleItem Item() const;
    TPaintedControlAccessible* FParent;
    int FIndex;
};

class TPaintedControlAccessible : public QAccessibleWidget {
public:
    explicit TPaintedControlAccessible(TPaintWidget* Widget) : QAccessibleWidget(Widget) {}
    // Items were registered with Qt, which owns them by Id; deleting them here keeps any from
    // outliving the parent they point to.
    ~TPaintedControlAccessible() override {
        for (const auto& [Index, Id] : FItems)
            QAccessible::deleteAccessibleInterface(Id);
    }

    TControl* Control() const {
        // The static cast holds because the constructor takes nothing but a TPaintWidget. The
        // result can be null, and callers test it.
        auto* W = static_cast<TPaintWidget*>(widget());
        return W ? W->FControl : nullptr;
    }

    QAccessible::Role role() const override {
        const TControl* C = Control();
        const QAccessible::Role R = C ? C->AccessibleRole() : QAccessible::NoRole;
        // NoRole from the control means it has no opinion, and the widget's ordinary role stands.
        return R != QAccessible::NoRole ? R : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text T) const override {
        const TControl* C = Control();
        // A name set on the widget itself wins over the one the control offers.
        if (T == QAccessible::Name && C && widget()->accessibleName().isEmpty())
            return C->AccessibleName();
        return QAccessibleWidget::text(T);
    }

    QAccessible::State state() const override {
        QAccessible::State S = QAccessibleWidget::state();
        // A negative value means the control has no checked state at all, so it is not announced
        // as checkable; 0 is unchecked and above 0 checked. A speed button outside a group answers
        // -1.
        if (const TControl* C = Control(); C && C->AccessibleChecked() >= 0) {
            S.checkable = 1;
            S.checked = C->AccessibleChecked() > 0 ? 1 : 0;
        }
        return S;
    }

    QStringList actionNames() const override {
        QStringList Names = QAccessibleWidget::actionNames();
        if (const TControl* C = Control(); C && C->HasPressAction()) Names.prepend(pressAction());
        return Names;
    }

    void doAction(const QString& Name) override {
        TControl* C = Control();
        if (C && C->HasPressAction() && Name == pressAction()) {
            // The control's press is taken before the base class sees the name; other actions,
            // such as setting the focus, go on to the base.
            C->AccessiblePress();
            return;
        }
        QAccessibleWidget::doAction(Name);
    }

    // The widget's child widgets first, then the painted items.
    int childCount() const override { return QAccessibleWidget::childCount() + ItemCount(); }

    // Indexes run through the widgets first. With 2 child widgets and 3 painted items, index 3
    // gives item 1 and index 5 gives null. An item is made when first asked for and the same
    // interface is returned afterwards, so a reader can compare the pointers.
    QAccessibleInterface* child(int Index) const override {
        const int Widgets = QAccessibleWidget::childCount();
        if (Index < Widgets) return QAccessibleWidget::child(Index);
        const int Item = Index - Widgets;
        if (Item >= ItemCount()) return nullptr;
        auto Found = FItems.find(Item);
        if (Found == FItems.end()) {
            auto* Made =
                new TPaintedItemAccessible(const_cast<TPaintedControlAccessible*>(this), Item);
            Found = FItems.emplace(Item, QAccessible::registerAccessibleInterface(Made)).first;
        }
        return QAccessible::accessibleInterface(Found->second);
    }

    int indexOfChild(const QAccessibleInterface* Child) const override {
        // Looks only among the items already made, since an interface that was never handed out
        // cannot be asked about. When the list has shrunk, an item past its end stays in the map
        // but answers -1; it serves its index again should the list grow.
        for (const auto& [Item, Id] : FItems)
            if (QAccessible::accessibleInterface(Id) == Child)
                return Item < ItemCount() ? QAccessibleWidget::childCount() + Item : -1;
        return QAccessibleWidget::indexOfChild(Child);
    }

    QAccessibleInterface* childAt(int X, int Y) const override {
        // A real child widget lies over the painting, so it is tried first. The point is in screen
        // coordinates, as are the item rectangles it is compared with.
        if (QAccessibleInterface* W = QAccessibleWidget::childAt(X, Y)) return W;
        const int Widgets = QAccessibleWidget::childCount();
        for (int I = 0; I < ItemCount(); ++I)
            if (QAccessibleInterface* Item = child(Widgets + I);
                Item && Item->rect().contains(X, Y))
                return Item;
        return nullptr;
    }

    QWidget* PaintedWidget() const { return widget(); }
    int WidgetChildCount() const { return QAccessibleWidget::childCount(); }

    int ItemCount() const {
        const TControl* C = Control();
        return C ? int(C->AccessibleItems().size()) : 0;
    }

private:
    // Item index to registered Id. It is mutable because child() is const yet fills it.
    mutable std::map<int, QAccessible::Id> FItems;
};

bool TPaintedItemAccessible::isValid() const {
    // The order matters: the parent's own validity is tested before its control and item count are
    // asked for. An item whose index has dropped off the list turns invalid without being deleted.
    return FParent->isValid() && FParent->Control() && FIndex < FParent->ItemCount();
}

QWindow* TPaintedItemAccessible::window() const {
    return FParent->window();
}

QAccessibleInterface* TPaintedItemAccessible::parent() const {
    return FParent;
}

TAccessibleItem TPaintedItemAccessible::Item() const {
    const TControl* C = FParent->Control();
    if (!C) return {};
    const QList<TAccessibleItem> Items = C->AccessibleItems();
    return FIndex < Items.size() ? Items[FIndex] : TAccessibleItem{};
}

QRect TPaintedItemAccessible::rect() const {
    const QRect R = Item().Rect;
    const QWidget* W = FParent->PaintedWidget();
    // The control gives the rectangle in widget coordinates, while Qt expects screen coordinates.
    // An item with an empty rectangle gets an empty one, so it is never hit by childAt().
    return W && !R.isEmpty() ? QRect(W->mapToGlobal(R.topLeft()), R.size()) : QRect();
}

QAccessible::Role TPaintedItemAccessible::role() const {
    const TControl* C = FParent->Control();
    return C ? C->AccessibleItemRole() : QAccessible::NoRole;
}

QAccessible::State TPaintedItemAccessible::state() const {
    QAccessible::State S;
    S.selectable = 1;
    S.selected = Item().Selected ? 1 : 0;
    // Visibility and enabling are those of the whole widget; the items have none of their own
    // here.
    const QWidget* W = FParent->PaintedWidget();
    if (!W || !W->isVisible()) S.invisible = 1;
    if (!W || !W->isEnabled()) S.disabled = 1;
    return S;
}

void TPaintedItemAccessible::doAction(const QString& Name) {
    TControl* C = FParent->Control();
    if (C && Name == pressAction()) C->AccessiblePressItem(FIndex);
}

QAccessibleInterface* PaintedControlFactory(const QString& ClassName, QObject* Object) {
    // Only widgets are looked at, known by the class name Qt gives from the object's own class
    // chain (a painted control's is QWidget's): the web engine asks for its page's items while
    // it makes them, where a call on the object, or a cast of its type at run time, stopped the
    // reader.
    if (!Object || ClassName != QLatin1String("QWidget")) return nullptr;
    // Plain QWidgets arrive under the same class name, so the run-time cast picks out the painted
    // ones. Null leaves the object to Qt's other factories.
    if (auto* W = dynamic_cast<TPaintWidget*>(static_cast<QWidget*>(Object)))
        return new TPaintedControlAccessible(W);
    return nullptr;
}

} // namespace

void InstallPaintedControlAccessibility() {
    // The initialiser of a local static runs on the first call only, so later calls cost nothing
    // and install nothing.
    static const bool Installed = [] {
        QAccessible::installFactory(PaintedControlFactory);
        return true;
    }();
    (void)Installed;
}

void TellPaintedItemChosen(TControl* Control, int Item) {
    // Without an active reader it stops here, before queryAccessibleInterface() would make an
    // interface nobody uses.
    if (!QAccessible::isActive() || !Control || !Control->Widget() || Item < 0) return;
    QWidget* W = Control->Widget();
    auto* I = dynamic_cast<TPaintedControlAccessible*>(QAccessible::queryAccessibleInterface(W));
    if (!I || Item >= I->ItemCount()) return;
    QAccessibleEvent Chosen(W, QAccessible::Selection);
    // The event counts children as child() does, widgets first: with 1 child widget, item 2 is
    // child 3.
    Chosen.setChild(I->WidgetChildCount() + Item);
    QAccessible::updateAccessibility(&Chosen);
}
