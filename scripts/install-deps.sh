#!/usr/bin/env bash
# Installs, on Debian 12, whatever the build, the tests and the benchmarks
# need and the machine lacks. Only missing packages are installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libzstd-dev libcjson-dev          # the library's dependencies
  libssl-dev libgtest-dev libbenchmark-dev zstd openssl   # test and benchmark oracles
  python3 tar binutils
  valgrind                          # the constant-time check (memcheck and its header)
  clang libclang-rt-14-dev          # the libFuzzer targets (clang only recommends its runtime)
  openjdk-17-jdk-headless libbcprov-java   # BouncyCastle, the Java SM2 peer of the tests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js (20 here, or Debian's own) with its headers: the Node-API host.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ! -f /usr/include/node/node_api.h ] && [ ! -f /usr/local/include/node/node_api.h ]; then
  missing+=(libnode-dev)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Node test oracle (sm-crypto) and the TypeScript compiler that checks
# the module's declarations, pinned by tests/node/package-lock.json.
if [ ! -d "$(dirname "$0")/../tests/node/node_modules/sm-crypto" ] ||
   [ ! -d "$(dirname "$0")/../tests/node/node_modules/typescript" ]; then
  npm ci --prefix "$(dirname "$0")/../tests/node" --no-audit --no-fund
fi
# The ArkTS linter and type checker of the platform's build (ohos-typescript),
# pinned by tests/arkts/package-lock.json.
if [ ! -d "$(dirname "$0")/../tests/arkts/node_modules/ohos-typescript" ]; then
  npm ci --prefix "$(dirname "$0")/../tests/arkts" --no-audit --no-fund
fi
