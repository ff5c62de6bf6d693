// The frame viewer: the frame tree with one page viewer per frame, target frames, the history
// of whole frame states, and the property table of the template class.
#include "platform/viewer/FramView.h"

#include "platform/viewer/FindBar.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/HtmlMarkup.h"
#include "platform/viewer/PageEngine.h"

#include <QLineEdit>

#include <QEvent>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// Shows HTML pages that an owner's handler supplies by name, either as one page or split into
// nested frames. A request enters through Navigate, which saves the scroll positions, has LoadInto
// fetch and parse the text, and records a snapshot of the whole tree in the history; LoadInto and
// BuildFrameSet call each other for framesets inside framesets. Going back or forward reloads a
// snapshot through Restore without adding to the history. The find bar, the set of visited links
// and the settings are shared by the frames, so a new viewer has to pass through NewViewer and
// DressViewer. Viewers leave the tree through Retire, which puts off their deletion until the
// event loop runs.
const TEnumInfo FrameViewerOptionInfo{
    "fvOptionEnum",
    {"fvMetaRefresh", "fvNoBorder", "fvNoLinkUnderline", "fvOverLinksActive",
     "fvPrintMonochromeBlack", "fvPrintTableBackground", "fvPrintBackground", "fvShowVScroll",
     "fvNoFocusRect", "fvShowDummyCaret", "fvNoWheelMouse", "fvNoLinkHilite",
     "fvAllowHotSpotDblClick"}};

namespace {

// Frames nested deeper than this are shown as plain pages: a frameset that names itself as a
// frame's page must not recurse without end.
constexpr int MaxFrameDepth = 8;

// The layout made here is what ClearFrame and BuildFrameSet add a page or a splitter to, so a
// frame's box must come from here. Parent may be null when a splitter takes the box over right
// after.
QWidget* NewBox(QWidget* Parent) {
    auto* Box = new QWidget(Parent);
    auto* Layout = new QVBoxLayout(Box);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    return Box;
}

} // namespace

// One frame: it shows a page (Viewer) or a frameset (Children, laid out by splitters in Box).
struct TFrameViewer::TFrame {
    // Null for the root. Navigate and Restore count these links to get a frame's depth.
    TFrame* Parent = nullptr;
    // Set from the frame tag; the root keeps it empty. FindFrame compares it without letter case.
    QString Name;
    QString Source; // as asked for, anchor included; empty for a frameset written inline
    // Owned by its Qt parent, the holder or a splitter, and gone when a splitter above it is
    // deleted.
    QPointer<QWidget> Box;
    // Null while the frame shows a frameset. A plain pointer: it has to go through Retire before
    // the frame is destroyed, or nobody in the tree knows the viewer any more.
    THTMLViewer* Viewer = nullptr;
    // Row by row when both rows and cols are given. The index in this list is also the frame's
    // number in a history path.
    std::vector<std::unique_ptr<TFrame>> Children;
    QStringList Rows, Cols;
    // Stacks the rows, or sets the columns side by side when only cols are given.
    QPointer<QSplitter> Outer;
    std::vector<QPointer<QSplitter>> Inner; // one per row when both rows and cols are given
    // A child of Box, so it may go with the box before the frame lets go of it.
    QPointer<QObject> Sizer;
    // As its frame tag asks: no border (inherited from the frameset), no scroll bars.
    bool NoBorder = false, NoScroll = false;
};

// A frame's state for the history: each frame that shows something, by its path in the tree.
struct TFrameViewer::TEntry {
    QString Name; // the page that was shown when the entry was made
    struct TItem {
        // The path is the child indices from the root, each after a slash: the root is empty, and
        // "/1/0" is the first frame inside the root's second.
        QString Path, Source;
        int Scroll = 0;
    };
    // Restore depends on this order: a frameset must be loaded before the frames inside it can be
    // looked up by path.
    std::vector<TItem> Items; // the root first, then its frames in document order
};

// Gives a frameset's splitters their sizes from rows and cols whenever its box is resized. It
// keeps its own copy of the layout, since the box may outlive the frame by a moment.
class TFrameViewer::TSizer : public QObject {
public:
    // Built once the splitters are filled, since it copies the lists as they are then. The box is
    // its QObject parent and so deletes it at the latest.
    explicit TSizer(const TFrame& F)
        : QObject(F.Box), FBox(F.Box), FOuter(F.Outer), FInner(F.Inner), FRows(F.Rows),
          FCols(F.Cols) {
        FBox->installEventFilter(this);
    }
    // Both the outer sizes and those of the rows are worked out from the box, not from what the
    // splitters measure now, so bars the reader has dragged go back to the frameset's proportions
    // on a resize.
    void Apply() {
        if (!FBox || !FOuter) return;
        // Rows win when both are given, which matches BuildFrameSet: there the outer splitter then
        // stacks the rows and the cols go to the inner ones.
        const QStringList& OuterSizes = !FRows.isEmpty() ? FRows : FCols;
        // Sizes are of the frames, not counting the bars between them.
        auto Room = [](QSplitter& S, int Total) {
            // Three frames with bars 4 wide in 608 pixels have 608 - 4 * 2 = 600 to share. With no
            // frame yet the count of bars is held at 0 rather than -1.
            return Total - S.handleWidth() * std::max(S.count() - 1, 0);
        };
        const int OuterTotal =
            FOuter->orientation() == Qt::Vertical ? FBox->height() : FBox->width();
        FOuter->setSizes(FrameSizes(OuterSizes, Room(*FOuter, OuterTotal)));
        // With both lists, each row is a splitter of its own over the full width, and the same
        // cols are applied to each so that the columns line up.
        if (!FRows.isEmpty() && !FCols.isEmpty())
            for (const QPointer<QSplitter>& Row : FInner)
                if (Row) Row->setSizes(FrameSizes(FCols, Room(*Row, FBox->width())));
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The event is only watched: false lets the box handle its resize as usual.
        if (Watched == FBox && Event->type() == QEvent::Resize) Apply();
        return false;
    }

private:
    QPointer<QWidget> FBox;
    QPointer<QSplitter> FOuter;
    std::vector<QPointer<QSplitter>> FInner;
    QStringList FRows, FCols;
};

// Adds no properties of its own; the class is a link in the chain of parents that the class
// information names. TFVBase below is the same.
const TClassInfo& TFrameViewerBase::StaticClassInfo() {
    static const TClassInfo Info("TFrameViewerBase", &TWinControl::StaticClassInfo(),
                                 &CreateInstance<TFrameViewerBase>, {});
    return Info;
}

