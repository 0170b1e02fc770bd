#!/usr/bin/env bash
# Runs the Windows test program (build/win32/gearwright_wintest.exe) under Wine: the shipped Gearwright.dll
# loaded by the Windows loader and driven by host objects built in the Microsoft ABI. A fresh Wine prefix in
# the build tree each time; fails when the program fails or runs past its time bound.
set -euo pipefail
dir=${1:?usage: windows-test.sh BUILD_DIR}
dir=$(cd "$dir" && pwd)
export WINEPREFIX="$dir/wineprefix"
# Wine wants a home directory; a CI environment may not name one.
export HOME="${HOME:-$dir}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
cd "$dir"
status=0
timeout 300 wine gearwright_wintest.exe 2>/dev/null | tr -d '\r' || status=$?
wineserver -k 2>/dev/null || true
if [ "$status" -ne 0 ]; then
    echo "windows-test: failed (status $status)"
    exit 1
fi
