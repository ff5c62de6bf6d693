#!/usr/bin/env bash
# Runs the window's screen reader tests where a screen reader could listen: a virtual screen and
# a private session bus with the accessibility bus started, so that the reader's bridge is active
# and sends its events. Skips, with the reason, where a piece of that is not installed.
# Usage: ScreenReaderEvents.sh TEST_BINARY
set -euo pipefail
test_binary=$1
skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in xvfb-run dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the accessibility bus is not installed (at-spi2-core)"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
# The bridge comes up once the accessibility bus is there: ask for it first.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    exec env QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        QBV_ACCESSIBILITY_BUS=1 XDG_RUNTIME_DIR="$1" "$2" --gtest_filter="ScreenReader.*"' \
    _ "$runtime" "$test_binary"
