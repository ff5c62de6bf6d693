// The frame viewer TFrameViewer (with its ancestors TFrameViewerBase and TFVBase): pages and
// framesets asked for through OnStreamRequest, one page viewer per frame, links followed into
// their target frames, and the history of what was shown.
#pragma once

#include "platform/viewer/HtmlView.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

enum TFrameViewerOption {
    fvMetaRefresh,
    fvNoBorder,
    fvNoLinkUnderline,
    fvOverLinksActive,
    fvPrintMonochromeBlack,
    fvPrintTableBackground,
    fvPrintBackground,
    fvShowVScroll,
    fvNoFocusRect,
    fvShowDummyCaret,
    fvNoWheelMouse,
    fvNoLinkHilite,
    fvAllowHotSpotDblClick,
};
using TFrameViewerOptions = TSetValue;
extern const TEnumInfo FrameViewerOptionInfo;

using THotSpotTargetEvent =
    std::function<void(TObject* Sender, const QString& Target, const QString& URL)>;
using THotSpotTargetClickEvent =
    std::function<void(TObject* Sender, const QString& Target, const QString& URL, bool& Handled)>;
using TStreamRequestEvent =
    std::function<void(TObject* Sender, const QString& SRC, TMemoryStream*& Stream)>;

class TFindBar;
struct TFindTexts;
struct TPageWords;

class TFrameViewerBase : public TWinControl {
    QBV_PERSISTENT(TFrameViewerBase)
public:
    explicit TFrameViewerBase(TComponent* Owner);

protected:
    TFrameViewerBase(TComponent* Owner, QWidget* Widget);
};

class TFVBase : public TFrameViewerBase {
    QBV_PERSISTENT(TFVBase)
public:
    explicit TFVBase(TComponent* Owner);

protected:
    TFVBase(TComponent* Owner, QWidget* Widget);
};

class TFrameViewer : public TFVBase {
    QBV_PERSISTENT(TFrameViewer)
public:
    explicit TFrameViewer(TComponent* Owner);
    ~TFrameViewer() override;

    // Properties; the page settings apply to every frame's viewer.
    int CharSet() const { return FCharSet; }
    void SetCharSet(int Value);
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
    TColor DefHotSpotColor() const { return FDefHotSpotColor; }
    void SetDefHotSpotColor(TColor Value);
    TColor DefOverLinkColor() const { return FDefOverLinkColor; }
    void SetDefOverLinkColor(TColor Value);
    const QString& DefPreFontName() const { return FDefPreFontName; }
    void SetDefPreFontName(const QString& Value);
    TColor DefVisitedLinkColor() const { return FDefVisitedLinkColor; }
    void SetDefVisitedLinkColor(TColor Value);
    TFrameViewerOptions fvOptions() const { return FOptions; }
    void SetfvOptions(TFrameViewerOptions Value);
    int HistoryMaxCount() const { return FHistoryMaxCount; }
    void SetHistoryMaxCount(int Value);
    int MarginHeight() const { return FMarginHeight; }
    void SetMarginHeight(int Value);
    int MarginWidth() const { return FMarginWidth; }
    void SetMarginWidth(int Value);
    bool NoSelect() const { return FNoSelect; }
    void SetNoSelect(bool Value);
    bool ViewImages() const { return FViewImages; }
    void SetViewImages(bool Value);
    double PrintMarginLeft = 2.0, PrintMarginTop = 2.0, PrintMarginRight = 2.0,
           PrintMarginBottom = 2.0, PrintScale = 1.0;

    // Shows the page of that name (an anchor after "#" is moved to) in the whole viewer and
    // records it in the history; loading the page already shown only shows it again (within
    // the frameset when it is one frame's page).
    void LoadFromFile(const QString& Name);
    void Reload();
    void Clear() override;
    // The page source as a property: setting it shows that page, outside the history.
    void SetDocumentText(const QString& Value);

    // History: the name at each position as it was shown, anchor included.
    bool BackButtonEnabled() const;
    bool FwdButtonEnabled() const;
    // One step back or forward: shows that page and raises OnHistoryChange.
    void GoBack();
    void GoFwd();
    // 0 is the latest page; a larger index is further back.
    int HistoryIndex() const;
    void SetHistoryIndex(int Value);
    int HistoryCount() const;
    // The page name at the current position, empty before anything was shown.
    QString CurrentFile() const;
    QString DocumentTitle() const;

