#!/usr/bin/env bash
# The tray application on GNOME's compositor (run by tests/support/mutter-session.sh:
# mutter headless, 1512 x 982, Xwayland): the program takes the Xwayland path,
# its cards are override-redirect X windows at their global place beside the
# port (checked with xwininfo; bare mutter takes no screenshots), and the
# pointer moved to the screen edge through org.gnome.Mutter.RemoteDesktop
# brings out the interactive card, which stays while the pointer is on it and
# leaves once it is gone.
#
#   mutter.sh PLUGSCOPE DATA_DIR
set -euo pipefail

plug=$1 data=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/scratch.sh
. "$(dirname "$0")/../support/scratch.sh"
fail() {
  echo "FAIL: $*" >&2
  echo "--- windows:" >&2
  xwininfo -root -tree >&2 || true
  for f in "$work"/*.log; do echo "--- $f:" >&2; cat "$f" >&2; done
  exit 1
}

# Visible windows of the program as "x y w h override-redirect", one a line.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --class plugscope 2>/dev/null || true); do
    xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
      /Width:/ {w=$2} /Height:/ {h=$2} /Override Redirect State/ {o=$4} END {print x, y, w, h, o}'
  done
  return 0
}
# Waits up to $1 seconds until the windows include line $2.
await() {
  for _ in $(seq $(($1 * 20))); do
    windows | grep -qxF "$2" && return 0
    sleep 0.05
  done
  return 1
}
# Waits up to $1 seconds until no window is line $2.
await_gone() {
  for _ in $(seq $(($1 * 20))); do
    windows | grep -qxF "$2" || return 0
    sleep 0.05
  done
  return 1
}
start() { # machine, arguments...
  local machine=$1
  shift
  env PLUGSCOPE_ROOT="$data/$machine" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 LANGUAGE=en \
    "$plug" "$@" >"$work/$machine.log" 2>&1 &
  pids+=($!)
}

# The card of a port on the 1512 x 982 screen, in X coordinates (y down): a
# left-side card is flush with x 0, a right-side one with x 1512; the ports'
# places come from the captured firmware.
left_front_card="0 812 420 100 yes"
right_back_card="1092 732 420 100 yes"
right_front_card="1092 812 420 100 yes"
left_front_strip="0 827 1 70 yes"

# The session's path as --version reports it.
env LC_ALL= LC_MESSAGES= LANG=C.UTF-8 LANGUAGE=en "$plug" --version |
  grep -qx 'Window system: Wayland via Xwayland' ||
  fail "--version says: $("$plug" --version 2>&1)"

# --demo on a notebook with two active ports on the right: both cards beside
# their own ports, not stacked in the middle of the screen.
start usb4-tbt4 --demo
await 10 "$right_back_card" || fail "no right-back card at $right_back_card"
await 5 "$right_front_card" || fail "no right-front card at $right_front_card"
grep -q "no global pointer" "$work/usb4-tbt4.log" && fail "the strips' pointer did not start"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# Hover: a slow stick on the left-front port, plugged in before the start (no card).
start emarked-usb2-stick
await 10 "$left_front_strip" || fail "no edge strip beside the left-front port"
! windows | grep -qF ' 420 100 ' || fail "a card without a plug-in or hover"

coproc POINTER { /usr/bin/python3 "$here/../support/mutter_pointer.py"; }
pids+=("$POINTER_PID")
pointer() {
  local answer
  [ $# -eq 0 ] || echo "$*" >&"${POINTER[1]}"
  read -r -t 10 -u "${POINTER[0]}" answer || fail "remote desktop pointer: no answer to '$*'"
  [ "$answer" = ok ] || fail "remote desktop pointer: $answer"
}
pointer # the session has started

# Resting at the screen edge beside the port brings out its card.
pointer to 0 860
await 5 "$left_front_card" || fail "resting at the edge brought no card"
# On the card it stays (past the 0.4 s release and the 0.35 s fade)...
pointer by 150 0
sleep 1.5
windows | grep -qxF "$left_front_card" || fail "the card left while the pointer was on it"
# ...and off it, over no X window at all, it goes.
pointer to 800 400
await_gone 5 "$left_front_card" || fail "the card stayed after the pointer left"
# Once more: the strip still sees the pointer after a card covered it.
pointer to 0 860
await 5 "$left_front_card" || fail "the second rest at the edge brought no card"

# Leaving however the pointer leaves: in one jump straight from the edge (X
# then still reports the pointer at the edge, inside the strip the card
# uncovers), and in small steps across the card. Each time the card leaves
# within a second (0.4 s and the fade) and stays gone, and the next rest at
# the edge brings it back. (Each rest a little lower: back at the very pixel
# X last saw, the pointer gives an X client no event and no new position.)
now() { date +%s.%N; }
gone_within() { # seconds, how the pointer left
  local t0
  t0=$(now)
  await_gone 3 "$left_front_card" || fail "the card stayed after the pointer left $2"
  awk -v a="$t0" -v b="$(now)" -v l="$1" 'BEGIN { exit !(b - a < l) }' ||
    fail "the card took more than $1 s to leave after the pointer left $2"
  sleep 1.5
  windows | grep -qxF "$left_front_card" && fail "the card came back after the pointer left $2"
  return 0
}
y=850
for way in jump steps jump jump; do
  pointer to 0 $y
  y=$((y + 10))
  await 5 "$left_front_card" || fail "resting at the edge brought no card before the $way"
  sleep 0.5
  if [ "$way" = jump ]; then
    pointer by 800 -460
  else
    for _ in $(seq 12); do pointer by 40 -10; done
  fi
  gone_within 1.2 "in a $way"
  echo "mutter: the held card left within a second of a $way off it, stayed gone, came back on the next rest"
done

echo quit >&"${POINTER[1]}"
echo "mutter: cards beside their ports, hover at the edge: ok"
