#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, i386, AddressSanitizer + UndefinedBehaviorSanitizer) and runs each over
# its kept corpus (fuzz/corpus/TARGET, the minimized corpus of the last long run), then fuzzes on:
#   scripts/fuzz.sh              short run, all targets in parallel, 25 s each (the test command runs this)
#   scripts/fuzz.sh --long [N]   N executions per target (default 10,000,000), shared among the target's
#                                workers: GW_FUZZ_CORES cores (default: every core) shared by the targets, as
#                                many workers each; GW_FUZZ_SECONDS bounds each worker's time (default: none)
#   scripts/fuzz.sh --merge      merges each target's run corpus (BUILD/corpus/TARGET) with its kept corpus
#                                into a minimal one (-merge=1) and puts it in fuzz/corpus/TARGET; refuses a
#                                kept corpus above 8 MiB in all or with an input above 64 KiB
# Prints executions, coverage and findings per target; fails when any target found a crash, a leak, a hang
# or a sanitizer report (its input is kept in BUILD/findings/TARGET and replayed with full stacks).
# BUILD is build/fuzz32, or GW_FUZZ_BUILD (a long run beside the test command's short one). GW_WERROR=ON (set by
# the test command) makes a warning in the project's own code fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${GW_JOBS:-$(nproc)}
mode=short
runs=10000000
if [ "${1:-}" = "--long" ]; then
    mode=long
    runs=${2:-$runs}
elif [ "${1:-}" = "--merge" ]; then
    mode=merge
fi

build=${GW_FUZZ_BUILD:-build/fuzz32}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/fuzz32.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DGW_FUZZ=ON -DGW_BUILD_TESTS=OFF -DGW_WERROR="${GW_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_ServerMessages fuzz_HostRecords fuzz_Callbacks fuzz_Lua

targets=(ServerMessages HostRecords Callbacks Lua)
# A small quarantine and no allocation stacks more than double the executions per second. A freed block
# stays poisoned while the next 2 MiB are freed: the rest of its input for nearly every input (the median
# input frees 0.7 MiB in all, nine in ten under 2.3 MiB), and a finding must reproduce from its input alone.
# A quarantine of 16 MiB no longer fits the cache and cost a third of the rate. A finding is replayed with
# full stacks below.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1:quarantine_size_mb=2:malloc_context_size=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

