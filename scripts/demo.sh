#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds the release library and runs
# the main job end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
echo "== through Node.js"
VORNALTCORE_LIB="$PWD/build/release/libvornaltcore.so" node scripts/demo.mjs
