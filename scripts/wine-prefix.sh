#!/usr/bin/env bash
# Creates the project's Wine prefix once: no crash dialog, no Mono/Gecko prompts, no menu
# entries, and the Chinese UI faces mapped to Noto Sans CJK SC (Wine ships no YaHei).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
lmi_wine_env

stamp=$WINEPREFIX/.lmi-ready
if [ -f "$stamp" ]; then
  echo "== Wine prefix: $WINEPREFIX"
  exit 0
fi
echo "== Wine prefix: creating $WINEPREFIX"
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
"$LMI_WINE" wineboot --init >/dev/null 2>&1
"$LMI_WINESERVER" -w

reg() { "$LMI_WINE" reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
for face in 'Microsoft YaHei' '微软雅黑' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
  reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d 'Noto Sans CJK SC'
done
"$LMI_WINESERVER" -w
touch "$stamp"
