#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for SECONDS (default 10),
# starting from the seeds in tests/fuzz/corpus; prints each target's executions, executions a
# second and findings, and fails when any target found a fault (its input is kept in build/fuzz/findings).
# Usage: tools/fuzz.sh [SECONDS]; TELVARIN_FUZZ_BUILD names another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
tools/setup.sh fuzz
build=${TELVARIN_FUZZ_BUILD:-build/fuzz}
# The targets tests/fuzz/CMakeLists.txt declares, each as telvarin_fuzz_target(fuzz_NAME ...).
mapfile -t targets < <(sed -n 's/^telvarin_fuzz_target(fuzz_\([a-z0-9_]*\)[ )].*/\1/p' tests/fuzz/CMakeLists.txt)
(( ${#targets[@]} > 0 )) || { echo "no fuzz targets in tests/fuzz/CMakeLists.txt" >&2; exit 1; }
log=$build/build.log
mkdir -p "$build"
if ! { CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVARIN_FUZZ=ON \
        -DTELVARIN_QT=OFF -DTELVARIN_TESTS=OFF &&
       cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

failed=0
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    out=$build/$target.log
    status=0
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$corpus" >"$out" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out" | tail -n1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out" | tail -n1)
    findings=$(find "$build/findings" -name "$target-*" | wc -l)
    printf '%-14s %12s executions %9s a second  %s findings\n' "$target" "${runs:-?}" "${rate:-?}" "$findings"
    if (( status != 0 || findings != 0 )); then
        failed=1
        grep -E "ERROR|SUMMARY|==[0-9]+==" "$out" | head -n 20 >&2 || true
    fi
done
exit $failed
