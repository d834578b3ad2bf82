#!/usr/bin/env bash
# Telvarin hidden to the notification area and brought back, on a virtual X screen with a
# real window manager (openbox) and a session bus of its own, with one kind of area:
#   xembed  trayer docks the icon's window: its tooltip, a right click and the menu, a
#           double click
#   sni     a StatusNotifierItem host (sni_host): the item's properties, Activate,
#           ContextMenu
# In both, the area then goes away while the window is hidden (trayer or the host ended): the
# window comes back, shown and active; "Спрятать" leaves it on screen until an area starts
# again, and then hides it to the new one.
#   none    no notification area: "Спрятать" leaves the window on screen
# Usage: tray_e2e.sh xembed|sni|none TELVARIN SNI_HOST TOOLTIP_REFERENCE ARTEFACT_DIR
set -euo pipefail

# A bus of its own, so that no desktop of the machine's lends its notification area.
if [[ -z ${TRAY_E2E_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "missing dbus-run-session (dbus-daemon)"; exit 1; }
    TRAY_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

area=$1
telvarin=$2
sni_host=$3
tooltip_reference=$4
artefacts=$5

[[ $area != xembed ]] || command -v trayer >/dev/null || { echo "missing trayer"; exit 1; }
e2e_open "$artefacts" '*' "xvfb, openbox, xdotool, x11-utils, imagemagick" Xvfb openbox xdotool xwininfo import convert compare
telvarin_pid= host_pid=
e2e_processes+=(telvarin_pid host_pid)
e2e_on_fail() { [[ -n ${DISPLAY:-} ]] && import -window root "$artefacts/failure.png" 2>/dev/null; }

# Polls `$@` for up to five seconds.
eventually() {
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

main_window_shown() { xdotool search --onlyvisible --name '^Telvarin$' >/dev/null 2>&1; }
main_window_hidden() { ! main_window_shown; }
main_window_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$window" ]]; }
window_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Telvarin's windows on the screen that the window manager does not frame (openbox
# reparents every window it manages) and no notification area docks: its popup menu, or
# its tooltip. Each as "ID X Y W H".
popups() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^telvarin$' 2>/dev/null); do
        xwininfo -children -id "$id" | grep -q '^ *Parent window id: .*(the root window)' || continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        echo "$id $X $Y $WIDTH $HEIGHT"
    done
}
one_popup() { [[ $(popups | wc -l) == 1 ]]; }
# Whether the X focus is on none of telvarin's windows.
focus_off_telvarin() {
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 0
    ! xdotool search --classname '^telvarin$' 2>/dev/null | grep -qx "$focus"
}
# Waits until the window manager has moved the focus off telvarin's windows (one hidden or
# closed), and gives telvarin half a second to take that in: nothing shows when it has. A
# menu opened before then closes again at once, as Qt closes a program's menus when the
# program stops being the active one.
settle_focus() {
    eventually focus_off_telvarin || fail "the focus stays on a window of telvarin's"
    sleep 0.5
}
no_popup() { [[ -z $(popups) ]]; }

# Hides the main window with "Спрятать": four Tabs on from "Отключиться", where the focus
# starts; after the window came back the focus is still on it. Typed at a person's pace:
# keys that reach the program in one go all count from the control they were typed on.
hide_first() {
    xdotool windowactivate --sync "$window"
    xdotool key --delay 100 Tab Tab Tab Tab Return
}
hide_again() {
    xdotool windowactivate --sync "$window"
    xdotool key Return
}

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TELVARIN_RAS=simulated
unset QT_QPA_PLATFORM
start_desktop "$work"

case $area in
xembed)
    start_trayer "$work"
    ;;
sni)
    "$sni_host" serve >"$work/host.log" 2>&1 &
    host_pid=$!
    eventually grep -q serving "$work/host.log" || fail "the host did not start: $(cat "$work/host.log")"
    ;;
none) ;;
*) fail "no such notification area: $area" ;;
esac

