// The navigation pane's work on a large book: its contents tree filled from a "|TOC" of 50,000
// entries against the same items added to a bare QTreeWidget, and finding the last entry's topic.
#include "book/QBContents.h"
#include "navigation/QBPagecontrol.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int ContentsEntries = 50000;

// Chapters of ten: a chapter, sections and subsections, as a large manual is laid out.
const QList<TContentsRecord>& ContentsRecords() {
    static const QList<TContentsRecord> Records = [] {
        static const int32_t Pattern[] = {0, 1, 1, 2, 2, 1, 2, 1, 1, 2};
        QList<TContentsRecord> R;
        for (int I = 0; I < ContentsEntries; ++I) {
            const QByteArray N = QByteArray::number(I);
            R.append(
                {Pattern[I % 10], I % 10 == 0 ? 1 : 0, "Topic number " + N, "topic" + N + ".htm"});
        }
        return R;
    }();
    return Records;
}

const QByteArray& ContentsEntry() {
    static const QByteArray Entry = WriteContents(ContentsRecords());
    return Entry;
}

// A pane with its tree images, as the shell has it when it hands over the book.
struct TContentsPane {
    TQBPagecontrol Pane{nullptr};
    TContentsPane() {
        Pane.Loaded();
        Pane.ContentTree()->Widget()->resize(220, 600);
    }
};

void BM_ContentsTreeLoadContents(benchmark::State& State) {
    TContentsPane P;
    TQBTreeView* Tree = P.Pane.ContentTree();
    for (auto _ : State)
        Tree->LoadContents(ContentsEntry(), 0);
    State.counters["entries"] = Tree->Items()->Count();
}
BENCHMARK(BM_ContentsTreeLoadContents)->Unit(benchmark::kMillisecond);

// The same records, placed by the same reading outside the loop, into a bare widget: each
// item gets its caption and topic decoded as Latin-1 and one shared icon.
void BM_BareTreeWidget(benchmark::State& State) {
    const TContents Placed = ReadContents(ContentsEntry());
    QImage Image(16, 16, QImage::Format_ARGB32);
    Image.fill(Qt::darkYellow);
    const QIcon Icon(QPixmap::fromImage(Image));
    QTreeWidget W;
    W.setHeaderHidden(true);
    W.resize(220, 600);
    std::vector<QTreeWidgetItem*> Made(size_t(Placed.Items.size()));
    for (auto _ : State) {
        W.clear();
        W.setUpdatesEnabled(false);
        for (qsizetype I = 0; I < Placed.Items.size(); ++I) {
            const TContentsRecord& Record = Placed.Items[I].Record;
            auto* Item = new QTreeWidgetItem(QStringList{QString::fromLatin1(Record.Caption)});
            Item->setIcon(0, Icon);
            Item->setData(0, Qt::UserRole, QString::fromLatin1(Record.Topic));
            const qsizetype Parent = Placed.Items[I].Parent;
            if (Parent >= 0)
                Made[size_t(Parent)]->addChild(Item);
            else
                W.addTopLevelItem(Item);
            Made[size_t(I)] = Item;
        }
        W.setUpdatesEnabled(true);
    }
    State.counters["entries"] = double(Placed.Items.size());
}
BENCHMARK(BM_BareTreeWidget)->Unit(benchmark::kMillisecond);

// The shell's synchronisation after showing the topic of the last entry: a walk over them all.
void BM_ContentsTreeSelectLastTopic(benchmark::State& State) {
    TContentsPane P;
    TQBTreeView* Tree = P.Pane.ContentTree();
    Tree->LoadContents(ContentsEntry(), 0);
    const QString First = QString::fromLatin1(ContentsRecords().front().Topic);
    const QString Last = QString::fromLatin1(ContentsRecords().back().Topic);
    for (auto _ : State) {
        State.PauseTiming();
        Tree->SelectTopic(First);
        State.ResumeTiming();
        benchmark::DoNotOptimize(Tree->SelectTopic(Last));
    }
}
BENCHMARK(BM_ContentsTreeSelectLastTopic)->Unit(benchmark::kMillisecond);

} // namespace
