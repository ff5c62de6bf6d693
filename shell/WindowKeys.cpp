// The main window's own keys, Ctrl+wheel on the page and dropped books.
#include "shell/WindowKeys.h"

#include "platform/controls/Buttons.h"
#include "platform/viewer/FindBar.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

TWindowKeys::TWindowKeys(TFrmMain& Main) : QObject(Main.Widget()), FMain(Main) {
    Main.Widget()->setAcceptDrops(true);
    // Before any widget of the window has the key: the page takes every key it is given.
    qApp->installEventFilter(this);
}

TWindowKeys::~TWindowKeys() {
    qApp->removeEventFilter(this);
}

QString TWindowKeys::DroppedFile(const QMimeData* Data) {
    if (!Data || !Data->hasUrls()) return {};
    for (const QUrl& Url : Data->urls())
        if (Url.isLocalFile() && !Url.toLocalFile().isEmpty()) return Url.toLocalFile();
    return {};
}

bool TWindowKeys::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type Type = Event->type();
    if (Type != QEvent::KeyPress && Type != QEvent::ShortcutOverride && Type != QEvent::Wheel &&
        Type != QEvent::DragEnter && Type != QEvent::DragMove && Type != QEvent::Drop)
        return false;
    auto* Target = qobject_cast<QWidget*>(Watched);
    QWidget* Window = FMain.Widget();
    // Only the main window's own widgets, and not while a dialog or a menu has the keyboard.
    if (!Target || !Window || Target->window() != Window || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return false;
    switch (Type) {
    case QEvent::ShortcutOverride:
        if (!TakesReturn(Target, static_cast<const QKeyEvent&>(*Event))) return false;
        Event->accept();
        return true;
    case QEvent::KeyPress:
        if (TakesReturn(Target, static_cast<const QKeyEvent&>(*Event))) {
            // A push button that is not the default one has no Return of its own.
            if (auto* Button = qobject_cast<QPushButton*>(Target); Button && !Button->isDefault()) {
                Button->click();
                return true;
            }
            return false;
        }
        return Key(Target, static_cast<const QKeyEvent&>(*Event));
    case QEvent::Wheel:
        return Wheel(Target, static_cast<const QWheelEvent&>(*Event));
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& Drag = static_cast<QDragMoveEvent&>(*Event);
        if (DroppedFile(Drag.mimeData()).isEmpty()) return false;
        Drag.setDropAction(Qt::CopyAction);
        Drag.accept();
        return true;
    }
    case QEvent::Drop: {
        auto& Drop = static_cast<QDropEvent&>(*Event);
        const QString File = DroppedFile(Drop.mimeData());
        if (File.isEmpty()) return false;
        Drop.setDropAction(Qt::CopyAction);
        Drop.accept();
        // Once the drop has returned: the program the file came from is not kept waiting while
        // the book opens, and the widget it fell on may go with the template it belongs to.
        TFrmMain* Main = &FMain;
        QTimer::singleShot(0, Window, [Main, File] { Main->OpenFurtherBook(File); });
        return true;
    }
    default:
        return false;
    }
}

bool TWindowKeys::TakesReturn(const QWidget* Target, const QKeyEvent& Event) const {
    if ((Event.key() != Qt::Key_Return && Event.key() != Qt::Key_Enter) ||
        (Event.modifiers() & ~Qt::KeypadModifier))
        return false;
    // A link of the page and a focused button take Return themselves; the window's default
    // button (the Search page's) has it from the edits and from what has no use for it.
    if (qobject_cast<const QAbstractButton*>(Target) || qobject_cast<const THtmlBrowser*>(Target))
        return true;
    for (int I = 0; I < FMain.ComponentCount(); ++I)
        if (auto* Button = dynamic_cast<TSpeedButton*>(FMain.Components(I));
            Button && Button->Widget() == Target)
            return true;
    return false;
}

bool TWindowKeys::Key(QWidget* Target, const QKeyEvent& Event) {
    const Qt::KeyboardModifiers Mods =
        Event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int K = Event.key();
    const bool Ctrl = Mods == Qt::ControlModifier;
    const bool CtrlShift = Mods == (Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+= and Ctrl++ (Shift gives the plus on many keyboards), the keypad's plus as well.
    if ((Ctrl || CtrlShift) && (K == Qt::Key_Equal || K == Qt::Key_Plus)) {
        FMain.TextSizeKey(+1);
    } else if ((Ctrl || CtrlShift) && (K == Qt::Key_Minus || K == Qt::Key_Underscore)) {
        FMain.TextSizeKey(-1);
    } else if (Ctrl && K == Qt::Key_0) {
        FMain.TextSizeKey(0);
    } else if ((Ctrl && K == Qt::Key_Tab) || (CtrlShift && K == Qt::Key_Backtab) ||
               (CtrlShift && K == Qt::Key_Tab)) {
        FMain.StepPanePage(Ctrl);
    } else if (Ctrl && (K == Qt::Key_PageDown || K == Qt::Key_PageUp)) {
        FMain.StepPanePage(K == Qt::Key_PageDown);
    } else if ((Mods == Qt::NoModifier || Mods == Qt::ShiftModifier) && K == Qt::Key_F6) {
        FMain.FocusNextArea(Mods == Qt::NoModifier);
    } else if ((Mods == Qt::ShiftModifier && K == Qt::Key_F10) ||
               (Mods == Qt::NoModifier && K == Qt::Key_Menu)) {
        FMain.ContextMenuKey(Target);
    } else if (Ctrl && K == Qt::Key_O) {
        FMain.ChooseBook();
    } else if (Mods == Qt::AltModifier && (K == Qt::Key_Left || K == Qt::Key_Right) &&
               !(FMain.FViewer && FMain.FViewer->Widget()->isAncestorOf(Target))) {
        // The page steps through its history itself; elsewhere in the window these keys do
        // nothing of their own.
        FMain.ExecCommand(K == Qt::Key_Left ? QStringLiteral("GOBACK") : QStringLiteral("GONEXT"));
    } else {
        return false;
    }
    return true;
}

bool TWindowKeys::Wheel(QWidget* Target, const QWheelEvent& Event) {
    if (!(Event.modifiers() & Qt::ControlModifier) || !FMain.FViewer ||
        !FMain.FViewer->Widget()->isAncestorOf(Target))
        return false;
    // One step per notch of a wheel (120), however finely the device reports it. The rest is
    // kept wide, as a device may report any delta up to the limits of an int, each time; and
    // no more steps are taken than lead from one end of the sizes to the other.
    constexpr qint64 Notch = 120, MostSteps = 16;
    const qint64 Rest = qint64(FWheelRest) + Event.angleDelta().y();
    const int Steps = int(std::clamp(Rest / Notch, -MostSteps, MostSteps));
    // A turn past the ends leaves no part of a notch behind.
    FWheelRest = std::abs(Steps) == MostSteps ? 0 : int(Rest % Notch);
    for (int I = 0; I < std::abs(Steps); ++I)
        FMain.TextSizeKey(Steps > 0 ? +1 : -1);
    return true;
}
