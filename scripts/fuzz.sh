#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, i386, AddressSanitizer + UndefinedBehaviorSanitizer) and runs each over
# its seed corpus (fuzz/corpus/TARGET), then fuzzes on:
#   scripts/fuzz.sh              short run, all targets in parallel, 25 s each (the test command runs this)
#   scripts/fuzz.sh --long [N]   N executions per target (default 10,000,000), one process per target
# Prints executions, coverage and findings per target; fails when any target found a crash, a leak, a hang
# or a sanitizer report (its input is kept in build/fuzz32/findings/TARGET).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${GW_JOBS:-$(nproc)}
mode=short
runs=10000000
if [ "${1:-}" = "--long" ]; then
    mode=long
    runs=${2:-$runs}
fi

build=build/fuzz32
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/fuzz32.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DGW_FUZZ=ON -DGW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_ServerMessages fuzz_HostRecords fuzz_Callbacks fuzz_Lua

targets=(ServerMessages HostRecords Callbacks Lua)
# A small quarantine and short allocation stacks more than double the executions per second; a freed block
# still stays poisoned for many runs.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1:quarantine_size_mb=16:malloc_context_size=4
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    findings="$build/findings/$t"
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    if [ "$mode" = short ]; then
        limit=(-max_total_time=25)
    else
        limit=(-runs="$runs")
    fi
    "$build/fuzz/fuzz_$t" "${limit[@]}" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    log="$build/fuzz_$t.log"
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
    found=$(find "$build/findings/$t" -type f | wc -l)
    echo "fuzz $t: ${execs:-0} executions, coverage ${cov:-0}, findings $found"
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        failed=1
        grep -E "ERROR|SUMMARY|runtime error" "$log" | head -5 || true
    fi
done
exit $failed
