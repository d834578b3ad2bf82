#!/usr/bin/env bash
# How the text driver's module and the telvarin executable fit together, read from the
# binaries: telvarin needs neither ncurses nor terminfo, the module does; the module offers
# its entry point and nothing else; it holds no definition of the window-system core's, so
# its calls into the core can only go to the executable's; and every symbol it needs is
# there when telvarin loads it: exported by telvarin (TextModuleCore.list) or defined by a
# library in the process. Names what is wrong.
# Usage: text_module_links.sh TELVARIN MODULE CORE_ARCHIVE
set -euo pipefail
export LC_ALL=C  # one order for sort and comm

telvarin=$1
module=$2
core=$3
entry=telvarin_text_open_display

fail() {
    echo "FAIL: $*"
    exit 1
}
for tool in nm readelf ldd; do
    command -v "$tool" >/dev/null || fail "missing $tool (binutils, libc-bin)"
done

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
# Symbol names without their versions (memcpy@GLIBC_2.14 is memcpy).
names() { sed 's/@.*//' | sort -u; }
# The names of the symbols an object defines in its dynamic symbol table.
exports() { nm -D --defined-only "$1" 2>/dev/null | awk 'NF == 3 { print $3 }' | names; }

telvarin_needs=$(needed "$telvarin")
echo "telvarin needs: $(paste -sd' ' <<<"$telvarin_needs")"
! grep -qE '^lib(ncursesw?|tinfo)\.' <<<"$telvarin_needs" || fail "telvarin is linked with ncurses or terminfo"
! grep -qF "$(basename "$module")" <<<"$telvarin_needs" || fail "telvarin is linked with the module"
grep -qE '^libncursesw\.' <<<"$(needed "$module")" || fail "the module is not linked with libncursesw: $(needed "$module")"

offered=$(exports "$module")
echo "the module offers: $offered"
[[ $offered == "$entry" ]] || fail "the module offers '$(paste -sd' ' <<<"$offered")', not $entry alone"

# The core's own definitions: functions and data, not the inline code (W, V) every user of a
# header may hold a copy of.
core_defined=$(nm --defined-only "$core" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
[[ -n $core_defined ]] || fail "nothing read from $core"
copied=$(comm -12 <(nm --defined-only "$module" | awk 'NF == 3 { print $3 }' | sort -u) <(echo "$core_defined"))
[[ -z $copied ]] || fail "the module holds its own copy of the core: $(c++filt <<<"$copied" | head -n 20 | paste -sd';')"

# What the loader binds the module's undefined symbols to: telvarin's exports, then the
# libraries of the process (telvarin's and the module's own).
undefined=$(nm -D --undefined-only "$module" | awk '$1 == "U" { print $2 }' | names)
libraries=$( (ldd "$telvarin"; ldd "$module") | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' | sort -u)
provided=$(for object in "$telvarin" $libraries; do exports "$object"; done | sort -u)
missing=$(comm -23 <(echo "$undefined") <(echo "$provided"))
[[ -z $missing ]] || fail "nothing in the process defines what the module needs: $(c++filt <<<"$missing" | paste -sd';')"
from_core=$(comm -12 <(echo "$undefined") <(echo "$core_defined"))
[[ -n $from_core ]] || fail "the module calls nothing of the core: is $core the core?"
echo "the module calls $(wc -l <<<"$from_core") symbols of telvarin's core; telvarin exports $(exports "$telvarin" | wc -l) symbols"
echo "PASS: the module offers $entry alone, holds no core, and finds all it needs in telvarin and the libraries"