TFrameViewerBase::TFrameViewerBase(TComponent* Owner) : TWinControl(Owner) {}
TFrameViewerBase::TFrameViewerBase(TComponent* Owner, QWidget* Widget)
    : TWinControl(Owner, Widget) {}

const TClassInfo& TFVBase::StaticClassInfo() {
    static const TClassInfo Info("TFVBase", &TFrameViewerBase::StaticClassInfo(),
                                 &CreateInstance<TFVBase>, {});
    return Info;
}

TFVBase::TFVBase(TComponent* Owner) : TFrameViewerBase(Owner) {}
TFVBase::TFVBase(TComponent* Owner, QWidget* Widget) : TFrameViewerBase(Owner, Widget) {}

// Entries bound to a setter or a field act on this class or its base; the Keep entries name no
// member here. The Float entries point straight at fields, so setting one runs no setter that
// would pass it on to the pages; ApplySettings copies them.
const TClassInfo& TFrameViewer::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info(
        "TFrameViewer", &TFVBase::StaticClassInfo(), &CreateInstance<TFrameViewer>,
        {
            Enum("Align", AlignInfo, &TControl::SetAlign),
            Set("Anchors", AnchorKindInfo, &TControl::SetAnchors),
            ReadOnly("BackButtonEnabled", TPropKind::Boolean),
            Int("CharSet", &TFrameViewer::SetCharSet, &CharsetIdents),
            KeepInt("CodePage", &CharsetIdents),
            Int("Cursor", &TFrameViewer::SetCursor, &CursorIdents),
            Int("DefBackground", &TFrameViewer::SetDefBackground, &ColorIdents),
            Int("DefFontColor", &TFrameViewer::SetDefFontColor, &ColorIdents),
            Text("DefFontName", &TFrameViewer::SetDefFontName),
            Int("DefFontSize", &TFrameViewer::SetDefFontSize),
            Int("DefHotSpotColor", &TFrameViewer::SetDefHotSpotColor, &ColorIdents),
            Int("DefOverLinkColor", &TFrameViewer::SetDefOverLinkColor, &ColorIdents),
            Text("DefPreFontName", &TFrameViewer::SetDefPreFontName),
            Int("DefVisitedLinkColor", &TFrameViewer::SetDefVisitedLinkColor, &ColorIdents),
            Bool("Enabled", &TControl::SetEnabled),
            Set("fvOptions", FrameViewerOptionInfo, &TFrameViewer::SetfvOptions),
            ReadOnly("FwdButtonEnabled", TPropKind::Boolean),
            Int("Height", &TControl::SetHeight),
            Int("HistoryIndex", &TFrameViewer::SetHistoryIndex),
            Int("HistoryMaxCount", &TFrameViewer::SetHistoryMaxCount),
            KeepInt("ImageCacheCount"),
            KeepInt("LoadCursor", &CursorIdents),
            Int("MarginHeight", &TFrameViewer::SetMarginHeight),
            Int("MarginWidth", &TFrameViewer::SetMarginWidth),
            Bool("NoSelect", &TFrameViewer::SetNoSelect),
            Bool("ParentColor", &TControl::SetParentColor),
            Bool("ParentFont", &TControl::SetParentFont),
            Bool("ParentShowHint", &TControl::SetParentShowHint),
            Ref("PopupMenu", "TPopupMenu", &TControl::SetPopupMenu),
            Float("PrintMarginBottom", &TFrameViewer::PrintMarginBottom),
            Float("PrintMarginLeft", &TFrameViewer::PrintMarginLeft),
            Float("PrintMarginRight", &TFrameViewer::PrintMarginRight),
            Float("PrintMarginTop", &TFrameViewer::PrintMarginTop),
            KeepInt("PrintMaxHPages"),
            Float("PrintScale", &TFrameViewer::PrintScale),
            KeepEnum("QuirksMode", QuirksModeInfo),
            KeepText("ServerRoot"),
            Bool("ShowHint", &TControl::SetShowHint),
            KeepSet("StyleElements", StyleElementInfo),
            Int("TabOrder", &TWinControl::SetTabOrder),
            Bool("TabStop", &TWinControl::SetTabStop),
            Text("Text", &TFrameViewer::SetDocumentText),
            KeepObject("Touch", TouchManagerClassInfo()),
            Bool("ViewImages", &TFrameViewer::SetViewImages),
            Bool("Visible", &TControl::SetVisible),
            KeepInt("VisitedMaxCount"),
            Int("Width", &TControl::SetWidth),
            KeepEvent("OnBitmapRequest"),
            KeepEvent("OnBitmapRequested"),
            KeepEvent("OnBlankWindowRequest"),
            KeepEvent("OnBufferRequest"),
            KeepEvent("OnDragDrop"),
            KeepEvent("OnDragOver"),
            Event("OnEnter", &TWinControl::FOnEnter),
            Event("OnExit", &TWinControl::FOnExit),
            KeepEvent("OnFileBrowse"),
            KeepEvent("OnFileRequest"),
            KeepEvent("OnFormSubmit"),
            KeepEvent("OnGesture"),
            Event("OnHistoryChange", &TFrameViewer::FOnHistoryChange),
            Event("OnHotSpotTargetClick", &TFrameViewer::FOnHotSpotTargetClick),
            Event("OnHotSpotTargetCovered", &TFrameViewer::FOnHotSpotTargetCovered),
            KeepEvent("OnImageClick"),
            KeepEvent("OnImageOver"),
            Event("OnImageRequest", &TFrameViewer::FOnImageRequest),
            KeepEvent("OnImageRequested"),
            KeepEvent("OnInclude"),
            Event("OnKeyDown", &TWinControl::FOnKeyDown),
            Event("OnKeyPress", &TWinControl::FOnKeyPress),
            Event("OnKeyUp", &TWinControl::FOnKeyUp),
            KeepEvent("OnLink"),
            KeepEvent("OnMeta"),
            Event("OnMouseDouble", &TFrameViewer::FOnMouseDouble),
            Event("OnMouseDown", &TControl::FOnMouseDown),
            Event("OnMouseMove", &TControl::FOnMouseMove),
            Event("OnMouseUp", &TControl::FOnMouseUp),
            KeepEvent("OnMouseWheel"),
            KeepEvent("OnObjectBlur"),
            KeepEvent("OnObjectChange"),
            KeepEvent("OnObjectClick"),
            KeepEvent("OnObjectFocus"),
            KeepEvent("OnObjectTag"),
            KeepEvent("OnPanelCreate"),
            KeepEvent("OnPanelDestroy"),
            KeepEvent("OnPanelPrint"),
            KeepEvent("OnParseBegin"),
            KeepEvent("OnParseEnd"),
            KeepEvent("OnPrintFooter"),
            KeepEvent("OnPrintHeader"),
            KeepEvent("OnPrintHTMLFooter"),
            KeepEvent("OnPrintHTMLHeader"),
            KeepEvent("OnProcessing"),
            KeepEvent("OnProgress"),
            KeepEvent("OnRightClick"),
            KeepEvent("OnScript"),
            KeepEvent("OnSoundRequest"),
            KeepEvent("OnStreamRequest"),
            KeepEvent("OnStringsRequest"),
            KeepEvent("OnViewerClear"),
        });
    return Info;
}

