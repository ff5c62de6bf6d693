// The choice of the page engine in a process that has not loaded the web engine's plugin: the
// text engine stays, with one line on the standard error, and the plugin is never taken from a
// relative path.
#include "platform/viewer/PageEngine.h"

#include "ViewerFixtures.h"
#include "platform/viewer/HtmlView.h"

#include <QTemporaryDir>

namespace {

TEST(PageEngineChoice, WebWithoutThePluginFallsBackToTextWithOneLine) {
    testing::internal::CaptureStderr();
    const TEngineKind Kind = ChoosePageEngine(TEngineKind::Web);
    const std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Kind, TEngineKind::Text);
    EXPECT_EQ(PageEngineInForce(), TEngineKind::Text);
    EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
    EXPECT_NE(Err.find("qbv: the web page engine is not there"), std::string::npos) << Err;
    THTMLViewer V(nullptr);
    EXPECT_NE(V.Browser(), nullptr);
}

TEST(PageEngineChoice, ThePluginComesFromAnAbsolutePathOnly) {
    for (const QString& Path : WebEnginePluginPaths())
        EXPECT_TRUE(QDir::isAbsolutePath(Path)) << Path.toStdString();
    // A library of that name in the current folder is not even looked at.
    EXPECT_TRUE(LoadWebEnginePlugin(QStringLiteral("qbv-webengine.so")).contains("absolute"));
    QTemporaryDir Dir;
    EXPECT_FALSE(LoadWebEnginePlugin(Dir.filePath("qbv-webengine.so")).isEmpty());
    EXPECT_EQ(ChoosePageEngine(TEngineKind::Text), TEngineKind::Text);
}

TEST(PageEngineChoice, NamesOfTheEngines) {
    const struct {
        const char* Name;
        std::optional<TEngineKind> Kind;
    } Cases[] = {
        {"web", TEngineKind::Web},
        {"Web", TEngineKind::Web},
        {"text", TEngineKind::Text},
        {"", {}},
        {"gecko", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(EngineKindOf(QString::fromLatin1(Case.Name)), Case.Kind);
    }
}

} // namespace
