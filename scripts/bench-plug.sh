#!/usr/bin/env bash
# Plug-in to the card's first frame: runs `plugscope` on a captured machine
# whose root is switched from an empty port to a slow USB 2 stick (as the
# session tests do), and times from the switch to the first screenshot that
# shows any card pixel beside the port. ROUNDS plug-ins, each after a random
# pause so the switch falls anywhere in the program's 1-second refresh of a
# captured tree (a live machine reacts to udev at once instead). In sway the
# program's own Wayland requests are logged (WAYLAND_DEBUG, microsecond
# timestamps) as well: the switch to the commit of its first card buffer is
# timed from that log, without the screenshot's polling step.
#
#   scripts/bench-plug.sh [--sway | --x11] [BUILD_DIR] [ROUNDS]
# --sway (default): headless sway, layer-shell cards, screenshots with grim.
# --x11: Xvfb with xcompmgr, screenshots with ImageMagick's import.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
mode=sway
case "${1:-}" in
  --sway) shift ;;
  --x11) mode=x11; shift ;;
esac
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-10}

if [ -z "${PLUGSCOPE_BENCH_INNER:-}" ]; then
  export PLUGSCOPE_BENCH_INNER=$mode
  if [ $mode = sway ]; then
    exec "$here/tests/support/sway-session.sh" -- "$0" "--$mode" "$build" "$rounds"
  fi
  exec "$here/tests/support/desktop-session.sh" --no-tray --size 1512x982 -- "$0" "--$mode" "$build" "$rounds"
fi

plug=$build/plugscope
work=$(mktemp -d)
pid=
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
now() { date +%s%N; }

# shellcheck source=../tests/support/stick-machine.sh
. "$here/tests/support/stick-machine.sh"
stick_machine "$here/tests/data" "$work"

H=982
swap plugged
marker=$(PLUGSCOPE_ROOT=$work/root "$plug" --dump | awk 'NR == 1 {
  for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9]+,-?[0-9]+$/) { print $i; exit } }')
swap empty
my=$((H - ${marker#*,}))
# The band beside the port where the card comes out.
band=(0 $((my - 20)) 420 40)
shoot() {
  if [ $mode = sway ]; then
    grim -g "${band[0]},${band[1]} ${band[2]}x${band[3]}" -t ppm "$work/band.ppm"
  else
    import -window root -crop "${band[2]}x${band[3]}+${band[0]}+${band[1]}" "$work/band.ppm"
  fi
}
# Pixels that differ from the empty band.
changed() {
  compare -metric AE -fuzz 2% "$work/band.ppm" "$work/empty.ppm" null: 2>&1 || true
}

if [ $mode = sway ]; then
  WAYLAND_DEBUG=1 XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root "$plug" >/dev/null 2>"$work/wayland.log" &
else
  XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root "$plug" >/dev/null 2>&1 &
fi
pid=$!
# WAYLAND_DEBUG's clock: CLOCK_REALTIME microseconds in 32 bits, printed as ms.
wlclock() { echo $((($(now) / 1000) % 4294967296)); }
# Milliseconds from $1 (wlclock) to the first commit after it of a surface
# whose buffer is at least 100 px wide (a card, not an edge strip); requests
# from before $1 are 2^32 - d microseconds away and skipped.
first_commit() {
  awk -v t0="$1" 'function ts(l) { return substr(l, 2, index(l, "]") - 2) * 1000 }
    /create_buffer\(new id wl_buffer@/ { split($0, a, /wl_buffer@|, /); w[a[2] + 0] = a[4] + 0 }
    /wl_surface@[0-9]+\.attach\(wl_buffer@/ {
      split($0, a, /wl_surface@|\.attach\(wl_buffer@/); card[a[2] + 0] = w[a[3] + 0] >= 100 }
    /wl_surface@[0-9]+\.commit\(\)/ {
      split($0, a, /wl_surface@|\.commit/); s = a[2] + 0
      d = (ts($0) - t0 + 4294967296) % 4294967296
      if (card[s] && d < 60000000) { printf "%d", d / 1000; exit } }' "$work/wayland.log"
}
sleep 3
shoot
cp "$work/band.ppm" "$work/empty.ppm"

times=() polls=() commits=()
for r in $(seq "$rounds"); do
  sleep "$(awk -v s="$RANDOM" 'BEGIN { printf "%.3f", s / 32768 }')"
  w0=$(wlclock)
  swap plugged
  t0=$(now)
  n=0
  while :; do
    shoot
    n=$((n + 1))
    [ "$(changed)" -gt 0 ] && break
    [ $(($(now) - t0)) -lt 5000000000 ] || { echo "round $r: no card within 5 s" >&2; exit 1; }
  done
  t1=$(now)
  times+=($(((t1 - t0) / 1000000)))
  polls+=($(((t1 - t0) / 1000000 / n)))
  [ $mode = sway ] && commits+=("$(first_commit "$w0")")
  swap empty
  # Back to the empty band before the next plug-in.
  while shoot && [ "$(changed)" -gt 0 ]; do sleep 0.2; done
done

# min, median, mean and max of the numbers on stdin
stats() {
  sort -n | awk '{ t[NR] = $1; s += $1 }
    END { printf "min %d ms, median %d ms, mean %d ms, max %d ms", t[1], t[int((NR + 1) / 2)], s / NR, t[NR] }'
}
echo "session            $mode"
echo "plug-ins           $rounds"
echo "switch to screen   $(printf '%s\n' "${times[@]}" | stats) (first screenshot with card pixels)"
echo "screenshot step    $(printf '%s\n' "${polls[@]}" | stats)"
if [ $mode = sway ]; then
  echo "switch to commit   $(printf '%s\n' "${commits[@]}" | stats) (first card buffer committed)"
fi