// The set of visited links must exist before the first ClearFrame, since NewViewer hands it to the
// page's engine.
TFrameViewer::TFrameViewer(TComponent* Owner)
    : TFVBase(Owner, new QWidget()), FHolder(Widget()),
      FVisited(std::make_shared<QSet<QString>>()) {
    auto* Layout = new QVBoxLayout(FHolder);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    FRoot = std::make_unique<TFrame>();
    FRoot->Box = NewBox(FHolder);
    Layout->addWidget(FRoot->Box, 1);
    // The first page before the find bar, which follows it in the Tab order as it follows it on
    // the screen.
    ClearFrame(*FRoot);
    // Until here the pointer is null, which PlaceInTabOrder takes as the sign that there is no bar
    // to put the page before.
    FFind = new TFindBar(FHolder);
    Layout->addWidget(FFind);
}

// Viewers still waiting for their deferred deletion are freed here, since the timer is tied to the
// holder widget and may not fire any more.
TFrameViewer::~TFrameViewer() {
    for (THTMLViewer* V : FRetired)
        delete V;
    FRetired.clear();
    FActive = nullptr;
}

// Brings one viewer to the current settings. It sets the border from the viewer's options alone,
// so DressViewer has to follow for a frame whose tag asks for no border or no scroll bars.
void TFrameViewer::ApplySettings(THTMLViewer& V) const {
    V.SetCharSet(FCharSet);
    V.SetCursor(FPageCursor);
    V.SetDefBackground(FDefBackground);
    V.SetDefFontColor(FDefFontColor);
    V.SetDefFontName(FDefFontName);
    V.SetDefFontSize(FDefFontSize);
    V.SetDefPreFontName(FDefPreFontName);
    V.SetDefHotSpotColor(FDefHotSpotColor);
    V.SetDefOverLinkColor(FDefOverLinkColor);
    V.SetDefVisitedLinkColor(FDefVisitedLinkColor);
    // Built from nothing each time, so an option taken out of FOptions is also taken out of the
    // page. Four options have a counterpart among the page's; fvNoBorder becomes the border style
    // below.
    THtmlViewerOptions Ht = 0;
    if (FOptions & SetOf({fvOverLinksActive})) Ht |= SetOf({htOverLinksActive});
    if (FOptions & SetOf({fvNoLinkUnderline})) Ht |= SetOf({htNoLinkUnderline});
    if (FOptions & SetOf({fvShowVScroll})) Ht |= SetOf({htShowVScroll});
    if (FOptions & SetOf({fvNoWheelMouse})) Ht |= SetOf({htNoWheelMouse});
    V.SethtOptions(Ht);
    V.SetBorderStyle(FOptions & SetOf({fvNoBorder}) ? htNone : htFocused);
    V.SetMarginHeight(FMarginHeight);
    V.SetMarginWidth(FMarginWidth);
    V.SetNoSelect(FNoSelect);
    V.SetViewImages(FViewImages);
    V.PrintMarginLeft = PrintMarginLeft;
    V.PrintMarginTop = PrintMarginTop;
    V.PrintMarginRight = PrintMarginRight;
    V.PrintMarginBottom = PrintMarginBottom;
    V.PrintScale = PrintScale;
}

// Depth first in document order. Do must not load pages or clear frames: the walk holds iterators
// into the child lists, which that would invalidate.
void TFrameViewer::ForEachViewer(const std::function<void(THTMLViewer&)>& Do) const {
    std::function<void(const TFrame&)> Walk = [&](const TFrame& F) {
        if (F.Viewer) Do(*F.Viewer);
        for (const auto& C : F.Children)
            Walk(*C);
    };
    Walk(*FRoot);
}

// In document order; a page whose engine has no focus widget is skipped.
QList<QWidget*> TFrameViewer::PageFocusWidgets() const {
    QList<QWidget*> Widgets;
    ForEachViewer([&](THTMLViewer& V) {
        if (QWidget* W = V.Engine().FocusWidget()) Widgets << W;
    });
    return Widgets;
}

void TFrameViewer::SetCharSet(int Value) {
    // Kept to one byte, so 460 becomes 204 and -1 becomes 255. Pages and style sheets fetched
    // later are decoded with this value.
    FCharSet = Value & 0xFF;
    ForEachViewer([&](THTMLViewer& V) { V.SetCharSet(FCharSet); });
}

void TFrameViewer::SetCursor(TCursor Value) {
    FPageCursor = Value;
    // Three places need it: the field for viewers made later, the control's own widget, and the
    // pages shown now.
    TControl::SetCursor(Value);
    ForEachViewer([&](THTMLViewer& V) { V.SetCursor(Value); });
}

// The value is stored for the viewers NewViewer makes later and then passed to those in the tree
// now. A setter that did only one of the two would leave frames that look different; the setters
// around it keep to the same pattern.
void TFrameViewer::SetDefBackground(TColor Value) {
    FDefBackground = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefBackground(Value); });
}

void TFrameViewer::SetDefFontColor(TColor Value) {
    FDefFontColor = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefFontColor(Value); });
}

void TFrameViewer::SetDefFontName(const QString& Value) {
    FDefFontName = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefFontName(Value); });
}

void TFrameViewer::SetDefFontSize(int Value) {
    FDefFontSize = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefFontSize(Value); });
}

void TFrameViewer::SetDefHotSpotColor(TColor Value) {
    FDefHotSpotColor = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefHotSpotColor(Value); });
}

void TFrameViewer::SetDefOverLinkColor(TColor Value) {
    FDefOverLinkColor = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefOverLinkColor(Value); });
}

void TFrameViewer::SetDefPreFontName(const QString& Value) {
    FDefPreFontName = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefPreFontName(Value); });
}

void TFrameViewer::SetDefVisitedLinkColor(TColor Value) {
    FDefVisitedLinkColor = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetDefVisitedLinkColor(Value); });
}

