#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole test suite there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
dir=${SANITIZE_BUILD_DIR:-build-asan}
BUILD_DIR=$dir scripts/build.sh -DPLUGSCOPE_SANITIZE=ON -DPLUGSCOPE_BENCH=OFF
# Reports inside system libraries that are no faults (tests/support/asan.supp:
# a legal strndup in libxkbcommon-x11 that strict_string_checks flags).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/tests/support/asan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside system libraries (fontconfig, D-Bus, Mesa) are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0}
cd "$dir"
ctest --output-on-failure -j2 --timeout 600
