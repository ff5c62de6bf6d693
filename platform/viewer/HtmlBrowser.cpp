// The page widget: resource loading through callbacks, link targets, link colours and hover,
// pictures (animated ones too), selection, scrolling and printing.
#include "platform/viewer/HtmlBrowser.h"

#include "platform/system/Effects.h"

#include "markup/CssColour.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextFrame>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The block that holds a name, and where: a name with text of its own is in that text's first
// fragment. An empty <a name></a> or an id on a block has no fragment: Qt keeps such a name in
// the char format of the block it stands before. One pass over the page, without touching its
// layout.
QTextBlock BlockNamed(const QTextDocument& Doc, const QString& Name, int* Position = nullptr) {
    for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next()) {
        const QTextCharFormat BlockFormat = B.charFormat();
        if (BlockFormat.isAnchor() && BlockFormat.anchorNames().contains(Name)) {
            if (Position) *Position = B.position();
            return B;
        }
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextCharFormat F = It.fragment().charFormat();
            if (F.isAnchor() && F.anchorNames().contains(Name)) {
                if (Position) *Position = It.fragment().position();
                return B;
            }
        }
    }
    return {};
}

// Tells the page widgets that the application's palette changed (the desktop's theme): the
// application object hears of it, widgets whose palette the viewer set do not.
class TPaletteWatch : public QObject {
public:
    // None without an application (and after it has gone).
    static TPaletteWatch* Instance() {
        static QPointer<TPaletteWatch> Watch;
        if (!Watch && qApp) Watch = new TPaletteWatch(qApp);
        return Watch;
    }
    void Add(THtmlBrowser* Browser) { FBrowsers.insert(Browser); }
    void Remove(THtmlBrowser* Browser) { FBrowsers.remove(Browser); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange)
            for (THtmlBrowser* B : QSet<THtmlBrowser*>(FBrowsers))
                if (FBrowsers.contains(B) && B->OnPaletteChange) B->OnPaletteChange();
        return false;
    }

private:
    explicit TPaletteWatch(QObject* App) : QObject(App) { App->installEventFilter(this); }
    QSet<THtmlBrowser*> FBrowsers;
};

// The colour of the first text of the page that colours itself (links aside, whose colours are
// the viewer's) and does not read on Background; invalid when all of it reads.
QColor UnreadableText(const QTextDocument& Doc, const QColor& Background) {
    for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next())
        for (QTextBlock::iterator It = B.begin(); !It.atEnd(); ++It) {
            const QTextCharFormat F = It.fragment().charFormat();
            if (F.isAnchor() || !F.hasProperty(QTextFormat::ForegroundBrush) ||
                F.hasProperty(QTextFormat::BackgroundBrush))
                continue;
            const QColor C = F.foreground().color();
            if (F.foreground().style() != Qt::NoBrush && ContrastRatio(C, Background) < 4.5)
                return C;
        }
    return {};
}

} // namespace

