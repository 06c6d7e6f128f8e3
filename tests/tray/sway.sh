#!/usr/bin/env bash
# The tray application in a Wayland session, inside a throw-away headless sway
# (run by tests/support/sway-session.sh): a stick plugged into a captured
# machine brings out its card beside the port and nowhere else, seen on a
# screenshot; the passive card lets the pointer and a click through to a
# window under it; the pointer resting at the edge marker brings out the
# interactive card, which takes the click on its eject button (the window under
# it gets nothing) and reaches the ejection (a fake udisks2 on a private system
# bus); --demo shows every active port beside its own port; when sway goes
# away under the cards the program says so and neither crashes nor hangs.
#
#   sway.sh PLUGSCOPE VIRTUAL_POINTER DATA_DIR
# With PLUGSCOPE_SCREENSHOTS=DIR the plugged and the hover card are saved there
# (wayland-card.png, wayland-hover.png). Timings are printed, never asserted.
# Run with SWAY_SESSION_KEEP=DIR, a failure leaves its screenshot (failed.png),
# the program's output and sway's log there. On a scaled output
# (sway-session.sh --scale) screenshots and the pointer are in pixels, the
# program's report in points: the card must be as many points wide as
# unscaled, beside the port.
set -euo pipefail

plug=$1 vp=$2 data=$(cd "$3" && pwd)
udisks_template=$(cd "$data/.." && pwd)/eject/udisks2_mock.py
shots=${PLUGSCOPE_SCREENSHOTS:-}
for tool in grim convert dbus-daemon gdbus; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${SWAY_SESSION_OUT:-}" ] && [ -d "${SWAY_SESSION_OUT}" ]; then
    cp "$work/log" "$SWAY_SESSION_OUT/plugscope.log" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${SWAY_SESSION_OUT:-}" ] && [ -f "$work/shot.ppm" ]; then
    convert "$work/shot.ppm" "$SWAY_SESSION_OUT/failed.png"
  fi
  [ -f "$work/log" ] && sed 's/^/   plugscope: /' "$work/log" | tail -20 >&2
  exit 1
}
# shellcheck source=../support/await.sh
. "$(dirname "$0")/../support/await.sh"
AWAIT_STEP=0.05

# The output's size.
read -r W H < <(swaymsg -t get_outputs -r | awk -F'[:,]' '/"current_mode"/ {m = 1}
  m && /"width"/ {w = $2} m && /"height"/ {h = $2; print w + 0, h + 0; exit}')
[ -n "${W:-}" ] || fail "sway reports no output"
S=$(swaymsg -t get_outputs -r | awk -F'[:,]' '/"scale"/ {print $2 + 0; exit}')
# Points to pixels on this output.
px() { awk -v v="$1" -v s="${S:-1}" 'BEGIN { printf "%d", v * s + 0.5 }'; }

# Two states of one machine, as in desktop.sh: the captured notebook with a
# slow USB 2 stick on its left-front port, and the same notebook empty.
# shellcheck source=../support/stick-machine.sh
. "$(dirname "$0")/../support/stick-machine.sh"
stick_machine "$data" "$work"

# A fake udisks2 on a private system bus that knows the stick: sda with sda1
# and sda2 mounted where the captured machine's mount table has them.
cat >"$work/bus.conf" <<EOF
<busconfig><type>system</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF
exec 4< <(exec dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1)
pids+=($!)
read -r -t 10 sysbus <&4 || fail "the private system bus did not start"
DBUS_SYSTEM_BUS_ADDRESS=$sysbus /usr/bin/python3 -m dbusmock -t "$udisks_template" \
  -l "$work/udisks2.log" >/dev/null 2>&1 &
pids+=($!)
ud=(--address "$sysbus" --dest org.freedesktop.UDisks2 --object-path /org/freedesktop/UDisks2)
mock() { gdbus call "${ud[@]}" --method "org.freedesktop.DBus.Mock.$1" "${@:2}"; }
await 10 mock Trace >/dev/null 2>&1 || fail "the fake udisks2 did not start"
drive=/org/freedesktop/UDisks2/drives/Stick
mock AddDrive Stick "{'ConnectionBus': <'usb'>, 'Removable': <true>, 'CanPowerOff': <true>}" >/dev/null
mock AddBlock sda "{'Drive': <'$drive'>}" >/dev/null
for p in sda1:KINGSTON sda2:BACKUP; do
  mock AddBlock "${p%:*}" "{'Drive': <'$drive'>, 'Partition': <true>,
    'MountPoints': <['/media/alice/${p#*:}']>}" >/dev/null
