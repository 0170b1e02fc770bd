#!/usr/bin/env bash
# Regenerates the README's list of host-visible names from the catalogue (common/Catalogue.h).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/linux32 --target gearwright_tests >/dev/null
GW_UPDATE_README=1 build/linux32/tests/gearwright_tests --gtest_filter=Catalogue.ReadmeListsEveryName >/dev/null
echo "README name list updated"
