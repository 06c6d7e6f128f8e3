#!/usr/bin/env bash
# Runs a command inside a throw-away KWin (kwin_wayland --virtual, Xwayland on,
# one 1512x982 output) on a private D-Bus session bus. The command gets
# WAYLAND_DISPLAY, DISPLAY and KWIN_SESSION_LOG (KWin's output, where the
# print() of a KWin script lands); KWin and everything started in the
# session are stopped when it ends.
#
# As root, KWin and the command run as the user nobody (65534) with a fresh
# 0700 XDG_RUNTIME_DIR, as in sway-session.sh.
#
#   kwin-session.sh [--size WxH] [--scale S] [--screenshots] -- command args...
# --scale gives the output a scale (1.25); --size stays in points.
# --screenshots lets /usr/bin/python3 (tests/support/kwin_screenshot.py) take
# screenshots through KWin.
# Exits 77 when kwin_wayland is not installed.
set -euo pipefail

size=1512x982 screenshots= scale=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift ;;
    --scale) scale=$2; shift ;;
    --screenshots) screenshots=1 ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

kwin=$(command -v kwin_wayland || true)
[ -n "$kwin" ] || { echo "kwin-session: kwin_wayland is not installed" >&2; exit 77; }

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
if [ -n "$screenshots" ]; then
  # KWin takes screenshots (org.kde.KWin.ScreenShot2) only for a caller whose
  # executable a desktop file allows it, and reads that file at its start;
  # that lookup fails in some sessions, so the session below also turns the
  # screenshot check off (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS).
  mkdir -p "$dir/run/.local/share/applications"
  printf '[Desktop Entry]\nType=Application\nName=Test screenshots\nExec=%s\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n' \
    "$(readlink -f /usr/bin/python3)" >"$dir/run/.local/share/applications/plugscope-test-screenshot.desktop"
fi
[ ${#as[@]} -eq 0 ] || chown -R 65534:65534 "$dir/run" "$dir/out"
if [ -n "$screenshots" ] && command -v kbuildsycoca5 >/dev/null; then
  # KWin finds that file through KDE's service cache: built here first, so
  # that no later rebuild (kded's, at its start) races KWin's first look.
  "${as[@]}" env HOME="$dir/run" XDG_RUNTIME_DIR="$dir/run" kbuildsycoca5 --noincremental \
    >/dev/null 2>&1 || true
fi

# Debian's kwin_wayland carries a file capability (cap_sys_resource); where the
# capability bounding set lacks it (containers), exec fails with EPERM. A copy
# of the binary has no file capabilities and runs the same.
if ! "${as[@]}" "$kwin" --version >/dev/null 2>&1; then
  cp "$kwin" "$dir/kwin_wayland"
  kwin=$dir/kwin_wayland
fi

cmd_pid=
# Every process of this session, by pid, found by the runtime directory in
# its environment (unique to this session): KWin starts Xwayland and the
# session command itself.
session_pids() {
  grep -lzxF "XDG_RUNTIME_DIR=$dir/run" /proc/[0-9]*/environ 2>/dev/null |
    sed 's,^/proc/\([0-9]*\)/environ$,\1,' | grep -vx "$$" || true
}
cleanup() {
  local p
  for p in $cmd_pid $(session_pids); do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 30); do
    [ -z "$(session_pids)" ] && break
    sleep 0.1
  done
  for p in $(session_pids); do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# KWin runs the command as its session and ends with it; the command's exit
# status comes back through a file.
# KWin itself needs QT_QPA_PLATFORM=offscreen; the command must not inherit it.
{
  echo '#!/bin/sh'
  echo 'unset QT_QPA_PLATFORM'
  printf 'export KWIN_SESSION_LOG=%q SESSION_OUT=%q\n' "$dir/kwin.log" "$dir/out"
  printf '%q ' "$@"
  printf '>%q 2>&1\necho $? > %q\n' "$dir/out/output" "$dir/out/rc"
} >"$dir/session"
chmod 0755 "$dir/session"

w=${size%x*} h=${size#*x}
set +e
"${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  XDG_RUNTIME_DIR="$dir/run" HOME="$dir/run" QT_QPA_PLATFORM=offscreen \
  KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
  dbus-run-session -- "$kwin" --virtual --xwayland --width "$w" --height "$h" --scale "$scale" \
  --socket wayland-plugscope --exit-with-session="$dir/session" >"$dir/kwin.log" 2>&1 &
cmd_pid=$!
wait "$cmd_pid"
set -e
cat "$dir/out/output" 2>/dev/null || true
rc=$(cat "$dir/out/rc" 2>/dev/null || true)
if [ -z "$rc" ]; then
  tail -20 "$dir/kwin.log" >&2
  echo "kwin-session: the session command did not finish" >&2
  rc=1
fi
if [ -n "${KWIN_SESSION_KEEP:-}" ]; then
  mkdir -p "$KWIN_SESSION_KEEP"
  cp -a "$dir/out/." "$dir/kwin.log" "$KWIN_SESSION_KEEP/" 2>/dev/null || true
fi
exit "$rc"
