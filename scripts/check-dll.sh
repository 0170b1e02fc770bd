#!/usr/bin/env bash
# Fails unless the DLL exports exactly the 18 factories and imports only system DLLs, the client's Lua
# DLL and Vellumark.dll.
set -euo pipefail
dll=${1:?usage: check-dll.sh Gearwright.dll}
lua_dll=${GW_LUA_DLL:-lua5.1.dll}
dump=$(i686-w64-mingw32-objdump -p "$dll")

grep -q "file format pei-i386" <<<"$dump" || { echo "check-dll: $dll is not a PE32 i386 image"; exit 1; }

expected="CreateEquipAttrMerge CreateEquipAttrRepair CreateEquipBeset CreateEquipCardCompose
CreateEquipCardDecompose CreateEquipEmbroider CreateEquipExchange CreateEquipGodBlessCast CreateEquipLock
CreateEquipOther CreateEquipRaise CreateEquipRefine CreateEquipSplit CreateEquipSuit
CreateFightingCapabilitySystem CreateHpMpContainer CreateReputationSystem CreateStoneSplit"
expected=$(echo $expected | tr ' ' '\n' | sort)

# The name table: "[Name Pointer/Ordinal] Table" (or "[Ordinal/Name Pointer]"), then "[ n] Name" rows.
exports=$(awk '/\[(Name Pointer\/Ordinal|Ordinal\/Name Pointer)\] Table/{on=1; next}
               on && /^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+[A-Za-z_]/{print $NF; next}
               on && !/\+base/{on=0}' <<<"$dump" | sort)
if [ "$exports" != "$expected" ]; then
    echo "check-dll: export table differs from the 18 factories:"
    diff <(echo "$expected") <(echo "$exports") || true
    exit 1
fi

allowed="^(KERNEL32\.dll|SHLWAPI\.dll|USER32\.dll|ADVAPI32\.dll|msvcrt\.dll|api-ms-win-.*\.dll|${lua_dll//./\\.}|Vellumark\.dll)$"
imports=$(awk '/DLL Name:/{print $3}' <<<"$dump")
bad=$(echo "$imports" | grep -Eiv "$allowed" || true)
if [ -n "$bad" ]; then
    echo "check-dll: unexpected imports: $bad"
    exit 1
fi
grep -qix "$lua_dll" <<<"$imports" || { echo "check-dll: $lua_dll is not imported"; exit 1; }
echo "check-dll: 18 exports; imports: $(echo $imports)"
