#!/usr/bin/env bash
# The real telvarin in a terminal: a detached tmux session of 80 × 24 with no desktop,
# read with capture-pane and driven with send-keys as a person at the keyboard would: the
# panel's texts, the Tab order, Settings typed into and kept, a dial on the simulated line
# that the panel then shows and "Отключиться" ends, and Escape ending it with status 0 and
# the terminal as it was. The text driver is the module in telvarin's library directory,
# which it loads, and ncurses with it, only in a terminal.
# Usage: telvarin_tui_e2e.sh TELVARIN ARTEFACT_DIR RASAPI32_NOSTATS TEXT_MODULE
set -euo pipefail

telvarin=$1
artefacts=$2
nostats=$3
module=$(realpath "$4")
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"  # the opening; no desktop here

e2e_open "$artefacts" '*.txt' "tmux" tmux
socket=telvarin-e2e-$$
e2e_cleanup() { tmux -L "$socket" kill-server 2>/dev/null; }
e2e_on_fail() {
    screen >"$artefacts/failure.txt" 2>/dev/null || true
    cat "$artefacts/failure.txt" 2>/dev/null
}

tmux_server=(-L "$socket")
source "$(dirname "${BASH_SOURCE[0]}")/../tui/tmux_driver.sh"

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"

# A pane of its own running the shell script SCRIPT, with no desktop, on the simulated line,
# in the terminal TERM names (a known one unless given).
open_pane() {  # SCRIPT [TERM]
    tmux -L "$socket" kill-session -t telvarin 2>/dev/null || true
    tmux -L "$socket" -f /dev/null new-session -d -s telvarin -x 80 -y 24 \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u TELVARIN_DISPLAY TELVARIN_RAS=simulated LANG=C.UTF-8 TERM=${2:-screen-256color} bash $1"
}
# Until the pane's script has written telvarin's status, five seconds at most.
wait_for_status() { for _ in $(seq 50); do [[ -s $work/status ]] && break; sleep 0.1; done; }
# The terminal as it was before telvarin: the shell's screen, the cursor, the modes.
terminal_restored() {  # WHAT (a prefix for the failures)
    [[ $(tmux -L "$socket" display -p -t telvarin '#{alternate_on}') == 0 ]] || fail "$1the alternate screen is still on"
    [[ $(tmux -L "$socket" display -p -t telvarin '#{cursor_flag}') == 1 ]] || fail "$1the cursor is still hidden"
    cmp -s "$work/stty-before" "$work/stty-after" ||
        fail "$1terminal modes changed: $(cat "$work/stty-before") -> $(cat "$work/stty-after")"
}
# The pane's shell: the terminal's modes before and after, and telvarin's status.
cat >"$work/run.sh" <<SCRIPT
stty -g >"$work/stty-before"
bash -c 'echo \$\$ >"$work/pid"; exec "$telvarin"' 2>"$artefacts/stderr.txt"
echo \$? >"$work/status"
stty -g >"$work/stty-after"
echo "shell prompt again"
sleep 600
SCRIPT
open_pane "$work/run.sh"

# The panel, idle on the simulated line.
wait_for "Нет подключения"
screen >"$artefacts/panel.txt"
for text in "┌ Telvarin " "[x]┐" "┌Подключение" "Название" "Скорость" "┌Принято" "┌Отправлено" "┌Статистика" \
            "Потрачено (коп)" "Время" "[  Дозвон   ]" "[ Настройки ]" "[ Спрятать  ]" "[Отключиться]" "[О программе]"; do
    grep -qF -- "$text" "$artefacts/panel.txt" || fail "the panel has no '$text'"
done
# A label keeps clear of its field: a space between, never the label's end in the field.
grep -qF "Потрачено (коп) 0" "$artefacts/panel.txt" || fail "the cost's label runs into its field: $(grep -F "Потрачено" "$artefacts/panel.txt")"
echo "panel shown"

# The process maps the text driver's module from beside telvarin, and ncurses with it.
maps=$(cat "/proc/$(cat "$work/pid")/maps")
grep -qF "$module" <<<"$maps" || fail "telvarin in a terminal does not map $module"
grep -q '/libncursesw\.so' <<<"$maps" || fail "telvarin in a terminal does not map libncursesw"
echo "the text driver's module and ncurses are loaded: $module"

