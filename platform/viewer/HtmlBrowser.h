// The Qt widget that shows one page: a QTextBrowser that reads nothing by itself, gets every
// picture through a callback, keeps each link's target, and colours links as normal, visited
// and hovered.
#pragma once

#include "platform/viewer/HtmlMarkup.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSet>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMovie;
class QPagedPaintDevice;
class QTimer;

// How well two colours read against each other: the ratio of their relative luminances, from 1
// (the same) to 21 (black and white); text reads from 4.5 on.
double ContrastRatio(const QColor& A, const QColor& B);
// Text when it reads against Background, else black or white, whichever reads better.
QColor ReadableOn(const QColor& Text, const QColor& Background);

// Names of links already followed, shared by every page of one viewer (all frames).
using TVisitedLinks = std::shared_ptr<QSet<QString>>;

class THtmlBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THtmlBrowser(QWidget* Parent = nullptr);
    ~THtmlBrowser() override;

    // Picture bytes for a name as the page wrote it; none when the picture is not there.
    std::function<std::optional<QByteArray>(const QString& Src)> OnPicture;
    // Text of a style sheet the page links to; none when there is none.
    std::function<std::optional<QString>(const QString& Src)> OnStyleSheet;
    std::function<void(const THtmlLink& Link)> OnLinkClick;
    // The link under the mouse changed; null when the mouse left the links.
    std::function<void(const THtmlLink* Link)> OnLinkHover;
    // Mouse on the page (press, move, release, double click), before the browser's own handling.
    std::function<void(QMouseEvent* Event)> OnMouse;

    // Shows Html and moves to Anchor (the part after "#", empty for the top). A page whose
    // pictures follow the page's width is prepared again once a change of the width settles.
    void ShowPage(const QString& Html, const QString& Anchor = {});
    void ClearPage();
    // Scrolls the named anchor to the top; false when the page has no such name. A hidden page
    // scrolls when it is shown, at the size it has then.
    bool ScrollToName(const QString& Anchor);
    // Document position of the named anchor, -1 when the page has none.
    int AnchorPosition(const QString& Anchor) const;
    const TPreparedPage& Page() const { return FPage; }

    void SetVisitedLinks(TVisitedLinks Visited);
    const TVisitedLinks& VisitedLinks() const { return FVisited; }
    // Marks URL visited and recolours its links on this page.
    void MarkVisited(const QString& URL);
    static QString VisitedKey(const QString& URL);

    void SetLinkColors(const QColor& Normal, const QColor& Visited, const QColor& Over);
    void SetOverLinksActive(bool Value);
    void SetLinkUnderline(bool Value);
    // The colour of text the page does not colour itself. On a page with a background of its
    // own it gives way to black or white where it would not read there.
    void SetDefaultTextColor(const QColor& Color);
    // The background of pages that give themselves none. Where it is dark and a page colours
    // its text dark, as pages written for white do, that page shows on white.
    void SetBackground(const QColor& Color);
    // The application's palette changed (the desktop's theme): default colours taken from it
    // are to be taken again.
    std::function<void()> OnPaletteChange;
    // Point size; the fonts apply at once and to every later page.
    void SetDefaultFontFace(const QString& Name, int PointSize);
    void SetPreFontFace(const QString& Name);
    void SetNoSelect(bool Value);
    // The wheel then leaves the page where it is.
    void SetNoWheel(bool Value) { FNoWheel = Value; }
    bool NoSelect() const { return FNoSelect; }
    void SetPageCursor(const QCursor& Cursor);
    // A page whose pictures follow the page's width is prepared again at once for the width the
    // new margins leave.
    void SetPageMargins(int Width, int Height);
    // The page took the keyboard focus.
    std::function<void()> OnFocus;
    // A right click on the page; returning true means a menu was shown for it.
    std::function<bool(const QPoint& GlobalPos)> OnContextMenu;

    // The colour a link's text shows now (of its first piece), invalid when no such link.
    QColor LinkTextColor(int LinkIndex) const;
    int HoveredLink() const { return FHovered; }

    int VScrollBarPosition() const;
    void SetVScrollBarPosition(int Value);
    // Plain text of the selection, empty without one.
    QString SelectedText() const;
    void CopySelection() const;
    // Offers the selected text as the primary selection; nothing when none is selected. Called
    // when the reader has selected with the mouse or selected all: the text view's own offer
    // would carry the breaks the preparation added.
    void OfferSelection() const;
    // Lays the page out Width pixels wide at once (also while hidden) and reports its height;
    // a page whose pictures follow its width is prepared again for it at once.
    int DocumentHeightAt(int Width);
    // The width the page's content has: the page area less its margins, and less the room of
    // the vertical scroll bar whether it shows or not, so that pictures that grow with the page
    // cannot switch the bar on and off again.
    int PageWidth() const;
    // The size in pixels of the page's default font, which sizes in em and percent are of.
    int FontPixels() const;
    // The page is wider than the area that shows it, so a horizontal scroll bar is needed.
    bool IsWiderThanView() const;
    // Prints pages FromPage..ToPage (1-based, clamped to the pages there are).
    void PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer, double MarginLeftCm,
                    double MarginTopCm, double MarginRightCm, double MarginBottomCm);

    static QImage PlaceholderImage();
    // Pictures of the current page that decoded, and ones that show the placeholder.
    int DecodedPictures() const { return FDecoded; }
    int MissingPictures() const { return FMissing; }
    int RunningAnimations() const;

