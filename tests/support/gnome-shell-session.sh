#!/usr/bin/env bash
# Runs a command inside a throw-away GNOME Shell 43: headless, one virtual
# monitor, its Xwayland, a private session bus (which also carries the shell's
# screenshot and mutter's remote desktop interfaces) and a private system bus
# (the shell ends at start without one). HOME is a fresh folder, so the
# shell's settings are its defaults; with --appindicator the AppIndicator
# extension is enabled in them, as Ubuntu ships it. The command gets
# WAYLAND_DISPLAY, DISPLAY and XAUTHORITY of that session. Everything started
# here is stopped, by pid, when the command ends.
#
#   gnome-shell-session.sh [--appindicator] [--data DIR] [--no-x11] -- command args...
# --data DIR is put first in XDG_DATA_DIRS (where icons are looked up).
# --no-x11 runs the shell without Xwayland: the command gets no DISPLAY.
set -euo pipefail

appindicator= data= nox11=
while [ $# -gt 0 ]; do
  case "$1" in
    --appindicator) appindicator=1 ;;
    --no-x11) nox11=1 ;;
    --data) data=$2; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

if [ -z "${PLUGSCOPE_IN_SHELL:-}" ]; then
  # Re-enter under a private session bus whose HOME is a throw-away folder
  # (dconf, and so the shell's settings, follow the bus's HOME).
  export PLUGSCOPE_IN_SHELL=$(mktemp -d)
  chmod 0700 "$PLUGSCOPE_IN_SHELL"
  mkdir -p "$PLUGSCOPE_IN_SHELL/home"
  set +e
  HOME=$PLUGSCOPE_IN_SHELL/home XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME= \
    dbus-run-session -- "$0" ${appindicator:+--appindicator} ${data:+--data "$data"} \
    ${nox11:+--no-x11} -- "$@"
  rc=$?
  rm -rf "$PLUGSCOPE_IN_SHELL"
  exit $rc
fi

top=$PLUGSCOPE_IN_SHELL
runtime=$top/runtime
mkdir -p "$runtime"
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
[ -n "$data" ] && export XDG_DATA_DIRS=$data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
log=$top/shell.log

pids=()
cleanup() {
  local p c
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    # The shell's own children (Xwayland) first, then the shell itself.
    for c in $(pgrep -P "$p" 2>/dev/null); do kill "$c" 2>/dev/null || true; done
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The system bus: a private one that lets everyone own and call everything.
cat >"$top/system.conf" <<CONF
<busconfig><type>system</type><listen>unix:path=$top/system_bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$top/system.conf" --nofork >/dev/null 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$top/system_bus
for _ in $(seq 50); do [ -S "$top/system_bus" ] && break; sleep 0.1; done

if [ -n "$appindicator" ]; then
  gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
fi
# No animations: the screenshots show things where they end up.
gsettings set org.gnome.desktop.interface enable-animations false

gnome-shell --headless --wayland --virtual-monitor 1512x982 ${nox11:+--no-x11} \
  --wayland-display=plugscope-shell >"$log" 2>&1 &
pids+=($!)

if [ -n "$nox11" ]; then
  for _ in $(seq 300); do
    [ -S "$runtime/plugscope-shell" ] && break
    sleep 0.1
  done
  [ -S "$runtime/plugscope-shell" ] || { echo "gnome-shell-session: no Wayland socket" >&2; cat "$log" >&2; exit 1; }
  export WAYLAND_DISPLAY=plugscope-shell GNOME_SHELL_LOG=$log
fi
display=
for _ in $( [ -n "$nox11" ] || seq 300); do
  display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -n1)
  [ -n "$display" ] && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ] && [ -z "$nox11" ]; then
  echo "gnome-shell-session: the shell did not start an X display" >&2
  cat "$log" >&2
  exit 1
fi
[ -n "$nox11" ] || export WAYLAND_DISPLAY=plugscope-shell DISPLAY=$display GNOME_SHELL_LOG=$log
for _ in $( [ -n "$nox11" ] || seq 100); do
  XAUTHORITY=$(find "$runtime" -maxdepth 1 -name ".mutter-Xwaylandauth.*" | head -n1)
  export XAUTHORITY
  [ -n "$XAUTHORITY" ] && xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
[ -n "$nox11" ] || xdpyinfo >/dev/null 2>&1 ||
  { echo "gnome-shell-session: Xwayland does not answer" >&2; exit 1; }
has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 200); do
  has_name org.gnome.Shell.Screenshot && has_name org.gnome.Mutter.RemoteDesktop &&
    { [ -z "$appindicator" ] || has_name org.kde.StatusNotifierWatcher; } && break
  sleep 0.1
done

set +e
"$@"
rc=$?
set -e
exit $rc
