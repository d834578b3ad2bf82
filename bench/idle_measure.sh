#!/usr/bin/env bash
# What telvarin costs while it idles, beside Qt floors, side by side under one Xvfb over
# the same time: a window of the same size whose one-second timer does nothing, and one
# whose timer rewrites eight line edits (bench/qt_floor.cpp); and the first again with a
# timer that never comes early, and so wakes alone, as telvarin's tick did before it
# coalesced (Qt's default timer, like telvarin's tick now, may come 5 % early or late and
# wakes with the other floors, on the whole second). Telvarin runs on each line with no link (none, the
# simulated line, the pppd service: the default) and on the simulated line with a link up;
# and on the text driver, in an 80 × 24 tmux session, on the simulated line with no link and
# with a link up, each beside the Qt driver's row of the same line. Each runs COPIES times at once, each
# copy on a line of its own: one process's figure wanders by a third from one copy to the
# next, so each row is the median of its copies. Prints each row's CPU time (the
# scheduler's count) and resident memory, with the ratios to the floors, and how often a
# second its threads were woken; asserts nothing. BENCH_CPUS: see bench/screen.sh.
# Usage: [BENCH_CPUS=LIST] bench/idle_measure.sh [SECONDS] [BUILD_DIR] [COPIES]
set -euo pipefail

seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$repo/build/bench-idle}
copies=${3:-3}

for tool in cmake Xvfb xdotool tmux; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

# An optimised build without sanitizers: the figures are the program's, not the checker's.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_QT=ON -DTELVARIN_BENCH=ON \
      -DTELVARIN_TESTS=OFF -DTELVARIN_SANITIZE=OFF >/dev/null
cmake --build "$build" --target telvarin qt_floor guest_rasdial -j"$(nproc)" >/dev/null

tmux_socket=telvarin-idle-$$
bench_cleanup() { tmux -L "$tmux_socket" kill-server 2>/dev/null || true; }
source "$repo/bench/screen.sh"
bench_screen 1600x1200x24

windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
wait_for_windows() {  # name count
    for _ in $(seq 200); do
        (( $(windows_named "$1") >= $2 )) && return
        sleep 0.1
    done
    echo "fewer than $2 windows named $1" >&2
    exit 1
}

declare -A members  # label: the pids of its copies
join() {  # label pid
    members[$1]+=" $2"
    pids+=("$2")
}
telvarin() {  # label line [link]: each copy on its own runtime directory, so on its own line
    local n runtime
    for n in $(seq "$copies"); do
        runtime="$work/runtime-$1-$n"
        mkdir -m 700 "$runtime"
        if [[ -n ${3:-} ]]; then
            XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=$2 "$build/bin/guest_rasdial" "$build/lib/telvarin/librasapi32.so" \
                dial "" 5551234 user secret | grep -qx "dial 0" || { echo "$1: the dial failed" >&2; exit 1; }
        fi
        XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=$2 "${pinned[@]}" "$build/bin/telvarin" >/dev/null 2>&1 &
        join "$1" $!
    done
}
telvarin none none
telvarin simulated simulated
telvarin pppd pppd
telvarin link simulated link
wait_for_windows Telvarin $(( 4 * copies ))
size=$(xdotool getwindowgeometry "$(xdotool search --onlyvisible --name '^Telvarin$' | head -n1)" | sed -n 's/.*Geometry: *//p')
for _ in $(seq "$copies"); do
    "${pinned[@]}" "$build/bin/qt_floor" "${size%x*}" "${size#*x}" >/dev/null 2>&1 &
    join floor $!
    "${pinned[@]}" "$build/bin/qt_floor" "${size%x*}" "${size#*x}" edits >/dev/null 2>&1 &
    join edits $!
    "${pinned[@]}" "$build/bin/qt_floor" "${size%x*}" "${size#*x}" precise >/dev/null 2>&1 &
    join precise $!
done
wait_for_windows qt_floor "$copies"
wait_for_windows qt_floor_edits "$copies"
wait_for_windows qt_floor_precise "$copies"

