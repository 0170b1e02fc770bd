#!/usr/bin/env bash
# Regenerates the list of host-visible names in docs/names.md from the catalogue (common/Catalogue.h).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/linux32 --target gearwright_tests >/dev/null
GW_UPDATE_NAMES=1 build/linux32/tests/gearwright_tests --gtest_filter=Catalogue.NamesDocumentListsEveryName >/dev/null
echo "docs/names.md: name list updated"