// Walks the frames rather than using ForEachViewer, because DressViewer needs the frame's own
// flags. The order matters: ApplySettings puts the common border back, and DressViewer then takes
// it off where the frame asks for none.
void TFrameViewer::SetfvOptions(TFrameViewerOptions Value) {
    FOptions = Value;
    std::function<void(TFrame&)> Walk = [&](TFrame& F) {
        if (F.Viewer) ApplySettings(*F.Viewer);
        DressViewer(F);
        for (auto& C : F.Children)
            Walk(*C);
    };
    Walk(*FRoot);
}

void TFrameViewer::SetHistoryMaxCount(int Value) {
    FHistoryMaxCount = std::max(Value, 0);
    // One entry stays even for a limit of 0, since FPos must go on pointing at the page being
    // shown.
    const int Keep = std::max(FHistoryMaxCount, 1);
    while (int(FHistory.size()) > Keep) {
        // Drop the oldest entries, and the newest ones when the current one is old.
        if (FPos > 0) {
            // With A B C D E, B current and a limit of 2, A goes first and FPos drops to 0; then E
            // and D go from the other end, which leaves B and C with B still current.
            FHistory.erase(FHistory.begin());
            --FPos;
        } else {
            FHistory.pop_back();
        }
    }
}

void TFrameViewer::SetMarginHeight(int Value) {
    FMarginHeight = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetMarginHeight(Value); });
}

void TFrameViewer::SetMarginWidth(int Value) {
    FMarginWidth = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetMarginWidth(Value); });
}

const TFindTexts& TFrameViewer::FindTexts() const {
    return FFind->Texts();
}

void TFrameViewer::SetFindTexts(const TFindTexts& Texts) {
    FFind->SetTexts(Texts);
}

// Works on a single page alone; with a frameset it gives false and marks nothing. A page without a
// text browser is searched through its engine instead.
bool TFrameViewer::MarkWords(const TPageWords& Words) {
    if (!FRoot->Viewer || !FRoot->Children.empty()) return false;
    if (THtmlBrowser* Page = FRoot->Viewer->Browser()) return FFind->ShowWords(Page, Words);
    return FFind->ShowWords(&FRoot->Viewer->Engine(), Words);
}

void TFrameViewer::SetNoSelect(bool Value) {
    FNoSelect = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetNoSelect(Value); });
}

void TFrameViewer::SetViewImages(bool Value) {
    FViewImages = Value;
    ForEachViewer([&](THTMLViewer& V) { V.SetViewImages(Value); });
}

// Makes a viewer that is wired up but not yet in the tree; ClearFrame puts it into a frame. The
// callbacks look up the handlers when they run, so a handler assigned later is still reached, and
// Retire cuts them all by clearing them on the viewer.
THTMLViewer* TFrameViewer::NewViewer() {
    auto* V = new THTMLViewer(this);
    ApplySettings(*V);
    // One set shared by the pages, so that a link followed in one frame counts as visited in the
    // others.
    V->Engine().SetVisitedLinks(FVisited);
    THTMLViewer::THost Host;
    Host.LinkClick = [this](THTMLViewer& From, const THtmlLink& Link) {
        // Set before the handler is called, so that a handler asking for the active page gets the
        // one clicked.
        FActive = &From;
        // A link without a target of its own goes where the page's base target says.
        const QString Target = Link.Target.isEmpty() ? From.Engine().BaseTarget() : Link.Target;
        bool Handled = false;
        if (FOnHotSpotTargetClick) FOnHotSpotTargetClick(this, Target, Link.URL, Handled);
        // The handler may have shown another page, which retires From's frame.
        if (Handled) return;
        // The frame is looked up only now, after the handler: if the viewer has left the tree
        // meanwhile, there is no frame and the link is dropped.
        if (TFrame* F = FrameOf(From)) FollowLink(*F, Target, Link.URL);
    };
    Host.LinkHover = [this](THTMLViewer& From, const THtmlLink* Link) {
        if (!FOnHotSpotTargetCovered) return;
        // A null link means the mouse has left one; the handler hears of it as two empty strings.
        if (!Link) {
            FOnHotSpotTargetCovered(this, QString(), QString());
            return;
        }
        FOnHotSpotTargetCovered(
            this, Link->Target.isEmpty() ? From.Engine().BaseTarget() : Link->Target, Link->URL);
    };
    Host.Picture = [this](THTMLViewer& From, const QString& Src) -> std::optional<QByteArray> {
        TMemoryStream* Stream = nullptr;
        // The sender is the page's viewer here, while RequestPage names the whole frame viewer.
        // The stream stays null without a handler.
        if (FOnImageRequest) FOnImageRequest(&From, Src, Stream);
        return THTMLViewer::StreamBytes(Stream);
    };
    Host.StyleSheet = [this](THTMLViewer&, const QString& Src) -> std::optional<QString> {
        // Style sheets come through the same request as pages but are only decoded, not passed
        // through PageHtml as an inner page is.
        if (std::optional<QByteArray> Bytes = RequestPage(Src)) return DecodePage(*Bytes, FCharSet);
        return std::nullopt;
    };
    Host.InnerPage = [this](THTMLViewer&, const QString& Src) -> std::optional<QString> {
        if (std::optional<QByteArray> Bytes = RequestPage(Src))
            return PageHtml(*Bytes, Src, FCharSet);
        return std::nullopt;
    };
    Host.Activated = [this](THTMLViewer& From) { FActive = &From; };
    Host.PopupMenu = [this]() { return PopupMenu(); };
    V->SetHost(std::move(Host));
    V->FOnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        if (FOnMouseDown) FOnMouseDown(S, B, Sh, X, Y);
    };
    V->FOnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) {
        if (FOnMouseMove) FOnMouseMove(S, Sh, X, Y);
    };
    V->FOnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        if (FOnMouseUp) FOnMouseUp(S, B, Sh, X, Y);
    };
    V->FOnMouseDouble = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        if (FOnMouseDouble) FOnMouseDouble(S, B, Sh, X, Y);
    };
    V->FOnKeyDown = [this, V](TObject* S, uint16_t& Key, TShiftState Sh) {
        // The owner's handler sees the key first and may set it to 0, which keeps PageKey from
        // acting on it.
        if (FOnKeyDown) FOnKeyDown(S, Key, Sh);
        if (Key) PageKey(*V, Key, Sh);
    };
    return V;
}

