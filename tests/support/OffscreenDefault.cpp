// Tests run headless wherever they are started from (ctest, test discovery, by hand), unless
// the caller chose a platform, e.g. xcb to watch them.
#include <cstdlib>

namespace {
const bool OffscreenByDefault = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();
} // namespace
