#!/usr/bin/env bash
# Benchmarks of the downloader and the install engine against native tools on the same machine
# in the same run: curl for downloads; curl, cabextract and mv for an installation; and, for a
# classroom, installing from a layout against installing over an emulated thin link; one PC over
# long links against aria2c. The page turn's frame time is measured in the real window at 100 %
# and 150 %.
#   bench/run-bench.sh [download|install|link|layout|turn|all]     (after make test or make demo has built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/env.sh"
lmi_wine_env
work=$lmi_root/build/bench
exe=$lmi_root/build/x86_64/bench
what=${1:-all}

. "$lmi_root/scripts/virtual-display.sh"

now() { date +%s.%N; }
value() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
fetch() { curl -sf --cacert "$ca" -o "$2" "$url$1"; }

# The page turn draws in a window: the only benchmark that needs a display and no server.
bench_turn() {
  lmi_start_display
  "$LMI_WINE" "$exe/bench_turn3d.exe" 10 | while read -r line; do
    echo "page turn, window of the layout's size: $(value scale "$line") %: $(value ms_per_frame "$line") ms per frame ($(value frame "$line") pixels; a frame is due every 20 ms)"
  done
}

if [[ $what == turn ]]; then
  "$LMI_WINESERVER" -p </dev/null >/dev/null 2>&1 || true  # one may run already
  trap '"$LMI_WINESERVER" -k 2>/dev/null; lmi_stop_display' EXIT
  bench_turn
  exit 0
fi

python3 "$here/make_data.py" "$work/www"
python3 "$lmi_root/tools/lmserve/lmserve.py" start --state "$work/lmserve" --root "$work/www" >/dev/null
"$LMI_WINESERVER" -p </dev/null >/dev/null 2>&1 || true  # one may run already
trap 'python3 "$lmi_root/tools/lmserve/lmserve.py" stop --state "$work/lmserve"; "$LMI_WINESERVER" -k 2>/dev/null; lmi_stop_display' EXIT
url=$(cat "$work/lmserve/url")
ca=$work/lmserve/ca.pem

bench_download() {
  rm -rf "$work/dl-ours" "$work/dl-curl" && mkdir -p "$work/dl-ours" "$work/dl-curl"
  local ours start big small
  ours=$("$LMI_WINE" "$exe/bench_download.exe" "$url" "Z:$ca" "Z:$work/dl-ours" 300)
  start=$(now); fetch /bench/big.bin "$work/dl-curl/big.bin"; big=$(python3 -c "print($(now) - $start)")
  start=$(now)
  for i in $(seq -f %03g 0 299); do fetch "/bench/small/$i.bin" "$work/dl-curl/$i.bin"; done
  small=$(python3 -c "print($(now) - $start)")
  cmp -s "$work/dl-ours/big.bin" "$work/www/bench/big.bin" || { echo "download differs" >&2; exit 1; }

  local ourBig ourSmall
  ourBig=$(value big_seconds "$ours"); ourSmall=$(value small_seconds "$ours")
  echo "download, 200 MB file: CHttpDownFile $ourBig s ($(python3 -c "print(f'{200 / $ourBig:.0f}')") MB/s), curl $(printf %.3f "$big") s ($(python3 -c "print(f'{200 / $big:.0f}')") MB/s), ratio $(ratio "$ourBig" "$big")"
  local bare
  bare=$(value bare_seconds "$ours")
  echo "download, 200 MB file: bare libcurl in the same Wine process $bare s; CHttpDownFile/bare ratio $(ratio "$ourBig" "$bare")"
  echo "download, 300 x 100 KB:  CHttpDownFile $ourSmall s, curl (a process per file) $(printf %.3f "$small") s, ratio $(ratio "$ourSmall" "$small")"
  echo "download, peak working set of the downloader: $(value peak_working_set_mib "$ours") MiB"
}

