#!/usr/bin/env bash
# The tray application as a user meets it, inside a throw-away desktop (run by
# tests/support/desktop-session.sh): a disk plugged into a captured machine
# brings out its card beside the port, which leaves after its countdown; the
# status icon gains its dot for the slow disk; resting the pointer at the edge
# marker (real XTest motion) brings out the interactive card; --demo shows
# every active port; a right click on the icon opens the menu (Qt shows it;
# the program never opens it by hand).
#
#   desktop.sh PLUGSCOPE XTEST_MOVE DATA_DIR [--late-tray]
# With PLUGSCOPE_SCREENSHOTS=DIR the menu and a hover card are saved there.
# --late-tray (in a session without a tray host): the program keeps running
# and shows cards without a tray, and its icon appears once a tray host starts.
# --sni (in a session without an XEmbed tray): a StatusNotifierItem watcher on
# the session bus takes the item, whose tooltip follows the slow disk.
set -euo pipefail

plug=$1 xt=$2 data=$(cd "$3" && pwd)
shots=${PLUGSCOPE_SCREENSHOTS:-}
# shellcheck source=../support/scratch.sh
. "$(dirname "$0")/../support/scratch.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# Two states of one machine: the captured notebook with a slow USB 2 stick on
# its left-front port, and the same notebook with that port empty.
# shellcheck source=../support/stick-machine.sh
. "$(dirname "$0")/../support/stick-machine.sh"
stick_machine "$data" "$work"

