#!/usr/bin/env bash
# Renders one card of every kind at both screen edges over a busy backdrop, in
# a throw-away X desktop with a compositor, in English and German, light and
# dark, and once at device pixel ratio 2. Saves the screenshots in docs/cards/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target card-gallery -j2 >/dev/null
gallery=$build/tools/card-gallery/card-gallery
out=$root/docs/cards
mkdir -p "$out"

# shot NAME SIZE LANGUAGE [ENV=VALUE...] [-- gallery args]
shot() {
  local name=$1 size=$2 language=$3
  shift 3
  local env=() args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do env+=("$1"); shift; done
  [ $# -gt 0 ] && shift && args=("$@")
  "$root/tests/support/desktop-session.sh" --no-tray --size "$size" -- \
    env QT_QPA_PLATFORM=xcb LC_ALL= LC_MESSAGES= LANG=C.UTF-8 LANGUAGE="$language" "${env[@]}" \
    "$gallery" "${args[@]}" --capture "$out/$name.png"
}

shot cards-en-light 1280x800 en
shot cards-de-light 1280x800 de
shot cards-en-dark 1280x800 en -- --dark
shot cards-de-dark 1280x800 de -- --dark
shot cards-en-light-2x 2560x1600 en QT_SCALE_FACTOR=2
shot cards-de-dark-2x 2560x1600 de QT_SCALE_FACTOR=2 -- --dark
shot power-en-light 1280x800 en -- --power
shot power-de-light 1280x800 de -- --power
shot power-en-dark 1280x800 en -- --power --dark
shot power-de-dark 1280x800 de -- --power --dark
shot verdicts-en-light 1280x800 en -- --verdicts
shot verdicts-de-dark 1280x800 de -- --verdicts --dark
