// The page viewer: its property table, the mapping of its properties onto the page widget, and
// the events raised from the widget's reports.
#include "platform/viewer/HtmlView.h"

#include "platform/system/Effects.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/HtmlMarkup.h"
#include "platform/viewer/PageEngine.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

// Joins a page engine to the component model: the setters keep a value in a field and hand it to
// FEngine, and callbacks installed by the constructor bring clicks, hovers, requests for content
// and mouse input back. Clicks, hovers and requests go to the matching function in FHost where one
// is set, and otherwise to the component's own event handlers. Page bytes are decoded in
// LoadFromBuffer and then join ready markup in LoadFromString, which splits the reference at "#"
// and shows the page. A link that nobody handles takes the same path again through Follow and
// RequestStream. Colours and scroll bars depend on several fields together, so they are worked out
// afresh from the stored values whenever one of them changes.
const TEnumInfo HTMLBorderStyleInfo{"THTMLBorderStyle", {"htFocused", "htNone", "htSingle"}};
const TEnumInfo ScrollStyleInfo{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};
const TEnumInfo QuirksModeInfo{"THtQuirksMode", {"qmDetect", "qmStandards", "qmQuirks"}};
// SethtOptions and ApplyScrollBars act on htOverLinksActive, htNoLinkUnderline, htNoWheelMouse and
// htShowVScroll; the other flags are kept in FOptions with the rest of the set.
const TEnumInfo HtmlViewerOptionInfo{
    "THtmlViewerOption",
    {"htOverLinksActive", "htNoLinkUnderline", "htPrintTableBackground", "htPrintBackground",
     "htPrintMonochromeBlack", "htShowDummyCaret", "htShowVScroll", "htNoWheelMouse",
     "htNoLinkHilite", "htNoFocusRect", "htAllowHotSpotDblClick"}};

namespace {

// Later designers may write a touch manager's settings; they are kept, nothing more.
class TTouchManager : public TPersistent {
    QBV_PERSISTENT(TTouchManager)
};

// The description is a local static, so it is built on the first call, after the base description
// it points to. The null argument stands where THTMLViewer passes its CreateInstance function.
const TClassInfo& TTouchManager::StaticClassInfo() {
    static const TClassInfo Info(
        "TTouchManager", &TPersistent::StaticClassInfo(), nullptr,
        {Prop::KeepBool("ParentTabletOptions"), Prop::KeepRef("GestureManager")});
    return Info;
}

// True for a colour that the desktop decides rather than the book. System colours such as clWindow
// have their top bit set and so are negative as a signed number; clNone and clDefault are positive
// and need tests of their own.
bool FromSystem(TColor Color) {
    return Color < 0 || Color == clNone || Color == clDefault;
}

} // namespace

// Picks a readable pair by changing only a colour that comes from the system, the text before the
// background. For example, explicit black text on clWindow, with a dark palette whose window is
// #202020, has a contrast of about 1.3; the text is fixed by the book, so the background gives way
// and becomes white.
TPageColours DefaultPageColours(TColor Background, TColor Text, const QPalette& Palette) {
    // An invalid result means that the setting names no concrete colour, and the palette's role
    // stands in. The Active group is named because the palette would otherwise answer for
    // whichever group is current.
    const auto Resolve = [&](TColor C, QPalette::ColorRole Default) {
        const QColor Q = ColorToQColor(C, Palette);
        return Q.isValid() ? Q : Palette.color(QPalette::Active, Default);
    };
    TPageColours Out{Resolve(Background, QPalette::Base), Resolve(Text, QPalette::Text)};
    if (ContrastRatio(Out.Text, Out.Background) >= 4.5) return Out;
    // Text from the system yields even when the background is from the system too, so a system
    // background keeps its own colour here.
    if (FromSystem(Text)) {
        // First the text that belongs with a system background, from the same palette.
        static const std::pair<TColor, TColor> Partners[] = {
            {clWindow, clWindowText}, {clBtnFace, clBtnText},
            {clInfoBk, clInfoText},   {clHighlight, clHighlightText},
            {clMenu, clMenuText},     {clActiveCaption, clCaptionText},
            {clNone, clWindowText},   {clDefault, clWindowText},
        };
        // The backgrounds in the table differ, so at most one row matches and the loop needs no
        // break. An explicit background matches none, and the text then keeps the colour resolved
        // above.
        for (const auto& [Back, Front] : Partners)
            if (Back == Background) Out.Text = ColorToQColor(Front, Palette);
        // A palette's own partner colours can still be too close to each other. ReadableOn keeps
        // the text where it reads and otherwise replaces it with black or white.
        Out.Text = ReadableOn(Out.Text, Out.Background);
    } else if (FromSystem(Background)) {
        Out.Background = ReadableOn(Out.Background, Out.Text);
    }
    // Two explicit colours arrive here unchanged, however weak their contrast.
    return Out;
}