    // The page viewer that last had the mouse or the focus, else the first frame's.
    THTMLViewer* ActiveViewer() const;
    // The widget of each page that takes the keyboard's focus, frames in the order of their
    // frameset, for the window's Tab order.
    QList<QWidget*> PageFocusWidgets() const;
    // The viewer of the frame of that name (letter case ignored); null when there is none.
    THTMLViewer* FindViewer(const QString& FrameName) const;
    // Names of the frames that show pages, in document order; one empty name without frames.
    QStringList FrameNames() const;
    // What a frame shows, as it was asked for (anchor included).
    QString FrameSource(const QString& FrameName) const;

    void SelectAll();
    void CopyToClipboard();
    QString SelText() const;
    int VScrollBarPosition() const;
    void SetVScrollBarPosition(int Value);
    // The find bar under the frames (Ctrl+F on a page opens it for that page).
    TFindBar* FindBar() const { return FFind; }
    // The find bar's texts, for the owner to give in the book's language; English until then.
    const TFindTexts& FindTexts() const;
    void SetFindTexts(const TFindTexts& Texts);
    // Marks every place of Words in the page shown with the find bar's marks and scrolls to the
    // first; the bar shows the words and which place of how many is current, the focus stays
    // where it is. The next page shown clears them. A frameset's own text is not what its frames
    // show, so nothing is marked there. False when nothing is marked.
    bool MarkWords(const TPageWords& Words);
    // Prints the active frame's page.
    void Print(int FromPage, int ToPage, QPagedPaintDevice& Printer);

    THotSpotTargetClickEvent FOnHotSpotTargetClick;
    // Each time the link under the mouse changes; an empty URL when the mouse leaves it.
    THotSpotTargetEvent FOnHotSpotTargetCovered;
    TStreamRequestEvent FOnStreamRequest;
    TGetImageEvent FOnImageRequest;
    TNotifyEvent FOnHistoryChange;
    TMouseEvent FOnMouseDouble;

private:
    struct TFrame;
    struct TEntry;
    class TSizer;

    void LoadInto(TFrame& Frame, const QString& URL, int Depth);
    void BuildFrameSet(TFrame& Frame, const struct TFrameSetNode& Set, int Depth);
    void ShowAnchors(TFrame& Frame);
    void DressViewer(TFrame& Frame) const;
    // The Tab order has a frame's new page where the viewer stands: after the pages before it,
    // then the find bar.
    void PlaceInTabOrder(QWidget* Page) const;
    void ClearFrame(TFrame& Frame, bool WithViewer = true);
    THTMLViewer* NewViewer();
    void Retire(THTMLViewer* Viewer);
    void Navigate(TFrame& Frame, const QString& URL);
    void FollowLink(TFrame& From, const QString& Target, const QString& URL);
    TFrame* FrameOf(const THTMLViewer& Viewer) const;
    TFrame* FindFrame(const QString& Name) const;
    std::optional<QByteArray> RequestPage(const QString& Name);
    TEntry Snapshot() const;
    void Restore(const TEntry& Entry);
    void SaveScrolls();
    void Step(int Delta);
    void ForEachViewer(const std::function<void(THTMLViewer&)>& Do) const;
    void ApplySettings(THTMLViewer& Viewer) const;
    // The keys the viewer answers itself, after its OnKeyDown has seen them.
    void PageKey(THTMLViewer& Viewer, uint16_t& Key, TShiftState Shift);

    QWidget* FHolder;
    TFindBar* FFind = nullptr;
    std::unique_ptr<TFrame> FRoot;
    std::vector<TEntry> FHistory;
    int FPos = -1;
    THTMLViewer* FActive = nullptr;
    std::vector<THTMLViewer*> FRetired;
    std::shared_ptr<QSet<QString>> FVisited;

    int FCharSet = 1;
    TCursor FPageCursor = crIBeam;
    TColor FDefBackground = clBtnFace, FDefFontColor = clBtnText;
    QString FDefFontName = QStringLiteral("Times New Roman");
    QString FDefPreFontName = QStringLiteral("Courier New");
    int FDefFontSize = 12;
    TColor FDefHotSpotColor = clBlue, FDefOverLinkColor = clBlue, FDefVisitedLinkColor = clPurple;
    TFrameViewerOptions FOptions = SetOf({fvPrintTableBackground, fvPrintMonochromeBlack});
    int FHistoryMaxCount = 50;
    int FMarginHeight = 5, FMarginWidth = 10;
    bool FNoSelect = false;
    bool FViewImages = true;
};
