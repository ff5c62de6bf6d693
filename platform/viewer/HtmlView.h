// The page viewer THTMLViewer: one page on a THtmlBrowser, with the properties, events and
// operations of the page viewer. The popup window uses it from code; the frame viewer shows one
// per frame.
#pragma once

#include "components/Streams.h"
#include "platform/controls/Controls.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class THtmlBrowser;
class TPageEngine;
enum class TEngineKind;
class QPalette;
class QPagedPaintDevice;
struct THtmlLink;

// The default background and text of pages, from the viewer's DefBackground and DefFontColor.
// System colours (and none) come from Palette, a book's own as given; when the pair does not
// read, the side the system gives yields: a system text takes its background's partner (the
// window's text for the window) or else black or white, a system background behind a book's
// text takes black or white. Two colours of the book stay as they are.
struct TPageColours {
    QColor Background, Text;
};
TPageColours DefaultPageColours(TColor Background, TColor Text, const QPalette& Palette);

enum THTMLBorderStyle { htFocused, htNone, htSingle };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum THtQuirksMode { qmDetect, qmStandards, qmQuirks };
enum THtmlViewerOption {
    htOverLinksActive,
    htNoLinkUnderline,
    htPrintTableBackground,
    htPrintBackground,
    htPrintMonochromeBlack,
    htShowDummyCaret,
    htShowVScroll,
    htNoWheelMouse,
    htNoLinkHilite,
    htNoFocusRect,
    htAllowHotSpotDblClick,
};
using THtmlViewerOptions = TSetValue;
extern const TEnumInfo HTMLBorderStyleInfo, ScrollStyleInfo, QuirksModeInfo, HtmlViewerOptionInfo;
// The touch settings later designers write into a viewer; kept, with no effect.
const TClassInfo& TouchManagerClassInfo();

// Handlers answer through their reference arguments: Handled true keeps the viewer from
// following a link; Stream is the answer to a request (none: nothing there). A stream handed
// back is read whole, whatever its position, and copied before the next request.
using THotSpotEvent = std::function<void(TObject* Sender, const QString& SRC)>;
using THotSpotClickEvent = std::function<void(TObject* Sender, const QString& SRC, bool& Handled)>;
using TGetImageEvent =
    std::function<void(TObject* Sender, const QString& SRC, TMemoryStream*& Stream)>;
using TGetStreamEvent =
    std::function<void(TObject* Sender, const QString& SRC, TMemoryStream*& Stream)>;

class THTMLViewer : public TWinControl {
    QBV_PERSISTENT(THTMLViewer)
public:
    explicit THTMLViewer(TComponent* Owner);
    // A viewer on the given engine, whichever is in force.
    THTMLViewer(TComponent* Owner, TEngineKind Kind);
    ~THTMLViewer() override;

    // The engine that shows the page, and the text engine's widget (null under another).
    TPageEngine& Engine() const { return *FEngine; }
    THtmlBrowser* Browser() const { return FBrowser; }