// TTouchManager is local to this file, so its description is reached from outside through this
// function.
const TClassInfo& TouchManagerClassInfo() {
    return TTouchManager::StaticClassInfo();
}

// Rows that name a setter run it when the property is set, and the Float rows name a field
// directly. The Keep rows name no member of the viewer, so it does not act on those values; giving
// one an effect means replacing its row with one that names a setter or field.
const TClassInfo& THTMLViewer::StaticClassInfo() {
    using namespace Prop;
    static const TClassInfo Info(
        "THTMLViewer", &TWinControl::StaticClassInfo(), &CreateInstance<THTMLViewer>,
        {
            Enum("Align", AlignInfo, &TControl::SetAlign),
            Set("Anchors", AnchorKindInfo, &TControl::SetAnchors),
            KeepBool("AutoSize"),
            Enum("BorderStyle", HTMLBorderStyleInfo, &THTMLViewer::SetBorderStyle),
            Int("CharSet", &THTMLViewer::SetCharSet, &CharsetIdents),
            Object("Constraints", &TControl::Constraints),
            Int("Cursor", &THTMLViewer::SetCursor, &CursorIdents),
            Int("DefBackground", &THTMLViewer::SetDefBackground, &ColorIdents),
            Int("DefFontColor", &THTMLViewer::SetDefFontColor, &ColorIdents),
            Text("DefFontName", &THTMLViewer::SetDefFontName),
            Int("DefFontSize", &THTMLViewer::SetDefFontSize),
            Int("DefHotSpotColor", &THTMLViewer::SetDefHotSpotColor, &ColorIdents),
            Int("DefOverLinkColor", &THTMLViewer::SetDefOverLinkColor, &ColorIdents),
            Text("DefPreFontName", &THTMLViewer::SetDefPreFontName),
            Int("DefVisitedLinkColor", &THTMLViewer::SetDefVisitedLinkColor, &ColorIdents),
            Bool("Enabled", &TControl::SetEnabled),
            Int("Height", &TControl::SetHeight),
            KeepInt("HistoryMaxCount"),
            Set("htOptions", HtmlViewerOptionInfo, &THTMLViewer::SethtOptions),
            KeepInt("ImageCacheCount"),
            KeepInt("LoadCursor", &CursorIdents),
            Int("MarginHeight", &THTMLViewer::SetMarginHeight),
            Int("MarginWidth", &THTMLViewer::SetMarginWidth),
            Bool("NoSelect", &THTMLViewer::SetNoSelect),
            Bool("ParentColor", &TControl::SetParentColor),
            Bool("ParentFont", &TControl::SetParentFont),
            Bool("ParentShowHint", &TControl::SetParentShowHint),
            Ref("PopupMenu", "TPopupMenu", &TControl::SetPopupMenu),
            Float("PrintMarginBottom", &THTMLViewer::PrintMarginBottom),
            Float("PrintMarginLeft", &THTMLViewer::PrintMarginLeft),
            Float("PrintMarginRight", &THTMLViewer::PrintMarginRight),
            Float("PrintMarginTop", &THTMLViewer::PrintMarginTop),
            KeepInt("PrintMaxHPages"),
            Float("PrintScale", &THTMLViewer::PrintScale),
            KeepEnum("QuirksMode", QuirksModeInfo),
            Enum("ScrollBars", ScrollStyleInfo, &THTMLViewer::SetScrollBars),
            KeepText("ServerRoot"),
            Bool("ShowHint", &TControl::SetShowHint),
            Int("TabOrder", &TWinControl::SetTabOrder),
            Bool("TabStop", &TWinControl::SetTabStop),
            Int("Tag", &TComponent::SetTag),
            Text("Text", &THTMLViewer::SetDocumentText),
            KeepObject("Touch", TouchManagerClassInfo()),
            Bool("ViewImages", &THTMLViewer::SetViewImages),
            Bool("Visible", &TControl::SetVisible),
            KeepInt("VisitedMaxCount"),
            Int("Width", &TControl::SetWidth),
            KeepEvent("OnBitmapRequest"),
            KeepEvent("OnDragDrop"),
            KeepEvent("OnDragOver"),
            Event("OnEnter", &TWinControl::FOnEnter),
            Event("OnExit", &TWinControl::FOnExit),
            KeepEvent("OnFileBrowse"),
            KeepEvent("OnFilenameExpanded"),
            KeepEvent("OnFormSubmit"),
            KeepEvent("OnGesture"),
            Event("OnHistoryChange", &THTMLViewer::FOnHistoryChange),
            Event("OnHotSpotClick", &THTMLViewer::FOnHotSpotClick),
            Event("OnHotSpotCovered", &THTMLViewer::FOnHotSpotCovered),
            Event("OnhtStreamRequest", &THTMLViewer::FOnhtStreamRequest),
            KeepEvent("OnhtStreamRequested"),
            KeepEvent("OnImageClick"),
            KeepEvent("OnImageOver"),
            Event("OnImageRequest", &THTMLViewer::FOnImageRequest),
            KeepEvent("OnImageRequested"),
            KeepEvent("OnInclude"),
            Event("OnKeyDown", &TWinControl::FOnKeyDown),
            Event("OnKeyPress", &TWinControl::FOnKeyPress),
            Event("OnKeyUp", &TWinControl::FOnKeyUp),
            KeepEvent("OnLink"),
            KeepEvent("OnLoadHistoryItem"),
            KeepEvent("OnMeta"),
            KeepEvent("OnMetaRefresh"),
            Event("OnMouseDouble", &THTMLViewer::FOnMouseDouble),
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
            KeepEvent("OnPrinted"),
            KeepEvent("OnPrintFooter"),
            KeepEvent("OnPrintHeader"),
            KeepEvent("OnPrintHTMLFooter"),
            KeepEvent("OnPrintHTMLHeader"),
            KeepEvent("OnPrinting"),
            KeepEvent("OnProcessing"),
            KeepEvent("OnProgress"),
            KeepEvent("OnRightClick"),
            KeepEvent("OnScript"),
            KeepEvent("OnSectionClick"),
            KeepEvent("OnSectionOver"),
            KeepEvent("OnSoundRequest"),
        });
    return Info;
}

