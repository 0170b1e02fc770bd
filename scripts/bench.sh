#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers in build/bench, then runs them. Arguments go to the
# benchmark binary (for example --benchmark_filter=Unscramble).
#   scripts/bench.sh --table [ARGS]   runs every benchmark, five repetitions each, and writes the table of
#                                     docs/performance.md from that run (scripts/bench-table.py); ARGS go to the
#                                     benchmark binary after the script's own (a later flag wins)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

table=0
if [ "${1:-}" = "--table" ]; then
    table=1
    shift
fi

scripts/setup.sh

cmake -S . -B build/bench -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DGW_SANITIZE=OFF -DGW_BUILD_TESTS=OFF -DGW_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j 6 --target gearwright_bench
if [ "$table" = 0 ]; then
    exec build/bench/bench/gearwright_bench "$@"
fi
out=build/bench/benchmarks.json
build/bench/bench/gearwright_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 scripts/bench-table.py "$out" docs/performance.md