# The text driver: the same binary with no desktop, in terminals of its own, on the
# simulated line with no link and with a link up.
text_telvarin() {  # label [link]
    local n runtime
    for n in $(seq "$copies"); do
        runtime="$work/runtime-$1-$n"
        mkdir -m 700 "$runtime"
        if [[ -n ${2:-} ]]; then
            XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=simulated "$build/bin/guest_rasdial" "$build/lib/telvarin/librasapi32.so" \
                dial "" 5551234 user secret | grep -qx "dial 0" || { echo "$1: the dial failed" >&2; exit 1; }
        fi
        tmux -L "$tmux_socket" -f /dev/null new-session -d -s "$1-$n" -x 80 -y 24 \
            "env -u DISPLAY XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=simulated LANG=C.UTF-8 TERM=screen-256color \
             bash -c 'echo \$\$ >$work/$1-$n.pid; exec ${pinned[*]} $build/bin/telvarin'"
        for _ in $(seq 100); do [[ -s $work/$1-$n.pid ]] && break; sleep 0.1; done
        members[$1]+=" $(cat "$work/$1-$n.pid")"
        for _ in $(seq 100); do tmux -L "$tmux_socket" capture-pane -p -t "$1-$n" | grep -q Telvarin && break; sleep 0.1; done
    done
}
text_telvarin text
text_telvarin textlink link

labels=(none simulated pppd link floor edits precise text textlink)
# What every copy of a label did, one figure each: its CPU time, its wake-ups, what it
# wrote, all so far; its resident memory now.
figures() {  # label what
    local pid
    for pid in ${members[$1]}; do echo "$("$2" "$pid")"; done
}
# Each copy's change over the run, then their median.
change_median() {  # before after (the copies' figures, a line each)
    paste <(echo "$2") <(echo "$1") | awk '{ print $1 - $2 }' | median
}
sleep 3  # past start-up
declare -A start woken wrote
for label in "${labels[@]}"; do
    start[$label]=$(figures "$label" cpu_us)
    woken[$label]=$(figures "$label" wakeups)
done
wrote[text]=$(figures text written)
wrote[textlink]=$(figures textlink written)
processes=$(ls -d /proc/[0-9]* | wc -l)
echo "window ${size}; ${copies} copies of each, idling ${seconds} s on display $DISPLAY, ${processes} processes on the machine${BENCH_CPUS:+, on CPU $BENCH_CPUS} ..."
sleep "$seconds"
declare -A cpu rss wakes
for label in "${labels[@]}"; do
    for pid in ${members[$label]}; do
        kill -0 "$pid" 2>/dev/null || { echo "a copy of $label ended early" >&2; exit 1; }
    done
    cpu[$label]=$(change_median "${start[$label]}" "$(figures "$label" cpu_us)")
    wakes[$label]=$(change_median "${woken[$label]}" "$(figures "$label" wakeups)")
    rss[$label]=$(figures "$label" rss_kb | median)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
printf "%-44s %12s %10s %10s %9s %10s %10s\n" "process" "CPU (ms)" "x no-op" "x 8-edit" "RSS (MB)" "x 8-edit" \
    "wakes/s"
row() {  # label description
    printf "%-44s %12s %10s %10s %9s %10s %10s\n" "$2" "$(ms "${cpu[$1]}")" "$(ratio "${cpu[$1]}" "${cpu[floor]}")" \
        "$(ratio "${cpu[$1]}" "${cpu[edits]}")" "$(mb "${rss[$1]}")" "$(ratio "${rss[$1]}" "${rss[edits]}")" \
        "$(ratio "${wakes[$1]}" "$seconds")"
}
row none "telvarin, TELVARIN_RAS=none"
row simulated "telvarin, simulated line, no link"
row pppd "telvarin, pppd service, no link"
row link "telvarin, simulated line, link up"
row floor "no-op timer window"
row edits "8-edit window"
row precise "no-op window, timer never early"
row text "telvarin, text driver, simulated, no link"
row textlink "telvarin, text driver, simulated, link up"
echo
# Each text row beside the Qt row of the same line.
printf "%-44s %12s %12s %10s %12s %16s\n" "text driver against Qt, simulated line" "text (ms)" "Qt (ms)" "CPU text/Qt" \
    "RSS text/Qt" "bytes written"
versus() {  # text-label qt-label description
    printf "%-44s %12s %12s %10s %12s %16s\n" "$3" "$(ms "${cpu[$1]}")" "$(ms "${cpu[$2]}")" "$(ratio "${cpu[$1]}" "${cpu[$2]}")" \
        "$(ratio "${rss[$1]}" "${rss[$2]}")" "$(change_median "${wrote[$1]}" "$(figures "$1" written)")"
}
versus text simulated "no link"
versus textlink link "link up"
