#!/usr/bin/env bash
# Sets everything up, builds the guide book, makes a self-running guide (the reader with the
# book behind it) and opens it. Without a display it shows the guide on a virtual screen and
# saves a screenshot instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
build=build/default
"$build/tools/qbc" verify "$build/samples/guide.qbf"
# Beside the book, so that the guide's links to files next to it find them.
guide="$build/samples/guide"
"$build/tools/qbc" append "$build/samples/guide.qbf" "$build/shell/qbv" -o "$guide"
chmod +x "$guide"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$guide"
fi
shot="$build/guide.png"
echo "open-guide: no display; showing the guide on a virtual screen, screenshot in $shot"
xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
    "$1" & reader=$!
    sleep 4
    import -window root "$2"
    kill "$reader"
' _ "$guide" "$shot"
