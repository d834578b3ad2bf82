# What the desktop benchmarks share: source it, then `bench_screen GEOMETRY` makes $work,
# starts an Xvfb of that geometry (WIDTHxHEIGHTxDEPTH) of its own and exports DISPLAY. The
# processes whose ids the script adds to `pids` end at exit, after the script's own
# `bench_cleanup` if it defines one; then $work goes. Below, what is read of a process, and
# the median of figures given a line each.
pids=()
# BENCH_CPUS (a CPU list, as taskset takes it) puts every measured process on those CPUs:
# spread over many, one process's figure wanders by a half with where it lands and what
# else ran there; on one, most copies of a kind agree within a sixth, and the floors that
# wake together within a few per cent.
pinned=()
[[ -n ${BENCH_CPUS:-} ]] && pinned=(taskset -c "$BENCH_CPUS")
bench_screen() {
    work=$(mktemp -d)
    trap bench_close EXIT
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    exec {display_fd}>"$work/display"
    Xvfb -displayfd "$display_fd" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    export DISPLAY=:$(head -n1 "$work/display")
}
bench_close() {
    if declare -F bench_cleanup >/dev/null; then bench_cleanup || true; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

cpu_us() {  # pid: its threads' time on a CPU so far, in microseconds (the scheduler's count)
    cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d", ns / 1000 }'
}
wakeups() {  # pid: how often its threads have gone off a CPU and back so far
    cat /proc/"$1"/task/*/status | awk '/ctxt_switches:/ { n += $2 } END { print n }'
}
rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }
written() { awk '$1 == "wchar:" { print $2 }' "/proc/$1/io"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
