#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs to build and test the installer: Debian packages,
# deb-src entries, the third-party libraries for both targets (cached outside the work tree) and
# the project's Wine prefix. Each step checks whether its result is already there, so a second
# run only verifies.
#
#   scripts/setup.sh [--no-wine]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  cmake ninja-build make pkg-config dpkg-dev
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk
  gcab zip cabextract aria2 python3 openssl googletest locales
)

step() { printf '== %s\n' "$*"; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    step "Debian packages: all ${#packages[@]} installed"
    return
  fi
  step "Debian packages: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source needs deb-src twins of the machine's own Debian sources.
enable_sources() {
  local src=/etc/apt/sources.list.d/lminstaller-src.sources
  if [ -f "$src" ]; then
    step "deb-src: enabled"
    return
  fi
  step "deb-src: adding $src"
  local from
  from=$(ls /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [ -n "$from" ]; then
    sed -e 's/^Types:.*/Types: deb-src/' "$from" > "$src"
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "${src%.sources}.list"
    src=${src%.sources}.list
  fi
  apt-get update -qq
}

# Wine takes the code page from LC_ALL, but decodes command lines and file names with the glibc
# locale: without a generated zh_CN.UTF-8, Chinese arguments reach the program garbled.
generate_locale() {
  if locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    step "locale zh_CN.UTF-8: present"
    return
  fi
  step "locale zh_CN.UTF-8: generating"
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
}

main() {
  if lmi_can_run_32bit; then
    step "32-bit code: runs on this machine; the tests use the x86_64 twin, so nothing 32-bit is installed"
  else
    step "32-bit code: cannot run on this machine; nothing 32-bit is installed"
  fi
  install_packages
  generate_locale
  enable_sources
  for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
    "$here/build-deps.sh" "$triple"
  done
  if [ "${1:-}" != "--no-wine" ]; then
    "$here/wine-prefix.sh"
  fi
}

main "$@"
