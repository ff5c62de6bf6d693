// Forms: TForm, the root of a window template and the main window's base, with its menu bar,
// placement, window state, icon, published methods for event binding and form scaling; the
// application's deactivation handler and the screen's pixels.
#pragma once

#include "platform/controls/Controls.h"

#include <QImage>
#include <QRect>

class QKeyEvent;

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
// What becomes of a form that closes: nothing (it stays open), hidden, freed, minimized.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TBorderIcons = TSetValue;
extern const TEnumInfo PositionInfo, WindowStateInfo, FormStyleInfo, BorderIconInfo;

// What a form needs of its main menu (the menu layer's TMainMenu provides it): the menu bar
// widget, owned by the menu, which the form shows above its client area.
class TMenuBarProvider {
public:
    virtual ~TMenuBarProvider() = default;
    virtual QWidget* MenuBarWidget() = 0;
};

// A form's scroll bar settings: read and kept.
class TControlScrollBar : public TPersistent {
    QBV_PERSISTENT(TControlScrollBar)
};

// The screen's pixels per inch, as fonts are scaled to it.
int ScreenPixelsPerInch();

// The screen's pixels in Area (screen coordinates), or a null image where the platform gives
// none (a desktop that keeps the screen from its windows).
QImage GrabScreen(const QRect& Area);
// Replaces the platform's grab, so that tests choose what lies beneath; an empty function puts
// the platform's back.
void SetScreenGrab(std::function<QImage(const QRect& Area)> Grab);

// A handler with the object it belongs to, by which whoever installed it knows it again.
struct TNotifyMethod {
    TNotifyEvent Code;
    const void* Data = nullptr;
};
// The handler the platform calls, with no sender, when the whole program loses the activation to
// another program.
const TNotifyMethod& ApplicationOnDeactivate();
void SetApplicationOnDeactivate(TNotifyMethod Handler);

class TForm : public TWinControl {
    QBV_PERSISTENT(TForm)
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    QWidget* ClientWidget() const override { return FClient; }
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int Value) override;
    void SetClientHeight(int Value) override;

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    TComponent* Menu() const { return FMenu; }
    void SetMenu(TComponent* Menu);
    TComponent* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TComponent* Control);
    TIcon* Icon() const { return FIcon.get(); }
    TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
    TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
    // A form that previews keys sees them at its window, before the control that has the focus;
    // a key its OnKeyDown sets to 0 goes no further.
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }
    bool PreviewsKeys() const override { return FKeyPreview; }
    // The window's brush. A clear one paints no background, so that what the window leaves
    // unpainted shows what lies beneath; it takes effect on a window not shown yet.
    TBrush* Brush() const { return FBrush.get(); }

    // Design-time pixels per inch and text height of the description read last; a read
    // scales the form from them to the screen.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value);
    int TextHeight() const { return FTextHeight; }
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    // The height of a line of text in the form's font, as the scaling compares it.
    int GetTextHeight() const;

    // Makes the form visible (placing it by Position the first time; OnShow runs just before it
    // appears) and brings it to front.
    void Show();
    void Hide();
    // Asks OnClose what to do (hiding by default) and does it; a window closed by the window
    // manager goes the same way.
    void Close();
    // A close request posted to the window: Close runs when the event loop takes it, and not at
    // all if the window has gone by then.
    void PostClose();
    // Frees the form from the event loop, once the event in progress has been handled.
    void Release();
    void BringToFront();

    // The creation and destruction handlers, run by whoever creates the window.
    void DoCreate();
    void DoDestroy();

    TNotifyEvent FOnCreate, FOnDestroy, FOnShow, FOnHide, FOnActivate, FOnDeactivate, FOnPaint;
    TCloseEvent FOnClose;

    void BeginRootRead() override;
    void EndRootRead(bool Completed) override;
    void Notification(TComponent* Component, TOperation Operation) override;
    void Loaded() override;
    void SetName(const QString& NewName) override;
    void ScaleBy(int M, int D, bool ScaleFont = true) override;

protected:
    void TextChanged() override;
    void ColorChanged() override;
    void Resized() override;
    void UpdateWidgetGeometry() override;
    void UpdateWidgetVisibility() override;
    int MenuBarHeight() const;

private:
    class TFormWatch;
    void ReadTextHeight(TReader& Reader);
    // The close of the window's widget: OnClose decides; false keeps the window open.
    bool Closing();
    // Keys at the window, before any widget of it has them; true when OnKeyDown took the key.
    bool PreviewKey(QKeyEvent& Event);
    void ApplyBrush();
    void ApplyWindowFlags();
    void ApplyWindowState();
    void PlaceByPosition();

    QWidget* FClient = nullptr;
    QPointer<QWidget> FMenuBar;
    QPointer<QObject> FMenuBarWatch;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = SetOf({biSystemMenu, biMinimize, biMaximize});
    TFormStyle FFormStyle = fsNormal;
    TComponent* FMenu = nullptr;
    TComponent* FActiveControl = nullptr;
    std::unique_ptr<TIcon> FIcon;
    std::unique_ptr<TControlScrollBar> FHorzScrollBar, FVertScrollBar;
    bool FKeyPreview = false;
    std::unique_ptr<TBrush> FBrush;
    TFormWatch* FWatch = nullptr;
    bool FReleased = false;
    int FPixelsPerInch = 96;
    bool FPixelsPerInchRead = false;
    int FTextHeight = 0;
    bool FScaled = true;
    bool FShownOnce = false;
    int FClientWidthRead = 0, FClientHeightRead = 0;
};
