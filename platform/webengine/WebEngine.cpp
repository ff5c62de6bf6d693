// The web page engine, a plugin the reader loads only when it is chosen: pages on Qt's web engine,
// every byte of them asked for through the page viewer's requests under a URL scheme of our own,
// nothing from the network, no page scripts; links go to the viewer as the page wrote them.
#include "platform/viewer/PageEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

// Every engine's pages are under this scheme, each engine's under a host of its own.
constexpr char Scheme[] = "qbvbook";
constexpr auto World = QWebEngineScript::ApplicationWorld;
// The query item that names a sheet answered from its page's folder.
constexpr char SheetKey[] = "qbvsheet";

// The link a click or a key went to, asked of the page only then: the link under both the
// points where the button went down and up (a press and release on the same link is a click;
// not a selection dragged from one), or the one with the focus for a key; for a link the
// engine followed unasked, both the focused one and the one under the mouse. Inner pages of the
// same origin are looked into. It gives the address and target as written, the page's base
// target for a link without its own; a link of an inner page by its whole address, which the
// engine names as the outer page would. An inner page moves to its own anchors itself. Runs in
// the reader's own world: page scripts are off.
const char ClickedScript[] = R"JS(
(function (down, up, last) {
    function linkOf(n) {
        while (n && !(n.nodeType === 1 && (n.localName === 'a' || n.localName === 'area') &&
                      n.hasAttribute('href')))
            n = n.parentNode;
        return n;
    }
    function inner(e) {
        if (!e || (e.localName !== 'iframe' && e.localName !== 'frame')) return null;
        try { return e.contentDocument; } catch (x) { return null; }
    }
    function at(p) {
        var d = document, x = p[0], y = p[1], e = d.elementFromPoint(x, y), i;
        while ((i = inner(e))) {
            var r = e.getBoundingClientRect();
            x -= r.left + e.clientLeft;
            y -= r.top + e.clientTop;
            e = i.elementFromPoint(x, y);
        }
        return linkOf(e);
    }
    function focused() {
        var e = document.activeElement, i;
        while ((i = inner(e))) e = i.activeElement;
        return linkOf(e);
    }
    // A link as the viewer is told of it, and whether it is told (an inner page's own anchor
    // is not: that page moves to it, where Act says the link is followed now).
    function info(n, act) {
        if (!n) return null;
        var d = n.ownerDocument, h = n.getAttribute('href'), outer = d === document;
        if (!outer && h.charAt(0) === '#') {
            var name = decodeURIComponent(h.slice(1));
            var to = d.getElementById(name) || d.getElementsByName(name)[0];
            if (act && to) to.scrollIntoView(true);
            return ['', '', false, n.href, false];
        }
        var t = n.getAttribute('target');
        if (t === null) {
            var b = d.querySelector('base[target]');
            t = b ? b.getAttribute('target') : '';
        }
        return [outer ? h : n.href, t, !outer, n.href, true];
    }
    // The engine followed a link nobody asked for: the focused one and the one under the
    // mouse, for the caller to tell which it was by its address.
    if (last !== undefined) return [info(focused(), false), last ? info(at(last), false) : null];
    if (!down) return info(focused(), true);
    var n = at(up);
    return n && at(down) === n ? info(n, true) : null;
})
)JS";

// The anchors of a page and where they are, for AnchorPosition and ScrollToName.
const char AnchorScript[] = R"JS(
(function () {
    var out = {};
    var all = document.querySelectorAll('[id], a[name]');
    for (var i = 0; i < all.length; ++i) {
        var e = all[i], top = Math.round(e.getBoundingClientRect().top + window.scrollY);
        if (e.id && !(e.id in out)) out[e.id] = top;
        var n = e.getAttribute('name');
        if (n && !(n in out)) out[n] = top;
    }
    return out;
})()
)JS";

// The link under the mouse as the page wrote it: its address and its target, the page's base
// target for a link without its own, as the click script reports a click.
const char HoverScript[] = R"JS(
(function () {
    var all = document.querySelectorAll(':hover');
    for (var i = all.length - 1; i >= 0; --i) {
        var n = all[i];
        if ((n.localName === 'a' || n.localName === 'area') && n.hasAttribute('href')) {
            var t = n.getAttribute('target');
            if (t === null) {
                var b = document.querySelector('base[target]');
                t = b ? b.getAttribute('target') : '';
            }
            return [n.getAttribute('href'), t];
        }
    }
    // The engine reports the link the keyboard reached as well, which no mouse covers.
    var f = document.activeElement;
    if (f && (f.localName === 'a' || f.localName === 'area') && f.hasAttribute('href'))
        return 'focus';
    return null;
})()
)JS";

const char SelectAllScript[] = R"JS(
(function () {
    if (!document.body) return;
    var r = document.createRange(), s = getSelection();
    r.selectNodeContents(document.body);
    s.removeAllRanges();
    s.addRange(r);
})()
)JS";

// The page's text nodes in the order of the text, and the text as the find bar's words are
// found in: the nodes' text joined, a paragraph separator where a block ends, so that a word
// does not run from one paragraph into the next. Marks of an earlier search are taken out first;
// the text is the same with or without them.
const char TextNodesScript[] = R"JS(
function qbvUnmark() {
    document.querySelectorAll('span[data-qbv-mark]').forEach(function (s) {
        var p = s.parentNode;
        while (s.firstChild) p.insertBefore(s.firstChild, s);
        p.removeChild(s);
        p.normalize();
    });
}
function qbvText() {
    qbvUnmark();
    var nodes = [], starts = [], text = '', lastBlock = null;
    var skip = {script: 1, style: 1, noscript: 1, template: 1, title: 1, textarea: 1,
                select: 1, option: 1};
    var blocks = new Map();
    function blockOf(e) {
        var b = blocks.get(e);
        if (b !== undefined) return b;
        var d = getComputedStyle(e).display;
        b = d.indexOf('inline') === 0 || !e.parentElement ? (e.parentElement ? blockOf(
            e.parentElement) : e) : e;
        blocks.set(e, b);
        return b;
    }
    if (!document.body) return {nodes: nodes, starts: starts, text: text};
    var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
        acceptNode: function (n) {
            for (var e = n.parentElement; e; e = e.parentElement)
                if (skip[e.localName]) return NodeFilter.FILTER_REJECT;
            return NodeFilter.FILTER_ACCEPT;
        }
    });
    for (var n = walk.nextNode(); n; n = walk.nextNode()) {
        var b = blockOf(n.parentElement);
        if (lastBlock !== null && b !== lastBlock) text += ' ';
        lastBlock = b;
        nodes.push(n);
        starts.push(text.length);
        text += n.data;
    }
    return {nodes: nodes, starts: starts, text: text};
}
)JS";