# A terminal too small for the window says so; made large enough again, the window is back.
tmux -L "$socket" resize-window -t telvarin -x 60 -y 20
wait_for "Мало места"
screen | grep -qF "┌Подключение" && fail "a cut-off window drawn in a small terminal"
tmux -L "$socket" resize-window -t telvarin -x 80 -y 24
wait_for "┌Подключение"
screen | grep -qF "Мало места" && fail "the small-terminal note stayed"
cmp -s <(screen) "$artefacts/panel.txt" || fail "the panel differs after resizing back: $(diff <(screen) "$artefacts/panel.txt")"
echo "resized: small terminal named, panel back"

# The Tab order of the main window's buttons, from the focus the window starts with.
first=$(at_cursor)
[[ $first == "Отключиться" ]] || fail "the focus starts on '$first'"
expected=("Настройки" "О программе" "Дозвон" "Спрятать" "Отключиться")
for name in "${expected[@]}"; do
    keys Tab
    got=$(at_cursor)
    [[ $got == "$name" ]] || fail "Tab reached '$got', expected '$name'"
done
keys BTab
[[ $(at_cursor) == "Спрятать" ]] || fail "Shift+Tab reached '$(at_cursor)'"
echo "tab order: Отключиться ${expected[*]}"

# Stray sequences are no Escape: one the terminal does not know, and an arrow whose bytes
# come 60 ms apart, as over a slow link. The main window stays, its focus where it was.
tmux -L "$socket" send-keys -t telvarin Escape '[' 9 9 '~'
tmux -L "$socket" send-keys -t telvarin Escape
sleep 0.06
tmux -L "$socket" send-keys -t telvarin '['
sleep 0.06
tmux -L "$socket" send-keys -t telvarin D
sleep 1
screen | grep -qF "┌ Telvarin " || fail "a stray sequence ended telvarin"
[[ $(at_cursor) == "Спрятать" ]] || fail "a stray sequence moved the focus to '$(at_cursor)'"
echo "stray sequences are no Escape"

# "Спрятать" with no notification area leaves the window on the screen.
keys Enter
screen | grep -qF "┌ Telvarin " || fail "Спрятать took the window off the screen"

# Settings: a price per minute typed in and kept.
focus_button "Настройки"
keys Enter
wait_for "┌ Настройки "
wait_for "Стоимость (коп/мин)"
screen >"$artefacts/settings.txt"
focus_field "Стоимость (коп/мин)"
for _ in $(seq 8); do keys BSpace; done
keys 2 5
typed=$(screen | sed -n 's/.*Стоимость (коп\/мин) *\[\([^]]*\)\].*/\1/p' | tr -d ' _')
echo "price field shows '$typed'"
[[ $typed == 25 ]] || fail "the price field shows '$typed' after typing 25"
keys Enter
wait_gone "┌ Настройки "
keys Enter  # the focus is back on Настройки: open it again
wait_for "┌ Настройки "
kept=$(screen | sed -n 's/.*Стоимость (коп\/мин) *\[\([^]]*\)\].*/\1/p' | tr -d ' _')
[[ $kept == "$typed" ]] || fail "Settings kept '$kept', typed '$typed'"
echo "settings kept the price '$kept'"
keys Escape
wait_gone "┌ Настройки "

# A dial on the simulated line.
focus_button "Дозвон"
keys Enter
wait_for "┌ Дозвон "
screen >"$artefacts/dial.txt"
# Typed fast, as over SSH or pasted: from Close, where the focus starts, a Tab and the
# number in one go. Every key lands where the keys before it left the focus.
keys Tab 5 5 5 1 2 3 4
screen >"$artefacts/fast-typing.txt"
phone=$(screen | sed -n 's/.*Phone *\[\([^]]*\)\].*/\1/p' | tr -d ' _')
[[ $phone == 5551234 ]] || fail "the number typed fast after Tab reads '$phone'"
echo "typed fast after Tab: the number landed whole ($phone)"
focus_field Login
keys u s e r
focus_field Password
keys s e c r e t
screen | grep -qF "[******" || fail "the password is not masked"
keys Enter
# The dialog stays open after a dial that worked, and takes no input while the modem
# dials; Close (Escape) once the line is up.
sleep 4.5
screen | grep -qF "Ошибка подключения" && fail "the dial failed"
keys Escape
wait_gone "┌ Дозвон "
wait_for "Simulated line" 50
# The line's first page comes one to three seconds after the connect and takes three
# seconds at the least, and then it may rest for a minute: read from the moment the link
# shows, the count has moved four seconds after the connect. A page small enough to be done
# before a later first look would leave the count still for the whole of the pause.
first_bytes=$(field_after "Байт")
second_bytes=$first_bytes
for _ in $(seq 20); do
    sleep 0.5
    second_bytes=$(field_after "Байт")
    [[ $second_bytes != "$first_bytes" ]] && break
