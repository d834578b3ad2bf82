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
