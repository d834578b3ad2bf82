# The opening every end-to-end script shares, and a virtual screen of its own with a real
# window manager (openbox) for the scripts that need a desktop. Source it, then
# `e2e_open ARTEFACTS PATTERN PACKAGES TOOL...`: it ends the script when a tool is missing
# (naming the packages that bring them), empties ARTEFACTS of the files matching PATTERN,
# and makes $work. At exit the clean-up runs the script's own `e2e_cleanup` if it defines
# one, ends the processes whose ids are in the variables named in e2e_processes (a variable
# emptied after a process was waited for names none) and removes $work. `fail MESSAGE` says
# why and ends the script, after the script's own `e2e_on_fail` if it defines one.
e2e_processes=()
e2e_open() {
    local artefacts=$1 pattern=$2 packages=$3 tool
    shift 3
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool ($packages)"; exit 1; }
    done
    mkdir -p "$artefacts"
    find "$artefacts" -maxdepth 1 -type f -name "$pattern" -delete
    work=$(mktemp -d)
    trap e2e_close EXIT
}
e2e_close() {
    local name pid
    if declare -F e2e_cleanup >/dev/null; then e2e_cleanup || true; fi
    for name in "${e2e_processes[@]}"; do
        pid=${!name:-}
        if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    done
    wait 2>/dev/null || true
    rm -rf "$work" || true
}
fail() {
    echo "FAIL: $*"
    if declare -F e2e_on_fail >/dev/null; then e2e_on_fail || true; fi
    exit 1
}

# `start_desktop WORKDIR` exports DISPLAY and sets xvfb_pid and wm_pid, which the clean-up
# ends; on failure it calls `fail`.
start_desktop() {
    local work=$1
    exec {display_fd}>"$work/display"
    # No reset when the last client leaves, which would refuse openbox if a probe came first.
    Xvfb -displayfd "$display_fd" -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    e2e_processes+=(xvfb_pid wm_pid)
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$(head -n1 "$work/display")

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$work/openbox.log")"
}

# trayer's notification area (XEmbed) on that screen: `start_trayer WORKDIR` sets tray_pid,
# which the clean-up ends, and panel, the panel's window; `tray_icon_geometry` prints telvarin's icon docked in it
# as "X Y W H" on the screen, nothing when none is.
start_trayer() {
    local work=$1
    trayer --edge top --align left --widthtype request --height 24 --expand false --transparent false \
        --SetDockType true >"$work/trayer.log" 2>&1 &
    tray_pid=$!
    e2e_processes+=(tray_pid)
    eventually shown panel || fail "trayer did not start: $(cat "$work/trayer.log")"
    panel=$(window_named panel)
}
tray_icon_geometry() {
    xwininfo -tree -id "$panel" |
        sed -n 's/.*"[Tt]elvarin": .* \([0-9]*\)x\([0-9]*\)+-*[0-9]*+-*[0-9]* *+\(-*[0-9]*\)+\(-*[0-9]*\)$/\3 \4 \1 \2/p' | head -n1
}

# Small waits on the screen, for scripts that define none of their own.
eventually() {  # command...: true once it holds, within 5 s
    for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
    return 1
}
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [[ -n $(window_named "$1") ]]; }
hidden() { ! shown "$1"; }

# Ends the telvarin started as $telvarin_pid through its own way out, and checks it ended
# cleanly: status 0 and nothing in $artefacts/stderr.txt.
expect_exit() {
    for _ in $(seq 100); do
        kill -0 "$telvarin_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$telvarin_pid" 2>/dev/null && fail "telvarin still runs after $1"
    local status=0
    wait "$telvarin_pid" || status=$?
    telvarin_pid=
    echo "telvarin ended with status $status after $1"
    [[ $status == 0 ]] || fail "exit status $status"
    [[ ! -s $artefacts/stderr.txt ]] || fail "error output: $(cat "$artefacts/stderr.txt")"
}
