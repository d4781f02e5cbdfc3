#!/usr/bin/env bash
# Installs, on Debian 12, what the arm64 cross build and its qemu test runs
# need on top of scripts/install-deps.sh: the aarch64 cross compiler, the
# user-mode emulator and the arm64 libraries through multiarch. Only what is
# missing is installed. Node-API headers come from the build machine's
# /usr/include/node, which does not depend on the architecture.
#
# Note: an arm64 -dev package must have the same version as its amd64 twin,
# so apt may upgrade the build machine's copy (e.g. libssl-dev) to match.
set -euo pipefail

packages=(
  g++-aarch64-linux-gnu
  libzstd-dev:arm64 libcjson-dev:arm64          # the library's dependencies
  libssl-dev:arm64 libgtest-dev:arm64           # test oracle and framework
  libstdc++6:arm64                              # C++ runtime for qemu runs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v qemu-aarch64 >/dev/null 2>&1 || command -v qemu-aarch64-static >/dev/null 2>&1 \
  || missing+=(qemu-user)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
