#!/usr/bin/env bash
# Runs a command inside a throw-away GNOME compositor: mutter headless with one
# virtual monitor, its Xwayland, and a private D-Bus session bus (which also
# carries org.gnome.Mutter.RemoteDesktop, for driving the pointer). The
# command gets WAYLAND_DISPLAY, DISPLAY and XAUTHORITY of that session.
# Everything started here is stopped, by pid, when the command ends.
#
#   mutter-session.sh [--size WxH] -- command args...
set -euo pipefail

size=1512x982
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

if [ -z "${PLUGSCOPE_IN_MUTTER:-}" ]; then
  # Re-enter under a private session bus so nothing outlives the command.
  export PLUGSCOPE_IN_MUTTER=1
  exec dbus-run-session -- "$0" --size "$size" -- "$@"
fi

runtime=$(mktemp -d)
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
log=$runtime/mutter.log

pids=()
cleanup() {
  local p c
  for p in "${pids[@]}"; do
    # mutter's own children (Xwayland) first, then mutter itself.
    for c in $(pgrep -P "$p" 2>/dev/null); do kill "$c" 2>/dev/null || true; done
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

mutter --headless --wayland --virtual-monitor "$size" \
  --wayland-display=plugscope-mutter >"$log" 2>&1 &
pids+=($!)

# mutter names its public X display in its log once Xwayland listens.
display=
for _ in $(seq 150); do
  display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -n1)
  [ -n "$display" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "mutter-session: mutter did not start an X display" >&2
  cat "$log" >&2
  exit 1
fi
export WAYLAND_DISPLAY=plugscope-mutter DISPLAY=$display
for _ in $(seq 100); do
  XAUTHORITY=$(find "$runtime" -maxdepth 1 -name ".mutter-Xwaylandauth.*" | head -n1)
  export XAUTHORITY
  [ -n "$XAUTHORITY" ] && xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "mutter-session: Xwayland does not answer" >&2; exit 1; }
# The remote desktop service is up once mutter owns its name.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.gnome.Mutter.RemoteDesktop 2>/dev/null |
    grep -q 'boolean true' && break
  sleep 0.1
done

set +e
"$@"
rc=$?
set -e
exit $rc
