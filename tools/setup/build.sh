# Configures and builds into $TQ_BUILD. Sourced after common.sh.
TQ_BUILD="${TQ_BUILD:-$TQ_ROOT/build}"
tq_build() {
  bash "$TQ_ROOT/tools/setup/packages.sh"
  bash "$TQ_ROOT/tools/setup/deps.sh"
  if [ ! -f "$TQ_BUILD/build.ninja" ]; then
    step "configuring in $TQ_BUILD"
    cmake -S "$TQ_ROOT" -B "$TQ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$TQ_ROOT/cmake/mingw-i686.cmake" -DTQ_DEPS="$TQ_DEPS" "$@" ||
      fail "configuring the build"
  elif [ $# -gt 0 ]; then
    cmake "$TQ_BUILD" "$@" >/dev/null || fail "configuring the build"
  fi
  step "building"
  cmake --build "$TQ_BUILD" -j"$(nproc)" || fail "building"
}
