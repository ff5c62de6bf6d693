#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures and builds.
# qt6-wayland is what the reader needs at run time on a Wayland desktop; the desktop tools
# check what the install puts in place, and dpkg-dev makes the Debian package. The accessibility
# bus, its registry and the Python binding read the reader's window as a screen reader does.
# Usage: scripts/setup.sh [PRESET]   (PRESET: default, release or asan; default: default)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-webengine-dev qt6-pdf-dev libqt6svg6 qt6-wayland
    libsndfile1-dev zlib1g-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev clang-format clang-tidy
    python3 fonts-dejavu-core
    xvfb xauth imagemagick strace
    at-spi2-core dbus-daemon python3-pyatspi
    desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl man-db
    dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
