#!/usr/bin/env bash
# The real line, end to end: boots Debian's user-mode Linux (a 6.1 kernel run as a process,
# with the ppp driver as modules) with this machine's / as its root, and runs
# guest_scenario.sh in it: the real telvarin dialing the real pppd and chat over a
# pseudo-terminal line to a scripted modem and provider, and pppd's PPPoE over a veth pair
# to pppoe-server. Prints what the guest reports;
# fails when a check failed, the guest did not finish or changed a file of this machine;
# skips (status 77), saying why, where the user-mode kernel cannot run or its changes to
# this machine's files cannot be watched.
# A real NetworkManager runs in the guest too, from its Debian packages fetched with apt-get
# and unpacked into NM_CACHE once (never installed here); where they cannot be fetched, the
# rest runs and the test then skips, saying so.
# Usage: real_ppp_e2e.sh UML_RUN HOST_WRITES GUEST_BIN GUEST_TOOL_DIR EXAMPLES ARTEFACT_DIR NM_CACHE
set -uo pipefail

uml_run=$1
host_writes=$2
guest_bin=$3
guest_tool=$4
examples=$5
artefacts=$6
nm_cache=$7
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
[[ -x /usr/sbin/pppoe-server ]] || skip "missing pppoe-server (the package pppoe)"
[[ -x $guest_bin/telvarin && -e $guest_bin/../lib/telvarin/librasapi32.so ]] || skip "no guest build of telvarin in $guest_bin"
# NetworkManager and the libraries it needs that this machine lacks.
nm_root=$nm_cache/root
nm_why=
if [[ ! -x $nm_root/usr/sbin/NetworkManager ]]; then
    depends() {
        apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances "$@" 2>/dev/null |
            awk '$1 ~ /Depends:$/ && $2 ~ /^lib/ { print $2 }'
    }
    libraries=$(depends network-manager)
    packages=(network-manager)
    for package in $(sort -u <<<"$libraries"$'\n'"$(depends $libraries)"); do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || packages+=("$package")
    done
    rm -rf "$nm_cache"
    mkdir -p "$nm_cache/debs"
    if (cd "$nm_cache/debs" && apt-get download "${packages[@]}") >"$nm_cache/fetch.log" 2>&1; then
        for deb in "$nm_cache"/debs/*.deb; do dpkg -x "$deb" "$nm_root"; done
    else
        nm_why="apt-get download ${packages[*]} failed: $(tail -n 1 "$nm_cache/fetch.log")"
        rm -rf "$nm_root"
    fi
fi
[[ -x $nm_root/usr/sbin/NetworkManager ]] || nm_root=

# The guest's memory is a file in TMPDIR (or /dev/shm), which must hold it and let it run.
memory=256M
work=$(mktemp -d "${TMPDIR:-/tmp}/telvarin-uml.XXXXXX")
trap 'rm -rf "$work"' EXIT
(($(df --output=avail -k "$work" | tail -n1) > 300 * 1024)) || skip "less than 300 MB free for the guest's memory in $work"

mkdir -p "$artefacts"
rm -f "$artefacts"/*
console=$artefacts/console.txt
# The guest's root is ours, and it must change none of this machine's files. host_writes
# runs the kernel and lists every file its processes change, on every file system here,
# whatever else changes files meanwhile; apart from the kernel's own memory file and pid
# directory in $work, and the console it writes for us.
writes=$work/writes
watch=()
if why_unwatched=$("$host_writes" --check); then
    watch=("$host_writes" "$writes" --except "$work" --except "$console" --)
fi
started=$SECONDS
# Guest programs keep to SSE: on a host whose extended registers UML cannot restore,
# uml_run has it keep only those (see UmlRun.cpp).
sse_only=glibc.cpu.hwcaps=-AVX,-AVX2,-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD,-AVX_Fast_Unaligned_Load
TMPDIR=$work timeout 840 "${watch[@]}" "$uml_run" "$kernel" mem="$memory" root=/dev/root rootfstype=hostfs rootflags=/ rw \
    init="$here/guest_init.sh" con=null con0=null,fd:1 uml_dir="$work" umid=telvarin-test \
    GLIBC_TUNABLES="$sse_only" QT_NO_CPU_FEATURE=avx,avx2,avx512f \
    TELVARIN_SCRIPTS="$here" TELVARIN_BIN="$guest_bin" TELVARIN_TOOL="$guest_tool" TELVARIN_TUI="$tui" \
    TELVARIN_EXAMPLES="$examples" ${nm_root:+TELVARIN_NM="$nm_root"} >"$console" 2>&1 </dev/null
status=$?
echo "the guest ran $((SECONDS - started)) s (status $status)"
if ((${#watch[@]})) && [[ ! -e $writes ]]; then
    grep -m5 -E '^host_writes|runtime error|Sanitizer' "$console"
    echo "FAIL: host_writes ended without its list of the guest's changes (the console is in $console)"
    exit 1
fi

if ! grep -q '^GUEST booted' "$console"; then
    # It never reached its first process: the host does not let it run.
    grep -m3 -iE 'panic|ptrace|failed|error' "$console"
    # The kernel checks ptrace as it starts, each check ending "...OK" when it passes.
    grep -iE 'ptrace' "$console" | grep -qv '\.\.\.OK$' && skip "user-mode Linux cannot run here: ptrace is refused"
    skip "user-mode Linux did not boot here (its console is in $console)"
fi
grep -E '^(GUEST|CHECK|TIME|RESULT|SKIP|===|host_writes)|^  \| ' "$console"
failed=
grep -q '^RESULT: [0-9]* passed, 0 failed' "$console" || {
    echo "FAIL: the real line's checks did not all pass (the whole console is in $console)"
    failed=1
}
if ((${#watch[@]})) && [[ -s $writes ]]; then
    echo "FAIL: the guest changed this machine's files:"
    sed 's/^/  /' "$writes"
    failed=1
fi
[[ -z $failed ]] || exit 1
((${#watch[@]})) || skip "the guest's changes to this machine's files cannot be watched here: $why_unwatched"
[[ -n $nm_root ]] || skip "all passed but NetworkManager's, which did not run: $nm_why"
echo PASS