// The keys the frame viewer handles for whichever page has the focus. A key that is used is set to
// 0 to tell the caller so; the early return leaves the others untouched. F3 and Escape count only
// while the find bar is visible.
void TFrameViewer::PageKey(THTMLViewer& V, uint16_t& Key, TShiftState Shift) {
    constexpr uint16_t Escape = 0x1B, Left = 0x25, Right = 0x27, F3 = 0x72;
    // Other bars of the shift state, such as a held mouse button, are masked out, and the rest is
    // compared exactly: Ctrl+F opens the bar, Ctrl+Shift+F does not.
    const TShiftState Mods = Shift & SetOf({ssCtrl, ssShift, ssAlt});
    const bool Finding = FFind->isVisible();
    if (Mods == SetOf({ssAlt}) && (Key == Left || Key == Right)) {
        // The whole frame state steps, whichever frame has the key.
        Step(Key == Left ? -1 : +1);
    } else if (Mods == SetOf({ssCtrl}) && Key == 'F') {
        if (V.Browser())
            FFind->Open(V.Browser());
        else
            FFind->Open(&V.Engine());
    } else if (Finding && Key == F3 && (Mods == TShiftState() || Mods == SetOf({ssShift}))) {
        FFind->FindNext(Mods == SetOf({ssShift}));
    } else if (Finding && Key == Escape && Mods == TShiftState()) {
        FFind->Close();
    } else {
        return;
    }
    Key = 0;
}

// Takes a viewer out of use at once but leaves it in memory for now. The caller has to clear its
// own pointer, as ClearFrame does. Null is accepted, which lets ClearFrame pass a frame that has a
// frameset.
void TFrameViewer::Retire(THTMLViewer* V) {
    // A viewer may be retired from inside its own click; it is freed once that has returned.
    if (!V) return;
    // ActiveViewer then falls back to the first page in the tree.
    if (FActive == V) FActive = nullptr;
    // The link under a still mouse leaves with its page: its address is cleared once, as when
    // the mouse leaves it, since no hover of the page that replaces it will say so.
    const bool Covered = V->Engine().LinkCovered();
    // Cut before the widget is hidden, so that events this causes no longer reach the frame tree
    // or the owner's handlers.
    V->SetHost({});
    V->FOnMouseDown = {};
    V->FOnMouseMove = {};
    V->FOnMouseUp = {};
    V->FOnMouseDouble = {};
    V->FOnKeyDown = {};
    if (QWidget* W = V->Widget()) {
        W->hide();
        // Out of the frame's box, so that deleting the box or its splitter does not delete the
        // page's widget as a child.
        W->setParent(nullptr);
    }
    FRetired.push_back(V);
    if (Covered && FOnHotSpotTargetCovered) FOnHotSpotTargetCovered(this, QString(), QString());
    // The holder is the timer's context object: Qt drops the call if the holder is destroyed
    // first, and the destructor frees what is left.
    if (FRetired.size() == 1)
        QTimer::singleShot(0, FHolder, [this] {
            std::vector<THTMLViewer*> Gone;
            // The list is emptied before the deletions, so that a viewer retired during them
            // starts a new batch instead of changing the list being walked.
            Gone.swap(FRetired);
            for (THTMLViewer* G : Gone)
                delete G;
        });
}

// Empties a frame, whether it held a page or a frameset, and by default gives it a fresh blank
// page; BuildFrameSet passes false because splitters take the page's place. Box, Name, Source and
// the border and scroll flags stay. Pointers to frames below F are invalid afterwards.
void TFrameViewer::ClearFrame(TFrame& F, bool WithViewer) {
    std::function<void(TFrame&)> RetireAll = [&](TFrame& X) {
        Retire(X.Viewer);
        X.Viewer = nullptr;
        for (auto& C : X.Children)
            RetireAll(*C);
    };
    // Before the children are dropped: a frame does not free its viewer, so clearing the list
    // first would lose sight of the viewers below.
    RetireAll(F);
    F.Children.clear();
    // Deleted at once, so that no further resize of the box is applied to the splitters that are
    // going.
    delete F.Sizer;
    // The boxes of the old child frames are inside this splitter and go with it, but not before
    // control is back in the event loop.
    if (F.Outer) F.Outer->deleteLater();
    F.Outer = nullptr;
    F.Inner.clear();
    F.Rows.clear();
    F.Cols.clear();
    if (!WithViewer) return;
    F.Viewer = NewViewer();
    // Needed after NewViewer, which knows the common settings but not the frame's own flags.
    DressViewer(F);
    F.Box->layout()->addWidget(F.Viewer->Widget());
    F.Viewer->Widget()->show();
    PlaceInTabOrder(F.Viewer->Widget());
}

void TFrameViewer::PlaceInTabOrder(QWidget* Page) const {
    // A widget made now comes last in its window's Tab order, after the find bar and after
    // whatever follows the viewer. Pages are made in the order the frames stand, so each goes
    // right before the find bar, after the pages made before it.
    if (!FFind) return;
    QWidget* Find = FFind->Edit();
    // The focus chain is a ring, so the walk ends when it comes back to the edit. With P1, edit,
    // Page in the chain, it finds P1, and the two calls give P1, Page, edit.
    for (QWidget* W = Find->previousInFocusChain(); W && W != Find; W = W->previousInFocusChain())
        if (W != Page && W->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(W, Page);
            break;
        }
    QWidget::setTabOrder(Page, Find);
}

// Can only take a border or scroll bars away, not give them back, so it relies on ApplySettings
// having set the border before it.
void TFrameViewer::DressViewer(TFrame& F) const {
    if (!F.Viewer) return;
    if (F.NoBorder) F.Viewer->SetBorderStyle(htNone);
    if (F.NoScroll) F.Viewer->SetScrollBars(ssNone);
}

