// The popup topic window: make-up, size and place, closing, and the hand-back of links, hovers
// and pictures to the main window.
#include "popup/uQBViewPopup.h"

#include "platform/viewer/HtmlBrowser.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

TFrmPopup* FrmPopup = nullptr;

// Loss of activation and Escape reach the window through its widget's events.
class TFrmPopup::TEventWatch : public QObject {
public:
    explicit TEventWatch(TFrmPopup& Form) : FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::WindowDeactivate && Watched == FForm.Widget()) {
            FForm.FormDeactivate(&FForm);
        } else if (Event->type() == QEvent::KeyPress) {
            uint16_t Key = VirtualKeyOf(static_cast<QKeyEvent*>(Event)->key());
            FForm.FormKeyDown(&FForm, Key, 0);
            if (Key == 0) return true;
        }
        return false;
    }

private:
    TFrmPopup& FForm;
};

TFrmPopup::TFrmPopup(TPopupOwner& Main) : TForm(nullptr), FMain(Main) {
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetColor(clWhite);
    SetKeyPreview(true);
    SetClientWidth(212);
    SetClientHeight(118);
    FOnCreate = [this](TObject* S) { FormCreate(S); };
    FOnDestroy = [this](TObject* S) { FormDestroy(S); };
    FormCreate(this);
}

TFrmPopup::~TFrmPopup() {
    FormDestroy(this);
    if (FWatch && Widget()) Widget()->removeEventFilter(FWatch);
    delete FWatch;
}

void TFrmPopup::FormCreate(TObject*) {
    FShadowSize = 6;
    FCenter = false;
    pView = new TPopupViewer(this);
    pView->SetParent(this);
    pView->SetBounds(0, 0, 100, 20);
    pView->SetScrollBars(ssBoth);
    pView->SetBorderStyle(htSingle);
    pView->SetNoSelect(true);
    pView->SetDefBackground(clWhite);
    pView->FOnHotSpotClick = [this](TObject* S, const QString& SRC, bool& Handled) {
        pViewHotSpotClick(S, SRC, Handled);
    };
    pView->FOnHotSpotCovered = [this](TObject* S, const QString& SRC) {
        pViewHotSpotCovered(S, SRC);
    };
    pView->FOnImageRequest = [this](TObject* S, const QString& SRC, TMemoryStream*& Stream) {
        pViewImageRequest(S, SRC, Stream);
    };
    FWatch = new TEventWatch(*this);
    Widget()->installEventFilter(FWatch);
    pView->Widget()->installEventFilter(FWatch);
}

void TFrmPopup::FormShow(TObject*) {
    CalcPopupSize();
}

void TFrmPopup::ShowPopup() {
    FormShow(this);
    Show();
    Widget()->activateWindow();
    pView->Widget()->setFocus();
}

void TFrmPopup::FormDeactivate(TObject*) {
    PostClose();
}

void TFrmPopup::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key == 27) {
        Key = 0;
        PostClose();
    }
}

void TFrmPopup::FormClose(TObject*) {
    pView->Clear();
}

void TFrmPopup::FormDestroy(TObject*) {
    if (FrmPopup == this) FrmPopup = nullptr;
}

void TFrmPopup::PostClose() {
    if (FClosing) return;
    FClosing = true;
    QPointer<QWidget> Alive = Widget();
    QTimer::singleShot(0, qApp, [this, Alive] {
        if (!Alive) return;
        FormClose(this);
        Hide();
        delete this;
    });
}

void TFrmPopup::CalcPopupSize() {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const QRect Geometry = Screen ? Screen->geometry() : QRect(0, 0, 1024, 768);
    const int SW = Geometry.width(), SH = Geometry.height(), S = FShadowSize;
    const QPoint P = QCursor::pos();
    int W = Width();
    int H = SH;
    while ((pView->HScrollBarVisible() || H > W) && W < SW - 25 - S) {
        W += 25;
        if (W < SW / 5) W = SW / 5;
        pView->SetBounds(0, 0, W, pView->Height());
        H = pView->DocumentHeight() + (pView->Height() - pView->PageAreaHeight());
    }
    // A topic opened at an anchor that lies below the screen: the window ends at the screen's
    // bottom edge, so that the page, scrolled to the anchor when shown, shows it.
    const QString File = pView->CurrentFile();
    const qsizetype Hash = File.indexOf(u'#');
    if (Hash >= 0 && H > SH - S && pView->Browser()->AnchorPosition(File.mid(Hash + 1)) >= 0)
        H = std::max(SH - S, 1);
    int X, Y;
    if (FCenter) {
        X = std::max(0, (SW - W - S) / 2);
        Y = std::max(0, (SH - H - S) / 2);
    } else {
        Y = P.y() + 10;
        if (Y + H + S > SH) Y = SH - H - S;
        if (Y < 0) Y = 0;
        X = P.x() - W / 2;
        if (X + W + S > SW) X = SW - W - S;
        if (X < 0) X = 0;
    }
    pView->SetScrollBars(ssNone);
    pView->SetBounds(0, 0, W, H);
    SetBounds(X, Y, W, H);
}

void TFrmPopup::pViewHotSpotClick(TObject*, const QString& SRC, bool& Handled) {
    FMain.VIEWHotSpotTargetClick(FMain.ActivePageViewer(), QString(), SRC, Handled);
    if (!Handled) FMain.LoadTopic(SRC);
    // The link is dealt with here; the viewer must not follow it as well.
    Handled = true;
    PostClose();
}

void TFrmPopup::pViewHotSpotCovered(TObject*, const QString& SRC) {
    FMain.VIEWHotSpotTargetCovered(this, QString(), SRC);
}

void TFrmPopup::pViewImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream) {
    FMain.VIEWImageRequest(Sender, SRC, Stream);
}