// Wraps each range of the text in a span of its own (a range over several text nodes in one
// span for each), numbered by the range; the colours are the text engine's marks.
const char MarkScript[] = R"JS(
(function (ranges) {
    var t = qbvText(), segs = [];
    var k = 0;
    for (var r = 0; r < ranges.length; ++r) {
        var s = ranges[r][0], e = s + ranges[r][1];
        while (k < t.nodes.length && t.starts[k] + t.nodes[k].data.length <= s) ++k;
        for (var j = k; j < t.nodes.length && t.starts[j] < e; ++j) {
            var a = Math.max(s, t.starts[j]) - t.starts[j];
            var b = Math.min(e, t.starts[j] + t.nodes[j].data.length) - t.starts[j];
            if (b > a) segs.push([j, a, b, r]);
        }
    }
    for (var i = segs.length - 1; i >= 0; --i) {
        var node = t.nodes[segs[i][0]];
        node.splitText(segs[i][2]);
        var mid = node.splitText(segs[i][1]);
        var span = document.createElement('span');
        span.setAttribute('data-qbv-mark', String(segs[i][3]));
        span.style.setProperty('background', '#ffff00', 'important');
        span.style.setProperty('color', '#000000', 'important');
        mid.parentNode.insertBefore(span, mid);
        span.appendChild(mid);
    }
})
)JS";

// Makes one mark the current one and scrolls to it, a third down the view as the text engine
// does.
const char ShowMarkScript[] = R"JS(
(function (current) {
    document.querySelectorAll('span[data-qbv-mark]').forEach(function (s) {
        var on = s.getAttribute('data-qbv-mark') === String(current);
        s.style.setProperty('background', on ? '#ff9632' : '#ffff00', 'important');
    });
    var first = document.querySelector('span[data-qbv-mark="' + current + '"]');
    if (!first) return;
    var box = first.getBoundingClientRect();
    if (box.top < 0 || box.bottom > innerHeight)
        scrollTo(scrollX, scrollY + box.top - innerHeight / 3);
})
)JS";

// The page's extent at each of a list of widths of its area, in one pass: the root element is
// made each width in turn and measured with everything in the body, then given back its own
// style. The root holds the body's margins and floats; the body's contents hold what sticks out.
const char MeasureScript[] = R"JS(
(function (areas) {
    var root = document.documentElement, body = document.body;
    if (!root) return [];
    var style = root.getAttribute('style'), out = [];
    for (var i = 0; i < areas.length; ++i) {
        root.style.setProperty('width', areas[i] + 'px', 'important');
        root.style.setProperty('min-width', '0', 'important');
        root.style.setProperty('max-width', 'none', 'important');
        var box = root.getBoundingClientRect(), right = box.right, bottom = box.bottom;
        if (body) {
            var all = document.createRange();
            all.selectNodeContents(body);
            var inner = all.getBoundingClientRect();
            if (inner.width > 0 || inner.height > 0) {
                right = Math.max(right, inner.right);
                bottom = Math.max(bottom, inner.bottom);
            }
        }
        out.push([Math.ceil(bottom - box.top - 0.01), right - box.left > areas[i] + 0.5]);
    }
    if (style === null)
        root.removeAttribute('style');
    else
        root.setAttribute('style', style);
    return out;
})
)JS";

// Scrolls the named anchor to the top, and again once the page is laid out at the width of its
// view: a view not shown yet (a popup's) takes its size, and the page its layout, only when it
// is shown.
const char ScrollToNameScript[] = R"JS(
(function (name, width) {
    function go() {
        var e = document.getElementById(name) || document.getElementsByName(name)[0];
        if (e) e.scrollIntoView(true);
    }
    go();
    if (width <= 0 || Math.abs(innerWidth - width) <= 1) return;
    addEventListener('resize', function there() {
        if (Math.abs(innerWidth - width) > 1) return;
        removeEventListener('resize', there);
        go();
    });
})
)JS";

// A cursor's name in a sheet, for the Qt cursors a book can choose.
QString CssCursor(Qt::CursorShape Shape) {
    switch (Shape) {
    case Qt::PointingHandCursor:
        return QStringLiteral("pointer");
    case Qt::IBeamCursor:
        return QStringLiteral("text");
    case Qt::WaitCursor:
        return QStringLiteral("wait");
    case Qt::BusyCursor:
        return QStringLiteral("progress");
    case Qt::CrossCursor:
        return QStringLiteral("crosshair");
    case Qt::ForbiddenCursor:
        return QStringLiteral("not-allowed");
    case Qt::SizeAllCursor:
        return QStringLiteral("move");
    case Qt::SizeVerCursor:
        return QStringLiteral("ns-resize");
    case Qt::SizeHorCursor:
        return QStringLiteral("ew-resize");
    case Qt::SizeBDiagCursor:
        return QStringLiteral("nesw-resize");
    case Qt::SizeFDiagCursor:
        return QStringLiteral("nwse-resize");
    case Qt::UpArrowCursor:
        return QStringLiteral("n-resize");
    case Qt::OpenHandCursor:
        return QStringLiteral("grab");
    case Qt::ClosedHandCursor:
        return QStringLiteral("grabbing");
    case Qt::WhatsThisCursor:
        return QStringLiteral("help");
    case Qt::BlankCursor:
        return QStringLiteral("none");
    default:
        return QStringLiteral("default");
    }
}

// A cursor of the reader's own picture (the hands), as a sheet gives it: the picture with its hot
// spot, the arrow where the picture cannot be read.
QString BitmapCursor(const QCursor& Cursor) {
    QByteArray Png;
    QBuffer Out(&Png);
    if (!Out.open(QIODevice::WriteOnly) || !Cursor.pixmap().save(&Out, "PNG"))
        return QStringLiteral("default");
    return QStringLiteral("url(data:image/png;base64,%1) %2 %3,default")
        .arg(QString::fromLatin1(Png.toBase64()))
        .arg(Cursor.hotSpot().x())
        .arg(Cursor.hotSpot().y());
}

class TWebEngine;

QHash<QString, TWebEngine*>& Engines() {
    static QHash<QString, TWebEngine*> All;
    return All;
}