// An empty Kind is unequal to TEngineKind::Text, so it leads to the page engine just as any kind
// other than Text does. The factory is also given Made.Browser, which the constructor later keeps
// as FBrowser.
THTMLViewer::TMadeEngine THTMLViewer::MakeEngine(std::optional<TEngineKind> Kind) {
    TMadeEngine Made;
    Made.Engine =
        Kind == TEngineKind::Text ? NewTextEngine(Made.Browser) : NewPageEngine(Made.Browser);
    return Made;
}

// The engine is made as an argument of the delegated constructor because TWinControl needs the
// engine's frame before any member of this class exists.
THTMLViewer::THTMLViewer(TComponent* Owner) : THTMLViewer(Owner, MakeEngine()) {}

THTMLViewer::THTMLViewer(TComponent* Owner, TEngineKind Kind)
    : THTMLViewer(Owner, MakeEngine(Kind)) {}

// C++ initialises the base before the members, so Frame() is read while Made still holds the
// engine; only then is the engine moved into FEngine.
THTMLViewer::THTMLViewer(TComponent* Owner, TMadeEngine Made)
    : TWinControl(Owner, Made.Engine->Frame()), FEngine(std::move(Made.Engine)),
      FBrowser(Made.Browser) {
    SetTabStop(true);
    FEngine->OnLinkClick = [this](const THtmlLink& L) { LinkClicked(L); };
    // A null link means that the mouse has left the links. The host receives that null as it is,
    // while the event receives an empty URL.
    FEngine->OnLinkHover = [this](const THtmlLink* L) {
        if (FHost.LinkHover)
            FHost.LinkHover(*this, L);
        else if (FOnHotSpotCovered)
            FOnHotSpotCovered(this, L ? L->URL : QString());
    };
    FEngine->OnPicture = [this](const QString& Src) -> std::optional<QByteArray> {
        // This test comes before both sources, so with images switched off neither the host nor
        // the event is asked for a picture.
        if (!FViewImages) return std::nullopt;
        if (FHost.Picture) return FHost.Picture(*this, Src);
        // The handler sets this pointer through its argument. Without a handler, or when it
        // supplies nothing, the pointer stays null and StreamBytes answers none.
        TMemoryStream* Stream = nullptr;
        if (FOnImageRequest) FOnImageRequest(this, Src, Stream);
        return StreamBytes(Stream);
    };
    FEngine->OnStyleSheet = [this](const QString& Src) -> std::optional<QString> {
        if (FHost.StyleSheet) return FHost.StyleSheet(*this, Src);
        // Sheet bytes are decoded like a page's: by a byte-order mark first, then a declared
        // charset, then FCharSet.
        if (std::optional<QByteArray> Bytes = RequestStream(Src))
            return DecodePage(*Bytes, FCharSet);
        return std::nullopt;
    };
    FEngine->OnInnerPage = [this](const QString& Src) -> std::optional<QString> {
        if (FHost.InnerPage) return FHost.InnerPage(*this, Src);
        // PageHtml rather than DecodePage, so that an inner page whose name marks it as plain text
        // is escaped and shown preformatted.
        if (std::optional<QByteArray> Bytes = RequestStream(Src))
            return PageHtml(*Bytes, Src, FCharSet);
        return std::nullopt;
    };
    FEngine->OnMouse = [this](QMouseEvent* E) { MouseEvent(E); };
    FEngine->OnPaletteChange = [this] { ApplyColors(); };
    FEngine->OnContextMenu = [this](const QPoint& P) { return ContextMenu(P); };
    FEngine->OnFocus = [this] {
        if (FHost.Activated) FHost.Activated(*this);
    };
    // The fields already hold their defaults, but the engine has not been told of them, so they
    // are sent through the setters. SetDefFontName sends FDefFontSize along, so the size needs no
    // call of its own.
    FEngine->SetPageMargins(FMarginWidth, FMarginHeight);
    SetBorderStyle(FBorderStyle);
    SetCursor(FPageCursor);
    SetDefFontName(FDefFontName);
    SetDefPreFontName(FDefPreFontName);
    ApplyColors();
    ApplyScrollBars();
}