# Windows of the program: cards are 100 px high; the tray icon is the small one.
windows() { xdotool search --onlyvisible --class plugscope 2>/dev/null || true; }
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'; }
cards() {
  local w x y ww h
  for w in $(windows); do
    read -r x y ww h < <(geometry "$w")
    [ "$h" -eq 100 ] && echo "$w $x $y $ww $h"
  done
  return 0
}
tray() {
  local w x y ww h
  for w in $(windows); do
    read -r x y ww h < <(geometry "$w")
    [ "$h" -le 32 ] && [ "$ww" -le 32 ] && { echo "$x $y $ww $h"; return 0; }
  done
  return 0
}
# Waits up to $1 seconds for command $2... to print something.
await() {
  local limit=$1
  shift
  local t0
  t0=$(now)
  while [ "$(awk -v a="$t0" -v b="$(now)" -v l="$limit" 'BEGIN { print (b - a < l) }')" = 1 ]; do
    [ -n "$("$@")" ] && return 0
    sleep 0.05
  done
  return 1
}
# How orange (mean red less mean blue, -1..1) the icon's top-right corner is,
# where the dot goes: the dot is orange, the face and the tray grey or black.
dot_area() {
  local x y w h
  read -r x y w h < <(tray)
  import -window root -crop "5x5+$((x + w - 5))+$((y + 4))" -format '%[fx:mean.r - mean.b]' info:
}
has_dot() { awk -v m="$(dot_area)" 'BEGIN { if (m > 0.15) print "dot"; exit !(m > 0.15) }'; }
start() {
  XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root "$plug" "$@" >>"$work/log" 2>&1 &
  pids+=($!)
  pid=$!
  await 10 tray || fail "no tray icon appeared"
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

if [ "${4:-}" = --late-tray ]; then
  echo "cards without a tray host, icon once one appears"
  ln -sfn "$data/usb4-tbt4" "$work/root"
  PLUGSCOPE_ROOT=$work/root "$plug" --demo >>"$work/log" 2>&1 &
  pids+=($!)
  pid=$!
  await 3 bash -c "$(declare -f windows geometry cards); [ \$(cards | wc -l) -ge 2 ] && echo two" ||
    fail "no cards without a tray host"
  [ -z "$(tray)" ] || fail "an icon without a tray host"
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false >/dev/null 2>&1 &
  pids+=($!)
  await 5 tray || fail "the icon did not appear when the tray host started"
  echo "   icon at $(tray)"
  kill -0 "$pid" || fail "the program ended"
  echo "PASS"
  exit 0
fi

if [ "${4:-}" = --sni ]; then
  echo "StatusNotifierItem"
  w=(--session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher)
  /usr/bin/python3 -m dbusmock --session org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.kde.StatusNotifierWatcher >"$work/mock.log" 2>&1 &
  pids+=($!)
  await 5 bash -c "gdbus introspect ${w[*]} >/dev/null 2>&1 && echo up" || fail "no watcher"
  gdbus call "${w[@]}" --method org.freedesktop.DBus.Mock.AddProperties org.kde.StatusNotifierWatcher \
    "{'IsStatusNotifierHostRegistered': <true>, 'ProtocolVersion': <0>}" >/dev/null
  for m in RegisterStatusNotifierItem RegisterStatusNotifierHost; do
    gdbus call "${w[@]}" --method org.freedesktop.DBus.Mock.AddMethod org.kde.StatusNotifierWatcher \
      "$m" s "" "" >/dev/null
  done
  swap plugged
  PLUGSCOPE_ROOT=$work/root "$plug" >>"$work/log" 2>&1 &
  pids+=($!)
  registered() { sed -n 's/.*RegisterStatusNotifierItem "\(.*\)".*/\1/p' "$work/mock.log"; }
  await 5 registered || fail "the item did not register with the watcher"
  item=$(registered)
  tooltip() {
    gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip
  }
  [[ $(tooltip) == *"'Plugscope: slow connection'"* ]] || fail "tooltip: $(tooltip)"
  echo "   $item: $(tooltip)"
  # A tray opens the item's menu on a plain click when the item says it is
  # one, and draws the menu it reads over DBusMenu.
  menu=(--session --dest "$item" --object-path /MenuBar)
  is_menu=$(gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ItemIsMenu)
  [ "$is_menu" = "(<true>,)" ] || fail "ItemIsMenu: $is_menu"
  gdbus call "${menu[@]}" --method com.canonical.dbusmenu.AboutToShow 0 >/dev/null
  layout=$(gdbus call "${menu[@]}" --method com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []")
  show_now=$(grep -oP "\((\d+), \{'label': <'Show now'>" <<<"$layout" | grep -oP '\d+' | head -1)
  [ -n "$show_now" ] || fail "no Show now in the menu: $layout"
  [[ $layout == *"'Left front: 480 Mb/s'"* ]] || fail "no port in the menu: $layout"
  [ -z "$(cards)" ] || fail "a card before Show now"
  gdbus call "${menu[@]}" --method com.canonical.dbusmenu.Event "$show_now" clicked "<''>" 0 >/dev/null
  await 3 bash -c "$(declare -f windows geometry cards); [ -n \"\$(cards)\" ] && echo shown" ||
    fail "Show now from the menu showed no card"
  echo "   menu read over DBusMenu; Show now brought out the card"
  swap empty
  await 2 bash -c "$(declare -f tooltip); item=$item; [[ \$(tooltip) == *\"'Plugscope'\"* ]] && echo ok" ||
    fail "the tooltip did not follow the unplug: $(tooltip)"
  echo "   after unplugging: $(tooltip)"
  echo "PASS"
  exit 0
fi

echo "0. no graphical session"
if out=$(env -u DISPLAY -u WAYLAND_DISPLAY PLUGSCOPE_ROOT=$work/root "$plug" 2>&1); then
  fail "started without a graphical session"
fi
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && [[ $out == *--dump* ]] ||
  fail "expected one line pointing to --dump, got: $out"
echo "   $out"

echo "1. plug-in card"
start
sleep 1.5
[ -z "$(cards)" ] || fail "a card is shown with nothing plugged in"
[ -z "$(has_dot)" ] || fail "the icon has its dot with nothing plugged in"
swap plugged
t0=$(now)
await 1.5 cards || fail "no card within 1.5 s of plugging in"
echo "   card after $(since "$t0") s: $(cards)"
read -r _ cx cy cw ch < <(cards)
# The marker centre is the first "x,y" field of the port's dump line (y up).
marker=$(PLUGSCOPE_ROOT=$work/root "$plug" --dump | awk 'NR == 1 {
  for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9]+,-?[0-9]+$/) { print $i; exit } }')