QString JsString(const QString& Text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// Whether markup may write Text otherwise than as it is, by a character's name or number.
bool MayBeEscaped(const QString& Text) {
    return std::any_of(Text.cbegin(), Text.cend(), [](QChar C) {
        return C == u'&' || C == u'"' || C == u'\'' || C == u'<' || C == u'>' || C.unicode() > 0x7e;
    });
}

// Text as a quoted string of a sheet.
QString CssString(const QString& Text) {
    QString Out = QStringLiteral("\"");
    for (const QChar C : Text) {
        if (C == u'"' || C == u'\\')
            Out += u'\\', Out += C;
        else if (C.unicode() < 0x20 || C.unicode() == 0x7f)
            Out += QStringLiteral("\\%1 ").arg(C.unicode(), 0, 16);
        else
            Out += C;
    }
    return Out + u'"';
}

QString CssColour(const QColor& C) {
    return C.name(QColor::HexRgb);
}

class TBookPage : public QWebEnginePage {
public:
    TBookPage(QWebEngineProfile* Profile, QObject* Parent, TWebEngine& Engine)
        : QWebEnginePage(Profile, Parent), FEngine(Engine) {}

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
    // Windows of their own are the shell's to open, from the link's target: the link is asked
    // of the page.
    QWebEnginePage* createWindow(WebWindowType) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    TWebEngine& FEngine;
};

class TWebEngine final : public TPageEngine {
public:
    explicit TWebEngine(QWebEngineProfile* Profile);
    ~TWebEngine() override;

    QFrame* Frame() override { return FFrame; }
    // The widget the engine draws into, which the view hands its focus on to; the view itself
    // takes none.
    QWidget* FocusWidget() override {
        return FView && FView->focusProxy() ? FView->focusProxy() : FView.data();
    }
    void ShowPage(const QString& Html, const QString& Name, const QString& Anchor) override;
    void ClearPage() override;
    bool IsEmpty() const override { return FHtml.isEmpty(); }
    QString Title() const override {
        const QString T = FPage->title();
        return T == FPage->url().toString() || T == FPage->url().toString(QUrl::RemoveScheme)
                   ? QString()
                   : T;
    }
    // The click script gives each link its base target already.
    QString BaseTarget() const override { return {}; }
    bool ScrollToName(const QString& Anchor) override;
    // Not known until the page has loaded and they were first asked for: -1 until then.
    int AnchorPosition(const QString& Anchor) const override {
        if (!FLoading && !FAnchorsAsked) const_cast<TWebEngine*>(this)->AskAnchors();
        return FAnchors.value(Anchor, -1);
    }
    bool LinkCovered() const override { return FCovered; }
    void SetVisitedLinks(TVisitedLinks Visited) override { FVisited = std::move(Visited); }
    // Links followed are marked for the visited colour: the engine keeps no history of its own
    // here, as every click goes to the viewer.
    void MarkVisited(const QString& URL) override {
        if (!FVisited) return;
        FVisited->insert(VisitedKey(URL));
        // A page still loading has the sheet it is answered with, which Loaded compares.
        if (!FLoading && FServedStyle != StyleSheet()) UpdateStyle();
    }
    void SetLinkColors(const QColor& Normal, const QColor& Visited, const QColor& Over) override {
        FNormal = Normal, FVisitedColour = Visited, FOver = Over;
        UpdateStyle();
    }
    void SetOverLinksActive(bool Value) override { FOverActive = Value, UpdateStyle(); }
    void SetLinkUnderline(bool Value) override { FUnderline = Value, UpdateStyle(); }
    void SetDefaultTextColor(const QColor& Color) override { FText = Color, UpdateStyle(); }
    void SetBackground(const QColor& Color) override { FPage->setBackgroundColor(Color); }
    void SetDefaultFontFace(const QString& Name, int PointSize) override;
    void SetPreFontFace(const QString& Name) override {
        FPage->settings()->setFontFamily(QWebEngineSettings::FixedFont, Name);
    }
    void SetNoSelect(bool Value) override { FNoSelect = Value, UpdateStyle(); }
    void SetNoWheel(bool Value) override { FNoWheel = Value; }
    // The engine sets its own cursor at each move of the mouse; a sheet's cursor wins there.
    void SetPageCursor(const QCursor* Cursor) override {
        FCursor = !Cursor                               ? QString()
                  : Cursor->shape() == Qt::BitmapCursor ? BitmapCursor(*Cursor)
                                                        : CssCursor(Cursor->shape());
        UpdateStyle();
    }
    void SetPageMargins(int Width, int Height) override {
        FMarginWidth = Width, FMarginHeight = Height;
        UpdateStyle();
    }
    // Without a vertical bar the page still scrolls by the wheel and keys, as the text view
    // does; without a horizontal one a wide page is cut at the view's edge.
    void SetScrollBars(Qt::ScrollBarPolicy Horizontal, Qt::ScrollBarPolicy Vertical) override {
        FPage->settings()->setAttribute(QWebEngineSettings::ShowScrollBars,
                                        Vertical != Qt::ScrollBarAlwaysOff);
        FNoHorizontal = Horizontal == Qt::ScrollBarAlwaysOff;
        FVerticalAlways = Vertical == Qt::ScrollBarAlwaysOn;
        UpdateStyle();
    }
    // The engine's own select-all acts on a focused frame only; the page's selection does not.
    // A page still loading is selected once it is there.
    void SelectAll() override {
        if (FLoading)
            FSelectAllPending = true;
        else
            FPage->runJavaScript(QString::fromLatin1(SelectAllScript), World);
    }
    void Find(const QString& Text, bool Backward,
              const std::function<void(int Current, int Count)>& Done) override {
        RunFind(Text, Backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(), Done,
                true);
    }
    void PageText(const std::function<void(const QString& Text)>& Done) override {
        if (!Done) return;
        if (FLoading) {
            FTextPending.push_back(Done);
            return;
        }
        FPage->runJavaScript(QString::fromLatin1(TextNodesScript) +
                                 QStringLiteral("qbvText().text"),
                             World, [this, Done](const QVariant& V) {
                                 if (!FDying) Done(V.toString());
                             });
    }
    void MarkRanges(const std::vector<TTextRange>& Ranges) override {
        // The find bar clears the marks at every page shown; a page without them costs nothing.
        if (Ranges.empty() && !FMarked) return;
        FMarked = !Ranges.empty();
        QJsonArray All;
        for (const TTextRange& R : Ranges)
            All.append(QJsonArray{R.Start, R.Length});
        FPage->runJavaScript(
            QString::fromLatin1(TextNodesScript) + QString::fromLatin1(MarkScript) + u'(' +
                QString::fromUtf8(QJsonDocument(All).toJson(QJsonDocument::Compact)) + u')',
            World);
    }
    void ShowRange(int Current) override {
        FPage->runJavaScript(
            QString::fromLatin1(ShowMarkScript) + QStringLiteral("(%1)").arg(Current), World);
    }
    QString SelectedText() const override { return FPage->selectedText(); }
    int VScrollBarPosition() const override { return int(FPage->scrollPosition().y()); }
    void SetVScrollBarPosition(int Value) override {
        FPage->runJavaScript(QStringLiteral("window.scrollTo(window.scrollX, %1)").arg(Value),
                             World);
    }
    void LayOutAt(int) override {}
    int DocumentHeight() const override {
        return IsEmpty() ? 0 : int(FPage->contentsSize().height());
    }
    bool IsWiderThanView() const override {
        return FView && FPage->contentsSize().width() > FView->width() + 0.5;
    }
    void MeasureAt(const std::vector<int>& Widths, const TExtentFits& Fits,
                   TExtentsDone Done) override;
    void PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer, double MarginLeftCm,
                    double MarginTopCm, double MarginRightCm, double MarginBottomCm) override;

    // The scheme's answer to one request of this engine's pages.
    void Answer(QWebEngineUrlRequestJob* Job);
    void NoteRequest(const QUrl& Url, QWebEngineUrlRequestInfo::ResourceType Type) {
        FTypes.insert(Url.adjusted(QUrl::RemoveFragment), Type);
    }
    bool Navigation(const QUrl& Url, QWebEnginePage::NavigationType Type, bool IsMainFrame);
    // The engine would follow a link to Url, or open a window for one (Url empty): unless a
    // click or key of the reader's asked for that link, the page is asked which one it was.
    void LinkFollowed(const QUrl& Url);
    void RunFind(const QString& Text, QWebEnginePage::FindFlags Flags,
                 std::function<void(int Current, int Count)> Done, bool First);
    bool Filter(QObject* Watched, QEvent* Event);

private:
    // A click of the left button on the page asks which link it went to.
    void ClickOf(const QMouseEvent* Mouse);
    class TFilter : public QObject {
    public:
        explicit TFilter(TWebEngine& Engine) : FEngine(Engine) {}
        bool eventFilter(QObject* Watched, QEvent* Event) override {
            return FEngine.Filter(Watched, Event);
        }

    private:
        TWebEngine& FEngine;
    };

    // A name under this engine's host as the page wrote it: relative to the page's folder.
    QString WrittenName(const QUrl& Url) const;
    void Loaded(bool Ok);
    void UpdateStyle();
    QString StyleSheet() const;
    // The page's markup with the defaults' sheet as its first element.
    QString WithDefaults(const QString& Html);
    // Asks the page which link the click from Down to Up (the focused link without them) went
    // to and reports it; Url, where the engine named one, for a link the page cannot name.
    // Input says a click or key of the reader's asked, whose link the engine follows after.
    void AskClicked(std::optional<QPoint> Down, QPoint Up, bool Input, const QUrl& Url);
    // Once the reader's questions are answered, asks for the links the engine followed that
    // none of them named.
    void Settle();
    // The name a followed link is kept under, as the text engine keeps it.
    static QString VisitedKey(const QString& URL) { return URL.trimmed().toLower(); }
    // The page's anchors, asked for when first wanted rather than at every page shown: any
    // script makes the engine set the reader's world up for the page.
    void AskAnchors();
    // Measures the page for the open question of MeasureAt, once the page is there.
    void RunMeasure();
    void AnswerMeasure(const std::vector<TPageExtent>& Extents);

    QString FId;
    // The frame and the view are the control's and may go before the engine (with a frame
    // viewer's holder, say); the page is the engine's.
    QPointer<QFrame> FFrame;
    QPointer<QWebEngineView> FView;
    std::unique_ptr<TBookPage> FPage;
    TFilter FFilter{*this};
    // The page shown: its markup, its name in the book and the address it is loaded under.
    QString FHtml, FName;
    QUrl FPageUrl;
    // The defaults' sheet as the page shown last had it.
    QString FServedStyle;
    quint64 FGeneration = 0;
    // Searches asked for, the newest last.
    quint64 FFindAsked = 0;
    bool FLoading = false;
    QString FPendingAnchor;
    bool FSelectAllPending = false;
    bool FDying = false;
    bool FKeyArrived = false;
    // Callers of PageText while the page loads.
    std::vector<std::function<void(const QString&)>> FTextPending;
    // The open question of MeasureAt, and the number of questions asked, the newest last.
    struct TMeasure {
        std::vector<int> Widths;
        TExtentFits Fits;
        TExtentsDone Done;
    };
    std::optional<TMeasure> FMeasure;
    quint64 FMeasureAsked = 0;
    bool FProcessGone = false;
    // Whether the page shown has marks of the find bar's words.
    bool FMarked = false;
    QString FCursor;
    bool FNoHorizontal = false, FVerticalAlways = false;
    QHash<QString, int> FAnchors;
    bool FAnchorsAsked = false, FAnchorsKnown = false;
    QHash<QUrl, QWebEngineUrlRequestInfo::ResourceType> FTypes;
    bool FCovered = false;
    // Where the left button went down on the page, and where the mouse was last on it.
    std::optional<QPoint> FPressAt, FLastMouse;
    // A link a click or key of the reader's reported, which the engine follows after, by its
    // whole address and whether it may open a window: the engine's own request to follow it
    // then says nothing new.
    struct TClaim {
        QString Url;
        bool Window;
    };
    // The reader's questions not answered yet, the links they reported that the engine has not
    // followed yet, and what the engine followed that no answer has named yet (an empty address
    // for a window).
    int FClicksOpen = 0;
    std::vector<TClaim> FClaims;
    std::vector<QUrl> FUnclaimed;
    quint64 FHover = 0;
    TVisitedLinks FVisited;
    QColor FText{Qt::black}, FNormal{0, 0, 255}, FVisitedColour{128, 0, 128}, FOver{0, 0, 255};
    bool FOverActive = false, FUnderline = true, FNoSelect = false, FNoWheel = false;
    int FMarginWidth = 10, FMarginHeight = 5;
    // The default font as the viewer gave it, for the numbers of printed sheets.
    QString FFontName;
    int FFontPoints = 12;
};

