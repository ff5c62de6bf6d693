// Switching between two pages of the guide in the frame viewer on the web engine, against a bare
// QWebEngineView loading the same two pages through a scheme handler of its own, both until the
// engine says the page has loaded. The bare view's page has the reader's settings, size and kind
// of scheme and profile. A third view is the bare one with a script of its own world (page scripts
// are off) that hooks link clicks as each document is made, which makes the engine set that world
// up for each page: what a reader costs that runs anything of its own on a page only shown. The
// three switch in turn, in a turning order, each switch's times compared with the others' of the
// same round: the machine's load moves all three.
#include "book/QBFile.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/PageEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QMimeDatabase>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <vector>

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

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// A bare view on a profile of its own, off the record as the reader's is, with the reader's page
// settings and size.
class TBareView {
public:
    TBareView(const QWebEnginePage& Reader, QSize Size) : FProfile(new QWebEngineProfile(qApp)) {
        FProfile->setHttpCacheType(Reader.profile()->httpCacheType());
        FProfile->installUrlSchemeHandler(BareScheme, new TBareHandler(FProfile));
        FView.setPage(new QWebEnginePage(FProfile, &FView));
        QWebEngineSettings* Own = FView.page()->settings();
        const QWebEngineSettings* Theirs = Reader.settings();
        for (int A = QWebEngineSettings::AutoLoadImages;
             A <= QWebEngineSettings::NavigateOnDropEnabled; ++A)
            Own->setAttribute(QWebEngineSettings::WebAttribute(A),
                              Theirs->testAttribute(QWebEngineSettings::WebAttribute(A)));
        for (int F = QWebEngineSettings::StandardFont; F <= QWebEngineSettings::PictographFont; ++F)
            Own->setFontFamily(QWebEngineSettings::FontFamily(F),
                               Theirs->fontFamily(QWebEngineSettings::FontFamily(F)));
        for (int F = QWebEngineSettings::MinimumFontSize;
             F <= QWebEngineSettings::DefaultFixedFontSize; ++F)
            Own->setFontSize(QWebEngineSettings::FontSize(F),
                             Theirs->fontSize(QWebEngineSettings::FontSize(F)));
        FView.page()->setBackgroundColor(Reader.backgroundColor());
        FView.resize(Size);
        FView.show();
    }
    // A script of the reader's world hooks link clicks as each document is made.
    void HookClicks() {
        QWebEngineScript Hook;
        Hook.setSourceCode(QStringLiteral("document.addEventListener('click',function(e){},true)"));
        Hook.setWorldId(QWebEngineScript::ApplicationWorld);
        Hook.setInjectionPoint(QWebEngineScript::DocumentCreation);
        Hook.setRunsOnSubFrames(false);
        FView.page()->scripts().insert(Hook);
    }
    // Seconds until the page of that name has loaded.
    double Switch(const QString& Name) {
        QUrl Url;
        Url.setScheme(BareScheme);
        Url.setHost(QStringLiteral("book"));
        Url.setPath(u'/' + Name, QUrl::DecodedMode);
        const auto Start = std::chrono::steady_clock::now();
        FView.load(Url);
        WaitForLoad(&FView);
        return Seconds(Start);
    }

private:
    QWebEngineProfile* FProfile;
    QWebEngineView FView;
};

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

    TBareView Bare(*View->page(), View->size()), Hooked(*View->page(), View->size());
    Hooked.HookClicks();
    Bare.Switch(Pages[0]);
    Hooked.Switch(Pages[0]);

    std::vector<double> Reader, Plain, Scripted, OverPlain, OverScripted;
    double CallSeconds = 0;
    int Topic = 0;
    for (auto _ : State) {
        const QString& Page = Pages[++Topic % 2];
        std::array<double, 3> Took{};
        // Each goes first, second and last in turn: the one after works beside what the one
        // before left.
        for (int Turn = 0; Turn < 3; ++Turn) {
            const int Side = (Topic + Turn) % 3;
            if (Side == 1) {
                Took[1] = Bare.Switch(Page);
            } else if (Side == 2) {
                Took[2] = Hooked.Switch(Page);
            } else {
                const auto Start = std::chrono::steady_clock::now();
                V.LoadFromFile(Page);
                CallSeconds += Seconds(Start);
                if (!WaitForLoad(View)) {
                    State.SkipWithError("the reader's page never loaded");
                    return;
                }
                Took[0] = Seconds(Start);
            }
        }
        State.SetIterationTime(Took[0]);
        Reader.push_back(1000 * Took[0]);
        Plain.push_back(1000 * Took[1]);
        Scripted.push_back(1000 * Took[2]);
        OverPlain.push_back(Took[0] / Took[1]);
        OverScripted.push_back(Took[0] / Took[2]);
    }
    // Medians of each round's own figures; the spread of the rounds' ratios says how much the
    // machine moved them.
    State.counters["reader_ms"] = Median(Reader);
    State.counters["bare_ms"] = Median(Plain);
    State.counters["hooked_ms"] = Median(Scripted);
    State.counters["x_bare"] = Median(OverPlain);
    State.counters["x_bare_min"] = *std::min_element(OverPlain.begin(), OverPlain.end());
    State.counters["x_bare_max"] = *std::max_element(OverPlain.begin(), OverPlain.end());
    State.counters["x_hooked"] = Median(OverScripted);
    // The part of the reader's switch before the engine has the page: reading and preparing it.
    State.counters["call_ms"] = 1000 * CallSeconds / double(State.iterations());
}

BENCHMARK(BM_TopicSwitch_ReaderOnTheWebEngine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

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
    // The flags of the reader's own scheme.
    Bare.setFlags(QWebEngineUrlScheme::SecureScheme |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(Bare);
    QApplication App(argc, argv);
    if (ChoosePageEngine(TEngineKind::Web) != TEngineKind::Web) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
