#!/usr/bin/env bash
# The real telvarin on a virtual X screen with a real window manager (openbox), looked at
# and driven as a person would: its window and what it asks of the window manager, the
# name edit once the first tick has run, the About box opened again with Enter after it
# was closed, a dial on the simulated line that the panel then shows and "Отключиться"
# ends, and Escape ending it cleanly.
# Usage: telvarin_e2e.sh TELVARIN NAME_EDIT_REFERENCE ARTEFACT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

telvarin=$1
reference=$2
artefacts=$3

# The files here only: the tray tests keep theirs in folders.
e2e_open "$artefacts" '*' "xvfb, openbox, xdotool, x11-utils, imagemagick" Xvfb openbox xdotool xprop import convert compare
telvarin_pid=
e2e_processes+=(telvarin_pid)

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The id of the visible window whose title is exactly $1, once it shows (empty if it does not).
window_named() {
    local found=
    for _ in $(seq 50); do
        found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
        [[ -n $found ]] && break
        sleep 0.1
    done
    echo "$found"
}

# Succeeds once no visible window has the title $1.
window_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# What a window asks of the window manager: a close box, and no minimise or maximise box
# (Motif hints: functions 8 and 16, decorations 32 and 64); and what the window manager,
# seeing its fixed size, then allows: no resizing, no maximising.
check_close_box_only() {
    local name=$1 id=$2 hints actions functions decorations
    hints=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ' ')
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    IFS=, read -r _ functions decorations _ <<<"$hints"
    echo "$name: motif hints $hints; $actions"
    (( (functions & 0x20) && !(functions & 0x18) )) || fail "$name asks for functions $functions"
    (( !(decorations & 0x60) )) || fail "$name asks for decorations $decorations"
    [[ $actions == *_NET_WM_ACTION_CLOSE* ]] || fail "$name cannot be closed"
    [[ $actions != *MAXIMIZE* && $actions != *RESIZE* ]] || fail "$name can be resized or maximised"
}

# A session of its own: a free display, and a runtime directory as a desktop gives one.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TELVARIN_RAS=simulated
unset QT_QPA_PLATFORM
start_desktop "$work"

# What to expect, from the driver on this screen: the window's size and where the name
# edit lies in it, as the core maps the template, and the edit drawn with the right text.
expected=$("$reference" "$artefacts/name-edit-expected.png") || fail "no reference for the name edit"
read -r win_w win_h edit_x edit_y edit_w edit_h recv_x recv_y recv_w recv_h <<<"$expected"
echo "expected client area ${win_w}x${win_h}, name edit ${edit_w}x${edit_h}+${edit_x}+${edit_y}"

"$telvarin" >"$artefacts/stdout.txt" 2>"$artefacts/stderr.txt" &
telvarin_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Telvarin$' 2>/dev/null | head -n1) || true
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || fail "no window named Telvarin"
shown_at=$(now_ms)

geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: *//p')
echo "window $window, client area $geometry"
[[ $geometry == "${win_w}x${win_h}" ]] || fail "client area $geometry, expected ${win_w}x${win_h}"

# The pointer away, so that nothing is drawn hovered.
xdotool mousemove 0 0
differing=
while :; do
    import -window "$window" "$work/telvarin.png"
    convert "$work/telvarin.png" -crop "${edit_w}x${edit_h}+${edit_x}+${edit_y}" +repage "$work/name-edit.png"
    differing=$(compare -metric AE "$work/name-edit.png" "$artefacts/name-edit-expected.png" null: 2>&1) || true
    [[ $differing == 0 ]] && break
    (( $(now_ms) - shown_at > 2000 )) && break
    sleep 0.2
done
cp "$work/telvarin.png" "$artefacts/telvarin.png"
cp "$work/name-edit.png" "$artefacts/name-edit.png"
echo "name edit: $differing pixels differ from the expected one after $(( $(now_ms) - shown_at )) ms"
[[ $differing == 0 ]] || fail "the name edit does not show \"Нет подключения\" (see $artefacts)"

