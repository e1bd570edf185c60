#!/usr/bin/env bash
# Runs CTest on the x86_64 test build under one persistent wineserver: Wine's helpers inherit
# the tests' output, so without it CTest would wait for each test's wineserver to exit. Tests
# that open windows get a virtual display when none is set.
#   scripts/run-tests.sh [ctest arguments, e.g. -R test_pbcommon]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
. "$here/virtual-display.sh"
lmi_wine_env

cleanup() {
  "$LMI_WINESERVER" -k >/dev/null 2>&1
  lmi_stop_display
}
trap cleanup EXIT
lmi_tested_build_line
lmi_start_display
"$LMI_WINESERVER" -p </dev/null >/dev/null 2>&1
"$LMI_WINE" cmd /c exit </dev/null >/dev/null 2>&1
cd "$lmi_root"
ctest --test-dir "${LMI_TEST_BUILD_DIR:-build/x86_64}" --output-on-failure --timeout 900 "$@"
