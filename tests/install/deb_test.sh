#!/usr/bin/env bash
# The Debian package, built the Debian way from debian/.
#   build-depends  debian/control's Build-Depends, as dpkg reads them, are what
#                  tools/setup.sh installs for its package step (it reads them from the
#                  control file itself) and what the README's Install command installs;
#                  and what its run step installs, the control file builds with or recommends
#   build          a clean copy of the sources in DIR/telvarin (git's files, as a clone
#                  would have them, with this tree's changes), `dpkg-buildpackage -us -uc -b`
#                  there, and the package's control fields and contents checked
#   lintian        `lintian -I --pedantic` on the build's .changes: nothing at all, but the
#                  overrides the package carries, each with its reason
#   remove         the package installed into an empty dpkg root, removed, then purged:
#                  what each leaves behind, printed and checked against Debian's rule
#                  (remove keeps the conffiles alone, and purge nothing)
# Usage: deb_test.sh build-depends|build|lintian|remove SOURCE_DIR DIR VERSION
set -euo pipefail

step=$1
source=$(realpath "$2")
dir=$3
version=$4
arch=$(dpkg --print-architecture)
deb=$dir/telvarin_${version}_${arch}.deb
changes=$dir/telvarin_${version}_${arch}.changes

fail() {
    echo "FAIL: $*"
    exit 1
}

# The packages a relationship field names, one a line, as dpkg's own parser reads them.
packages_of() {
    perl -MDpkg::Deps -e 'deps_iterate(deps_parse($ARGV[0], build_dep => 1), sub { print $_[0]->{package}, "\n"; 1 })' "$1"
}
# A field of debian/control's source paragraph, or of its first binary package's.
control_field() {  # source|binary FIELD
    perl -MDpkg::Control::Info -e '
        my $info = Dpkg::Control::Info->new($ARGV[0]);
        my $paragraph = $ARGV[1] eq "source" ? $info->get_source : ($info->get_packages)[0];
        print $paragraph->{$ARGV[2]} // "";
    ' "$source/debian/control" "$1" "$2"
}
# The packages of the Build-Depends; debhelper-compat is debhelper's.
build_depends() {
    packages_of "$(control_field source Build-Depends)" | sed 's/^debhelper-compat$/debhelper/'
}

case $step in
build-depends)
    depends=$(build_depends | sort)
    [[ -n $depends ]] || fail "no Build-Depends read from debian/control"
    echo "Build-Depends: $(paste -sd' ' <<<"$depends")"
    setup=$("$source/tools/setup.sh" --list package | sort)
    not_set_up=$(comm -23 <(echo "$depends") <(echo "$setup"))
    [[ -z $not_set_up ]] || fail "tools/setup.sh package does not install: $not_set_up"
    # What building and running needs (tools/setup.sh run) is what the package builds with and
    # recommends: each is a Build-Depends, one of build-essential's, or a Recommends.
    essential=$(dpkg-query -W -f='${Depends}' build-essential 2>/dev/null) || fail "build-essential is not installed"
    named=$( { echo "$depends"; packages_of "$essential"; packages_of "$(control_field binary Recommends)"; } | sort -u)
    unnamed=$(comm -23 <("$source/tools/setup.sh" --list run | sort -u) <(echo "$named") | paste -sd' ')
    [[ -z $unnamed ]] || fail "tools/setup.sh run installs what debian/control neither builds with nor recommends: $unnamed"
    # The README's Install command: apt-get install, build-essential and the Build-Depends.
    line=$(grep -m1 -E '^(sudo )?apt-get install (-[-a-z]+ )*build-essential ' "$source/README.md") ||
        fail "the README has no 'apt-get install build-essential ...' command"
    echo "README: $line"
    named=$(sed -E 's/^(sudo )?apt-get install (-[-a-z]+ )*build-essential //; s/ *(&&|;|#).*//' <<<"$line" | tr ' ' '\n' | grep . | sort)
    missing=$(comm -23 <(echo "$depends") <(echo "$named"))
    extra=$(comm -13 <(echo "$depends") <(echo "$named"))
    [[ -z $missing ]] || fail "the README's command does not install: $missing"
    [[ -z $extra ]] || fail "the README's command installs what debian/control does not name: $extra"
    ;;
