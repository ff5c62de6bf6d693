#!/usr/bin/env bash
# Sets everything up, builds the sample guide book with qbc and shows what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
build/default/tools/qbc verify build/default/samples/guide.qbf
build/default/tools/qbc list build/default/samples/guide.qbf
