// What the page viewer needs of the engine that lays out and shows its page, the text engine as
// the default one, and the choice of the web engine, a plugin loaded at run time by an absolute
// path only.
#pragma once

#include "markup/PagePreparation.h"

#include <QByteArray>
#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;
class QPagedPaintDevice;

// A stretch of a page's text, by the positions of its characters.
struct TTextRange {
    int Start = 0, Length = 0;
    bool operator==(const TTextRange&) const = default;
};

// The page laid out at one width of the engine's frame (its border included): the height of the
// laid-out document and whether the document is wider than the area it shows in.
struct TPageExtent {
    int Width = 0, Height = 0;
    bool Wider = false;
    bool operator==(const TPageExtent&) const = default;
};
using TExtentFits = std::function<bool(const TPageExtent& Extent)>;
using TExtentsDone = std::function<void(const std::vector<TPageExtent>& Extents)>;

// Names of links already followed, shared by every page of one viewer (all frames).
using TVisitedLinks = std::shared_ptr<QSet<QString>>;

// One page's engine. The viewer sets the reports and answers before the first page; an engine
// asks for every picture and sheet through them and reads nothing by itself. An engine that
// works asynchronously answers the queries from what it last learnt of its page.
class TPageEngine {
public:
    virtual ~TPageEngine() = default;

    // The widget the page shows in; the viewer's control owns it (and with it the engine).
    virtual QFrame* Frame() = 0;
    // The widget inside Frame that takes the keyboard's focus, for the window's Tab order.
    virtual QWidget* FocusWidget() = 0;

    std::function<std::optional<QByteArray>(const QString& Src)> OnPicture;
    std::function<std::optional<QString>(const QString& Src)> OnStyleSheet;
    // A page of the book the page shows inside itself (an <iframe>), its markup prepared as the
    // viewer prepares its own pages; none for a name the book does not hold.
    std::function<std::optional<QString>(const QString& Src)> OnInnerPage;
    // Links as the page wrote them, with their own target (or the page's base target).
    std::function<void(const THtmlLink& Link)> OnLinkClick;
    // Null when the mouse left the links.
    std::function<void(const THtmlLink* Link)> OnLinkHover;
    std::function<void(QMouseEvent* Event)> OnMouse;
    std::function<void()> OnPaletteChange;
    std::function<bool(const QPoint& GlobalPos)> OnContextMenu;
    std::function<void()> OnFocus;

    // Shows Html and moves to Anchor (empty for the top); Name is the page's own name in the
    // book, which the page's relative names are of.
    virtual void ShowPage(const QString& Html, const QString& Name, const QString& Anchor) = 0;
    virtual void ClearPage() = 0;
    virtual bool IsEmpty() const = 0;
    virtual QString Title() const = 0;
    // The target of the page's <base target>, for links without their own.
    virtual QString BaseTarget() const = 0;
    virtual bool ScrollToName(const QString& Anchor) = 0;
    // Document position of the named anchor, -1 when the page has none (or it is not known).
    virtual int AnchorPosition(const QString& Anchor) const = 0;
    virtual bool LinkCovered() const = 0;

    virtual void SetVisitedLinks(TVisitedLinks Visited) = 0;
    virtual void MarkVisited(const QString& URL) = 0;
    virtual void SetLinkColors(const QColor& Normal, const QColor& Visited, const QColor& Over) = 0;
    virtual void SetOverLinksActive(bool Value) = 0;
    virtual void SetLinkUnderline(bool Value) = 0;
    virtual void SetDefaultTextColor(const QColor& Color) = 0;
    virtual void SetBackground(const QColor& Color) = 0;
    virtual void SetDefaultFontFace(const QString& Name, int PointSize) = 0;
    virtual void SetPreFontFace(const QString& Name) = 0;
    virtual void SetNoSelect(bool Value) = 0;
    virtual void SetNoWheel(bool Value) = 0;
    // Null restores the engine's own cursors (the I-beam over text, the hand over links).
    virtual void SetPageCursor(const QCursor* Cursor) = 0;
    virtual void SetPageMargins(int Width, int Height) = 0;
    virtual void SetScrollBars(Qt::ScrollBarPolicy Horizontal, Qt::ScrollBarPolicy Vertical) = 0;

