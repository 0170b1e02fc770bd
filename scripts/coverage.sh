#!/usr/bin/env bash
# The library's line coverage (common/*.cpp and GameLogic/Gearwright/*.cpp, the lines clang counts as code)
# by the unit tests and by the kept fuzz corpora, per file and in total, from clang's source-based coverage
# (i386). clang has no GBK execution character set, so this build keeps the texts in UTF-8, as the fuzz build
# does; a unit test that compares GBK bytes may fail here, and its lines still count.
#   scripts/coverage.sh [CORPUS]   CORPUS holds one directory per fuzz target (default fuzz/corpus)
# Prints the table and whether the corpora meet the goals: every file at least 90 % of its unit-test
# coverage, all files together at least 87 %.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${GW_JOBS:-$(nproc)}
corpus=${1:-fuzz/corpus}
build=${GW_COVERAGE_BUILD:-build/coverage}
targets=(ServerMessages HostRecords Callbacks Lua)

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/fuzz32.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DGW_COVERAGE=ON >/dev/null
cmake --build "$build" -j "$jobs" --target gearwright_tests "${targets[@]/#/replay_}" >"$build/build.log" 2>&1 ||
    { tail -30 "$build/build.log"; exit 1; }

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
LLVM_PROFILE_FILE="$profiles/tests.profraw" "$build/tests/gearwright_tests" >"$build/tests.log" 2>&1 ||
    echo "coverage: some unit tests fail in the UTF-8 build ($build/tests.log); their lines still count"
pids=()
for t in "${targets[@]}"; do
    LLVM_PROFILE_FILE="$profiles/corpus-$t.profraw" "$build/fuzz/replay_$t" "$corpus/$t" >"$build/replay_$t.log" 2>&1 &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || { echo "coverage: a corpus replay failed (see $build/replay_*.log)"; exit 1; }
done
llvm-profdata merge -sparse "$profiles/tests.profraw" -o "$profiles/tests.profdata"
llvm-profdata merge -sparse "$profiles"/corpus-*.profraw -o "$profiles/corpus.profdata"

objects=()
for t in "${targets[@]}"; do objects+=(-object "$build/fuzz/replay_$t"); done
llvm-cov export -summary-only -instr-profile "$profiles/tests.profdata" "$build/tests/gearwright_tests" \
    >"$profiles/tests.json"
llvm-cov export -summary-only -instr-profile "$profiles/corpus.profdata" "${objects[@]}" >"$profiles/corpus.json"

inputs=$(cat "$build"/replay_*.log | awk '{n += $2} END {print n}')
echo "coverage: unit tests, and $inputs corpus inputs from $corpus"
python3 - "$root" "$profiles/tests.json" "$profiles/corpus.json" <<'PY'
import json, os, sys

root, tests_json, corpus_json = sys.argv[1:4]

def lines(path):
    counted = {}
    for data in json.load(open(path))["data"]:
        for f in data["files"]:
            name = os.path.relpath(f["filename"], root)
            if not name.endswith(".cpp") or not (name.startswith("common/") or name.startswith("GameLogic/Gearwright/")):
                continue
            summary = f["summary"]["lines"]
            counted[name] = (summary["count"], summary["covered"])
    return counted

tests, corpus = lines(tests_json), lines(corpus_json)
names = sorted(set(tests) | set(corpus), key=lambda n: (not n.startswith("common/"), n))
width = max(len(n) for n in names)
print(f"{'file':<{width}}  {'lines':>6}  {'unit tests':>10}  {'corpora':>8}  {'of unit':>7}")
total = [0, 0, 0]
short = []
for name in names:
    count = tests.get(name, corpus.get(name))[0]
    unit = tests.get(name, (count, 0))[1]
    fuzz = corpus.get(name, (count, 0))[1]
    total[0] += count
    total[1] += unit
    total[2] += fuzz
    share = 100.0 * fuzz / unit if unit else 100.0
    if share < 90.0:
        short.append(name)
    print(f"{name:<{width}}  {count:>6}  {100.0 * unit / count:>9.1f}%  {100.0 * fuzz / count:>7.1f}%  "
          f"{share:>6.1f}%{'  <' if share < 90.0 else ''}")
print(f"{'total':<{width}}  {total[0]:>6}  {100.0 * total[1] / total[0]:>9.1f}%  {100.0 * total[2] / total[0]:>7.1f}%  "
      f"{100.0 * total[2] / total[1]:>6.1f}%")
whole = 100.0 * total[2] / total[0]
if not short and whole >= 87.0:
    print("goals: met (every file at least 90 % of its unit-test coverage, 87 % of all lines)")
else:
    print("goals: not met:" + (f" {len(short)} file(s) under 90 % of their unit-test coverage" if short else "")
          + (f" {whole:.1f} % of all lines (under 87 %)" if whole < 87.0 else ""))
PY
