#!/usr/bin/env bash
# Packs a HAR with scripts/har.sh from LIBRARY and checks it as ohpm and an
# app would see it: the exact file list under package/, the library byte for
# byte, the declarations and sources as they are in the repository, and the
# fields of oh-package.json5 and module.json5 (VERSION is the project's
# version as CMake knows it). A library for another processor than AArch64
# must be refused unless --any-arch is given; then it stands in for the
# layout checks. Packing twice gives the same bytes.
#
#   tests/har/check_har.sh LIBRARY VERSION WORKDIR
set -euo pipefail
library=$1 version=$2 work=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$library" ] || { echo "FAIL: no library at $library" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

pack() {  # pack OUT [--any-arch]
  local out=$1
  shift
  VORNALTCORE_DEVICE_LIB=$library VORNALTCORE_HAR_OUT=$out "$repo/scripts/har.sh" "$@"
}

flags=()
if [ "$(od -An -tx1 -j18 -N2 "$library" | tr -d ' \n')" != b700 ]; then
  if pack "$work/refused.har" >"$work/refused.log" 2>&1; then
    fail "a library that is not AArch64 was packed without --any-arch"
  fi
  grep -q "not an AArch64 library" "$work/refused.log" || fail "refusal says: $(cat "$work/refused.log")"
  [ ! -e "$work/refused.har" ] || fail "a refused HAR was written"
  flags=(--any-arch)
fi

har=$work/vornaltcore.har
pack "$har" "${flags[@]}" >/dev/null
gzip -t "$har" || fail "not a gzip file"

expected='package/Index.ets
package/README.md
package/libs/arm64-v8a/libvornaltcore.so
package/oh-package.json5
package/src/main/cpp/types/libvornaltcore/index.d.ts
package/src/main/cpp/types/libvornaltcore/oh-package.json5
package/src/main/module.json5'
actual=$(tar -tzf "$har" | grep -v '/$' | sort)
[ "$actual" = "$expected" ] || fail "file list differs:
$(diff <(echo "$expected") <(echo "$actual") || true)"
if tar -tzf "$har" | grep -qv '^package/'; then fail "an entry outside package/"; fi

mkdir "$work/x"
tar -C "$work/x" -xzf "$har"
p=$work/x/package
while read -r inside original; do
  cmp -s "$p/$inside" "$original" || fail "$inside differs from $original"
done <<EOF2
libs/arm64-v8a/libvornaltcore.so $library
src/main/cpp/types/libvornaltcore/index.d.ts $repo/module/types/libvornaltcore/index.d.ts
src/main/cpp/types/libvornaltcore/oh-package.json5 $repo/module/types/libvornaltcore/oh-package.json5
Index.ets $repo/har/Index.ets
README.md $repo/har/README.md
EOF2

# The two JSON5 files are plain JSON, which any parser reads.
node - "$p" "$version" <<'EOF2'
const fs = require('node:fs');
const [dir, version] = process.argv.slice(2);
const read = (name) => JSON.parse(fs.readFileSync(`${dir}/${name}`, 'utf8'));
const pkg = read('oh-package.json5');
const mod = read('src/main/module.json5');
const types = read('src/main/cpp/types/libvornaltcore/oh-package.json5');
const checks = [
  ['name', pkg.name, 'vornaltcore'],
  ['version', pkg.version, version],
  ['main', pkg.main, 'Index.ets'],
  ['dependencies', JSON.stringify(pkg.dependencies),
   JSON.stringify({ 'libvornaltcore.so': 'file:./src/main/cpp/types/libvornaltcore' })],
  ['module type', mod.module.type, 'har'],
  ['module name', mod.module.name, 'vornaltcore'],
  ['types name', types.name, 'libvornaltcore.so'],
  ['types entry', fs.existsSync(`${dir}/src/main/cpp/types/libvornaltcore/${types.types}`), true],
];
const bad = checks.filter(([, got, want]) => got !== want);
for (const [what, got, want] of bad) console.error(`FAIL: ${what}: ${got}, expected ${want}`);
process.exit(bad.length === 0 ? 0 : 1);
EOF2

pack "$work/again.har" "${flags[@]}" >/dev/null
cmp -s "$har" "$work/again.har" || fail "packing twice gave different bytes"
echo "HAR layout good ($(wc -c <"$har") bytes)"