// Members go before the base, so the engine is destroyed while the TWinControl part still exists.
THTMLViewer::~THTMLViewer() = default;

// An empty stream counts as no stream, so callers need only one test for missing content.
std::optional<QByteArray> THTMLViewer::StreamBytes(const TMemoryStream* Stream) {
    if (!Stream || Stream->Size() <= 0) return std::nullopt;
    return Stream->Bytes(); // a copy: the stream is the sender's buffer, reused by its next read
}

// htFocused is the case that neither test names: a styled panel, sunken. The choice also affects
// the frame width that PageAreaHeight takes off.
void THTMLViewer::SetBorderStyle(THTMLBorderStyle Value) {
    FBorderStyle = Value;
    QFrame* Frame = FEngine->Frame();
    Frame->setFrameShape(Value == htNone ? QFrame::NoFrame : QFrame::StyledPanel);
    Frame->setFrameShadow(Value == htSingle ? QFrame::Plain : QFrame::Sunken);
    Frame->setLineWidth(1);
}

void THTMLViewer::SetCursor(TCursor Value) {
    FPageCursor = Value;
    TControl::SetCursor(Value);
    // crDefault leaves the text view's own cursor (the I-beam over text, the hand over links).
    if (Value == crDefault) {
        FEngine->SetPageCursor(nullptr);
    } else {
        const QCursor Cursor = ScreenCursor(Value);
        // The pointer refers to a local cursor and is valid only during this call.
        FEngine->SetPageCursor(&Cursor);
    }
}

