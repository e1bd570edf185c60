#!/usr/bin/env bash
# Runs CTest on the x86_64 test build under one persistent wineserver: Wine's helpers inherit
# the tests' output, so without it CTest would wait for each test's wineserver to exit.
#   scripts/run-tests.sh [ctest arguments, e.g. -R test_pbcommon]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
lmi_wine_env

"$LMI_WINESERVER" -p </dev/null >/dev/null 2>&1
"$LMI_WINE" cmd /c exit </dev/null >/dev/null 2>&1
trap '"$LMI_WINESERVER" -k >/dev/null 2>&1' EXIT
cd "$lmi_root"
ctest --preset x86_64 "$@"
