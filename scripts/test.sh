#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and desktop
# tests, then the whole suite again under ASan and UBSan (scripts/sanitize.sh),
# then the Debian package installed and run as a user would (scripts/package-test.sh).
# The same in a Debian 13 root is scripts/trixie.sh, not yet part of this
# command: docs/robustness.md says what still fails there.
#
#   scripts/test.sh [--quick]     --quick: only the first step
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
scripts/build.sh
# The X servers the tests start (Xvfb, and Xwayland under mutter, sway or KWin)
# share /tmp/.X11-unix; Xwayland refuses one that is not sticky and writable by
# all, as a server started by another user may have left it.
if [ ! -d /tmp/.X11-unix ] || [ "$(stat -c %a /tmp/.X11-unix)" != 1777 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" mkdir -p /tmp/.X11-unix && "${sudo[@]}" chmod 1777 /tmp/.X11-unix
fi
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j2 --timeout 300)
[ "${1:-}" = --quick ] && exit 0
scripts/sanitize.sh
scripts/package-test.sh
