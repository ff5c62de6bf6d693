// The popup topic window: a borderless, shadowed window above the page with one viewer, which
// hands its links, hovers and pictures back to the main window; and the shading of its shadow.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/viewer/HtmlView.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>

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
// the text engine whichever engine the pages are on: the popup is sized by the laid-out height of
// its page at each width it tries, which the web engine gives only later.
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

    bool FCenter = false;
    TPopupViewer* pView = nullptr;
    int FShadowSize = 6;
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
    // the middle of the screen when FCenter (the screen the mouse is on).
    void CalcPopupSize();
    // The same for a given mouse position and screen (both in screen coordinates).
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
    TPopupOwner& FMain;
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
