// Tests run headless wherever they are started from (ctest, test discovery, by hand), unless
// the caller chose a platform, e.g. xcb to watch them. Each test process has a runtime folder of
// its own: a reader window made in a test, and every reader it starts, listens for later starts
// there, out of reach of other test processes and of a reader the user has open.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

const bool OffscreenByDefault = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

constexpr const char* FolderPrefix = "qbv-test-runtime-";

class TPrivateRuntimeFolder {
public:
    TPrivateRuntimeFolder() {
        // A test process started again by its test (a death test) keeps the folder it was given.
        const char* Given = getenv("XDG_RUNTIME_DIR");
        if (Given && std::filesystem::path(Given).filename().string().starts_with(FolderPrefix))
            return;
        std::error_code Error;
        std::string Path =
            (std::filesystem::temp_directory_path(Error) / (std::string(FolderPrefix) + "XXXXXX"))
                .string();
        if (!Error && mkdtemp(Path.data())) {
            FPath = Path;
            setenv("XDG_RUNTIME_DIR", FPath.c_str(), 1);
        }
    }
    ~TPrivateRuntimeFolder() {
        std::error_code Error;
        if (!FPath.empty()) std::filesystem::remove_all(FPath, Error);
    }
    TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
    TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

private:
    std::string FPath;
};

const TPrivateRuntimeFolder PrivateRuntimeFolder;

} // namespace
