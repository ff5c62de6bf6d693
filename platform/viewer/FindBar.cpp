// The find bar under the pages: incremental, case-insensitive search with every match marked, and
// the words of a search marked in the page it found.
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

std::vector<TTextRange> FindPageWords(QStringView Text, const TPageWords& Words) {
    constexpr QChar Break(0x200B);
    const auto Fold = [&](QChar C) { return Words.Fold ? Words.Fold(C) : C; };
    QString Folded(Text.size(), Qt::Uninitialized);
    for (qsizetype I = 0; I < Text.size(); ++I)
        Folded[I] = Fold(Text[I]);
    std::vector<QString> Wanted;
    for (const QString& Word : Words.Words) {
        QString W(Word.size(), Qt::Uninitialized);
        for (qsizetype I = 0; I < Word.size(); ++I)
            W[I] = Fold(Word[I]);
        if (!W.isEmpty()) Wanted.push_back(std::move(W));
    }
    // The length of the text that W matches at At, 0 where it does not match.
    const auto MatchAt = [&](const QString& W, qsizetype At) -> qsizetype {
        qsizetype K = At;
        for (qsizetype J = 0; J < W.size(); ++J, ++K) {
            while (J > 0 && K < Folded.size() && Folded[K] == Break)
                ++K;
            if (K >= Folded.size() || Folded[K] != W[J]) return 0;
        }
        return K - At;
    };
    std::vector<TTextRange> Found;
    for (qsizetype At = 0; At < Folded.size(); ++At) {
        qsizetype Longest = 0;
        for (const QString& W : Wanted)
            Longest = std::max(Longest, MatchAt(W, At));
        if (Longest == 0) continue;
        Found.push_back({int(At), int(Longest)});
        At += Longest - 1;
    }
    return Found;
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
    connect(FEdit, &QLineEdit::textEdited, this, [this] {
        FWords = {};
        Search();
    });
    hide();
}

void TFindBar::SetTexts(const TFindTexts& Texts) {
    FTexts = Texts;
    FLabel->setText(FTexts.Label);
    ShowStatus();
}

void TFindBar::Attach(THtmlBrowser* Page) {
    if (Page == FPage) return;
    Close();
    disconnect(FFollowing);
    FPage = Page;
    if (Page) FFollowing = connect(Page, &THtmlBrowser::Reprepared, this, &TFindBar::Follow);
}

void TFindBar::Open(THtmlBrowser* Page) {
    Attach(Page);
    show();
    FEdit->setFocus(Qt::ShortcutFocusReason);
    FEdit->selectAll();
    // The words of a search stay marked, the current one kept, until the reader types.
    if (FWords.Words.isEmpty()) Search();
}

bool TFindBar::ShowWords(THtmlBrowser* Page, const TPageWords& Words) {
    Attach(Page);
    FWords = Words;
    if (!FWords.Words.isEmpty()) Collect();
    if (FWords.Words.isEmpty() || FMatches.empty()) {
        Close();
        return false;
    }
    FEdit->setText(Words.Text);
    FCurrent = 0;
    show();
    Mark();
    ScrollToCurrent();
    ShowStatus();
    return true;
}

void TFindBar::Close() {
    // The window's focus widget, so that a window not active now gets it back too.
    const bool HadFocus = isAncestorOf(window()->focusWidget());
    hide();
    FWords = {};
    FMatches.clear();
    FCurrent = -1;
    FStatus->clear();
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
    if (!FPage) return;
    QTextDocument* Doc = FPage->document();
    if (!FWords.Words.isEmpty()) {
        // The document's own text, position for position: a cursor can be made at each range.
        for (const TTextRange& R : FindPageWords(Doc->toRawText(), FWords)) {
            QTextCursor C(Doc);
            C.setPosition(R.Start);
            C.setPosition(R.Start + R.Length, QTextCursor::KeepAnchor);
            FMatches.push_back(C);
        }
        return;
    }
    if (Text.isEmpty()) return;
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

void TFindBar::FindAgain() {
    if (isHidden()) return;
    const int Current = FCurrent;
    Collect();
    FCurrent = FMatches.empty() ? -1 : std::clamp(Current, 0, int(FMatches.size()) - 1);
    Mark();
    ScrollToCurrent();
    ShowStatus();
}

void TFindBar::FindNext(bool Backward) {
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
    if ((FEdit->text().isEmpty() && FWords.Words.isEmpty()) || isHidden())
        FStatus->clear();
    else if (FMatches.empty())
        FStatus->setText(FTexts.NotFound);
    else
        FStatus->setText(QString(FTexts.Matches)
                             .replace(QLatin1String("%1"), QString::number(FCurrent + 1))
                             .replace(QLatin1String("%2"), QString::number(FMatches.size())));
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