// Both page colours are worked out again, because a new background can require a different text
// colour.
void THTMLViewer::SetDefBackground(TColor Value) {
    FDefBackground = Value;
    ApplyColors();
}

void THTMLViewer::SetDefFontColor(TColor Value) {
    FDefFontColor = Value;
    ApplyColors();
}

// The engine takes face and size as a pair, so each of the two setters sends the other's stored
// value. The two properties can therefore be set in either order.
void THTMLViewer::SetDefFontName(const QString& Value) {
    FDefFontName = Value;
    FEngine->SetDefaultFontFace(Value, FDefFontSize);
}

void THTMLViewer::SetDefFontSize(int Value) {
    FDefFontSize = Value;
    FEngine->SetDefaultFontFace(FDefFontName, Value);
}

void THTMLViewer::SetDefPreFontName(const QString& Value) {
    FDefPreFontName = Value;
    FEngine->SetPreFontFace(Value);
}

void THTMLViewer::SetDefHotSpotColor(TColor Value) {
    FDefHotSpotColor = Value;
    ApplyColors();
}

void THTMLViewer::SetDefOverLinkColor(TColor Value) {
    FDefOverLinkColor = Value;
    ApplyColors();
}

void THTMLViewer::SetDefVisitedLinkColor(TColor Value) {
    FDefVisitedLinkColor = Value;
    ApplyColors();
}

// htNoLinkUnderline is a negative option, so it is inverted for the engine. The scroll bars are
// applied again because htShowVScroll is part of this set.
void THTMLViewer::SethtOptions(THtmlViewerOptions Value) {
    FOptions = Value;
    FEngine->SetOverLinksActive(Value & SetOf({htOverLinksActive}));
    FEngine->SetLinkUnderline(!(Value & SetOf({htNoLinkUnderline})));
    FEngine->SetNoWheel(Value & SetOf({htNoWheelMouse}));
    ApplyScrollBars();
}

void THTMLViewer::SetMarginHeight(int Value) {
    FMarginHeight = Value;
    FEngine->SetPageMargins(FMarginWidth, FMarginHeight);
}

void THTMLViewer::SetMarginWidth(int Value) {
    FMarginWidth = Value;
    FEngine->SetPageMargins(FMarginWidth, FMarginHeight);
}

void THTMLViewer::SetNoSelect(bool Value) {
    FNoSelect = Value;
    FEngine->SetNoSelect(Value);
}

void THTMLViewer::SetScrollBars(TScrollStyle Value) {
    FScrollBars = Value;
    ApplyScrollBars();
}

// The text is already decoded, so FCharSet plays no part, and without a name it is taken as
// markup, not tested for being a plain-text page.
void THTMLViewer::SetDocumentText(const QString& Value) {
    LoadFromString(Value);
}

void THTMLViewer::ApplyColors() {
    // Link colours are resolved one by one, each with its own fallback for a setting that gives no
    // valid colour; their contrast with the background is not checked here.
    auto Q = [](TColor C, QColor Fallback) {
        const QColor Q = ColorToQColor(C);
        return Q.isValid() ? Q : Fallback;
    };
    // Background and text from the one palette in force, so that a dark desktop gives a dark
    // page with light text, never light text on a book's white.
    const TPageColours Page =
        DefaultPageColours(FDefBackground, FDefFontColor, QApplication::palette());
    FEngine->SetBackground(Page.Background);
    FEngine->SetDefaultTextColor(Page.Text);
    FEngine->SetLinkColors(Q(FDefHotSpotColor, Qt::blue), Q(FDefVisitedLinkColor, Qt::darkMagenta),
                           Q(FDefOverLinkColor, Qt::blue));
}

// htShowVScroll only strengthens a vertical bar that FScrollBars allows. With ssVertical it turns
// "as needed" into "always on"; with ssHorizontal or ssNone the vertical bar stays off despite the
// option.
void THTMLViewer::ApplyScrollBars() {
    const bool H = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    const bool V = FScrollBars == ssVertical || FScrollBars == ssBoth;
    FEngine->SetScrollBars(H ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff,
                           !V                                    ? Qt::ScrollBarAlwaysOff
                           : (FOptions & SetOf({htShowVScroll})) ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAsNeeded);
}

