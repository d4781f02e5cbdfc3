#!/usr/bin/env bash
# What the hardening flags (cmake/Hardening.cmake) cost on this machine: the
# x86 benchmarks of SM2, SM3, SM4 and base64 built twice, with
# VORNALTCORE_HARDEN=ON and OFF, and run alternately in one session on one
# pinned core; the median of the repetitions of each row, side by side.
# Ratio = hardened / plain time: above 1 means the hardened build is slower.
#
# Usage: scripts/hardening-cost.sh [CPU]   (the core to pin to; default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
cpu=${1:-1}
benches=(bench_crypto bench_crypto_base64 bench_sm2)
filter='^(sm3/ours[^/]*/16384|sm4_ecb_keyed/ours[^/]*/16384|base64_(en|de)code/ours[^/]*/(64|1048576)|BM_ours_(sign|verify|encrypt100|decrypt100))$'
for harden in ON OFF; do
  cmake --preset release -B build/harden-$harden -DVORNALTCORE_HARDEN=$harden \
    -DVORNALTCORE_BUILD_BENCH=ON -DVORNALTCORE_BUILD_TESTS=OFF -DVORNALTCORE_BUILD_TOOLS=OFF >/dev/null
  cmake --build build/harden-$harden --target "${benches[@]}" -j2 >/dev/null
done
out=build/harden-cost
mkdir -p "$out"
for round in 1 2 3; do
  for harden in ON OFF; do
    for b in "${benches[@]}"; do
      taskset -c "$cpu" build/harden-$harden/bench/$b --benchmark_filter="$filter" \
        --benchmark_min_time=0.2 --benchmark_format=json \
        >"$out/$b-$harden-$round.json" 2>/dev/null
    done
  done
done
python3 - "$out" "${benches[@]}" <<'PY'
import json, statistics, sys, glob
out, benches = sys.argv[1], sys.argv[2:]
def medians(harden):
    times = {}
    for b in benches:
        for f in glob.glob(f"{out}/{b}-{harden}-*.json"):
            for row in json.load(open(f))["benchmarks"]:
                times.setdefault(row["name"], []).append(row["real_time"])
    return {k: statistics.median(v) for k, v in times.items()}
on, off = medians("ON"), medians("OFF")
print("| benchmark | hardened | plain | ratio |")
print("|---|---|---|---|")
for name in sorted(on):
    if name in off:
        print(f"| {name} | {on[name]:.0f} | {off[name]:.0f} | {on[name] / off[name]:.3f} |")
PY
