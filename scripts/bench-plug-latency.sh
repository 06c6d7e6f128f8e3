#!/usr/bin/env bash
# Time from a USB-C plug's uevent to the program's reaction, over many plugs:
# tools/plug-latency builds a notebook with one Type-C port in a umockdev
# testbed, starts the program on it in a throw-away X desktop
# (tests/support/desktop-session.sh) and plugs a partner in and out, timing
# each plug from the moment right before the "add" uevent (CLOCK_MONOTONIC)
# to the reaction. Prints each plug and min / median / p90 / max; for the tray
# program also the wake-ups, scans and CPU time of a storm of 500 change
# events within a second.
#
#   scripts/bench-plug-latency.sh [plugs]          (default 50)
# Environment: BUILD_DIR (default build). Builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
bin=$(realpath "$dir/plugscope")
tool=$(realpath "$dir/tools/plug-latency/plug-latency" 2>/dev/null || true)
[ -x "$bin" ] || { echo "bench-plug-latency: build $bin first" >&2; exit 1; }
[ -n "$tool" ] && [ -x "$tool" ] ||
  { echo "bench-plug-latency: build plug-latency first (needs libumockdev-dev)" >&2; exit 1; }
plugs=${1:-50}

measure() { # title, then plug-latency's options and the command
  local title=$1
  shift
  echo "== $title"
  tests/support/desktop-session.sh -- env LC_ALL= LC_MESSAGES= LANG=C.UTF-8 LANGUAGE=en \
    "$tool" --plugs "$plugs" "$@"
}

# One measure per reaction: a trace word of the program (PLUGSCOPE_TRACE) or
# the first line on its standard output.
measure "uevent to the card's first frame (tray program), then a storm of 500 changes" \
  --mark paint --storm 500 -- "$bin"
if env -u DISPLAY -u WAYLAND_DISPLAY timeout 5 "$bin" --help 2>/dev/null | grep -q -- --watch; then
  measure "uevent to the --watch line" --stdout -- "$bin" --watch
fi
