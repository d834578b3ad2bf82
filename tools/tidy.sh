#!/usr/bin/env bash
# Checks the project's own sources with clang-tidy (the checks are in .clang-tidy): the
# program, the platform, the tests, the benchmarks and tools that a test build compiles.
# Prints each finding once (a header's findings come from every file that includes it), a
# count by check, and fails when there is any finding or a file that does not compile.
# Usage: tools/tidy.sh [FILE-REGEX...]   (only the sources whose paths match)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh tidy
root=$(pwd)
build=build/tidy
log=$build/configure.log
mkdir -p "$build"
# The moc output of the one Qt object is made before anything includes it.
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTELVARIN_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
       cmake --build "$build" -j2 --target sni_host_autogen; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

# One entry for each source file of ours: the client's operations are built twice (with and
# without the statistics operation), and the build directory holds only generated code.
mkdir -p "$build/tidy-db"
python3 - "$root" "$build/compile_commands.json" "$build/tidy-db/compile_commands.json" <<'EOF'
import json, os, sys
root, source, target = sys.argv[1:]
seen, entries = set(), []
for entry in json.load(open(source)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path.startswith(("build/", "../")) or path in seen:
        continue
    seen.add(path)
    entries.append(entry)
json.dump(entries, open(target, "w"), indent=1)
EOF

out=$build/tidy.log
status=0
run-clang-tidy-14 -p "$build/tidy-db" -j2 -quiet \
    -header-filter="^$root/(app|monitor|dialer|settings|tray|res|platform|tests|bench|packaging)/" \
    "$@" >"$out" 2>"$build/tidy.stderr" || status=$?

found=0
python3 - "$root" "$out" <<'EOF' || found=$?
import collections, os, re, sys
root, log = sys.argv[1:]
colour = re.compile(r"\x1b\[[0-9;]*m")
diagnostic = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*?)(?: \[([^\]]+)\])?$")
findings, current = {}, None
for line in open(log, encoding="utf-8", errors="replace"):
    line = colour.sub("", line.rstrip("\n"))
    if line.startswith("clang-tidy-14 "):
        current = None
        continue
    match = diagnostic.match(line)
    if match:
        path = os.path.relpath(os.path.normpath(match[1]), root)
        key = (path, int(match[2]), int(match[3]), match[5])
        current = findings.setdefault(key, {"check": match[6] or "compile-" + match[4], "text": []})
        current["text"] = ["%s:%s:%s: %s: %s [%s]" % (path, match[2], match[3], match[4], match[5], current["check"])]
        continue
    if current is not None and not re.match(r"^\d+ (warnings?|errors?) generated", line):
        current["text"].append(line)
for key in sorted(findings):
    print("\n".join(findings[key]["text"]))
counts = collections.Counter(c for f in findings.values() for c in f["check"].split(","))
for check, n in counts.most_common():
    print("%5d  %s" % (n, check))
print("%d findings" % len(findings))
sys.exit(1 if findings else 0)
EOF
if (( status != 0 && found == 0 )); then
    # clang-tidy failed without saying where: show what it wrote.
    cat "$build/tidy.stderr" >&2
fi
exit $(( found != 0 || status != 0 ))
