#!/usr/bin/env bash
# Installs what is missing, builds, and runs plugscope with the given arguments
# (for example --dump, --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/plugscope" "$@"