bool TBookPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
    return FEngine.Navigation(Url, Type, IsMainFrame);
}

QWebEnginePage* TBookPage::createWindow(WebWindowType) {
    FEngine.LinkFollowed(QUrl());
    return nullptr;
}

class TBookSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* Job) override {
        if (TWebEngine* Engine = Engines().value(Job->requestUrl().host()))
            Engine->Answer(Job);
        else
            Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
};

// Nothing leaves the machine: every request not of the book's scheme is refused, so that an
// outside picture costs nothing and tells nobody that the page was read.
class TOutsideRefusal : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
        const QUrl& Url = Info.requestUrl();
        const QString S = Url.scheme();
        if (S == QLatin1String(Scheme)) {
            if (TWebEngine* Engine = Engines().value(Info.firstPartyUrl().host()))
                Engine->NoteRequest(Url, Info.resourceType());
            return;
        }
        if (S == QLatin1String("data") || Url == QUrl(QStringLiteral("about:blank"))) return;
        Info.block(true);
    }
};

QWebEngineProfile* Profile() {
    // Off the record: no storage name, nothing written to disk.
    static QWebEngineProfile* P = [] {
        auto* Made = new QWebEngineProfile(QCoreApplication::instance());
        Made->setHttpCacheType(QWebEngineProfile::NoCache);
        Made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        Made->installUrlSchemeHandler(Scheme, new TBookSchemeHandler(Made));
        Made->setUrlRequestInterceptor(new TOutsideRefusal(Made));
        return Made;
    }();
    return P;
}

