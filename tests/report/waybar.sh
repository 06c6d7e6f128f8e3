#!/usr/bin/env bash
# A real waybar reading `plugscope --watch --waybar` inside a throw-away
# headless sway (run by tests/support/sway-session.sh), with the module exactly
# as docs/waybar-example.md gives it, on a captured machine: the bar shows
# "USB-C –", then "USB-C 480 Mb/s !" in the slow colour once a stick is
# plugged in, and the tooltip when the pointer rests on the module. What the
# module shows is compared pixel for pixel with two modules of the same bar
# that print those texts once. When waybar ends, by SIGTERM and with sway
# exiting, no plugscope process is left.
#
#   waybar.sh PLUGSCOPE VIRTUAL_POINTER DATA_DIR WAYBAR_EXAMPLE_MD
# With PLUGSCOPE_SCREENSHOTS=DIR the bar with the tooltip is saved there
# (waybar.png). Timings are printed, never asserted. Run with
# SWAY_SESSION_KEEP=DIR, a failure leaves its screenshot (failed.png) and
# waybar's log there. Exits 77 without waybar.
set -euo pipefail

plug=$1 vp=$2 data=$(cd "$3" && pwd) doc=$4
shots=${PLUGSCOPE_SCREENSHOTS:-}
command -v waybar >/dev/null || { echo "SKIP: waybar is not installed" >&2; exit 77; }
for tool in grim convert python3 swaymsg; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
waybar_pid=''
cleanup() {
  [ -z "$waybar_pid" ] || kill "$waybar_pid" 2>/dev/null || true
  [ -z "${POINTER_PID:-}" ] || kill "$POINTER_PID" 2>/dev/null || true
  for p in $(watches); do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${SWAY_SESSION_OUT:-}" ] && [ -d "${SWAY_SESSION_OUT}" ]; then
    cp "$work/waybar.log" "$SWAY_SESSION_OUT/" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${SWAY_SESSION_OUT:-}" ] && [ -f "$work/shot.ppm" ]; then
    convert "$work/shot.ppm" "$SWAY_SESSION_OUT/failed.png"
  fi
  [ -f "$work/waybar.log" ] && sed 's/^/   waybar: /' "$work/waybar.log" | tail -20 >&2
  exit 1
}
# shellcheck source=../support/await.sh
. "$(dirname "$0")/../support/await.sh"

# The machine, empty, with `swap plugged` as the plug-in.
# shellcheck source=../support/stick-machine.sh
. "$(dirname "$0")/../support/stick-machine.sh"
stick_machine "$data" "$work"

# The program by the name the documented module runs.
mkdir "$work/bin"
ln -s "$plug" "$work/bin/plugscope"

# Every plugscope --watch this test's bars started, by pid: found by the
# command line and by the machine in their environment.
watches() {
  local p
  for p in /proc/[0-9]*; do
    # (a process may end between the glob and the read)
    [ "$( { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null)" = "plugscope --watch --waybar " ] || continue
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "PLUGSCOPE_ROOT=$work/root" &&
      echo "${p#/proc/}"
  done
  return 0
}
running() { [ -n "$(watches)" ]; }
none_left() { [ -z "$(watches)" ]; }

# The bar: the documented module on the right; on the left, two modules that
# print what it should show empty and plugged, once, in the same style.
python3 - "$doc" "$work/config" <<'EOF'
import json, re, sys
doc = open(sys.argv[1], encoding="utf-8").read()
section = doc.split("\n## waybar\n", 1)[1].split("\n## ", 1)[0]
blocks = re.findall(r"```json\n(.*?)```", section, re.S)
module = json.loads("{" + blocks[0] + "}")
assert module["custom/usbc"]["exec"] == "plugscope --watch --waybar", module

# Read line by line as the module is, never waiting for the end of the
# output: waybar forks its commands from several threads, and a pipe of one
# may leak into another command that runs on.
def once(text, cls):
    line = json.dumps({"text": text, "class": cls}, ensure_ascii=False)
    return {"exec": "printf '%s\\n' '" + line + "'", "return-type": "json",
            "tooltip": False}

config = {"layer": "top", "position": "top", "height": 32,
          "modules-left": ["custom/empty", "custom/plugged"],
          "custom/empty": once("USB-C –", "empty"),
          "custom/plugged": once("USB-C 480 Mb/s !", "slow")}
