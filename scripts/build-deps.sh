#!/usr/bin/env bash
# Builds the third-party libraries of one target from Debian's source packages, static, into
# $LMI_DEPS_DIR/<triple>/<hash of this script>. A finished prefix carries a .complete stamp and is
# reused as it is; change this script and the next run builds a fresh prefix beside it.
#
#   scripts/build-deps.sh x86_64-w64-mingw32|i686-w64-mingw32
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"

triple=${1:?target triple}
case "$triple" in
  x86_64-w64-mingw32) openssl_target=mingw64 openssl_asm=() ;;
  # Debian's position-independent x86 assembly cannot be linked into a PE32 image.
  i686-w64-mingw32)   openssl_target=mingw openssl_asm=(no-asm) ;;
  *) echo "unknown target $triple" >&2; exit 2 ;;
esac
prefix=$(lmi_deps_prefix "$triple")
if [ -f "$prefix/.complete" ]; then
  echo "== libraries for $triple: cached in $prefix"
  exit 0
fi

jobs=$(nproc)
work=$LMI_CACHE/work/$triple
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work" "$LMI_SRC_DIR"
export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib
toolchain=$lmi_root/cmake/toolchain-$triple.cmake
log=$work/build.log
echo "== libraries for $triple: building into $prefix (log: $log)"

# Unpacked source tree of a Debian source package, fetched once for both targets. The mirror
# does not always carry the newest security upload's sources, so older versions are tried next.
source_of() {
  local pkg=$1 dir version
  dir=$(find "$LMI_SRC_DIR" -maxdepth 1 -type d -name "$2" | head -n 1)
  if [ -z "$dir" ]; then
    for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u -r -V); do
      (cd "$LMI_SRC_DIR" && apt-get source -qq "$pkg=$version" >>"$log" 2>&1) && break
    done
    dir=$(find "$LMI_SRC_DIR" -maxdepth 1 -type d -name "$2" | head -n 1)
  fi
  [ -n "$dir" ] || { echo "source package $pkg not found" >&2; exit 1; }
  echo "$dir"
}

run() { "$@" >>"$log" 2>&1 || { echo "failed: $* (see $log)" >&2; tail -c 3000 "$log" >&2; exit 1; }; }

cmake_lib() {
  local src=$1; shift
  local build=$work/$(basename "$src")
  run cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$build" -j "$jobs"
  run cmake --install "$build"
}

build_openssl() {
  local src build=$work/openssl
  src=$(source_of openssl 'openssl-3*')
  echo "   openssl ($(basename "$src"))"
  mkdir -p "$build"
  (cd "$build" && run env -u AR -u RANLIB -u CXX CC=gcc "$src/Configure" "$openssl_target" --cross-compile-prefix="$triple-" \
      no-shared no-tests "${openssl_asm[@]}" --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl")
  run make -C "$build" -j "$jobs" build_libs
  run make -C "$build" install_dev
}

build_curl() {
  local src build=$work/curl
  src=$(source_of curl 'curl-7*')
  echo "   curl ($(basename "$src"))"
  mkdir -p "$build"
  (cd "$build" && run env LIBS="-lws2_32 -lgdi32 -lcrypt32 -lbcrypt" "$src/configure" --host="$triple" \
      --prefix="$prefix" --with-openssl="$prefix" --with-zlib="/usr/$triple" \
      --disable-shared --enable-static --disable-manual --disable-ldap --disable-ldaps \
      --without-libpsl --without-zstd --without-brotli --without-nghttp2 --without-libidn2 \
      --without-libssh2 --without-librtmp --disable-dict --disable-file --disable-ftp \
      --disable-gopher --disable-imap --disable-mqtt --disable-pop3 --disable-rtsp --disable-smb \
      --disable-smtp --disable-telnet --disable-tftp)
  run make -C "$build/lib" -j "$jobs"
  run make -C "$build/lib" install
  run make -C "$build/include" install
}

build_minizip() {
  local src build=$work/minizip
  src=$(source_of minizip 'minizip-*')
  echo "   minizip ($(basename "$src"))"
  mkdir -p "$build" "$prefix/include/minizip" "$prefix/lib"
  # Upstream unzip.c switches decryption off unconditionally; traditional zip passwords are
  # part of what the installer reads, so build from a copy without that switch.
  perl -0pe 's/#ifndef NOUNCRYPT\n\s*#define NOUNCRYPT\n#endif\n//' "$src/unzip.c" >"$build/unzip.c"
  ! grep -q '#define NOUNCRYPT' "$build/unzip.c" || { echo "minizip: cannot enable decryption" >&2; exit 1; }
  cp "$src/ioapi.c" "$src/zip.c" "$src"/*.h "$build/"
  for f in ioapi unzip zip; do
    run "$CC" -O2 -c "$build/$f.c" -o "$build/$f.o"
    cp "$src/$f.h" "$prefix/include/minizip/"
  done
  run "$AR" rcs "$prefix/lib/libminizip.a" "$build"/ioapi.o "$build"/unzip.o "$build"/zip.o
  cp "$src/crypt.h" "$prefix/include/minizip/"
}

build_jsoncpp() {
  local src
  src=$(source_of libjsoncpp 'libjsoncpp-*')
  echo "   jsoncpp ($(basename "$src"))"
  cmake_lib "$src" -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
      -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF
}

build_pugixml() {
  local src
  src=$(source_of pugixml 'pugixml-*')
  echo "   pugixml ($(basename "$src"))"
  cmake_lib "$src" -DPUGIXML_BUILD_TESTS=OFF
}

build_googletest() {
  echo "   googletest (/usr/src/googletest)"
  cmake_lib /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON
}

build_openssl
build_curl
build_minizip
build_jsoncpp
build_pugixml
[ "$triple" = x86_64-w64-mingw32 ] && build_googletest
rm -rf "$work"
touch "$prefix/.complete"
echo "== libraries for $triple: done"
