#!/usr/bin/env bash
# Runs a command inside a throw-away headless sway (pixman renderer, Xwayland
# on, one 1512x982 output) with a private D-Bus session bus. The command gets
# WAYLAND_DISPLAY, SWAYSOCK and DISPLAY; sway, Xwayland and everything the
# command started are stopped when it ends.
#
# sway refuses to run as root: as root, sway and the command run as the user
# nobody (65534) with a fresh 0700 XDG_RUNTIME_DIR; $SWAY_SESSION_OUT (made
# here, writable by that user) is where the command may leave files.
#
#   sway-session.sh [--size WxH] [--scale S] -- command args...
# --scale gives the output a scale (1.5, 2); --size stays in pixels.
# Exits 77 when sway is not installed.
set -euo pipefail

size=1512x982 scale=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift ;;
    --scale) scale=$2; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

command -v sway >/dev/null || { echo "sway-session: sway is not installed" >&2; exit 77; }

as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# The command and its files must be reachable for that user (a build under
# /root is not).
if [ ${#as[@]} -gt 0 ]; then
  for f in "$@"; do
    if [ -e "$f" ] && ! "${as[@]}" test -r "$f"; then
      echo "${0##*/}: $f is not readable by uid 65534" >&2
      exit 1
    fi
  done
fi

dir=$(mktemp -d)
chmod 0755 "$dir"
mkdir -m 0700 "$dir/run"
mkdir -m 0755 "$dir/out"
[ ${#as[@]} -eq 0 ] || chown 65534:65534 "$dir/run" "$dir/out"
cat >"$dir/config" <<EOF
xwayland enable
output HEADLESS-1 resolution $size position 0 0 scale $scale
default_border none
focus_follows_mouse no
EOF

sway_pid='' cmd_pid=''
# Every process of this session, by pid: sway starts Xwayland and swaybg
# detached (their parent is init), so they are found by the runtime directory
# in their environment, which is unique to this session.
session_pids() {
  grep -lzxF "XDG_RUNTIME_DIR=$dir/run" /proc/[0-9]*/environ 2>/dev/null |
    sed 's,^/proc/\([0-9]*\)/environ$,\1,' | grep -vx "$$" || true
}
cleanup() {
  local p left
  for p in $cmd_pid $sway_pid $(session_pids); do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 30); do
    left=$(session_pids)
    [ -z "$left" ] && break
    sleep 0.1
  done
  for p in $(session_pids); do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

env=(XDG_RUNTIME_DIR="$dir/run" HOME="$dir/run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1
  WLR_RENDERER=pixman)
# Nothing of the caller's desktop may leak in.
"${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK -u DBUS_SESSION_BUS_ADDRESS \
  "${env[@]}" sway -c "$dir/config" -d >"$dir/sway.log" 2>&1 &
sway_pid=$!

# sway's IPC socket and Wayland display, both in the runtime directory.
sock='' wl=''
for _ in $(seq 150); do
  kill -0 "$sway_pid" 2>/dev/null || { tail -20 "$dir/sway.log" >&2; echo "sway-session: sway ended" >&2; exit 1; }
  for f in "$dir/run"/sway-ipc.*.sock; do [ -S "$f" ] && sock=$f; done
  for f in "$dir/run"/wayland-[0-9]*; do [[ $f =~ /wayland-[0-9]+$ ]] && [ -S "$f" ] && wl=${f##*/}; done
  [ -n "$sock" ] && [ -n "$wl" ] && break
  sleep 0.1
done
[ -n "$sock" ] && [ -n "$wl" ] || { tail -20 "$dir/sway.log" >&2; echo "sway-session: no sway socket" >&2; exit 1; }
# Xwayland's display is only in sway's own environment: ask a child to write
# it down (it ends by itself).
"${as[@]}" env SWAYSOCK="$sock" swaymsg -q exec "echo \$DISPLAY > $dir/out/.display"
for _ in $(seq 50); do
  [ -s "$dir/out/.display" ] && break
  sleep 0.1
done
display=$(cat "$dir/out/.display" 2>/dev/null || true)
rm -f "$dir/out/.display"
[ -n "$display" ] || { echo "sway-session: sway offers no Xwayland display" >&2; exit 1; }

export SWAY_SESSION_LOG=$dir/sway.log
set +e
"${as[@]}" env -u DBUS_SESSION_BUS_ADDRESS "${env[@]}" WAYLAND_DISPLAY="$wl" SWAYSOCK="$sock" \
  DISPLAY="$display" XDG_SESSION_TYPE=wayland SWAY_SESSION_OUT="$dir/out" SWAY_SESSION_LOG="$dir/sway.log" \
  dbus-run-session -- "$@" &
cmd_pid=$!
wait "$cmd_pid"
rc=$?
set -e
if [ -n "${SWAY_SESSION_KEEP:-}" ]; then
  mkdir -p "$SWAY_SESSION_KEEP"
  cp -a "$dir/out/." "$dir/sway.log" "$SWAY_SESSION_KEEP/" 2>/dev/null || true
fi
exit $rc
