#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UBSan, and runs every test, then a short run of
# each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh test
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTELVARIN_SANITIZE=ON -DTELVARIN_TESTS=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# A short run of every fuzz target from its seeds; the long runs are tools/fuzz.sh SECONDS.
tools/fuzz.sh 10
