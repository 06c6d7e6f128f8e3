#!/usr/bin/env bash
# The tray icon in Plasma's own system tray (run by
# tests/support/kwin-session.sh --screenshots: KWin 5.27 virtual, 1512 x 982):
# kded's StatusNotifierWatcher and plasmashell 5.27 with its default panel,
# the program's item in the panel's tray, standing out from the panel in
# KWin's own screenshot, and Plasma's menu of the item opening above it on a
# right click, as a window KWin lists.
#
#   plasma.sh PLUGSCOPE DATA_DIR VIRTUAL_POINTER
# With PLUGSCOPE_SCREENSHOTS=DIR the panel's right end is saved there
# (plasma-tray.png), and the open menu above it (plasma-tray-menu.png).
set -euo pipefail

plug=$1 data=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
log=${KWIN_SESSION_LOG:?run inside kwin-session.sh}
shots=${PLUGSCOPE_SCREENSHOTS:-}
# shellcheck source=../support/scratch.sh
. "$(dirname "$0")/../support/scratch.sh"
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do echo "--- $f:" >&2; tail -20 "$f" >&2; done
  exit 1
}
W=1512 H=982

# A screenshot of the whole output through KWin, as PNG. KWin allows it by a
# desktop file it finds through KDE's service cache, and in about one session
# of three (kded and plasmashell rebuild that cache as they start) it refuses
# for the whole session: then the test is skipped (status 77), saying so.
shot() {
  local size=
  for _ in $(seq 10); do
    size=$(/usr/bin/python3 "$here/../support/kwin_screenshot.py" Virtual-0 "$work/raw" \
      2>"$work/shot.log") && break
    size=
    sleep 1
  done
  if [ -z "$size" ]; then
    echo "SKIP: KWin refused screenshots in this session: $(tail -1 "$work/shot.log")" >&2
    exit 77
  fi
  read -r w h stride <<<"$size"
  [ "$stride" -eq $((w * 4)) ] || fail "unexpected screenshot stride: $size"
  convert -size "${w}x$h" -depth 8 "bgra:$work/raw" "$1"
}
# Every window KWin knows, one line each: "pid x y w h caption-class".
windows() {
  local n name token
  n=$(date +%s%N)
  name=plugscope-probe-$n token=probe-$n
  cat >"$work/$name.js" <<JS
var cs = workspace.windowList ? workspace.windowList() : workspace.clientList(); // KWin 6 : 5
for (var i = 0; i < cs.length; ++i) {
  var g = cs[i].frameGeometry;
  print("$token " + cs[i].pid + " " + g.x + " " + g.y + " " + g.width + " " + g.height + " " +
        cs[i].resourceClass + " " + (cs[i].popupWindow ? "popup" : "window"));
}
print("$token end");
JS
  local k=(--session --dest org.kde.KWin --object-path /Scripting)
  gdbus call "${k[@]}" --method org.kde.kwin.Scripting.loadScript "$work/$name.js" "$name" >/dev/null
  gdbus call "${k[@]}" --method org.kde.kwin.Scripting.start >/dev/null
  for _ in $(seq 50); do
    grep -q "$token end" "$log" && break
    sleep 0.05
  done
  gdbus call "${k[@]}" --method org.kde.kwin.Scripting.unloadScript "$name" >/dev/null
  sed -n "s/.*$token \([0-9]\+ .*\)/\1/p" "$log"
}

# Plasma: kded's tray watcher (kded6 in Plasma 6, kded5 in 5.27), then the
# shell with its default panel.
kded=kded6
command -v kded6 >/dev/null || kded=kded5
"$kded" >"$work/kded.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  gdbus introspect --session --dest "org.kde.$kded" --object-path /kded >/dev/null 2>&1 && break
  sleep 0.1
done
gdbus call --session --dest "org.kde.$kded" --object-path /kded \
  --method "org.kde.$kded.loadModule" statusnotifierwatcher >/dev/null || fail "kded has no tray watcher"
