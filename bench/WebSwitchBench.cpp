// Switching between two pages of the guide in the frame viewer on the web engine, against a bare
// QWebEngineView loading the same two pages through a scheme handler of its own, both until the
// engine says the page has loaded; the two run in turn, so that both see the same machine.
#include "book/QBFile.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/PageEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QMimeDatabase>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

const QString Guide = QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf");
constexpr char BareScheme[] = "bare";

TQBFile& Book() {
    static TQBFile File;
    static const bool Opened = File.Open(Guide, 0);
    (void)Opened;
    return File;
}

std::optional<QByteArray> Entry(const QString& Name) {
    if (!Book().Exists(Name.toUtf8())) return std::nullopt;
    return Book().GetEntry(Name.toUtf8()).Bytes();
}

// Two of the guide's topics, its first page (with its picture) and its longest.
const QStringList Pages = {QStringLiteral("index"), QStringLiteral("keys")};

bool IsTopic(const QString& Name) {
    return !Book().GetTitleOf(Name.toUtf8()).isEmpty();
}

// Every byte of the bare view's pages from the book, by the path of the request.
class TBareHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* Job) override {
        const QString Name = Job->requestUrl().path(QUrl::FullyDecoded).mid(1);
        const std::optional<QByteArray> Bytes = Entry(Name);
        if (!Bytes) {
            Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        static const QMimeDatabase Types;
        auto* Buffer = new QBuffer(Job);
        Buffer->setData(*Bytes);
        Job->reply(IsTopic(Name) ? QByteArray("text/html")
                                 : Types.mimeTypeForFileNameAndData(Name, *Bytes).name().toUtf8(),
                   Buffer);
    }
};

// Runs the event loop until View's page has loaded once more.
bool WaitForLoad(QWebEngineView* View) {
    QEventLoop Loop;
    QTimer Bound;
    Bound.setSingleShot(true);
    bool Loaded = false;
    const auto Done = QObject::connect(View->page(), &QWebEnginePage::loadFinished, &Loop, [&] {
        Loaded = true;
        Loop.quit();
    });
    QObject::connect(&Bound, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Bound.start(10000);
    Loop.exec();
    QObject::disconnect(Done);
    return Loaded;
}

double Seconds(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_TopicSwitch_ReaderOnTheWebEngine(benchmark::State& State) {
    if (!IsTopic(Pages[0]) || !IsTopic(Pages[1])) {
        State.SkipWithError("the guide has no two pages");
        return;
    }
    TFrameViewer V(nullptr);
    V.Widget()->resize(768, 600);
    TMemoryStream Buffer;
    const auto Serve = [&](TObject*, const QString& Src, TMemoryStream*& S) {
        Buffer.Clear();
        S = nullptr;
        if (const std::optional<QByteArray> Bytes = Entry(Src)) {
            Buffer.Write(Bytes->constData(), Bytes->size());
            S = &Buffer;
        }
    };
    V.FOnStreamRequest = Serve;
    V.FOnImageRequest = Serve;
    V.Widget()->show();
    V.LoadFromFile(Pages[0]);
    auto* View = V.ActiveViewer()->Engine().Frame()->findChild<QWebEngineView*>();
    if (!View || !WaitForLoad(View)) {
        State.SkipWithError("the reader's page never loaded");
        return;
    }

    auto* Profile = new QWebEngineProfile(qApp);
    Profile->installUrlSchemeHandler(BareScheme, new TBareHandler(Profile));
    QWebEngineView Bare;
    Bare.setPage(new QWebEnginePage(Profile, &Bare));
    Bare.resize(768, 600);
    Bare.show();
    const auto BareUrl = [](const QString& Name) {
        QUrl Url;
        Url.setScheme(BareScheme);
        Url.setHost(QStringLiteral("book"));
        Url.setPath(u'/' + Name, QUrl::DecodedMode);
        return Url;
    };
    Bare.load(BareUrl(Pages[0]));
    WaitForLoad(&Bare);

    double ViewerSeconds = 0, BareSeconds = 0, CallSeconds = 0;
    int Topic = 0;
    const auto BareSwitch = [&](const QString& Page) {
        const auto Start = std::chrono::steady_clock::now();
        Bare.load(BareUrl(Page));
        WaitForLoad(&Bare);
        return Seconds(Start);
    };
    for (auto _ : State) {
        const QString& Page = Pages[++Topic % 2];
        // Each goes first every other time: the one after works beside what the first left.
        if (Topic % 4 >= 2) BareSeconds += BareSwitch(Page);
        const auto Start = std::chrono::steady_clock::now();
        V.LoadFromFile(Page);
        CallSeconds += Seconds(Start);
        if (!WaitForLoad(View)) {
            State.SkipWithError("the reader's page never loaded");
            return;
        }
        const double Viewer = Seconds(Start);
        if (Topic % 4 < 2) BareSeconds += BareSwitch(Page);
        ViewerSeconds += Viewer;
        State.SetIterationTime(Viewer);
    }
    State.counters["bare_ms"] = 1000 * BareSeconds / double(State.iterations());
    // The part of the reader's switch before the engine has the page: reading and preparing it.
    State.counters["call_ms"] = 1000 * CallSeconds / double(State.iterations());
    State.counters["x_bare"] = ViewerSeconds / BareSeconds;
}

BENCHMARK(BM_TopicSwitch_ReaderOnTheWebEngine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    // The plugin and the bare view's scheme before the application object, as the engine needs
    // them; software drawing needs no graphics device.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    const QString Failure = LoadWebEnginePlugin(QStringLiteral(QBV_WEBENGINE_PLUGIN));
    if (!Failure.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(Failure));
        return 1;
    }
    QWebEngineUrlScheme Bare(BareScheme);
    Bare.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    Bare.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(Bare);
    QApplication App(argc, argv);
    if (ChoosePageEngine(TEngineKind::Web) != TEngineKind::Web) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
