#!/usr/bin/env bash
# Times `plugscope --dump` against `lsusb -t` on the same large generated
# machine (4 Type-C ports, 64 USB devices, 20 block devices): the tree is
# bind-mounted over /sys in a private mount namespace, so both programs read
# it exactly where they read a live machine. Needs root (unshare -m, mount)
# and hyperfine; builds nothing.
#
# Then times the same commands again in interleaved rounds (bench-paired.py).
#
#   scripts/bench-dump.sh [hyperfine options...]
# Environment: BUILD_DIR (default build), RESULTS (markdown tables to write),
# PAIRED_ROUNDS (default 300), BEFORE (another plugscope binary, e.g. an older
# build, timed in the same runs as a third command).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${BUILD_DIR:-build}/plugscope")
[ -x "$bin" ] || { echo "bench-dump: build $bin first" >&2; exit 1; }
command -v hyperfine >/dev/null && command -v lsusb >/dev/null ||
  { echo "bench-dump: needs hyperfine and usbutils (scripts/deps.sh --tests)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 tests/data/make-machines.py --large "$tmp/large"
results=${RESULTS:-$tmp/results.md}
export paired=$PWD/scripts/bench-paired.py
before=
if [ -n "${BEFORE:-}" ]; then
  before=$(realpath "$BEFORE")
  [ -x "$before" ] || { echo "bench-dump: $BEFORE is not a program" >&2; exit 1; }
fi

# Inside the namespace: /sys is the generated tree, nothing else changes.
# No display: the dump reads no screens, as in a terminal without X.
unshare --mount --propagation private -- env -u DISPLAY -u WAYLAND_DISPLAY -u PLUGSCOPE_ROOT \
  bash -euo pipefail -c '
    mount --bind "$1/sys" /sys
    # head closes the pipe early: a writer may die of SIGPIPE, which is no failure.
    echo "plugscope --dump:"; "$2" --dump | head -4 || true
    echo "lsusb -t (first lines):"; lsusb -t | head -4 || true
    commands=("$2 --dump" "lsusb -t")
    before=$3
    shift 4
    [ -z "$before" ] || commands+=("$before --dump")
    hyperfine -N --warmup 20 --min-runs 300 --export-markdown "$0" "$@" "${commands[@]}"
    # The same commands in interleaved rounds (a shared machine'"'"'s load hits
    # them alike): medians and the median ratio of each round.
    echo >>"$0"
    "$paired" "${PAIRED_ROUNDS:-300}" "${commands[@]}" >>"$0"
  ' "$results" "$tmp/large" "$bin" "$before" -- "$@"
[ -n "${RESULTS:-}" ] || cat "$results"
