#!/usr/bin/env bash
# Resident memory and CPU time of telvarin idling under Xvfb, beside a bare Qt Widgets
# window of the same size with a one-second timer (qt_floor). Prints figures; asserts nothing.
# Usage: bench/idle_measure.sh [SECONDS] [BUILD_DIR]
set -euo pipefail

seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$repo/build-bench}

for tool in cmake Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

# An optimised build without sanitizers: the figures are the program's, not the checker's.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_QT=ON \
      -DTELVARIN_TESTS=OFF -DTELVARIN_SANITIZE=OFF >/dev/null
cmake --build "$build" --target telvarin qt_floor -j"$(nproc)" >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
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

sleep 2  # past start-up
telvarin_start=$(cpu_ms "$telvarin") telvarin_start_us=$(cpu_us "$telvarin")
floor_start=$(cpu_ms "$floor") floor_start_us=$(cpu_us "$floor")
echo "window ${size}; idling ${seconds} s on display $DISPLAY ..."
sleep "$seconds"
for pid in "$telvarin" "$floor"; do kill -0 "$pid" 2>/dev/null || { echo "process $pid ended early" >&2; exit 1; }; done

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
