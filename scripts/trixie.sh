#!/usr/bin/env bash
# Runs the quick suite (scripts/test.sh --quick: the unit tests and the desktop
# tests against Debian 13's X server, mutter, GNOME Shell, sway, waybar, KWin and
# Plasma) and the Debian package test (scripts/package-test.sh --only debian)
# in a Debian 13 "trixie" root, from this checkout as it is now.
#
#   scripts/trixie.sh [--quick | --package]   default: both; one of them alone
#   scripts/trixie.sh --run COMMAND            a shell command in the checkout
#                                              there (after the packages)
#
# The root is kept between runs in $PLUGSCOPE_TRIXIE_ROOT (default
# /var/cache/plugscope/trixie) with its packages, its build folder
# (/var/cache/plugscope-build) and its ccache (/var/cache/ccache), and made
# again with debootstrap when it is missing or broken. The test packages are
# those of scripts/deps.sh --tests, run inside the root. The checkout (and the
# repository it belongs to, for a worktree) is bound into the root at its own
# path; /proc, /sys, /dev, /dev/pts and /dev/shm are bound too, and everything
# is unmounted however the run ends. Processes left in the root are ended by
# their id. Needs root (or sudo) and the package archive:
#
#   MIRROR   the archive (default: the first deb.debian.org-style URI in
#            /etc/apt, else http://deb.debian.org/debian)
#
# Prints the time of each step.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=MIRROR,PLUGSCOPE_TRIXIE_ROOT "$0" "$@"
fi
steps=(quick package) command=
case ${1:-} in
  '') ;;
  --quick) steps=(quick) ;;
  --package) steps=(package) ;;
  --run) steps=(run) command=${2:?--run needs a command} ;;
  *) echo "usage: $0 [--quick | --package | --run COMMAND]" >&2; exit 2 ;;
esac
command -v debootstrap >/dev/null ||
  { echo "trixie: needs debootstrap (scripts/deps.sh --tests installs it)" >&2; exit 2; }

root=${PLUGSCOPE_TRIXIE_ROOT:-/var/cache/plugscope/trixie}
mirror=${MIRROR:-$(grep -rhoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d 2>/dev/null |
  awk '{print $2}' | head -1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
mkdir -p "$(dirname "$root")"

# One run at a time per root.
exec 9>"$root.lock"
flock 9

now() { date +%s; }
say() { echo "trixie: $*" >&2; }

mounted=()
mount_in() { # bind SOURCE TARGET | proc TARGET
  if [ "$1" = proc ]; then
    mkdir -p "$root$2"
    mount -t proc proc "$root$2"
    mounted+=("$root$2")
  else
    mkdir -p "$root$3"
    mount --bind "$2" "$root$3"
    mounted+=("$root$3")
  fi
}
# Ends every process whose root is ours, by its id, then unmounts what we
# mounted, the last first, and anything else still mounted below the root.
release_root() {
  local p pids=()
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && pids+=("${p#/proc/}")
  done
  if [ ${#pids[@]} -gt 0 ]; then
    kill -TERM "${pids[@]}" 2>/dev/null || true
    sleep 1
    kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
  local m
  while read -r m; do
    umount -l "$m" 2>/dev/null || true
  done < <(awk -v r="$root/" 'index($2, r) == 1 {print $2}' /proc/self/mounts | sort -r)
}
trap release_root EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

in_root() { chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
  CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR="$repo" CCACHE_MAXSIZE=3G \
  BUILD_DIR=/var/cache/plugscope-build "$@"; }

# A usable root: debootstrap finished, and dpkg in it sees nothing half done.
healthy() {
  [ -x "$root/usr/bin/dpkg" ] && [ -f "$root/var/lib/plugscope-root" ] &&
    chroot "$root" /usr/bin/true 2>/dev/null &&
    [ -z "$(chroot "$root" dpkg --audit 2>&1)" ]
}

start=$(now)
release_root
if ! healthy; then
  if [ -e "$root" ]; then
    say "$root is broken; making it again"
    # Nothing may stay mounted below it (the checkout, /dev) when it goes.
    if awk -v r="$root/" 'index($2, r) == 1 {found = 1} END {exit !found}' /proc/self/mounts; then
      say "something is still mounted below $root; not removing it"
      exit 1
    fi
    rm -rf --one-file-system "$root"
  fi
  say "debootstrap trixie from $mirror into $root"
  debootstrap --variant=minbase --include=ca-certificates,git trixie "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
  touch "$root/var/lib/plugscope-root"
  say "debootstrap: $(($(now) - start)) s"
fi

# The archive's suites, the host's name service and its view of archive dates
# (a snapshot mirror's Release files may be past their Valid-Until).
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror trixie main
deb $mirror trixie-updates main
deb ${mirror%/debian}/debian-security trixie-security main
EOF
grep -hE '^Acquire::Check-(Valid-Until|Date)' /etc/apt/apt.conf.d/* 2>/dev/null >"$root/etc/apt/apt.conf.d/99plugscope-host" || true
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# Packages start no services in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount_in proc /proc
mount_in bind /sys /sys
mount_in bind /dev /dev
mount_in bind /dev/pts /dev/pts
mount_in bind /dev/shm /dev/shm
# The X servers' socket folder, sticky and writable by all.
mkdir -p "$root/tmp/.X11-unix"
chmod 1777 "$root/tmp" "$root/tmp/.X11-unix"
# The checkout at its own path, and for a worktree the repository it belongs to
# (release.sh reads the tracked files through git).
mount_in bind "$repo" "$repo"
common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
case $common in
  "$repo"/* | '') ;;
  *) mount_in bind "$common" "$common" ;;
esac

t=$(now)
in_root sh -c 'command -v git >/dev/null && git config --global safe.directory "*"' || true
in_root "$repo/scripts/deps.sh" --tests
say "packages: $(($(now) - t)) s ($(in_root dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii') installed)"

# The kept build folder belongs to one checkout path; another starts afresh
# (ccache keeps the second build short).
cache=$root/var/cache/plugscope-build/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$repo" "$cache"; then
  rm -rf "$root/var/cache/plugscope-build"
fi

status=0
for step in "${steps[@]}"; do
  t=$(now)
  case $step in
    quick)
      in_root bash -c "cd '$repo' && scripts/build.sh" || { status=1; say "build failed"; break; }
      say "build: $(($(now) - t)) s"
      t=$(now)
      in_root bash -c "cd '$repo' && scripts/test.sh --quick" || { status=1; say "quick suite failed"; }
      say "quick suite: $(($(now) - t)) s"
      ;;
    run)
      in_root bash -c "cd '$repo' && $command" || status=$?
      ;;
    package)
      in_root bash -c "cd '$repo' && scripts/package-test.sh --only debian" || { status=1; say "package test failed"; }
      say "package test: $(($(now) - t)) s"
      ;;
  esac
done
say "all: $(($(now) - start)) s"
exit $status