double ContrastRatio(const QColor& A, const QColor& B) {
    const auto Luminance = [](const QColor& C) {
        const auto Linear = [](double V) {
            return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
        };
        const QColor Rgb = C.toRgb();
        return 0.2126 * Linear(Rgb.redF()) + 0.7152 * Linear(Rgb.greenF()) +
               0.0722 * Linear(Rgb.blueF());
    };
    const double La = Luminance(A), Lb = Luminance(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QColor ReadableOn(const QColor& Text, const QColor& Background) {
    if (ContrastRatio(Text, Background) >= 4.5) return Text;
    const QColor Black(Qt::black), White(Qt::white);
    return ContrastRatio(Black, Background) >= ContrastRatio(White, Background) ? Black : White;
}

THtmlBrowser::THtmlBrowser(QWidget* Parent)
    : QTextBrowser(Parent), FVisited(std::make_shared<QSet<QString>>()) {
    // Links are ours to follow: the browser must never open a file or an address itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    if (TPaletteWatch* Watch = TPaletteWatch::Instance()) Watch->Add(this);
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlBrowser::LinkClicked);
    // A resize comes in bursts while the reader drags the window's edge: the page is prepared
    // again once, when they stop.
    FReprepare = new QTimer(this);
    FReprepare->setSingleShot(true);
    FReprepare->setInterval(100);
    connect(FReprepare, &QTimer::timeout, this, &THtmlBrowser::Reprepare);
    UpdateInteraction();
    UpdateStyleSheet();
}

THtmlBrowser::~THtmlBrowser() {
    if (TPaletteWatch* Watch = TPaletteWatch::Instance()) Watch->Remove(this);
    StopAnimations();
}

QString THtmlBrowser::VisitedKey(const QString& URL) {
    return URL.trimmed().toLower();
}

void THtmlBrowser::ShowPage(const QString& Html, const QString& Anchor) {
    FSource = Html;
    FAnchor.clear();
    Show(PreparePage(Html, PageWidth(), OnStyleSheet, FontPixels()));
    // A new page starts at its left edge, whatever the last one was scrolled to.
    horizontalScrollBar()->setValue(0);
    if (!Anchor.isEmpty())
        ScrollToName(Anchor);
    else
        verticalScrollBar()->setValue(0);
}

void THtmlBrowser::ClearPage() {
    FSource.clear();
    FAnchor.clear();
    Show(TPreparedPage());
}

void THtmlBrowser::Show(TPreparedPage Page) {
    StopAnimations();
    SetHovered(-1);
    FReprepare->stop();
    FResizeShare.reset();
    FPendingAnchor.clear();
    FDecoded = FMissing = 0;
    FPage = std::move(Page);
    // A screen reader names the page by its title, as the window's caption shows it.
    setAccessibleName(FPage.Title);
    FPreparedWidth = PageWidth();
    FPageNormal = QColor(FPage.LinkColor);
    FPageVisited = QColor(FPage.VisitedColor);
    FPageOver = QColor(FPage.ActiveColor);
    UpdateStyleSheet();
    NewDocument(FPage.Html);
}

void THtmlBrowser::Reprepare() {
    FReprepare->stop();
    const std::optional<double> Before = std::exchange(FResizeShare, std::nullopt);
    if (!FPage.WidthDependent || PageWidth() == FPreparedWidth) return;
    QScrollBar* V = verticalScrollBar();
    const QString Anchor = !FPendingAnchor.isEmpty()                           ? FPendingAnchor
                           : !FAnchor.isEmpty() && V->value() == FAnchorScroll ? FAnchor
                                                                               : QString();
    const double Share =
        Before.value_or(V->maximum() > 0 ? double(V->value()) / V->maximum() : 0.0);
    const int Left = horizontalScrollBar()->value();
    // The sheets were read for the page already; only the pictures change.
    const QHash<QString, QString> Read = FPage.Sheets;
    Show(PreparePage(
        FSource, PageWidth(),
        [&](const QString& Src) -> std::optional<QString> {
            if (auto It = Read.constFind(Src.toLower()); It != Read.constEnd()) return *It;
            return OnStyleSheet ? OnStyleSheet(Src) : std::nullopt;
        },
        FontPixels()));
    horizontalScrollBar()->setValue(Left);
    if (Anchor.isEmpty() || !ScrollToName(Anchor)) {
        FAnchor.clear();
        // The text view sets its range when it has laid the page out, later; the place is set
        // now.
        const int Height = int(std::ceil(document()->documentLayout()->documentSize().height()));
        V->setRange(0, std::max(Height - viewport()->height(), 0));
        V->setValue(int(std::lround(Share * V->maximum())));
    }
    emit Reprepared();
}

void THtmlBrowser::NewDocument(const QString& Html) {
    // Each page gets a document of its own: the pictures of the last page, whose names the new
    // one reuses, leave with the old document, and the page is laid out once, margins and all.
    auto* Doc = new QTextDocument(this);
    Doc->setUndoRedoEnabled(false);
    Doc->setDefaultFont(document()->defaultFont());
    Doc->setDefaultStyleSheet(document()->defaultStyleSheet());
    Doc->setHtml(Html);
    ApplyMargins(*Doc);
    // The text engine paints the page's background behind everything: the viewer paints it
    // instead, and the main content's own in front of it.
    FMainFirst = FMainEnd = -1;
    const QBrush Body = Doc->rootFrame()->frameFormat().background();
    FPageColour = Body.style() == Qt::SolidPattern ? Body.color() : QColor();
    if (!FPage.MainBackground.isEmpty()) {
        const QTextBlock First = BlockNamed(*Doc, FPage.MainStart);
        if (First.isValid()) {
            const QTextBlock End =
                FPage.MainEnd.isEmpty() ? QTextBlock() : BlockNamed(*Doc, FPage.MainEnd);
            FMainFirst = First.blockNumber();
            FMainEnd = End.isValid() ? End.blockNumber() : -1;
            const std::optional<TCssColour> C = ReadCssColour(FPage.MainBackground);
            FMainBrush = C ? QBrush(QColor(C->Red, C->Green, C->Blue, C->Alpha)) : QBrush();
            if (C) FPageColour = FMainBrush.color();
            QTextFrameFormat Root = Doc->rootFrame()->frameFormat();
            FPageBrush = Root.background();
            Root.clearBackground();
            Doc->rootFrame()->setFrameFormat(Root);
        }
    }
    // Link text has the normal colour from the style sheet. The visited links are recoloured
    // here, before the document is laid out, in one edit: an edit of a laid-out page costs a
    // layout pass over the rest of it, one per link.
    IndexLinkRanges(*Doc);
    QTextCursor Edit(Doc);
    Edit.beginEditBlock();
    for (int I = 0; I < int(FLinkRanges.size()); ++I)
        if (BaseLinkColor(I) != PageLinkColor()) ApplyLinkColor(*Doc, I, false);
    Edit.endEditBlock();
    UpdatePageColours(*Doc);
    // The text view frees the document it made itself; ours go later, since this may run
    // inside a click on the old page.
    QPointer<QTextDocument> Old = document();
    setDocument(Doc);
    if (Old && Old->parent() == this) Old->deleteLater();
}

bool THtmlBrowser::ScrollToName(const QString& Anchor) {
    // Find the name first: scrollToAnchor says nothing when there is none.
    if (Anchor.isEmpty() || AnchorPosition(Anchor) < 0) return false;
    FAnchor = Anchor;
    // A hidden page is laid out again at its real size when it is shown (a popup is sized, a
    // frame gets its share of the frameset), which would move the anchor away from the top.
    if (!isVisible()) {
        FPendingAnchor = Anchor;
        return true;
    }
    FPendingAnchor.clear();
    scrollToAnchor(Anchor);
    FAnchorScroll = verticalScrollBar()->value();
    return true;
}

int THtmlBrowser::AnchorPosition(const QString& Anchor) const {
    int Position = -1;
    BlockNamed(*document(), Anchor, &Position);
    return Position;
}

void THtmlBrowser::SetVisitedLinks(TVisitedLinks Visited) {
    FVisited = Visited ? std::move(Visited) : std::make_shared<QSet<QString>>();
}

void THtmlBrowser::MarkVisited(const QString& URL) {
    const QString Key = VisitedKey(URL);
    FVisited->insert(Key);
    std::vector<int> Links;
    for (int I = 0; I < int(FPage.Links.size()); ++I)
        if (VisitedKey(FPage.Links[size_t(I)].URL) == Key) Links.push_back(I);
    if (Links.empty()) return;
    QTextCursor Edit(document());
    Edit.beginEditBlock();
    for (int I : Links)
        ApplyLinkColor(*document(), I, I == FHovered);
    Edit.endEditBlock();
}

void THtmlBrowser::SetLinkColors(const QColor& Normal, const QColor& Visited, const QColor& Over) {
    FNormal = Normal;
    FVisitedColor = Visited;
    FOver = Over;
    UpdateStyleSheet();
    if (FLinkRanges.empty()) return;
    QTextCursor Edit(document());
    Edit.beginEditBlock();
    for (int I = 0; I < int(FLinkRanges.size()); ++I)
        ApplyLinkColor(*document(), I, I == FHovered);
    Edit.endEditBlock();
}

void THtmlBrowser::SetOverLinksActive(bool Value) {
    FOverActive = Value;
    if (FHovered >= 0) ApplyLinkColor(*document(), FHovered, true);
}

void THtmlBrowser::SetLinkUnderline(bool Value) {
    FUnderline = Value;
    UpdateStyleSheet();
}

void THtmlBrowser::SetDefaultTextColor(const QColor& Color) {
    FDefaultText = Color;
    UpdatePageColours(*document());
}

void THtmlBrowser::UpdatePageColours(const QTextDocument& Doc) {
    // A page that gives itself a background was written for text that reads on it, and one that
    // colours its text for a background it reads on: the default colours of a dark desktop
    // would lose either on a page written for white.
    // Pages are written for white, as browsers show them: only a dark default gives way, to
    // white, where the page's own text reads better there.
    FTextBackground = QColor();
    const QColor White(Qt::white), Black(Qt::black);
    const bool Dark =
        ContrastRatio(FDefaultBackground, White) > ContrastRatio(FDefaultBackground, Black);
    if (!FPageColour.isValid() && Dark)
        if (const QColor Own = UnreadableText(Doc, FDefaultBackground);
            Own.isValid() && ContrastRatio(Own, White) > ContrastRatio(Own, FDefaultBackground))
            FTextBackground = White;
    const QColor Under = FPageColour.isValid() ? FPageColour : FTextBackground;
    const QColor Base = FTextBackground.isValid() ? FTextBackground : FDefaultBackground;
    const QColor Text = Under.isValid() ? ReadableOn(FDefaultText, Under) : FDefaultText;
    if (palette().color(QPalette::Base) != Base) SetPaletteColor(QPalette::Base, Base);
    if (palette().color(QPalette::Text) != Text) SetPaletteColor(QPalette::Text, Text);
}

void THtmlBrowser::SetPaletteColor(QPalette::ColorRole Role, const QColor& Color) {
    QPalette P = palette();
    P.setColor(Role, Color);
    setPalette(P);
}

void THtmlBrowser::SetBackground(const QColor& Color) {
    FDefaultBackground = Color;
    UpdatePageColours(*document());
}

void THtmlBrowser::SetDefaultFontFace(const QString& Name, int PointSize) {
    QFont F = document()->defaultFont();
    // An empty name is the default family, named here once: a font without a family is looked
    // up again on every layout.
    F.setFamilies(Name.isEmpty() ? QApplication::font().families() : QStringList{Name});
    if (PointSize > 0) F.setPointSize(PointSize);
    FPageFont = F;
    document()->setDefaultFont(F);
}

void THtmlBrowser::SetPreFontFace(const QString& Name) {
    FPreFont = Name;
    UpdateStyleSheet();
}

void THtmlBrowser::SetNoSelect(bool Value) {
    FNoSelect = Value;
    UpdateInteraction();
}

void THtmlBrowser::SetPageCursor(const QCursor& Cursor) {
    viewport()->setCursor(Cursor);
}

void THtmlBrowser::SetPageMargins(int Width, int Height) {
    FMarginWidth = std::max(Width, 0);
    FMarginHeight = std::max(Height, 0);
    ApplyMargins(*document());
    Reprepare();
}

void THtmlBrowser::ApplyMargins(QTextDocument& Doc) const {
    Doc.setDocumentMargin(0);
    QTextFrameFormat F = Doc.rootFrame()->frameFormat();
    F.setLeftMargin(FMarginWidth);
    F.setRightMargin(FMarginWidth);
    F.setTopMargin(FMarginHeight);
    F.setBottomMargin(FMarginHeight);
    Doc.rootFrame()->setFrameFormat(F);
}

void THtmlBrowser::UpdateInteraction() {
    Qt::TextInteractionFlags Flags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    // Selecting by keyboard would bring a blinking caret, and the arrow keys would move it
    // instead of the page: a page is read, not edited.
    if (!FNoSelect) Flags |= Qt::TextSelectableByMouse;
    setTextInteractionFlags(Flags);
    if (FNoSelect) setTextCursor(QTextCursor(document()));
}

void THtmlBrowser::UpdateStyleSheet() {
    QString Css = QStringLiteral("a { color: %1; text-decoration: %2; }")
                      .arg(PageLinkColor().name(), FUnderline ? u"underline" : u"none");
    if (!FPreFont.isEmpty())
        Css += QStringLiteral(" pre, code, tt, kbd, samp { font-family: \"%1\"; }")
                   .arg(QString(FPreFont).remove(u'"'));
    // The viewer's settings arrive one by one, and each sheet set is parsed again.
    if (document()->defaultStyleSheet() == Css) return;
    document()->setDefaultStyleSheet(Css);
}

QColor THtmlBrowser::PageLinkColor() const {
    return FPageNormal.isValid() ? FPageNormal : FNormal;
}

void THtmlBrowser::IndexLinkRanges(const QTextDocument& Doc) {
    // Only link text in the default link colour takes the visited and hover colours; text the
    // page coloured itself keeps its colour.
    FLinkRanges.assign(FPage.Links.size(), {});
    const QColor Default = PageLinkColor();
    for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment Frag = It.fragment();
            const QTextCharFormat F = Frag.charFormat();
            if (!F.isAnchor()) continue;
            const int I = LinkIndexOf(F.anchorHref());
            if (I < 0 || I >= int(FLinkRanges.size())) continue;
            const QBrush Fg = F.foreground();
            if (Fg.style() != Qt::NoBrush && Fg.color() != FNormal && Fg.color() != Default)
                continue;
            FLinkRanges[size_t(I)].push_back({Frag.position(), Frag.length()});
        }
}

