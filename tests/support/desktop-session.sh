#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: Xvfb on a free display, the
# xcompmgr compositor, a trayer tray host and a private D-Bus session bus.
# Everything started here is stopped when the command ends.
#
#   desktop-session.sh [--no-tray] [--no-compositor] [--size WxH] -- command args...
set -euo pipefail

tray=1 compositor=1 size=1280x800
while [ $# -gt 0 ]; do
  case "$1" in
    --no-tray) tray=0 ;;
    --no-compositor) compositor=0 ;;
    --size) size=$2; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

if [ -z "${PLUGSCOPE_IN_SESSION:-}" ]; then
  # Re-enter under a private session bus so nothing outlives the command.
  export PLUGSCOPE_IN_SESSION=1
  args=()
  [ $tray -eq 1 ] || args+=(--no-tray)
  [ $compositor -eq 1 ] || args+=(--no-compositor)
  exec dbus-run-session -- "$0" "${args[@]}" --size "$size" -- "$@"
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A display number nobody uses, found by Xvfb itself.
exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp +extension Composite 2>/dev/null)
pids+=($!)
read -r -t 15 num <&3 || { echo "desktop-session: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$num"
unset WAYLAND_DISPLAY

if [ $compositor -eq 1 ]; then
  xcompmgr >/dev/null 2>&1 &
  pids+=($!)
fi
if [ $tray -eq 1 ]; then
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false >/dev/null 2>&1 &
  pids+=($!)
fi
# Let the compositor and the tray claim their selections before the command starts.
for _ in $(seq 50); do
  ok=1
  [ $compositor -eq 0 ] || xprop -root _NET_SUPPORTED >/dev/null 2>&1 || ok=0
  if [ $tray -eq 1 ] && ! xdpyinfo >/dev/null 2>&1; then ok=0; fi
  [ $ok -eq 1 ] && break
  sleep 0.1
done
sleep 0.3

set +e
"$@"
rc=$?
set -e
exit $rc
