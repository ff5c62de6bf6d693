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
#include <unordered_map>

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
    // The words as a trie of their characters read backwards, with the links of a multi-word
    // matcher: run over the text from its end, it knows at each place the longest word that
    // starts there, in one pass whatever the number and length of the words, where trying each
    // word at each place cost their summed length for every character of the page.
    struct TNode {
        int Fail = 0;
        // The length of the longest word that the characters down to here end with.
        int Longest = 0;
    };
    std::vector<TNode> Nodes(1);
    std::unordered_map<quint64, int> Next;
    const auto Key = [](int Node, QChar C) { return quint64(Node) << 16 | C.unicode(); };
    const auto Step = [&](int Node, QChar C) {
        const auto It = Next.find(Key(Node, C));
        return It == Next.end() ? -1 : It->second;
    };
    std::vector<int> Depth(1, 0);
    for (const QString& Word : Words.Words) {
        int Node = 0;
        // A break in a word would match none of the text's: the text is compared without them.
        for (qsizetype I = Word.size(); I-- > 0;) {
            const QChar C = Fold(Word[I]);
            if (C == Break) continue;
            int To = Step(Node, C);
            if (To < 0) {
                To = int(Nodes.size());
                Nodes.emplace_back();
                Depth.push_back(Depth[size_t(Node)] + 1);
                Next.emplace(Key(Node, C), To);
            }
            Node = To;
        }
        if (Node != 0) Nodes[size_t(Node)].Longest = Depth[size_t(Node)];
    }
    if (Nodes.size() == 1) return {};
    // Breadth first, so that a node's fail link is settled before the nodes below it.
    std::vector<std::vector<std::pair<QChar, int>>> Children(Nodes.size());
    for (const auto& [K, To] : Next)
        Children[size_t(K >> 16)].emplace_back(QChar(char16_t(K & 0xFFFF)), To);
    std::vector<int> Queue{0};
    for (size_t Head = 0; Head < Queue.size(); ++Head) {
        const int Node = Queue[Head];
        for (const auto& [C, To] : Children[size_t(Node)]) {
            int Fail = Nodes[size_t(Node)].Fail;
            int Link = 0;
            if (Node != 0) {
                for (;;) {
                    if (const int Found = Step(Fail, C); Found >= 0) {
                        Link = Found;
                        break;
                    }
                    if (Fail == 0) break;
                    Fail = Nodes[size_t(Fail)].Fail;
                }
            }
            TNode& Child = Nodes[size_t(To)];
            Child.Fail = Link;
            if (Child.Longest == 0) Child.Longest = Nodes[size_t(Link)].Longest;
            Queue.push_back(To);
        }
    }
    // The text's characters but its breaks, folded, and where each stands in the text.
    std::vector<QChar> Plain;
    std::vector<int> Where;
    Plain.reserve(size_t(Text.size()));
    Where.reserve(size_t(Text.size()));
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Fold(Text[I]);
        if (C == Break) continue;
        Plain.push_back(C);
        Where.push_back(int(I));
    }
    std::vector<int> LongestAt(Plain.size(), 0);
    int Node = 0;
    for (size_t P = Plain.size(); P-- > 0;) {
        for (;;) {
            if (const int To = Step(Node, Plain[P]); To >= 0) {
                Node = To;
                break;
            }
            if (Node == 0) break;
            Node = Nodes[size_t(Node)].Fail;
        }
        LongestAt[P] = Nodes[size_t(Node)].Longest;
    }
    std::vector<TTextRange> Found;
    for (size_t P = 0; P < Plain.size();) {
        const int Length = LongestAt[P];
        if (Length == 0) {
            ++P;
            continue;
        }
        const int Start = Where[P], End = Where[P + size_t(Length) - 1] + 1;
        Found.push_back({Start, End - Start});
        P += size_t(Length);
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
    if (FEngineFrame) {
        Close();
        FEngineFrame = nullptr;
        FEngine = nullptr;
    }
    if (Page == FPage) return;
    Close();
    disconnect(FFollowing);
    FPage = Page;
    if (Page) FFollowing = connect(Page, &THtmlBrowser::Reprepared, this, &TFindBar::Follow);
}