QColor THtmlBrowser::BaseLinkColor(int LinkIndex) const {
    const bool Seen = FVisited->contains(VisitedKey(FPage.Links[size_t(LinkIndex)].URL));
    if (Seen) return FPageVisited.isValid() ? FPageVisited : FVisitedColor;
    return PageLinkColor();
}

void THtmlBrowser::ApplyLinkColor(QTextDocument& Doc, int LinkIndex, bool Hovered) {
    if (LinkIndex < 0 || LinkIndex >= int(FLinkRanges.size())) return;
    const QColor C = Hovered && FOverActive ? (FPageOver.isValid() ? FPageOver : FOver)
                                            : BaseLinkColor(LinkIndex);
    QTextCharFormat F;
    F.setForeground(C);
    for (const TRange& R : FLinkRanges[size_t(LinkIndex)]) {
        QTextCursor Cur(&Doc);
        Cur.setPosition(R.Position);
        Cur.setPosition(R.Position + R.Length, QTextCursor::KeepAnchor);
        Cur.mergeCharFormat(F);
    }
}

QColor THtmlBrowser::LinkTextColor(int LinkIndex) const {
    if (LinkIndex < 0 || LinkIndex >= int(FLinkRanges.size()) ||
        FLinkRanges[size_t(LinkIndex)].empty())
        return {};
    QTextCursor Cur(document());
    Cur.setPosition(FLinkRanges[size_t(LinkIndex)].front().Position + 1);
    return Cur.charFormat().foreground().color();
}

