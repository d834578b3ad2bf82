#!/usr/bin/env bash
# The real telvarin on a virtual X screen, looked at and driven as a person would: its
# window, the name edit once the first tick has run, and Escape ending it cleanly.
# Usage: telvarin_e2e.sh TELVARIN NAME_EDIT_REFERENCE ARTEFACT_DIR
set -euo pipefail

telvarin=$1
reference=$2
artefacts=$3

for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" >/dev/null || { echo "missing $tool (xvfb, xdotool, imagemagick)"; exit 1; }
done

mkdir -p "$artefacts"
rm -f "$artefacts"/*
work=$(mktemp -d)
xvfb_pid=
telvarin_pid=
cleanup() {
    [[ -n $telvarin_pid ]] && kill "$telvarin_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# A session of its own: a free display, and a runtime directory as a desktop gives one.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

# What to expect, from the driver on this screen: the window's size and where the name
# edit lies in it, as the core maps the template, and the edit drawn with the right text.
expected=$("$reference" "$artefacts/name-edit-expected.png") || fail "no reference for the name edit"
read -r win_w win_h edit_x edit_y edit_w edit_h <<<"$expected"
echo "expected client area ${win_w}x${win_h}, name edit ${edit_w}x${edit_h}+${edit_x}+${edit_y}"

"$telvarin" >"$artefacts/stdout.txt" 2>"$artefacts/stderr.txt" &
telvarin_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Telvarin$' 2>/dev/null | head -n1) || true
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || fail "no window named Telvarin"
shown_at=$(now_ms)

geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: *//p')
echo "window $window, client area $geometry"
[[ $geometry == "${win_w}x${win_h}" ]] || fail "client area $geometry, expected ${win_w}x${win_h}"

# The pointer away, so that nothing is drawn hovered.
xdotool mousemove 0 0
differing=
while :; do
    import -window "$window" "$work/telvarin.png"
    convert "$work/telvarin.png" -crop "${edit_w}x${edit_h}+${edit_x}+${edit_y}" +repage "$work/name-edit.png"
    differing=$(compare -metric AE "$work/name-edit.png" "$artefacts/name-edit-expected.png" null: 2>&1) || true
    [[ $differing == 0 ]] && break
    (( $(now_ms) - shown_at > 2000 )) && break
    sleep 0.2
done
cp "$work/telvarin.png" "$artefacts/telvarin.png"
cp "$work/name-edit.png" "$artefacts/name-edit.png"
echo "name edit: $differing pixels differ from the expected one after $(( $(now_ms) - shown_at )) ms"
[[ $differing == 0 ]] || fail "the name edit does not show \"Нет подключения\" (see $artefacts)"

xdotool windowfocus --sync "$window"
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$telvarin_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$telvarin_pid" 2>/dev/null && fail "telvarin still runs after Escape"
status=0
wait "$telvarin_pid" || status=$?
telvarin_pid=
echo "telvarin ended with status $status"
[[ $status == 0 ]] || fail "exit status $status"
[[ ! -s $artefacts/stderr.txt ]] || fail "error output: $(cat "$artefacts/stderr.txt")"
echo "PASS"