void TFindBar::UseEngine(TPageEngine* Engine) {
    if (Engine->Frame() == FEngineFrame && !FPage) return;
    Close();
    disconnect(FFollowing);
    FPage = nullptr;
    FEngine = Engine;
    FEngineFrame = Engine->Frame();
}

void TFindBar::Open(TPageEngine* Engine) {
    if (!Engine) return;
    UseEngine(Engine);
    show();
    FEdit->setFocus(Qt::ShortcutFocusReason);
    FEdit->selectAll();
    // The words of a search stay marked, the current one kept, until the reader types.
    if (FWords.Words.isEmpty()) Search();
}

bool TFindBar::ShowWords(TPageEngine* Engine, const TPageWords& Words) {
    if (!Engine) return false;
    UseEngine(Engine);
    Close();
    if (Words.Words.isEmpty()) return false;
    FWords = Words;
    FEdit->setText(Words.Text);
    MarkEngineWords(0);
    return true;
}

void TFindBar::MarkEngineWords(int Current) {
    const quint64 Asked = ++FEngineWords;
    QPointer<TFindBar> Self(this);
    FEngine->PageText([Self, Asked, Current](const QString& Text) {
        // A search closed or begun anew since, or the page gone, has nothing to mark.
        if (!Self || Self->FEngineWords != Asked || !Self->FEngineFrame ||
            Self->FWords.Words.isEmpty())
            return;
        Self->FMatches = FindPageWords(Text, Self->FWords);
        if (Self->FMatches.empty()) {
            Self->Close();
            return;
        }
        Self->FCurrent = std::clamp(Current, 0, int(Self->FMatches.size()) - 1);
        Self->show();
        Self->FEngine->MarkRanges(Self->FMatches);
        Self->FEngine->ShowRange(Self->FCurrent);
        Self->ShowStatus();
    });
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
    ++FEngineWords;
    if (FEngineFrame) {
        FEngine->Find(QString(), false, {});
        FEngine->MarkRanges({});
        FEngineCurrent = FEngineCount = 0;
        if (HadFocus && FEngineFrame->isVisible()) FEngineFrame->setFocus(Qt::OtherFocusReason);
    }
    if (FPage) {
        FPage->setExtraSelections({});
        if (HadFocus && FPage->isVisible()) FPage->setFocus(Qt::OtherFocusReason);
    }
}

int TFindBar::CurrentPosition() const {
    return FCurrent < 0 ? -1 : FMatches[size_t(FCurrent)].Start;
}

void TFindBar::Collect() {
    FMatches.clear();
    const QString Text = FEdit->text();
    if (!FPage) return;
    QTextDocument* Doc = FPage->document();
    if (!FWords.Words.isEmpty()) {
        // The document's own text, position for position: a cursor can be made at each range.
        FMatches = FindPageWords(Doc->toRawText(), FWords);
        return;
    }
    if (Text.isEmpty()) return;
    // Found in the document's text at once, as the document's own find compares it (a no-break
    // space as a space, no match across paragraphs): that find copies the whole text of a
    // paragraph for each match, which on a long page is a freeze for a text found often.
    QString Raw = Doc->toRawText();
    Raw.replace(QChar::Nbsp, u' ');
    for (const QChar Ends : {QChar(QChar::ParagraphSeparator), QChar(0xFDD0), QChar(0xFDD1)})
        if (Text.contains(Ends)) return;
    if (FPage->Page().BreaksAdded) {
        for (QRegularExpressionMatchIterator It = AcrossBreaks(Text).globalMatch(Raw);
             It.hasNext();) {
            const QRegularExpressionMatch M = It.next();
            FMatches.push_back({int(M.capturedStart()), int(M.capturedLength())});
        }
        return;
    }
    for (qsizetype At = Raw.indexOf(Text, 0, Qt::CaseInsensitive); At >= 0;
         At = Raw.indexOf(Text, At + Text.size(), Qt::CaseInsensitive))
        FMatches.push_back({int(At), int(Text.size())});
}