void THtmlBrowser::SetHovered(int LinkIndex) {
    if (LinkIndex == FHovered) return;
    const int Old = FHovered;
    FHovered = LinkIndex;
    if (FOverActive) {
        QTextCursor Edit(document());
        Edit.beginEditBlock();
        ApplyLinkColor(*document(), Old, false);
        ApplyLinkColor(*document(), FHovered, true);
        Edit.endEditBlock();
    }
    if (OnLinkHover) OnLinkHover(FHovered >= 0 ? &FPage.Links[size_t(FHovered)] : nullptr);
}

void THtmlBrowser::LinkClicked(const QUrl& Url) {
    if (FDropClick) return;
    const int I = LinkIndexOf(Url.toString());
    if (I < 0 || I >= int(FPage.Links.size())) return;
    // The handler may load another page into this browser, which replaces FPage.
    const THtmlLink Link = FPage.Links[size_t(I)];
    if (OnLinkClick) OnLinkClick(Link);
}

void THtmlBrowser::TrackDrag(QMouseEvent* Event) {
    // The text view follows a link on release wherever the press was; a reader who dragged
    // the page meant to move it, not to open the link the drag happened to start on.
    const QPoint P = Event->position().toPoint();
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick) {
        FPressPos = P;
        FDragged = false;
    } else if ((P - FPressPos).manhattanLength() > QApplication::startDragDistance()) {
        FDragged = true;
    }
}

