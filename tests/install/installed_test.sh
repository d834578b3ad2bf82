#!/usr/bin/env bash
# Installs the build with DESTDIR into a temporary prefix, moves the installed tree somewhere
# else (so only paths relative to the executable can work), and checks what is there: the
# program, its private client library and text driver and the executable's run path to
# them, the desktop entry, the icons at their sizes, the manual page, the metainfo and the
# examples. Then runs the installed telvarin under Xvfb and openbox on the simulated line
# from a directory outside the build tree, and checks that it shows its window with the
# desktop entry's WM_CLASS and an icon, that the client library it runs with is the
# installed one, that it maps neither the text driver nor ncurses, and that Escape ends it
# with status 0. Then in a terminal (tmux): the installed text driver loaded, with ncurses,
# and Escape ending it with status 0; and with the text driver gone, a message that says so
# and status 3.
# Usage: installed_test.sh BUILD_DIR ARTEFACT_DIR
set -euo pipefail
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$tests/e2e/desktop.sh"

build=$(realpath "$1")
artefacts=$2

for tool in Xvfb openbox xdotool xprop readelf identify cmake tmux; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

mkdir -p "$artefacts"
work=$(mktemp -d)
xvfb_pid=
wm_pid=
telvarin_pid=
socket=telvarin-installed-$$
cleanup() {
    local pid
    tmux -L "$socket" kill-server 2>/dev/null || true
    for pid in $telvarin_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

DESTDIR=$work/stage cmake --install "$build" --prefix /usr >"$artefacts/install.log" || fail "cmake --install failed"
mkdir "$work/moved"
mv "$work/stage/usr" "$work/moved/usr"
rm -rf "$work/stage"
root=$work/moved/usr

expect_file() {
    [[ -f $root/$1 ]] || fail "not installed: $1"
}
expect_file bin/telvarin
expect_file lib/telvarin/librasapi32.so
expect_file lib/telvarin/libtelvarin-text.so
expect_file share/applications/telvarin.desktop
expect_file share/metainfo/example.brindova.telvarin.metainfo.xml
expect_file share/man/man1/telvarin.1.gz
expect_file share/doc/telvarin/copyright
expect_file share/doc/telvarin/examples/peers/telvarin
expect_file share/doc/telvarin/examples/chatscripts/telvarin
expect_file share/icons/hicolor/scalable/apps/telvarin.svg
[[ -x $root/bin/telvarin ]] || fail "bin/telvarin is not executable"
[[ ! -e $root/lib/librasapi32.so && ! -e $root/bin/librasapi32.so ]] || fail "the library is outside its private directory"
modules=$(cd "$root" && find . -name 'libtelvarin-text*')
[[ $modules == ./lib/telvarin/libtelvarin-text.so ]] || fail "the text driver is installed as: $modules"
for size in 16 32 48 256; do
    icon=share/icons/hicolor/${size}x${size}/apps/telvarin.png
    expect_file "$icon"
    got=$(identify -format '%wx%h' "$root/$icon")
    [[ $got == "${size}x${size}" ]] || fail "$icon is $got"
    # Round: the corners are transparent, the middle is not.
    corner=$(identify -format '%[fx:p{0,0}.a]' "$root/$icon")
    middle=$(identify -format "%[fx:p{$((size / 2)),$((size * 3 / 4))}.a]" "$root/$icon")
    [[ $corner == 0 && $middle == 1 ]] || fail "$icon: corner alpha $corner, middle alpha $middle"
done
zcat "$root/share/man/man1/telvarin.1.gz" | grep -q '^\.TH TELVARIN 1' || fail "the manual page has no TELVARIN(1) header"

runpath=$(readelf -d "$root/bin/telvarin" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
echo "run path of the installed telvarin: $runpath"
[[ $runpath == '$ORIGIN/../lib/telvarin' ]] || fail "run path is '$runpath', expected \$ORIGIN/../lib/telvarin"

desktop_class=$(sed -n 's/^StartupWMClass=//p' "$root/share/applications/telvarin.desktop")
[[ -n $desktop_class ]] || fail "the desktop entry has no StartupWMClass"

# A session of its own, started in a directory of its own, with nothing pointing at the build.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export TELVARIN_RAS=simulated
unset QT_QPA_PLATFORM LD_LIBRARY_PATH LD_PRELOAD
export XDG_DATA_DIRS=$root/share
cd "$work"

start_desktop "$work"

"$root/bin/telvarin" >"$artefacts/stdout.txt" 2>"$artefacts/stderr.txt" &
telvarin_pid=$!

window=
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Telvarin$' 2>/dev/null | head -n1) || true
    [[ -n $window ]] && break
    kill -0 "$telvarin_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $window ]] || fail "the installed telvarin showed no window: $(cat "$artefacts/stderr.txt")"
import -window "$window" "$artefacts/installed-telvarin.png" 2>/dev/null || true

# The client library in the process is the installed one, and only that one.
libraries=$(grep -o '/[^ ]*librasapi32[^ ]*' "/proc/$telvarin_pid/maps" | sort -u)
echo "client library in the running telvarin: $libraries"
[[ $libraries == "$root/lib/telvarin/librasapi32.so" ]] || fail "telvarin runs with '$libraries'"
! grep -q "$build" "/proc/$telvarin_pid/maps" || fail "telvarin maps a file from the build tree"
# On a desktop the text driver stays out of the process, and ncurses with it.
terminal_files=$(grep -oE '/[^ ]*(libtelvarin-text|libncursesw?|libtinfo)[^ ]*' "/proc/$telvarin_pid/maps" | sort -u) || true
[[ -z $terminal_files ]] || fail "telvarin on a desktop maps $terminal_files"

# It belongs to its desktop entry: the window's class is the entry's StartupWMClass.
wm_class=$(xprop -id "$window" WM_CLASS)
echo "$wm_class"
[[ $wm_class == "WM_CLASS(STRING) = \"telvarin\", \"$desktop_class\"" ]] || fail "WM_CLASS is not telvarin, $desktop_class"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || fail "the window has no icon"

# The panel runs (the library's statistics answered), and Escape ends telvarin cleanly.
sleep 1.5
kill -0 "$telvarin_pid" 2>/dev/null || fail "telvarin ended by itself: $(cat "$artefacts/stderr.txt")"
xdotool windowactivate --sync "$window" key Escape
status=0
for _ in $(seq 100); do
    kill -0 "$telvarin_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$telvarin_pid" 2>/dev/null && fail "Escape did not end telvarin"
wait "$telvarin_pid" || status=$?
telvarin_pid=
[[ $status == 0 ]] || fail "telvarin ended with status $status: $(cat "$artefacts/stderr.txt")"
echo "desktop: the installed library, no text driver, status 0"

# In a terminal: the installed text driver, found on the run path, and ncurses.
tmux_server=(-L "$socket")
source "$tests/tui/tmux_driver.sh"
in_terminal() {  # NAME: the installed telvarin in a new tmux session; its pid and status in $work
    rm -f "$work/$1.pid" "$work/$1.status"
    tmux -L "$socket" kill-session -t telvarin 2>/dev/null || true
    tmux -L "$socket" -f /dev/null new-session -d -s telvarin -x 80 -y 24 \
        "env -u DISPLAY -u WAYLAND_DISPLAY TERM=screen-256color LANG=C.UTF-8 \
         bash -c 'echo \$\$ >$work/$1.pid; exec $root/bin/telvarin' 2>$artefacts/stderr-$1.txt; echo \$? >$work/$1.status; sleep 600"
}
ended_with() {  # NAME: waits for the run's status, then prints it
    for _ in $(seq 100); do [[ -s $work/$1.status ]] && break; sleep 0.1; done
    cat "$work/$1.status" 2>/dev/null || echo none
}
in_terminal text
wait_for "┌ Telvarin "
telvarin_pid=$(cat "$work/text.pid")
modules=$(grep -oE '/[^ ]*libtelvarin-text[^ ]*' "/proc/$telvarin_pid/maps" | sort -u)
echo "text driver in the running telvarin: $modules"
[[ $modules == "$root/lib/telvarin/libtelvarin-text.so" ]] || fail "telvarin in a terminal runs with '$modules'"
grep -q '/libncursesw\.so' "/proc/$telvarin_pid/maps" || fail "telvarin in a terminal does not map libncursesw"
keys Escape
status=$(ended_with text)
telvarin_pid=
[[ $status == 0 ]] || fail "telvarin in a terminal ended with status $status: $(cat "$artefacts/stderr-text.txt")"
echo "terminal: the installed text driver, status 0"

# Without its text driver, in a terminal it says what is missing and ends with status 3.
mv "$root/lib/telvarin/libtelvarin-text.so" "$work/moved-aside.so"
in_terminal missing
status=$(ended_with missing)
said=$(cat "$artefacts/stderr-missing.txt")
echo "terminal without the text driver: status $status: $said"
[[ $status == 3 ]] || fail "without the text driver: status $status"
[[ $said == "telvarin: cannot start: the text driver (libtelvarin-text.so) cannot be loaded: "*libtelvarin-text.so* ]] ||
    fail "without the text driver it said: $said"
echo "PASS: the installed telvarin ran from $root with its own library and text driver and ended with status 0"