done

# The virtual pointer, driven line by line: every command waits for its "ok".
coproc POINTER { exec "$vp"; }
pids+=("$POINTER_PID")
pointer() {
  local reply
  echo "$*" >&"${POINTER[1]}"
  read -r -t 5 reply <&"${POINTER[0]}" || fail "the virtual pointer did not answer '$*'"
  [ "$reply" = ok ] || fail "virtual pointer: $reply"
}

# Screenshots and what they show. A region is "clear" when every pixel is the
# background, "covered" by the share of pixels that are not.
snap() { grim -t ppm "$work/shot.ppm"; }
covered() { # x y w h
  convert "$work/shot.ppm" -crop "$3x$4+$1+$2" +repage -fuzz 2% -fill black -opaque "$bg" \
    -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:
}
clear() { awk -v c="$(covered "$@")" 'BEGIN { exit !(c == 0) }'; }
# At least $5 of the region is covered.
shows() { awk -v c="$(covered "$1" "$2" "$3" "$4")" -v m="$5" 'BEGIN { exit !(c >= m) }'; }
# The first and last covered column of row y between x0 and x1.
span() { # y x0 x1
  convert "$work/shot.ppm" -crop "$(($3 - $2))x1+$2+$1" +repage txt:- |
    awk -v bg="$(echo "$bg" | tr a-f A-F)" -v x0="$2" 'NR > 1 { split($1, a, ","); c = $3;
      if (c != bg) { if (f == "") f = a[1] + x0; l = a[1] + x0 } } END { if (f != "") print f, l }'
}

start() {
  DBUS_SYSTEM_BUS_ADDRESS=$sysbus XDG_CONFIG_HOME=$work/config PLUGSCOPE_ROOT=$work/root \
    "$plug" "$@" >>"$work/log" 2>&1 &
  pids+=($!)
  pid=$!
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

# The centre of a port's edge marker from the program's own report (x,y in
# points with y up), turned into output pixels with y down. Every active
# port: "side y".
markers() {
  PLUGSCOPE_ROOT=$work/root "$plug" --dump | awk -v h="$H" -v w="$W" -v s="${S:-1}" '$0 ~ / aktiv / {
    for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9]+,-?[0-9]+$/) {
      split($i, m, ","); print (m[1] * s < w / 2 ? "left" : "right"), int(h - m[2] * s + 0.5); break } }'
}
middle() { clear $((W / 2 - 300)) $((H / 2 - 250)) 600 500; }
# A card beside the port whose marker centre is at row y on side s: covered
# pixels fill a 200 x 40 band centred on the marker row (the shortest card
# is about 50 px high), starting inside the card's 14 px margin at that edge.
card_at() { # side y
  # 120 points wide: the narrowest card ("Display connected") is about 160.
  local x
  x=$(px 16)
  [ "$1" = left ] || x=$((W - $(px 136)))
  shows "$x" $(($2 - 20)) "$(px 120)" 40 0.9
}
# The same on a fresh screenshot.
shown() { snap && card_at "$@"; }
# The whole screen but the top rows, where the pointer is parked between steps
# (sway draws the cursor into screenshots).
nothing() { snap && clear 0 "$(px 30)" "$W" $((H - $(px 30))); }
park() { pointer move $((W / 2)) 0; }
ejected() { [[ $(mock Trace) == *PowerOff* ]]; }