TWebEngine::TWebEngine(QWebEngineProfile* Profile) {
    static quint64 Count = 0;
    FId = QStringLiteral("v%1").arg(++Count);
    Engines().insert(FId, this);
    FFrame = new QFrame();
    auto* Layout = new QVBoxLayout(FFrame);
    Layout->setContentsMargins(0, 0, 0, 0);
    FView = new QWebEngineView(FFrame);
    Layout->addWidget(FView);
    FPage = std::make_unique<TBookPage>(Profile, nullptr, *this);
    QWebEngineSettings* S = FPage->settings();
    S->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    S->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    S->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    S->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    S->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    S->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    S->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    S->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    S->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    FView->setPage(FPage.get());
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(FView, &QWidget::customContextMenuRequested, &FFilter,
                     [this](const QPoint& P) {
                         if (OnContextMenu) OnContextMenu(FView->mapToGlobal(P));
                     });
    QObject::connect(FPage.get(), &QWebEnginePage::loadFinished, &FFilter,
                     [this](bool Ok) { Loaded(Ok); });
    QObject::connect(
        FPage.get(), &QWebEnginePage::linkHovered, &FFilter, [this](const QString& Url) {
            FCovered = !Url.isEmpty();
            ++FHover;
            if (!OnLinkHover) return;
            if (!FCovered) {
                OnLinkHover(nullptr);
                return;
            }
            const quint64 Hover = ++FHover;
            FPage->runJavaScript(
                QString::fromLatin1(HoverScript), World, [this, Hover, Url](const QVariant& V) {
                    // Left or moved on to another link since.
                    if (FDying || Hover != FHover || !FCovered || !OnLinkHover) return;
                    if (V.toString() == QLatin1String("focus")) {
                        FCovered = false;
                        OnLinkHover(nullptr);
                        return;
                    }
                    const QVariantList Found = V.toList();
                    const THtmlLink Link = Found.size() == 2
                                               ? THtmlLink{Found[0].toString(), Found[1].toString()}
                                               : THtmlLink{WrittenName(QUrl(Url)), QString()};
                    OnLinkHover(&Link);
                });
        });
    // A page whose process ended is not measured: the question open, and any until the next
    // page (which starts a process anew), gets no extents.
    QObject::connect(FPage.get(), &QWebEnginePage::renderProcessTerminated, &FFilter, [this] {
        if (FDying) return;
        FProcessGone = true;
        if (FMeasure) AnswerMeasure({});
    });
    FFrame->installEventFilter(&FFilter);
    FView->installEventFilter(&FFilter);
}

TWebEngine::~TWebEngine() {
    Engines().remove(FId);
    // The page answers its scripts' callbacks as it goes: they find the engine whole and do
    // nothing.
    FDying = true;
    FPage.reset();
}

QString TWebEngine::WrittenName(const QUrl& Url) const {
    if (Url.scheme() != QLatin1String(Scheme) || Url.host() != FId) return Url.toString();
    const QString Fragment = Url.hasFragment() ? u'#' + Url.fragment(QUrl::FullyDecoded) : "";
    if (Url.adjusted(QUrl::RemoveFragment) == FPageUrl.adjusted(QUrl::RemoveFragment))
        return Fragment.isEmpty() ? FName : Fragment;
    const QString Path = Url.path(QUrl::FullyDecoded);
    const QString Folder = QStringLiteral("/") + FName.left(FName.lastIndexOf(u'/') + 1);
    const QString Name =
        Path.startsWith(Folder) ? Path.mid(Folder.size()) : QDir(Folder).relativeFilePath(Path);
    return Name + Fragment;
}

void TWebEngine::ShowPage(const QString& Html, const QString& Name, const QString& Anchor) {
    FHtml = Html;
    FName = Name;
    FAnchors.clear();
    FAnchorsAsked = FAnchorsKnown = false;
    FTypes.clear();
    FPendingAnchor.clear();
    FSelectAllPending = false;
    FTextPending.clear();
    FMarked = false;
    FProcessGone = false;
    FClicksOpen = 0;
    FClaims.clear();
    FUnclaimed.clear();
    // A new generation each time, so that the engine loads the page again even where only the
    // anchor differs from the page shown.
    QUrl Url;
    Url.setScheme(QString::fromLatin1(Scheme));
    Url.setHost(FId);
    Url.setPath(u'/' + Name, QUrl::DecodedMode);
    Url.setQuery(QStringLiteral("qbv=%1").arg(++FGeneration));
    FPageUrl = Url;
    if (!Anchor.isEmpty()) Url.setFragment(Anchor, QUrl::DecodedMode);
    FLoading = true;
    FPage->load(Url);
}

void TWebEngine::ClearPage() {
    ShowPage(QString(), QString(), QString());
}

bool TWebEngine::ScrollToName(const QString& Anchor) {
    // Moved to once the anchors are known.
    if (FLoading || !FAnchorsKnown) {
        FPendingAnchor = Anchor;
        if (!FLoading) AskAnchors();
        return true;
    }
    if (!FAnchors.contains(Anchor)) return false;
    FPage->runJavaScript(QString::fromLatin1(ScrollToNameScript) +
                             QStringLiteral("(%1,%2)")
                                 .arg(JsString(Anchor))
                                 .arg(FFrame ? FFrame->contentsRect().width() : 0),
                         World);
    return true;
}

void TWebEngine::RunFind(const QString& Text, QWebEnginePage::FindFlags Flags,
                         std::function<void(int Current, int Count)> Done, bool First) {
    // Only the answer to the newest search counts: the reader types on while the engine still
    // answers for the text before, and a late step on for that text would make it the search
    // again.
    if (First) ++FFindAsked;
    FPage->findText(Text, Flags,
                    [this, Text, Flags, Done = std::move(Done), First,
                     Asked = FFindAsked](const QWebEngineFindTextResult& Result) mutable {
                        if (FDying || Asked != FFindAsked) return;
                        // A text searched for anew reports its matches with none of them
                        // current yet; one step on makes the first one current.
                        if (First && Result.numberOfMatches() > 0 && Result.activeMatch() == 0) {
                            RunFind(Text, Flags, std::move(Done), false);
                            return;
                        }
                        if (Done) Done(Result.activeMatch(), Result.numberOfMatches());
                    });
}

void TWebEngine::SetDefaultFontFace(const QString& Name, int PointSize) {
    QWebEngineSettings* S = FPage->settings();
    FFontName = Name;
    FFontPoints = PointSize;
    S->setFontFamily(QWebEngineSettings::StandardFont, Name);
    S->setFontFamily(QWebEngineSettings::SerifFont, Name);
    // The engine's sizes are CSS pixels, 96 to the inch. Code is in the text's size, as the
    // text engine sets it: the engine's own smaller size for code is no size of the book's.
    S->setFontSize(QWebEngineSettings::DefaultFontSize, (PointSize * 4 + 1) / 3);
    S->setFontSize(QWebEngineSettings::DefaultFixedFontSize, (PointSize * 4 + 1) / 3);
}

