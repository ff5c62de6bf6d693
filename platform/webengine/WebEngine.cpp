// The web page engine, a plugin the reader loads only when it is chosen: pages on Qt's web engine,
// every byte of them asked for through the page viewer's requests under a URL scheme of our own,
// nothing from the network, no page scripts; links go to the viewer as the page wrote them.
#include "platform/viewer/PageEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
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
#include <unistd.h>
#include <utility>

namespace {

// Every engine's pages are under this scheme, each engine's under a host of its own.
constexpr char Scheme[] = "qbvbook";
// The host a click on a link is reported through (the reader's own script navigates there).
constexpr char LinkHost[] = "link";
constexpr auto World = QWebEngineScript::ApplicationWorld;

// Reports each click on a link with the link's address and target as written, the page's base
// target for a link without its own, and keeps the engine from following it. It runs in the
// reader's own world: page scripts are off.
const char ClickScript[] = R"JS(
document.addEventListener('click', function (e) {
    if (e.button !== 0) return;
    var n = e.target;
    while (n && !(n.nodeType === 1 && (n.localName === 'a' || n.localName === 'area') &&
                  n.hasAttribute('href')))
        n = n.parentNode;
    if (!n) return;
    e.preventDefault();
    var t = n.getAttribute('target');
    if (t === null) {
        var b = document.querySelector('base[target]');
        t = b ? b.getAttribute('target') : '';
    }
    location.href = 'qbvbook://link/?t=' + encodeURIComponent(t) + '&h=' +
                    encodeURIComponent(n.getAttribute('href'));
}, true);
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

const char SelectAllScript[] = R"JS(
(function () {
    if (!document.body) return;
    var r = document.createRange(), s = getSelection();
    r.selectNodeContents(document.body);
    s.removeAllRanges();
    s.addRange(r);
})()
)JS";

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

QString CssColour(const QColor& C) {
    return C.name(QColor::HexRgb);
}

class TBookPage : public QWebEnginePage {
public:
    TBookPage(QWebEngineProfile* Profile, QObject* Parent, TWebEngine& Engine)
        : QWebEnginePage(Profile, Parent), FEngine(Engine) {}

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
    // Windows of their own are the shell's to open, from the link's target.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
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
    int AnchorPosition(const QString& Anchor) const override { return FAnchors.value(Anchor, -1); }
    bool LinkCovered() const override { return FCovered; }
    void SetVisitedLinks(TVisitedLinks Visited) override { FVisited = std::move(Visited); }
    // Links followed are marked for the visited colour: the engine keeps no history of its own
    // here, as every click goes to the viewer.
    void MarkVisited(const QString& URL) override {
        if (!FVisited) return;
        FVisited->insert(VisitedKey(URL));
        if (!FLoading) MarkVisitedLinks({VisitedKey(URL)});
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
    void SetPageCursor(const QCursor*) override {}
    void SetPageMargins(int Width, int Height) override {
        FMarginWidth = Width, FMarginHeight = Height;
        UpdateStyle();
    }
    void SetScrollBars(Qt::ScrollBarPolicy, Qt::ScrollBarPolicy Vertical) override {
        FPage->settings()->setAttribute(QWebEngineSettings::ShowScrollBars,
                                        Vertical != Qt::ScrollBarAlwaysOff);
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
    void PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer, double MarginLeftCm,
                    double MarginTopCm, double MarginRightCm, double MarginBottomCm) override;

    // The scheme's answer to one request of this engine's pages.
    void Answer(QWebEngineUrlRequestJob* Job);
    void NoteRequest(const QUrl& Url, QWebEngineUrlRequestInfo::ResourceType Type) {
        FTypes.insert(Url.adjusted(QUrl::RemoveFragment), Type);
    }
    bool Navigation(const QUrl& Url, QWebEnginePage::NavigationType Type, bool IsMainFrame);
    void RunFind(const QString& Text, QWebEnginePage::FindFlags Flags,
                 std::function<void(int Current, int Count)> Done, bool First);
    bool Filter(QObject* Watched, QEvent* Event);

private:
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
    // The name a followed link is kept under, as the text engine keeps it.
    static QString VisitedKey(const QString& URL) { return URL.trimmed().toLower(); }
    void MarkVisitedLinks(const QStringList& Keys);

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
    quint64 FGeneration = 0;
    bool FLoading = false;
    QString FPendingAnchor;
    bool FSelectAllPending = false;
    bool FDying = false;
    bool FKeyArrived = false;
    QHash<QString, int> FAnchors;
    QHash<QUrl, QWebEngineUrlRequestInfo::ResourceType> FTypes;
    bool FCovered = false;
    TVisitedLinks FVisited;
    QColor FText{Qt::black}, FNormal{0, 0, 255}, FVisitedColour{128, 0, 128}, FOver{0, 0, 255};
    bool FOverActive = false, FUnderline = true, FNoSelect = false, FNoWheel = false;
    int FMarginWidth = 10, FMarginHeight = 5;
};

bool TBookPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
    return FEngine.Navigation(Url, Type, IsMainFrame);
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
    QObject::connect(FPage.get(), &QWebEnginePage::linkHovered, &FFilter,
                     [this](const QString& Url) {
                         FCovered = !Url.isEmpty();
                         if (!OnLinkHover) return;
                         if (!FCovered) {
                             OnLinkHover(nullptr);
                             return;
                         }
                         const THtmlLink Link{WrittenName(QUrl(Url)), QString()};
                         OnLinkHover(&Link);
                     });
    FFrame->installEventFilter(&FFilter);
    FView->installEventFilter(&FFilter);