start_shell() {
  QT_QPA_PLATFORM=wayland plasmashell >>"$work/plasmashell.log" 2>&1 &
  shell=$!
  pids+=("$shell")
}
start_shell
watcher=(--session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher)
prop() {
  gdbus call "${watcher[@]}" --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierWatcher "$1" 2>/dev/null || true
}
for _ in $(seq 300); do [[ $(prop IsStatusNotifierHostRegistered) == *true* ]] && break; sleep 0.1; done
[[ $(prop IsStatusNotifierHostRegistered) == *true* ]] || fail "plasmashell registered no tray host"
sleep 5 # the panel settles
shot "$work/before.png"

# shellcheck source=../support/stick-machine.sh
. "$here/../support/stick-machine.sh"
stick_machine "$data" "$work"
swap plugged
XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root "$plug" >"$work/plugscope.log" 2>&1 &
pids+=($!)
pid=$!
# The watcher lists items as "BUS_NAME/PATH"; the program's is the one new.
known=$(prop RegisteredStatusNotifierItems)
for _ in $(seq 100); do [ "$(prop RegisteredStatusNotifierItems)" != "$known" ] && break; sleep 0.1; done
[ "$(prop RegisteredStatusNotifierItems)" != "$known" ] ||
  fail "the item did not register: $(prop RegisteredStatusNotifierItems)"
# The item's menu, as Plasma will read it over DBusMenu: its own entries
# there before anything is clicked.
item=$(prop RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'" |
  grep -vxF -f <(echo "$known" | grep -o "'[^']*'" | tr -d "'"; echo .) | head -n 1)
bus=${item%%/*} path=/${item#*/}
menu_path=
for _ in $(seq 50); do
  menu_path=$(gdbus call --session --dest "$bus" --object-path "$path" \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu 2>/dev/null |
    grep -o "objectpath '[^']*'" | cut -d"'" -f2 || true)
  [ -n "$menu_path" ] && break
  sleep 0.1
done
[ -n "$menu_path" ] || fail "the item $item names no menu"
entries=0
for _ in $(seq 50); do
  entries=$(gdbus call --session --dest "$bus" --object-path "$menu_path" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []" 2>/dev/null | grep -o "'label'" | wc -l || true)
  [ "$entries" -ge 2 ] && break
  sleep 0.1
done
[ "$entries" -ge 2 ] || fail "the item's menu $bus$menu_path has $entries labelled entries: $(gdbus call --session --dest "$bus" --object-path "$menu_path" --method com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []" 2>&1 | head -c 600)"
echo "plasma: the item's menu holds $entries labelled entries"
sleep 3
shot "$work/icon.png"

# The icon: its orange slow-storage dot (the stick is slow) in the panel's
# right half, the connector face left of it.
panel=$((H - 60))
# (ImageMagick 7.1 prints a line "list" before what -fx gives: the last line
# is the answer.)
dot=$(convert "$work/icon.png" -crop "756x60+756+$panel" +repage -fx "(r - b > 0.4) ? 1 : 0" \
  -format "%@" info: | tail -n 1)
read -r dw dh dx dy < <(echo "$dot" | tr 'x+' '  ')
[ "$dw" -ge 2 ] && [ "$dw" -le 10 ] && [ "$dh" -ge 2 ] && [ "$dh" -le 10 ] ||
  fail "no orange dot in the panel: $dot"
bw=$((dw * 5)) bh=$((dw * 3))
bx=$((756 + dx + dw - bw)) by=$((panel + dy))
echo "plasma: the dot at ${dw}x$dh+$((756 + dx))+$((panel + dy)), the icon at ${bw}x$bh+$bx+$by"
bg=$(convert "$work/before.png" -crop "${bw}x${bh}+$bx+$by" -colorspace gray -format "%[fx:mean]" info:)
clear=$(convert "$work/icon.png" -crop "${bw}x${bh}+$bx+$by" +repage -colorspace gray \
  -fx "abs(u - $bg) > 0.35" -format "%[fx:round(mean * w * h)]" info: | tail -n 1)