    // Properties.
    THTMLBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(THTMLBorderStyle Value);
    int CharSet() const { return FCharSet; }
    void SetCharSet(int Value) { FCharSet = Value & 0xFF; }
    // The page's cursor; crDefault leaves the text view's own.
    TCursor Cursor() const { return FPageCursor; }
    void SetCursor(TCursor Value);
    TColor DefBackground() const { return FDefBackground; }
    void SetDefBackground(TColor Value);
    TColor DefFontColor() const { return FDefFontColor; }
    void SetDefFontColor(TColor Value);
    const QString& DefFontName() const { return FDefFontName; }
    void SetDefFontName(const QString& Value);
    int DefFontSize() const { return FDefFontSize; }
    void SetDefFontSize(int Value);
    const QString& DefPreFontName() const { return FDefPreFontName; }
    void SetDefPreFontName(const QString& Value);
    TColor DefHotSpotColor() const { return FDefHotSpotColor; }
    void SetDefHotSpotColor(TColor Value);
    TColor DefOverLinkColor() const { return FDefOverLinkColor; }
    void SetDefOverLinkColor(TColor Value);
    TColor DefVisitedLinkColor() const { return FDefVisitedLinkColor; }
    void SetDefVisitedLinkColor(TColor Value);
    THtmlViewerOptions htOptions() const { return FOptions; }
    void SethtOptions(THtmlViewerOptions Value);
    int MarginHeight() const { return FMarginHeight; }
    void SetMarginHeight(int Value);
    int MarginWidth() const { return FMarginWidth; }
    void SetMarginWidth(int Value);
    bool NoSelect() const { return FNoSelect; }
    void SetNoSelect(bool Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    bool ViewImages() const { return FViewImages; }
    void SetViewImages(bool Value) { FViewImages = Value; }
    // The page source as a property: setting it shows that page.
    void SetDocumentText(const QString& Value);
    double PrintMarginLeft = 2.0, PrintMarginTop = 2.0, PrintMarginRight = 2.0,
           PrintMarginBottom = 2.0, PrintScale = 1.0;

    // Operations.
    // Shows a page; the bytes are decoded with the page's own charset or CharSet.
    void LoadFromBuffer(const QByteArray& Bytes, const QString& Reference = {});
    void LoadFromStream(TMemoryStream& Stream, const QString& Reference = {});
    void LoadFromString(const QString& Html, const QString& Reference = {});
    void Clear() override;
    // The name the page was loaded under, anchor included.
    const QString& CurrentFile() const { return FCurrentFile; }
    QString DocumentTitle() const;
    bool PositionTo(const QString& Anchor);
    void SelectAll();
    // Copies the selection as plain text; nothing without a selection.
    void CopyToClipboard();
    QString SelText() const;
    int SelLength() const;
    int VScrollBarPosition() const;
    void SetVScrollBarPosition(int Value);
    void Print(int FromPage, int ToPage, QPagedPaintDevice& Printer);
    // Width changes lay the page out again at once, so these are right after SetBounds.
    void SetBounds(int Left, int Top, int Width, int Height) override;
    int DocumentHeight() const;
    bool HScrollBarVisible() const;
    // Height of the area the page shows in: the control less its border.
    int PageAreaHeight() const;

    // Events (mouse and key events are the control's own).
    THotSpotClickEvent FOnHotSpotClick;
    THotSpotEvent FOnHotSpotCovered;
    TGetImageEvent FOnImageRequest;
    // Pages and style sheets for links the viewer follows itself; without it, only anchors on
    // the page are followed.
    TGetStreamEvent FOnhtStreamRequest;
    TNotifyEvent FOnHistoryChange;
    TMouseEvent FOnMouseDouble;

    // For the frame viewer, which shows one page viewer per frame and answers for it; the
    // viewer's own events then stay quiet.
    struct THost {
        std::function<void(THTMLViewer&, const THtmlLink&)> LinkClick;
        std::function<void(THTMLViewer&, const THtmlLink*)> LinkHover;
        std::function<std::optional<QByteArray>(THTMLViewer&, const QString&)> Picture;
        std::function<std::optional<QString>(THTMLViewer&, const QString&)> StyleSheet;
        std::function<std::optional<QString>(THTMLViewer&, const QString&)> InnerPage;
        std::function<void(THTMLViewer&)> Activated;
        std::function<TComponent*()> PopupMenu;
    };
    void SetHost(THost Host) { FHost = std::move(Host); }

    // Reads a request's answer whole, whatever its position; empty for none.
    static std::optional<QByteArray> StreamBytes(const TMemoryStream* Stream);

private:
    struct TMadeEngine {
        std::unique_ptr<TPageEngine> Engine;
        THtmlBrowser* Browser = nullptr;
    };
    static TMadeEngine MakeEngine(std::optional<TEngineKind> Kind = std::nullopt);
    THTMLViewer(TComponent* Owner, TMadeEngine Made);
    void LinkClicked(const THtmlLink& Link);
    void Follow(const QString& URL);
    std::optional<QByteArray> RequestStream(const QString& Name);
    void MouseEvent(QMouseEvent* Event);
    bool ContextMenu(const QPoint& GlobalPos);
    void ApplyColors();
    void ApplyScrollBars();

    std::unique_ptr<TPageEngine> FEngine;
    THtmlBrowser* FBrowser;
    THost FHost;
    QString FCurrentFile;
    THTMLBorderStyle FBorderStyle = htFocused;
    int FCharSet = 1;
    TCursor FPageCursor = crIBeam;
    TColor FDefBackground = clBtnFace, FDefFontColor = clBtnText;
    QString FDefFontName = QStringLiteral("Times New Roman");
    QString FDefPreFontName = QStringLiteral("Courier New");
    int FDefFontSize = 12;
    TColor FDefHotSpotColor = clBlue, FDefOverLinkColor = clBlue, FDefVisitedLinkColor = clPurple;
    THtmlViewerOptions FOptions = SetOf({htPrintTableBackground, htPrintMonochromeBlack});
    int FMarginHeight = 5, FMarginWidth = 10;
    bool FNoSelect = false;
    TScrollStyle FScrollBars = ssBoth;
    bool FViewImages = true;
};