void TWebEngine::Answer(QWebEngineUrlRequestJob* Job) {
    const QUrl Url = Job->requestUrl().adjusted(QUrl::RemoveFragment);
    auto Reply = [Job](const QByteArray& Type, const QByteArray& Bytes) {
        auto* Buffer = new QBuffer(Job);
        Buffer->setData(Bytes);
        Job->reply(Type, Buffer);
    };
    if (Url == FPageUrl) {
        Reply("text/html;charset=utf-8", WithDefaults(FHtml).toUtf8());
        return;
    }
    const QUrlQuery Query(Url);
    const bool Moved = Query.hasQueryItem(QLatin1String(SheetKey));
    const QString Name = Moved ? Query.queryItemValue(QLatin1String(SheetKey), QUrl::FullyDecoded)
                               : WrittenName(Url);
    const auto Type = FTypes.value(Url, QWebEngineUrlRequestInfo::ResourceTypeUnknown);
    if (Type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
        Name.endsWith(QLatin1String(".css"), Qt::CaseInsensitive)) {
        // The names a sheet gives are the book's names as in its pages, which the engine would
        // take as relative to the sheet's folder: the sheet is answered from the page's folder.
        const QString Folder = FPageUrl.path(QUrl::FullyDecoded)
                                   .left(FPageUrl.path(QUrl::FullyDecoded).lastIndexOf(u'/') + 1);
        if (!Moved && Url.path(QUrl::FullyDecoded).lastIndexOf(u'/') + 1 != Folder.size()) {
            QUrl There = FPageUrl;
            There.setPath(Folder + QStringLiteral("qbv-sheet.css"), QUrl::DecodedMode);
            QUrlQuery Sheet;
            Sheet.addQueryItem(QLatin1String(SheetKey),
                               QString::fromLatin1(QUrl::toPercentEncoding(Name)));
            There.setQuery(Sheet);
            Job->redirect(There);
            return;
        }
        if (const std::optional<QString> Sheet = OnStyleSheet ? OnStyleSheet(Name) : std::nullopt) {
            Reply("text/css;charset=utf-8", Sheet->toUtf8());
            return;
        }
    } else if (Type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
        if (const std::optional<QString> Inner = OnInnerPage ? OnInnerPage(Name) : std::nullopt) {
            // A page of the book inside a page looks as the book's pages look.
            Reply("text/html;charset=utf-8", WithDefaults(*Inner).toUtf8());
            return;
        }
    } else if (Type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        if (const std::optional<QByteArray> Bytes = OnPicture ? OnPicture(Name) : std::nullopt) {
            static const QMimeDatabase Types;
            Reply(Types.mimeTypeForFileNameAndData(Name, *Bytes).name().toUtf8(), *Bytes);
            return;
        }
    }
    Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

bool TWebEngine::Navigation(const QUrl& Url, QWebEnginePage::NavigationType Type,
                            bool IsMainFrame) {
    // Every link goes to the viewer as the page wrote it; the engine follows none itself.
    if (Type == QWebEnginePage::NavigationTypeLinkClicked) {
        LinkFollowed(Url);
        return false;
    }
    if (!IsMainFrame) return Url.scheme() == QLatin1String(Scheme) && Url.host() == FId;
    return Url.adjusted(QUrl::RemoveFragment) == FPageUrl;
}

QString Address(const QUrl& Url) {
    return Url.toString(QUrl::FullyEncoded);
}

// Whether a link's target may have the engine open a window: one that names no frame.
bool MayOpenWindow(const QString& Target) {
    return !Target.isEmpty() && Target != QLatin1String("_self") &&
           Target != QLatin1String("_top") && Target != QLatin1String("_parent");
}

void TWebEngine::LinkFollowed(const QUrl& Url) {
    const auto Claim = std::find_if(FClaims.begin(), FClaims.end(), [&](const TClaim& C) {
        return Url.isEmpty() ? C.Window : C.Url == Address(Url);
    });
    if (Claim != FClaims.end()) {
        FClaims.erase(Claim);
        return;
    }
    FUnclaimed.push_back(Url);
    Settle();
}

void TWebEngine::Settle() {
    if (FClicksOpen > 0) return;
    for (const QUrl& Url : std::exchange(FUnclaimed, {}))
        AskClicked(std::nullopt, {}, false, Url);
}

void TWebEngine::AskClicked(std::optional<QPoint> Down, QPoint Up, bool Input, const QUrl& Url) {
    if (FHtml.isEmpty()) return;
    if (Input) ++FClicksOpen;
    const auto Point = [](QPoint P) { return QStringLiteral("[%1,%2]").arg(P.x()).arg(P.y()); };
    const QString Question = Input ? Down ? QStringLiteral("(%1,%2)").arg(Point(*Down), Point(Up))
                                          : QStringLiteral("(null,null)")
                             : FLastMouse ? QStringLiteral("(null,null,%1)").arg(Point(*FLastMouse))
                                          : QStringLiteral("(null,null,null)");
    FPage->runJavaScript(
        QString::fromLatin1(ClickedScript) + Question, World,
        [this, Input, Url, Generation = FGeneration](const QVariant& V) {
            if (FDying || Generation != FGeneration) return;
            // One link for the reader's question; for the engine's, the one of the candidates
            // that it followed: the address it named, or a target that opens a window.
            QVariantList Link;
            if (Input) {
                Link = V.toList();
            } else {
                for (const QVariant& One : V.toList())
                    if (const QVariantList L = One.toList();
                        L.size() == 5 && Link.isEmpty() &&
                        (Url.isEmpty() ? MayOpenWindow(L[1].toString())
                                       : Address(QUrl(L[3].toString())) == Address(Url)))
                        Link = L;
            }
            if (Link.size() == 5) {
                const QString Href = Link[0].toString(), Target = Link[1].toString();
                if (Input) {
                    // The engine's request to follow it, already come or still to come.
                    const QString Whole = Address(QUrl(Link[3].toString()));
                    const auto Followed =
                        std::find_if(FUnclaimed.begin(), FUnclaimed.end(), [&](const QUrl& U) {
                            return U.isEmpty() ? MayOpenWindow(Target) : Address(U) == Whole;
                        });
                    if (Followed != FUnclaimed.end())
                        FUnclaimed.erase(Followed);
                    else
                        FClaims.push_back({Whole, MayOpenWindow(Target)});
                }
                if (Link[4].toBool() && OnLinkClick)
                    OnLinkClick(
                        THtmlLink{Link[2].toBool() ? WrittenName(QUrl(Href)) : Href, Target});
            } else if (!Input && !Url.isEmpty() && OnLinkClick) {
                // A link the page cannot name (gone from under the mouse, say): by its address,
                // as far as the engine's request shows it.
                OnLinkClick(THtmlLink{WrittenName(Url), QString()});
            }
            if (Input) {
                --FClicksOpen;
                Settle();
            }
        });
}

void TWebEngine::Loaded(bool) {
    // The viewer's colours or options changed after the page was answered.
    if (FServedStyle != StyleSheet()) UpdateStyle();
    FLoading = false;
    // What was asked for while the page loaded; a page that was only shown runs nothing.
    if (!FPendingAnchor.isEmpty()) AskAnchors();
    if (std::exchange(FSelectAllPending, false)) SelectAll();
    for (const auto& Done : std::exchange(FTextPending, {}))
        PageText(Done);
    RunMeasure();
}

void TWebEngine::AskAnchors() {
    if (FAnchorsAsked) return;
    FAnchorsAsked = true;
    FPage->runJavaScript(QString::fromLatin1(AnchorScript), World,
                         [this, Generation = FGeneration](const QVariant& V) {
                             if (FDying || Generation != FGeneration) return;
                             FAnchors.clear();
                             FAnchorsKnown = true;
                             const QVariantMap Map = V.toMap();
                             for (auto It = Map.cbegin(); It != Map.cend(); ++It)
                                 FAnchors.insert(It.key(), It.value().toInt());
                             if (!FPendingAnchor.isEmpty())
                                 ScrollToName(std::exchange(FPendingAnchor, QString()));
                         });
}

void TWebEngine::MeasureAt(const std::vector<int>& Widths, const TExtentFits& Fits,
                           TExtentsDone Done) {
    ++FMeasureAsked;
    FMeasure = TMeasure{Widths, Fits, std::move(Done)};
    if (FProcessGone)
        AnswerMeasure({});
    else if (!FLoading)
        RunMeasure();
}

void TWebEngine::RunMeasure() {
    if (!FMeasure) return;
    if (FHtml.isEmpty()) {
        // Nothing to lay out: the empty page measures nothing at every width.
        std::vector<TPageExtent> Extents;
        for (const int Width : FMeasure->Widths)
            Extents.push_back({Width, 0, false});
        AnswerMeasure(Extents);
        return;
    }
    // The widths are the frame's; the page's area is inside its border.
    const int Border = FFrame ? 2 * FFrame->frameWidth() : 0;
    // A popup opened at an anchor is sized by where the anchor is, once it is measured.
    AskAnchors();
    QJsonArray Areas;
    for (const int Width : FMeasure->Widths)
        Areas.append(std::max(Width - Border, 1));
    FPage->runJavaScript(
        QString::fromLatin1(MeasureScript) + u'(' +
            QString::fromUtf8(QJsonDocument(Areas).toJson(QJsonDocument::Compact)) + u')',
        World, [this, Asked = FMeasureAsked, Generation = FGeneration](const QVariant& V) {
            // A page shown since is measured once it is there (Loaded runs this again).
            if (FDying || !FMeasure || Asked != FMeasureAsked || Generation != FGeneration) return;
            // Anything but one extent a width (no answer from a page gone) measures nothing.
            const QVariantList Found = V.toList();
            std::vector<TPageExtent> Extents;
            for (qsizetype I = 0; I < Found.size(); ++I) {
                const QVariantList One = Found[I].toList();
                if (One.size() != 2 || Found.size() != qsizetype(FMeasure->Widths.size())) {
                    Extents.clear();
                    break;
                }
                Extents.push_back({FMeasure->Widths[size_t(I)], One[0].toInt(), One[1].toBool()});
            }
            AnswerMeasure(Extents);
        });
}

void TWebEngine::AnswerMeasure(const std::vector<TPageExtent>& Extents) {
    TMeasure Question = std::move(*FMeasure);
    FMeasure.reset();
    std::vector<TPageExtent> Answer;
    for (const TPageExtent& E : Extents) {
        Answer.push_back(E);
        if (Question.Fits && Question.Fits(E)) break;
    }
    if (Question.Done) Question.Done(Answer);
}

QString TWebEngine::StyleSheet() const {
    // First in the page's head and of no weight (:where), so that every rule of the page's own
    // wins over these defaults: a page's "a { color }" loses to a plain "a:link" by weight.
    QString Css = QStringLiteral(":where(:root){color:%1}body{margin:%2px %3px}")
                      .arg(CssColour(FText))
                      .arg(FMarginHeight)
                      .arg(FMarginWidth);
    // Colours a page gives its links in <body> attributes stay the page's.
    Css +=
        QStringLiteral(":where(body:not([link],[vlink]) a:link){color:%1}").arg(CssColour(FNormal));
    // Links followed are marked by their address as written, letter case ignored, as the text
    // engine keeps them: a rule of the sheet rather than a script over the page, which would have
    // the engine make the reader's script world for every page shown. Only the addresses the
    // page may hold, so that the sheet does not grow with the reading.
    QStringList Visited;
    if (FVisited)
        for (const QString& Key : *FVisited)
            if (!Key.isEmpty() && (FHtml.contains(Key, Qt::CaseInsensitive) || MayBeEscaped(Key)))
                Visited << QStringLiteral("a[href=%1 i]").arg(CssString(Key));
    if (!Visited.isEmpty()) {
        // The same page always has the same sheet, so that a page shown again needs no update.
        Visited.sort();
        Css += QStringLiteral(":where(body:not([link],[vlink])) :where(%1){color:%2}")
                   .arg(Visited.join(u','), CssColour(FVisitedColour));
    }
    if (FOverActive) Css += QStringLiteral(":where(a:hover){color:%1}").arg(CssColour(FOver));
    if (!FUnderline) Css += QStringLiteral("a{text-decoration:none}");
    if (FNoSelect) Css += QStringLiteral("html{-webkit-user-select:none;user-select:none}");
    // The selection in the desktop's colours, as the text view shows it, whether the page has
    // the focus or not: the engine's own greys it as soon as the focus goes elsewhere.
    const QPalette Colours = QGuiApplication::palette();
    Css += QStringLiteral("::selection{background-color:%1;color:%2}")
               .arg(CssColour(Colours.color(QPalette::Active, QPalette::Highlight)),
                    CssColour(Colours.color(QPalette::Active, QPalette::HighlightedText)));
    if (!FCursor.isEmpty()) Css += QStringLiteral("*{cursor:%1!important}").arg(FCursor);
    if (FNoHorizontal) Css += QStringLiteral("html{overflow-x:hidden!important}");
    if (FVerticalAlways) Css += QStringLiteral("html{overflow-y:scroll}");
    // A definition list inside a list has no margins above and below, as today's browsers lay
    // out the contents pages made of them; this engine's own defaults leave them.
    Css += QStringLiteral(":where(dl,ol,ul,dir,menu) :where(dl){margin-top:0;margin-bottom:0}");
    // A page's words for a browser without scripts: a browser shows them only where scripts are
    // off, and here they are off for every page.
    Css += QStringLiteral("noscript{display:none!important}");
    return Css;
}

void TWebEngine::UpdateStyle() {
    // A page loaded from now on has the defaults in its markup; the one shown gets them now.
    if (FHtml.isEmpty()) return;
    FServedStyle = StyleSheet();
    FPage->runJavaScript(
        QStringLiteral("(function(css){var s=document.getElementById('qbv-defaults');"
                       "if(!s){var h=document.head||document.documentElement;if(!h)return;"
                       "s=document.createElement('style');s.id='qbv-defaults';"
                       "h.insertBefore(s,h.firstChild);}"
                       "s.textContent=css;})(%1);")
            .arg(JsString(FServedStyle)),
        World);
}

QString TWebEngine::WithDefaults(const QString& Html) {
    // In the markup rather than put in by a script as the engine makes each document, which held
    // up every page shown. Before the page's first element, where the engine makes it the
    // head's first child (the page's own <html> and <head> then only add their attributes); past
    // a document type, which must stay first for today's layout rules, and past comments and
    // declarations before it.
    qsizetype At = 0;
    while (At < Html.size()) {
        const qsizetype Open = Html.indexOf(u'<', At);
        if (Open < 0 || Open + 1 >= Html.size()) {
            At = Open < 0 ? Html.size() : Open;
            break;
        }
        const QChar Next = Html[Open + 1];
        if (Next.isLetter()) {
            At = Open;
            break;
        }
        const bool Comment = QStringView(Html).mid(Open, 4) == QLatin1String("<!--");
        const qsizetype Close = Comment ? Html.indexOf(QLatin1String("-->"), Open + 4)
                                : (Next == u'!' || Next == u'?') ? Html.indexOf(u'>', Open)
                                                                 : Open;
        if (Close < 0) return Html;
        At = Close + (Comment ? 3 : 1);
    }
    FServedStyle = StyleSheet();
    return Html.left(At) + QStringLiteral("<style id=\"qbv-defaults\">") +
           QString(FServedStyle).replace(QLatin1String("</"), QLatin1String("<\\/")) +
           QStringLiteral("</style>") + Html.mid(At);
}

void TWebEngine::PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer,
                            double MarginLeftCm, double MarginTopCm, double MarginRightCm,
                            double MarginBottomCm) {
    // The sheets look as the text engine prints them: the page 2 cm inside the printer's
    // margins, the sheet's number at the foot of that band on the right.
    constexpr double InnerCm = 2;
    const QMarginsF Margins((MarginLeftCm + InnerCm) * 10, (MarginTopCm + InnerCm) * 10,
                            (MarginRightCm + InnerCm) * 10, (MarginBottomCm + InnerCm) * 10);
    Printer.setPageMargins(Margins, QPageLayout::Millimeter);
    // The engine lays the page out for print as a document of its own, asynchronously; the
    // printer is the caller's until then, and a bound keeps a print that never reports from
    // holding the reader. The view's own printing fails every page range, so the pages asked
    // for are drawn from that document here.
    QByteArray Pdf;
    QEventLoop Wait;
    QTimer Bound;
    Bound.setSingleShot(true);
    QObject::connect(&Bound, &QTimer::timeout, &Wait, &QEventLoop::quit);
    // Paper stays white where the page gives no background of its own, as the text engine
    // prints it, not in the viewer's colour behind the page.
    const QColor Behind = FPage->backgroundColor();
    FPage->setBackgroundColor(Qt::white);
    FPage->printToPdf(
        [&](const QByteArray& Bytes) {
            Pdf = Bytes;
            Wait.quit();
        },
        Printer.pageLayout());
    Bound.start(60000);
    Wait.exec();
    if (FDying) return;
    FPage->setBackgroundColor(Behind);
    if (Pdf.isEmpty()) return;
    QTemporaryFile File;
    if (!File.open() || File.write(Pdf) != Pdf.size() || !File.flush()) return;
    QPdfDocument Document;
    if (Document.load(File.fileName()) != QPdfDocument::Error::None) return;
    FromPage = std::max(FromPage, 1);
    ToPage = std::min(ToPage, Document.pageCount());
    if (FromPage > ToPage) return;
    // The document's pages are the whole sheet, margins included.
    if (auto* Real = dynamic_cast<QPrinter*>(&Printer))
        Real->setFullPage(true);
    else
        Printer.setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    QPainter Painter;
    if (!Painter.begin(&Printer)) return;
    const int Resolution = Printer.logicalDpiX();
    const QRect Sheet = Printer.pageLayout().fullRectPixels(Resolution);
    // Drawn at no more than 300 dots per inch: a sheet at the printer's full resolution would
    // take hundreds of megabytes.
    const double Dpi = std::min(Resolution, 300);
    const auto Pixels = [Resolution](double Mm) { return Mm / 25.4 * Resolution; };
    QFont Numbers(FFontName);
    Numbers.setPointSize(std::max(FFontPoints, 1));
    Painter.setFont(Numbers);
    const QFontMetricsF Metrics(Numbers, &Printer);
    for (int Page = FromPage; Page <= ToPage; ++Page) {
        if (Page > FromPage) Printer.newPage();
        const QSizeF Points = Document.pagePointSize(Page - 1);
        const QImage Picture = Document.render(Page - 1, (Points * Dpi / 72).toSize());
        Painter.drawImage(QRect(QPoint(0, 0), Sheet.size()), Picture);
        const QString Number = QString::number(Page);
        Painter.setPen(Qt::black);
        Painter.drawText(
            QPointF(Sheet.width() - Pixels(Margins.right()) - Metrics.horizontalAdvance(Number),
                    Sheet.height() - Pixels(Margins.bottom()) + Metrics.ascent() +
                        5.0 * Resolution / 72),
            Number);
    }
    Painter.end();
}