// Turns F into a frameset: an outer splitter, a splitter for each row when there are both rows and
// cols, and a child frame in each cell, whose page is loaded on the way. Depth is that of F;
// frames inside are one deeper, which is what in the end stops a frameset that loads itself.
void TFrameViewer::BuildFrameSet(TFrame& F, const TFrameSetNode& Set, int Depth) {
    ClearFrame(F, false);
    // A negative width means that the tag gives none, and the frame's inherited flag decides.
    // Under a parent without borders, a width of -1 gives no border, 0 none either, and 1 brings
    // it back.
    const bool SetNoBorder = Set.BorderWidth >= 0 ? Set.BorderWidth == 0 : F.NoBorder;
    F.Rows = Set.Rows;
    F.Cols = Set.Cols;
    const bool Both = !F.Rows.isEmpty() && !F.Cols.isEmpty();
    // Side by side with cols alone; in the other cases stacked, where with both lists each pane is
    // a whole row.
    auto* Outer = new QSplitter(F.Cols.isEmpty() || Both ? Qt::Vertical : Qt::Horizontal);
    // Otherwise dragging a bar could shrink a frame to nothing.
    Outer->setChildrenCollapsible(false);
    // The bars between frames go when none of the frames wants a border.
    bool NoBorder = SetNoBorder || (FOptions & SetOf({fvNoBorder}));
    // The check for an empty list matters, since all_of is true for one. A child that gives no
    // width is not 0 and so keeps the bars.
    if (!NoBorder && !Set.Children.empty())
        NoBorder = std::all_of(Set.Children.begin(), Set.Children.end(),
                               [](const auto& C) { return C->BorderWidth == 0; });
    if (NoBorder) Outer->setHandleWidth(0);
    F.Outer = Outer;
    F.Box->layout()->addWidget(Outer);
    Outer->show(); // now, not when the event loop next runs
    const int RowCount = int(std::max<qsizetype>(F.Rows.size(), 1));
    const int ColCount = int(std::max<qsizetype>(F.Cols.size(), 1));
    // Two rows and three cols make 6 cells, three rows alone make 3. With neither the count is 0,
    // and the loop below still makes one frame.
    const int Cells = Both ? RowCount * ColCount : int(std::max(F.Rows.size(), F.Cols.size()));
    std::vector<QSplitter*> Rows;
    if (Both)
        for (int R = 0; R < RowCount; ++R) {
            auto* Row = new QSplitter(Qt::Horizontal);
            Row->setChildrenCollapsible(false);
            if (NoBorder) Row->setHandleWidth(0);
            Outer->addWidget(Row);
            Row->show();
            Rows.push_back(Row);
            F.Inner.push_back(Row);
        }
    for (int I = 0; I < std::max(Cells, 1); ++I) {
        // Cells are filled row by row: with three columns, cell 4 goes to row 4 / 3 = 1, as the
        // second frame there.
        QSplitter* Into = Both ? Rows[size_t(I / ColCount)] : Outer;
        auto Child = std::make_unique<TFrame>();
        Child->Parent = &F;
        Child->Box = NewBox(nullptr);
        Into->addWidget(Child->Box);
        Child->Box->show();
        // When the frameset lists fewer frames than it has cells, the remaining cells keep a blank
        // page; frames beyond the last cell are not shown.
        const TFrameSetNode* Node =
            I < int(Set.Children.size()) ? Set.Children[size_t(I)].get() : nullptr;
        // Taken before the pointer is moved into the list; the frame itself stays where it is in
        // memory, so the reference remains good.
        TFrame& C = *Child;
        F.Children.push_back(std::move(Child));
        C.NoBorder = SetNoBorder;
        if (Node && Node->BorderWidth >= 0) C.NoBorder = Node->BorderWidth == 0;
        C.NoScroll = Node && Node->IsFrame && Node->Scrolling == QLatin1String("no");
        // After the flags, which DressViewer reads, and after the box has joined the splitter,
        // since Qt orders tab stops only among widgets of one window.
        ClearFrame(C);
        if (!Node) continue;
        if (Node->IsFrame) {
            C.Name = Node->Name;
            if (Node->NoResize) {
                const int At = Into->indexOf(C.Box);
                Into->handle(At)->setEnabled(false);
                if (At + 1 < Cells) Into->handle(At + 1)->setEnabled(false);
            }
            if (!Node->Source.isEmpty()) LoadInto(C, Node->Source, Depth + 1);
        } else {
            // A frameset written inside this one replaces the blank page just made. The frame's
            // Source stays empty, which Restore takes to mean that there is nothing to load for
            // it.
            BuildFrameSet(C, *Node, Depth + 1);
        }
    }
    // Last, because it copies the splitters and the rows and cols as they stand at this point.
    auto* Sizer = new TSizer(F);
    F.Sizer = Sizer;
    // Lay the frames out now, so that their pages are measured at their own sizes.
    F.Box->layout()->activate();
    Sizer->Apply();
}

// Pages, style sheets and inner pages are fetched through this one request. Without a handler the
// stream stays null.
std::optional<QByteArray> TFrameViewer::RequestPage(const QString& Name) {
    TMemoryStream* Stream = nullptr;
    if (FOnStreamRequest) FOnStreamRequest(this, Name, Stream);
    return THTMLViewer::StreamBytes(Stream);
}

// Shows URL in one frame without touching the history, which is Navigate's work; Restore relies on
// that. The part after the first # is the anchor. What arrives decides whether F becomes a page or
// a frameset. Depth is the number of frames above F.
void TFrameViewer::LoadInto(TFrame& F, const QString& URL, int Depth) {
    const qsizetype Hash = URL.indexOf(u'#');
    const QString Name = Hash < 0 ? URL : URL.left(Hash);
    const QString Anchor = Hash < 0 ? QString() : URL.mid(Hash + 1);
    // An anchor alone stays on the page. On "p.htm#b" the link "#a" moves the view and makes the
    // source "p.htm#a", so that the history finds the new place. Nothing is requested.
    if (Name.isEmpty()) {
        if (F.Viewer && !Anchor.isEmpty()) F.Viewer->PositionTo(Anchor);
        const qsizetype OldHash = F.Source.indexOf(u'#');
        F.Source = (OldHash < 0 ? F.Source : F.Source.left(OldHash)) + URL;
        return;
    }
    // The page shown again (at a new text size) keeps what the find bar found in it; any other
    // page clears it.
    const qsizetype OldHash = F.Source.indexOf(u'#');
    // Names are compared without their anchors and without letter case, so "Page.htm#x" counts as
    // "page.htm" shown again.
    const bool Again =
        F.Viewer && F.Children.empty() && FFind->isVisible() &&
        FFind->Page() == F.Viewer->Browser() &&
        F.Source.left(OldHash < 0 ? F.Source.size() : OldHash).compare(Name, Qt::CaseInsensitive) ==
            0;
    if (!Again) FFind->Close();
    // A page that cannot be had is treated as empty bytes and still shown through PageHtml, so the
    // frame does not keep the old page.
    const QString Text = PageHtml(RequestPage(Name).value_or(QByteArray()), Name, FCharSet);
    // The root is at depth 0, so a frameset that names itself is built at depths 0 to 7, and at
    // depth 8 its text goes to a viewer as a page.
    std::unique_ptr<TFrameSetNode> Set = Depth < MaxFrameDepth ? ParseFrameSet(Text) : nullptr;
    if (Set) {
        // Also when the page counted as shown again: BuildFrameSet retires the viewer the bar may
        // be searching.
        FFind->Close();
        BuildFrameSet(F, *Set, Depth);
        ShowAnchors(F);
    } else {
        // An existing viewer is used again for the next page; a new one is made only where the
        // frame held a frameset or had no viewer.
        if (!F.Viewer || !F.Children.empty()) ClearFrame(F);
        F.Viewer->LoadFromString(Text, URL);
        if (Again) FFind->FindAgain();
    }
    // Set after the load, since the comparison above needs the old source. The anchor is kept, so
    // that loading this source again goes back to it.
    F.Source = URL;
}

