#!/usr/bin/env bash
# make demo: the installer's main job against the local server. With a display of your own you
# click through the window; without one a virtual display is started and the window driven.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
. "$here/virtual-display.sh"
lmi_wine_env

drive=
if [ -z "${DISPLAY:-}" ]; then
  drive=--drive
  lmi_start_display
fi
cleanup() {
  "$LMI_WINESERVER" -k >/dev/null 2>&1
  lmi_stop_display
}
trap cleanup EXIT
"$LMI_WINESERVER" -p </dev/null >/dev/null 2>&1
python3 "$here/demo.py" $drive
