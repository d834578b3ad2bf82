#!/usr/bin/env bash
# One sampling run of telvarin on a real pppd link: builds the benchmarks (Release) and runs
# RefreshOnThisMachine inside a user-mode Linux with a real link up, dialed over a
# pseudo-terminal line to a scripted modem and provider, as the real-line test does (see
# tests/realppp); RefreshOnPppdLinks, the same run on a fake tree, beside it. Needs root
# and the packages of `tools/setup.sh test`.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_BENCH=ON -DTELVARIN_QT=OFF -DTELVARIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target refresh_bench rasapi32 uml_run guest_rasdial >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TMPDIR=$work timeout 300 "$build/bin/uml_run" /usr/bin/linux.uml mem=256M root=/dev/root rootfstype=hostfs \
    rootflags=/ rw init="$repo/tests/realppp/guest_init.sh" con=null con0=null,fd:1 uml_dir="$work" umid=telvarin-bench \
    GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX,-AVX2,-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD,-AVX_Fast_Unaligned_Load \
    TELVARIN_SCRIPTS="$repo/tests/realppp" TELVARIN_BIN="$repo/$build/bin" TELVARIN_TOOL="$repo/$build/bin" \
    TELVARIN_TUI="$repo/tests/tui" TELVARIN_EXAMPLES="$repo/examples" TELVARIN_SCENARIO=guest_bench.sh \
    </dev/null >"$work/console.txt" 2>&1 || true
grep -E '^(CHECK|RESULT)|^  \| ' "$work/console.txt"
grep -q '^RESULT: [0-9]* passed, 0 failed' "$work/console.txt"
