#!/usr/bin/env bash
# Runs the README's commands as a new user would: each on its own fresh copy of a minimal
# Debian 12 (debootstrap --variant=minbase), in a fresh clone of this repository's HEAD, as
# root. No package one command brings in can then hide a package another one forgot, as they
# can on a machine that has run them all. Prints, for each command, whether it passed, how
# long it took and what it installed.
#   run      the README's run command, until Telvarin's window is on the screen
#   test     the README's test command, whole
#   install  the README's Install commands, then the installed telvarin until its window is
#            on the screen
#   tidy     tools/tidy.sh
#   fuzz     tools/fuzz.sh, ten seconds a target
# The windows go to an Xvfb of this machine's, shared into the fresh root; nothing else in the
# root comes from this machine but its DNS settings.
# Usage: tools/fresh-debian.sh [run|test|install|tidy|fuzz ...]   (all of them when none is named)
# Needs root and the network. The roots, and each command's output (NAME.log), its packages
# (NAME.packages) and its window (NAME.png), are kept in TELVARIN_FRESH_DIR (build/fresh).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
dir=$(realpath -m "${TELVARIN_FRESH_DIR:-build/fresh}")
commands=("$@")
(( ${#commands[@]} )) || commands=(run test install tidy fuzz)
for name in "${commands[@]}"; do
    case $name in run|test|install|tidy|fuzz) ;; *) echo "usage: $0 [run|test|install|tidy|fuzz ...]" >&2; exit 2 ;; esac
done
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, mounts and chroot)" >&2; exit 2; }

