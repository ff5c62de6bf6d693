// The text engine behind the page engine interface, and the choice and loading of the web
// engine's plugin.
#include "platform/viewer/PageEngine.h"

#include "book/QBTable.h"
#include "platform/viewer/HtmlBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QScrollBar>
#include <cmath>
#include <cstdio>

#ifndef QBV_PLUGIN_DIR
#error "QBV_PLUGIN_DIR names the installed plugin folder"
#endif

namespace {

// Each call goes to the browser as the page viewer made it before there was a second engine.
class TTextEngine final : public TPageEngine {
public:
    // The browser's handlers are bound once, here, and each looks up the engine's own handler only
    // when it is called. The viewer may therefore set, replace or leave out OnPicture and the rest
    // at any time after construction. A picture or style sheet without a handler is answered with
    // nullopt, meaning nothing there.
    explicit TTextEngine(THtmlBrowser* Browser) : FBrowser(Browser) {
        FBrowser->OnPicture = [this](const QString& Src) -> std::optional<QByteArray> {
            return OnPicture ? OnPicture(Src) : std::nullopt;
        };
        FBrowser->OnStyleSheet = [this](const QString& Src) -> std::optional<QString> {
            return OnStyleSheet ? OnStyleSheet(Src) : std::nullopt;
        };
        FBrowser->OnLinkClick = [this](const THtmlLink& L) {
            if (OnLinkClick) OnLinkClick(L);
        };
        FBrowser->OnLinkHover = [this](const THtmlLink* L) {
            if (OnLinkHover) OnLinkHover(L);
        };
        FBrowser->OnMouse = [this](QMouseEvent* E) {
            if (OnMouse) OnMouse(E);
        };
        FBrowser->OnPaletteChange = [this] {
            if (OnPaletteChange) OnPaletteChange();
        };
        FBrowser->OnContextMenu = [this](const QPoint& P) {
            // Without a handler the answer is false, so the browser is told that nobody took the
            // menu request.
            return OnContextMenu && OnContextMenu(P);
        };
        FBrowser->OnFocus = [this] {
            if (OnFocus) OnFocus();
        };
    }

    // The lambdas set in the constructor hold this engine's address. The browser is not deleted
    // here and may outlive the engine, so they are emptied lest a later paint or mouse event call
    // into a dead object. If the browser went first, the QPointer is null and there is nothing to
    // undo.
    ~TTextEngine() override {
        if (!FBrowser) return;
        FBrowser->OnPicture = {};
        FBrowser->OnStyleSheet = {};
        FBrowser->OnLinkClick = {};
        FBrowser->OnLinkHover = {};
        FBrowser->OnMouse = {};
        FBrowser->OnPaletteChange = {};
        FBrowser->OnContextMenu = {};
        FBrowser->OnFocus = {};
    }

