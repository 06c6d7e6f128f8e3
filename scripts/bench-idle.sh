#!/usr/bin/env bash
# Idle cost of the tray application: runs `plugscope` on a captured machine
# inside a throw-away desktop (Xvfb, compositor, tray) and, after start-up,
# measures for SECONDS: CPU time, resident memory and wake-ups per second
# (context switches of all its threads). With --sway the desktop is a headless
# sway (tests/support/sway-session.sh) and the cards are layer surfaces. With
# --watch it measures `plugscope --watch` (output to /dev/null) instead, which
# needs no desktop. With --live it runs on the machine's own /sys (udev
# events and the mount table as they come), where nothing changing should
# wake it at most once a minute; MACHINE is then ignored.
#
#   scripts/bench-idle.sh [--sway | --watch] [--live] [BUILD_DIR] [SECONDS] [MACHINE]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
session=desktop-session.sh
mode=tray
live=${PLUGSCOPE_BENCH_LIVE:-}
while [ $# -gt 0 ]; do
  case $1 in
    --sway) session=sway-session.sh ;;
    --watch) mode=watch ;;
    --live) live=1 ;;
    *) break ;;
  esac
  shift
done
build=$(cd "${1:-$here/build}" && pwd)
secs=${2:-60}
machine=$(cd "${3:-$here/tests/data/ucsi-laptop}" && pwd)

if [ $mode = tray ] && [ -z "${PLUGSCOPE_BENCH_INNER:-}" ]; then
  export PLUGSCOPE_BENCH_INNER=1 PLUGSCOPE_BENCH_LIVE=$live
  exec "$here/tests/support/$session" -- "$0" "$build" "$secs" "$machine"
fi

# Sums the context switches of every thread of a process.
switches() {
  local v=0 n=0 f
  for f in /proc/"$1"/task/*/status; do
    v=$((v + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$f")))
    n=$((n + $(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$f")))
  done
  echo "$v $n"
}
# CPU time of all threads in nanoseconds (schedstat), finer than clock ticks.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }

root=(env PLUGSCOPE_ROOT="$machine")
[ -z "$live" ] || { root=(env -u PLUGSCOPE_ROOT); machine=/; }
if [ $mode = watch ]; then
  "${root[@]}" "$build/plugscope" --watch >/dev/null 2>&1 &
else
  "${root[@]}" "$build/plugscope" >/dev/null 2>&1 &
fi
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 5 # start-up: fonts, tray embedding, first refreshes

t0=$(cpu_ns $pid)
read -r v0 n0 < <(switches $pid)
start=$(date +%s.%N)
sleep "$secs"
t1=$(cpu_ns $pid)
read -r v1 n1 < <(switches $pid)
end=$(date +%s.%N)
rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
hwm=$(awk '/^VmHWM/ {print $2}' /proc/$pid/status)
threads=$(ls /proc/$pid/task | wc -l)

awk -v t0="$t0" -v t1="$t1" -v s="$start" -v e="$end" -v rss="$rss" -v hwm="$hwm" \
    -v v0="$v0" -v v1="$v1" -v n0="$n0" -v n1="$n1" -v th="$threads" -v m="$([ "$machine" = / ] && echo "own /sys" || basename "$machine")" \
    -v mode="$mode" 'BEGIN {
  wall = e - s; cpu = (t1 - t0) / 1e9
  printf "machine            %s (%s)\n", m, mode == "watch" ? "--watch" : ENVIRON["WAYLAND_DISPLAY"] != "" ? "sway" : "X11"
  printf "idle period        %.1f s\n", wall
  printf "CPU time           %.3f s (%.3f %% of one core)\n", cpu, 100 * cpu / wall
  printf "resident memory    %.1f MB (peak %.1f MB)\n", rss / 1024, hwm / 1024
  printf "threads            %d\n", th
  printf "wake-ups           %.1f per second (%d voluntary, %d involuntary context switches)\n", \
         ((v1 - v0) + (n1 - n0)) / wall, v1 - v0, n1 - n0
}'