void TWebEngine::ClickOf(const QMouseEvent* Mouse) {
    const QPoint At = Mouse->position().toPoint();
    FLastMouse = At;
    if (Mouse->button() != Qt::LeftButton) return;
    if (Mouse->type() == QEvent::MouseButtonPress)
        FPressAt = At;
    else if (Mouse->type() == QEvent::MouseButtonRelease && FPressAt)
        AskClicked(std::exchange(FPressAt, std::nullopt), At, true, QUrl());
}

bool TWebEngine::Filter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::ChildAdded:
        // The engine draws into a child widget of the view, which gets the mouse and keys.
        if (Watched == FView)
            if (auto* Child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(Event)->child()))
                Child->installEventFilter(&FFilter);
        break;
    case QEvent::PaletteChange:
        if (Watched == FFrame && OnPaletteChange) OnPaletteChange();
        break;
    case QEvent::FocusIn:
        // Tab into the page gives the page the focus, its first link the next Tab, as on the
        // text engine: the engine itself would put it on the first link at once.
        if (auto* Focus = static_cast<QFocusEvent*>(Event);
            Watched != FFrame && Watched != FView &&
            (Focus->reason() == Qt::TabFocusReason || Focus->reason() == Qt::BacktabFocusReason)) {
            QFocusEvent Plain(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(Watched, &Plain);
            return true;
        }
        if (Watched != FFrame && OnFocus) OnFocus();
        break;
    case QEvent::Wheel:
        return FNoWheel;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The control watches its own widget for the keys it answers; the engine's child widget
        // has them. A copy goes to the control's widget first, and a key the control took
        // (its copy never arrived) does not reach the page.
        if (Watched == FFrame) {
            FKeyArrived = true;
            return true;
        }
        if (Watched != FView && FFrame) {
            FKeyArrived = false;
            const std::unique_ptr<QEvent> Copy(Event->clone());
            QCoreApplication::sendEvent(FFrame, Copy.get());
            // Copying is the key handler's, through the clipboard seam, as on the text engine:
            // the engine's own copy would go past it.
            if (auto* Key = static_cast<QKeyEvent*>(Event); Key->matches(QKeySequence::Copy)) {
                FKeyArrived = false;
                return true;
            }
            const bool Taken = !std::exchange(FKeyArrived, false);
            // The keys that follow the focused link ask which one it is.
            if (auto* Key = static_cast<QKeyEvent*>(Event);
                !Taken && Event->type() == QEvent::KeyPress && Key->modifiers() == Qt::NoModifier &&
                (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)) {
                AskClicked(std::nullopt, {}, true, QUrl());
            }
            return Taken;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (Watched != FView && Watched != FFrame) {
            auto* Mouse = static_cast<QMouseEvent*>(Event);
            if (OnMouse) OnMouse(Mouse);
            ClickOf(Mouse);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace

extern "C" {

Q_DECL_EXPORT void QbvWebEnginePrepare() {
    // Chromium's sandbox cannot run for the superuser; for everyone else it stays on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme Book(Scheme);
    Book.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme, so that by the engine's own rules a book's page reads none of the
    // machine's files (the request interceptor refuses them as well). A local one also had each
    // page ask for its pictures anew, as the engine keeps nothing of a local page whose files
    // are shut away from it.
    Book.setFlags(QWebEngineUrlScheme::SecureScheme |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(Book);
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

Q_DECL_EXPORT TPageEngine* QbvWebEngineMake() {
    return new TWebEngine(Profile());
}
}
