#!/usr/bin/env bash
# Sets up, builds and runs Telvarin on this desktop, on the simulated modem line unless
# TELVARIN_RAS names another. Set-up and build say what they do, the build how far it has
# got; once built, nothing is said. The whole output is kept in a log, shown if they fail.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh run
build=build/release
log=$build/build.log
mkdir -p "$build"
: >"$log"
[ -x "$build/bin/telvarin" ] || echo "Building Telvarin (the first build takes a few minutes)"

# The build's output to the log; on a terminal, its progress on one line while it compiles.
progress() {
    local shown=""
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        if [[ -t 1 && $line =~ ^\[\ *([0-9]+)%\]\ (Building|Linking) ]]; then
            printf '\r  %s%% built' "${BASH_REMATCH[1]}"
            shown=1
        fi
    done
    if [[ -n $shown ]]; then printf '\r  built      \n'; fi
}
if ! { { [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARIN_TESTS=OFF; } &&
       cmake --build "$build" -j "$(nproc)"; } 2>&1 | progress; then
    cat "$log" >&2
    echo "Telvarin did not build (the output above is kept in $log)." >&2
    exit 1
fi
export TELVARIN_RAS=${TELVARIN_RAS:-simulated}
exec "$build/bin/telvarin"