done
screen >"$artefacts/connected.txt"
speed=$(field_after "Скорость")
echo "connected: speed $speed, received $first_bytes then $second_bytes"
[[ $speed =~ ^[0-9]+$ ]] && (( speed >= 28800 )) || fail "speed '$speed'"
[[ $first_bytes != "$second_bytes" ]] || fail "the counters did not move in 10 s ($first_bytes)"

# "Отключиться" hangs up.
focus_button "Отключиться"
keys Enter
wait_for "Нет подключения" 50
echo "hung up"

# Escape ends it: status 0, the shell's screen back, its modes as they were.
keys Escape
wait_for_status
[[ -s $work/status ]] || fail "telvarin did not end"
status=$(cat "$work/status")
[[ $status == 0 ]] || fail "status $status"
wait_for "shell prompt again"
screen | grep -qF "Telvarin" && fail "the window is still on the screen after the end"
terminal_restored ""
echo "ended with status 0, terminal restored"

# Asked to end by a signal (TERM, INT, HUP), it ends as from Escape, with the shell's status
# for the signal; killed by one (SEGV), it gives the terminal back all the same.
for signal in TERM INT HUP SEGV; do
    rm -f "$work/status" "$work/pid"
    cat >"$work/run-$signal.sh" <<SCRIPT