config.update(module)
json.dump(config, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
EOF
cat >"$work/style.css" <<'EOF'
* { font-family: "DejaVu Sans"; font-size: 15px; border: none; border-radius: 0; min-height: 0; }
window#waybar { background: #202020; color: #ffffff; }
#custom-usbc, #custom-empty, #custom-plugged { padding: 0 6px; margin: 0 40px; }
.slow { color: #e5a50a; }
EOF

# Screenshots and what the bar shows: the columns of the bar that are not its
# background fall into runs (a module's text) split by gaps of 20 pixels.
# `bar N`: the third run (the module) equals run N pixel for pixel; prints the
# module's first and last column.
snap() { grim -t ppm "$work/shot.ppm"; }
cat >"$work/bar.py" <<'EOF'
import sys
def load(path):
    with open(path, "rb") as f:
        data = f.read()
    parts, pos = [], 0
    while len(parts) < 4:  # P6 W H MAX, each followed by one whitespace
        while data[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        parts.append(data[pos:end]); pos = end
    w, h = int(parts[1]), int(parts[2])
    return w, h, data[pos + 1:]
w, h, px = load(sys.argv[1])
def at(x, y):
    i = 3 * (y * w + x)
    return px[i:i + 3]
mode = sys.argv[2]
if mode == "bar":
    top, bottom = 0, 32
    bg = at(1, 1)
    cols = [any(at(x, y) != bg for y in range(top, bottom)) for x in range(w)]
    runs, start, gap = [], None, 0
    for x, c in enumerate(cols + [False] * 21):
        if c:
            if start is None: start = x
            gap, last = 0, x
        elif start is not None:
            gap += 1
            if gap >= 20: runs.append((start, last)); start = None
    if len(runs) != 3: print("runs", runs); sys.exit(1)
    def crop(r):
        return [b"".join(at(x, y) for x in range(r[0], r[1] + 1)) for y in range(top, bottom)]
    ref, mod = runs[int(sys.argv[3])], runs[2]
    print(mod[0], mod[1])
    sys.exit(0 if crop(ref) == crop(mod) else 1)
if mode == "changed":  # rows from y0 down: how many pixels differ from the other shot, and rows
    w2, h2, other = load(sys.argv[3])
    y0 = int(sys.argv[4])
    n, rows = 0, set()
    for y in range(y0, h):
        a, b = px[3 * y * w:3 * (y + 1) * w], other[3 * y * w:3 * (y + 1) * w]
        if a != b:
            d = sum(1 for x in range(w) if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3])
            n += d; rows.add(y)
    print(n, (max(rows) - min(rows) + 1) if rows else 0)
EOF
shows() { snap && python3 "$work/bar.py" "$work/shot.ppm" bar "$1" >"$work/span"; }

start_waybar() {
  PATH="$work/bin:$PATH" PLUGSCOPE_ROOT="$work/root" LC_ALL='' LC_MESSAGES='' LANG=C.UTF-8 \
    LANGUAGE=en waybar -c "$work/config" -s "$work/style.css" >>"$work/waybar.log" 2>&1 &
  waybar_pid=$!
}

t0=$(now)
start_waybar
await 20 running || fail "waybar started no plugscope --watch --waybar"
await 20 shows 0 || fail "the module does not show \"USB-C –\" (runs: $(cat "$work/span"))"
echo "waybar shows USB-C – after $(since "$t0") s"

t0=$(now)
swap plugged
await 10 shows 1 || fail "after the plug-in the module does not show \"USB-C 480 Mb/s !\""
echo "the plug-in reached the bar after $(since "$t0") s"
read -r x0 x1 <"$work/span"
# The slow class colours it.
[ "$(convert "$work/shot.ppm" -crop "$((x1 - x0 + 1))x32+$x0+0" +repage -fuzz 15% \
  -fill black +opaque '#e5a50a' -fill white -opaque '#e5a50a' -format '%[fx:maxima.r]' info:)" = 1 ] ||
  fail "the module is not in the slow colour"

# The tooltip: the pointer on the module; a popup below the bar with the port
# lines (four: the stick's port with its volumes and verdict, and the empty one).
coproc POINTER { exec "$vp"; }
pointer() {
  local reply
  echo "$*" >&"${POINTER[1]}"
  read -r -t 5 reply <&"${POINTER[0]}" || fail "the virtual pointer did not answer '$*'"
  [ "$reply" = ok ] || fail "virtual pointer: $reply"
}
cp "$work/shot.ppm" "$work/before.ppm"
# (at the module's lower right, where the cursor hides none of its text)
pointer move $((x1 - 2)) 28
pointer move $((x1 + 2)) 29
tooltip() {
  snap && read -r n rows < <(python3 "$work/bar.py" "$work/shot.ppm" changed "$work/before.ppm" 33) &&
    [ "$n" -gt 1000 ] && [ "$rows" -ge 60 ]
}
t0=$(now)
await 10 tooltip || fail "no tooltip of four lines below the module"
echo "the tooltip showed after $(since "$t0") s"
if [ -n "$shots" ]; then
  W=$(identify -format '%w' "$work/shot.ppm")
  convert "$work/shot.ppm" -crop "520x150+$((W - 520))+0" +repage "$shots/waybar.png"
fi

# waybar ends on SIGTERM: its plugscope with it.
kill -TERM "$waybar_pid"
wait "$waybar_pid" 2>/dev/null || true
waybar_pid=''
t0=$(now)
await 10 none_left || fail "plugscope still runs after waybar ended on SIGTERM: $(watches)"
echo "no plugscope left $(since "$t0") s after waybar ended on SIGTERM"

# sway exits under a running bar: the bar goes, and its plugscope with it.
start_waybar
await 20 running || fail "the second waybar started no plugscope"
t0=$(now)
swaymsg exit >/dev/null 2>&1 || true
await 10 none_left || fail "plugscope still runs after sway exited: $(watches)"
echo "no plugscope left $(since "$t0") s after sway exited"
wait "$waybar_pid" 2>/dev/null || true
waybar_pid=''
echo "ok"
