// The popup topic window: a borderless, shadowed window above the page with one viewer, which
// hands its links, hovers and pictures back to the main window; and the shading of its shadow.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/viewer/HtmlView.h"
#include "platform/viewer/PageEngine.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>
#include <vector>

// What the popup needs of the main window. The owner's popups go with it, so that none is left
// handing its links to a window that has gone.
class TPopupOwner {
public:
    virtual ~TPopupOwner();
    virtual void VIEWHotSpotTargetClick(TObject* Sender, const QString& Target, const QString& URL,
                                        bool& Handled) = 0;
    virtual void VIEWHotSpotTargetCovered(TObject* Sender, const QString& Target,
                                          const QString& URL) = 0;
    virtual void VIEWImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream) = 0;
    virtual bool LoadTopic(const QString& Topic) = 0;
    // The main page's active page viewer, the sender of links clicked in a popup.
    virtual TObject* ActivePageViewer() = 0;
};

// A viewer class of its own, so that the popup's viewer can be told from the main one. It is on
// the engine the pages are on.
class TPopupViewer : public THTMLViewer {
public:
    explicit TPopupViewer(TComponent* Owner);
};

class TFrmPopup : public TForm {
    QBV_PERSISTENT(TFrmPopup)
public:
    // Publishes the handlers, reads the window's built-in description (which binds its events to
    // them) and runs the creation handler. The window stays hidden until Show.
    explicit TFrmPopup(TPopupOwner& Main);
    // Also right for a popup freed without closing: the deactivation hook is put back.
    ~TFrmPopup() override;

    // Shows the window once its viewer has measured the topic at the widths the window may take
    // (within the call on the text engine, later on the web engine), so that it appears at its
    // size and place at once. It does not appear if by then it has closed or a newer popup has
    // been made or designated in its place (it closes); nor when the viewer cannot measure the
    // topic or has not answered within FMeasureBound milliseconds (it closes, nothing hooked).
    // Hides the form's Show: the window is shown only through this.
    void Show();

    bool FCenter = false;
    TPopupViewer* pView = nullptr;
    int FShadowSize = 6;
    int FMeasureBound = 10000;
    // The application's deactivation handler in place before this window was shown.
    TNotifyMethod FSavedDeactivate;
    // The shadow strips in window coordinates.
    QRect FRightShadow, FBottomShadow;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormDeactivate(TObject* Sender);
    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    // Sizes the viewer and the window to the topic and places the window under the mouse, or in
    // the middle of the screen when FCenter (the screen the mouse is on): from the measurement
    // Show waited for, else from one made now.
    void CalcPopupSize();
    // The same for a given mouse position and screen (both in screen coordinates), measured now;
    // an engine that answers later sizes the window when it answers.
    void CalcPopupSize(QPoint Mouse, const QRect& Screen);
    // Right and Bottom become the shaded screen beneath the future shadow strips, or translucent
    // veils of the same shading where the screen cannot be read.
    void PaintShadow(QImage& Right, QImage& Bottom);

    void pViewHotSpotClick(TObject* Sender, const QString& SRC, bool& Handled);
    void pViewHotSpotCovered(TObject* Sender, const QString& SRC);
    void pViewImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream);

private:
    friend class TPopupOwner;
    void HookDeactivation();
    void UnhookDeactivation();
    // Asks the viewer for the topic's extents at the widths the window may take on Screen;
    // Done(false) when it cannot tell.
    void Measure(const QRect& Screen, std::function<void(bool Measured)> Done);
    // Sizes and places the window from the extents measured.
    void Place(QPoint Mouse, const QRect& Screen);
    void Measured(bool Ok);
    TPopupOwner& FMain;
    // What the sizing has learnt of the topic: whether it was wider than the window before the
    // first step, and its extents at each step, in order.
    bool FStartWider = false;
    std::vector<TPageExtent> FExtents;
    // Where the mouse was and the screen it was on when Show was asked for.
    QPoint FMouse;
    QRect FScreen;
    bool FMeasuring = false, FMeasured = false, FClosing = false;
    // Bounds the wait for the engine's answer; the window's widget owns it.
    QTimer* FMeasureTimer = nullptr;
    // Draws the shadow strips; made when the shadow is.
    TPaintWidget* FShadow = nullptr;
    QImage FRightImage, FBottomImage;
    // What the screen showed in the two squares that neither strip covers, when it could be read.
    QImage FTopRightCorner, FBottomLeftCorner;
    bool FHooked = false;
    bool FShaded = false;
};

// The popup window last created, or none.
extern TFrmPopup* FrmPopup;

// The widths the sizing tries in turn for a window From wide on a screen SW wide with a shadow S
// wide: 25 more at each step and at least a fifth of the screen, while the window is more than
// 25 and the shadow short of the screen's right edge.
std::vector<int> PopupWidths(int From, int SW, int S);

// Colour byte V darkened to P percent (at most 100): V * min(P, 100) / 100, halves rounded up.
int ShadeChannel(int V, int P);
// The percentage of the brightness beneath that the right strip (S wide) keeps at column C
// (0 next to the window) and row R (0 at the top); above 100 keeps it all.
int RightShadowPercent(int C, int R, int S);
// The same for the bottom strip, W wide and S high: C from its left end, R = 0 next to the
// window.
int BottomShadowPercent(int C, int R, int W, int S);
using TShadowPercent = std::function<int(int C, int R)>;
// Beneath, shaded: every colour byte of the pixel at (C, R) goes to Percent(C, R) of itself.
QImage ShadeBeneath(const QImage& Beneath, const TShadowPercent& Percent);
// For a screen that cannot be read: black, just opaque enough at each pixel to darken what lies
// beneath to Percent(C, R).
QImage ShadowVeil(QSize Size, const TShadowPercent& Percent);
