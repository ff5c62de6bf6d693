#!/usr/bin/env bash
# Makes the Debian package from a release build: build/release/qbv_VERSION_ARCH.deb.
# With --try (as root, on a machine without qbv installed) it then installs the package, shows
# the installed guide on a virtual screen (screenshot in build/release/installed-guide.png),
# checks what dpkg put in place, and removes the package again, so the machine is as before.
# Usage: scripts/package.sh [--try]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
(cd build/release && cpack)
deb=$(ls build/release/qbv_*.deb)
echo "package: $deb"
[ "${1:-}" = --try ] || exit 0

[ "$(id -u)" -eq 0 ] || { echo "package: --try installs with dpkg and needs root" >&2; exit 1; }
if dpkg-query -W -f='${Status}' qbv 2>/dev/null | grep -q "install ok installed"; then
    echo "package: qbv is installed already; --try leaves a machine's own install alone" >&2
    exit 1
fi
trap 'dpkg -r qbv >/dev/null' EXIT
dpkg -i "$deb"
command -v qbv | grep -qx /usr/bin/qbv
# The modules of sound output and printing come with the reader.
for module in qbv-sound.so qbv-print.so; do
    dpkg -L qbv | grep -q "/qbv/$module\$" || { echo "package: $module is not installed" >&2; exit 1; }
done
qbv --version
xdg-mime query filetype /usr/share/doc/qbv/guide.qbf | grep -qx application/x-qbv-book
shot=$PWD/build/release/installed-guide.png
# A folder of its own for the hand-over, so a reader already running elsewhere takes nothing.
runtime=$(mktemp -d)
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    cd /usr/share/doc/qbv
    qbv guide.qbf & reader=$!
    sleep 4
    import -window root "$1"
    kill "$reader"
    wait "$reader"
' _ "$shot"
rm -rf "$runtime"
echo "package: installed, ran and removed; screenshot in $shot"
