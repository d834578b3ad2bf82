# A virtual screen of its own with a real window manager (openbox), for the tests that need
# a desktop. Source it, then `start_desktop WORKDIR`: it exports DISPLAY and sets xvfb_pid and
# wm_pid for the caller's clean-up; on failure it calls the caller's `fail`.
start_desktop() {
    local work=$1
    exec {display_fd}>"$work/display"
    # No reset when the last client leaves, which would refuse openbox if a probe came first.
    Xvfb -displayfd "$display_fd" -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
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

# trayer's notification area (XEmbed) on that screen: `start_trayer WORKDIR` sets tray_pid
# and panel, the panel's window; `tray_icon_geometry` prints telvarin's icon docked in it
# as "X Y W H" on the screen, nothing when none is.
start_trayer() {
    local work=$1
    trayer --edge top --align left --widthtype request --height 24 --expand false --transparent false \
        --SetDockType true >"$work/trayer.log" 2>&1 &
    tray_pid=$!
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
