#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UBSan, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh test
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTELVARIN_SANITIZE=ON -DTELVARIN_TESTS=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
