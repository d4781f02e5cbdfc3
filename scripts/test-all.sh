#!/usr/bin/env bash
# Builds and runs every test: the release build (native, command-line and
# Node.js suites), then the address + undefined-behaviour sanitizer build
# (native suites, and the Node.js suite with the sanitizer runtimes preloaded).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in release sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
