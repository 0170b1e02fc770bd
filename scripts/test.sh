#!/usr/bin/env bash
# Sets up, builds both configurations and runs every test and check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${GW_JOBS:-$(nproc)}
# Every build here treats a warning in the project's own code as an error, the fuzz build too.
export GW_WERROR=ON

scripts/setup.sh

echo "== documentation: links between the README and docs/, the files they name, the module table"
scripts/check-docs.py

echo "== linux32 (ASan + UBSan): library, tests, demo"
cmake -S . -B build/linux32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux32.cmake" \
      -DCMAKE_BUILD_TYPE=Debug -DGW_SANITIZE=ON -DGW_WERROR=ON >/dev/null
cmake --build build/linux32 -j "$jobs"

echo "== win32: Gearwright.dll"
cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/win32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DGW_WERROR=ON >/dev/null
cmake --build build/win32 -j "$jobs"
scripts/check-dll.sh build/win32/Gearwright.dll

echo "== win32 under Wine: the DLL in a Microsoft-ABI host"
scripts/windows-test.sh build/win32

echo "== fuzz targets over their corpus, then 25 s each (all in parallel)"
scripts/fuzz.sh

echo "== demo on the sanitized build; the release builds of the demo (with the tests) and the benchmarks"
# On a UTF-8 terminal the demo shows the library's GBK texts converted: its whole output is UTF-8.
LC_ALL=C.UTF-8 build/linux32/demo/gearwright_demo build/linux32/libGearwright.so >build/linux32/demo.log 2>&1 ||
    { tail -20 build/linux32/demo.log; echo "demo failed"; exit 1; }
iconv -f UTF-8 -t UTF-8 build/linux32/demo.log >/dev/null ||
    { echo "demo: the output on a UTF-8 terminal is not UTF-8"; exit 1; }
# Optimised builds warn about things a debug build does not see: the demo's configuration (scripts/demo.sh)
# built whole, and the benchmarks' (scripts/bench.sh).
cmake -S . -B build/demo -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DGW_WERROR=ON >/dev/null
cmake --build build/demo -j "$jobs" >build/demo/build.log 2>&1 ||
    { grep -A8 -E "error|warning" build/demo/build.log | head -60; echo "demo release build failed"; exit 1; }
cmake -S . -B build/bench -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DGW_SANITIZE=OFF -DGW_BUILD_TESTS=OFF -DGW_BUILD_BENCH=ON -DGW_WERROR=ON >/dev/null
cmake --build build/bench -j "$jobs" --target gearwright_bench >build/bench/build.log 2>&1 ||
    { grep -A8 -E "error|warning" build/bench/build.log | head -60; echo "benchmark build failed"; exit 1; }

echo "== tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/linux32 --output-on-failure -j "$jobs"
