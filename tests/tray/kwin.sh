#!/usr/bin/env bash
# The plug-in card in a Plasma Wayland session, inside a throw-away KWin (run by
# tests/support/kwin-session.sh): a stick plugged into a captured machine brings
# out its card as a layer surface on the overlay layer, at the left screen edge
# beside the port, with its edge strip. KWin itself reports the geometry: a
# KWin script lists every window with its process, frame and layer (print()
# lands in KWin's log).
#
#   kwin.sh PLUGSCOPE DATA_DIR
set -euo pipefail

plug=$1 data=$(cd "$2" && pwd)
log=${KWIN_SESSION_LOG:?run inside kwin-session.sh}
# shellcheck source=../support/scratch.sh
. "$(dirname "$0")/../support/scratch.sh"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/log" ] && sed 's/^/   plugscope: /' "$work/log" | tail -20 >&2
  exit 1
}
# shellcheck source=../support/await.sh
. "$(dirname "$0")/../support/await.sh"

# Every window KWin knows, one line each: "pid x y w h layer kind", where
# layer is KWin's stacking layer (10: the overlay layer of layer-shell
# surfaces) and kind is x11 for Xwayland windows, else wayland.
windows() {
  local n
  n=$(date +%s%N)
  local name=plugscope-probe-$n token=probe-$n
  cat >"$work/$name.js" <<EOF
var cs = workspace.windowList ? workspace.windowList() : workspace.clientList(); // KWin 6 : 5
for (var i = 0; i < cs.length; ++i) {
  var g = cs[i].frameGeometry;
  print("$token " + cs[i].pid + " " + g.x + " " + g.y + " " + g.width + " " + g.height + " " +
        cs[i].layer + " " + (cs[i].windowId === undefined ? "wayland" : "x11"));
}
print("$token end");
EOF
  local k=(--session --dest org.kde.KWin --object-path /Scripting)
  gdbus call "${k[@]}" --method org.kde.kwin.Scripting.loadScript "$work/$name.js" "$name" >/dev/null
  gdbus call "${k[@]}" --method org.kde.kwin.Scripting.start >/dev/null
  for _ in $(seq 50); do
    grep -q "$token end" "$log" && break
    sleep 0.05
  done
  gdbus call "${k[@]}" --method org.kde.kwin.Scripting.unloadScript "$name" >/dev/null
  grep -q "$token end" "$log" || fail "the KWin script printed nothing"
  sed -n "s/.*$token \([0-9]\+ .*\)/\1/p" "$log"
}
# The program's windows at least 100 px wide: its cards; and 1 px wide: the
# edge strips that watch for the pointer. "x y w h layer kind".
cards() { windows | awk -v p="$pid" '$1 == p && $4 >= 100 { print $2, $3, $4, $5, $6, $7 }'; }
strips() { windows | awk -v p="$pid" '$1 == p && $4 == 1 { print $2, $3, $4, $5, $6, $7 }'; }

W=${KWIN_WIDTH:-1512} H=${KWIN_HEIGHT:-982}

# The captured notebook with a slow USB 2 stick on its left-front port, and
# the same notebook with that port empty.
# shellcheck source=../support/stick-machine.sh
. "$(dirname "$0")/../support/stick-machine.sh"
stick_machine "$data" "$work"

echo "0. --version names the layer-shell path"
"$plug" --version | grep -qx 'Window system: Wayland (layer-shell)' ||
  fail "--version says: $("$plug" --version 2>&1)"

echo "1. plug-in card beside the port"
XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root "$plug" >>"$work/log" 2>&1 &
pids+=($!)
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the program ended"
[ -z "$(cards)" ] || fail "a card is shown with nothing plugged in: $(cards)"
swap plugged
# The marker centre of the port, from the program's own report (y up).
marker=$(PLUGSCOPE_ROOT=$work/root "$plug" --dump | awk 'NR == 1 {
  for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9]+,-?[0-9]+$/) { print $i; exit } }')
[ -n "$marker" ] || fail "no marker position in --dump"
my=$((H - ${marker#*,}))
t0=$(now)
has_card() { [ -n "$(cards)" ]; }
await 3 has_card || fail "no card window within 3 s of plugging in"
echo "   card window after $(since "$t0") s: $(cards | head -1)"
# The card slides in from outside the screen: wait until two readings agree.
last=
at_rest() {
  local now_
  now_=$(cards | head -1)
  [ -n "$now_" ] && [ "$now_" = "$last" ] && return 0
  last=$now_
  return 1
}
await 3 at_rest || fail "the card did not come to rest within 3 s: $last"
read -r x y w h layer kind <<<"$last"
# KWin's overlay layer is 10 in KWin 5 and 9 in KWin 6, which dropped the
# dock layer below it.
overlay=10
gdbus call --session --dest org.kde.KWin --object-path /KWin --method org.kde.KWin.supportInformation \
  2>/dev/null | grep -q 'KWin version: 6\.' && overlay=9
[ "$kind" = wayland ] && [ "$layer" = "$overlay" ] ||
  fail "the card is not a layer surface on the overlay layer (layer $layer, $kind window)"
[ "$x" -eq 0 ] || fail "the card is not at the left edge: x=$x"
[ "$my" -ge "$y" ] && [ "$my" -lt $((y + h)) ] || fail "the card (rows $y..$((y + h))) is not beside the port (row $my)"
[ "$h" -le 200 ] && [ $((x + w)) -lt $((W / 2)) ] || fail "the card reaches into the middle of the screen: $x $y ${w}x$h"
echo "   a layer surface at the left edge, rows $y..$((y + h)), beside the marker row $my"
read -r sx sy sw sh _ < <(strips | head -1) || fail "no edge strip for the active port"
[ "$sx" -eq 0 ] && [ "$my" -ge "$sy" ] && [ "$my" -lt $((sy + sh)) ] ||
  fail "the edge strip ($sx $sy ${sw}x$sh) is not at the left edge beside the port (row $my)"
echo "   edge strip at x=0, rows $sy..$((sy + sh))"
echo "PASS"