void TFrameViewer::ShowAnchors(TFrame& F) {
    // A frame's page went to its anchor while the frameset was built, before the frames had
    // their sizes; now that they have them, the anchors move to the top again.
    if (const qsizetype At = F.Source.indexOf(u'#'); F.Viewer && At >= 0)
        F.Viewer->PositionTo(F.Source.mid(At + 1));
    for (auto& C : F.Children)
        ShowAnchors(*C);
}

// Null for a viewer that is no longer in the tree. Only addresses are compared.
TFrameViewer::TFrame* TFrameViewer::FrameOf(const THTMLViewer& V) const {
    std::function<TFrame*(TFrame&)> Walk = [&](TFrame& F) -> TFrame* {
        if (F.Viewer == &V) return &F;
        for (auto& C : F.Children)
            if (TFrame* Found = Walk(*C)) return Found;
        return nullptr;
    };
    return Walk(*FRoot);
}

// Of several frames with the same name the first in document order is taken. An empty name is
// turned away at once, because it would match the first unnamed frame; the root is not found by
// name at all.
TFrameViewer::TFrame* TFrameViewer::FindFrame(const QString& Name) const {
    if (Name.isEmpty()) return nullptr;
    std::function<TFrame*(TFrame&)> Walk = [&](TFrame& F) -> TFrame* {
        if (F.Name.compare(Name, Qt::CaseInsensitive) == 0 && &F != FRoot.get()) return &F;
        for (auto& C : F.Children)
            if (TFrame* Found = Walk(*C)) return Found;
        return nullptr;
    };
    return Walk(*FRoot);
}

// Picks the frame for a link's target. The names with an underscore are tried before the frames'
// own names, and "_blank" opens in the root rather than in a new window. "_self" needs no case, as
// the clicked frame is the fallback.
void TFrameViewer::FollowLink(TFrame& From, const QString& Target, const QString& URL) {
    TFrame* Dest = &From;
    const QString T = Target.toLower();
    if (T == QLatin1String("_top") || T == QLatin1String("_blank"))
        Dest = FRoot.get();
    else if (T == QLatin1String("_parent"))
        Dest = From.Parent ? From.Parent : FRoot.get();
    else if (TFrame* Named = FindFrame(Target))
        Dest = Named;
    // A name no frame has: the link opens where it was clicked.
    if (URL.startsWith(u'#') && Dest == &From) {
        FVisited->insert(THtmlBrowser::VisitedKey(URL));
        // A jump within the clicked page makes no history entry. The depth of 0 has no effect,
        // since LoadInto returns before using it when there is no page name.
        LoadInto(*Dest, URL, 0);
        return;
    }
    Navigate(*Dest, URL);
}

// Loads a page into F and records the result as a step in the history. The order is fixed: the
// entry being left gets its scroll positions before the load changes the frames, and the new
// snapshot is taken after it.
void TFrameViewer::Navigate(TFrame& F, const QString& URL) {
    SaveScrolls();
    int Depth = 0;
    // Counts the frames above F: 0 for the root, 2 for a frame inside a frame of the root.
    // LoadInto needs it for the nesting limit.
    for (TFrame* P = F.Parent; P; P = P->Parent)
        ++Depth;
    LoadInto(F, URL, Depth);
    FVisited->insert(THtmlBrowser::VisitedKey(URL));
    // The pages already on show are told as well, in each frame, besides the shared set.
    ForEachViewer([&](THTMLViewer& V) { V.Engine().MarkVisited(URL); });

    TEntry E = Snapshot();
    E.Name = URL;
    // The same page again replaces the current entry: the entries ahead of it stay and the change
    // handler is not called.
    if (FPos >= 0 && FHistory[size_t(FPos)].Name.compare(URL, Qt::CaseInsensitive) == 0) {
        FHistory[size_t(FPos)] = std::move(E);
        return;
    }
    // With A B C and B current, going to D drops C and leaves A B D. In an empty history FPos is
    // -1 and the range is empty.
    FHistory.erase(FHistory.begin() + (FPos + 1), FHistory.end());
    FHistory.push_back(std::move(E));
    FPos = int(FHistory.size()) - 1;
    // The newest entry is current here, so only the old end is cut, and FPos moves down with each
    // one removed.
    const int Keep = std::max(FHistoryMaxCount, 1);
    while (int(FHistory.size()) > Keep) {
        FHistory.erase(FHistory.begin());
        --FPos;
    }
    if (FOnHistoryChange) FOnHistoryChange(this);
}

// Records each frame of the tree, also those without a source, so that the paths match the tree's
// shape. The name is left empty for the caller to fill in.
TFrameViewer::TEntry TFrameViewer::Snapshot() const {
    TEntry E;
    std::function<void(const TFrame&, const QString&)> Walk = [&](const TFrame& F,
                                                                  const QString& Path) {
        E.Items.push_back({Path, F.Source, F.Viewer ? F.Viewer->VScrollBarPosition() : 0});
        for (size_t I = 0; I < F.Children.size(); ++I)
            Walk(*F.Children[I], Path + u'/' + QString::number(I));
    };
    Walk(*FRoot, QString());
    return E;
}

// Takes the whole state anew, not just the scroll positions, so that anchors followed since the
// entry was made are kept too. It must run before the frames or FPos change, or another page's
// state would land in this entry.
void TFrameViewer::SaveScrolls() {
    if (FPos < 0) return;
    const QString Name = FHistory[size_t(FPos)].Name;
    FHistory[size_t(FPos)] = Snapshot();
    FHistory[size_t(FPos)].Name = Name;
}

// Brings the tree to a recorded state in two passes, loading first and scrolling after. E is an
// entry of FHistory itself in the calls here, so pages are loaded with LoadInto, which leaves the
// history alone; Navigate could move or erase E while it is read.
void TFrameViewer::Restore(const TEntry& E) {
    auto FrameAt = [&](const QString& Path) -> TFrame* {
        TFrame* F = FRoot.get();
        // "/1/0" gives the steps 1 and 0; the root's empty path gives none and so stays at the
        // root. A path that the tree does not have now gives null, and its item is skipped.
        for (const QString& Step : Path.split(u'/', Qt::SkipEmptyParts)) {
            const int I = Step.toInt();
            if (!F || I < 0 || I >= int(F->Children.size())) return nullptr;
            F = F->Children[size_t(I)].get();
        }
        return F;
    };
    for (size_t I = 0; I < E.Items.size(); ++I) {
        const TEntry::TItem& Item = E.Items[I];
        // Looked up for each item anew, since loading the one before may have replaced the frames
        // below it.
        TFrame* F = FrameAt(Item.Path);
        if (!F) continue;
        // The root is always shown again; frames only where they differ from what their
        // frameset put there.
        if (I == 0 || F->Source != Item.Source) {
            // No source means an inline frameset or a blank frame, which the load of the frameset
            // above has already set up. For the root it means an empty page.
            if (Item.Source.isEmpty()) {
                if (I == 0) ClearFrame(*F);
            } else {
                int Depth = 0;
                for (TFrame* P = F->Parent; P; P = P->Parent)
                    ++Depth;
                LoadInto(*F, Item.Source, Depth);
            }
        }
    }
    // Only after the loads, because a page loaded later in the first pass would lose a position
    // set before it.
    for (const TEntry::TItem& Item : E.Items)
        if (TFrame* F = FrameAt(Item.Path); F && F->Viewer)
            F->Viewer->SetVScrollBarPosition(Item.Scroll);
}

