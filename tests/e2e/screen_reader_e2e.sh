#!/usr/bin/env bash
# The real telvarin heard through a screen reader's ears: on a virtual X screen with a
# window manager (openbox) and a private D-Bus session with the accessibility bus
# (at-spi2-core), screen_reader.py listens through AT-SPI (pyatspi) as Orca does while the
# main window, "Настройки", "Дозвон" and the box of a failed dial on the simulated line
# are walked with Tab. What it would say at each key is checked line by line, and each
# window's controls (role, name, the label that names them) as it appears.
# Usage: screen_reader_e2e.sh TELVARIN ARTEFACT_DIR
set -euo pipefail

telvarin=$1
artefacts=$2
reader=$(dirname "${BASH_SOURCE[0]}")/screen_reader.py

# A session bus of its own, which the accessibility bus is found through.
if [[ -z ${TELVARIN_E2E_SESSION:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "missing dbus-run-session (dbus-daemon)"; exit 1; }
    TELVARIN_E2E_SESSION=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

bus_launcher=/usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing pyatspi (python3-pyatspi)"; exit 1; }
e2e_open "$artefacts" '*' "xvfb, openbox, xdotool, x11-utils, at-spi2-core" Xvfb openbox xdotool xprop dbus-send "$bus_launcher"
telvarin_pid= reader_pid= bus_pid=
e2e_processes+=(telvarin_pid reader_pid bus_pid)
e2e_on_fail() {
    echo "--- what the reader said"
    cat "$speech" 2>/dev/null
}

speech=$artefacts/speech.txt
tree=$artefacts/windows.jsonl
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TELVARIN_RAS=simulated QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORM
start_desktop "$work"

"$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
a11y_bus() { dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
eventually a11y_bus || fail "no accessibility bus: $(cat "$work/bus.log")"
/usr/bin/python3 "$reader" Telvarin "$speech" "$tree" 2>"$artefacts/reader-errors.txt" &
reader_pid=$!
eventually test -f "$speech.ready" || fail "the reader did not start: $(cat "$artefacts/reader-errors.txt")"

"$telvarin" >"$artefacts/stdout.txt" 2>"$artefacts/stderr.txt" &
telvarin_pid=$!

# What has been said so far, one announcement a line. A control or window announced again
# at once, with nothing between, is said once: it is where the reader already is.
heard() { uniq "$speech"; }
said=0
# Waits (at most `seconds`) until as many announcements as expected follow the last step,
# then compares them with the expected ones.
expect_said() {  # seconds, then the announcements
    local seconds=$1 got
    shift
    for _ in $(seq $((seconds * 10))); do
        (( $(heard | wc -l) >= said + $# )) && break
        sleep 0.1
    done
    got=$(heard | tail -n +$((said + 1)))
    said=$(heard | wc -l)
    [[ $got == "$(printf '%s\n' "$@")" ]] || fail "$step: expected \"$(printf '%s; ' "$@")\", heard \"${got//$'\n'/; }\""
    echo "$step: ${got//$'\n'/; }"
}
press() {  # keys, then what is said after them
    step="key $1"
    xdotool key "$1"
    shift
    expect_said 5 "$@"
}

step="start"
expect_said 10 "window: Telvarin | frame" "focus: Отключиться | push button"

# The main window: its tab order, and around again.
press Tab "focus: Настройки | push button"
press Tab "focus: О программе | push button"
press Tab "focus: Дозвон | push button"
press Tab "focus: Спрятать | push button"
press Tab "focus: Отключиться | push button"
press Tab "focus: Настройки | push button"

# "Настройки": the threshold is named by the check box whose sentence it goes on.
press Return "window: Настройки | dialog" "focus: OK | push button"
press Tab "focus: Cancel | push button"
press Tab "focus: отключиться если траффик ниже | check box | not checked"
press Tab "focus: отключиться если траффик ниже | text"
press Tab "focus: КБ за | text"
press Tab "focus: Стоимость (коп/мин) | text"
press Tab "focus: OK | push button"
press Escape "window: Telvarin | frame" "focus: Настройки | push button"

# "Дозвон": the password is a password field; what it holds is counted, never read.
press Tab "focus: О программе | push button"
press Tab "focus: Дозвон | push button"
press Return "window: Дозвон | dialog" "focus: Close | push button"
press Tab "focus: Phone | text"
press Tab "focus: Login | text"
press Tab "focus: Dial | push button"
press Tab "focus: Password | password text"
xdotool type secret
press Tab "focus: Provider | text"
press shift+Tab "focus: Password | password text | 6 characters"
press Tab "focus: Provider | text"
press Tab "focus: Close | push button"
press Tab "focus: Phone | text"
press Tab "focus: Login | text"
press Tab "focus: Dial | push button"

# A dial with no number fails on the simulated line (no answer): the box is an alert,
# read out as it opens. Closed, the focus goes straight back to Dial: the main window,
# which the dialog keeps disabled, is neither activated nor heard on the way.
step="dial"
xdotool key Return
expect_said 15 "window: Информация | alert | Ошибка подключения" "focus: OK | push button"
press Return "window: Дозвон | dialog" "focus: Dial | push button"
press Escape "window: Telvarin | frame" "focus: Дозвон | push button"

# Each window as it appeared: its controls, with role, name and the labels relating to
# them. The two "Байт" and the two "Сжатие" differ by their group boxes.
/usr/bin/python3 - "$tree" <<'PY' || fail "the windows' controls are not as expected (see $tree)"
import json, sys
windows = {}
for line in open(sys.argv[1], encoding="utf-8"):
    w = json.loads(line)
    windows.setdefault(w["window"], w)
expected = {
    ("Telvarin", "frame"): [
        ("text", "Подключение, Название", ["Название"], ["read only"]),
        ("text", "Подключение, Скорость", ["Скорость"], ["read only"]),
        ("text", "Принято, Байт", ["Байт"], ["read only"]),
        ("text", "Принято, Сжатие", ["Сжатие"], ["read only"]),
        ("text", "Отправлено, Байт", ["Байт"], ["read only"]),
        ("text", "Отправлено, Сжатие", ["Сжатие"], ["read only"]),
        ("text", "Статистика, Время", ["Время"], ["read only"]),
        ("text", "Статистика, Потрачено (коп)", ["Потрачено (коп)"], ["read only"]),
        ("panel", "Принято", [], []),
        ("push button", "Дозвон", [], []),
    ],
    ("Настройки", "dialog"): [
        ("text", "Стоимость (коп/мин)", ["Стоимость (коп/мин)"], []),
        ("text", "отключиться если траффик ниже", [], []),
        ("text", "КБ за", ["КБ за"], []),
        ("check box", "отключиться если траффик ниже", [], ["not checked"]),
    ],
    ("Дозвон", "dialog"): [
        ("radio button", "Tone", [], ["checked"]),
        ("radio button", "Pulse", [], ["not checked"]),
        ("text", "Phone", ["Phone"], []),
        ("text", "Provider", ["Provider"], []),
        ("text", "Login", ["Login"], []),
        ("password text", "Password", ["Password"], []),
    ],
    ("Информация", "alert"): [
        ("label", "Ошибка подключения", [], ["read only"]),
        ("push button", "OK", [], []),
    ],
}
bad = False
for (name, role), controls in expected.items():
    window = windows.get(name)
    if not window or window["role"] != role:
        print(f"{name}: expected a {role}, found {window and window['role']}")
        bad = True
        continue
    found = [(c["role"], c["name"], c["labelled_by"], c["states"]) for c in window["controls"]]
    for control in controls:
        ok = control in found
        bad |= not ok
        print(f"{name} ({role}): {control[0]} \"{control[1]}\" labelled by {control[2]} {control[3]}: {'ok' if ok else 'MISSING'}")
    unnamed = [c for c in found if c[0] in ("text", "password text") and not c[1]]
    if unnamed:
        print(f"{name}: fields without a name: {unnamed}")
        bad = True
sys.exit(1 if bad else 0)
PY

step="end"
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$telvarin_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$telvarin_pid" 2>/dev/null && fail "telvarin still runs after Escape"
status=0
wait "$telvarin_pid" || status=$?
telvarin_pid=
[[ $status == 0 ]] || fail "exit status $status"
grep -q 'secret' "$speech" "$tree" && fail "the password was read out"
echo "PASS"
