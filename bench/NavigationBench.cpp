// The navigation pane's work on a large book: its contents tree filled from a "|TOC" of 50,000
// entries against the same items added to a bare QTreeWidget, refilled and fresh as a book opens,
// finding the last entry's topic, and expanding and collapsing every entry of 5,000 to 50,000
// against a bare QTreeWidget doing so.
#include "book/QBContents.h"
#include "navigation/QBPagecontrol.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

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

// The bare widget's time per fresh fill, once it has run: the floor of the fresh tree's fill.
double& BareFreshNs() {
    static double Ns = 0;
    return Ns;
}

// Filling a widget made for the fill, as opening a book does, and destroying it outside the time.
template <class TMake, class TFill>
double FreshFillNs(benchmark::State& State, TMake Make, TFill Fill) {
    std::chrono::steady_clock::duration Spent{};
    for (auto _ : State) {
        State.PauseTiming();
        {
            auto Made = Make();
            State.ResumeTiming();
            const auto Start = std::chrono::steady_clock::now();
            Fill(*Made);
            Spent += std::chrono::steady_clock::now() - Start;
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Spent).count()) /
           double(State.iterations());
}

void BM_BareTreeWidgetFresh(benchmark::State& State) {
    const TContents Placed = ReadContents(ContentsEntry());
    QImage Image(16, 16, QImage::Format_ARGB32);
    Image.fill(Qt::darkYellow);
    const QIcon Icon(QPixmap::fromImage(Image));
    BareFreshNs() = FreshFillNs(
        State,
        [] {
            auto W = std::make_unique<QTreeWidget>();
            W->setHeaderHidden(true);
            W->resize(220, 600);
            return W;
        },
        [&](QTreeWidget& W) {
            std::vector<QTreeWidgetItem*> Made(size_t(Placed.Items.size()));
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
        });
}
BENCHMARK(BM_BareTreeWidgetFresh)->Unit(benchmark::kMillisecond);

// The pane's tree filled once in a fresh pane; x_bare is its time over the fresh bare widget's.
void BM_ContentsTreeLoadContentsFresh(benchmark::State& State) {
    const double Ns = FreshFillNs(
        State, [] { return std::make_unique<TContentsPane>(); },
        [](TContentsPane& P) { P.Pane.ContentTree()->LoadContents(ContentsEntry(), 0); });
    if (BareFreshNs() > 0) State.counters["x_bare"] = Ns / BareFreshNs();
}
BENCHMARK(BM_ContentsTreeLoadContentsFresh)->Unit(benchmark::kMillisecond);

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

// The first Entries records: whole chapters, so every size has the same shape.
QByteArray ContentsEntryOf(int Entries) {
    return WriteContents(ContentsRecords().mid(0, Entries));
}

// The floor: the same entries in a bare, shown QTreeWidget with one shared icon; its items in
// tree order, a parent before its children.
struct TBareTree {
    QTreeWidget W;
    std::vector<QTreeWidgetItem*> InOrder;
    explicit TBareTree(const QByteArray& Entry) {
        const TContents Placed = ReadContents(Entry);
        QImage Image(16, 16, QImage::Format_ARGB32);
        Image.fill(Qt::darkYellow);
        const QIcon Icon(QPixmap::fromImage(Image));
        W.setHeaderHidden(true);
        W.resize(220, 600);
        for (qsizetype I = 0; I < Placed.Items.size(); ++I) {
            auto* Item = new QTreeWidgetItem(
                QStringList{QString::fromLatin1(Placed.Items[I].Record.Caption)});
            Item->setIcon(0, Icon);
            const qsizetype Parent = Placed.Items[I].Parent;
            if (Parent >= 0)
                InOrder[size_t(Parent)]->addChild(Item);
            else
                W.addTopLevelItem(Item);
            InOrder.push_back(Item);
        }
        W.show();
    }
    void SetAll(bool Expanded) {
        for (QTreeWidgetItem* Item : InOrder)
            Item->setExpanded(Expanded);
    }
};

double Seconds(const std::function<void()>& Work) {
    const auto Start = std::chrono::steady_clock::now();
    Work();
    // The repaint that the changes asked for belongs to them.
    QApplication::processEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Expanding (or collapsing) every entry of the shown contents tree with each root's recursive
// Expand (Collapse), which goes from a parent to its children as the floor's loop does. The
// iteration time is the tree's; the counters give the ratio to the floor and the tree's cost
// per entry, which stays flat when the cost grows linearly.
void ExpandOrCollapseAll(benchmark::State& State, bool Expand) {
    const int Entries = int(State.range(0));
    const QByteArray Entry = ContentsEntryOf(Entries);
    TContentsPane P;
    TQBTreeView* Tree = P.Pane.ContentTree();
    Tree->LoadContents(Entry, 0);
    Tree->Widget()->show();
    TBareTree Bare(Entry);
    TTreeNodes* Nodes = Tree->Items();
    auto SetTree = [Nodes](bool Expanded) {
        for (int I = 0; I < Nodes->RootCount(); ++I)
            Expanded ? Nodes->Root(I)->Expand(true) : Nodes->Root(I)->Collapse(true);
    };
    double Ours = 0, Floor = 0;
    for (auto _ : State) {
        SetTree(!Expand);
        Bare.SetAll(!Expand);
        QApplication::processEvents();
        const double T = Seconds([&] { SetTree(Expand); });
        Floor += Seconds([&] { Bare.SetAll(Expand); });
        Ours += T;
        State.SetIterationTime(T);
    }
    State.counters["entries"] = Entries;
    State.counters["ratio"] = Floor > 0 ? Ours / Floor : 0;
    State.counters["floor_ms"] = 1e3 * Floor / double(State.iterations());
    State.counters["us_per_entry"] = 1e6 * Ours / double(State.iterations()) / Entries;
}

void BM_ContentsTreeExpandAll(benchmark::State& State) {
    ExpandOrCollapseAll(State, true);
}
BENCHMARK(BM_ContentsTreeExpandAll)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ContentsTreeCollapseAll(benchmark::State& State) {
    ExpandOrCollapseAll(State, false);
}
BENCHMARK(BM_ContentsTreeCollapseAll)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