// The anchor is cut off for PageHtml, which judges by the name whether the page is plain text:
// "notes.txt#part" has to be seen as "notes.txt". The whole reference goes on to LoadFromString,
// which needs the anchor.
void THTMLViewer::LoadFromBuffer(const QByteArray& Bytes, const QString& Reference) {
    const qsizetype Hash = Reference.indexOf(u'#');
    LoadFromString(PageHtml(Bytes, Hash < 0 ? Reference : Reference.left(Hash), FCharSet),
                   Reference);
}

void THTMLViewer::LoadFromStream(TMemoryStream& Stream, const QString& Reference) {
    LoadFromBuffer(Stream.Bytes(), Reference);
}

// The split is at the first "#": "ch1.htm#s2" gives the name "ch1.htm" and the anchor "s2", and a
// reference without "#" gives an empty anchor. FCurrentFile keeps the reference whole and is set
// first, so code called back during ShowPage finds it already changed.
void THTMLViewer::LoadFromString(const QString& Html, const QString& Reference) {
    FCurrentFile = Reference;
    const qsizetype Hash = Reference.indexOf(u'#');
    FEngine->ShowPage(Html, Hash < 0 ? Reference : Reference.left(Hash),
                      Hash < 0 ? QString() : Reference.mid(Hash + 1));
}

void THTMLViewer::Clear() {
    FCurrentFile.clear();
    FEngine->ClearPage();
}

QString THTMLViewer::DocumentTitle() const {
    return FEngine->Title();
}

bool THTMLViewer::PositionTo(const QString& Anchor) {
    return FEngine->ScrollToName(Anchor);
}

void THTMLViewer::SelectAll() {
    FEngine->SelectAll();
}

void THTMLViewer::CopyToClipboard() {
    // Through the effects on either engine, as the text engine's own copy goes.
    const QString Text = FEngine->SelectedText();
    // Without a selection the clipboard keeps what it had.
    if (!Text.isEmpty()) Effects().SetClipboardText(Text);
}

QString THTMLViewer::SelText() const {
    return FEngine->SelectedText();
}

// Counts UTF-16 units as QString does, so a character outside the basic plane counts as two.
int THTMLViewer::SelLength() const {
    return int(FEngine->SelectedText().size());
}

int THTMLViewer::VScrollBarPosition() const {
    return FEngine->VScrollBarPosition();
}

void THTMLViewer::SetVScrollBarPosition(int Value) {
    FEngine->SetVScrollBarPosition(Value);
}

// The margins are fields that the property table writes without a setter, so a change takes effect
// at the next print and needs no notice to the engine.
void THTMLViewer::Print(int FromPage, int ToPage, QPagedPaintDevice& Printer) {
    FEngine->PrintPages(FromPage, ToPage, Printer, PrintMarginLeft, PrintMarginTop,
                        PrintMarginRight, PrintMarginBottom);
}

// The base call comes first, so that the control has its new bounds when the engine lays the page
// out for the new width.
void THTMLViewer::SetBounds(int Left, int Top, int Width, int Height) {
    TWinControl::SetBounds(Left, Top, Width, Height);
    FEngine->LayOutAt(Width);
}

int THTMLViewer::DocumentHeight() const {
    return FEngine->DocumentHeight();
}

bool THTMLViewer::HScrollBarVisible() const {
    return FEngine->IsWiderThanView();
}

// The frame takes its width at the top and at the bottom: a height of 200 with a frame of 2 leaves
// 196. The room of a horizontal scroll bar is not taken off.
int THTMLViewer::PageAreaHeight() const {
    return Height() - 2 * FEngine->Frame()->frameWidth();
}

// A host function takes the click over completely: neither the event nor Follow runs, so the link
// is not marked visited here either. Otherwise Handled starts as false, and the link is followed
// unless the handler sets it.
void THTMLViewer::LinkClicked(const THtmlLink& Link) {
    if (FHost.LinkClick) {
        FHost.LinkClick(*this, Link);
        return;
    }
    bool Handled = false;
    if (FOnHotSpotClick) FOnHotSpotClick(this, Link.URL, Handled);
    if (!Handled) Follow(Link.URL);
}