"$telvarin" >"$artefacts/stdout.txt" 2>"$artefacts/stderr.txt" &
telvarin_pid=$!
eventually main_window_shown || fail "no window named Telvarin"
window=$(xdotool search --onlyvisible --name '^Telvarin$' | head -n1)
xdotool mousemove 0 400

case $area in
none)
    hide_first
    sleep 1
    main_window_shown || fail "Спрятать hid the window with no notification area to come back from"
    kill -0 "$telvarin_pid" 2>/dev/null || fail "telvarin ended on Спрятать"
    for other in "О программе" "Настройки" "Дозвон"; do
        ! window_shown "$other" || fail "the keys meant for Спрятать opened $other"
    done
    import -window root "$artefacts/not-hidden.png"
    echo "with no notification area Спрятать left the window on screen"
    xdotool windowactivate --sync "$window"
    xdotool key Escape
    expect_exit Escape
    ;;

xembed)
    icon_docked() { [[ -n $(tray_icon_geometry) ]]; }
    icon_gone() { [[ -z $(tray_icon_geometry) ]]; }
    # Points at the icon's middle with nothing of telvarin's popped up yet.
    point_at_icon() {
        xdotool mousemove 600 400
        eventually no_popup || fail "a popup stays open: $(popups)"
        eventually icon_docked || fail "no icon in the notification area"
        read -r ix iy iw ih <<<"$(tray_icon_geometry)"
        xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
    }
    # Right-clicks the icon; the menu that opens is at mx, my, mw by mh. A press of the same
    # button at the same place within Qt's double-click interval (400 ms) of the last one is a
    # double click, which a right click must not become: a quick machine gets from one menu
    # through a dialog and back to the icon sooner than that.
    open_menu() {
        settle_focus
        point_at_icon
        local since=$(( $(date +%s%3N) - ${last_right_click:-0} ))
        (( since >= 500 )) || sleep "0.$(printf '%03d' $(( 500 - since )))"
        last_right_click=$(date +%s%3N)
        xdotool click 3
        eventually one_popup || fail "a right click on the icon opened no menu"
        read -r _ mx my mw mh <<<"$(popups)"
    }

    hide_first
    eventually main_window_hidden || fail "Спрятать did not hide the window (icon docked: $(tray_icon_geometry))"
    eventually icon_docked || fail "no icon in trayer after Спрятать"
    read -r ix iy iw ih <<<"$(tray_icon_geometry)"
    echo "the icon is docked at ${iw}x${ih}+${ix}+${iy}"
    import -window root -crop 160x32+0+0 +repage "$artefacts/icon-in-trayer.png"
    import -window root -crop "${iw}x${ih}+${ix}+${iy}" +repage "$work/icon.png"
    colours=$(convert "$work/icon.png" -format %k info:)
    ((colours > 2)) || fail "the icon shows $colours colours, not the program's image"

    # Pointed at, the icon shows its tooltip: compared with one Qt draws with that text.
    expected=$("$tooltip_reference" "$work/tooltip-expected.png" "Brindova Telvarin") || fail "no reference tooltip"
    read -r tip_w tip_h <<<"$expected"
    point_at_icon
    eventually one_popup || fail "no tooltip over the icon"
    read -r tip _ _ w h <<<"$(popups)"
    import -window "$tip" "$artefacts/tooltip.png"
    import -window root -crop 400x80+0+0 +repage "$artefacts/tooltip-over-trayer.png"
    differing=$(compare -metric AE "$artefacts/tooltip.png" "$work/tooltip-expected.png" null: 2>&1) || true
    [[ ${w}x$h == "${tip_w}x$tip_h" && $differing == 0 ]] ||
        fail "the tooltip (${w}x$h, $differing pixels differ) is not \"Brindova Telvarin\" (${tip_w}x$tip_h)"
    echo "the tooltip reads Brindova Telvarin"

    # The menu at the pointer; its first item, Show, clicked.
    open_menu
    import -window root -crop 300x160+0+0 +repage "$artefacts/menu.png"
    echo "the menu opened at ${mw}x${mh}+${mx}+${my}"
    xdotool mousemove $((mx + mw / 2)) $((my + 12)) click 1
    eventually main_window_shown || fail "Show in the menu did not bring the window back"
    eventually icon_gone || fail "the icon stays after Show"
    echo "Show brought the window back and took the icon away"

    # A double click shows it again.
    hide_again
    eventually main_window_hidden || fail "Спрятать did not hide the window again"
    point_at_icon
    xdotool click --repeat 2 --delay 80 1
    eventually main_window_shown || fail "a double click on the icon did not bring the window back"
    eventually icon_gone || fail "the icon stays after a double click"
    echo "a double click brought the window back"

    # Dial/Hang, by the keyboard, opens the dial dialog and leaves the window hidden.
    hide_again
    eventually main_window_hidden || fail "Спрятать did not hide the window a third time"
    open_menu
    xdotool key Down Down Return
    eventually window_shown "Дозвон" || fail "Dial/Hang opened no dial dialog"
    main_window_hidden || fail "Dial/Hang showed the main window"
    # Opened over the hidden window, it carries the program's icon all the same.
    xprop -id "$(xdotool search --onlyvisible --name '^Дозвон$' | head -n1)" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) =' ||
        fail "the dial dialog opened from the tray has no icon of its own"
    import -window root "$artefacts/dial-from-tray.png"
    xdotool key Escape
    eventually eval '! window_shown "Дозвон"' || fail "Escape did not close the dial dialog"
    main_window_hidden || fail "closing the dial dialog showed the main window"
    icon_docked || fail "the icon went with the dial dialog"
    echo "Dial/Hang opened Дозвон over the hidden window"

    # trayer ends while the window is hidden: the window comes back, shown and active.
    ended_at=$(date +%s%3N)
    kill "$tray_pid"
    wait "$tray_pid" 2>/dev/null || true
    tray_pid=
    eventually main_window_shown || fail "the window stayed hidden when trayer ended"
    eventually main_window_active || fail "the window came back from the ended trayer but is not active"
    import -window root "$artefacts/back-when-trayer-ended.png"
    echo "trayer ended and the window came back, active (seen within $(( $(date +%s%3N) - ended_at )) ms)"
    # No area: Спрятать leaves the window where it is.
    hide_again
    sleep 1
    main_window_shown || fail "Спрятать hid the window with trayer gone"
    # trayer again: Спрятать hides to it.
    start_trayer "$work"
    hide_again
    eventually main_window_hidden || fail "Спрятать did not hide the window to the new trayer"
    eventually icon_docked || fail "no icon in the new trayer"
    import -window root -crop 160x32+0+0 +repage "$artefacts/icon-in-new-trayer.png"
    echo "Спрятать hid the window to the trayer started again"

    # Exit, the last item, ends the program and its icon.
    open_menu
    xdotool mousemove $((mx + mw / 2)) $((my + mh - 12)) click 1
    expect_exit "Exit in the menu"
    eventually icon_gone || fail "the icon stays after Exit"
    ;;

