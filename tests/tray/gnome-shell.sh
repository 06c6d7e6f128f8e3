#!/usr/bin/env bash
# The tray application in the real GNOME Shell 43 (run by
# tests/support/gnome-shell-session.sh, headless, 1512 x 982), as a user of
# Ubuntu (AppIndicator extension enabled) or Fedora (no extension) meets it.
#
# With the extension: the icon shows in the top bar and stands out from it
# (screenshots through the shell's own screenshot interface); a click on it
# opens the menu with the port lines; a plugged stick's card comes out beside
# its port and resting the pointer at the edge brings it back.
# --no-extension: the program says once that there is no tray host, and the
# cards and --watch work all the same.
#
#   gnome-shell.sh PLUGSCOPE DATA_DIR [--no-extension]
# With PLUGSCOPE_SCREENSHOTS=DIR the top bar with the open menu is saved
# there (gnome-shell-menu.png).
set -euo pipefail

plug=$1 data=$(cd "$2" && pwd) mode=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
shots=${PLUGSCOPE_SCREENSHOTS:-}
# shellcheck source=../support/scratch.sh
. "$(dirname "$0")/../support/scratch.sh"
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do echo "--- $f:" >&2; cat "$f" >&2; done
  [ -n "$shots" ] && cp "$work"/*.png "$shots/" 2>/dev/null
  exit 1
}
now() { date +%s.%N; }

# shellcheck source=../support/stick-machine.sh
. "$here/../support/stick-machine.sh"
stick_machine "$data" "$work"

# Visible windows of the program as "x y w h override-redirect", one a line.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --class plugscope 2>/dev/null || true); do
    xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
      /Width:/ {w=$2} /Height:/ {h=$2} /Override Redirect State/ {o=$4} END {print x, y, w, h, o}'
  done
  return 0
}
await() { # seconds, window line
  for _ in $(seq $(($1 * 20))); do
    windows | grep -qxF "$2" && return 0
    sleep 0.05
  done
  return 1
}
await_gone() {
  for _ in $(seq $(($1 * 20))); do
    windows | grep -qxF "$2" || return 0
    sleep 0.05
  done
  return 1
}
# The left-front port's card, in X coordinates (y down).
card="0 812 420 100 yes"

start() {
  env XDG_CONFIG_HOME="$work/config" PLUGSCOPE_ROOT="$work/root" LC_ALL= LC_MESSAGES= \
    LANG=C.UTF-8 LANGUAGE=en "$plug" "$@" >"$work/plugscope.log" 2>&1 &
  pids+=($!)
}

if [ "$mode" = --no-extension ]; then
  start
  for _ in $(seq 100); do grep -q "no tray host" "$work/plugscope.log" && break; sleep 0.1; done
  sleep 1
  n=$(grep -c "no tray host in this session" "$work/plugscope.log" || true)
  [ "$n" = 1 ] || fail "said $n times that there is no tray host"
  echo "gnome-shell without the extension: $(grep "no tray host" "$work/plugscope.log")"
  swap plugged
  await 5 "$card" || fail "no card after a plug-in without a tray host"
  out=$(env PLUGSCOPE_ROOT="$work/root" LANG=C.UTF-8 LANGUAGE=en timeout 3 "$plug" --watch || true)
  [[ $out == *"Left front"*"aktiv 480 Mb/s"* ]] || fail "--watch printed: $out"
  echo "gnome-shell without the extension: the card after a plug-in and --watch work"
  exit 0
fi

coproc SHELLCTL { /usr/bin/python3 "$here/../support/gnome_shell.py"; }
pids+=("$SHELLCTL_PID")
shell() {
  local answer
  [ $# -eq 0 ] || echo "$*" >&"${SHELLCTL[1]}"
  read -r -t 20 -u "${SHELLCTL[0]}" answer || fail "shell control: no answer to '$*'"
  [ "$answer" = ok ] || fail "shell control: $answer"
}
shell # connected; the remote desktop's indicator is in the top bar
# A screenshot of the top bar once it has stopped changing (leaving the
# overview animates it, slower on a loaded machine): two in a row alike.
settled_shot() {
  local n
  shell shot "$1"
  for n in $(seq 20); do
    sleep 0.5
    shell shot "$work/again.png"
    # (ImageMagick 7 adds the normalised figure in brackets: the first word counts.)
    [ "$(compare -metric AE "$1[1512x32+0+0]" "$work/again.png[1512x32+0+0]" null: 2>&1 |
      awk '{print $1}' || true)" = 0 ] && return 0
    mv "$work/again.png" "$1"
  done
  echo "gnome-shell: the top bar still changed after $n looks" >&2
}
shell overview off
sleep 1.5
settled_shot "$work/before.png"

start
watcher=(--session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher)
items() {
  gdbus call "${watcher[@]}" --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null |
    grep -o "'[^']*'" | tr -d "'" | head -n1 || true
}
for _ in $(seq 100); do [ -n "$(items)" ] && break; sleep 0.1; done
item=$(items)
[ -n "$item" ] || fail "the item did not register with the shell's watcher"
item=${item%%@*} # the shell lists "BUS_NAME@/PATH"
sleep 2
settled_shot "$work/icon.png"

# The icon: what changed in the right third of the top bar. The clock, in the
# middle, is left out: its minute may turn between the two shots.
box=$(convert "$work/before.png[512x32+1000+0]" "$work/icon.png[512x32+1000+0]" \
  -compose difference -composite -colorspace gray -threshold 12% -format "%@" info:)
read -r bw bh bx by < <(echo "$box" | tr 'x+' '  ')
bx=$((bx + 1000))
[ "$bw" -ge 8 ] && [ "$bw" -le 40 ] && [ "$bh" -ge 8 ] && [ "$bh" -le 32 ] ||
  fail "no icon-sized change in the top bar: $box"
# The bar's colour beside the icon, and how many of the icon's pixels stand
# out from it clearly.
bar=$(convert "$work/icon.png" -crop "4x4+$((bx - 12))+$((by + bh / 2 - 2))" -colorspace gray \
  -format "%[fx:mean]" info:)
# (ImageMagick 7.1 prints a line "list" before what -fx gives: the last line
# is the answer.)
clear=$(convert "$work/icon.png" -crop "${bw}x${bh}+$bx+$by" +repage -colorspace gray \
  -fx "abs(u - $bar) > 0.4" -format "%[fx:round(mean * w * h)]" info: | tail -n 1)
echo "gnome-shell: icon at ${bw}x$bh+$bx+$by on a bar of lightness $bar: $clear pixels stand out"
[ "$clear" -ge 20 ] || fail "the icon does not stand out from the top bar ($clear pixels)"

# A plug-in brings the card out beside the port, over the shell's windows.
swap plugged
await 5 "$card" || fail "no card beside the port after a plug-in"
sleep 0.5
shell shot "$work/card.png"
changed=$(convert "$work/icon.png[420x100+0+812]" "$work/card.png[420x100+0+812]" \
  -compose difference -composite -colorspace gray -threshold 12% -format "%[fx:mean]" info:)
awk -v c="$changed" 'BEGIN { exit !(c > 0.2) }' || fail "the card is not in the screenshot ($changed)"
await_gone 8 "$card" || fail "the card did not leave after its countdown"
# A click on the icon opens the shell's menu, made from the item's menu.
shell to $((bx + bw / 2)) $((by + bh / 2))
shell click
sleep 1.5
shell shot "$work/menu.png"
menu=$(convert "$work/icon.png[600x500+912+32]" "$work/menu.png[600x500+912+32]" \
  -compose difference -composite -colorspace gray -threshold 12% -format "%@" info:)
read -r mw mh _ _ < <(echo "$menu" | tr 'x+' '  ')
echo "gnome-shell: the menu covers $menu below the bar"
[ "$mw" -ge 150 ] && [ "$mh" -ge 150 ] || fail "no menu opened below the icon: $menu"
layout=$(gdbus call --session --dest "$item" --object-path /MenuBar \
  --method com.canonical.dbusmenu.GetLayout -- 0 -1 "[]")
for line in "Left front" "KINGSTON" "Left back" "Show now" "Quit"; do
  [[ $layout == *"$line"* ]] || fail "the menu has no '$line': $layout"
done
if [ -n "$shots" ]; then
  convert "$work/menu.png" -crop 520x300+992+0 +repage "$shots/gnome-shell-menu.png"
fi
shell key Escape
sleep 0.5

# Resting at the edge beside the port brings it back.
shell to 0 860
await 5 "$card" || fail "resting at the edge brought no card"
shell to 800 400
await_gone 3 "$card" || fail "the card stayed after the pointer left"
echo "gnome-shell: icon in the top bar, menu on a click, card beside the port, hover at the edge: ok"
echo quit >&"${SHELLCTL[1]}"
