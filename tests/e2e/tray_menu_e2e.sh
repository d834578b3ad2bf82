#!/usr/bin/env bash
# Telvarin's tray menu where the notification area draws it, as KDE's, waybar and newer
# swaybars do: sni_host, the StatusNotifierItem host, opens the item's exported menu
# (com.canonical.dbusmenu: AboutToShow, GetLayout, then Event "clicked" or "closed") and the
# chosen command has to take effect, on a session bus of its own, on one desktop:
#   x11      a virtual X screen with openbox
#   wayland  sway, headless; a menu asked for by ContextMenu alone, as sway 1.7's bar asks,
#            has to come up at its own size, not as a window over the whole screen
# Usage: tray_menu_e2e.sh x11|wayland TELVARIN SNI_HOST ARTEFACT_DIR
set -euo pipefail

# sway will not run as root: it runs as nobody, so the bus lets any user of the machine in.
if [[ -z ${TRAY_MENU_E2E_BUS:-} ]]; then
    command -v dbus-run-session >/dev/null || { echo "missing dbus-run-session (dbus-daemon)"; exit 1; }
    config=$(mktemp)
    cat >"$config" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    status=0
    TRAY_MENU_E2E_BUS=1 dbus-run-session --config-file="$config" -- bash "$0" "$@" || status=$?
    rm -f "$config"
    exit "$status"
fi

source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"

desktop=$1
telvarin=$2
sni_host=$3
artefacts=$4/$desktop

case $desktop in
x11) e2e_open "$artefacts" '*' "xvfb, openbox, xdotool, x11-utils, imagemagick" Xvfb openbox xdotool xwininfo import ;;
wayland) e2e_open "$artefacts" '*' "sway, grim, wtype, qt6-wayland" sway swaymsg grim wtype setpriv ;;
*) echo "no such desktop: $desktop"; exit 1 ;;
esac
telvarin_pid= host_pid= sway_pid=
e2e_processes+=(telvarin_pid host_pid sway_pid)

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TELVARIN_RAS=simulated

# Each desktop's way to see telvarin's windows and to type: the main window is shown or
# not; `stray_windows` prints those of telvarin's that are neither the main window nor a
# dialog of its own, each as "ID W H": a popup menu, or a menu stood up as a window;
# `keys WINDOW KEY...` types into that window ("-": wherever the focus is).
if [[ $desktop == x11 ]]; then
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    start_desktop "$work"
    e2e_on_fail() { import -window root "$artefacts/failure.png" 2>/dev/null; }
    main_window_shown() { shown Telvarin; }
    window_shown() { shown "$1"; }
    # Windows of telvarin's that openbox does not frame: it reparents every one it manages.
    stray_windows() {
        local id
        for id in $(xdotool search --onlyvisible --classname '^telvarin$' 2>/dev/null); do
            xwininfo -children -id "$id" | grep -q '^ *Parent window id: .*(the root window)' || continue
            eval "$(xdotool getwindowgeometry --shell "$id")"
            echo "$id $WIDTH $HEIGHT"
        done
    }
    keys() {
        [[ $1 == - ]] || xdotool windowactivate --sync "$(window_named "$1")"
        shift
        xdotool key --delay 100 "$@"
    }
    shoot() { import -window root "$artefacts/$1.png"; }
    # The names of the windows openbox manages, from the bottom of the stack to the top.
    stacking() {
        local id
        for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/ /g'); do
            xprop -id "$id" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'
        done
    }
else
    unset DISPLAY
    export QT_QPA_PLATFORM=wayland
    # Under Qt's Wayland plugin Mesa's DRI driver, loaded for EGL, keeps 128 bytes it never
    # frees and is unloaded before LeakSanitizer reports, so that no suppression can name
    # it; telvarin leaks it from its start, menus or not. The same steps under X11 look for
    # leaks of its own.
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    sway_runtime=$work/sway
    mkdir -m 700 "$sway_runtime"
    cat >"$work/sway.config" <<'EOF'