check_close_box_only "the main window" "$window"

# Enter on "О программе" opens the About box; closed with Enter, the focus is back on the
# button, and Enter opens the box again (it must not reach the hidden OK, which would end
# the program). From "Отключиться", where the focus starts, two Tabs reach it.
xdotool windowactivate --sync "$window"
xdotool key Tab Tab Return
box=$(window_named "О программе")
[[ -n $box ]] || fail "Enter on О программе opened no About box"
check_close_box_only "the About box" "$box"
# It carries the program's icon, as every window of the program does, not the desktop's
# generic one: the build tree is in no icon theme.
xprop -id "$box" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) =' || fail "the About box has no icon of its own"
import -window root "$artefacts/about.png"
xdotool key Return
window_gone "О программе" || fail "Enter did not close the About box"
sleep 0.3
xdotool key Return
box=$(window_named "О программе")
[[ -n $box ]] || fail "Enter after the About box closed did not open it again"
kill -0 "$telvarin_pid" 2>/dev/null || fail "telvarin ended on Enter after the About box"
echo "Enter opened the About box again after it was closed"
xdotool key Escape
window_gone "О программе" || fail "Escape did not close the About box"

# The settings dialog, one Shift+Tab back, asks the same of the window manager.
sleep 0.3
xdotool key shift+Tab Return
settings=$(window_named "Настройки")
[[ -n $settings ]] || fail "Enter on Настройки opened no settings dialog"
check_close_box_only "the settings dialog" "$settings"
import -window root "$artefacts/settings.png"
xdotool key Escape
window_gone "Настройки" || fail "Escape did not close the settings dialog"

# Dragged elsewhere, the main window has its dialogs open over it where it is now, not
# where it opened. Centres of the client areas, as the desktop shows them.
centre() {  # window: "X Y"
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x + int(w / 2), y + int(h / 2) }'
}
xdotool windowmove --sync "$window" 20 30
sleep 0.5
read -r main_x main_y <<<"$(centre "$window")"
xdotool windowactivate --sync "$window"
xdotool key Return
settings=$(window_named "Настройки")
[[ -n $settings ]] || fail "Enter on Настройки opened no settings dialog after the drag"
read -r dialog_x dialog_y <<<"$(centre "$settings")"
import -window root "$artefacts/settings-after-drag.png"
(( dialog_x - main_x < 40 && main_x - dialog_x < 40 && dialog_y - main_y < 40 && main_y - dialog_y < 40 )) ||
    fail "after the drag the settings dialog opened centred at $dialog_x,$dialog_y, the main window's centre is $main_x,$main_y"
echo "after the drag the settings dialog opened over the main window ($dialog_x,$dialog_y over $main_x,$main_y)"
xdotool key Escape
window_gone "Настройки" || fail "Escape did not close the settings dialog after the drag"

# Dialing the simulated line. "Дозвон" is two Tabs on from "Настройки", where the focus
# came back. In the dialog the focus starts on Close; Tab reaches Phone, Login, Dial and
# Password in turn, and Enter in the password presses Dial.
"$reference" "$work/name-line.png" "Simulated line" >/dev/null || fail "no reference for the line's name"
crop() {  # window, x, y, w, h, file
    import -window "$1" "$work/crop-source.png"
    convert "$work/crop-source.png" -crop "${4}x${5}+${2}+${3}" +repage "$6"
}
sleep 0.3
xdotool key Tab Tab Return
dial=$(window_named "Дозвон")
[[ -n $dial ]] || fail "Enter on Дозвон opened no dial dialog"
check_close_box_only "the dial dialog" "$dial"
# Moved off the panel, which goes on under the open dialog.
xdotool windowmove --sync "$dial" 600 440 || true
xdotool key Tab && xdotool type 5551234
xdotool key Tab && xdotool type guest
xdotool key Tab Tab && xdotool type secret
sleep 0.3
import -window root "$artefacts/dial.png"
xdotool key Return
dialed_at=$(now_ms)