    // Finds Text in the page, letter case ignored: the match after the current one, or the one
    // before it, wrapping at the ends; the engine marks it and scrolls to it. Done gets the
    // current match's number (from 1, 0 for none) and the number of matches. An empty Text
    // clears the marks. An engine without a search of its own finds nothing: the find bar
    // searches the text engine's document itself.
    virtual void Find(const QString& Text, bool Backward,
                      const std::function<void(int Current, int Count)>& Done) {
        (void)Text, (void)Backward;
        if (Done) Done(0, 0);
    }
    // The page's text as MarkRanges counts in it, handed to Done once the page is there: the
    // text of its body, a paragraph separator (U+2029) between blocks. An engine whose document
    // the find bar reads itself gives an empty text.
    virtual void PageText(const std::function<void(const QString& Text)>& Done) {
        if (Done) Done(QString());
    }
    // Marks Ranges of that text in place of earlier marks (none clears them), and makes the
    // Current one (an index into Ranges) the current mark, scrolled to.
    virtual void MarkRanges(const std::vector<TTextRange>& Ranges) { (void)Ranges; }
    virtual void ShowRange(int Current) { (void)Current; }
    virtual void SelectAll() = 0;
    virtual QString SelectedText() const = 0;
    virtual int VScrollBarPosition() const = 0;
    virtual void SetVScrollBarPosition(int Value) = 0;
    // Lays the page out Width pixels wide where the engine can do so at once.
    virtual void LayOutAt(int Width) = 0;
    virtual int DocumentHeight() const = 0;
    virtual bool IsWiderThanView() const = 0;
    // Lays the page out at each of Widths in turn and hands Done their extents in that order,
    // once, up to and including the first that Fits accepts. The text engine answers within the
    // call and leaves the page laid out at the last width it measured; an engine that lays out
    // elsewhere answers once its page is there, with no extents at all when it cannot measure
    // (its page's process ended). Done never runs after the engine has gone, and a newer call
    // takes the place of a question not yet answered.
    virtual void MeasureAt(const std::vector<int>& Widths, const TExtentFits& Fits,
                           TExtentsDone Done) = 0;
    virtual void PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer,
                            double MarginLeftCm, double MarginTopCm, double MarginRightCm,
                            double MarginBottomCm) = 0;
};

class THtmlBrowser;
// The text engine on a THtmlBrowser, which it makes.
std::unique_ptr<TPageEngine> NewTextEngine(THtmlBrowser*& Browser);

enum class TEngineKind { Text, Web };
// The engine a name gives as the ENGINE setting reads it; none for an empty or another name.
std::optional<TEngineKind> EngineKindOf(const QString& Name);

// The engine page viewers made from now on get. Web loads the plugin first (once); when it
// cannot be loaded, one line on stderr says why and the text engine stays. Returns the engine in
// force. The web engine's early work (its URL scheme) must happen before the application object
// is made: choose it then where possible.
TEngineKind ChoosePageEngine(TEngineKind Kind);
TEngineKind PageEngineInForce();
// A new engine of the kind in force; Browser is the text engine's widget, null for another.
std::unique_ptr<TPageEngine> NewPageEngine(THtmlBrowser*& Browser);

// Where the plugin is looked for, in order: beside the executable, then the installed library
// folder. Never the current folder nor a path from the environment, which another user could
// have set.
QStringList WebEnginePluginPaths();
// Loads the plugin at Path (absolute) and makes it the web engine; an empty string when it
// loaded, else why not.
QString LoadWebEnginePlugin(const QString& Path);

// What the plugin exports, by these C names.
extern "C" {
// Called once, before the application object where possible.
using TWebEnginePrepare = void (*)();
using TWebEngineMake = TPageEngine* (*)();
}
inline constexpr char WebEnginePrepareName[] = "QbvWebEnginePrepare";
inline constexpr char WebEngineMakeName[] = "QbvWebEngineMake";