output HEADLESS-1 resolution 1024x768
EOF
    run_as=()
    if [[ $(id -u) == 0 ]]; then
        chown nobody "$sway_runtime"
        chmod a+r "$work/sway.config"
        chmod a+x "$work"
        run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    "${run_as[@]}" env -i PATH="$PATH" HOME="$sway_runtime" XDG_RUNTIME_DIR="$sway_runtime" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    eventually eval 'ls "$sway_runtime"/wayland-? >/dev/null 2>&1 && ls "$sway_runtime"/sway-ipc.* >/dev/null 2>&1' ||
        fail "sway did not start: $(cat "$work/sway.log")"
    WAYLAND_DISPLAY=$(ls "$sway_runtime"/wayland-? | head -n1)
    SWAYSOCK=$(ls "$sway_runtime"/sway-ipc.* | head -n1)
    export WAYLAND_DISPLAY SWAYSOCK
    e2e_on_fail() { grim "$artefacts/failure.png" 2>/dev/null; }
    # "NAME W H" for each window on the screen, tab-separated.
    windows() {
        swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") and node.get("visible"):
        print(node.get("name"), node["rect"]["width"], node["rect"]["height"], sep="\t")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
    }
    # A menu Qt stands up as a window of its own carries the program's name too: the main
    # window is told by its size, taken when it first shows.
    main_size=
    main_window_shown() {
        [[ -n $main_size ]] || main_size=$(windows | sed -n 's/^Telvarin\t//p' | head -n1)
        [[ -n $main_size ]] && windows | grep -qx "Telvarin"$'\t'"$main_size"
    }
    window_shown() { windows | grep -q "^$1"$'\t'; }
    stray_windows() { windows | awk -F '\t' -v main="$main_size" '$1 == "Telvarin" && $2 "\t" $3 != main { print $1, $2, $3 }'; }
    # wtype hands the compositor a keymap of its own each time: the first key goes before
    # Qt has taken that in unless it waits.
    keys() {
        shift
        local args=(-s 300 -d 100) key
        for key in "$@"; do args+=(-k "$key"); done
        wtype "${args[@]}"
    }
    shoot() { grim "$artefacts/$1.png"; }
    # The names of the floating windows, from the bottom of the stack to the top.
    stacking() {
        swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    for child in node.get("floating_nodes", []):
        print(child.get("name"))
    for child in node.get("nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
    }
fi
# Whether window $1 lies above window $2.
stacked_above() { stacking | awk -v upper="$1" -v lower="$2" '$0 == lower { seen = 1 } $0 == upper && seen { above = 1 } END { exit !above }'; }
main_window_hidden() { ! main_window_shown; }
no_stray_window() { [[ -z $(stray_windows) ]]; }
one_stray_window() { [[ $(stray_windows | wc -l) == 1 ]]; }

"$sni_host" serve >"$work/host.log" 2>&1 &
host_pid=$!
eventually grep -q serving "$work/host.log" || fail "the host did not start: $(cat "$work/host.log")"

"$telvarin" >"$artefacts/stdout.txt" 2>"$artefacts/stderr.txt" &
telvarin_pid=$!
eventually main_window_shown || fail "no window named Telvarin"
sleep 1  # the focus on Отключиться, where it starts

# "Спрятать" is four Tabs on from "Отключиться"; after the window came back the focus is
# still on it.
keys Telvarin Tab Tab Tab Tab Return
eventually main_window_hidden || fail "Спрятать did not hide the window"
item=$("$sni_host" wait-item 10) || fail "no item registered with the host after Спрятать"

# Opened and dismissed: the host draws the program's own menu, nothing of telvarin's comes
# up, and the program's tracking of it ends with no command.
"$sni_host" menu "$item" close >"$artefacts/menu-closed.txt" || fail "the host could not open the menu: $(cat "$artefacts/menu-closed.txt")"
cat "$artefacts/menu-closed.txt"
[[ $(sed -n 's/^item [0-9]*: //p' "$artefacts/menu-closed.txt" | paste -sd,) == "Show,Dial/Hang,Options,----,Exit" ]] ||
    fail "the host was given another menu: $(cat "$artefacts/menu-closed.txt")"
sleep 1
no_stray_window || fail "a window of telvarin's came up beside the host's menu: $(stray_windows)"
main_window_hidden || fail "dismissing the menu showed the window"
shoot menu-drawn-by-the-host
echo "the host drew the menu; closed, it did nothing"

# Were the program still tracking the host's menu, a ContextMenu now would be part of it;
# it is a right click of its own, and the program shows the menu itself, at its own size.
"$sni_host" context "$item" 200 150 || fail "ContextMenu failed"
eventually one_stray_window || fail "ContextMenu after the host's menu closed opened no menu: $(stray_windows)"
read -r _ width height <<<"$(stray_windows)"
echo "ContextMenu opened the program's own menu, ${width}x$height"
((width < 400 && height < 300)) || fail "the menu ContextMenu opened is ${width}x$height, over the screen"
shoot menu-by-contextmenu
keys - Escape
eventually no_stray_window || fail "Escape did not close the menu"
main_window_hidden || fail "Escape in the menu showed the window"

# Options, reported as a host built on Qt reports it ("closed" first, then "clicked"),
# opens the settings over the hidden window.
"$sni_host" menu "$item" qt-click Options >/dev/null || fail "the host could not choose Options"
eventually window_shown Настройки || fail "Options in the host's menu opened no settings"
main_window_hidden || fail "Options showed the main window"
keys Настройки Escape
eventually eval '! window_shown Настройки' || fail "Escape did not close the settings"
echo "Options opened Настройки over the hidden window"

# A host that never says its menu closed leaves nothing stuck: its next opening ends the
# last one, and Show brings the window back and takes the item away.
"$sni_host" menu "$item" open >/dev/null || fail "the host could not open the menu"
"$sni_host" menu "$item" click Show >/dev/null || fail "the host could not choose Show"
eventually main_window_shown || fail "Show in the host's menu did not bring the window back"
"$sni_host" wait-none 5 || fail "the item stays after Show"
echo "Show, after a menu left open, brought the window back"

# Show while Options' Настройки is open brings the window back under the dialog it owns,
# which keeps the keys: the window it disables does not cover it.
keys Telvarin Return
eventually main_window_hidden || fail "Спрятать did not hide the window again"
item=$("$sni_host" wait-item 10) || fail "no item registered after the second Спрятать"
"$sni_host" menu "$item" qt-click Options >/dev/null || fail "the host could not choose Options"
eventually window_shown Настройки || fail "Options in the host's menu opened no settings"
"$sni_host" menu "$item" click Show >/dev/null || fail "the host could not choose Show"
eventually main_window_shown || fail "Show did not bring the window back under Настройки"
sleep 0.5
shoot shown-under-its-dialog
stacked_above Настройки Telvarin || fail "the window came back over its Настройки: $(stacking | paste -sd,)"
keys Настройки Escape
eventually eval '! window_shown Настройки' || fail "Escape did not close the settings over the shown window"
echo "Show while Настройки was open: the window came back under it"

# Exit ends the program and its item.
keys Telvarin Return
eventually main_window_hidden || fail "Спрятать did not hide the window a third time"
item=$("$sni_host" wait-item 10) || fail "no item registered after the third Спрятать"
"$sni_host" menu "$item" click Exit >/dev/null || fail "the host could not choose Exit"
expect_exit "Exit in the host's menu"
"$sni_host" wait-none 5 || fail "the item stays after Exit"
echo "PASS"