# A plain window under everything, spread over the output by sway: it reports
# the pointer events that reach it, and its grey is the background of every
# screenshot.
exec 5< <(exec "$vp" --window)
pids+=($!)
# It is sized in points.
probe="ready $(awk -v w="$W" -v h="$H" -v s="${S:-1}" 'BEGIN { printf "%dx%d", w / s, h / s }')"
while read -r -t 5 line <&5; do
  [[ $line == error* ]] && fail "probe window: $line"
  [ "$line" = "$probe" ] && break
done
[ "${line:-}" = "$probe" ] || fail "the probe window did not cover the output: ${line:-nothing}"
bg='#808080'
# The probe's events from now until it is quiet for 0.3 s.
probe_events() {
  local l out=
  while read -r -t 0.3 l <&5; do out+="$l"$'\n'; done
  printf %s "$out"
}

# The probe is arranged once the pointer moving over it is reported.
probe_sees() { pointer move $((W / 2)) $((RANDOM % 100 + 1)); [ -n "$(probe_events)" ]; }
await 5 probe_sees || fail "the probe window gets no pointer events"

echo "0. --version names the layer-shell path"
"$plug" --version | grep -qx 'Window system: Wayland (layer-shell)' ||
  fail "--version says: $("$plug" --version 2>&1)"

echo "1. plug-in card"
park
start
sleep 1.5
# The tray icon and menu use Qt's Wayland platform where it is installed, as
# in a real session (XDG_SESSION_TYPE=wayland); the cards use their own
# connection either way.
qpa=xcb
grep -q libqwayland "/proc/$pid/maps" && qpa=wayland
echo "   Qt's own platform: $qpa"
if compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
  [ "$qpa" = wayland ] || fail "Qt's Wayland platform is installed but the program runs Qt on $qpa"
fi
nothing || fail "something is shown with nothing plugged in (covered $(covered 0 30 "$W" $((H - 30))))"
swap plugged
t0=$(now)
read -r side my < <(markers) || true
[ "${side:-}" = left ] || fail "the --dump report has no left active port: $(PLUGSCOPE_ROOT=$work/root "$plug" --dump)"
await 5 shown left "$my" || fail "no card beside the left-front port (row $my) within 5 s of plugging in"
echo "   card on screen $(since "$t0") s after the root switch (screenshot polling)"
if [ -n "$shots" ]; then
  sleep 0.4 # past the slide-in
  snap
  convert "$work/shot.ppm" -crop "$(px 640)x$(px 240)+0+$((my - $(px 120)))" +repage "$shots/wayland-card.png"
fi

echo "2. the passive card lets the pointer through"
probe_events >/dev/null
pointer move 200 $((my + 10))
pointer move 201 "$my"
pointer click
events=$(probe_events)
snap
card_at left "$my" || fail "the card left before the pointer went over it"
# The probe reports points: on a scaled output any motion will do.
want="motion 201 $my"
[ "${S:-1}" = 1 ] || want="motion .*"
grep -qx "$want" <<<"$events" ||
  fail "the window under the card got no pointer motion at 201,$my: $(echo $events)"
grep -qx button <<<"$events" || fail "the click on the passive card did not reach the window under it"
echo "   the window under the card got: $(echo "$events" | tr '\n' ' ')"
park
middle || fail "something is shown in the middle of the screen"
clear $((W - $(px 430))) "$(px 30)" "$(px 430)" $((H - $(px 30))) || fail "something is shown at the right edge"
clear 0 "$(px 30)" "$(px 430)" $((my - $(px 90))) || fail "something is shown above the card"
read -r cx0 cx1 < <(span "$my" 0 "$(px 600)")
echo "   card at the left edge, columns $cx0..$cx1, marker row $my (scale ${S:-1})"
[ "$cx0" -le "$(px 16)" ] || fail "the card is not at the left edge (first column $cx0)"
# As many points wide as on an unscaled output: about 160 to 420.
points=$(awk -v a="$cx0" -v b="$cx1" -v s="${S:-1}" 'BEGIN { printf "%d", (b - a + 1) / s }')
[ "$points" -ge 150 ] && [ "$points" -le 420 ] ||
  fail "the card is $points points wide at scale ${S:-1} (columns $cx0..$cx1)"
