#!/usr/bin/env bash
# Sets up, builds and runs Telvarin on this desktop, on the simulated modem line unless
# TELVARIN_RAS names another. Set-up and build say what they do, and speak in full only when they fail.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh run
build=build/release
log=$build/build.log
mkdir -p "$build"
[ -x "$build/bin/telvarin" ] || echo "Building Telvarin (the first build takes a few minutes)"
if ! { [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_TESTS=OFF; } >"$log" 2>&1 ||
   ! cmake --build "$build" -j "$(nproc)" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "Telvarin did not build (the output above is kept in $log)." >&2
    exit 1
fi
export TELVARIN_RAS=${TELVARIN_RAS:-simulated}
exec "$build/bin/telvarin"
