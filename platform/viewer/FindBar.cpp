// The find bar under the pages: incremental, case-insensitive search with every match marked.
#include "platform/viewer/FindBar.h"

#include "platform/viewer/HtmlBrowser.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>

// The text, letter case ignored, with a zero-width space allowed between its characters: the
// page's preparation put them into runs too long to lay out without a break.
static QRegularExpression AcrossBreaks(const QString& Text) {
    QString Pattern;
    for (qsizetype I = 0; I < Text.size();) {
        const qsizetype Length =
            Text[I].isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        if (I > 0) Pattern += QStringLiteral("\\x{200B}?");
        Pattern += QRegularExpression::escape(QStringView(Text).mid(I, Length));
        I += Length;
    }
    return QRegularExpression(Pattern, QRegularExpression::CaseInsensitiveOption);
}

TFindBar::TFindBar(QWidget* Parent)
    : QWidget(Parent), FLabel(new QLabel(FTexts.Label, this)), FEdit(new QLineEdit(this)),
      FStatus(new QLabel(this)) {
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(4, 2, 4, 2);
    Layout->addWidget(FLabel);
    Layout->addWidget(FEdit, 1);
    Layout->addWidget(FStatus);
    FLabel->setBuddy(FEdit);
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textEdited, this, [this] { Search(); });
    hide();
}

void TFindBar::SetTexts(const TFindTexts& Texts) {
    FTexts = Texts;
    FLabel->setText(FTexts.Label);
    ShowStatus();
}

void TFindBar::Open(TPageEngine* Engine) {
    if (!Engine) return;
    if (Engine->Frame() != FEngineFrame || FPage) {
        Close();
        disconnect(FFollowing);
        FPage = nullptr;
        FEngine = Engine;
        FEngineFrame = Engine->Frame();
    }
    show();
    FEdit->setFocus(Qt::ShortcutFocusReason);
    FEdit->selectAll();
    Search();
}

void TFindBar::EngineFind(bool Backward) {
    if (!FEngineFrame) return;
    QPointer<TFindBar> Self(this);
    FEngine->Find(FEdit->text(), Backward, [Self](int Current, int Count) {
        if (!Self) return;
        Self->FEngineCurrent = Current;
        Self->FEngineCount = Count;
        Self->ShowStatus();
    });
}

void TFindBar::Open(THtmlBrowser* Page) {
    if (FEngineFrame) {
        Close();
        FEngineFrame = nullptr;
        FEngine = nullptr;
    }
    if (Page != FPage) {
        Close();
        disconnect(FFollowing);
        FPage = Page;
        if (Page) FFollowing = connect(Page, &THtmlBrowser::Reprepared, this, &TFindBar::Follow);
    }
    show();
    FEdit->setFocus(Qt::ShortcutFocusReason);
    FEdit->selectAll();
    Search();
}

void TFindBar::Close() {
    // The window's focus widget, so that a window not active now gets it back too.
    const bool HadFocus = isAncestorOf(window()->focusWidget());
    hide();
    FMatches.clear();
    FCurrent = -1;
    FStatus->clear();
    if (FEngineFrame) {
        FEngine->Find(QString(), false, {});
        FEngineCurrent = FEngineCount = 0;
        if (HadFocus && FEngineFrame->isVisible()) FEngineFrame->setFocus(Qt::OtherFocusReason);
    }
    if (FPage) {
        FPage->setExtraSelections({});
        if (HadFocus && FPage->isVisible()) FPage->setFocus(Qt::OtherFocusReason);
    }
}

int TFindBar::CurrentPosition() const {
    return FCurrent < 0 ? -1 : FMatches[size_t(FCurrent)].selectionStart();
}

void TFindBar::Collect() {
    FMatches.clear();
    const QString Text = FEdit->text();
    if (!FPage || Text.isEmpty()) return;
    QTextDocument* Doc = FPage->document();
    if (FPage->Page().BreaksAdded) {
        const QRegularExpression Pattern = AcrossBreaks(Text);
        for (QTextCursor C = Doc->find(Pattern, 0); !C.isNull(); C = Doc->find(Pattern, C))
            FMatches.push_back(C);
        return;
    }
    for (QTextCursor C = Doc->find(Text, 0); !C.isNull(); C = Doc->find(Text, C))
        FMatches.push_back(C);
}

void TFindBar::Search() {
    if (FEngineFrame) {
        EngineFind(false);
        return;
    }
    // Typing on keeps the match where it is when the longer text still matches there.
    const int From = CurrentPosition();
    Collect();
    FCurrent = -1;
    for (size_t I = 0; I < FMatches.size() && FCurrent < 0; ++I)
        if (FMatches[I].selectionStart() >= From) FCurrent = int(I);
    if (FCurrent < 0 && !FMatches.empty()) FCurrent = 0;
    Mark();
    ScrollToCurrent();
    ShowStatus();
}

void TFindBar::Follow() {
    // The text is the same, only laid out anew: the current match keeps its number, and the
    // page stays where the reader had it.
    if (isHidden()) return;
    const int Current = FCurrent;
    Collect();
    FCurrent = FMatches.empty() ? -1 : std::clamp(Current, 0, int(FMatches.size()) - 1);
    Mark();
    ShowStatus();
}

void TFindBar::FindNext(bool Backward) {
    if (FEngineFrame) {
        EngineFind(Backward);
        return;
    }
    if (FMatches.empty()) return;
    const int N = int(FMatches.size());
    FCurrent = (FCurrent + (Backward ? N - 1 : 1)) % N;
    Mark();
    ScrollToCurrent();
    ShowStatus();
}

void TFindBar::Mark() {
    if (!FPage) return;
    QList<QTextEdit::ExtraSelection> Marks;
    for (size_t I = 0; I < FMatches.size(); ++I) {
        QTextEdit::ExtraSelection Mark;
        Mark.cursor = FMatches[I];
        Mark.format.setBackground(int(I) == FCurrent ? QColor(255, 150, 50) : QColor(255, 255, 0));
        Mark.format.setForeground(Qt::black);
        Marks << Mark;
    }
    FPage->setExtraSelections(Marks);
}

void TFindBar::ScrollToCurrent() {
    if (!FPage || FCurrent < 0) return;
    // Scrolled to without moving the page's own selection.
    const QRect At = FPage->cursorRect(FMatches[size_t(FCurrent)]);
    const QRect View = FPage->viewport()->rect();
    if (!View.contains(At)) {
        QScrollBar* Bar = FPage->verticalScrollBar();
        Bar->setValue(Bar->value() + At.top() - View.height() / 3);
    }
}

void TFindBar::ShowStatus() {
    if (FEdit->text().isEmpty() || isHidden())
        FStatus->clear();
    else if (MatchCount() == 0)
        FStatus->setText(FTexts.NotFound);
    else
        FStatus->setText(QString(FTexts.Matches)
                             .replace(QLatin1String("%1"),
                                      QString::number(FEngineFrame ? FEngineCurrent : FCurrent + 1))
                             .replace(QLatin1String("%2"), QString::number(MatchCount())));
}

bool TFindBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FEdit && Event->type() == QEvent::KeyPress) {
        auto* E = static_cast<QKeyEvent*>(Event);
        switch (E->key()) {
        case Qt::Key_Escape:
            Close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            FindNext(E->modifiers() & Qt::ShiftModifier);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
