# Shared locations of the set-up and test scripts; sourced, never run.
lmi_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LMI_CACHE=${LMI_CACHE:-/var/cache/lminstaller}
LMI_DEPS_DIR=${LMI_DEPS_DIR:-$LMI_CACHE/deps}
LMI_SRC_DIR=${LMI_SRC_DIR:-$LMI_CACHE/src}
LMI_WINEPREFIX=${LMI_WINEPREFIX:-$lmi_root/build/wineprefix}
LMI_WINE=${LMI_WINE:-/usr/lib/wine/wine64}
LMI_WINESERVER=${LMI_WINESERVER:-/usr/lib/wine/wineserver}

# The libraries of one target live in a folder named by the hash of their recipe, so a changed
# recipe builds afresh beside the old one and an unchanged one is reused.
lmi_recipe_hash() { sha256sum "$lmi_root/scripts/build-deps.sh" | cut -c1-12; }
lmi_deps_prefix() { printf '%s/%s/%s\n' "$LMI_DEPS_DIR" "$1" "$(lmi_recipe_hash)"; }

lmi_wine_env() {
  export WINEPREFIX=$LMI_WINEPREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  # LMI_EXTRA_DLL_OVERRIDES: a test's own load orders, added to ours.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${LMI_EXTRA_DLL_OVERRIDES:+;$LMI_EXTRA_DLL_OVERRIDES}"
  # LMI_LC_ALL: another system locale for one program (en_US.UTF-8 gives code page 1252).
  export LC_ALL=${LMI_LC_ALL:-zh_CN.UTF-8}
}

# Whether this machine's kernel runs 32-bit x86 code: some do, some do not. The probe is a
# static i386 Linux program of 96 bytes whose only act is exit(42).
lmi_can_run_32bit() {
  local probe status
  probe=$(mktemp)
  printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null
  status=$?
  rm -f "$probe"
  [ "$status" -eq 42 ]
}

# The one line that says which build the Wine tests run.
lmi_tested_build_line() {
  if lmi_can_run_32bit; then
    echo "== 32-bit code runs on this machine, but the tests still run the x86_64 twin under wine64: the i686 product's runs are not set up"
  else
    echo "== 32-bit code cannot run on this machine: the tests run the x86_64 twin under wine64, not the i686 product"
  fi
}
