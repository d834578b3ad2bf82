#!/usr/bin/env bash
# Installs the Debian packages a step needs, when missing. Each list names everything its
# step runs, not only what it links with: a package that another step happens to bring in
# is still named, so that each step works on a fresh machine by itself
# (tools/fresh-debian.sh proves it).
#   run      building and running Telvarin (tools/run.sh)
#   package  that, and building its Debian package: build-essential and the Build-Depends
#            of debian/control, read from there
#   test     all that, and building and running every test (tools/test.sh)
#   fuzz     building and running the fuzz targets (tools/fuzz.sh)
#   tidy     configuring every target, the tests' included, and clang-tidy (tools/tidy.sh)
# apt-get's output goes to a log, shown only when it fails.
# --list prints the step's packages, one a line, and installs nothing.
# Usage: tools/setup.sh [--list] run|package|test|fuzz|tidy
set -euo pipefail
cd "$(dirname "$0")/.."
list=false
[[ ${1:-} == --list ]] && { list=true; shift; }

# qt6-wayland: on a Wayland desktop Qt needs its plugin, or the window goes through XWayland.
# libsystemd-dev: sd-bus, through which the client library reads NetworkManager's links.
# libxcb1-dev: the Qt driver watches the X11 tray manager for the notification area going away.
run_packages=(g++ cmake make pkg-config qt6-base-dev qt6-wayland libncurses-dev libsystemd-dev libxcb1-dev)
# The packages debian/control's Build-Depends field names, without their versions or
# architectures (debhelper-compat is debhelper's); before dpkg-dev is there to read it.
mapfile -t build_depends < <(
    awk '/^Build-Depends:/ { on = 1; sub(/^[^:]*:/, ""); print; next }
         on && /^[ \t]/ { print; next }
         { on = 0 }' debian/control |
        tr ',' '\n' | sed -e 's/[[(<].*//' -e 's/[[:space:]]//g' -e 's/^debhelper-compat$/debhelper/' | grep .)
package_packages=(build-essential "${build_depends[@]}")
# What configuring the tests looks for: GoogleTest, and the install tests' checkers and
# dpkg-buildpackage.
test_configure_packages=(libgtest-dev desktop-file-utils appstream lintian dpkg-dev)
test_packages=(libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick openbox trayer dbus-daemon ppp tmux python3
    # The tray menu under Wayland: sway headless, its screenshots and its typing.
    sway grim wtype
    # The package's test builds it from a copy of the files git tracks.
    git
    # A screen reader's view: the accessibility bus and AT-SPI's Python binding.
    at-spi2-core python3-pyatspi
    # NetworkManager as its links show on the system bus, mocked on a private one.
    python3-dbusmock
    # The real line in a user-mode Linux: the kernel and its modules, the phone line, and
    # what the guest runs besides pppd; pppoe-server, the PPPoE provider.
    user-mode-linux socat kmod iproute2 iputils-ping procps pppoe)
# clang's runtimes: libFuzzer's and the sanitizers' archives are only a Recommends of clang.
# The fuzz targets take in the pppd service, and so sd-bus.
fuzz_packages=(cmake make clang-14 libfuzzer-14-dev libclang-rt-14-dev pkg-config libsystemd-dev)

case "${1:-}" in
run) what="building and running Telvarin"; packages=("${run_packages[@]}") ;;
package) what="building Telvarin's package"; packages=("${run_packages[@]}" "${package_packages[@]}") ;;
fuzz) what="the fuzz targets"; packages=("${fuzz_packages[@]}") ;;
tidy) what="clang-tidy"; packages=("${run_packages[@]}" "${test_configure_packages[@]}" clang-tidy-14 python3) ;;
test)
    what="the tests"
    packages=("${run_packages[@]}" "${package_packages[@]}" "${test_configure_packages[@]}" "${test_packages[@]}")
    ;;
*) echo "usage: $0 [--list] run|package|test|fuzz|tidy" >&2; exit 2 ;;
esac

if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing, for $what (first time only): ${missing[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/telvarin-setup.XXXXXX")
if ! { $sudo apt-get update &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "Installing with apt-get failed (the output above is kept in $log)." >&2
    exit 1
fi
rm -f "$log"