void THtmlBrowser::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouse) OnMouse(Event);
    if (Event->buttons() & Qt::LeftButton) TrackDrag(Event);
    const int I = LinkIndexOf(anchorAt(Event->position().toPoint()));
    SetHovered(I >= 0 && I < int(FPage.Links.size()) ? I : -1);
    QTextBrowser::mouseMoveEvent(Event);
    // Reported once, above: the event must not reach the widget's own listeners too.
    Event->accept();
}

void THtmlBrowser::mousePressEvent(QMouseEvent* Event) {
    if (OnMouse) OnMouse(Event);
    if (Event->button() == Qt::LeftButton) TrackDrag(Event);
    QTextBrowser::mousePressEvent(Event);
    Event->accept();
}

void THtmlBrowser::mouseReleaseEvent(QMouseEvent* Event) {
    if (OnMouse) OnMouse(Event);
    const bool Left = Event->button() == Qt::LeftButton;
    if (Left) TrackDrag(Event);
    FDropClick = Left && FDragged;
    QTextBrowser::mouseReleaseEvent(Event);
    FDropClick = false;
    if (Left) OfferSelection();
    Event->accept();
}

void THtmlBrowser::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (OnMouse) OnMouse(Event);
    if (Event->button() == Qt::LeftButton) TrackDrag(Event);
    QTextBrowser::mouseDoubleClickEvent(Event);
    Event->accept();
}

