#!/usr/bin/env bash
# Sets everything up for PRESET (default: default), builds it and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/setup.sh "$preset"
QT_QPA_PLATFORM=offscreen ctest --preset "$preset"
