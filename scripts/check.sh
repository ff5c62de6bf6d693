#!/usr/bin/env bash
# Checks the tree's formatting against .clang-format, and runs clang-tidy with .clang-tidy over
# the sources of every room of the program, in parallel; any finding fails. Needs a configured
# default build (its compile_commands.json): run scripts/setup.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"

[ -f build/default/compile_commands.json ] || { echo "check: configure the default build first" >&2; exit 1; }
# The rooms of the program: tests, benchmarks and fuzz targets are not among them.
rooms=(components book markup platform shell navigation popup dialogs tools)
git ls-files "${rooms[@]/%//*.cpp}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p build/default --quiet --warnings-as-errors='*'
echo "check: formatting and clang-tidy clean"