if [ "$mode" = merge ]; then
    # The kept corpus stays small: a minimal set with the coverage of both, no input above 64 KiB. A merge
    # keeps an input for any new edge or new count of an edge's hits; when that set is above 8 MiB, the merge
    # is made again on the edges alone.
    merge() {
        local pids=() t
        for t in "${targets[@]}"; do
            rm -rf "$build/merged/$t"
            mkdir -p "$build/merged/$t" "$build/corpus/$t"
            "$build/fuzz/fuzz_$t" -merge=1 "$@" -max_len=65536 -timeout=20 -rss_limit_mb=3072 "$build/merged/$t" \
                "fuzz/corpus/$t" "$build/corpus/$t" >"$build/merge_$t.log" 2>&1 &
            pids+=($!)
        done
        for i in "${!targets[@]}"; do
            wait "${pids[$i]}" || { tail -5 "$build/merge_${targets[$i]}.log" >&2; exit 1; }
        done
        find "$build/merged" -type f -printf '%s\n' | awk '{n += $1} END {print n + 0}'
    }
    limit=$((8 * 1024 * 1024))
    total=$(merge)
    if [ "$total" -gt "$limit" ]; then
        echo "merge: $total bytes with edge counts; merging on the edges alone"
        total=$(merge -use_counters=0)
    fi
    largest=$(find "$build/merged" -type f -printf '%s\n' | sort -n | tail -1)
    echo "merge: $total bytes in all, the largest input ${largest:-0} bytes"
    [ "$total" -le "$limit" ] && [ "${largest:-0}" -le 65536 ] ||
        { echo "merge: the kept corpus would be above 8 MiB or have an input above 64 KiB"; exit 1; }
    for t in "${targets[@]}"; do
        find "fuzz/corpus/$t" -type f -delete
        cp "$build/merged/$t"/* "fuzz/corpus/$t/"
        echo "merge $t: $(find "fuzz/corpus/$t" -type f | wc -l) inputs, $(du -sk "fuzz/corpus/$t" | cut -f1) KiB"
    done
    exit 0
fi

# Workers per target: one in the short run; in the long run as many for each target, the cores divided by
# the targets and rounded up (15 cores: four each), since the run lasts as long as its slowest target.
# Workers of one target share its corpus directory (libFuzzer reloads it now and then, so each picks up what
# the others found) and split its executions.
cores=${GW_FUZZ_CORES:-$(nproc)}
declare -A workers
for t in "${targets[@]}"; do
    w=1
    if [ "$mode" = long ]; then
        w=$(((cores + ${#targets[@]} - 1) / ${#targets[@]}))
    fi
    workers[$t]=$w
done

started=$(date +%s)
pids=()
for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    findings="$build/findings/$t"
    rm -rf "$findings"
    rm -f "$build"/fuzz_"$t"*.log
    mkdir -p "$work" "$findings"
    w=${workers[$t]}
    if [ "$mode" = short ]; then
        limit=(-max_total_time=25)
    else
        # Every worker writes what it finds into the shared directory, which grows by tens of thousands of
        # files an hour; rescanning it every second (libFuzzer's default) halves the workers' rate within
        # the hour, and with the scenes' deeper runs a rescan every minute still took a sixth of it.
        limit=(-runs=$(((runs + w - 1) / w)) -reload=300)
        [ -n "${GW_FUZZ_SECONDS:-}" ] && limit+=(-max_total_time="$GW_FUZZ_SECONDS")
    fi
    for ((k = 0; k < w; ++k)); do
        # No entropic schedule: with the tens of thousands of features the scenes reach, its bookkeeping cost
        # a fifth of the executions, and the plain schedule found as much in a run of the same length.
        # Inputs up to 2 KiB: a scene is one move, 98 % of the kept inputs are shorter, and libFuzzer let the
        # inputs grow to 4 KiB, whose 27 moves on average took twice the time of an input's world.
        "$build/fuzz/fuzz_$t" "${limit[@]}" -entropic=0 -max_len=2048 -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$work" "fuzz/corpus/$t" >"$build/fuzz_${t}_$k.log" 2>&1 &
        pids+=($!)
    done
done

failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
elapsed=$(($(date +%s) - started))

# The coverage of each target's whole corpus at the end (the union of what its workers found): one more pass
# over it, the four targets side by side.
for t in "${targets[@]}"; do
    "$build/fuzz/fuzz_$t" -runs=0 "$build/corpus/$t" >"$build/coverage_$t.log" 2>&1 &
done
wait

for t in "${targets[@]}"; do
    execs=0
    for log in "$build"/fuzz_"$t"_*.log; do
        n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
        execs=$((execs + ${n:-0}))
    done
    cov=$(grep -oE 'cov: [0-9]+' "$build/coverage_$t.log" | tail -1 | awk '{print $2}' || true)
    found=$(find "$build/findings/$t" -type f | wc -l)
    short=""
    [ "$mode" = long ] && [ "$execs" -lt "$runs" ] && short=" (short of $runs: time bound reached)"
    echo "fuzz $t: $execs executions$short by ${workers[$t]} worker(s), coverage ${cov:-0}, findings $found"
    if [ "$found" -ne 0 ]; then
        failed=1
        for input in "$build/findings/$t"/*; do
            echo "  $input:"
            ASAN_OPTIONS=detect_leaks=1:symbolize=1 "$build/fuzz/fuzz_$t" "$input" 2>&1 |
                grep -E "ERROR|SUMMARY|runtime error" | head -3 | sed 's/^/    /' || true
        done
    fi
done
echo "fuzz: ${elapsed} s wall time"
exit $failed
