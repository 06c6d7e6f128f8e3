#!/usr/bin/env bash
# The packages as users meet them, each built from the release tarball
# (scripts/release.sh --worktree: the tracked files as they are now):
#
# Debian: the source and binary packages built with dpkg-buildpackage -us
# -uc; lintian reports no error and no warning on either; installed with apt-get (so its dependencies resolve). The
# program finds its tray application and display modules, and every library
# of the program, the modules and the Qt X11 platform plugin comes from a
# declared dependency; the installed /usr/bin/plugscope --dump on every
# captured machine without a display matches the golden reports, and --json
# the installed schema; the manual page, the desktop entry, the icon, the
# AppStream metadata (one id for all three), /usr/share/doc/plugscope and
# "Launch at login" are checked; then the package and whatever it pulled in
# are removed again.
#
# Fedora: the RPM spec built with rpmbuild -bb --nodeps (Debian's rpm; the
# build dependencies carry Fedora's names and go unchecked here, and the
# CMake macros Fedora's cmake package brings are stood in for). Arch: the
# PKGBUILD built with makepkg -d as the user nobody (makepkg refuses root).
# Both packages hold the .deb's files, at their own library folder, and
# neither build warns.
#
#   scripts/package-test.sh [--only debian|rpm|arch]
#
# Needs root or sudo. Refuses to run when plugscope is already installed.
# Builds in $BUILD_DIR/packages (default build/), with ccache where installed.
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
only=
if [ "${1:-}" = --only ]; then
    only=$2
    case $only in debian | rpm | arch) ;; *) echo "usage: $0 [--only debian|rpm|arch]" >&2; exit 2 ;; esac
fi
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }
# A step that fails unexpectedly says where.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

fail() { echo "FAIL: $*" >&2; exit 1; }
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 2>/dev/null | awk '$1 == "ii" {print $2}' | sort; }

if want debian && dpkg-query -W -f='${Status}' plugscope 2>/dev/null | grep -q 'install ok installed'; then
    fail "plugscope is installed already; remove it first (apt-get purge plugscope)"
fi

# Each build compiles the whole program. ccache, with the builds in fixed
# folders, lets a later run reuse what an earlier one compiled.
packages=$build/packages
rm -rf "$packages"
mkdir -p "$packages"
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$packages CCACHE_NOHASHDIR=1
fi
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

tarball=$(scripts/release.sh --worktree --out "$packages/release")
version=$(basename "$tarball" .tar.gz | sed 's/^plugscope-//')
echo "source: $(basename "$tarball") ($(du -k "$tarball" | cut -f1) KiB)"

# What a package (.deb, .rpm or .pkg.tar.*) holds: its files and links, one
# a line, sorted, with the library folder written @LIB@.
files() {
    case $1 in
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./|/|' ;;
    *.rpm) rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$1" | awk '$1 !~ /^d/ {print $2}' |
               grep -v '^/usr/lib/\.build-id/' ;;
    *) bsdtar -tf "$1" | grep -v '^\.' | grep -v '/$' | sed 's|^|/|' ;;
    esac | sed -E 's#^/usr/lib(64|/x86_64-linux-gnu)?/plugscope/#/usr/@LIB@/plugscope/#' | sort
}

# ---------------------------------------------------------------- Debian
# Built for every --only: the others' file lists are compared with it.
deb_files=$work/deb-files
tar -C "$packages" -xzf "$tarball"
# The source package too (-b builds the binary alone), so that lintian
# checks both.
(cd "$packages/plugscope-$version" && dpkg-buildpackage -us -uc) >"$work/deb.log" 2>&1 ||
    fail "dpkg-buildpackage: $(tail -30 "$work/deb.log")"
deb=$(ls "$packages"/plugscope_"$version"_*.deb)
changes=$(ls "$packages"/plugscope_"$version"_*.changes)
echo "debian: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Depends Recommends | sed 's/^/  /'
# Errors and warnings fail; informational tags are shown.
lintian --display-info --fail-on error,warning "$changes" >"$work/lintian" 2>&1 ||
    fail "lintian: $(cat "$work/lintian")"
sed 's/^/  lintian: /' "$work/lintian"
echo "lintian: no error, no warning"
files "$deb" >"$deb_files"