void THtmlBrowser::keyPressEvent(QKeyEvent* Event) {
    // Selecting all and copying are the key handler's to do (it knows whether the book allows
    // selection); the text view's own copy would also bypass the clipboard seam.
    if (Event->matches(QKeySequence::SelectAll) || Event->matches(QKeySequence::Copy)) {
        Event->accept();
        return;
    }
    // The text view moves only a caret with these, and the page shows none.
    if (Event->modifiers() == Qt::ControlModifier &&
        (Event->key() == Qt::Key_Home || Event->key() == Qt::Key_End)) {
        QScrollBar* Bar = verticalScrollBar();
        Bar->setValue(Event->key() == Qt::Key_Home ? Bar->minimum() : Bar->maximum());
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
        Event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(Event);
    // As on the platform the design comes from, a key the page does not use goes no further:
    // the frame viewer reports it once, with this page as the sender.
    Event->accept();
}

void THtmlBrowser::keyReleaseEvent(QKeyEvent* Event) {
    QTextBrowser::keyReleaseEvent(Event);
    Event->accept();
}

void THtmlBrowser::focusInEvent(QFocusEvent* Event) {
    QTextBrowser::focusInEvent(Event);
    if (OnFocus) OnFocus();
}

void THtmlBrowser::changeEvent(QEvent* Event) {
    QTextBrowser::changeEvent(Event);
    // The text view gives its page the widget's font whenever that changes, as it does when a
    // frame's page is placed in a window with a font of its own; the page keeps the viewer's.
    if (Event->type() == QEvent::FontChange && FPageFont) document()->setDefaultFont(*FPageFont);
}

void THtmlBrowser::showEvent(QShowEvent* Event) {
    QTextBrowser::showEvent(Event);
    if (!FPendingAnchor.isEmpty()) ScrollToName(std::exchange(FPendingAnchor, QString()));
}

void THtmlBrowser::wheelEvent(QWheelEvent* Event) {
    if (FNoWheel) {
        Event->accept();
        return;
    }
    QTextBrowser::wheelEvent(Event);
}

void THtmlBrowser::contextMenuEvent(QContextMenuEvent* Event) {
    // No built-in menu: only the one the viewer was given.
    if (OnContextMenu) OnContextMenu(Event->globalPos());
    Event->accept();
}

bool THtmlBrowser::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::Leave) SetHovered(-1);
    return QTextBrowser::viewportEvent(Event);
}

