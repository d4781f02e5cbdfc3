#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default
# 60 seconds), two at a time, seeded from the test fixtures where there are
# any. A crash leaves its input in build/fuzz/findings/ and fails the run.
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
mkdir -p build/fuzz/findings build/fuzz/logs
# Seeds the corpus of target $1, then runs it for the time given; its
# output goes to build/fuzz/logs/$1.log.
run_target() {
  local t=$1
  local corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  local seeds=()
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
  "build/fuzz/fuzz/$t" -max_total_time="$seconds" -artifact_prefix=build/fuzz/findings/ \
    -print_final_stats=1 "$corpus" "${seeds[@]}" >"build/fuzz/logs/$t.log" 2>&1
}
# Two targets at a time, one per core (a fuzzer runs on one thread).
failed=()
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  batch=("${targets[@]:i:2}")
  pids=()
  for t in "${batch[@]}"; do
    run_target "$t" &
    pids+=($!)
  done
  for j in "${!batch[@]}"; do
    t=${batch[j]}
    status=0
    wait "${pids[j]}" || status=$?
    echo "== $t for ${seconds}s"
    tail -n 4 "build/fuzz/logs/$t.log"
    [ "$status" -eq 0 ] || failed+=("$t")
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]} (inputs in build/fuzz/findings/)"
  exit 1
fi
