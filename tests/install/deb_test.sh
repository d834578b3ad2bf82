#!/usr/bin/env bash
# The Debian package. `build`: a Release build of its own in DIR, `cpack -G DEB`, and the
# package's control fields and contents checked. `lintian`: lintian on that package, which
# must give no error and no warning but the ones accepted below.
# Usage: deb_test.sh build|lintian SOURCE_DIR DIR VERSION
set -euo pipefail

step=$1
source=$2
dir=$3
version=$4
arch=$(dpkg --print-architecture)
deb=$dir/telvarin_${version}_${arch}.deb

fail() {
    echo "FAIL: $*"
    exit 1
}

case $step in
build)
    rm -f "$deb"
    cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_TESTS=OFF -DTELVARIN_SANITIZE=OFF >/dev/null
    cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; fail "the Release build failed"; }
    (cd "$dir" && cpack -G DEB) || fail "cpack -G DEB failed"
    [[ -f $deb ]] || fail "no $deb"
    dpkg-deb --info "$deb"
    ls -l "$deb"
    field() { dpkg-deb --field "$deb" "$1"; }
    [[ $(field Package) == telvarin ]] || fail "Package: $(field Package)"
    [[ $(field Version) == "$version" ]] || fail "Version: $(field Version), the project's is $version"
    [[ $(field Section) == net ]] || fail "Section: $(field Section)"
    [[ $(field Recommends) == "ppp, qt6-wayland" ]] || fail "Recommends: $(field Recommends)"
    [[ -n $(field Maintainer) ]] || fail "no Maintainer"
    # Computed from the binaries: Qt's widgets library and the C library at least, and
    # ncurses, which only the text driver's module is linked with.
    depends=$(field Depends)
    [[ $depends == *libqt6widgets6* && $depends == *libc6* && $depends == *libncursesw6* ]] || fail "Depends: $depends"
    contents=$(dpkg-deb --contents "$deb")
    for path in ./usr/bin/telvarin ./usr/lib/telvarin/librasapi32.so ./usr/lib/telvarin/libtelvarin-text.so \
        ./usr/share/applications/telvarin.desktop \
        ./usr/share/icons/hicolor/256x256/apps/telvarin.png ./usr/share/man/man1/telvarin.1.gz \
        ./usr/share/metainfo/example.brindova.telvarin.metainfo.xml ./usr/share/doc/telvarin/copyright \
        ./usr/share/doc/telvarin/examples/peers/telvarin; do
        grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
    done
    modules=$(grep -o ' \./.*libtelvarin-text.*' <<<"$contents")
    [[ $modules == " ./usr/lib/telvarin/libtelvarin-text.so" ]] || fail "the text driver is packaged as: $modules"
    ;;
lintian)
    [[ -f $deb ]] || fail "no $deb: deb_package_builds did not run"
    # The tags left on purpose, one a line with the reason, are in lintian-accepted.
    accepted=$(sed -n 's/^\([a-z0-9-]\+\).*/\1/p' "$(dirname "$0")/lintian-accepted" | paste -sd,)
    lintian --fail-on error,warning --display-info --no-tag-display-limit \
        ${accepted:+--suppress-tags "$accepted"} "$deb"
    # Built with Debian's hardening: no note of lintian's says otherwise.
    hardening=$(lintian --display-info --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro "$deb" 2>/dev/null) || true
    [[ -z $hardening ]] || fail "not built hardened: $hardening"
    ;;
*)
    fail "usage: $0 build|lintian SOURCE_DIR DIR VERSION"
    ;;
esac
