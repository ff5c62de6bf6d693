// The reader's own keys of the main window, whatever template the book brings: text size,
// the pane's pages, moving between the pane, the page and the find bar, the menu key, opening a
// book; Ctrl+wheel on the page, and book files dropped on the window.
#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QWheelEvent;
class QWidget;
class TFrmMain;

class TWindowKeys : public QObject {
public:
    // Watches the events of every widget of Main's window from then on.
    explicit TWindowKeys(TFrmMain& Main);
    ~TWindowKeys() override;

    // The local file of a drag, the first one it carries; empty when it carries none.
    static QString DroppedFile(const class QMimeData* Data);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // True when the key was one of the window's and has been acted on.
    bool Key(QWidget* Target, const QKeyEvent& Event);
    bool Wheel(QWidget* Target, const QWheelEvent& Event);
    // Return or the keypad's Enter where the focus acts on it itself (a page's link, a button),
    // rather than the window's default button.
    bool TakesReturn(const QWidget* Target, const QKeyEvent& Event) const;

    TFrmMain& FMain;
    // What a fine-grained wheel turned short of one notch.
    int FWheelRest = 0;
};
