#!/usr/bin/env bash
# What other users of the machine can make the pppd service cost, on this machine's own
# pppd line with no link: the client library's calls of a tick (service_tick_bench, once a
# second) and how soon telvarin in a terminal answers a key (Tab, until tmux shows the
# focus moved), while nothing else happens; while 14 processes of an ordinary user open
# pppd's program and a file beside it in turn, as fast as they can; and while, with 3,000
# more processes on the machine, a member of dip runs the program five times a second and
# an ordinary user opens it as often. With OTHER_BUILD_DIR, the same for that build's
# library, side by side. As root, with /usr/sbin/pppd installed; the flooders run as
# nobody. Prints figures; asserts nothing.
# Usage: bench/flood_measure.sh [SECONDS [BUILD_DIR [OTHER_BUILD_DIR]]]
set -euo pipefail

seconds=${1:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$repo/build/bench-flood}
other=${3:-}

[[ $(id -u) == 0 ]] || { echo "run as root: the flooders are another user" >&2; exit 1; }
for tool in cmake tmux setpriv /usr/sbin/pppd /usr/sbin/pppdump; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_BENCH=ON -DTELVARIN_TESTS=OFF \
      -DTELVARIN_SANITIZE=OFF >/dev/null
cmake --build "$build" --target telvarin service_tick_bench -j"$(nproc)" >/dev/null

library() {  # build dir: its client library, where a build of now or of before keeps it
    local dir=$1
    [[ -e $dir/lib/telvarin/librasapi32.so ]] && { echo "$dir/lib/telvarin/librasapi32.so"; return; }
    echo "$dir/bin/librasapi32.so"
}

work=$(mktemp -d)
flooders=()
stop_flood() {
    for pid in "${flooders[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait "${flooders[@]}" 2>/dev/null || true
    flooders=()
}
cleanup() {
    stop_flood
    tmux -L telvarin-flood kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Opens of the program and of pppdump in turn: two names, so that the kernel cannot merge
# one open's event with the one before. A builtin's redirection opens in the shell itself.
flood_opens() {  # processes [per-second]
    local pause=":"
    [[ -n ${2:-} ]] && pause="sleep $(awk "BEGIN { print 1 / $2 }")"
    for _ in $(seq "$1"); do
        setpriv --reuid=nobody --regid=nogroup --clear-groups \
            bash -c "while :; do : </usr/sbin/pppd; : </usr/sbin/pppdump; $pause; done" &
        flooders+=($!)
    done
}
# Runs of the program by a member of dip, each of which ends at once.
flood_runs() {  # per-second
    setpriv --reuid=nobody --regid=dip --groups dip \
        bash -c "while :; do /usr/sbin/pppd --version >/dev/null 2>&1; sleep $(awk "BEGIN { print 1 / $1 }"); done" &
    flooders+=($!)
}
crowd() {  # processes: that many more on the machine, asleep
    for _ in $(seq "$1"); do
        sleep 3600 &
        flooders+=($!)
    done
}

# A round that never ends, as a drain that never returns, is cut off at three times the run.
ticks() {  # label library
    local said
    said=$(TELVARIN_RAS=pppd timeout $((3 * seconds)) "$build/bin/service_tick_bench" "$2" "$seconds") ||
        said="no round ended within $((3 * seconds)) s"
    printf '  %-34s %s\n' "$1" "$said"
}

# How long telvarin, on the text display, takes to show a Tab's move of the focus; ten
# seconds at most.
answers() {  # label build-dir
    local label=$1 dir=$2 socket=telvarin-flood
    tmux -L "$socket" kill-server 2>/dev/null || true
    tmux -L "$socket" -f /dev/null new-session -d -s t -x 80 -y 24 \
        "env -u DISPLAY -u WAYLAND_DISPLAY TELVARIN_RAS=pppd TERM=screen-256color LANG=C.UTF-8 $dir/bin/telvarin"
    for _ in $(seq 100); do tmux -L "$socket" capture-pane -p -t t | grep -qF "Нет подключения" && break; sleep 0.1; done
    local waits=()
    for _ in $(seq 20); do
        local before after began
        before=$(tmux -L "$socket" capture-pane -p -e -t t)
        began=$(date +%s%N)
        tmux -L "$socket" send-keys -t t Tab
        while (($(date +%s%N) - began < 10000000000)); do
            after=$(tmux -L "$socket" capture-pane -p -e -t t)
            [[ $after != "$before" ]] && break
        done
        waits+=($((($(date +%s%N) - began) / 1000000)))
        sleep 0.4
    done
    tmux -L "$socket" kill-server 2>/dev/null || true
    local sorted
    sorted=$(printf '%s\n' "${waits[@]}" | sort -n)
    printf '  %-34s keys 20  min %s ms  median %s ms  max %s ms\n' "$label" "$(head -n1 <<<"$sorted")" \
        "$(sed -n 10p <<<"$sorted")" "$(tail -n1 <<<"$sorted")"
}

builds=("$build")
[[ -n $other ]] && builds+=("$other")
for dir in "${builds[@]}"; do
    lib=$(library "$dir")
    echo "$dir ($seconds s each; a tick's library calls, once a second; a key's answer in a terminal)"
    ticks "quiet" "$lib"
    answers "quiet" "$dir"
    flood_opens 14
    ticks "14 openers" "$lib"
    answers "14 openers" "$dir"
    stop_flood
    crowd 3000
    flood_runs 5
    flood_opens 1 5
    ticks "3,000 processes, paced runs, opens" "$lib"
    answers "3,000 processes, paced runs, opens" "$dir"
    stop_flood
done
