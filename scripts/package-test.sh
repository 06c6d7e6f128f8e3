#!/usr/bin/env bash
# The Debian package as a user meets it: builds it with `cpack -G DEB` from the
# build directory, installs it with apt-get (so its dependencies resolve),
# checks that the program finds its tray application and display modules and that every
# library of the program, the modules and the Qt X11 platform plugin comes from
# a declared dependency, runs the installed /usr/bin/plugscope --dump on every
# captured machine without a display and compares with the golden reports, checks the manual page, the desktop entry
# and the icon, and removes the package and whatever it pulled in again.
# Needs root or sudo. Refuses to run when plugscope is already installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Inside a throw-away desktop: start the program, open its tray menu and choose
# "Launch at login" (the item above "Quit") with the keyboard.
#   package-test.sh --launch-at-login PROGRAM CONFIG_HOME MACHINE
if [ "${1:-}" = --launch-at-login ]; then
    program=$2 config=$3 machine=$4
    env XDG_CONFIG_HOME="$config" PLUGSCOPE_ROOT="$machine" QT_QPA_PLATFORM=xcb LC_ALL= \
        LC_MESSAGES= LANG=C.UTF-8 LANGUAGE=en "$program" >"$config/log" 2>&1 &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    icon=
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --pid $pid 2>/dev/null || true); do
            eval "$(xdotool getwindowgeometry --shell "$w")"
            [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ] && icon="$X $Y $WIDTH $HEIGHT"
        done
        [ -n "$icon" ] && break
        sleep 0.1
    done
    [ -n "$icon" ] || { echo "no tray icon: $(cat "$config/log")" >&2; exit 1; }
    read -r x y w h <<<"$icon"
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    sleep 1
    xdotool key Up key Up key Return
    for _ in $(seq 50); do
        [ -f "$config/autostart/plugscope.desktop" ] && exit 0
        sleep 0.1
    done
    echo "no autostart entry after choosing Launch at login: $(cat "$config/log")" >&2
    exit 1
fi
build=${BUILD_DIR:-build}
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

fail() { echo "FAIL: $*" >&2; exit 1; }
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null | awk '$1 == "ii" {print $2}' | sort; }

if dpkg-query -W -f='${Status}' plugscope 2>/dev/null | grep -q 'install ok installed'; then
    fail "plugscope is installed already; remove it first (apt-get purge plugscope)"
fi

