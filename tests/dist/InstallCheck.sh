#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop reads there: the desktop
# entry, the metainfo and the manual pages pass their validators, and with the prefix's share
# folder in XDG_DATA_DIRS a book is of the book type and opens with the reader. A validator that
# is not installed is skipped with a note; the rest still runs.
# Usage: InstallCheck.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
have() {
    command -v "$1" >/dev/null || { echo "note: $1 is not installed; its check is skipped"; return 1; }
}

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
app=org.qbv.qbv

for f in bin/qbv bin/qbc share/applications/$app.desktop share/mime/packages/qbv-book.xml \
    share/metainfo/$app.metainfo.xml share/man/man1/qbv.1 share/man/man1/qbc.1 \
    share/icons/hicolor/scalable/apps/qbv.svg share/bash-completion/completions/qbv \
    share/bash-completion/completions/qbc share/fish/vendor_completions.d/qbv.fish \
    share/fish/vendor_completions.d/qbc.fish share/doc/qbv/guide.qbf; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# The modules of sound output and printing, in the library folder's qbv/ (lib or a multiarch
# folder below it, as the build chose).
for module in qbv-sound.so qbv-print.so; do
    found=$(find "$prefix" -path "*/lib*/qbv/$module" -type f)
    [ -n "$found" ] || fail "$module is not installed"
done
# The installed reader finds its sound module: the guide plays a sound as it opens, and a reader
# that cannot play it says so on its standard error.
runtime=$scratch/runtime
mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen "$prefix/bin/qbv" "$build/samples/guide.qbf" \
    2>"$scratch/reader.err" &
reader=$!
for _ in $(seq 50); do
    grep -q "^qbv: " "$scratch/reader.err" && break
    sleep 0.1
done
kill "$reader" 2>/dev/null || fail "the installed reader ended before it was stopped"
wait "$reader" 2>/dev/null || true
if grep "^qbv: " "$scratch/reader.err" >&2; then fail "the installed reader said the lines above"; fi

for size in 16 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/qbv.png
    [ -f "$icon" ] || { fail "no $size px icon"; continue; }
    # Width and height are the PNG header's big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width $height" = "$size $size" ] || fail "the $size px icon is $width x $height"
done

if have desktop-file-validate; then
    desktop-file-validate "$share/applications/$app.desktop" || fail "desktop-file-validate"
fi
if have appstreamcli; then
    appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
fi
if have man; then
    for page in qbv qbc; do
        # man reports its formatter's complaints on standard error; a clean page has none.
        out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1" 2>&1 >/dev/null)
        [ -z "$out" ] || fail "man -l $page.1: $out"
        LC_ALL=C.UTF-8 man -l "$share/man/man1/$page.1" 2>/dev/null | grep -q "EXIT STATUS" ||
            fail "$page.1 shows no exit status"
    done
fi
for f in "$share"/bash-completion/completions/*; do
    bash -n "$f" || fail "bash completion $(basename "$f") does not parse"
done
# The reader's completion offers a book, then a start command, wherever its options stand. Each
# case: the words as bash splits them (the last is the one being completed), then what must be
# offered.
(
    cd "$scratch" && touch guide.qbf other.txt
    # shellcheck source=/dev/null
    source "$share/bash-completion/completions/qbv"
    while IFS='|' read -r words want; do
        read -r -a COMP_WORDS <<<"$words"
        [[ $words == *' ' ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _qbv
        got="${COMPREPLY[*]}"
        [[ " $got " == *" $want "* ]] || echo "FAIL: completing '$words' offers '$got', not '$want'" >&2
    done <<'CASES'
qbv gu|guide.qbf
qbv --engine = web gu|guide.qbf
qbv --engine = w|web
qbv --engine=web guide.qbf GO|GOBACK
qbv guide.qbf GOB|GOBACK
qbv --engine = text guide.qbf d|d:
CASES
) 2>&1 | tee "$scratch/completion.log" >&2
[ -s "$scratch/completion.log" ] && fail "the reader's bash completion"

if have update-mime-database && have xdg-mime; then
    update-mime-database "$share/mime" >/dev/null
    have update-desktop-database && update-desktop-database "$share/applications" >/dev/null 2>&1
    cp "$build/samples/guide.qbf" "$scratch/book.qbf"
    # Only the scratch prefix and the system's own folders: a home's settings must not answer.
    export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
    export XDG_DATA_DIRS=$share:/usr/share XDG_CURRENT_DESKTOP=
    mkdir -p "$XDG_CONFIG_HOME"
    type=$(xdg-mime query filetype "$scratch/book.qbf")
    [ "$type" = application/x-qbv-book ] || fail "xdg-mime query filetype says '$type'"
    default=$(xdg-mime query default application/x-qbv-book)
    [ "$default" = $app.desktop ] || fail "xdg-mime query default says '$default'"
fi

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "install check: all passed"