stty -g >"$work/stty-before"
bash -c 'echo \$\$ >"$work/pid"; exec "$telvarin"' 2>>"$artefacts/stderr-signals.txt"
echo \$? >"$work/status"
stty -g >"$work/stty-after"
echo "shell prompt again"
sleep 600
SCRIPT
    open_pane "$work/run-$signal.sh"
    wait_for "Нет подключения"
    kill -"$signal" "$(cat "$work/pid")"
    wait_for_status
    status=$(cat "$work/status" 2>/dev/null || echo none)
    [[ $status == $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal: status $status"
    wait_for "shell prompt again"
    terminal_restored "SIG$signal: "
    echo "SIG$signal: status $status, terminal restored"
done

# A signal in the middle of a dial ends the dial with it, at once: the status is the
# signal's, and the next copy finds the line idle, not the connection the dial would have made.
rm -f "$work/status" "$work/pid"
open_pane "$work/run-TERM.sh"
wait_for "Нет подключения"
focus_button "Дозвон"
keys Enter
wait_for "┌ Дозвон "
keys Tab 5 5 5 1 2 3 4
focus_field Login
keys u s e r
focus_field Password
keys s e c r e t
keys Enter
sleep 1
kill -TERM "$(cat "$work/pid")"
wait_for_status
status=$(cat "$work/status" 2>/dev/null || echo none)
[[ $status == 143 ]] || fail "SIGTERM while dialing: status $status"
wait_for "shell prompt again"
terminal_restored "SIGTERM while dialing: "
rm -f "$work/status" "$work/pid"
open_pane "$work/run.sh"
wait_for "Нет подключения"
sleep 1.5
screen | grep -qF "Simulated line" && fail "the dial ended by SIGTERM left its connection"
keys Escape
wait_for_status
echo "SIGTERM while dialing: status $status, the dial ended with it"

# Started with SIGINT and SIGHUP ignored (nohup, a job started with &), it keeps them
# ignored: Ctrl+C and a hang-up of the terminal leave it running; Escape still ends it.
rm -f "$work/status" "$work/pid"
cat >"$work/run-ignoring.sh" <<SCRIPT
trap '' INT HUP
bash -c 'echo \$\$ >"$work/pid"; exec "$telvarin"' 2>>"$artefacts/stderr-signals.txt"
echo \$? >"$work/status"
echo "shell prompt again"
sleep 600
SCRIPT
open_pane "$work/run-ignoring.sh"
wait_for "Нет подключения"
kill -INT "$(cat "$work/pid")"
keys C-c
kill -HUP "$(cat "$work/pid")"
sleep 1
[[ ! -s $work/status ]] || fail "with SIGINT and SIGHUP ignored, a signal ended it: status $(cat "$work/status")"
keys Escape
wait_for_status
[[ $(cat "$work/status" 2>/dev/null) == 0 ]] || fail "with SIGINT and SIGHUP ignored, Escape: status $(cat "$work/status" 2>/dev/null)"
echo "SIGINT and SIGHUP ignored at the start stay ignored; Escape ends it with 0"

# A fatal error: the client library without statistics, beside a copy of telvarin, which
# loads it first. The box, then ExitProcess(1), and the terminal back as it was. The copy
# finds the rest where the build keeps it, relative to itself, as installed.
mkdir -p "$work/fatal/bin" "$work/fatal/lib/telvarin"
cp "$telvarin" "$work/fatal/bin/telvarin"
cp "$nostats" "$work/fatal/bin/librasapi32.so"
cp "$(dirname "$module")/librasapi32.so" "$module" "$work/fatal/lib/telvarin/"
rm -f "$work/status"
cat >"$work/run-fatal.sh" <<SCRIPT
stty -g >"$work/stty-before"
"$work/fatal/bin/telvarin" 2>>"$artefacts/stderr-fatal.txt"
echo \$? >"$work/status"
stty -g >"$work/stty-after"
echo "shell prompt again"
sleep 600
SCRIPT
open_pane "$work/run-fatal.sh"
wait_for "err2"
screen >"$artefacts/fatal.txt"
keys Enter
wait_for_status
[[ $(cat "$work/status" 2>/dev/null) == 1 ]] || fail "fatal error: status $(cat "$work/status" 2>/dev/null)"
wait_for "shell prompt again"
terminal_restored "fatal error: "
echo "fatal error: box shown, status 1, terminal restored"

# A terminal ncurses does not know: the module loads, and the terminal cannot be driven;
# it says so, and ends with status 3 (what ncurses keeps of the attempt is no leak of ours).
rm -f "$work/status"
cat >"$work/run-unknown.sh" <<SCRIPT
LSAN_OPTIONS=suppressions=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../tui/lsan.supp"):print_suppressions=0 \
    "$telvarin" 2>"$work/unknown-terminal.txt"
echo \$? >"$work/status"
sleep 600
SCRIPT
open_pane "$work/run-unknown.sh" telvarin-no-such-terminal
wait_for_status
[[ $(cat "$work/status" 2>/dev/null) == 3 ]] || fail "an unknown terminal: status $(cat "$work/status" 2>/dev/null): $(cat "$work/unknown-terminal.txt")"
grep -qxF "telvarin: cannot start: the terminal cannot be driven (TERM unknown?)" "$work/unknown-terminal.txt" ||
    fail "an unknown terminal: it said $(cat "$work/unknown-terminal.txt")"
echo "unknown terminal: status 3: $(cat "$work/unknown-terminal.txt")"

# Neither a desktop nor a terminal: it says why, and ends with status 3.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u TELVARIN_DISPLAY "$telvarin" </dev/null >"$work/out" 2>"$work/err"
status=$?
set -e
[[ $status == 3 ]] || fail "with no display: status $status"
grep -q "cannot start" "$work/err" || fail "with no display it said: $(cat "$work/err")"
echo "no display: status 3: $(cat "$work/err")"

# --help and --version answer before any display opens; anything else is refused with 2.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$telvarin" --version </dev/null >"$work/out" 2>"$work/err"
version_status=$?
env -u DISPLAY -u WAYLAND_DISPLAY "$telvarin" --help </dev/null >"$work/help" 2>>"$work/err"
help_status=$?
env -u DISPLAY -u WAYLAND_DISPLAY "$telvarin" --dial </dev/null >>"$work/out" 2>"$work/unknown"
unknown_status=$?
set -e
[[ $version_status == 0 && $(head -n1 "$work/out") =~ ^telvarin\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "--version: status $version_status, said '$(cat "$work/out")'"
[[ $help_status == 0 ]] && grep -q '^Usage: telvarin' "$work/help" || fail "--help: status $help_status: $(cat "$work/help")"
[[ $unknown_status == 2 ]] && grep -q "unknown option '--dial'" "$work/unknown" ||
    fail "an unknown option: status $unknown_status: $(cat "$work/unknown")"
echo "--version says '$(head -n1 "$work/out")', --help shows the usage, an unknown option ends with 2"

# A Wayland desktop named but not there (or Qt without its Wayland plugin): a plain reason
# and status 3, where Qt alone would abort with a core dump.
set +e
env -u DISPLAY -u TELVARIN_DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-none XDG_SESSION_TYPE=wayland \
    "$telvarin" </dev/null >"$work/out" 2>"$work/err"
status=$?
set -e
[[ $status == 3 ]] || fail "with no Wayland compositor: status $status: $(cat "$work/err")"
grep -q "cannot start" "$work/err" || fail "with no Wayland compositor it said: $(cat "$work/err")"
echo "no Wayland compositor: status 3: $(cat "$work/err")"
