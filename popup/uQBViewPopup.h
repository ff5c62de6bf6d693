// The popup topic window: a borderless window above the page with one viewer, which hands its
// links, hovers and pictures back to the main window.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/viewer/HtmlView.h"

// What the popup needs of the main window.
class TPopupOwner {
public:
    virtual ~TPopupOwner() = default;
    virtual void VIEWHotSpotTargetClick(TObject* Sender, const QString& Target, const QString& URL,
                                        bool& Handled) = 0;
    virtual void VIEWHotSpotTargetCovered(TObject* Sender, const QString& Target,
                                          const QString& URL) = 0;
    virtual void VIEWImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream) = 0;
    virtual bool LoadTopic(const QString& Topic) = 0;
    // The main page's active page viewer, the sender of links clicked in a popup.
    virtual TObject* ActivePageViewer() = 0;
};

// A viewer class of its own, so that the popup's viewer can be told from the main one.
class TPopupViewer : public THTMLViewer {
public:
    using THTMLViewer::THTMLViewer;
};

class TFrmPopup : public TForm {
public:
    explicit TFrmPopup(TPopupOwner& Main);
    ~TFrmPopup() override;

    bool FCenter = false;
    TPopupViewer* pView = nullptr;
    int FShadowSize = 6;

    void FormCreate(TObject* Sender);
    // Sizes and places the window, then shows it with the focus.
    void FormShow(TObject* Sender);
    void FormDeactivate(TObject* Sender);
    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void FormClose(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void CalcPopupSize();

    void pViewHotSpotClick(TObject* Sender, const QString& SRC, bool& Handled);
    void pViewHotSpotCovered(TObject* Sender, const QString& SRC);
    void pViewImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream);

    // Shows the window: sizes and places it and gives it the focus.
    void ShowPopup();

private:
    // A close request handled later by the event loop, which then frees the window.
    void PostClose();
    class TEventWatch;
    TPopupOwner& FMain;
    TEventWatch* FWatch = nullptr;
    bool FClosing = false;
};

// The popup window last created, or none.
extern TFrmPopup* FrmPopup;