if want debian; then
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
        # A machine made at test time from a recording has only its reports here.
        [ -d "$dir/sys" ] || continue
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

    # The documentation: README (which the no-ports line points to), the JSON
    # schema, copyright and changelog; --json on every machine against the
    # installed schema.
    doc=/usr/share/doc/plugscope
    for f in README.md plugscope.schema.json copyright changelog; do
        [ -f $doc/$f ] || [ -f $doc/$f.gz ] || fail "$doc/$f missing"
    done
    grep -q '^License: GPL-3.0-or-later' $doc/copyright || fail "$doc/copyright names no GPL-3.0-or-later"
    python3 tests/report/json_schema.py $bin tests/data $doc/plugscope.schema.json >/dev/null ||
        fail "--json of the installed program against $doc/plugscope.schema.json"
    echo "documentation: $(ls $doc | tr '\n' ' ')"

    # With an X display the installed program finds its display module: the
    # session is X11 and the edge markers have a place.
    seen=$(tests/support/desktop-session.sh --no-tray --no-compositor -- sh -c \
        '"$0" --version && PLUGSCOPE_ROOT="$1" "$0" --dump' $bin "$root/tests/data/ucsi-laptop") ||
        fail "$bin under Xvfb failed: $seen"
    grep -qx 'Window system: X11' <<<"$seen" || fail "$bin --version under Xvfb: $seen"
    grep -q ' - aktiv ' <<<"$seen" && fail "$bin --dump under Xvfb placed no marker: $seen"
    echo "display module: X11 found, markers placed"

    # Manual page, desktop entry, icon, AppStream metadata: the entry, the
    # icon and the metadata share one id, and the metadata's screenshots are
    # pictures of docs/.
    page=$(man -w plugscope) || fail "man -w plugscope finds nothing"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || fail "manual page warnings: $warnings"
    echo "manual: $page"
    metainfo=$(dpkg -L plugscope | grep '^/usr/share/metainfo/.*\.metainfo\.xml$' || true)
    [ "$(wc -l <<<"$metainfo")" -eq 1 ] && [ -f "$metainfo" ] ||
        fail "not one AppStream metainfo file in the package: $metainfo"
    id=$(basename "$metainfo" .metainfo.xml)
    appstreamcli validate --strict --no-net "$metainfo" >"$work/appstream" 2>&1 ||
        fail "appstreamcli validate --strict: $(cat "$work/appstream")"
    grep -q "<id>$id</id>" "$metainfo" || fail "$metainfo is not named after its id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "$metainfo launches no $id.desktop"
    grep -q '<binary>plugscope</binary>' "$metainfo" || fail "$metainfo does not provide the binary"
    for url in $(sed -n 's|.*<image>https://plugscope.org/\(.*\)</image>.*|\1|p' "$metainfo"); do
        [ -f "$url" ] || fail "$metainfo shows a screenshot $url that is not in the tree"
    done
    desktop=/usr/share/applications/$id.desktop
    desktop-file-validate "$desktop" || fail "$desktop is not valid"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ "$icon" = "$id" ] || fail "$desktop names the icon $icon, not $id"
    svg=/usr/share/icons/hicolor/scalable/apps/$icon.svg
    [ -f "$svg" ] || fail "icon $svg missing"
    exec=$(sed -n 's/^TryExec=//p' "$desktop")
    [ "$(command -v "$exec")" = $bin ] || fail "TryExec=$exec does not find $bin"
    echo "desktop entry and metadata: $id, valid, icon $svg"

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

    "${apt[@]}" purge -y plugscope >/dev/null
    left=$(ls -d $bin /usr/share/doc/plugscope "$(dirname "$module")" "$metainfo" 2>/dev/null || true)
    [ -z "$left" ] || fail "left behind after purge: $left"
    echo "removed: nothing left"
fi

# Another package's files against the .deb's: the same, but for what only
# Debian ships (copyright, changelog), what Fedora marks as licence, and the
# documentation Debian compresses.
same_files() {
    local name=$1 list=$2
    diff <(grep -v -E '^/usr/share/doc/plugscope/(copyright|changelog\.gz)$' "$deb_files" | sed 's/\.md\.gz$/.md/') \
        <(grep -v -E '^/usr/share/licenses/' "$list") >"$work/diff" ||
        fail "the $name package's files differ from the .deb's (< .deb, > $name): $(cat "$work/diff")"
}

# ---------------------------------------------------------------- Fedora
if want rpm; then
    top=$packages/rpm
    mkdir -p "$top/SOURCES"
    cp "$tarball" "$top/SOURCES/"
    tar -C "$work" -xzf "$tarball" "plugscope-$version/packaging"
    # The CMake macros of Fedora's cmake-rpm-macros, which Debian's rpm lacks.
    cat >"$work/macros.cmake" <<'MACROS'