int THtmlBrowser::VScrollBarPosition() const {
    return verticalScrollBar()->value();
}

void THtmlBrowser::SetVScrollBarPosition(int Value) {
    FPendingAnchor.clear();
    FAnchor.clear();
    verticalScrollBar()->setValue(Value);
}

QString THtmlBrowser::SelectedText() const {
    const QTextCursor C = textCursor();
    if (!C.hasSelection()) return {};
    // Paragraph and line separators become line breaks, non-breaking spaces plain ones; a
    // picture, which the text view holds as a stand-in character, is no text.
    QString T = C.selection().toPlainText();
    T.replace(QChar::Nbsp, u' ');
    T.remove(QChar::ObjectReplacementCharacter);
    // The breaks the preparation put into overlong runs are not the page's text.
    if (FPage.BreaksAdded) T.remove(QChar(0x200B));
    return T;
}

void THtmlBrowser::CopySelection() const {
    const QString T = SelectedText();
    if (!T.isEmpty()) Effects().SetClipboardText(T);
}

void THtmlBrowser::OfferSelection() const {
    const QString T = SelectedText();
    if (!T.isEmpty()) Effects().SetSelectionText(T);
}

int THtmlBrowser::DocumentHeightAt(int Width) {
    resize(Width, height());
    Reprepare();
    const int Frame = 2 * frameWidth();
    int Area = Width - Frame;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        Area -= verticalScrollBar()->sizeHint().width();
    document()->setTextWidth(std::max(Area, 1));
    return int(std::ceil(document()->size().height()));
}

int THtmlBrowser::FontPixels() const {
    return QFontInfo(document()->defaultFont()).pixelSize();
}

int THtmlBrowser::PageWidth() const {
    int Area = width() - 2 * frameWidth();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        Area -= verticalScrollBar()->sizeHint().width();
    return std::max(Area - 2 * FMarginWidth, 1);
}

void THtmlBrowser::resizeEvent(QResizeEvent* Event) {
    const bool Changes = FPage.WidthDependent && PageWidth() != FPreparedWidth;
    // Where the reader is when a burst begins, before the text view lays the page out anew.
    if (Changes && !FReprepare->isActive()) {
        const QScrollBar* V = verticalScrollBar();
        FResizeShare = V->maximum() > 0 ? double(V->value()) / V->maximum() : 0.0;
    }
    QTextBrowser::resizeEvent(Event);
    if (Changes) FReprepare->start();
}

void THtmlBrowser::paintEvent(QPaintEvent* Event) {
    if (FMainFirst >= 0) PaintMainBackground(Event->rect());
    QTextBrowser::paintEvent(Event);
}

void THtmlBrowser::PaintMainBackground(const QRect& Area) {
    const QTextDocument& Doc = *document();
    QAbstractTextDocumentLayout& Layout = *Doc.documentLayout();
    const QTextBlock First = Doc.findBlockByNumber(FMainFirst);
    if (!First.isValid()) return;
    // From the end of the block before to the start of the block after, margins and all; a
    // block after that is not laid out yet lies below what can be seen.
    const QTextBlock Before = First.previous();
    const double Top = Before.isValid() ? Layout.blockBoundingRect(Before).bottom() : 0.0;
    double Bottom = std::numeric_limits<int>::max();
    if (const QTextBlock After = Doc.findBlockByNumber(FMainEnd);
        After.isValid() && After.layout() && After.layout()->lineCount() > 0)
        Bottom = Layout.blockBoundingRect(After).top();
    const int Dy = verticalScrollBar()->value();
    QPainter P(viewport());
    if (FPageBrush.style() != Qt::NoBrush) P.fillRect(Area, FPageBrush);
    const QRectF Main(Area.left(), Top - Dy, Area.width(), std::min(Bottom - Top, 1e7));
    P.fillRect(Main.intersected(QRectF(Area)), FMainBrush);
}

bool THtmlBrowser::IsWiderThanView() const {
    const int Area = width() - 2 * frameWidth();
    return document()->size().width() > Area + 0.5;
}

