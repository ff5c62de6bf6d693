#!/usr/bin/env bash
# Starts the reader on the guide under a virtual screen and a private session bus, where the
# accessibility bus and its registry start on demand, and reads its window as a screen reader
# does (ScreenReaderTree.py). Skips, with the reason, where a piece of that is not installed.
# Usage: ScreenReaderCheck.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(dirname "$0")
skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for part in /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
    [ -x "$part" ] || skip "$part is not installed (at-spi2-core)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
[ -x "$build/shell/qbv" ] && [ -f "$build/samples/guide.qbf" ] || skip "qbv or the guide is not built"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/python3 "$here/ScreenReaderTree.py" "$build/shell/qbv" "$build/samples/guide.qbf"
