#!/usr/bin/env bash
# Builds OpenSSL's libcrypto from Debian's source package for the device
# target (aarch64, musl), as the test oracle the native suites link. Only the
# static library and the headers are made; the result is kept in the cache
# and reused while the version stays the same.
#
# Usage: scripts/device/build-openssl.sh SOURCE_DIR PREFIX ZIG
set -euo pipefail
src=$1 prefix=$2 zig=$3
[ -f "$prefix/lib/libcrypto.a" ] && exit 0
work=$prefix.build
rm -rf "$work" "$prefix"
cp -a "$src" "$work"
cd "$work"
# Algorithms and subsystems no test uses are left out to keep the build short.
CC="$zig cc -target aarch64-linux-musl" AR=ar RANLIB=ranlib \
  ./Configure linux-aarch64 no-shared no-tests no-engine no-dso \
    no-comp no-cms no-ts no-ocsp no-srp no-ct no-idea no-mdc2 no-rc5 no-whirlpool \
    no-camellia no-aria no-seed no-bf no-cast no-ssl no-dtls no-tls \
    -O2 >/dev/null
make -s -j"${JOBS:-2}" build_generated >/dev/null
make -s -j"${JOBS:-2}" libcrypto.a >/dev/null
mkdir -p "$prefix/lib"
cp libcrypto.a "$prefix/lib/"
cp -r include "$prefix/"
cd / && rm -rf "$work"