    QWebEngineScript Click;
    Click.setName(QStringLiteral("qbv-click"));
    Click.setSourceCode(QString::fromLatin1(ClickScript));
    Click.setWorldId(World);
    Click.setInjectionPoint(QWebEngineScript::DocumentCreation);
    Click.setRunsOnSubFrames(false);
    FPage->scripts().insert(Click);
    UpdateStyle();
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
    FTypes.clear();
    FPendingAnchor.clear();
    FSelectAllPending = false;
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
    if (FLoading) {
        FPendingAnchor = Anchor;
        return true;
    }
    if (!FAnchors.contains(Anchor)) return false;
    FPage->runJavaScript(QStringLiteral("(function(n){var e=document.getElementById(n)||"
                                        "document.getElementsByName(n)[0];"
                                        "if(e)e.scrollIntoView(true);})(%1)")
                             .arg(JsString(Anchor)),
                         World);
    return true;
}

void TWebEngine::RunFind(const QString& Text, QWebEnginePage::FindFlags Flags,
                         std::function<void(int Current, int Count)> Done, bool First) {
    FPage->findText(Text, Flags,
                    [this, Text, Flags, Done = std::move(Done),
                     First](const QWebEngineFindTextResult& Result) mutable {
                        if (FDying) return;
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
    S->setFontFamily(QWebEngineSettings::StandardFont, Name);
    S->setFontFamily(QWebEngineSettings::SerifFont, Name);
    // The engine's sizes are CSS pixels, 96 to the inch.
    S->setFontSize(QWebEngineSettings::DefaultFontSize, (PointSize * 4 + 1) / 3);
}

void TWebEngine::Answer(QWebEngineUrlRequestJob* Job) {
    const QUrl Url = Job->requestUrl().adjusted(QUrl::RemoveFragment);
    auto Reply = [Job](const QByteArray& Type, const QByteArray& Bytes) {
        auto* Buffer = new QBuffer(Job);
        Buffer->setData(Bytes);
        Job->reply(Type, Buffer);
    };
    if (Url == FPageUrl) {
        Reply("text/html;charset=utf-8", FHtml.toUtf8());
        return;
    }
    const QString Name = WrittenName(Url);
    const auto Type = FTypes.value(Url, QWebEngineUrlRequestInfo::ResourceTypeUnknown);
    if (Type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
        Name.endsWith(QLatin1String(".css"), Qt::CaseInsensitive)) {
        if (const std::optional<QString> Sheet = OnStyleSheet ? OnStyleSheet(Name) : std::nullopt) {
            Reply("text/css;charset=utf-8", Sheet->toUtf8());
            return;
        }
    } else if (Type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame &&
               Type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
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
    if (Url.scheme() == QLatin1String(Scheme) && Url.host() == QLatin1String(LinkHost)) {
        const QUrlQuery Query(Url);
        const THtmlLink Link{Query.queryItemValue(QStringLiteral("h"), QUrl::FullyDecoded),
                             Query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded)};
        if (OnLinkClick) OnLinkClick(Link);
        return false;
    }
    const bool Ours = Url.adjusted(QUrl::RemoveFragment) == FPageUrl;
    if (!IsMainFrame) return Url.scheme() == QLatin1String(Scheme) && Url.host() == FId;
    if (Ours) return true;
    // A link the click script did not see (the keyboard's, say): reported with its name as
    // the page wrote it, as far as the address shows it.
    if (Type == QWebEnginePage::NavigationTypeLinkClicked && OnLinkClick)
        OnLinkClick(THtmlLink{WrittenName(Url), QString()});
    return false;
}

void TWebEngine::Loaded(bool) {
    // Loading ends for the viewer once the page's anchors are known.
    FPage->runJavaScript(QString::fromLatin1(AnchorScript), World, [this](const QVariant& V) {
        if (FDying) return;
        FLoading = false;
        FAnchors.clear();
        const QVariantMap Map = V.toMap();
        for (auto It = Map.cbegin(); It != Map.cend(); ++It)
            FAnchors.insert(It.key(), It.value().toInt());
        if (!FPendingAnchor.isEmpty()) ScrollToName(std::exchange(FPendingAnchor, QString()));
        if (std::exchange(FSelectAllPending, false)) SelectAll();
        if (FVisited && !FVisited->isEmpty()) MarkVisitedLinks(FVisited->values());
    });
}

QString TWebEngine::StyleSheet() const {
    // First in the page's head, so that every rule of the page's own wins over these defaults.
    QString Css = QStringLiteral(":root{color:%1}body{margin:%2px %3px}")
                      .arg(CssColour(FText))
                      .arg(FMarginHeight)
                      .arg(FMarginWidth);
    Css += QStringLiteral("a:link{color:%1}a[data-qbv-visited]{color:%2}")
               .arg(CssColour(FNormal), CssColour(FVisitedColour));
    if (FOverActive) Css += QStringLiteral("a:hover{color:%1}").arg(CssColour(FOver));
    if (!FUnderline) Css += QStringLiteral("a{text-decoration:none}");
    if (FNoSelect) Css += QStringLiteral("html{-webkit-user-select:none;user-select:none}");
    // A page's words for a browser without scripts: a browser shows them only where scripts are
    // off, and here they are off for every page.
    Css += QStringLiteral("noscript{display:none!important}");
    return Css;
}

void TWebEngine::UpdateStyle() {
    // Colours a page gives its links in <body> attributes stay the page's.
    const QString Code =
        QStringLiteral("(function(css){var s=document.getElementById('qbv-defaults');"
                       "if(!s){s=document.createElement('style');s.id='qbv-defaults';"
                       "var h=document.head||document.documentElement;if(!h)return;"
                       "h.insertBefore(s,h.firstChild);}"
                       "var b=document.body;if(b&&(b.hasAttribute('link')||"
                       "b.hasAttribute('vlink')))css=css.replace(/a:link\\{[^}]*\\}"
                       "a\\[data-qbv-visited\\]\\{[^}]*\\}/,'');"
                       "s.textContent=css;})(%1);")
            .arg(JsString(StyleSheet()));
    QWebEngineScriptCollection& Scripts = FPage->scripts();
    for (const QWebEngineScript& Old : Scripts.find(QStringLiteral("qbv-style")))
        Scripts.remove(Old);
    QWebEngineScript Style;
    Style.setName(QStringLiteral("qbv-style"));
    Style.setSourceCode(Code);
    Style.setWorldId(World);
    Style.setInjectionPoint(QWebEngineScript::DocumentReady);
    Style.setRunsOnSubFrames(true);
    Scripts.insert(Style);
    if (!FHtml.isEmpty()) FPage->runJavaScript(Code, World);
}

void TWebEngine::MarkVisitedLinks(const QStringList& Keys) {
    FPage->runJavaScript(
        QStringLiteral("(function(keys){var k={};keys.forEach(function(x){k[x]=1;});"
                       "document.querySelectorAll('a[href]').forEach(function(a){"
                       "if(k[a.getAttribute('href').trim().toLowerCase()])"
                       "a.setAttribute('data-qbv-visited','');});})(%1)")
            .arg(QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(Keys)).toJson(QJsonDocument::Compact))),
        World);
}

void TWebEngine::PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer,
                            double MarginLeftCm, double MarginTopCm, double MarginRightCm,
                            double MarginBottomCm) {
    Printer.setPageMargins(
        QMarginsF(MarginLeftCm * 10, MarginTopCm * 10, MarginRightCm * 10, MarginBottomCm * 10),
        QPageLayout::Millimeter);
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
    for (int Page = FromPage; Page <= ToPage; ++Page) {
        if (Page > FromPage) Printer.newPage();
        const QSizeF Points = Document.pagePointSize(Page - 1);
        const QImage Picture = Document.render(Page - 1, (Points * Dpi / 72).toSize());
        Painter.drawImage(QRect(QPoint(0, 0), Sheet.size()), Picture);
    }
    Painter.end();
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
            return !std::exchange(FKeyArrived, false);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (Watched != FView && Watched != FFrame && OnMouse)
            OnMouse(static_cast<QMouseEvent*>(Event));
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
    Book.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(Book);
    if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

Q_DECL_EXPORT TPageEngine* QbvWebEngineMake() {
    return new TWebEngine(Profile());
}
}
