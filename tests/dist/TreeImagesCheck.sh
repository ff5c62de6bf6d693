#!/usr/bin/env bash
# Draws the contents tree's images again, at both sizes, and compares them with the files the
# program is built with: a picture changed in the script but not drawn again, or a file changed
# by hand, fails.
# Usage: TreeImagesCheck.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$source/resources/treeimages/draw.py" --out "$scratch"
failures=0
for n in $(seq 0 42); do
    for name in "QBBM$n.bmp" "QBBM$n@2x.bmp"; do
        if ! cmp -s "$scratch/$name" "$source/resources/treeimages/$name"; then
            echo "FAIL: $name is not what the script draws" >&2
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ]
