#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds the release library and the
# tool (only those: the test suites and benchmarks are left to
# scripts/test-all.sh) and runs the main job end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vornaltcore vornalt
echo "== through Node.js"
VORNALTCORE_LIB="$PWD/build/release/libvornaltcore.so" node scripts/demo.mjs

echo "== with the vornalt tool"
vornalt="$PWD/build/release/vornalt"
demo_dir=$(mktemp -d)
trap 'rm -rf "$demo_dir"' EXIT
(
  cd "$demo_dir"
  mkdir -p site/js site/css
  printf '<h1>hello</h1>\n' >site/index.html
  printf 'console.log("main");\n' >site/js/main.js
  printf 'body { margin: 0 }\n' >site/css/app.css
  "$vornalt" qarc pack --quiet site site.qarc
  echo "-- qarc ls site.qarc"
  "$vornalt" qarc ls site.qarc
  echo "-- qarc cat site.qarc js/main.js"
  "$vornalt" qarc cat site.qarc js/main.js
  "$vornalt" qarc extract --quiet site.qarc unpacked
  diff -r site unpacked >/dev/null && echo "-- qarc extract: tree restored"
  printf 'decompressed from zstd\n' | zstd -q -c >sample.zst
  "$vornalt" zstd decompress sample.zst sample.txt
  echo "-- zstd decompress: $(cat sample.txt)"
  echo "-- digest sm3 / sha256"
  "$vornalt" digest sm3 site/index.html
  "$vornalt" digest sha256 site/index.html
  text=$(printf 'secret note' | "$vornalt" content encode)
  echo "-- content encode: $text"
  echo "-- content decode: $(printf '%s' "$text" | "$vornalt" content decode)"
  "$vornalt" sm2 keygen --private-out key.txt --public-out pub.txt
  echo "-- sm2 keygen: public key $(cat pub.txt)"
  "$vornalt" sm2 sign --key-file key.txt site/index.html >sig.txt
  echo "-- sm2 sign: $(cat sig.txt)"
  echo "-- sm2 verify: $("$vornalt" sm2 verify --key-file pub.txt --signature sig.txt site/index.html)"
  printf 'for your eyes only' | "$vornalt" sm2 encrypt --key-file pub.txt >cipher.txt
  echo "-- sm2 encrypt: $(head -c 40 cipher.txt)..."
  echo "-- sm2 decrypt: $("$vornalt" sm2 decrypt --key-file key.txt cipher.txt)"
)
