#!/usr/bin/env bash
# Cross-builds libcrypto, TinyXML, libpng and libjpeg for 32-bit Windows, once,
# into the cache. Sources come from Debian's source packages (sources.sh).
source "$(dirname "$0")/common.sh"
bash "$(dirname "$0")/sources.sh"

BUILD="$TQ_CACHE/build"
JOBS=$(nproc)
mkdir -p "$TQ_DEPS/lib" "$TQ_DEPS/include" "$BUILD"
TOOLCHAIN="$TQ_ROOT/cmake/mingw-i686.cmake"

src_dir() { compgen -G "$TQ_SRC/$1" | head -1; }

if [ ! -f "$TQ_DEPS/lib/libcrypto.a" ]; then
  step "building libcrypto (OpenSSL 3.0) for 32-bit Windows"
  rm -rf "$BUILD/openssl" && cp -a "$(src_dir 'openssl-3.0*/')" "$BUILD/openssl"
  (
    cd "$BUILD/openssl"
    # Debian's pic patch makes the x86 assembly ELF-only.
    if [ -f debian/patches/pic.patch ]; then patch -R -p1 -s <debian/patches/pic.patch; fi
    # Small code in sections of their own, so that the product's link can drop
    # what it never calls.
    ./Configure mingw --cross-compile-prefix=i686-w64-mingw32- CC=gcc-win32 -Os -ffunction-sections -fdata-sections \
      -D_WIN32_WINNT=0x0501 \
      no-shared no-dso no-engine no-module no-tests no-sock no-ui-console no-autoload-config no-err no-comp \
      no-async no-legacy no-aria no-bf no-blake2 no-camellia no-cast no-chacha no-cmac no-cmp no-cms no-ct no-dh \
      no-dsa no-ec2m no-idea no-md4 no-mdc2 no-ocb no-ocsp no-poly1305 no-scrypt no-seed no-siphash no-siv \
      no-srp no-ts no-whirlpool no-rfc3779 >configure.log 2>&1
    make -j"$JOBS" build_generated >make.log 2>&1
    make -j"$JOBS" libcrypto.a >>make.log 2>&1
  ) || { tail -20 "$BUILD/openssl/make.log" 2>/dev/null; fail "building libcrypto"; }
  rm -rf "$TQ_DEPS/include/openssl"
  cp -a "$BUILD/openssl/include/openssl" "$TQ_DEPS/include/"
  cp "$BUILD/openssl/libcrypto.a" "$TQ_DEPS/lib/"
fi

if [ ! -f "$TQ_DEPS/lib/libtinyxml.a" ]; then
  step "building TinyXML for 32-bit Windows"
  s=$(src_dir 'tinyxml-2.6*/')
  rm -rf "$BUILD/tinyxml" && mkdir -p "$BUILD/tinyxml"
  (
    cd "$BUILD/tinyxml"
    for f in tinyxml tinyxmlparser tinyxmlerror tinystr; do
      i686-w64-mingw32-g++-win32 -Os -ffunction-sections -fdata-sections -c "$s/$f.cpp" -o "$f.o"
    done
    i686-w64-mingw32-ar rcs libtinyxml.a ./*.o
  ) || fail "building TinyXML"
  mkdir -p "$TQ_DEPS/include/tinyxml"
  cp "$s/tinyxml.h" "$s/tinystr.h" "$TQ_DEPS/include/tinyxml/"
  cp "$BUILD/tinyxml/libtinyxml.a" "$TQ_DEPS/lib/"
fi

cmake_dep() { # name source-glob extra-args...
  local name=$1 glob=$2; shift 2
  step "building $name for 32-bit Windows"
  rm -rf "$BUILD/$name"
  cmake -S "$(src_dir "$glob")" -B "$BUILD/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-Os -DNDEBUG -ffunction-sections -fdata-sections" \
    -DCMAKE_INSTALL_PREFIX="$TQ_DEPS" "$@" >"$BUILD/$name.log" 2>&1 &&
  cmake --build "$BUILD/$name" -j"$JOBS" >>"$BUILD/$name.log" 2>&1 &&
  cmake --install "$BUILD/$name" >>"$BUILD/$name.log" 2>&1 || { tail -20 "$BUILD/$name.log"; fail "building $name"; }
}

if [ ! -f "$TQ_DEPS/lib/libpng16.a" ] && [ ! -f "$TQ_DEPS/lib/libpng.a" ]; then
  cmake_dep libpng 'libpng1.6-1.6*/' -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/i686-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include
fi

if [ ! -f "$TQ_DEPS/lib/libjpeg.a" ]; then
  cmake_dep libjpeg 'libjpeg-turbo-*/' -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
fi
step "libraries ready in $TQ_DEPS"
