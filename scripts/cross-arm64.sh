#!/usr/bin/env bash
# Cross-builds the library and its native tests for arm64 with Debian's
# aarch64 toolchain and runs the native suites (GoogleTest programs, the
# load-without-host and export checks, the install test) under qemu-aarch64
# on three CPUs, so that every instruction path of the crypto code runs on the
# target architecture:
#   max                    AES, PMULL, SHA-1/2/3/512, SM3 and SM4 instructions
#   cortex-a53             AES, PMULL, SHA-1 and SHA-2; no SM3, SM4 or SHA-512
#   cortex-a53, no crypto  the extensions hidden from getauxval (a preloaded
#                          shim): the portable code everywhere
# Left out: the Node.js suite (the build machine's node cannot load an arm64
# library) and the command-line tool's shell tests (they start the tool
# directly, not through qemu).
#
# Usage: scripts/cross-arm64.sh [--no-install]   (as root on Debian 12 to
# install what is missing; --no-install only builds and tests)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--no-install" ]; then
  scripts/install-deps.sh
  scripts/install-deps-arm64.sh
fi

start=$SECONDS
phase=$SECONDS
lap() { echo "-- $1: $((SECONDS - phase)) s"; phase=$SECONDS; }

cmake --preset arm64-cross >/dev/null
cmake --build --preset arm64-cross
lap "build"

# The shim and the probe are target programs too.
helpers=build/arm64-cross/qemu-cpus
mkdir -p "$helpers"
aarch64-linux-gnu-gcc -O2 -Wall -Wextra -Werror -shared -fPIC \
  -o "$helpers/hide_crypto_hwcaps.so" scripts/arm64/hide_crypto_hwcaps.c
aarch64-linux-gnu-gcc -O2 -Wall -Wextra -Werror \
  -o "$helpers/show_hwcaps" scripts/arm64/show_hwcaps.c
qemu=$(command -v qemu-aarch64 || command -v qemu-aarch64-static)
shim=$PWD/$helpers/hide_crypto_hwcaps.so

failed=()
run_on() {  # run_on LABEL QEMU_CPU [LD_PRELOAD]
  local label=$1 cpu=$2 preload=${3:-}
  echo "== arm64 tests on $label"
  local env=(QEMU_CPU="$cpu")
  [ -n "$preload" ] && env+=(QEMU_SET_ENV="LD_PRELOAD=$preload")
  env "${env[@]}" "$qemu" "$helpers/show_hwcaps"
  if [ -n "$preload" ] && env "${env[@]}" "$qemu" \
      "$helpers/show_hwcaps" | grep -qv ' none$'; then
    echo "the extensions are still visible: the run would not reach the portable code"
    failed+=("$label"); return
  fi
  env "${env[@]}" ctest --preset arm64-cross || failed+=("$label")
  lap "tests on $label"
}
run_on "max" max
run_on "cortex-a53" cortex-a53
run_on "cortex-a53 without crypto extensions" cortex-a53 "$shim"

echo "-- total: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "arm64 tests failed on: ${failed[*]}"
  exit 1
fi
echo "arm64 tests passed on all three CPUs"
