#!/usr/bin/env bash
# Packs the HAR an OpenHarmony app installs with ohpm: build/har/vornaltcore.har,
# a gzip'd tar whose root folder is package/ as ohpm packs one:
#
#   package/oh-package.json5                        name, version, main, the .so's declarations
#   package/Index.ets                               re-exports the native module
#   package/README.md                               for app developers
#   package/src/main/module.json5                   a "har" module
#   package/src/main/cpp/types/libvornaltcore/      index.d.ts and oh-package.json5
#   package/libs/arm64-v8a/libvornaltcore.so        the device library, as built
#
# The device library is build/device-arm64/libvornaltcore.so, built by
# scripts/build-device.sh when it is missing. VORNALTCORE_DEVICE_LIB names
# another one; --any-arch lets a library for another processor stand in (for
# checking the layout only: such a HAR does not load on a device).
# VORNALTCORE_HAR_OUT names another output file.
set -euo pipefail
cd "$(dirname "$0")/.."

any_arch=0
for arg in "$@"; do
  case $arg in
    --any-arch) any_arch=1 ;;
    *) echo "usage: scripts/har.sh [--any-arch]" >&2; exit 2 ;;
  esac
done

library=${VORNALTCORE_DEVICE_LIB:-build/device-arm64/libvornaltcore.so}
out=${VORNALTCORE_HAR_OUT:-build/har/vornaltcore.har}

if [ ! -f "$library" ] && [ -z "${VORNALTCORE_DEVICE_LIB:-}" ]; then
  if [ -x scripts/build-device.sh ]; then
    scripts/build-device.sh
  else
    echo "har: $library is missing and there is no scripts/build-device.sh to build it" >&2
    exit 1
  fi
fi
if [ ! -f "$library" ]; then
  echo "har: no device library at $library" >&2
  exit 1
fi
if [ "$(od -An -tx1 -N4 "$library" | tr -d ' \n')" != 7f454c46 ]; then
  echo "har: $library is not an ELF file" >&2
  exit 1
fi
# Bytes 18 and 19 of an ELF header name the processor (little-endian): 0xB7 is AArch64.
machine=$(od -An -tx1 -j18 -N2 "$library" | tr -d ' \n')
if [ "$machine" != b700 ] && [ "$any_arch" = 0 ]; then
  echo "har: $library is not an AArch64 library (ELF machine $machine); the HAR ships arm64-v8a" >&2
  exit 1
fi

version=$(sed -n 's/^project(vornaltcore VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "har: no project version in CMakeLists.txt" >&2
  exit 1
fi

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
pkg=$staging/package
types=$pkg/src/main/cpp/types/libvornaltcore
mkdir -p "$pkg/libs/arm64-v8a" "$types"
sed "s/@VERSION@/$version/" har/oh-package.json5.in >"$pkg/oh-package.json5"
cp har/Index.ets har/README.md "$pkg/"
cp har/module.json5 "$pkg/src/main/module.json5"
cp module/types/libvornaltcore/index.d.ts module/types/libvornaltcore/oh-package.json5 "$types/"
cp "$library" "$pkg/libs/arm64-v8a/libvornaltcore.so"

# The same inputs give the same bytes: sorted names, no owners, the time of
# the last commit (or of the epoch outside a git checkout), no gzip name/time.
mtime=$(git log -1 --format=%ct 2>/dev/null || echo 0)
mkdir -p "$(dirname "$out")"
tar -C "$staging" --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="@$mtime" --mode='u+rw,go+r,go-w' -cf - package | gzip -9n >"$out.part"
mv "$out.part" "$out"
echo "har: $out ($(wc -c <"$out") bytes, version $version)"
