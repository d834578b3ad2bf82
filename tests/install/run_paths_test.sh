#!/usr/bin/env bash
# Every executable and shared library a build tree holds looks for libraries only where its
# run path names a folder: absolute, or relative to the file itself ($ORIGIN). The loader
# reads an empty element, or one relative to nothing, from the current directory, where
# anyone who can write there could put a library of theirs for a built telvarin to run.
# Usage: run_paths_test.sh BUILD_DIR...
set -euo pipefail

fail() {
    echo "FAIL: $*"
    exit 1
}

command -v readelf >/dev/null || fail "readelf (binutils) is missing"
[[ $# -gt 0 ]] || fail "usage: $0 BUILD_DIR..."

checked=0
bad=()
for tree in "$@"; do
    [[ -d $tree ]] || fail "no build tree $tree"
    saw_telvarin=false
    # Object files and archives have no run path; the linked files are what the loader reads.
    # A tree named by a symbolic link is the tree it names (-H).
    while IFS= read -r -d '' file; do
        [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == '177ELF' ]] || continue
        dynamic=$(LC_ALL=C readelf -d "$file" 2>/dev/null) || continue
        [[ $dynamic == *"Dynamic section"* ]] || continue
        checked=$((checked + 1))
        [[ ${file##*/} == telvarin ]] && saw_telvarin=true
        paths=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
        while IFS= read -r path; do
            [[ -n $path ]] || continue
            # A trailing separator is an empty element too, which read -a would drop.
            [[ $path != *: && $path != :* && $path != *::* ]] || { bad+=("$file: '$path' has an empty element"); continue; }
            IFS=: read -r -a elements <<<"$path"
            for element in "${elements[@]}"; do
                case $element in
                /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                *) bad+=("$file: '$path' has the relative element '$element'") ;;
                esac
            done
        done <<<"$paths"
    done < <(find -H "$tree" -type f \( -name '*.so' -o -name '*.so.*' -o -perm -u+x \) -not -path '*/CMakeFiles/*' -print0)
    # Checked at all: a tree without its executable says nothing.
    $saw_telvarin || fail "no telvarin executable in $tree"
done

echo "$checked linked files read"
[[ ${#bad[@]} -eq 0 ]] || fail "$(printf '\n  %s' "${bad[@]}")"
echo "no run path has an empty or relative element"
