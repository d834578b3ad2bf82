#!/usr/bin/env bash
# Instructions telvarin executes per idle second, counted by callgrind once start-up is
# over: on each line with no link, and on the simulated line with a link up; and on the text
# driver, in an 80 × 24 tmux session, on the simulated line with no link and with one up.
# A count does
# not wander with the machine's load as times do, so it shows where a tick's cost goes
# (callgrind_annotate on the kept output) and what a change saved. Prints figures; asserts
# nothing. The program runs slowly under valgrind, but its ticks follow the clock.
# Usage: bench/tick_instructions.sh [SECONDS] [BUILD_DIR] [KEEP_DIR]
set -euo pipefail

seconds=${1:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$repo/build/bench-idle}
keep=${3:-}

for tool in cmake Xvfb xdotool valgrind callgrind_control tmux; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_QT=ON -DTELVARIN_BENCH=ON \
      -DTELVARIN_TESTS=OFF -DTELVARIN_SANITIZE=OFF >/dev/null
cmake --build "$build" --target telvarin qt_floor guest_rasdial -j"$(nproc)" >/dev/null

tmux_socket=telvarin-ticks-$$
bench_cleanup() { tmux -L "$tmux_socket" kill-server 2>/dev/null || true; }
source "$repo/bench/screen.sh"
bench_screen 1024x768x24

dial() {  # label runtime line: a link up on the line, for the program to find
    XDG_RUNTIME_DIR=$2 TELVARIN_RAS=$3 "$build/bin/guest_rasdial" "$build/lib/telvarin/librasapi32.so" \
        dial "" 5551234 user secret | grep -qx "dial 0" || { echo "$1: the dial failed" >&2; exit 1; }
}
# The instructions callgrind counted in its output files, per second.
report() {  # label out
    local total=0 file
    for file in "$2".*; do
        [[ -e $file ]] || continue
        total=$(( total + $(awk '$1 == "totals:" { print $2; exit }' "$file") ))
    done
    [[ -n $keep ]] && { mkdir -p "$keep"; cp "$2".* "$keep/" 2>/dev/null || true; }
    printf "%-34s %14d %12d\n" "$1" "$total" $(( total / seconds ))
}

count() {  # label line [link]: instructions per second over $seconds
    local label=$1 line=$2 link=${3:-} runtime="$work/runtime-$1" out="$work/callgrind-$1"
    local program=("$build/bin/telvarin") window='^Telvarin$'
    [[ $line == floor ]] && program=("$build/bin/qt_floor" 497 226) window='^qt_floor$'
    [[ $line == edits ]] && program=("$build/bin/qt_floor" 497 226 edits) window='^qt_floor_edits$'
    mkdir -m 700 "$runtime"
    [[ -n $link ]] && dial "$label" "$runtime" "$line"
    XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=$line valgrind --tool=callgrind --instr-atstart=no \
        --callgrind-out-file="$out" "${program[@]}" >/dev/null 2>"$work/valgrind-$label.log" &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name "$window" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 5  # past start-up and the first ticks
    callgrind_control -i on "$pid" >/dev/null || { echo "$label: not running" >&2; exit 1; }
    sleep "$seconds"
    callgrind_control -i off "$pid" >/dev/null
    callgrind_control -d "$pid" >/dev/null
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    report "$label" "$out"
}

count_text() {  # label [link]: the text driver on the simulated line, in a terminal of its own
    local label=$1 link=${2:-} runtime="$work/runtime-$1" out="$work/callgrind-$1" pid
    mkdir -m 700 "$runtime"
    [[ -n $link ]] && dial "$label" "$runtime" simulated
    tmux -L "$tmux_socket" -f /dev/null new-session -d -s "$label" -x 80 -y 24 \
        "env -u DISPLAY XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=simulated LANG=C.UTF-8 TERM=screen-256color \
         bash -c 'echo \$\$ >$work/$label.pid; exec valgrind --tool=callgrind --instr-atstart=no \
             --callgrind-out-file=$out $build/bin/telvarin 2>$work/valgrind-$label.log'"
    for _ in $(seq 100); do [[ -s $work/$label.pid ]] && break; sleep 0.1; done
    pid=$(cat "$work/$label.pid")
    for _ in $(seq 600); do
        tmux -L "$tmux_socket" capture-pane -p -t "$label" | grep -q Telvarin && break
        sleep 0.1
    done
    sleep 5  # past start-up and the first ticks
    callgrind_control -i on "$pid" >/dev/null || { echo "$label: not running" >&2; exit 1; }
    sleep "$seconds"
    callgrind_control -i off "$pid" >/dev/null
    callgrind_control -d "$pid" >/dev/null
    kill "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    report "$label" "$out"
}

echo "instructions counted over ${seconds} s, after start-up, display $DISPLAY"
printf "%-34s %14s %12s\n" "" "instructions" "per second"
# The lines, as TELVARIN_RAS names them; pppd is the default.
count none-no-link none
count simulated-no-link simulated
count pppd-no-link pppd
count simulated-link-up simulated link
count no-op-timer-window floor
count 8-edit-window edits
count_text text-simulated-no-link
count_text text-simulated-link-up link
