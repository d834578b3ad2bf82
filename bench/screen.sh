# What the desktop benchmarks share: source it, then `bench_screen GEOMETRY` makes $work,
# starts an Xvfb of that geometry (WIDTHxHEIGHTxDEPTH) of its own and exports DISPLAY. The
# processes whose ids the script adds to `pids` end at exit, after the script's own
# `bench_cleanup` if it defines one; then $work goes.
pids=()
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