[ -f "$build/build.ninja" ] || BUILD_DIR=$build scripts/build.sh
cmake --build "$build" --target plugscope -j2
work=$(mktemp -d)
before=$work/before
installed >"$before"
cleanup() {
    local rc=$?
    if dpkg-query -W -f='${Status}' plugscope 2>/dev/null | grep -q 'install ok installed'; then
        "${apt[@]}" purge -y plugscope >/dev/null || true
    fi
    # Whatever the install pulled in goes again.
    local added
    added=$(comm -13 "$before" <(installed) | tr '\n' ' ')
    [ -z "$added" ] || "${apt[@]}" purge -y $added >/dev/null || true
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT

(cd "$build" && rm -f plugscope_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/plugscope_*.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Depends Recommends | sed 's/^/  /'
cp "$deb" "$work/"
(cd "$work" && "${apt[@]}" install -y --no-install-recommends "./$(basename "$deb")" >/dev/null)
echo "installed; pulled in: $(comm -13 "$before" <(installed) | grep -vx plugscope | tr '\n' ' ')"

# Every library the program, its modules and the platform plugin load is
# found, and comes from a package in the program's dependency closure. The
# program itself links no Qt and no X or Wayland library.
bin=/usr/bin/plugscope
[ -x $bin ] || fail "$bin missing"
module=$(dpkg -L plugscope | grep '/plugscope/plugscope-gui\.so$' || true)
[ -f "$module" ] || fail "the tray application module plugscope-gui.so is not installed"
display=$(dpkg -L plugscope | grep '/plugscope/plugscope-display\.so$' || true)
[ -f "$display" ] || fail "the display module plugscope-display.so is not installed"
# Without a display the module's own first words show that the program found it.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY $bin 2>&1) && fail "$bin without a display exited 0"
[[ $said == "plugscope: no graphical session"* ]] || fail "$bin does not load its module: $said"
if ldd $bin | grep -E 'libQt6|libxcb|libwayland'; then fail "$bin links Qt, X or Wayland libraries"; fi
# Qt loads its X11 platform plugin at run time; no link names it.
qpa=$(dpkg -S '*/qt6/plugins/platforms/libqxcb.so' | head -1 | cut -d' ' -f2)
[ -f "$qpa" ] || fail "the Qt xcb platform plugin is not installed"
closure=$work/closure
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances plugscope | grep -v '^ ' | sed 's/:.*//' | sort -u >"$closure"
for object in $bin "$module" "$display" "$qpa"; do
    owner=$(dpkg -S "$object" | head -1 | sed 's/:.*//')
    grep -qx "$owner" "$closure" || fail "$object comes from $owner, not a dependency"
    ldd "$object" | grep -q 'not found' && fail "$object: $(ldd "$object" | grep 'not found')"
    for lib in $(ldd "$object" | awk '$3 ~ /^\// {print $3}'); do
        owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | sed 's/:.*//') ||
            owner=$(dpkg -S "$lib" 2>/dev/null | head -1 | sed 's/:.*//') || true
        [ -n "$owner" ] || fail "$lib (needed by $object) belongs to no package"
        grep -qx "$owner" "$closure" || fail "$lib (needed by $object) comes from $owner, not a dependency"
    done
done
echo "modules: $module $display"
echo "libraries: all found, all from declared dependencies ($(wc -l <"$closure") packages in the closure)"

# The installed program on every captured machine, without a display.
machines=0
for dir in tests/data/*/; do
    for language in en de; do
        golden=$dir/dump.$language.txt
        [ -f "$golden" ] || continue
        out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY PLUGSCOPE_ROOT="$root/$dir" \
            LC_ALL= LC_MESSAGES= LANG=C.UTF-8 LANGUAGE=$language $bin --dump) ||
            fail "$bin --dump failed on $dir"
        diff <(printf '%s\n' "$out") "$golden" >/dev/null ||
            fail "$bin --dump on $dir ($language) differs: $(diff <(printf '%s\n' "$out") "$golden")"
        machines=$((machines + 1))
    done
done
[ $machines -gt 0 ] || fail "no captured machine with a golden report in tests/data"
echo "dump: $machines golden reports match"

# With an X display the installed program finds its display module: the
# session is X11 and the edge markers have a place.
seen=$(tests/support/desktop-session.sh --no-tray --no-compositor -- sh -c \
    '"$0" --version && PLUGSCOPE_ROOT="$1" "$0" --dump' $bin "$root/tests/data/ucsi-laptop") ||
    fail "$bin under Xvfb failed: $seen"
grep -qx 'Window system: X11' <<<"$seen" || fail "$bin --version under Xvfb: $seen"
grep -q ' - aktiv ' <<<"$seen" && fail "$bin --dump under Xvfb placed no marker: $seen"
echo "display module: X11 found, markers placed"

# Manual page, desktop entry, icon.
page=$(man -w plugscope) || fail "man -w plugscope finds nothing"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
echo "manual: $page"
desktop=/usr/share/applications/plugscope.desktop
desktop-file-validate "$desktop" || fail "$desktop is not valid"
icon=$(sed -n 's/^Icon=//p' "$desktop")
svg=/usr/share/icons/hicolor/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "icon $svg missing"
exec=$(sed -n 's/^TryExec=//p' "$desktop")
[ "$(command -v "$exec")" = $bin ] || fail "TryExec=$exec does not find $bin"
echo "desktop entry: valid, icon $svg"

# "Launch at login" from the installed program's tray menu writes an autostart
# entry that starts the installed program.
config=$work/config
mkdir -p "$config"
tests/support/desktop-session.sh -- "$0" --launch-at-login $bin "$config" "$root/tests/data/ucsi-laptop" ||
    fail "Launch at login wrote no autostart entry"
autostart=$config/autostart/plugscope.desktop
desktop-file-validate "$autostart" || fail "$autostart is not valid"
line=$(grep '^Exec=' "$autostart")
[ "$line" = "Exec=$bin" ] || fail "the autostart entry says $line, not Exec=$bin"
echo "launch at login: $autostart says $line"
echo "package test passed"
