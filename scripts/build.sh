#!/usr/bin/env bash
# The project's one entry point for building and testing.
#   scripts/build.sh demo     install what is missing, build the interpreter, run examples/demo.bas
#   scripts/build.sh test     install what is missing, build, run every test
#   scripts/build.sh build    install what is missing and build
#   scripts/build.sh install  build, then install the programs and manual pages
#   scripts/build.sh deps     only install the Debian packages the build needs
# Environment: BUILD_DIR (default build), BUILD_TYPE (default RelWithDebInfo),
# CMAKE_FLAGS (extra options for cmake), JOBS (default: the number of cores),
# PREFIX (default /usr/local) and DESTDIR (default none) for install.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The Debian packages the build and the tests need.
packages=(g++ libc6-dev make cmake pkg-config libtermkey-dev libvterm-dev libx86emu-dev libgtest-dev libgmock-dev libpng-dev)
# The speaker (SDL2 audio) and its tests, which measure WAV files with sox.
packages+=(libsdl2-dev sox)
# Also needed for the sanitizer and fuzzing runs (.ci/run).
if [ "${WITH_FUZZ:-0}" = 1 ]; then packages+=(clang libclang-rt-14-dev); fi

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then missing+=("$p"); fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

# The build; with target names, only those (and what they need).
build() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${CMAKE_FLAGS:-} >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$BUILD_DIR" -j "$JOBS" --target "$@"
  else
    cmake --build "$BUILD_DIR" -j "$JOBS"
  fi
}

case "${1:-build}" in
  deps) install_missing ;;
  build) install_missing; build ;;
  demo)
    install_missing; build zantic
    "$BUILD_DIR/zantic" examples/demo.bas
    ;;
  install)
    install_missing; build
    DESTDIR=${DESTDIR:-} cmake --install "$BUILD_DIR" --prefix "${PREFIX:-/usr/local}"
    ;;
  test)
    install_missing; build
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
    ;;
  *) echo "usage: scripts/build.sh demo|test|build|install|deps" >&2; exit 2 ;;
esac
