#!/usr/bin/env bash
# Sets up, builds and runs Telvarin on this desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ ! -x "$build/bin/telvarin" ]; then
    echo "No display driver is built yet: Telvarin has no window to run in." >&2
    exit 1
fi
exec "$build/bin/telvarin"