%__cmake /usr/bin/cmake
%_vpath_srcdir .
%_vpath_builddir redhat-linux-build
%__cmake_builddir %{_vpath_builddir}
%cmake \
  %{set_build_flags} \
  %__cmake -S "%{_vpath_srcdir}" -B "%{__cmake_builddir}" \\\
    -DCMAKE_C_FLAGS_RELEASE:STRING="-DNDEBUG" \\\
    -DCMAKE_CXX_FLAGS_RELEASE:STRING="-DNDEBUG" \\\
    -DCMAKE_VERBOSE_MAKEFILE:BOOL=ON \\\
    -DCMAKE_INSTALL_DO_STRIP:BOOL=OFF \\\
    -DCMAKE_INSTALL_PREFIX:PATH=%{_prefix} \\\
    -DINCLUDE_INSTALL_DIR:PATH=%{_includedir} \\\
    -DLIB_INSTALL_DIR:PATH=%{_libdir} \\\
    -DSYSCONF_INSTALL_DIR:PATH=%{_sysconfdir} \\\
    -DSHARE_INSTALL_PREFIX:PATH=%{_datadir} \\\
    -DBUILD_SHARED_LIBS:BOOL=ON
%cmake_build %__cmake --build "%{__cmake_builddir}" %{?_smp_mflags} --verbose
%cmake_install DESTDIR="%{buildroot}" %__cmake --install "%{__cmake_builddir}"
MACROS
    rpmbuild -bb --nodeps --load "$work/macros.cmake" --define "_topdir $top" \
        --define 'debug_package %{nil}' \
        "$work/plugscope-$version/packaging/rpm/plugscope.spec" >"$work/rpm.log" 2>&1 ||
        fail "rpmbuild: $(tail -30 "$work/rpm.log")"
    # (A build host whose own name does not resolve is no fault of the package.)
    grep -i '^warning' "$work/rpm.log" | grep -v 'Could not canonicalize hostname' &&
      fail "rpmbuild warns"
    rpm=$(ls "$top"/RPMS/*/plugscope-"$version"-*.rpm)
    echo "fedora: $(basename "$rpm") ($(du -k "$rpm" | cut -f1) KiB); requires $(rpm -qp --requires "$rpm" | grep -v '^rpmlib' | sed 's/(.*//' | sort -u | tr '\n' ' ')"
    files "$rpm" >"$work/rpm-files"
    grep -q '^/usr/lib64/plugscope/plugscope-gui\.so$' <(rpm -qlp "$rpm") || fail "the RPM has no /usr/lib64/plugscope"
    same_files Fedora "$work/rpm-files"
    echo "fedora: the .deb's files"
fi

# ---------------------------------------------------------------- Arch
if want arch; then
    dir=$packages/arch
    mkdir -p "$dir"
    cp "$tarball" "$(dirname "$tarball")/PKGBUILD" "$dir/"
    ccache_dir=$build/packages-ccache
    mkdir -p "$ccache_dir"
    as=()
    if [ "$(id -u)" -eq 0 ]; then
        chown -R 65534:65534 "$dir" "$ccache_dir"
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    (cd "$dir" && "${as[@]}" env HOME="$dir" CCACHE_DIR="$ccache_dir" \
        CCACHE_BASEDIR="$dir" makepkg -d --noconfirm --nocolor) \
        >"$work/arch.log" 2>&1 || fail "makepkg: $(tail -30 "$work/arch.log")"
    # -d says so itself; any other warning fails.
    grep 'WARNING' "$work/arch.log" | grep -v 'Skipping dependency checks' && fail "makepkg warns"
    pkg=$(ls "$dir"/plugscope-"$version"-*.pkg.tar.*)
    info=$(bsdtar -xOf "$pkg" .PKGINFO)
    for field in "pkgname = plugscope" "pkgver = $version-1" "license = GPL-3.0-or-later" "depend = qt6-base"; do
        grep -qx "$field" <<<"$info" || fail "the Arch package's .PKGINFO lacks '$field'"
    done
    # As namcap would: no build folder baked into the files, no RPATH.
    bsdtar -xf "$pkg" -C "$work" usr
    grep -rl "$dir" "$work/usr" && fail "the Arch package names its build folder"
    while read -r f; do
        if readelf -d "$f" 2>/dev/null | grep -E 'RPATH|RUNPATH'; then
            fail "$f has an RPATH"
        fi
    done < <(find "$work/usr" -type f)
    echo "arch: $(basename "$pkg") ($(du -k "$pkg" | cut -f1) KiB)"
    files "$pkg" >"$work/arch-files"
    grep -q '^/usr/lib/plugscope/plugscope-gui\.so$' <(bsdtar -tf "$pkg" | sed 's|^|/|') ||
        fail "the Arch package has no /usr/lib/plugscope"
    same_files Arch "$work/arch-files"
    echo "arch: the .deb's files"
fi
echo "package test passed"
