#!/usr/bin/env bash
# Installs the Debian packages Plugscope needs, skipping those already
# installed, with the names of the release it runs on (VERSION_CODENAME in
# /etc/os-release: Debian 12 "bookworm" or Debian 13 "trixie"; on any other
# release it says so in one line and tries Debian 12's names):
#
#   scripts/deps.sh            what building and running the program need
#   scripts/deps.sh --tests    and what the tests and benchmarks need
set -euo pipefail

release=$( (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || true)
case $release in
  bookworm | trixie) ;;
  *)
    echo "deps.sh: release '${release:-unknown}' is not known (Debian 12 bookworm and Debian 13 trixie are); trying the Debian 12 package names" >&2
    release=bookworm
    ;;
esac

packages=(
  # build
  cmake ninja-build g++ pkg-config gettext
  qt6-base-dev libglib2.0-dev libudev-dev libxcb-xinput-dev libxcb-randr0-dev
  libwayland-dev libwayland-bin wayland-protocols zlib1g-dev
  # run: the tray icon and menu on Wayland, SVG icons
  qt6-wayland libqt6svg6
)
if [ "${1:-}" = --tests ]; then
  packages+=(
    # build the tests, benchmarks and tools; format and cache
    libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev clang-format ccache
    # tests: X server, compositor, tray host, D-Bus, screenshots, fake udisks2
    xvfb x11-apps x11-utils x11-xserver-utils xdotool xcompmgr trayer imagemagick
    dbus python3-dbus python3-dbusmock python3-jsonschema libglib2.0-bin desktop-file-utils
    fonts-dejavu-core fontconfig
    # tests: Wayland sessions (headless mutter, sway and KWin with Xwayland, screenshots)
    mutter sway grim xwayland kwin-wayland
    # tests: waybar on sway, reading plugscope --watch --waybar
    waybar
    # tests: the real GNOME Shell with the AppIndicator extension; Plasma's
    # shell and tray in KWin, with KWin's fake input protocol
    gnome-shell gnome-shell-extension-appindicator
    # tests: the shell's notification server (a gjs program the bus starts)
    gjs
    plasma-workspace plasma-desktop plasma-wayland-protocols
    # tests: uevents and a stand-in sysfs for the udev monitor
    umockdev libumockdev-dev
    # tests: the system's Thunderbolt service (boltd) on a stand-in sysfs,
    # asked to approve a dock
    bolt
    # benchmarks
    usbutils hyperfine
    # package test: the Debian package and its checks, the RPM, the Arch package
    # (dpkg-buildpackage wants build-essential among the build dependencies;
    # makepkg looks for pacman before it builds anything)
    build-essential dpkg-dev debhelper lintian appstream rpm makepkg pacman-package-manager
    libarchive-tools
    # the suite again in a Debian 13 root (scripts/trixie.sh)
    debootstrap
  )
  case $release in
    # Plasma 5.27's shell is a Qt 5 program: its Wayland plugin
    bookworm) packages+=(qtwayland5) ;;
    # Plasma 6 runs its tray watcher in kded6
    trixie) packages+=(kded6) ;;
  esac
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