# The window waits while the line dials; then the panel shows the entry's name.
differing=
while (( $(now_ms) - dialed_at < 10000 )); do
    crop "$window" "$edit_x" "$edit_y" "$edit_w" "$edit_h" "$work/name-edit.png"
    differing=$(compare -metric AE "$work/name-edit.png" "$work/name-line.png" null: 2>&1) || true
    [[ $differing == 0 ]] && break
    sleep 0.3
done
cp "$work/name-edit.png" "$artefacts/name-edit-connected.png"
[[ $differing == 0 ]] || fail "the panel does not show \"Simulated line\" 10 s after Dial (see $artefacts)"
echo "the panel shows the connection $(( $(now_ms) - dialed_at )) ms after Dial"
[[ -z $(xdotool search --onlyvisible --name '^Информация$' 2>/dev/null) ]] || fail "the dial reported a failure"

# Bytes flow: the received count changes while we watch (the line pauses between pages).
crop "$window" "$recv_x" "$recv_y" "$recv_w" "$recv_h" "$work/received-first.png"
grown=
for _ in $(seq 60); do
    sleep 0.5
    crop "$window" "$recv_x" "$recv_y" "$recv_w" "$recv_h" "$work/received.png"
    [[ $(compare -metric AE "$work/received.png" "$work/received-first.png" null: 2>&1) != 0 ]] && { grown=1; break; }
done
[[ -n $grown ]] || fail "the received bytes did not move for 30 s"
import -window "$window" "$artefacts/connected.png"
import -window root "$artefacts/connected-desktop.png"
echo "the received bytes moved"

# Dial again while connected: the modem is busy, and the failure box says so. It has no
# owner window, and carries the program's icon all the same; the dial's reason goes to
# standard error.
xdotool windowactivate --sync "$dial"
xdotool key Return
failure=
for _ in $(seq 50); do
    failure=$(xdotool search --onlyvisible --name '^Информация$' 2>/dev/null | head -n1) || true
    [[ -n $failure ]] && break
    sleep 0.1
done
[[ -n $failure ]] || fail "a second dial while connected showed no failure box"
xprop -id "$failure" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) =' || fail "the failure box has no icon of its own"
import -window root "$artefacts/failure-box.png"
xdotool windowactivate --sync "$failure"
xdotool key Return
window_gone "Информация" || fail "Enter did not close the failure box"
grep -q '^telvarin: dialing .* failed: 633, the modem.s port is in use$' "$artefacts/stderr.txt" ||
    fail "the failed dial said on standard error: $(cat "$artefacts/stderr.txt")"
echo "a dial while connected failed with the box, which carries the icon, and said why on standard error"

# Close ends the dialog; "Отключиться", three Shift+Tabs back from "Дозвон", hangs up.
xdotool windowactivate --sync "$dial"
xdotool key Escape
window_gone "Дозвон" || fail "Escape did not close the dial dialog"
sleep 0.3
xdotool key shift+Tab shift+Tab shift+Tab Return
differing=
for _ in $(seq 30); do
    sleep 0.2
    crop "$window" "$edit_x" "$edit_y" "$edit_w" "$edit_h" "$work/name-edit.png"
    differing=$(compare -metric AE "$work/name-edit.png" "$artefacts/name-edit-expected.png" null: 2>&1) || true
    [[ $differing == 0 ]] && break
done
[[ $differing == 0 ]] || fail "\"Нет подключения\" did not come back after Отключиться"
import -window "$window" "$artefacts/hung-up.png"
echo "Отключиться brought back Нет подключения"

sleep 0.3
xdotool windowactivate --sync "$window"
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$telvarin_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$telvarin_pid" 2>/dev/null && fail "telvarin still runs after Escape"
status=0
wait "$telvarin_pid" || status=$?
telvarin_pid=
echo "telvarin ended with status $status"
[[ $status == 0 ]] || fail "exit status $status"
! grep -v '^telvarin: dialing ' "$artefacts/stderr.txt" || fail "error output: $(cat "$artefacts/stderr.txt")"
echo "PASS"