bench_install() {
  rm -rf "$work/inst-ours" "$work/inst-base" && mkdir -p "$work/inst-ours" "$work/inst-base/.tmp"
  local ours start base
  ours=$("$LMI_WINE" "$exe/bench_install.exe" "$url/pkg/bench" "Z:$ca" "Z:$work/inst-ours")
  start=$(now)
  fetch /pkg/bench/filelist.lst "$work/inst-base/.tmp/filelist.lst"
  while IFS=, read -r name _; do
    local tmp=$work/inst-base/.tmp/$name
    mkdir -p "$(dirname "$tmp")" "$(dirname "$work/inst-base/$name")"
    fetch "/pkg/bench/$name.cab" "$tmp.cab"
    cabextract -q -d "$(dirname "$tmp")" "$tmp.cab"
    mv "$tmp" "$work/inst-base/$name"
  done < <(tr -d '\r' <"$work/inst-base/.tmp/filelist.lst")
  base=$(python3 -c "print($(now) - $start)")
  diff -rq -x .tmp "$work/inst-ours/Lumora" "$work/inst-base" >/dev/null || { echo "installations differ" >&2; exit 1; }

  local seconds pauses
  seconds=$(value install_seconds "$ours"); pauses=$(value pause_seconds "$ours")
  echo "install, $(value files "$ours") files, 150 MB: engine $seconds s (of it fixed pauses $pauses s), curl+cabextract+mv $(printf %.3f "$base") s"
  echo "install, ratio engine/baseline $(ratio "$seconds" "$base"); without the fixed pauses $(ratio "($seconds - $pauses)" "$base")"
  echo "install, peak working set of the engine: $(value peak_working_set_mib "$ours") MiB"

  # The same package again over the installed one: every file is replaced through the
  # transaction (old file to backup, new file into place, journal flushed at each step).
  local over moves movesOver
  over=$("$LMI_WINE" "$exe/bench_install.exe" "$url/pkg/bench" "Z:$ca" "Z:$work/inst-ours")
  moves=$(value move_seconds "$ours"); movesOver=$(value move_seconds "$over")
  echo "install over the previous version: engine $(value install_seconds "$over") s, ratio to a fresh installation $(ratio "$(value install_seconds "$over")" "$seconds")"
  echo "install, move phase: fresh $moves s, over the previous version $movesOver s (of them 10 ms per file of fixed pause)"
}

# Starts tools/lmlink in front of lmserve (one-way delay $1 ms, 100 Mbit/s each direction) with
# its state in $2; sets linkPid and linkUrl.
start_link() {
  rm -rf "$2"
  python3 "$lmi_root/tools/lmlink/lmlink.py" --to "127.0.0.1:$(cat "$work/lmserve/port")" --state "$2" \
    --delay-ms "$1" --rate-mbit 100 &
  linkPid=$!
  for _ in $(seq 50); do [[ -s $2/port ]] && break; sleep 0.1; done
  linkUrl=https://127.0.0.1:$(cat "$2/port")
}

# One PC over a long link: the engine against aria2c with 8 connections plus cabextract, and
# against the wire's floor, each with the engine's fixed pauses added, at 20 and 100 ms.
bench_link() {
  local delay
  for delay in 20 100; do
    local link=$work/link-$delay
    start_link "$delay" "$link"
    rm -rf "$work/link-ours" "$work/link-aria" && mkdir -p "$work/link-ours" "$work/link-aria"
    local ours
    ours=$("$LMI_WINE" "$exe/bench_install.exe" "$linkUrl/pkg/bench" "Z:$ca" "Z:$work/link-ours")
    local list=$work/link-aria/urls start aria cabs
    tr -d '\r' <"$work/www/pkg/bench/filelist.lst" | while IFS=, read -r name _; do
      printf '%s/pkg/bench/%s.cab\n  out=%s.cab\n' "$linkUrl" "$name" "$name"
    done >"$list"
    start=$(now)
    aria2c -q -j 8 -x 1 --ca-certificate="$ca" --allow-overwrite=true --auto-file-renaming=false \
      -d "$work/link-aria/files" -i "$list"
    aria=$(python3 -c "print($(now) - $start)")
    start=$(now)
    (cd "$work/link-aria/files" && find . -name '*.cab' | while read -r cab; do
      cabextract -q -d "$(dirname "$cab")" "$cab" && rm "$cab"; done)
    cabs=$(python3 -c "print($(now) - $start)")
    local bytes
    bytes=$(find "$work/www/pkg/bench" -name '*.cab' -printf '%s\n' | awk '{s += $1} END {print s}')
    kill "$linkPid"
    diff -rq -x .tmp "$work/link-ours/Lumora" "$work/link-aria/files" >/dev/null || { echo "installations differ" >&2; exit 1; }

    local seconds pauses floor native
    seconds=$(value install_seconds "$ours"); pauses=$(value pause_seconds "$ours")
    floor=$(python3 -c "print(f'{$bytes * 8 / 100e6:.1f}')")
    native=$(python3 -c "print(f'{$aria + $cabs + $pauses:.1f}')")
    echo "link $delay ms each way, 100 Mbit/s, $(python3 -c "print(f'{$bytes / 1e6:.0f}')") MB of cabinets:" \
      "engine $seconds s; aria2c -j 8 $(printf %.1f "$aria") s + cabextract $(printf %.1f "$cabs") s + fixed pauses $pauses s = $native s;" \
      "ratio $(ratio "$seconds" "$native"); wire floor $floor s + pauses = $(python3 -c "print(f'{$floor + $pauses:.1f}')") s;" \
      "peak working set $(value peak_working_set_mib "$ours") MiB"
  done
}