void THtmlBrowser::PrintPages(int FromPage, int ToPage, QPagedPaintDevice& Printer,
                              double MarginLeftCm, double MarginTopCm, double MarginRightCm,
                              double MarginBottomCm) {
    FromPage = std::max(FromPage, 1);
    ToPage = std::max(ToPage, FromPage);
    Printer.setPageMargins(
        QMarginsF(MarginLeftCm * 10, MarginTopCm * 10, MarginRightCm * 10, MarginBottomCm * 10),
        QPageLayout::Millimeter);
    QPageRanges Pages;
    Pages.addRange(FromPage, ToPage);
    Printer.setPageRanges(Pages);
    document()->print(&Printer);
}

QImage THtmlBrowser::PlaceholderImage() {
    static const QImage Image = [] {
        QImage I(20, 20, QImage::Format_ARGB32);
        I.fill(Qt::white);
        QPainter P(&I);
        P.setPen(QColor(128, 128, 128));
        P.drawRect(0, 0, 19, 19);
        P.setPen(QColor(200, 0, 0));
        P.drawLine(5, 5, 14, 14);
        P.drawLine(14, 5, 5, 14);
        return I;
    }();
    return Image;
}

int THtmlBrowser::RunningAnimations() const {
    int N = 0;
    for (const QMovie* M : FMovies)
        N += M->state() == QMovie::Running;
    return N;
}

void THtmlBrowser::StopAnimations() {
    for (QMovie* M : FMovies) {
        M->stop();
        QIODevice* Device = M->device();
        delete M;
        delete Device;
    }
    FMovies.clear();
}

QImage THtmlBrowser::DecodePicture(const QUrl& Name, const QByteArray& Bytes, int MaxWidth) {
    auto* Buffer = new QBuffer();
    Buffer->setData(Bytes);
    Buffer->open(QIODevice::ReadOnly);
    QImageReader Reader(Buffer);
    QImage First = Reader.read();
    if (First.isNull()) {
        delete Buffer;
        return {};
    }
    // A picture wider than its max-width is shown smaller, as it was drawn: the text engine
    // lays a picture out at the size of the resource.
    const QSize Natural = First.size();
    QSize Size = Natural;
    if (MaxWidth > 0 && Size.width() > MaxWidth) {
        Size =
            QSize(MaxWidth,
                  std::max(int(std::lround(double(Size.height()) * MaxWidth / Size.width())), 1));
        First = First.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (Reader.supportsAnimation() && Reader.imageCount() != 1) {
        Buffer->seek(0);
        auto* Movie = new QMovie(Buffer, QByteArray(), this);
        if (Movie->isValid() && Movie->frameCount() != 1) {
            if (Size != Natural) Movie->setScaledSize(Size);
            connect(Movie, &QMovie::frameChanged, this, [this, Movie, Name](int) {
                document()->addResource(QTextDocument::ImageResource, Name, Movie->currentImage());
                viewport()->update();
            });
            FMovies.push_back(Movie);
            Movie->start();
            return First;
        }
        delete Movie;
    }
    delete Buffer;
    return First;
}

QVariant THtmlBrowser::loadResource(int Type, const QUrl& Name) {
    const QString Key = Name.toString();
    if (Type == QTextDocument::ImageResource) {
        const int I = ImageIndexOf(Key);
        const QString Src = I >= 0 && I < FPage.Images.size() ? FPage.Images[I] : Key;
        std::optional<QByteArray> Bytes;
        if (OnPicture && !Src.isEmpty()) Bytes = OnPicture(Src);
        QImage Image;
        if (Bytes && !Bytes->isEmpty())
            Image = DecodePicture(Name, *Bytes,
                                  I >= 0 && I < FPage.MaxWidths.size() ? FPage.MaxWidths[I] : 0);
        if (Image.isNull()) {
            ++FMissing;
            // Every picture of an element is renamed; the others are a style's backgrounds,
            // of which a browser draws nothing where it cannot have them, rather than an icon
            // tiled over the text.
            if (I < 0) return {};
            return PlaceholderImage();
        }
        ++FDecoded;
        return Image;
    }
    // Never the base class: it would read the name from disk.
    return {};
}
