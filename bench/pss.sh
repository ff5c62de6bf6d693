#!/bin/sh
# Memory of the reader on each engine and of a bare QWebEngineView showing the guide's first page:
# the proportional set size (PSS) summed over the program and every process it started (the web
# engine's helper processes), once the page has had time to show. Run by hand:
#   bench/pss.sh BUILD_DIR [SECONDS]
set -eu
Build=$(cd "$1" && pwd)
Wait=${2:-6}
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
mkdir -m 700 "$Work/runtime"
export XDG_RUNTIME_DIR="$Work/runtime" QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

Guide="$Build/samples/guide.qbf"
"$Build/tools/qbc" extract "$Guide" "$Work/guide" -q
cp "$Work/guide/index" "$Work/guide/index.htm"

# The PSS in kilobytes of a process and all its descendants.
tree_pss() {
    Total=0
    for Pid in $1 $(descendants "$1"); do
        Kb=$(awk '/^Pss:/ {print $2}' "/proc/$Pid/smaps_rollup" 2>/dev/null || echo 0)
        Total=$((Total + ${Kb:-0}))
    done
    echo "$Total"
}
descendants() {
    for Child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$Child"
        descendants "$Child"
    done
}

measure() {
    Name=$1
    shift
    "$@" >/dev/null 2>&1 &
    Pid=$!
    sleep "$Wait"
    Kb=$(tree_pss "$Pid")
    Processes=$(( $(descendants "$Pid" | wc -l) + 1 ))
    kill "$Pid" 2>/dev/null || true
    wait "$Pid" 2>/dev/null || true
    echo "$Name $Kb $Processes"
}

{
    measure bare_web_view "$Build/bench/bench_bare_web_page" "$Work/guide/index.htm" 768 600
    measure reader_web "$Build/shell/qbv" --engine=web "$Guide"
    measure reader_text "$Build/shell/qbv" "$Guide"
} | awk '
    { kb[$1] = $2; n[$1] = $3; order[NR] = $1 }
    END {
        for (i = 1; i <= NR; ++i) {
            k = order[i]
            printf "%-14s %8.1f MB PSS over %d processes", k, kb[k] / 1024, n[k]
            if (k != "bare_web_view" && kb["bare_web_view"] > 0)
                printf ", %.2f x the bare web view", kb[k] / kb["bare_web_view"]
            if (k == "reader_web" && kb["reader_text"] > 0)
                printf ", %.2f x the text engine", kb[k] / kb["reader_text"]
            printf "\n"
        }
    }'
