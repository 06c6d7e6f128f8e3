#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR) with Ninja, two jobs.
# Everything it prints goes to standard error.
#
#   scripts/build.sh [CMAKE_ARGS...]             everything: the program, its module, tests, benchmarks
#   scripts/build.sh --program [CMAKE_ARGS...]   only the program and its module
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
targets=()
options=(-DPLUGSCOPE_TESTS=ON -DPLUGSCOPE_BENCH=ON)
if [ "${1:-}" = --program ]; then
  shift
  targets=(--target plugscope plugscope-gui)
  # A first configuration leaves the tests out (their packages may be
  # missing); one that has them keeps them.
  options=()
  [ -f "$dir/CMakeCache.txt" ] || options=(-DPLUGSCOPE_TESTS=OFF -DPLUGSCOPE_BENCH=OFF)
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" \
  "${options[@]}" "$@" >&2
cmake --build "$dir" -j2 "${targets[@]}" >&2
