#!/usr/bin/env bash
# The real telvarin on the simulated line under Xvfb, openbox and trayer for a long time,
# used as a person would: every cycle it dials, opens and closes the settings and About
# boxes, hides to the notification area and comes back with a double click, and hangs up.
# Prints its resident memory, open descriptors and threads after the first cycle and at the
# end, with a sample per cycle between; asserts nothing but that it kept running.
# Usage: bench/soak_measure.sh [SECONDS] [CYCLE_SECONDS] [BUILD_DIR]
set -euo pipefail

seconds=${1:-3600}
cycle=${2:-240}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-$repo/build/soak}
source "$repo/tests/e2e/desktop.sh"

for tool in cmake Xvfb openbox trayer xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
(( cycle >= 40 )) || { echo "a cycle needs at least 40 seconds" >&2; exit 2; }

# An optimised build without sanitizers: the figures are the program's, not the checker's.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_QT=ON \
      -DTELVARIN_TESTS=OFF -DTELVARIN_SANITIZE=OFF >/dev/null
cmake --build "$build" --target telvarin -j"$(nproc)" >/dev/null

work=$(mktemp -d)
xvfb_pid= wm_pid= tray_pid= telvarin=
cleanup() {
    for pid in $telvarin $tray_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export XDG_RUNTIME_DIR=$work/runtime
export TELVARIN_RAS=simulated
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
start_desktop "$work"
start_trayer "$work"

"$build/bin/telvarin" >"$work/stdout.txt" 2>"$work/stderr.txt" &
telvarin=$!
eventually shown Telvarin || fail "no window named Telvarin"
window=$(window_named Telvarin)

# The main window's buttons, as its client area lays them out.
click_button() {
    local y
    case $1 in
    Дозвон) y=27 ;; Настройки) y=55 ;; Спрятать) y=84 ;; Отключиться) y=112 ;; "О программе") y=141 ;;
    esac
    xdotool mousemove --window "$window" 440 "$y" click 1
}
icon_docked() { [[ -n $(tray_icon_geometry) ]]; }
close_box() {  # name: Escape in it, and it goes
    local box
    eventually shown "$1" || fail "$1 did not open"
    box=$(window_named "$1")
    xdotool windowactivate --sync "$box" key Escape
    eventually hidden "$1" || fail "$1 did not close"
}

dial() {
    click_button Дозвон
    eventually shown Дозвон || fail "Дозвон opened no dial dialog"
    xdotool windowactivate --sync "$(window_named Дозвон)"
    xdotool key Tab && xdotool type 5551234
    xdotool key Tab && xdotool type guest
    xdotool key Tab Tab && xdotool type secret
    xdotool key Return
    sleep 5  # the line dials for about three seconds, while the window waits
    shown Информация && fail "the dial failed"
    close_box Дозвон
}
hide_and_come_back() {
    click_button Спрятать
    eventually hidden Telvarin || fail "Спрятать did not hide the window"
    eventually icon_docked || fail "no icon in trayer"
    read -r ix iy iw ih <<<"$(tray_icon_geometry)"
    xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
    sleep 0.5
    xdotool click --repeat 2 --delay 80 1
    eventually shown Telvarin || fail "a double click on the icon did not bring the window back"
    xdotool mousemove 900 700
}
sleep_until() {  # seconds since the soak began
    local left=$(( $1 - SECONDS ))
    (( left <= 0 )) || sleep "$left"
}
one_cycle() {
    local started=$SECONDS
    dial
    click_button Настройки
    close_box Настройки
    click_button "О программе"
    close_box "О программе"
    hide_and_come_back
    import -window "$window" "${TMPDIR:-/tmp}/telvarin-soak-connected.png"
    sleep_until $((started + cycle / 2))
    click_button Отключиться
    sleep_until $((started + cycle))
    kill -0 "$telvarin" 2>/dev/null || fail "telvarin ended: $(tail -n5 "$work/stderr.txt")"
}

status_kb() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$telvarin/status"; }
descriptors() { find "/proc/$telvarin/fd" -mindepth 1 | wc -l; }
sample() {  # label
    printf "%-10s %8s %10s %10s %12s %8s\n" "$1" "$SECONDS" "$(status_kb VmRSS)" "$(status_kb VmHWM)" \
        "$(descriptors)" "$(status_kb Threads)"
}

echo "soaking telvarin for ${seconds} s in cycles of ${cycle} s on display $DISPLAY"
printf "%-10s %8s %10s %10s %12s %8s\n" "" "s" "VmRSS kB" "VmHWM kB" "descriptors" "threads"
SECONDS=0
one_cycle
start_rss=$(status_kb VmRSS) start_fds=$(descriptors)
sample start
cycles=1
while (( SECONDS + cycle <= seconds )); do
    one_cycle
    cycles=$((cycles + 1))
    sample "cycle $cycles"
done
end_rss=$(status_kb VmRSS) end_fds=$(descriptors)
sample end
echo "after ${cycles} cycles in ${SECONDS} s: VmRSS ${start_rss} kB -> ${end_rss} kB ($((end_rss - start_rss)) kB)," \
     "descriptors ${start_fds} -> ${end_fds}"
import -window root "$work/end.png" && cp "$work/end.png" "${TMPDIR:-/tmp}/telvarin-soak-end.png"