mx=${marker%,*} my=$((800 - ${marker#*,}))
echo "   port's edge marker centre (X11): $mx,$my"
[ "$cx" -le 2 ] || fail "the card is not at the left edge: x=$cx"
[ "$my" -ge "$cy" ] && [ "$my" -lt $((cy + ch)) ] || fail "the card ($cy..$((cy + ch))) is not beside the port ($my)"
await 1.5 has_dot || fail "the icon has no dot with a slow disk plugged in"
echo "   icon dot: yes (corner orange by $(dot_area))"
await 7 bash -c "[ -z \"\$($(declare -f windows geometry cards); cards)\" ] && echo gone" ||
  fail "the card did not leave after its countdown"
echo "   card gone $(since "$t0") s after plug-in"

echo "2. hover"
"$xt" 400 400 3
"$xt" 1 "$my" 5
t1=$(now)
await 1.5 cards || fail "no card after resting the pointer at the edge marker"
echo "   interactive card after $(since "$t1") s: $(cards)"
sleep 0.6 # past the slide-in
if [ -n "$shots" ]; then
  import -window root -crop "560x240+0+$((cy - 70))" +repage "$shots/hover-card.png"
fi
sleep 1.5
[ -n "$(cards)" ] || fail "the held card left while the pointer was on it"
"$xt" 700 400 3
await 2 bash -c "[ -z \"\$($(declare -f windows geometry cards); cards)\" ] && echo gone" ||
  fail "the card stayed after the pointer left"
echo "   released after the pointer left"
# However it leaves (one jump straight from the edge, small steps across the
# card), the card goes within a second, stays gone, and the next rest brings
# it back.
for way in jump steps; do
  "$xt" 1 "$my" 5
  await 1.5 cards || fail "no card on resting at the edge again before the $way"
  sleep 0.6
  t1=$(now)
  if [ "$way" = jump ]; then "$xt" 700 400 1; else "$xt" 700 "$my" 12; fi
  await 1.2 bash -c "[ -z \"\$($(declare -f windows geometry cards); cards)\" ] && echo gone" ||
    fail "the card stayed after the pointer left in a $way"
  echo "   released $(since "$t1") s after a $way"
  sleep 1.5
  [ -z "$(cards)" ] || fail "the card came back after the pointer left in a $way"
done

echo "3. unplug"
swap empty
await 2.5 bash -c "$(declare -f dot_area tray windows geometry); awk -v m=\"\$(dot_area)\" 'BEGIN { if (m <= 0.15) print 1 }'" ||
  fail "the dot stayed after unplugging"
echo "   dot gone"

echo "4. menu"
swap plugged
read -r x y w h < <(tray)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
menu() {
  local w x y ww h
  for w in $(windows); do
    read -r x y ww h < <(geometry "$w")
    [ "$ww" -gt 100 ] && [ "$h" -gt 60 ] && [ "$h" -ne 100 ] && echo "$w $x $y $ww $h"
  done
  return 0
}
# Clicks the icon until the menu is open (a click right after a menu closed
# may be taken as the closing click).
open_menu() {
  local i
  for i in 1 2 3; do
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
    await 1.5 menu && return 0
  done
  return 1
}
await 3 menu || fail "no menu after clicking the icon"
read -r _ mx0 my0 mw mh < <(menu)
echo "   menu at $mx0,$my0 ${mw}x$mh"
# Open the first port's submenu.
xdotool mousemove $((mx0 + 40)) $((my0 + 14))
sleep 1
if [ -n "$shots" ]; then import -window root -crop 640x200+640+0 +repage "$shots/tray-menu.png"; fi
xdotool key Escape key Escape
sleep 0.3
# "Launch at login" through the keyboard: up from the bottom, past "Quit".
open_menu || fail "no menu on the second click"
xdotool key Up Up Return
entry=$work/config/autostart/plugscope.desktop
await 3 bash -c "[ -f '$entry' ] && echo yes" || fail "no autostart entry after choosing Launch at login"
desktop-file-validate "$entry" || fail "the autostart entry is not valid"
grep -qx "Exec=$(realpath "$plug")" "$entry" || fail "autostart Exec: $(grep Exec "$entry")"
echo "   login item: $(grep Exec= "$entry")"
open_menu || fail "no menu on the third click"
xdotool key Up Up Return
await 3 bash -c "[ -f '$entry' ] || echo gone" || fail "the autostart entry stayed after choosing it again"
echo "   login item removed again"
stop

echo "5. --demo on a machine with two active ports"
rm "$work/root"
ln -s "$data/usb4-tbt4" "$work/root"
start --demo
await 1.5 bash -c "$(declare -f windows geometry cards); [ \$(cards | wc -l) -ge 2 ] && echo two" ||
  fail "--demo did not show both active ports: $(cards)"
echo "   $(cards | wc -l) cards: $(cards | awk '{print $2 "," $3}' | tr '\n' ' ')"
stop
echo "PASS"