sni)
    hide_first
    eventually main_window_hidden || fail "Спрятать did not hide the window"
    item=$("$sni_host" wait-item 10) || fail "no item registered with the host after Спрятать"
    "$sni_host" describe "$item" >"$artefacts/item.txt" || fail "the item's properties cannot be read"
    cat "$artefacts/item.txt"
    grep -qx 'tooltip: Brindova Telvarin' "$artefacts/item.txt" || fail "the tooltip is not Brindova Telvarin"
    grep -Eq '^icon: 16x16 .* [1-9][0-9]* opaque\)$' "$artefacts/item.txt" || fail "the item has no 16x16 image"

    # Activate, the host's primary click, shows the window and takes the item away.
    xdotool mousemove 300 200
    "$sni_host" activate "$item" 300 200 || fail "Activate failed"
    eventually main_window_shown || fail "Activate did not bring the window back"
    "$sni_host" wait-none 5 || fail "the item stays after Activate"
    echo "Activate brought the window back and took the item away"

    # ContextMenu opens the menu where the pointer is; Options, by the keyboard, opens the
    # settings and leaves the window hidden.
    hide_again
    eventually main_window_hidden || fail "Спрятать did not hide the window again"
    item=$("$sni_host" wait-item 10) || fail "no item registered with the host after the second Спрятать"
    settle_focus
    xdotool mousemove 200 150
    "$sni_host" context "$item" 200 150 || fail "ContextMenu failed"
    eventually one_popup || fail "ContextMenu opened no menu"
    read -r _ mx my mw mh <<<"$(popups)"
    import -window root -crop 400x300+100+100 +repage "$artefacts/menu.png"
    echo "the menu opened at ${mw}x${mh}+${mx}+${my}"
    [[ $mx == 200 && $my == 150 ]] || fail "the menu opened at $mx,$my, not at the pointer"
    xdotool key Down Down Down Return
    eventually window_shown "Настройки" || fail "Options opened no settings dialog"
    main_window_hidden || fail "Options showed the main window"
    echo "Options opened Настройки over the hidden window"

    # Activate while Настройки is open shows the window under it, and the dialog keeps the
    # keyboard: the window it disables is not asked to take the focus, which Qt would refuse
    # with a warning on standard error.
    "$sni_host" activate "$item" 300 200 || fail "Activate failed"
    eventually main_window_shown || fail "Activate under Настройки did not bring the window back"
    "$sni_host" wait-none 5 || fail "the item stays after Activate under Настройки"
    sleep 0.5
    import -window root "$artefacts/shown-under-settings.png"
    active=$(xdotool getactivewindow getwindowname 2>/dev/null) || active=
    [[ $active == Настройки ]] || fail "the active window under Настройки is \"$active\""
    ! grep -q 'requestActivate' "$artefacts/stderr.txt" || fail "Qt warned: $(cat "$artefacts/stderr.txt")"
    echo "Activate under Настройки showed the window and left Настройки active"
    xdotool key Escape
    eventually eval '! window_shown "Настройки"' || fail "Escape did not close the settings dialog"
    hide_again
    eventually main_window_hidden || fail "Спрятать did not hide the window a third time"
    item=$("$sni_host" wait-item 10) || fail "no item registered with the host after the third Спрятать"

    # The host ends while the window is hidden: the window comes back, shown and active.
    ended_at=$(date +%s%3N)
    kill "$host_pid"
    wait "$host_pid" 2>/dev/null || true
    host_pid=
    eventually main_window_shown || fail "the window stayed hidden when the host ended"
    eventually main_window_active || fail "the window came back from the ended host but is not active"
    import -window root "$artefacts/back-when-host-ended.png"
    echo "the host ended and the window came back, active (seen within $(( $(date +%s%3N) - ended_at )) ms)"
    hide_again
    sleep 1
    main_window_shown || fail "Спрятать hid the window with the host gone"
    # The host again: Спрятать hides to it, and the item registers with it.
    "$sni_host" serve >"$work/host-again.log" 2>&1 &
    host_pid=$!
    eventually grep -q serving "$work/host-again.log" || fail "the host did not start again: $(cat "$work/host-again.log")"
    hide_again
    eventually main_window_hidden || fail "Спрятать did not hide the window to the host started again"
    item=$("$sni_host" wait-item 10) || fail "no item registered with the host started again"
    "$sni_host" describe "$item" >"$artefacts/item-again.txt" 2>&1 || fail "the new item's properties cannot be read: $(cat "$artefacts/item-again.txt")"
    grep -qx 'tooltip: Brindova Telvarin' "$artefacts/item-again.txt" || fail "the new item is not Brindova Telvarin: $(cat "$artefacts/item-again.txt")"
    echo "Спрятать hid the window to the host started again"
    settle_focus

    # Exit, the last item, ends the program and its item.
    xdotool mousemove 200 150
    "$sni_host" context "$item" 200 150 || fail "ContextMenu failed"
    eventually one_popup || fail "ContextMenu opened no menu the second time"
    read -r _ mx my mw mh <<<"$(popups)"
    xdotool mousemove $((mx + mw / 2)) $((my + mh - 12)) click 1
    expect_exit "Exit in the menu"
    "$sni_host" wait-none 5 || fail "the item stays after Exit"
    ;;
esac
echo "PASS"