    QFrame* Frame() override { return FBrowser; }
    QWidget* FocusWidget() override { return FBrowser; }
    // The unnamed second argument is not used by this engine; only the markup and the anchor reach
    // the browser.
    void ShowPage(const QString& Html, const QString&, const QString& Anchor) override {
        FBrowser->ShowPage(Html, Anchor);
    }
    void ClearPage() override { FBrowser->ClearPage(); }
    // An empty page measures nothing, though the text view keeps one empty line.
    bool IsEmpty() const override { return FBrowser->document()->isEmpty(); }
    QString Title() const override { return FBrowser->Page().Title; }
    QString BaseTarget() const override { return FBrowser->Page().BaseTarget; }
    bool ScrollToName(const QString& Anchor) override { return FBrowser->ScrollToName(Anchor); }
    int AnchorPosition(const QString& Anchor) const override {
        return FBrowser->AnchorPosition(Anchor);
    }
    // Link 0 counts as covered; only a negative index means that the mouse is over none.
    bool LinkCovered() const override { return FBrowser->HoveredLink() >= 0; }
    void SetVisitedLinks(TVisitedLinks Visited) override {
        FBrowser->SetVisitedLinks(std::move(Visited));
    }
    void MarkVisited(const QString& URL) override { FBrowser->MarkVisited(URL); }
    void SetLinkColors(const QColor& Normal, const QColor& Visited, const QColor& Over) override {
        FBrowser->SetLinkColors(Normal, Visited, Over);
    }
    void SetOverLinksActive(bool Value) override { FBrowser->SetOverLinksActive(Value); }
    void SetLinkUnderline(bool Value) override { FBrowser->SetLinkUnderline(Value); }
    void SetDefaultTextColor(const QColor& Color) override { FBrowser->SetDefaultTextColor(Color); }
    void SetBackground(const QColor& Color) override { FBrowser->SetBackground(Color); }
    void SetDefaultFontFace(const QString& Name, int PointSize) override {
        FBrowser->SetDefaultFontFace(Name, PointSize);
    }
    void SetPreFontFace(const QString& Name) override { FBrowser->SetPreFontFace(Name); }
    void SetNoSelect(bool Value) override { FBrowser->SetNoSelect(Value); }
    void SetNoWheel(bool Value) override { FBrowser->SetNoWheel(Value); }
    // Null takes the viewport's cursor away instead of setting one, which is how a page goes back
    // to the default after an earlier call set its own.
    void SetPageCursor(const QCursor* Cursor) override {
        if (Cursor)
            FBrowser->SetPageCursor(*Cursor);
        else
            FBrowser->viewport()->unsetCursor();
    }
    void SetPageMargins(int Width, int Height) override { FBrowser->SetPageMargins(Width, Height); }
    void SetScrollBars(Qt::ScrollBarPolicy Horizontal, Qt::ScrollBarPolicy Vertical) override {
        FBrowser->setHorizontalScrollBarPolicy(Horizontal);
        FBrowser->setVerticalScrollBarPolicy(Vertical);
    }
    void SelectAll() override {
        FBrowser->selectAll();
        FBrowser->OfferSelection();
    }
    QString SelectedText() const override { return FBrowser->SelectedText(); }
    int VScrollBarPosition() const override { return FBrowser->VScrollBarPosition(); }
    void SetVScrollBarPosition(int Value) override { FBrowser->SetVScrollBarPosition(Value); }
    // Called for the layout it leaves behind, so the height it returns is dropped; DocumentHeight
    // and IsWiderThanView then answer for this width.
    void LayOutAt(int Width) override { FBrowser->DocumentHeightAt(Width); }
    int DocumentHeight() const override {
        if (IsEmpty()) return 0;
        // Rounded up so that the last line is not cut: a layout 120.25 high needs 121.
        return int(std::ceil(FBrowser->document()->size().height()));
    }
    bool IsWiderThanView() const override {
        // With the horizontal bar switched off by SetScrollBars, a page counts as not wider,
        // however far it runs over.
        return FBrowser->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
               FBrowser->IsWiderThanView();
    }
    // One layout a width, as many as it takes: a short note is measured once.
    void MeasureAt(const std::vector<int>& Widths, const TExtentFits& Fits,
                   TExtentsDone Done) override {
        // Done is called before this method returns, with one extent for each width tried, in the
        // order given. With widths 300, 500 and 700 and a Fits that accepts 500, it gets two
        // extents, and the page stays laid out at 500. Without Fits every width is measured.
        std::vector<TPageExtent> Extents;
        for (const int Width : Widths) {
            LayOutAt(Width);
            Extents.push_back({Width, DocumentHeight(), IsWiderThanView()});
            if (Fits && Fits(Extents.back())) break;
        }
        if (Done) Done(Extents);
    }
    void PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer, double MarginLeftCm,
                    double MarginTopCm, double MarginRightCm, double MarginBottomCm) override {
        FBrowser->PrintPages(FromPage, ToPage, Printer, MarginLeftCm, MarginTopCm, MarginRightCm,
                             MarginBottomCm);
    }

private:
    // The browser is the control's widget and may go before the engine (with a frame viewer's
    // holder, say).
    QPointer<THtmlBrowser> FBrowser;
};

// Text until ChoosePageEngine says otherwise, so a viewer made before any choice still gets an
// engine.
TEngineKind GInForce = TEngineKind::Text;
// Null until a plugin has been loaded and prepared; set only by LoadWebEnginePlugin.
TWebEngineMake GMakeWeb = nullptr;

