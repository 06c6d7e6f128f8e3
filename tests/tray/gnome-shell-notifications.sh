#!/usr/bin/env bash
# The tray application in GNOME Shell without Xwayland (run by
# tests/support/gnome-shell-session.sh --no-x11, as GNOME 49 and later may
# run): no card window can be put on screen, so --version names the
# notification path, and a plugged stick's card goes out as a desktop
# notification to the shell's own notification server: the port and its link
# rate as the title, the card's lines as the body, and an "Eject" action; the
# shell takes it (it answers with an id). An unplug withdraws it.
#
#   gnome-shell-notifications.sh PLUGSCOPE DATA_DIR
# With PLUGSCOPE_SCREENSHOTS=DIR the top of the screen is saved there
# (gnome-shell-notification.png; run as root, the shell's own "privileged
# user" banner comes first).
set -euo pipefail

plug=$1 data=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
shots=${PLUGSCOPE_SCREENSHOTS:-}
# shellcheck source=../support/scratch.sh
. "$(dirname "$0")/../support/scratch.sh"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/log" ] && sed 's/^/   plugscope: /' "$work/log" | tail -20 >&2
  [ -f "$work/monitor" ] && tail -40 "$work/monitor" >&2
  exit 1
}
# shellcheck source=../support/await.sh
. "$here/../support/await.sh"
# shellcheck source=../support/stick-machine.sh
. "$here/../support/stick-machine.sh"
stick_machine "$data" "$work"

[ -z "${DISPLAY:-}" ] || fail "the session has an X display ($DISPLAY)"

echo "0. --version names the notification path"
"$plug" --version | grep -qx 'Window system: desktop notifications (neither layer-shell nor Xwayland)' ||
  fail "--version says: $("$plug" --version 2>&1)"

# The shell's own notification server (not one the bus would start instead).
owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:"$1" 2>/dev/null | awk '/string/ {print $2}'
}
# GNOME 43 serves it from a helper of its own (org.gnome.Shell.Notifications).
owned() {
  local o
  o=$(owner org.freedesktop.Notifications)
  [ -n "$o" ] && { [ "$o" = "$(owner org.gnome.Shell)" ] || [ "$o" = "$(owner org.gnome.Shell.Notifications)" ]; }
}
await 20 owned || fail "the shell does not own org.freedesktop.Notifications"

echo "1. a plug-in goes out as a notification"
# Every Notify and CloseNotification, and every answer on the session bus.
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications'" \
  "type='method_return'" >"$work/monitor" 2>&1 &
pids+=($!)
sleep 0.5
XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root "$plug" >>"$work/log" 2>&1 &
pids+=($!)
pid=$!
says() { grep -q "cards go out as desktop notifications" "$work/log"; }
await 10 says || fail "the program does not say that cards go out as notifications"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended"
! grep -q "member=Notify" "$work/monitor" || fail "a notification with nothing plugged in"
swap plugged
t0=$(now)
notified() { grep -q "member=Notify" "$work/monitor"; }
await 5 notified || fail "no notification within 5 s of plugging in"
echo "   Notify after $(since "$t0") s"
sleep 0.5
# The call's arguments: app, replaces, icon, title, body, actions, hints, timeout.
call=$(awk '/member=Notify/ {on = 1} on && /^method|^signal/ && !/member=Notify/ {exit} on' "$work/monitor")
for want in '"Plugscope"' '"org.plugscope.Plugscope"' '"Left front: 480 Mb/s"' \
  'This cable is USB 2 only' '"eject"' '"Eject"' '"desktop-entry"'; do
  [[ $call == *"$want"* ]] || fail "the notification lacks $want: $call"
done
serial=$(sed -n 's/.*member=Notify.* serial=\([0-9]*\).*/\1/p; s/.* serial=\([0-9]*\) .*member=Notify.*/\1/p' "$work/monitor" | head -1)
answered() { grep -A1 "method return.*reply_serial=$serial\b" "$work/monitor" | grep -q 'uint32'; }
[ -n "$serial" ] && await 3 answered || fail "the shell did not answer the Notify call with an id"
echo "   the shell took it: $(grep -A1 "reply_serial=$serial\b" "$work/monitor" | tail -1 | xargs)"
if [ -n "$shots" ]; then
  coproc SHELLCTL { /usr/bin/python3 "$here/../support/gnome_shell.py"; }
  pids+=("$SHELLCTL_PID")
  shell() {
    local answer
    [ $# -eq 0 ] || echo "$*" >&"${SHELLCTL[1]}"
    read -r -t 20 -u "${SHELLCTL[0]}" answer || fail "shell control: no answer to '$*'"
    [ "$answer" = ok ] || fail "shell control: $answer"
  }
  shell
  shell overview off
  shell shot "$work/shot.png"
  convert "$work/shot.png" -crop 1512x240+0+0 +repage "$shots/gnome-shell-notification.png"
fi

echo "2. an unplug withdraws it"
swap empty
closed() { grep -q "member=CloseNotification" "$work/monitor"; }
await 5 closed || fail "the notification was not withdrawn after the unplug"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "PASS"