# What this machine needs to make the roots and see the windows.
host_missing=()
for p in debootstrap git xvfb xdotool imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || host_missing+=("$p")
done
if (( ${#host_missing[@]} )); then
    echo "Installing on this machine: ${host_missing[*]}"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${host_missing[@]}"; } \
        >"${TMPDIR:-/tmp}/telvarin-fresh-host.log" 2>&1 || { cat "${TMPDIR:-/tmp}/telvarin-fresh-host.log" >&2; exit 1; }
fi

mkdir -p "$dir"
xvfb_pid=""
step_pid=""
cleanup() {
    [[ -n $step_pid ]] && pkill -KILL -P "$step_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    true
}
trap cleanup EXIT

# The sh block that follows a README heading, one command a line.
readme_block() {
    awk -v heading="$1" '
        $0 == heading { in_section = 1; next }
        in_section && /^## / { exit }
        in_section && /^```sh$/ { in_block = 1; next }
        in_block && /^```$/ { exit }
        in_block { print }' README.md
}
run_block=$(readme_block "## Run it")
test_block=$(readme_block "## Test it")
install_block=$(readme_block "## Install")
for block in run_block test_block install_block; do
    [[ -n ${!block} ]] || { echo "$0: the README has no command under its heading for ${block%_block}" >&2; exit 1; }
done

echo "Making a minimal Debian 12 in $dir/base"
started=$SECONDS
rm -rf "$dir/base"
debootstrap --variant=minbase bookworm "$dir/base" http://deb.debian.org/debian >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log" >&2; exit 1; }
echo "  $(( SECONDS - started )) s, $(dpkg-query --admindir="$dir/base/var/lib/dpkg" -W | wc -l) packages"

# A root of its own for one command: the base, a fresh clone, this machine's DNS settings.
fresh_root() {
    local root=$1
    rm -rf "$root"
    cp -a "$dir/base" "$root"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    git clone -q --no-hardlinks "$repo" "$root/root/telvarin"
    cloned=$(git -C "$root/root/telvarin" rev-parse --short HEAD)
}

# Runs bash SCRIPT in ROOT as its /, in a mount and pid namespace of its own, so the mounts
# and every process it starts go when it ends, or when it is killed: `in_root ROOT SCRIPT LOG`.
in_root() {
    local root=$1 script=$2 log=$3
    printf '%s\n' "set -eo pipefail" "cd /root/telvarin" "$script" >"$root/fresh-step.sh"
    unshare --mount --pid --fork --kill-child --propagation private /bin/bash -c '
        root=$1
        # A mount point for its /, as a machine has, and the file systems a machine mounts.
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
        mount -t tmpfs -o mode=0755 tmpfs "$root/run"
        mkdir -p "$root/tmp/.X11-unix"
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$2" \
            /bin/bash /fresh-step.sh' fresh "$root" "$DISPLAY" >"$log" 2>&1
}

# Waits for the step in the background to put Telvarin's window on the screen: true once it
# has, false when the step ends first or 30 minutes pass.
window_shown() {
    for _ in $(seq 1800); do
        xdotool search --onlyvisible --name '^Telvarin$' >/dev/null 2>&1 && return 0
        kill -0 "$step_pid" 2>/dev/null || return 1
        sleep 1
    done
    return 1
}

packages() { dpkg-query --admindir="$1/var/lib/dpkg" -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
# Of PACKAGES-FILE, those apt was asked for by name rather than brought in as dependencies.
asked_for() {
    local states=$1/var/lib/apt/extended_states
    { [[ ! -f $states ]] || awk '/^Package:/ { p = $2 } /^Auto-Installed: 1/ { print p }' "$states"; } | sort -u |
        comm -23 "$2" - | tr '\n' ' '
}

mkdir -p /tmp/.X11-unix
rm -f "$dir/display"
exec {display_fd}>"$dir/display"
Xvfb -displayfd "$display_fd" -noreset -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.1; done
[[ -s $dir/display ]] || { cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$dir/display")

summary=()
for name in "${commands[@]}"; do
    root=$dir/$name
    log=$dir/$name.log
    echo "$name: preparing $root"
    fresh_root "$root"
    # The Install commands are a desktop user's, with sudo, which a minimal root lacks: it is
    # there before they run, as on a desktop, and is not counted as theirs.
    if [[ $name == install && $install_block == *sudo* ]]; then
        in_root "$root" "apt-get update && apt-get install -y --no-install-recommends sudo" "$dir/$name.sudo.log" ||
            { tail -n 20 "$dir/$name.sudo.log" >&2; exit 1; }
    fi
    packages "$root" >"$dir/$name.before"
    started=$SECONDS
    status=0
    case $name in
    run|install)
        # A window left by the step before would pass for this one's.
        for _ in $(seq 100); do xdotool search --name '^Telvarin$' >/dev/null 2>&1 || break; sleep 0.1; done
        if xdotool search --name '^Telvarin$' >/dev/null 2>&1; then
            echo "$0: a window of the step before is still on the screen" >&2
            exit 1
        fi
        if [[ $name == run ]]; then
            script=$run_block
        else
            # apt asks before it installs a package's dependencies: the user answers yes.
            script="exec < <(yes)"$'\n'"$install_block"$'\n'"exec telvarin"
        fi
        in_root "$root" "$script" "$log" &
        step_pid=$!
        if window_shown; then
            seconds=$(( SECONDS - started ))
            sleep 2  # the first tick's figures
            import -window root "$dir/$name.png" 2>/dev/null || true
            # unshare, the background shell's child: its namespace and all in it go with it.
            pkill -KILL -P "$step_pid" 2>/dev/null || true
        else
            seconds=$(( SECONDS - started ))
            status=1
        fi
        wait "$step_pid" 2>/dev/null || true
        step_pid=""
        ;;
    test) in_root "$root" "$test_block" "$log" || status=$?; seconds=$(( SECONDS - started )) ;;
    tidy) in_root "$root" "tools/tidy.sh" "$log" || status=$?; seconds=$(( SECONDS - started )) ;;
    fuzz) in_root "$root" "tools/fuzz.sh 10" "$log" || status=$?; seconds=$(( SECONDS - started )) ;;
    esac
    packages "$root" >"$dir/$name.after"
    comm -13 "$dir/$name.before" "$dir/$name.after" >"$dir/$name.packages"
    rm -f "$dir/$name.before" "$dir/$name.after"
    count=$(wc -l <"$dir/$name.packages")
    verdict=passed
    if (( status != 0 )); then
        verdict="FAILED (status $status)"
        echo "$name: the end of $log:" >&2
        tail -n 30 "$log" >&2
    fi
    asked=$(asked_for "$root" "$dir/$name.packages")
    line=$(printf '%-8s %-18s %3d min %02d s  %4d packages installed' "$name" "$verdict" $(( seconds / 60 )) $(( seconds % 60 )) "$count")
    summary+=("$line" "         asked for: ${asked:-nothing}")
    echo "$line"
done

echo
echo "On a fresh Debian 12 ($(cat "$dir/base/etc/debian_version")), from a fresh clone of ${cloned:-$(git rev-parse --short HEAD)}:"
printf '%s\n' "${summary[@]}"
for line in "${summary[@]}"; do [[ $line == *FAILED* ]] && exit 1; done
exit 0