await 8 nothing || fail "the card did not leave after its countdown"
echo "   card gone $(since "$t0") s after plug-in"
[ "$(mock Trace)" = "(@a(sss) [],)" ] || fail "an ejection without a click: $(mock Trace)"

echo "3. hover at the edge marker"
pointer move 0 "$my"
t1=$(now)
await 3 shown left "$my" ||
  fail "no card after resting the pointer at the edge marker (0,$my)"
echo "   interactive card after $(since "$t1") s"
sleep 0.6 # past the slide-in
snap
[ -z "$shots" ] || convert "$work/shot.ppm" -crop "$(px 640)x$(px 240)+0+$((my - $(px 120)))" +repage "$shots/wayland-hover.png"
middle || fail "the hover card is shown in the middle of the screen"
sleep 1.5
snap
card_at left "$my" || fail "the held card left while the pointer rested at the edge"
park
await 3 nothing || fail "the card stayed after the pointer left the edge"
echo "   released after the pointer left"
pointer move 0 "$my"
await 3 shown left "$my" || fail "no card on resting at the edge marker again"
sleep 0.6 # past the slide-in
snap

echo "4. eject"
# The eject button sits at the card's trailing end: 15 px margin, 28 px wide,
# on the card's middle row (the first column may be the cursor's).
read -r cx0 cx1 < <(span "$my" 0 "$(px 600)")
bx=$((cx1 - $(px 29)))
pointer move 30 "$my"
pointer move "$bx" "$my"
probe_events >/dev/null
pointer click
events=$(probe_events)
[ -z "$events" ] || fail "the interactive card let the pointer through to the window under it: $(echo $events)"
await 5 ejected ||
  fail "the click at $bx,$my (card columns $cx0..$cx1) did not reach the ejection: $(mock Trace)"
trace=$(mock Trace)
for want in "block_devices/sda1', 'Unmount'" "block_devices/sda2', 'Unmount'" "drives/Stick', 'PowerOff'"; do
  [[ $trace == *"$want"* ]] || fail "ejection trace lacks $want: $trace"
done
echo "   udisks2 got: $(echo "$trace" | grep -o "[a-z_]*/[A-Za-z0-9]*', '[A-Za-z]*'" | tr -d "'" | tr '\n' ' ')"
park
stop

echo "5. --demo shows every active port beside its own port"
rm "$work/root"
ln -s "$data/usb4-tbt4" "$work/root"
mapfile -t ports < <(markers)
[ ${#ports[@]} -ge 2 ] || fail "usb4-tbt4 should have two active ports: ${ports[*]}"
start --demo
all() {
  local p
  snap || return 1
  for p in "${ports[@]}"; do card_at $p || return 1; done
}
await 5 all || fail "--demo did not show a card beside every active port (${ports[*]})"
snap
middle || fail "--demo shows something in the middle of the screen"
echo "   cards beside: $(printf '%s; ' "${ports[@]}")"

echo "6. the compositor goes away"
# Last: sway (its pid is in its socket's name) ends under the shown cards. The
# program says so in one line and runs on or ends on its own; no crash, no
# hang.
sway_pid=${SWAYSOCK%.sock}
sway_pid=${sway_pid##*.}
: >"$work/log"
kill "$sway_pid"
gone() { ! kill -0 "$pid" 2>/dev/null; }
if await 5 gone; then
  set +e
  wait "$pid"
  rc=$?
  set -e
  [ "$rc" -lt 128 ] || fail "the program died of signal $((rc - 128)) when the compositor went away"
  echo "   the program ended with status $rc"
else
  echo "   the program runs on"
fi
grep -q "compositor" "$work/log" || fail "no line about the lost compositor"
echo "   $(grep -m1 compositor "$work/log")"
stop
echo "PASS"