// The link is marked visited before anything is loaded, whether or not a page then comes. A URL
// such as "#s2" has an empty name and only scrolls within the current page, with no request and no
// history event; "#" alone does not even scroll.
void THTMLViewer::Follow(const QString& URL) {
    const qsizetype Hash = URL.indexOf(u'#');
    const QString Name = Hash < 0 ? URL : URL.left(Hash);
    const QString Anchor = Hash < 0 ? QString() : URL.mid(Hash + 1);
    FEngine->MarkVisited(URL);
    if (Name.isEmpty()) {
        if (!Anchor.isEmpty()) PositionTo(Anchor);
        return;
    }
    if (!FOnhtStreamRequest) return;
    const std::optional<QByteArray> Bytes = RequestStream(Name);
    // The name without its anchor was enough for the request, but the full URL is passed here so
    // that the new page opens at the anchor. When the handler gives no content, an empty page is
    // loaded under that URL.
    LoadFromBuffer(Bytes.value_or(QByteArray()), URL);
    // Raised after the load, so the handler finds the new page in place.
    if (FOnHistoryChange) FOnHistoryChange(this);
}

// Shared by followed links, style sheets and inner pages. The result is none without a handler,
// without a stream or with an empty one. The stream stays with the handler: its bytes are copied
// and it is not deleted here.
std::optional<QByteArray> THTMLViewer::RequestStream(const QString& Name) {
    if (!FOnhtStreamRequest) return std::nullopt;
    TMemoryStream* Stream = nullptr;
    FOnhtStreamRequest(this, Name, Stream);
    return StreamBytes(Stream);
}

void THTMLViewer::MouseEvent(QMouseEvent* E) {
    // A press on a page that already has the focus brings no focus event, so activation is
    // reported here as well. One click that also moves the focus can therefore call Activated
    // twice.
    if (E->type() == QEvent::MouseButtonPress && FHost.Activated) FHost.Activated(*this);
    // On a release, Qt leaves the released button out of buttons(), so the handler learns which
    // one it was from Button.
    const TShiftState Shift = ShiftStateOf(E->modifiers(), E->buttons());
    const QPoint P = E->position().toPoint();
    // Buttons other than right and middle count as left. That includes the "no button" of a mouse
    // move, whose event is not given Button.
    const TMouseButton Button = E->button() == Qt::RightButton    ? mbRight
                                : E->button() == Qt::MiddleButton ? mbMiddle
                                                                  : mbLeft;
    switch (E->type()) {
    case QEvent::MouseButtonPress:
        if (FOnMouseDown) FOnMouseDown(this, Button, Shift, P.x(), P.y());
        break;
    // Qt sends this in place of the second press, so a double click raises OnMouseDown once, then
    // OnMouseDouble, with OnMouseUp after each.
    case QEvent::MouseButtonDblClick:
        if (FOnMouseDouble) FOnMouseDouble(this, Button, Shift | SetOf({ssDouble}), P.x(), P.y());
        break;
    case QEvent::MouseMove:
        if (FOnMouseMove) FOnMouseMove(this, Shift, P.x(), P.y());
        break;
    case QEvent::MouseButtonRelease:
        if (FOnMouseUp) FOnMouseUp(this, Button, Shift, P.x(), P.y());
        break;
    default:
        break;
    }
}

bool THTMLViewer::ContextMenu(const QPoint& GlobalPos) {
    // A host function decides alone: when it returns null, the viewer's own PopupMenu is not
    // tried.
    TComponent* Menu = FHost.PopupMenu ? FHost.PopupMenu() : PopupMenu();
    // The cast gives null for a null menu and for a component that cannot pop up, and both end in
    // false, which tells the engine that no menu was shown.
    if (auto* Provider = dynamic_cast<TPopupProvider*>(Menu)) {
        Provider->Popup(GlobalPos.x(), GlobalPos.y(), this);
        return true;
    }
    return false;
}