echo "plasma: icon on a panel of lightness $bg: $clear pixels stand out"
[ "$clear" -ge 20 ] || fail "the icon does not stand out from the panel ($clear pixels)"
if [ -n "$shots" ]; then
  convert "$work/icon.png" -crop 420x60+$((W - 420))+$((H - 60)) +repage "$shots/plasma-tray.png"
fi

# A right click on it opens Plasma's own menu, made from the item's menu: a
# new popup of the shell's, beside the panel.
before=$(windows)
coproc POINTER { "$3"; }
pids+=("$POINTER_PID")
pointer() {
  local answer
  echo "$*" >&"${POINTER[1]}"
  read -r -t 10 -u "${POINTER[0]}" answer || fail "virtual pointer: no answer to '$*'"
  [ "$answer" = ok ] || fail "virtual pointer: $answer"
}
# (Plasma fetches the item's menu as the click comes; on a loaded machine the
# first click may find it not there yet, "trying to show an empty dialog":
# clicked again, as a user would.)
# Plasma 5.27's shell may die of a Wayland protocol error after showing such
# an empty dialog ("invalid object"): started again once, as the session
# would, and the click tried on the new one.
menu=
restarted=
for _ in 1 2 3 4; do
  if ! kill -0 "$shell" 2>/dev/null; then
    [ -z "$restarted" ] || fail "plasmashell ended twice"
    restarted=1
    echo "plasma: plasmashell ended ($(grep -i "error" "$work/plasmashell.log" | tail -n 1 || true)); started again"
    start_shell
    for _ in $(seq 300); do [[ $(prop IsStatusNotifierHostRegistered) == *true* ]] && break; sleep 0.1; done
    sleep 5
    before=$(windows)
  fi
  pointer move $((bx + bw / 2)) $((by + bh / 2))
  pointer rclick
  for _ in $(seq 40); do
    menu=$(windows | grep -vxF "$before" | awk '$6 ~ /plasmashell/ && $4 >= 100 && $5 >= 100' || true)
    [ -n "$menu" ] && break 2
    sleep 0.1
  done
  pointer move $((W / 2)) $((H / 2))
  pointer click
done
[ -n "$menu" ] || fail "no menu opened on a right click on the icon: $(windows)"
read -r _ mx my mw mh _ <<<"$menu"
echo "plasma: a right click on the icon opened the shell's menu at ${mw}x$mh+$mx+$my"
[ $((my + mh)) -le $((H - 40)) ] && [ $((mx + mw)) -gt $((W / 2)) ] ||
  fail "the menu is not beside the icon: $menu"
sleep 0.5
shot "$work/menu.png"
if [ -n "$shots" ]; then
  convert "$work/menu.png" -crop "480x$((H - my + 10))+$((W - 480))+$((my - 10))" +repage \
    "$shots/plasma-tray-menu.png"
fi

# A left click opens the same menu, as a menu beside the icon: the item says
# it is a menu, so Plasma does not send it an activation (from which no
# popup can be opened under Wayland).
pointer move $((W / 2)) $((H / 2))
pointer click
for _ in $(seq 30); do
  windows | grep -qxF "$menu" || break
  sleep 0.1
done
before=$(windows)
left=
for _ in 1 2 3; do
  pointer move $((bx + bw / 2)) $((by + bh / 2))
  pointer click
  for _ in $(seq 40); do
    left=$(windows | grep -vxF "$before" | awk '$4 >= 100 && $5 >= 100' || true)
    [ -n "$left" ] && break 2
    sleep 0.1
  done
done
[ -n "$left" ] || fail "no menu opened on a left click on the icon: $(windows)"
read -r _ lx ly lw lh lowner <<<"$left"
echo "plasma: a left click on the icon opened ${lw}x$lh+$lx+$ly of $lowner"
[[ $lowner == *plasmashell* ]] && [ $((ly + lh)) -le $((H - 40)) ] && [ $((lx + lw)) -gt $((W / 2)) ] ||
  fail "a left click opened something other than the menu beside the icon: $left"
echo "plasma: icon in the system tray, its menu on a right and a left click: ok"
