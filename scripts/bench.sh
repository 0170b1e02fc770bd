#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers in build/bench, then runs them. Arguments go to the
# benchmark binary (for example --benchmark_filter=Unscramble).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

cmake -S . -B build/bench -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DGW_SANITIZE=OFF -DGW_BUILD_TESTS=OFF -DGW_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j 6 --target gearwright_bench
build/bench/bench/gearwright_bench "$@"
