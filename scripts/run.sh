#!/usr/bin/env bash
# Installs what building and running need, builds the program and its tray
# module, and runs plugscope with the given arguments (for example --dump,
# --demo). Only the program's own output reaches standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --program
exec "${BUILD_DIR:-build}/plugscope" "$@"
