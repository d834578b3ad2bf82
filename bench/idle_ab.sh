#!/usr/bin/env bash
# Two builds of telvarin side by side while they idle, under one Xvfb over the same time:
# COPIES copies of each on the given line, interleaved, beside as many of the Qt floor (the
# window whose timer does nothing; on a link, the eight-edit window too). A change that
# saves a few microseconds a tick is lost in how one process's figure wanders from one run
# to the next; the median of several copies run at once is not. Prints each kind's median,
# lowest and highest CPU time and resident memory, and the medians' ratios to the floors;
# asserts nothing.
# Usage: [BENCH_CPUS=LIST] bench/idle_ab.sh BUILD_A BUILD_B [none|simulated|pppd|link] [SECONDS] [COPIES]
#   BUILD_A, BUILD_B: Release build directories with bin/telvarin (and, in BUILD_A,
#   bin/qt_floor and bin/guest_rasdial: bench/idle_measure.sh builds them).
set -euo pipefail

[[ $# -ge 2 ]] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build_a=$(cd "$1" && pwd)
build_b=$(cd "$2" && pwd)
line=${3:-none}
seconds=${4:-60}
copies=${5:-4}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

source "$repo/bench/screen.sh"
bench_screen 2400x1600x24

declare -A members  # kind: its processes' pids
start_telvarin() {  # kind build n: a copy on a line of its own
    local runtime="$work/runtime-$1-$3" ras=$line
    mkdir -m 700 "$runtime"
    if [[ $line == link ]]; then
        ras=simulated
        XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=$ras "$build_a/bin/guest_rasdial" "$build_a/lib/telvarin/librasapi32.so" \
            dial "" 5551234 user secret | grep -qx "dial 0" || { echo "$1: the dial failed" >&2; exit 1; }
    fi
    XDG_RUNTIME_DIR=$runtime TELVARIN_RAS=$ras "${pinned[@]}" "$2/bin/telvarin" >/dev/null 2>&1 &
    pids+=($!)
    members[$1]+=" $!"
}
start_floor() {  # kind [edits]
    "${pinned[@]}" "$build_a/bin/qt_floor" 497 226 ${2:-} >/dev/null 2>&1 &
    pids+=($!)
    members[$1]+=" $!"
}
for n in $(seq "$copies"); do
    start_telvarin A "$build_a" "$n"
    start_telvarin B "$build_b" "$n"
    start_floor floor
    [[ $line == link ]] && start_floor edits edits
done
kinds=(A B floor)
[[ $line == link ]] && kinds+=(edits)
for _ in $(seq 300); do
    (( $(xdotool search --onlyvisible --name '^(Telvarin|qt_floor.*)$' 2>/dev/null | wc -l) >= copies * ${#kinds[@]} )) && break
    sleep 0.1
done

sleep 3  # past start-up
declare -A start
for kind in "${kinds[@]}"; do
    for pid in ${members[$kind]}; do start[$pid]=$(cpu_us "$pid"); done
done
echo "line ${line}; ${copies} copies of each; idling ${seconds} s on display $DISPLAY ..."
sleep "$seconds"
declare -A medians
printf "%-8s %12s %10s %10s %12s\n" kind "median (ms)" lowest highest "RSS (MB)"
for kind in "${kinds[@]}"; do
    cpus=() rss=()
    for pid in ${members[$kind]}; do
        kill -0 "$pid" 2>/dev/null || { echo "a copy of $kind ended early" >&2; exit 1; }
        cpus+=($(( $(cpu_us "$pid") - start[$pid] )))
        rss+=("$(rss_kb "$pid")")
    done
    medians[$kind]=$(printf "%s\n" "${cpus[@]}" | median)
    read -r low high < <(printf "%s\n" "${cpus[@]}" | sort -n | awk 'NR == 1 { low = $1 } { high = $1 } END { print low, high }')
    rss_median=$(printf "%s\n" "${rss[@]}" | median)
    awk -v k="$kind" -v m="${medians[$kind]}" -v l="$low" -v h="$high" -v r="$rss_median" \
        'BEGIN { printf "%-8s %12.1f %10.1f %10.1f %12.1f\n", k, m / 1000, l / 1000, h / 1000, r / 1024 }'
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "A: $(ratio "${medians[A]}" "${medians[floor]}")x the no-op window; B: $(ratio "${medians[B]}" "${medians[floor]}")x;" \
     "B/A: $(ratio "${medians[B]}" "${medians[A]}")"
if [[ $line == link ]]; then
    echo "A: $(ratio "${medians[A]}" "${medians[edits]}")x the eight-edit window; B: $(ratio "${medians[B]}" "${medians[edits]}")x"
fi
