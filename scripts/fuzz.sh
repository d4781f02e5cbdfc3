#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default
# 60 seconds), seeded from the test fixtures where there are any. A crash
# leaves its input in build/fuzz/findings/.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/install-deps.sh >/dev/null
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
mkdir -p build/fuzz/findings
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  [ "$t" = fuzz_qarc_open ] && seeds=(tests/data/package)
  # Key files in the forms other tools write, made by OpenSSL.
  if [ "$t" = fuzz_key_readers ] && [ -z "$(ls -A "$corpus")" ]; then
    openssl genpkey -algorithm SM2 -out "$corpus/key.pem" 2>/dev/null &&
      openssl pkey -in "$corpus/key.pem" -outform DER -out "$corpus/key.der" &&
      openssl pkey -in "$corpus/key.pem" -pubout -out "$corpus/pub.pem" &&
      openssl pkey -in "$corpus/key.pem" -pubout -outform DER -out "$corpus/pub.der" &&
      openssl ec -in "$corpus/key.pem" -param_enc explicit -out "$corpus/explicit.pem" 2>/dev/null ||
      true
  fi
  echo "== $t for ${seconds}s"
  "build/fuzz/fuzz/$t" -max_total_time="$seconds" -artifact_prefix=build/fuzz/findings/ \
    -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 4
done