// Moves through the history by Delta; a step past either end does nothing and calls no handler.
// The entry being left is saved while FPos still points at it.
void TFrameViewer::Step(int Delta) {
    const int To = FPos + Delta;
    if (To < 0 || To >= int(FHistory.size())) return;
    SaveScrolls();
    FPos = To;
    Restore(FHistory[size_t(FPos)]);
    if (FOnHistoryChange) FOnHistoryChange(this);
}

void TFrameViewer::LoadFromFile(const QString& Name) {
    // The current page of a frameset is one frame's: showing it again keeps the frameset, so
    // that a new font size is not bought by losing the frames.
    if (FPos >= 0 && !FRoot->Children.empty() &&
        FHistory[size_t(FPos)].Name.compare(Name, Qt::CaseInsensitive) == 0) {
        // Saved first, so that Restore brings the frames back to where the reader has them now and
        // not to the last saved positions.
        SaveScrolls();
        Restore(FHistory[size_t(FPos)]);
        return;
    }
    Navigate(*FRoot, Name);
}

// Shows the current entry as it was last saved; without a history there is nothing to do.
void TFrameViewer::Reload() {
    if (FPos >= 0) Restore(FHistory[size_t(FPos)]);
}

void TFrameViewer::Clear() {
    ClearFrame(*FRoot);
    FRoot->Source.clear();
    FHistory.clear();
    // Has to go with the emptied history: the other methods take a position of 0 or more as an
    // entry that exists.
    FPos = -1;
}

// Shows text given directly, in a single page at the root. It makes no history entry and leaves
// the source empty, as no name stands for it.
void TFrameViewer::SetDocumentText(const QString& Value) {
    if (!FRoot->Viewer || !FRoot->Children.empty()) ClearFrame(*FRoot);
    FFind->Close();
    FRoot->Viewer->LoadFromString(Value);
    FRoot->Source.clear();
}

bool TFrameViewer::BackButtonEnabled() const {
    return FPos > 0;
}
bool TFrameViewer::FwdButtonEnabled() const {
    return FPos >= 0 && FPos + 1 < int(FHistory.size());
}
void TFrameViewer::GoBack() {
    Step(-1);
}
void TFrameViewer::GoFwd() {
    Step(+1);
}

int TFrameViewer::HistoryCount() const {
    return int(FHistory.size());
}

// Counted back from the newest entry, which is 0, while FPos counts from the oldest: with 4
// entries and FPos 1 it is 4 - 1 - 1 = 2.
int TFrameViewer::HistoryIndex() const {
    return FPos < 0 ? 0 : int(FHistory.size()) - 1 - FPos;
}

void TFrameViewer::SetHistoryIndex(int Value) {
    if (FHistory.empty()) return;
    // Turns the index back into a distance from FPos: with 4 entries and FPos 1, a value of 0
    // gives +2, the newest. Step ignores values out of range.
    Step(int(FHistory.size()) - 1 - Value - FPos);
}

// The name last navigated to, which in a frameset may be the page of one frame and not the
// frameset's own.
QString TFrameViewer::CurrentFile() const {
    return FPos < 0 ? QString() : FHistory[size_t(FPos)].Name;
}

QString TFrameViewer::DocumentTitle() const {
    THTMLViewer* V = ActiveViewer();
    return V ? V->DocumentTitle() : QString();
}

// The page last clicked or activated while it is still in the tree, else the first in document
// order. FActive is compared by address and given back only once found.
THTMLViewer* TFrameViewer::ActiveViewer() const {
    THTMLViewer* First = nullptr;
    bool ActiveLives = false;
    ForEachViewer([&](THTMLViewer& V) {
        if (!First) First = &V;
        if (&V == FActive) ActiveLives = true;
    });
    return ActiveLives ? FActive : First;
}

// Null also for a frame that holds a frameset, and for an empty name, which does not stand for the
// root here as it does in FrameSource.
THTMLViewer* TFrameViewer::FindViewer(const QString& FrameName) const {
    TFrame* F = FindFrame(FrameName);
    return F ? F->Viewer : nullptr;
}

QStringList TFrameViewer::FrameNames() const {
    QStringList Names;
    std::function<void(const TFrame&)> Walk = [&](const TFrame& F) {
        // Only frames that show a page are listed. One without a name, such as the root with a
        // single page, adds an empty string.
        if (F.Viewer) Names << F.Name;
        for (const auto& C : F.Children)
            Walk(*C);
    };
    Walk(*FRoot);
    return Names;
}

QString TFrameViewer::FrameSource(const QString& FrameName) const {
    const TFrame* F = FrameName.isEmpty() ? FRoot.get() : FindFrame(FrameName);
    return F ? F->Source : QString();
}

// Like the copying, scrolling and printing below, this acts on the one page ActiveViewer gives,
// not on the whole frameset.
void TFrameViewer::SelectAll() {
    if (THTMLViewer* V = ActiveViewer()) V->SelectAll();
}

void TFrameViewer::CopyToClipboard() {
    if (THTMLViewer* V = ActiveViewer()) V->CopyToClipboard();
}

QString TFrameViewer::SelText() const {
    THTMLViewer* V = ActiveViewer();
    return V ? V->SelText() : QString();
}

int TFrameViewer::VScrollBarPosition() const {
    THTMLViewer* V = ActiveViewer();
    return V ? V->VScrollBarPosition() : 0;
}

void TFrameViewer::SetVScrollBarPosition(int Value) {
    if (THTMLViewer* V = ActiveViewer()) V->SetVScrollBarPosition(Value);
}

void TFrameViewer::Print(int FromPage, int ToPage, QPagedPaintDevice& Printer) {
    if (THTMLViewer* V = ActiveViewer()) V->Print(FromPage, ToPage, Printer);
}
