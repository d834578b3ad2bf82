#!/usr/bin/env bash
# Resident memory and CPU time of telvarin idling under Xvfb, beside a bare Qt Widgets
# window of the same size with a one-second timer (qt_floor), and of telvarin on the text
# driver in an 80 × 24 tmux session over the same time. Prints figures; asserts nothing.
# Usage: bench/idle_measure.sh [SECONDS] [BUILD_DIR]
set -euo pipefail

seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$repo/build-bench}

for tool in cmake Xvfb xdotool tmux; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

# An optimised build without sanitizers: the figures are the program's, not the checker's.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_QT=ON \
      -DTELVARIN_TESTS=OFF -DTELVARIN_SANITIZE=OFF >/dev/null
cmake --build "$build" --target telvarin qt_floor -j"$(nproc)" >/dev/null

work=$(mktemp -d)
pids=()
tmux_socket=telvarin-idle-$$
cleanup() {
    tmux -L "$tmux_socket" kill-server 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/runtime
export TELVARIN_RAS=simulated  # an idle simulated line, as the README runs it
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

wait_for_window() {  # name
    local window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
        [[ -n $window ]] && { echo "$window"; return; }
        sleep 0.1
    done
    echo "no window named $1" >&2
    exit 1
}

"$build/bin/telvarin" >/dev/null 2>&1 &
telvarin=$!
pids+=("$telvarin")
size=$(xdotool getwindowgeometry "$(wait_for_window Telvarin)" | sed -n 's/.*Geometry: *//p')
"$build/bin/qt_floor" "${size%x*}" "${size#*x}" >/dev/null 2>&1 &
floor=$!
pids+=("$floor")
wait_for_window qt_floor >/dev/null

ticks_per_second=$(getconf CLK_TCK)
cpu_ms() {  # pid: utime + stime so far, in milliseconds
    local rest
    rest=$(sed 's/^.*) //' "/proc/$1/stat")
    read -r -a fields <<<"$rest"
    echo $(( (fields[11] + fields[12]) * 1000 / ticks_per_second ))
}
cpu_us() {  # pid: its threads' time on a CPU so far, in microseconds, from the scheduler's finer count
    cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d", ns / 1000 }'
}
status_kb() {  # pid field
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}

# The text driver: the same binary with no desktop, in a terminal of its own.
tmux -L "$tmux_socket" -f /dev/null new-session -d -s idle -x 80 -y 24 \
    "env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 TERM=screen-256color bash -c 'echo \$\$ >$work/text.pid; exec $build/bin/telvarin'"
for _ in $(seq 100); do [[ -s $work/text.pid ]] && break; sleep 0.1; done
text=$(cat "$work/text.pid")
tmux_server=$(tmux -L "$tmux_socket" display -p '#{pid}')
for _ in $(seq 100); do tmux -L "$tmux_socket" capture-pane -p -t idle | grep -q Telvarin && break; sleep 0.1; done

written() { awk '$1 == "wchar:" { print $2 }' "/proc/$1/io"; }

sleep 2  # past start-up
text_start=$(cpu_ms "$text") text_start_us=$(cpu_us "$text") text_written=$(written "$text")
tmux_start=$(cpu_ms "$tmux_server")
telvarin_start=$(cpu_ms "$telvarin") telvarin_start_us=$(cpu_us "$telvarin")
floor_start=$(cpu_ms "$floor") floor_start_us=$(cpu_us "$floor")
echo "window ${size}; idling ${seconds} s on display $DISPLAY ..."
sleep "$seconds"
for pid in "$telvarin" "$floor" "$text"; do kill -0 "$pid" 2>/dev/null || { echo "process $pid ended early" >&2; exit 1; }; done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() {  # label telvarin floor
    printf "%-28s %12s %12s %8s\n" "$1" "$2" "$3" "$(ratio "$2" "$3")"
}
printf "%-28s %12s %12s %8s\n" "" "telvarin" "qt_floor" "ratio"
row "VmRSS (kB)" "$(status_kb "$telvarin" VmRSS)" "$(status_kb "$floor" VmRSS)"
row "VmHWM (kB)" "$(status_kb "$telvarin" VmHWM)" "$(status_kb "$floor" VmHWM)"
telvarin_idle=$(( $(cpu_ms "$telvarin") - telvarin_start ))
floor_idle=$(( $(cpu_ms "$floor") - floor_start ))
row "CPU over ${seconds} s idle (ms)" "$telvarin_idle" "$floor_idle"
row "  same, scheduler count (us)" "$(( $(cpu_us "$telvarin") - telvarin_start_us ))" "$(( $(cpu_us "$floor") - floor_start_us ))"
row "CPU since start (ms)" "$(cpu_ms "$telvarin")" "$(cpu_ms "$floor")"

echo
echo "telvarin on the text driver (80 x 24 tmux), over the same ${seconds} s:"
printf "%-28s %12s %12s %8s\n" "" "text" "Qt" "ratio"
row "VmRSS (kB)" "$(status_kb "$text" VmRSS)" "$(status_kb "$telvarin" VmRSS)"
row "VmHWM (kB)" "$(status_kb "$text" VmHWM)" "$(status_kb "$telvarin" VmHWM)"
row "CPU over ${seconds} s idle (ms)" "$(( $(cpu_ms "$text") - text_start ))" "$telvarin_idle"
row "  same, scheduler count (us)" "$(( $(cpu_us "$text") - text_start_us ))" "$(( $(cpu_us "$telvarin") - telvarin_start_us ))"
echo "bytes the text driver wrote while idle: $(( $(written "$text") - text_written ))"
echo "tmux server CPU over the same time (ms): $(( $(cpu_ms "$tmux_server") - tmux_start ))"
