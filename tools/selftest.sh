#!/usr/bin/env bash
# Checks both tools with real runs: starts lmserve on a temporary folder, exercises every
# switch and endpoint with curl, packs a folder with lmpack and unpacks it with gcab, stops.
#   tools/selftest.sh          (exit status = number of failed checks)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lmserve="$here/lmserve/lmserve.py"
lmpack="$here/lmpack/lmpack.py"
work=$(mktemp -d)
state="$work/state"
root="$work/root"
sign_code_key='hvoq@tdwHVOQ-TDW'
failures=0
trap '"$lmserve" stop --state "$state" >/dev/null; rm -rf "$work"' EXIT

check() {  # check WHAT EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok    $1"
  else
    echo "FAIL  $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

req() { curl -sS --cacert "$state/ca.pem" "$@"; }
status_of() { req -o /dev/null -w '%{http_code}' "$@"; }
header_of() {  # header_of NAME curl-arguments...: the value of response header NAME
  local name=$1; shift
  req -o /dev/null -D - "$@" | tr -d '\r' | sed -n "s/^$name: //Ip"
}
set_faults() { printf '%s' "$1" > "$state/faults.json"; }
server_state() {  # "running" or "gone"; a zombie waiting for its reaper counts as gone
  grep -qs lmserve "/proc/$1/cmdline" && echo running || echo gone
}
log_count() { grep -c "\"path\": \"$1\"" "$state/requests.log"; }
json_field() { python3 -c "import json,sys; d = json.load(sys.stdin); print($1)"; }  # EXPR on d

# --- start ---
mkdir -p "$root/pkg/sub"
head -c 3000000 /dev/urandom > "$root/pkg/big.bin"
head -c 40000 /dev/urandom > "$root/pkg/small.bin"
echo hello > "$root/pkg/sub/hello.txt"
ln -s /etc/passwd "$root/pkg/escape"
"$lmserve" start --state "$state" --root "$root" || exit 1
url=$(cat "$state/url")
check "state files" "ca.pem pid port url" "$(cd "$state" && echo ca.pem pid port url)"
check "url matches port" "https://127.0.0.1:$(cat "$state/port")" "$url"

# --- files ---
req -o "$work/got.bin" "$url/pkg/big.bin"
check "GET a file" "same" "$(cmp -s "$work/got.bin" "$root/pkg/big.bin" && echo same)"
check "HEAD length" "3000000" "$(header_of Content-Length -I "$url/pkg/big.bin")"
check "host name localhost" "200" "$(status_of "https://localhost:$(cat "$state/port")/pkg/sub/hello.txt")"
check "missing file" "404" "$(status_of "$url/pkg/none")"
check "folder" "404" "$(status_of "$url/pkg/sub")"
check "dot-dot" "400" "$(status_of --path-as-is "$url/pkg/../../etc/passwd")"
check "encoded dot-dot" "400" "$(status_of "$url/pkg/%2e%2e/%2e%2e/etc/passwd")"
check "symlink escape" "404" "$(status_of "$url/pkg/escape")"
check "keep-alive" "1" "$(req -v "$url/pkg/sub/hello.txt" "$url/pkg/sub/hello.txt" 2>&1 \
  | grep -c 'Re-using existing connection')"

# --- echo and request log ---
printf 'a\0b\0\0c' > "$work/post.bin"
echo_reply=$(req --data-binary @"$work/post.bin" -H 'X-Mixed-Case: v 1' "$url/_echo/x?q=1")
check "echo body" "YQBiAABj 6" "$(json_field 'd["body_base64"], d["body_length"]' <<<"$echo_reply")"
check "echo header order" "['X-Mixed-Case', 'v 1']" "$(json_field 'd["headers"][3]' <<<"$echo_reply")"
check "echo query" "q=1" "$(json_field 'd["query"]' <<<"$echo_reply")"
check "request log line" "POST 6 200" "$(grep '"/_echo/x"' "$state/requests.log" \
  | json_field 'd["method"], d["body_length"], d["status"]')"

# --- fault switches ---
set_faults '{"/pkg/sub/hello.txt": {"status": 503}}'
check "status" "503" "$(status_of "$url/pkg/sub/hello.txt")"
check "status on HEAD" "503" "$(status_of -I "$url/pkg/sub/hello.txt")"

set_faults '{"/pkg/moved": {"redirect": "/pkg/sub/hello.txt"}}'
check "redirect" "302 /pkg/sub/hello.txt" "$(req -o /dev/null -w '%{http_code} %{redirect_url}' "$url/pkg/moved" | sed "s|$url||")"
check "redirect followed" "hello" "$(req -L "$url/pkg/moved")"

set_faults '{"/pkg/big.bin": {"no_length": true}}'
check "no_length headers" "close" "$(header_of Connection "$url/pkg/big.bin")$(header_of Content-Length "$url/pkg/big.bin")"
check "no_length body whole" "3000000 0" "$(req -o /dev/null -w '%{size_download}' "$url/pkg/big.bin"; echo " $?")"
check "no_length HEAD" "" "$(header_of Content-Length -I "$url/pkg/big.bin")"

set_faults '{"/pkg/big.bin": {"cut": true, "times": 2}}'
check "HEAD ignores cut" "3000000" "$(header_of Content-Length -I "$url/pkg/big.bin")"
check "cut (curl 18)" "1500000 18" "$(req -o /dev/null -w '%{size_download}' "$url/pkg/big.bin" 2>/dev/null; echo " $?")"
req -o /dev/null "$url/pkg/big.bin" 2>/dev/null
check "times: served after 2" "200" "$(status_of "$url/pkg/big.bin")"

set_faults '{"/pkg/small.bin": {"slow_ms": 300}}'
elapsed=$(req -o /dev/null -w '%{time_total}' "$url/pkg/small.bin")
check "slow_ms (3 chunks, >= 0.6 s)" "slow" "$(python3 -c "print('slow' if $elapsed >= 0.6 else $elapsed)")"

set_faults '{"/pkg/small.bin": {"reset": true, "times": 1}}'
req -o /dev/null "$url/pkg/small.bin" 2>"$work/reset.err"
check "reset (curl 56)" "56" "$?"
check "reset logged" "None" "$(tail -n1 "$state/requests.log" | json_field 'd["status"]')"
check "after reset" "200" "$(status_of "$url/pkg/small.bin")"

set_faults '{"/pkg/text": {"body": "plain words", "status": 201}, "/pkg/json": {"json": {"k": [1]}}}'
check "body" "201 plain words" "$(req -o "$work/text" -w '%{http_code} ' "$url/pkg/text"; cat "$work/text")"
check "json" '{"k": [1]}' "$(req "$url/pkg/json")"

set_faults '{not json'
check "malformed faults file ignored" "200" "$(status_of "$url/pkg/sub/hello.txt")"
check "malformed faults file logged" "1" "$(grep -c 'ignoring .*faults.json' "$state/server.log")"
rm "$state/faults.json"

# --- API ---
check "hosts" "$url" "$(req "$url/api/hosts" | json_field 'd["data"][0]')"
set_faults '{"/api/hosts": {"json": {"code": 0, "data": ["https://other"]}}}'
check "hosts override" "https://other" "$(req "$url/api/hosts" | json_field 'd["data"][0]')"

key_hex=$(printf '%s' "$sign_code_key" | od -An -tx1 | tr -d ' \n')
fetch_sign_code() {  # sets key_id and secret from a fresh J-X-Code
  local plain
  plain=$(header_of J-X-Code "$url/api/code/base" | openssl enc -d -aes-128-ecb -K "$key_hex" -a -A)
  key_id=${plain%%:*}
  secret=${plain#*:}
}
signed_get() {  # signed_get PATH [curl arguments]: a signed call, as the installer makes it
  local path=$1; shift
  local signature
  signature=$key_id$(printf 'GET\n%s\n\nj-x-apiv:1\nj-x-appv:8.0.3.2505141\nj-x-request-id:r1\nj-x-timestamp:1747224000\n%s\n' \
    "$path" "$secret" | openssl dgst -md5 -binary | base64)
  req -H 'j-x-appv: 8.0.3.2505141' -H 'j-x-apiv: 1' -H 'j-x-timestamp: 1747224000' \
    -H 'j-x-request-id: r1' -H "j-signature: $signature" "$@" "$url$path"
}
latest=/api/cc/app/latest/client/pc
fetch_sign_code
check "sign code" "10 32" "${#key_id} ${#secret}"
check "signed call" "0 80003 $url/packages/lumora/8.0.3/setup.exe" \
  "$(signed_get "$latest" | json_field 'd["code"], d["data"]["versionCode"], d["data"]["url"]')"
check "signed call with query" "200" "$(signed_get "/api/cc/app/latest/client/xp?channel=1" -o /dev/null -w '%{http_code}')"
secret_kept=$secret; secret=wrong
check "wrong signature" "400 400999" "$(signed_get "$latest" -o /dev/null -w '%{http_code} ' -D "$work/h"; tr -d '\r' <"$work/h" | sed -n 's/^Bad-Request-Code: //p')"
check "refusal logged" "1" "$(grep -c 'string to sign: "GET\\n/api/cc/app/latest/client/pc\\n\\n' "$state/server.log")"
secret=$secret_kept
check "missing header" "400 " "$(req -o /dev/null -w '%{http_code} ' -D "$work/h" "$url$latest"; tr -d '\r' <"$work/h" | sed -n 's/^Bad-Request-Code: //p')"

set_faults '{"/api/cc/app/latest/client/pc": {"forget_keys": true, "times": 1}}'
check "forget_keys" "400" "$(signed_get "$latest" -o /dev/null -w '%{http_code}')"
fetch_sign_code
check "new sign code after forget_keys" "200" "$(signed_get "$latest" -o /dev/null -w '%{http_code}')"

set_faults '{"/api/cc/app/latest/client/pc": {"data": {"forceUpdate": "yes", "url": "<server url>/x"}, "data_drop": ["description"], "envelope_code": 1}}'
check "data, data_drop, envelope_code" "1 yes $url/x False" "$(signed_get "$latest" \
  | json_field 'd["code"], d["data"]["forceUpdate"], d["data"]["url"], "description" in d["data"]')"
set_faults '{"/api/cc/app/latest/client/pc": {"drop_data": true}}'
check "drop_data" "False" "$(signed_get "$latest" | json_field '"data" in d')"
set_faults '{"/api/cc/app/latest/client/pc": {"status": 500, "times": 1}}'
check "API status" "500 200" "$(signed_get "$latest" -o /dev/null -w '%{http_code} '; signed_get "$latest" -o /dev/null -w '%{http_code}')"
rm "$state/faults.json"

check "requests counted" "2" "$(log_count /api/hosts)"

# --- restart, stop ---
old_pid=$(cat "$state/pid")
"$lmserve" start --state "$state" --root "$root" --port "$(cat "$state/port")" >/dev/null
check "restart stops the old server" "gone" "$(server_state "$old_pid")"
check "restart on the same port" "200" "$(status_of "$url/pkg/sub/hello.txt")"
"$lmserve" start --state "$state" --root "$work/none" 2>/dev/null
check "bad root refused" "1" "$?"
new_pid=$(cat "$state/pid")
"$lmserve" stop --state "$state" >/dev/null
check "stop" "gone" "$(server_state "$new_pid")"

# --- lmpack ---
mkdir -p "$work/src/bin/中文"
head -c 500000 /dev/urandom > "$work/src/bin/x.dll"
echo 你好 > "$work/src/bin/中文/说明.txt"
"$lmpack" "$work/src" "$work/out" >/dev/null
check "file list" "bin/x.dll,500000,$(stat -c %Y "$work/src/bin/x.dll")|bin/中文/说明.txt,7,$(stat -c %Y "$work/src/bin/中文/说明.txt")|" \
  "$(iconv -f cp936 -t utf-8 "$work/out/filelist.lst" | tr '\r\n' '~|' | sed 's/~|/|/g')"
check "cabinet holds the bare name" "x.dll" "$(gcab -t "$work/out/bin/x.dll.cab")"
mkdir "$work/unpacked" && (cd "$work/unpacked" && gcab -x "$work/out/bin/x.dll.cab")
check "cabinet restores the bytes" "same" "$(cmp -s "$work/unpacked/x.dll" "$work/src/bin/x.dll" && echo same)"
echo > "$work/src/a,b"
"$lmpack" "$work/src" "$work/out2" 2>/dev/null
check "comma refused, nothing written" "1 absent" "$? $([[ -e $work/out2 ]] || echo absent)"

echo "$failures failed"
exit "$failures"
