#!/usr/bin/env bash
# Sets up, builds the library and the test host, and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/linux32.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/demo -j "$(nproc)" --target gearwright_demo Gearwright
build/demo/demo/gearwright_demo build/demo/libGearwright.so
