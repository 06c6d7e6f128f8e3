#!/usr/bin/env bash
# Follows the README's two commands as a new user would on a fresh Debian 12
# ("bookworm") or Debian 13 ("trixie"): makes a minimal root of that release
# with debootstrap from the package archive this machine uses, adds a user
# with sudo, clones this repository into its home, runs
# `scripts/run.sh --dump` and then `scripts/test.sh $TEST_ARGS` there, and
# prints how many packages each command installed, what it built and how long
# it took. Needs root and the package archive; not part of the test suite.
#
#   sudo scripts/fresh-check.sh RELEASE [ROOT]
#
#   RELEASE    bookworm or trixie
#   ROOT       where the system goes (default /var/tmp/plugscope-fresh-RELEASE);
#              it is removed at the end unless KEEP=1
#   TEST_ARGS  for scripts/test.sh (default none: the whole test command, as
#              the README gives it; --quick for the first step only)
#   FIRST_ONLY 1: the first command only (scripts/run.sh --dump), no tests
#   MIRROR     the archive (default: the first deb.debian.org-style URI in
#              /etc/apt, else http://deb.debian.org/debian)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
release=${1:-}
case $release in
  bookworm) name="Debian 12" ;;
  trixie) name="Debian 13" ;;
  *) echo "usage: $0 bookworm|trixie [ROOT]" >&2; exit 2 ;;
esac
root=${2:-/var/tmp/plugscope-fresh-$release}
test_args=${TEST_ARGS-}
user=newuser

[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "fresh-check: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }
[ -e "$root" ] && { echo "fresh-check: $root exists; remove it or name another folder" >&2; exit 2; }

mirror=${MIRROR:-$(grep -rhoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d 2>/dev/null |
  awk '{print $2}' | head -1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  [ "${KEEP:-0}" = 1 ] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT

mount_in() { # TYPE-or-bind SOURCE TARGET
  mkdir -p "$root$3"
  case $1 in
    bind) mount --bind "$2" "$root$3" ;;
    # /dev with what is mounted below it: /dev/pts, and /dev/shm, which
    # Wayland clients' shared memory needs.
    rbind) mount --rbind "$2" "$root$3" && mount --make-rslave "$root$3" ;;
    *) mount -t "$1" "$2" "$root$3" ;;
  esac
  mounted+=("$root$3")
}
packages() { chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii'; }
as_user() { chroot "$root" su - "$user" -c "$1"; }
# The last "[done/total]" line ninja printed: how many targets the build ran.
targets() { grep -oE '^\[[0-9]+/[0-9]+\]' "$1" | tail -1 | tr -d '[]' | cut -d/ -f2; }

t0=$(date +%s)
echo "fresh-check: debootstrap $release from $mirror into $root" >&2
debootstrap --variant=minbase --include=sudo,git,ca-certificates "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; exit 1; }
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb ${mirror%/debian*}/debian-security $release-security main
EOF
# The machine's own name resolves, as on an installed system (the installer
# writes it into /etc/hosts; sudo and rpmbuild complain otherwise).
host=$(hostname)
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' "$host" >"$root/etc/hosts"
echo "$host" >"$root/etc/hostname"
mount_in proc proc /proc
mount_in bind /sys /sys
mount_in rbind /dev /dev
# The archive's dates as this machine sees them (a snapshot mirror's Release
# files may be past their Valid-Until).
grep -hE '^Acquire::Check-(Valid-Until|Date)' /etc/apt/apt.conf.d/* 2>/dev/null >"$root/etc/apt/apt.conf.d/99host" || true
chroot "$root" useradd -m -s /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD:ALL" >"$root/etc/sudoers.d/$user"
git clone -q --no-local "$repo" "$root/home/$user/plugscope"
chroot "$root" chown -R "$user:$user" "/home/$user/plugscope"
base=$(packages)
echo "fresh-check: base system ready ($base packages, $(($(date +%s) - t0)) s)" >&2

run_step() { # NAME COMMAND
  local log=$root.$1.log start end status=0
  start=$(date +%s)
  as_user "cd plugscope && $2" >"$log.out" 2>"$log" || status=$?
  end=$(date +%s)
  echo "$((end - start)) $status"
}

read -r t1 s1 <<<"$(run_step run 'scripts/run.sh --dump')"
after_run=$(packages)
if [ "${FIRST_ONLY:-0}" = 1 ]; then
  cat <<EOF
fresh $name (minbase + sudo, git, ca-certificates): $base packages
scripts/run.sh --dump:  exit $s1, $((after_run - base)) packages installed, $(targets "$root.run.log") targets built, ${t1} s
what the first command printed last:
$(tail -n 4 "$root.run.log.out"; tail -n 1 "$root.run.log")
logs: $root.run.log
EOF
  exit 0
fi
read -r t2 s2 <<<"$(run_step test "scripts/test.sh${test_args:+ $test_args}")"
after_test=$(packages)

cat <<EOF
fresh $name (minbase + sudo, git, ca-certificates): $base packages
scripts/run.sh --dump:  exit $s1, $((after_run - base)) packages installed, $(targets "$root.run.log") targets built, ${t1} s
scripts/test.sh${test_args:+ $test_args}: exit $s2, $((after_test - after_run)) more packages, $(targets "$root.test.log") targets built, ${t2} s
what the first command printed last:
$(tail -n 4 "$root.run.log.out"; tail -n 1 "$root.run.log")
ctest: $(cat "$root.test.log" "$root.test.log.out" | grep -E 'tests passed|tests failed' | tail -1)
logs: $root.run.log $root.test.log
EOF