signals:
    // The page shown was prepared again for a new width: the same text in a new document.
    void Reprepared();

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    struct TRange {
        int Position, Length;
    };
    void LinkClicked(const QUrl& Url);
    void TrackDrag(QMouseEvent* Event);
    void IndexLinkRanges(const QTextDocument& Doc);
    void ApplyLinkColor(QTextDocument& Doc, int LinkIndex, bool Hovered);
    // The colour of links not visited: the page's own, else the viewer's.
    QColor PageLinkColor() const;
    QColor BaseLinkColor(int LinkIndex) const;
    void SetHovered(int LinkIndex);
    void UpdateInteraction();
    void UpdateStyleSheet();
    void ApplyMargins(QTextDocument& Doc) const;
    void Show(TPreparedPage Page);
    void NewDocument(const QString& Html);
    // The page's background and default text from the viewer's defaults, made readable with
    // the page's own colours (FPageColour, or the text Doc colours itself).
    void UpdatePageColours(const QTextDocument& Doc);
    void SetPaletteColor(QPalette::ColorRole Role, const QColor& Color);
    // The page shown prepared again at the page's width, at the same place in it.
    void Reprepare();
    void PaintMainBackground(const QRect& Area);
    void StopAnimations();
    QImage DecodePicture(const QUrl& Name, const QByteArray& Bytes, int MaxWidth);

    // The page as it was given, for preparing it again.
    QString FSource;
    TPreparedPage FPage;
    int FPreparedWidth = 0;
    QTimer* FReprepare;
    // Where in the page the reader was when a resize began, as a share of the scroll range.
    std::optional<double> FResizeShare;
    // The anchor last moved to and the scroll position that gave, which a new preparation keeps
    // while the reader has not scrolled away.
    QString FAnchor;
    int FAnchorScroll = -1;
    // The page's main content with its own background: its first block and the block after it
    // (-1 for the page's end), and the page's background, which the viewer then paints itself.
    int FMainFirst = -1, FMainEnd = -1;
    QBrush FMainBrush, FPageBrush;
    // The viewer's default text colour, and the page's own background colour under most of its
    // text (its main content's, else its body's; invalid when it has none).
    QColor FDefaultText{Qt::black}, FDefaultBackground{Qt::white}, FPageColour;
    // The background that the page's own text colours need, invalid while the default serves.
    QColor FTextBackground;
    TVisitedLinks FVisited;
    std::vector<std::vector<TRange>> FLinkRanges;
    QColor FNormal{0, 0, 255}, FVisitedColor{128, 0, 128}, FOver{0, 0, 255};
    QColor FPageNormal, FPageVisited, FPageOver; // from the page's <body>
    bool FOverActive = false;
    bool FUnderline = true;
    bool FNoSelect = false;
    bool FNoWheel = false;
    QString FPreFont;
    // The default font the viewer gave its pages, none while it gave none.
    std::optional<QFont> FPageFont;
    int FMarginWidth = 10, FMarginHeight = 5;
    int FHovered = -1;
    // The anchor a hidden page is to be scrolled to once it is shown.
    QString FPendingAnchor;
    int FDecoded = 0, FMissing = 0;
    std::vector<QMovie*> FMovies;
    // Where the left button went down, whether the mouse has since gone further than a drag
    // distance, and whether the release that ends such a drag is being handled.
    QPoint FPressPos;
    bool FDragged = false;
    bool FDropClick = false;
};