# A classroom behind one thin link (tools/lmlink: 20 ms each way, 100 Mbit/s each direction):
# each PC installing over the link, against the layout made once over it and every PC then
# installing from the layout folder.
bench_layout() {
  local link=$work/lmlink
  rm -rf "$work/room-net" "$work/room-layout" "$work/room-local"
  mkdir -p "$work/room-net" "$work/room-local"
  start_link 20 "$link"
  linkBytes() { sleep 1; awk '{print $1 + $2}' "$link/bytes"; }

  local before net netBytes layout layoutBytes local localBytes
  before=$(linkBytes)
  net=$("$LMI_WINE" "$exe/bench_install.exe" "$linkUrl/pkg/bench" "Z:$ca" "Z:$work/room-net")
  netBytes=$(( $(linkBytes) - before )); before=$(linkBytes)
  layout=$("$LMI_WINE" "$exe/bench_install.exe" --layout "$linkUrl/pkg/bench" "Z:$ca" "Z:$work/room-layout")
  layoutBytes=$(( $(linkBytes) - before )); before=$(linkBytes)
  local=$("$LMI_WINE" "$exe/bench_install.exe" "$linkUrl/pkg/bench" "Z:$ca" "Z:$work/room-local" "Z:$work/room-layout")
  localBytes=$(( $(linkBytes) - before ))
  kill "$linkPid"
  diff -rq "$work/room-net/Lumora" "$work/room-local/Lumora" >/dev/null || { echo "installations differ" >&2; exit 1; }

  local netSeconds localSeconds mb
  netSeconds=$(value install_seconds "$net"); localSeconds=$(value install_seconds "$local")
  mb() { python3 -c "print(f'{$1 / 1e6:.1f}')"; }
  echo "room, each PC over the link (20 ms each way, 100 Mbit/s): $netSeconds s, $(mb "$netBytes") MB through the link"
  echo "room, the layout made once over the link: $(value layout_seconds "$layout") s, $(mb "$layoutBytes") MB through the link"
  echo "room, each PC from the layout: $localSeconds s, $localBytes bytes through the link; ratio link/layout $(ratio "$netSeconds" "$localSeconds")"
  echo "room of 40 PCs: $(mb $((40 * netBytes))) MB through the link each over it, $(mb "$layoutBytes") MB with a layout"
  echo "room, peak working set: engine over the link $(value peak_working_set_mib "$net") MiB, layout writer $(value peak_working_set_mib "$layout") MiB, engine from the layout $(value peak_working_set_mib "$local") MiB"
}

case "$what" in
  download) bench_download ;;
  install) bench_install ;;
  link) bench_link ;;
  layout) bench_layout ;;
  all) bench_download; bench_install; bench_link; bench_layout; bench_turn ;;
  *) echo "usage: $0 [download|install|link|layout|turn|all]" >&2; exit 2 ;;
esac
