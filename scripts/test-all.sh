#!/usr/bin/env bash
# Builds and runs every test: the release build (native, command-line and
# Node.js suites), the address + undefined-behaviour sanitizer build (native
# suites, and the Node.js suite with the sanitizer runtimes preloaded), and
# a short run of every libFuzzer target (clang), and the arm64 cross build
# with its native suites under qemu on three CPUs (with the SM3/SM4/AES/SHA-2
# instructions, with AES/SHA-2 only, and with none), and the device library
# (musl, everything linked in) with its checks and native suites under qemu
# on two CPUs.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage's heading carries the minutes spent so far, so that a slow
# stage shows in the log.
stage() { printf '== %s (at %d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }
scripts/install-deps.sh
scripts/install-deps-arm64.sh
for preset in release sanitize; do
  stage "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
stage "fuzz targets, 10 s each"
scripts/fuzz.sh 10
stage "arm64"
scripts/cross-arm64.sh --no-install
stage "device library"
scripts/build-device.sh
stage "HAR around the device library"
tests/har/check_har.sh build/device-arm64/libvornaltcore.so \
  "$(sed -n 's/^project(vornaltcore VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" build/har-check
stage "done"
