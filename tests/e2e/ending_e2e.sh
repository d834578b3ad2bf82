#!/usr/bin/env bash
# The real telvarin on a desktop asked to end from outside. SIGTERM, SIGINT and SIGHUP, sent
# while it is hidden in trayer's notification area with the settings dialog open from its
# menu, end it with the shell's status for the signal, no error output and no icon left in
# the tray. The X server going away ends it with a message on stderr and status 1, not a
# crash.
# Usage: ending_e2e.sh TELVARIN ARTEFACT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

telvarin=$1
artefacts=$2

# Nothing of an earlier run is emptied: each run writes every file anew.
e2e_open "$artefacts" '' "xvfb, openbox, trayer, xdotool, x11-utils, imagemagick" Xvfb openbox trayer xdotool xprop xwininfo import
telvarin_pid=
e2e_processes+=(telvarin_pid)

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TELVARIN_RAS=simulated
unset QT_QPA_PLATFORM
start_desktop "$work"
start_trayer "$work"

icon_docked() { [[ -n $(tray_icon_geometry) ]]; }
icon_gone() { [[ -z $(tray_icon_geometry) ]]; }

# Runs telvarin under a watcher that records how it ended, which the shell cannot tell
# apart: "exit N" when it ended itself, "signal N" when a signal killed it.
start_telvarin() {  # name of the run: its output goes to artefacts
    rm -f "$work/pid" "$work/end"
    PIDFILE=$work/pid ENDFILE=$work/end perl -e '
        defined(my $pid = fork) or die "fork: $!";
        # A job started with & has SIGINT ignored, which telvarin would keep: as from a terminal.
        if (!$pid) { $SIG{INT} = "DEFAULT"; exec { $ARGV[0] } @ARGV; exit 127 }
        open(my $p, ">", $ENV{PIDFILE}) or die; print $p $pid; close $p;
        waitpid($pid, 0);
        open(my $e, ">", "$ENV{ENDFILE}.new") or die;
        print $e ($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8); close $e;
        rename("$ENV{ENDFILE}.new", $ENV{ENDFILE});' \
        "$telvarin" >"$artefacts/$1.stdout" 2>"$artefacts/$1.stderr" &
    eventually test -s "$work/pid" || fail "$1: telvarin did not start"
    telvarin_pid=$(cat "$work/pid")
    eventually shown Telvarin || fail "$1: no window named Telvarin"
    window=$(window_named Telvarin)
}
# Waits for it to end, within 10 s, and sets `end` to how it ended.
await_end() {
    for _ in $(seq 100); do [[ -s $work/end ]] && break; sleep 0.1; done
    [[ -s $work/end ]] || fail "telvarin still runs"
    end=$(cat "$work/end")
    telvarin_pid=
}

for signal in TERM INT HUP; do
    start_telvarin "$signal"
    # Спрятать, then Options in the icon's menu: the settings dialog over the hidden window.
    xdotool mousemove --window "$window" 440 84 click 1
    eventually hidden Telvarin || fail "SIG$signal: Спрятать did not hide the window"
    eventually icon_docked || fail "SIG$signal: no icon in trayer"
    read -r ix iy iw ih <<<"$(tray_icon_geometry)"
    xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
    sleep 0.3
    xdotool click 3
    sleep 0.5
    xdotool key Down Down Down Return
    eventually shown Настройки || fail "SIG$signal: Options opened no settings dialog"
    import -window root "$artefacts/$signal-before.png"

    kill -"$signal" "$telvarin_pid"
    await_end
    [[ $end == "exit $((128 + $(kill -l "$signal")))" ]] || fail "SIG$signal: $end, not the program's own end"
    [[ ! -s $artefacts/$signal.stderr ]] || fail "SIG$signal: error output: $(cat "$artefacts/$signal.stderr")"
    eventually icon_gone || fail "SIG$signal: the icon stays in the tray"
    hidden Настройки || fail "SIG$signal: the settings dialog stays"
    import -window root "$artefacts/$signal-after.png"
    echo "SIG$signal: $end, no icon left"
done

# The desktop goes away under it.
start_telvarin desktop-gone
kill "$xvfb_pid"
xvfb_pid=
await_end
message=$(cat "$artefacts/desktop-gone.stderr")
echo "the X server went away: $end, stderr: $message"
[[ $end == "exit 1" ]] || fail "$end when the X server went away"
[[ $message == *"X11 connection broke"* ]] || fail "no message saying the display went away"
echo "PASS"
