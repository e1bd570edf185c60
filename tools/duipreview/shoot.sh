#!/usr/bin/env bash
# Screenshots of the real window in every scene, as the virtual display shows it.
#   tools/duipreview/shoot.sh <build folder> <output folder>
# Uses the project's Wine set-up (scripts/wine-run) and the display in DISPLAY (or starts one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
. "$root/scripts/virtual-display.sh"
trap lmi_stop_display EXIT
lmi_start_display
tool="$build/tools/duipreview/duipreview.exe"
for scene in $("$root/scripts/wine-run" "$tool" 2>/dev/null | awk '{print $1}'); do
  log=$(mktemp)
  "$root/scripts/wine-run" "$tool" "$scene" 5 >"$log" 2>/dev/null &
  for _ in $(seq 100); do grep -q '^window' "$log" && break; sleep 0.1; done
  sleep 1
  read -r _ x y w h < <(grep '^window' "$log")
  import -window root -display "$DISPLAY" -crop "${w}x${h}+${x}+${y}" +repage "$out/$scene.png"
  echo "$out/$scene.png"
  wait
  rm -f "$log"
done
