#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and desktop
# tests, then the whole suite again under ASan and UBSan (scripts/sanitize.sh),
# then the Debian package installed and run as a user would (scripts/package-test.sh).
#
#   scripts/test.sh [--quick]     --quick: only the first step
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j2 --timeout 300)
[ "${1:-}" = --quick ] && exit 0
scripts/sanitize.sh
scripts/package-test.sh
