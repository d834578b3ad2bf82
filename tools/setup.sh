#!/usr/bin/env bash
# Installs the Debian packages Telvarin needs, when missing: `run` for building and running
# it, `package` for that and for building its Debian package, `test` for all that and for
# building and running every test.
# `fuzz` for building the fuzz targets. `tidy` for configuring every target, the tests'
# included, and checking the sources with clang-tidy (tools/tidy.sh).
# Usage: tools/setup.sh run|package|test|fuzz|tidy
set -euo pipefail

run_packages=(g++ cmake make pkg-config qt6-base-dev libncurses-dev)
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick openbox trayer dbus-daemon ppp dpkg-dev desktop-file-utils appstream lintian tmux)

case "${1:-}" in
run) packages=("${run_packages[@]}") ;;
package) packages=("${run_packages[@]}" dpkg-dev) ;;
fuzz) packages=(cmake make clang-14 libfuzzer-14-dev) ;;
tidy) packages=("${run_packages[@]}" libgtest-dev clang-tidy-14) ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*) echo "usage: $0 run|package|test|fuzz|tidy" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