// The folder of the running executable, read from the kernel: this works before the
// application object exists, and no argument or environment can change it.
QString ExecutableFolder() {
    // The link has to be resolved first: the folder of the unresolved path would be /proc/self,
    // not that of the program.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath();
}

} // namespace

// The browser is made without a parent and the engine does not own it, so the caller has to place
// it under a widget or delete it.
std::unique_ptr<TPageEngine> NewTextEngine(THtmlBrowser*& Browser) {
    Browser = new THtmlBrowser();
    return std::make_unique<TTextEngine>(Browser);
}

std::optional<TEngineKind> EngineKindOf(const QString& Name) {
    const std::optional<TEngineSetting> Setting = ReadEngineSetting(Name.toUtf8());
    // A name that cannot be read and one that asks for no engine give the same answer, nullopt,
    // which leaves the choice to the caller.
    if (!Setting || *Setting == TEngineSetting::None) return std::nullopt;
    return *Setting == TEngineSetting::Web ? TEngineKind::Web : TEngineKind::Text;
}

QStringList WebEnginePluginPaths() {
    const QString File = QStringLiteral("qbv-webengine.so");
    // The order is the search order: a plugin beside the executable is tried before the installed
    // one.
    return {ExecutableFolder() + u'/' + File, QStringLiteral(QBV_PLUGIN_DIR) + u'/' + File};
}

QString LoadWebEnginePlugin(const QString& Path) {
    // An empty result means success. Once a plugin is in, later calls succeed at once without
    // looking at Path.
    if (GMakeWeb) return {};
    // A bare file name would send the system loader through its own search folders, so only a full
    // path is accepted.
    if (!QDir::isAbsolutePath(Path)) return QStringLiteral("%1 is not an absolute path").arg(Path);
    QLibrary Library(Path);
    if (!Library.load()) return Library.errorString();
    const auto Prepare = reinterpret_cast<TWebEnginePrepare>(Library.resolve(WebEnginePrepareName));
    const auto Make = reinterpret_cast<TWebEngineMake>(Library.resolve(WebEngineMakeName));
    // Both entry points must be there before either is called; a library with just one leaves
    // GMakeWeb null.
    if (!Prepare || !Make) return QStringLiteral("%1 is no page engine of this reader").arg(Path);
    // Never unloaded: its engines and Qt's web engine live until the process ends.
    Prepare();
    // Set after Prepare has run, so a non-null GMakeWeb also tells that the preparation is done.
    GMakeWeb = Make;
    return {};
}

// Returns the engine really put in force, which is the text one when the web engine cannot be had.
// A plugin loaded earlier can be chosen again even after the application object exists.
TEngineKind ChoosePageEngine(TEngineKind Kind) {
    if (Kind == TEngineKind::Web && !GMakeWeb) {
        QString Why = QStringLiteral("not found");
        // Qt's web engine needs its preparation before the application object: a book that asks
        // for it later (one handed over to a running reader) is shown on the text engine.
        const bool Late = QCoreApplication::instance() != nullptr;
        if (Late) Why = QStringLiteral("it can start only with the reader");
        for (const QString& Path : Late ? QStringList() : WebEnginePluginPaths()) {
            // A missing file leaves Why alone, so if the first plugin fails to load and the second
            // is absent, the first one's error is reported.
            if (!QFileInfo::exists(Path)) continue;
            Why = LoadWebEnginePlugin(Path);
            if (Why.isEmpty()) break;
        }
        if (!GMakeWeb) {
            std::fprintf(stderr, "qbv: the web page engine is not there (%s); using the text one\n",
                         qPrintable(Why));
            Kind = TEngineKind::Text;
        }
    }
    GInForce = Kind;
    return Kind;
}

TEngineKind PageEngineInForce() {
    return GInForce;
}

std::unique_ptr<TPageEngine> NewPageEngine(THtmlBrowser*& Browser) {
    // Cleared first, so that under the web engine the caller sees null and knows there is no text
    // widget.
    Browser = nullptr;
    if (GInForce == TEngineKind::Web && GMakeWeb) return std::unique_ptr<TPageEngine>(GMakeWeb());
    return NewTextEngine(Browser);
}
