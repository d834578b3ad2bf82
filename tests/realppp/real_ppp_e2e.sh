#!/usr/bin/env bash
# The real line, end to end: boots Debian's user-mode Linux (a 6.1 kernel run as a process,
# with the ppp driver as modules) with this machine's / as its root, and runs
# guest_scenario.sh in it: the real telvarin dialing the real pppd and chat over a
# pseudo-terminal line to a scripted modem and provider. Prints what the guest reports;
# fails when a check failed or the guest did not finish; skips (status 77), saying why,
# where the user-mode kernel cannot run.
# Usage: real_ppp_e2e.sh UML_RUN GUEST_BIN GUEST_TOOL_DIR EXAMPLES ARTEFACT_DIR
set -uo pipefail

uml_run=$1
guest_bin=$2
guest_tool=$3
examples=$4
artefacts=$5
here=$(cd "$(dirname "$0")" && pwd)
tui=$(cd "$here/../tui" && pwd)
skip() {
    echo "SKIPPED: $*"
    exit 77
}

kernel=/usr/bin/linux.uml
[[ -x $kernel ]] || skip "no user-mode Linux here (the package user-mode-linux)"
version=$(find /usr/lib/uml/modules -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | head -n1)
[[ -n $version && -e /usr/lib/uml/modules/$version/kernel/drivers/net/ppp/ppp_async.ko ]] ||
    skip "user-mode Linux without its ppp modules"
for tool in socat tmux setpriv nsenter unshare pgrep ip ping python3 perl; do
    command -v "$tool" >/dev/null || skip "missing $tool"
done
[[ -x /usr/sbin/pppd ]] || skip "missing pppd (the package ppp)"
[[ -x $guest_bin/telvarin && -e $guest_bin/../lib/telvarin/librasapi32.so ]] || skip "no guest build of telvarin in $guest_bin"
# The guest's memory is a file in TMPDIR (or /dev/shm), which must hold it and let it run.
memory=256M
work=$(mktemp -d "${TMPDIR:-/tmp}/telvarin-uml.XXXXXX")
trap 'rm -rf "$work"' EXIT
(($(df --output=avail -k "$work" | tail -n1) > 300 * 1024)) || skip "less than 300 MB free for the guest's memory in $work"

mkdir -p "$artefacts"
rm -f "$artefacts"/*
# What the guest must not change on this machine, though it could: its root is ours.
ours() { find /etc/ppp /etc/chatscripts /etc/resolv.conf /run -maxdepth 1 \( -name 'ppp*' -o -path '/etc/*' \) -printf '%p %s %T@\n' 2>/dev/null | sort; }
ours >"$work/before"
console=$artefacts/console.txt
started=$SECONDS
# Guest programs keep to SSE: on a host whose extended registers UML cannot restore,
# uml_run has it keep only those (see UmlRun.cpp).
sse_only=glibc.cpu.hwcaps=-AVX,-AVX2,-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD,-AVX_Fast_Unaligned_Load
TMPDIR=$work timeout 600 "$uml_run" "$kernel" mem="$memory" root=/dev/root rootfstype=hostfs rootflags=/ rw \
    init="$here/guest_init.sh" con=null con0=null,fd:1 uml_dir="$work" umid=telvarin-test \
    GLIBC_TUNABLES="$sse_only" QT_NO_CPU_FEATURE=avx,avx2,avx512f \
    TELVARIN_SCRIPTS="$here" TELVARIN_BIN="$guest_bin" TELVARIN_TOOL="$guest_tool" TELVARIN_TUI="$tui" \
    TELVARIN_EXAMPLES="$examples" >"$console" 2>&1 </dev/null
status=$?
echo "the guest ran $((SECONDS - started)) s (status $status)"

if ! grep -q '^GUEST booted' "$console"; then
    # It never reached its first process: the host does not let it run.
    grep -m3 -iE 'panic|ptrace|failed|error' "$console"
    grep -qiE 'ptrace' "$console" && skip "user-mode Linux cannot run here: ptrace is refused"
    skip "user-mode Linux did not boot here (its console is in $console)"
fi
grep -E '^(GUEST|CHECK|TIME|RESULT|===)|^  \| ' "$console"
grep -q '^RESULT: [0-9]* passed, 0 failed' "$console" || {
    echo "FAIL: the real line's checks did not all pass (the whole console is in $console)"
    exit 1
}
ours >"$work/after"
cmp -s "$work/before" "$work/after" || {
    echo "FAIL: the guest changed this machine's files: $(diff "$work/before" "$work/after")"
    exit 1
}
echo PASS
