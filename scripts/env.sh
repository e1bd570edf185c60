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
  export LC_ALL=zh_CN.UTF-8
}
