#!/usr/bin/env bash
# Soak test of the tray application: runs it in a throw-away desktop
# (tests/support/desktop-session.sh) for the given minutes (default 10) while
# the machine below its PLUGSCOPE_ROOT changes every 200 ms: the root is a
# symlink flipped atomically (ln -sfn + mv -T) between the captured machines
# of tests/data and an empty machine. Samples the program's resident memory
# every 5 s; at the end switches to the empty machine, waits out the card
# countdowns and looks for card windows left behind.
#
#   scripts/soak.sh [minutes]        (PLUGSCOPE_BINARY=... to soak another build)
#
# Fails when the program dies, when its resident memory in the last minute
# exceeds the first minute's by more than 10 % and 4 MiB, or when a card is
# still on screen after the last switch. Prints the figures; the samples stay
# in build/soak-rss.tsv.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --inside ]; then
    minutes=${1:-10}
    binary=${PLUGSCOPE_BINARY:-$root/build/plugscope}
    if [ -z "${PLUGSCOPE_BINARY:-}" ]; then
        [ -f "$root/build/build.ninja" ] || (cd "$root" && scripts/build.sh >/dev/null)
        cmake --build "$root/build" --target plugscope -j2 >/dev/null
    fi
    exec "$root/tests/support/desktop-session.sh" -- "$0" --inside "$minutes" "$binary"
fi

minutes=$2 binary=$3
work=$(mktemp -d)
out=${SOAK_OUT:-$root/build/soak-rss.tsv}
mkdir -p "$(dirname "$out")"
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The machines: every captured one, then an empty one (no Type-C class, no
# USB devices, no mounts).
machines=()
for dir in "$root"/tests/data/*/; do
    [ -d "$dir/sys" ] || continue
    name=$(basename "$dir")
    cp -a "$dir" "$work/$name"
    machines+=("$name")
done
[ ${#machines[@]} -gt 0 ] || fail "no captured machines in tests/data"
mkdir -p "$work/empty/sys" "$work/empty/proc/self"
: >"$work/empty/proc/self/mountinfo"
machines+=(empty)
ln -s empty "$work/root"
swap() { ln -sfn "$1" "$work/root.new" && mv -T "$work/root.new" "$work/root"; }

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
# The program's visible card windows (cards are 100 px high; the tray icon is small).
cards() {
    local w h
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
        h=$(xwininfo -id "$w" 2>/dev/null | awk '/Height:/ {print $2}')
        [ "${h:-0}" -ge 60 ] && echo "$w (height $h)"
    done
    return 0
}

env PLUGSCOPE_ROOT="$work/root" QT_QPA_PLATFORM=xcb LC_ALL= LC_MESSAGES= LANG=C.UTF-8 \
    LANGUAGE=en "$binary" >"$work/log" 2>&1 &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program did not start: $(cat "$work/log")"

echo -e "seconds\tVmRSS_kB\tmachine\tcards" >"$out"
start=$(date +%s)
end=$((start + minutes * 60))
switches=0 i=0 next_sample=$start
while :; do
    now=$(date +%s)
    [ "$now" -lt "$end" ] || break
    machine=${machines[$((i % ${#machines[@]}))]}
    swap "$machine"
    switches=$((switches + 1)) i=$((i + 1))
    kill -0 "$pid" 2>/dev/null || fail "the program died after $switches switches ($((now - start)) s): $(tail -5 "$work/log")"
    if [ "$now" -ge "$next_sample" ]; then
        echo -e "$((now - start))\t$(rss)\t$machine\t$(cards | wc -l)" >>"$out"
        next_sample=$((next_sample + 5))
    fi
    sleep 0.2
done

# The last switch goes to the empty machine; after the refresh, the 4 s
# countdown and the fade no card may remain.
swap empty
sleep 8
kill -0 "$pid" 2>/dev/null || fail "the program died at the end: $(tail -5 "$work/log")"
mapfile -t left < <(cards)
echo -e "$(($(date +%s) - start))\t$(rss)\tempty\t${#left[@]}" >>"$out"
mapped=$(xwininfo -root -tree | grep -ci plugscope || true)

# First minute of samples (after start-up) and last minute: mean and max.
read -r first_mean first_max last_mean last_max n < <(awk -F'\t' -v total=$((minutes * 60)) '
    NR > 1 && $1 >= 5 && $1 < 65 { f += $2; fn++; if ($2 > fm) fm = $2 }
    NR > 1 && $1 >= total - 60 && $1 <= total { l += $2; ln++; if ($2 > lm) lm = $2 }
    END { printf "%d %d %d %d %d\n", f / fn, fm, l / ln, lm, NR - 1 }' "$out")
echo "soak: $minutes min, $switches switches among ${#machines[@]} machines every 200 ms, $n samples"
echo "VmRSS first minute: mean $first_mean kB, max $first_max kB"
echo "VmRSS last minute:  mean $last_mean kB, max $last_max kB"
shown=$(awk -F'\t' 'NR > 1 && $4 > 0 {n++} END {print n + 0}' "$out")
echo "samples with a card on screen: $shown of $n"
echo "windows of the program in the tree: $mapped; visible card windows after the last switch: ${#left[@]}"
[ ${#left[@]} -eq 0 ] || fail "cards left on screen: ${left[*]}"
awk -v f="$first_mean" -v l="$last_mean" 'BEGIN { exit !(l > f * 1.10 && l - f > 4096) }' &&
    fail "resident memory grew from $first_mean kB to $last_mean kB"
echo "soak passed"