build)
    # dpkg-buildpackage writes the package beside the tree it builds, and leaves its build
    # in it: a copy of the sources, in a folder that holds nothing else.
    git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$source is not a git work tree, whose files to copy"
    rm -rf "$dir"
    mkdir -p "$dir/telvarin"
    git -C "$source" ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e $source/$file ]] && printf '%s\0' "$file"; done |
        tar -C "$source" -c --null -T - | tar -C "$dir/telvarin" -x
    (cd "$dir/telvarin" && dpkg-checkbuilddeps) || fail "the build dependencies are missing: tools/setup.sh package installs them"
    (cd "$dir/telvarin" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$dir/build.log" 2>&1 ||
        { tail -n 40 "$dir/build.log"; fail "dpkg-buildpackage failed (the whole output is in $dir/build.log)"; }
    [[ -f $deb && -f $changes ]] || fail "no $deb and $changes"
    # The Release tree the package was built in, and the files it packaged, for the run-path test.
    ln -sfn "telvarin/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)" "$dir/release"
    dpkg-deb --info "$deb"
    ls -l "$dir"/*.deb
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
        ./usr/share/doc/telvarin/changelog.gz \
        ./usr/share/doc/telvarin/examples/peers/telvarin; do
        grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
    done
    modules=$(grep -o ' \./.*libtelvarin-text.*' <<<"$contents")
    [[ $modules == " ./usr/lib/telvarin/libtelvarin-text.so" ]] || fail "the text driver is packaged as: $modules"
    ;;
lintian)
    [[ -f $changes ]] || fail "no $changes: deb_package_builds did not run"
    # Every tag counts, down to the pedantic ones; what the package overrides is shown with
    # the override's reason (O: and N: lines), and is no note.
    said=$(lintian -I --pedantic --show-overrides --fail-on none --tag-display-limit 0 "$changes" 2>&1) ||
        { echo "$said"; fail "lintian did not run"; }
    echo "$said"
    ! grep -qE '^[EWIPX]: ' <<<"$said" || fail "lintian has notes on the package"
    # Built with Debian's hardening: no note of lintian's says otherwise.
    hardening=$(lintian --display-info --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro "$changes" 2>/dev/null) || true
    [[ -z $hardening ]] || fail "not built hardened: $hardening"
    ;;
remove)
    [[ -f $deb ]] || fail "no $deb: deb_package_builds did not run"
    # An empty dpkg database of its own: dpkg installs and removes the package there as on a
    # machine, and the dependencies, which are not there, are waived. A maintainer script
    # would run inside that empty root, and fail: the package has none.
    # dpkg keeps a removed package that has a postrm in rc state until it is purged, to run
    # the script then, conffiles or not.
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed -n 's,^\./,,p' | grep -E '^(pre|post)(inst|rm)$' | paste -sd' ') || true
    [[ -z $scripts ]] || fail "the package has maintainer scripts: $scripts"
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    : >"$root/var/lib/dpkg/status"
    dpkg=(dpkg --root="$root" --log=/dev/null)
    [[ $(id -u) == 0 ]] || dpkg+=(--force-not-root)
    state() { dpkg-query --root="$root" -W -f='${db:Status-Abbrev}' telvarin 2>/dev/null | tr -d ' ' || echo none; }
    left() { (cd "$root" && find . -mindepth 1 -not -path ./var -not -path ./var/lib -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' | sort); }
    "${dpkg[@]}" --force-depends -i "$deb" >"$root.install.log" 2>&1 || { cat "$root.install.log"; rm -f "$root.install.log"; fail "dpkg -i failed"; }
    rm -f "$root.install.log"
    [[ $(state) == ii ]] || fail "installed, the package is in state $(state)"
    conffiles=$(dpkg-query --root="$root" -W -f='${Conffiles}\n' telvarin | awk 'NF { print "." $1 }' | sort)
    echo "conffiles: ${conffiles:-none}"
    # A conffile is a file under /etc that the administrator may edit; nothing else is one.
    while read -r conffile; do
        [[ -z $conffile || $conffile == ./etc/* ]] || fail "$conffile is a conffile outside /etc"
    done <<<"$conffiles"
    shipped_etc=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep '^\./etc/.*[^/]$' | sort) || true
    [[ $shipped_etc == "$conffiles" ]] || fail "files under /etc that are not conffiles, or the reverse: $shipped_etc"

    "${dpkg[@]}" -r telvarin >/dev/null || fail "dpkg -r failed"
    after_remove=$(left)
    echo "dpkg -r telvarin: state $(state); left: ${after_remove:-nothing}"
    # Debian's rule: a removed package keeps its conffiles, and only those, until it is
    # purged; with none, dpkg forgets it at once.
    [[ $after_remove == "$conffiles" ]] || fail "removed, it left more than its conffiles: $after_remove"
    if [[ -n $conffiles ]]; then
        [[ $(state) == rc ]] || fail "removed with conffiles kept, the state is $(state), not rc"
    else
        [[ $(state) == none ]] || fail "removed with nothing to keep, the package is still known, in state $(state)"
    fi
    kept=$(find "$root/var/lib/dpkg/info" -name 'telvarin.*' -printf '%f ')
    [[ -n $conffiles || -z $kept ]] || fail "removed with nothing to keep, dpkg still keeps $kept"

    "${dpkg[@]}" -P telvarin >/dev/null 2>&1 || fail "dpkg -P failed"
    after_purge=$(left)
    remains=$(find "$root/var/lib/dpkg/info" -name 'telvarin.*')
    echo "dpkg -P telvarin: state $(state); left: ${after_purge:-nothing}${remains:+; in the dpkg database: $remains}"
    [[ -z $after_purge && -z $remains && $(state) == none ]] || fail "purged, something is left"
    ;;
*)
    fail "usage: $0 build-depends|build|lintian|remove SOURCE_DIR DIR VERSION"
    ;;
esac