void TFindBar::Search() {
    if (FEngineFrame) {
        // The words a search gave are taken out once the reader types.
        if (!FMatches.empty()) {
            FMatches.clear();
            FCurrent = -1;
            ++FEngineWords;
            FEngine->MarkRanges({});
        }
        EngineFind(false);
        return;
    }
    // Typing on keeps the match where it is when the longer text still matches there.
    const int From = CurrentPosition();
    Collect();
    FCurrent = -1;
    for (size_t I = 0; I < FMatches.size() && FCurrent < 0; ++I)
        if (FMatches[I].Start >= From) FCurrent = int(I);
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
    // Clamped in case the new document yields fewer matches, so that FCurrent stays a valid index.
    FCurrent = FMatches.empty() ? -1 : std::clamp(Current, 0, int(FMatches.size()) - 1);
    Mark();
    ShowStatus();
}

void TFindBar::FindAgain() {
    if (isHidden()) return;
    if (FEngineFrame) {
        if (FWords.Words.isEmpty())
            EngineFind(false);
        else
            MarkEngineWords(FCurrent);
        return;
    }
    const int Current = FCurrent;
    Collect();
    FCurrent = FMatches.empty() ? -1 : std::clamp(Current, 0, int(FMatches.size()) - 1);
    Mark();
    ScrollToCurrent();
    ShowStatus();
}

void TFindBar::FindNext(bool Backward) {
    if (EngineFinds()) {
        EngineFind(Backward);
        return;
    }
    if (FMatches.empty()) return;
    const int N = int(FMatches.size());
    FCurrent = (FCurrent + (Backward ? N - 1 : 1)) % N;
    if (FEngineFrame) {
        FEngine->ShowRange(FCurrent);
        ShowStatus();
        return;
    }
    Mark();
    ScrollToCurrent();
    ShowStatus();
}

QTextCursor TFindBar::CursorAt(const TTextRange& Range) const {
    QTextCursor C(FPage->document());
    C.setPosition(Range.Start);
    C.setPosition(Range.Start + Range.Length, QTextCursor::KeepAnchor);
    return C;
}

void TFindBar::Mark() {
    if (!FPage) return;
    // The matches about the current one: every mark costs the page a cursor kept up to date and
    // a look at each paint, so a text found at each character of a long page marks a screenful
    // or so around the current match, not the whole page.
    const int Count = int(FMatches.size());
    const int First = std::max(0, std::min(FCurrent, Count - 1) - MarkedAround);
    const int Last = std::min(Count, std::max(FCurrent, 0) + MarkedAround + 1);
    QList<QTextEdit::ExtraSelection> Marks;
    for (int I = First; I < Last; ++I) {
        QTextEdit::ExtraSelection Mark;
        Mark.cursor = CursorAt(FMatches[size_t(I)]);
        Mark.format.setBackground(I == FCurrent ? QColor(255, 150, 50) : QColor(255, 255, 0));
        Mark.format.setForeground(Qt::black);
        Marks << Mark;
    }
    FPage->setExtraSelections(Marks);
}

void TFindBar::ScrollToCurrent() {
    if (!FPage || FCurrent < 0) return;
    // Scrolled to without moving the page's own selection.
    const QRect At = FPage->cursorRect(CursorAt(FMatches[size_t(FCurrent)]));
    const QRect View = FPage->viewport()->rect();
    if (!View.contains(At)) {
        QScrollBar* Bar = FPage->verticalScrollBar();
        Bar->setValue(Bar->value() + At.top() - View.height() / 3);
    }
}

void TFindBar::ShowStatus() {
    if ((FEdit->text().isEmpty() && FWords.Words.isEmpty()) || isHidden())
        FStatus->clear();
    else if (MatchCount() == 0)
        FStatus->setText(FTexts.NotFound);
    else
        FStatus->setText(
            QString(FTexts.Matches)
                .replace(QLatin1String("%1"),
                         QString::number(EngineFinds() ? FEngineCurrent : FCurrent + 1))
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
            // True keeps the key from the edit and from whatever would get it next.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
