#!/usr/bin/env bash
# Guest instructions per operation on arm64, ours beside OpenSSL's arm64
# libcrypto, counted under qemu-aarch64 with an instruction-counting TCG
# plugin. No arm64 hardware is needed, and the script is not part of the
# test command (a full run takes a few minutes).
#
# Each operation runs N times and then 2N times in a program that does
# nothing else (bench/arm64/count_ours.cpp, bench/arm64/count_openssl.cpp);
# the difference divided by N is the cost of one operation, with start-up
# and set-up cancelled out. Ratio = OpenSSL's count / ours: above 1 means
# ours is cheaper. Instruction counts stand in for cycles only roughly:
# a multiply-high or a NEON instruction counts as one, whatever its latency
# or throughput on a real core.
#
# Usage: scripts/arm64-cost.sh [OPERATION...]
#   operations: sm2-sign sm2-verify sm2-keypair sm2-encrypt sm2-decrypt
#               sm2-sign-id sm2-verify-id sm2-signer sm2-verifier sm4-content
#               sm4-ecb sm3 sha256 aes-ecb base64-encode base64-decode
#               (default: all of these; the four with a user ID have no
#               OpenSSL counterpart in the counting program and show ours
#               alone)
#               startup: dlopen of libvornaltcore.so with its module
#               registration, the device library (build/device-arm64, musl,
#               everything inside; scripts/build-device.sh makes it) beside
#               the arm64 cross build (glibc, libstdc++, libzstd and cJSON
#               loaded dynamically); a program that loads it, minus the same
#               program loading nothing
# Environment:
#   INSNCOUNT_SRC  the plugin's C source (default ../shared/tools/insncount.c
#                  beside the repository or, from a worktree, beside the
#                  main checkout)
#   COST_N         operations per short run (default 20)
#   COST_CPUS      qemu CPU models (default "cortex-a53 max")
set -euo pipefail
cd "$(dirname "$0")/.."

# The plugin source sits beside the repository; from a git worktree, beside
# the main checkout.
plugin_src=${INSNCOUNT_SRC:-}
if [ -z "$plugin_src" ]; then
  plugin_src=../shared/tools/insncount.c
  common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  if [ ! -f "$plugin_src" ] && [ -n "$common" ]; then
    plugin_src=$(dirname "$common")/../shared/tools/insncount.c
  fi
fi
n=${COST_N:-20}
cpus=${COST_CPUS:-"cortex-a53 max"}
ops=("$@")
[ ${#ops[@]} -gt 0 ] || ops=(sm2-sign sm2-verify sm2-keypair sm2-encrypt sm2-decrypt sm2-sign-id
                            sm2-verify-id sm2-signer sm2-verifier sm4-content sm4-ecb sm3 sha256
                            aes-ecb base64-encode base64-decode)
[ -f "$plugin_src" ] || { echo "plugin source not found: $plugin_src (set INSNCOUNT_SRC)" >&2; exit 1; }

out=build/arm64-cost
mkdir -p "$out"
cmake --preset arm64-cross >/dev/null
gcc -shared -fPIC -O2 -o "$out/insncount.so" "$plugin_src"
if [ "${ops[*]}" != "startup" ]; then
  cmake --build --preset arm64-cross --target vornaltcore_internal >/dev/null
  cxx=(aarch64-linux-gnu-g++ -std=c++20 -O2 -Wall -Wextra -Werror)
  "${cxx[@]}" -I. -Iinclude -o "$out/count_ours" bench/arm64/count_ours.cpp \
    build/arm64-cross/libvornaltcore_internal.a -lzstd -lcjson -pthread
  "${cxx[@]}" -o "$out/count_openssl" bench/arm64/count_openssl.cpp -lcrypto
fi

# count CPU PROGRAM OPERATION N: guest instructions of one run
count() {
  qemu-aarch64 -L /usr/aarch64-linux-gnu -cpu "$1" -plugin "$out/insncount.so" \
    "$out/$2" "$3" "$4" 2>&1 >/dev/null | awk '/^insns /{print $2}'
}
# per_op CPU PROGRAM OPERATION: instructions of one operation
per_op() {
  local a b
  a=$(count "$1" "$2" "$3" "$n")
  b=$(count "$1" "$2" "$3" $((2 * n)))
  [ -n "$a" ] && [ -n "$b" ] || { echo "counting $2 $3 on $1 failed" >&2; exit 1; }
  echo $(((b - a) / n))
}
label() {
  case $1 in
    sm2-sign) echo "SM2 sign" ;;
    sm2-verify) echo "SM2 verify" ;;
    sm2-keypair) echo "SM2 key pair (texts)" ;;
    sm2-encrypt) echo "SM2 encrypt 100 B" ;;
    sm2-decrypt) echo "SM2 decrypt 100 B" ;;
    sm2-sign-id) echo "SM2 sign with user ID, 100 B, DER (sign_id)" ;;
    sm2-verify-id) echo "SM2 verify with user ID, 100 B, DER (verify_id)" ;;
    sm2-signer) echo "SM2 signer object, per 100 B message, DER" ;;
    sm2-verifier) echo "SM2 verifier object, per 100 B message, DER" ;;
    sm4-content) echo "SM4-ECB content 16 KiB" ;;
    sm4-ecb) echo "SM4-ECB 16 KiB (cipher only)" ;;
    sm3) echo "SM3 16 KiB" ;;
    sha256) echo "SHA-256 16 KiB" ;;
    aes-ecb) echo "AES-128-ECB 16 KiB" ;;
    base64-encode) echo "base64 encode 16 KiB" ;;
    base64-decode) echo "base64 decode 16 KiB text" ;;
    *) echo "$1" ;;
  esac
}
# startup CPU: instructions of dlopen + registration, device and glibc builds
startup() {
  local cpu=$1 zig device_lib=build/device-arm64/libvornaltcore.so
  local stub_dir=$PWD/build/device-arm64/napi-stub
  if [ ! -f "$out/startup_probe_glibc" ]; then
    cmake --build --preset arm64-cross --target vornaltcore >/dev/null
    [ -f "$device_lib" ] || scripts/build-device.sh --no-tests >/dev/null
    zig=$(sed -n 's/^VN_ZIG:FILEPATH=//p' build/device-arm64/CMakeCache.txt)
    aarch64-linux-gnu-gcc -O2 -Wall -Wextra -Werror -o "$out/startup_probe_glibc" \
      scripts/arm64/startup_probe.c -ldl
    ZIG_GLOBAL_CACHE_DIR=${VN_DEVICE_CACHE:-$HOME/.cache/vornaltcore-device}/zig-cache \
      "$zig" cc -target aarch64-linux-musl -O2 -Wall -Wextra -Werror \
      -o "$out/startup_probe_musl" scripts/arm64/startup_probe.c \
      -Wl,--as-needed "$stub_dir/libace_napi.z.so"
    # (zig links a program with musl's loader only when a shared library is
    # on its command line; the stub is one, found at run time through
    # LD_LIBRARY_PATH.)
    readelf -l "$out/startup_probe_musl" | grep -q 'ld-musl-aarch64' ||
      { echo "the musl probe is not dynamically linked" >&2; exit 1; }
  fi
  glibc_run() {
    qemu-aarch64 -L /usr/aarch64-linux-gnu -cpu "$cpu" -plugin "$out/insncount.so" \
      "$out/startup_probe_glibc" "$@" 2>&1 >/dev/null | awk '/^insns /{print $2}'
  }
  musl_run() {
    QEMU_SET_ENV=LD_LIBRARY_PATH=$stub_dir qemu-aarch64 -cpu "$cpu" -plugin "$out/insncount.so" \
      "$out/startup_probe_musl" "$@" 2>&1 >/dev/null | awk '/^insns /{print $2}'
  }
  local g0 g1 m0 m1
  g0=$(glibc_run); g1=$(glibc_run "$PWD/build/arm64-cross/libvornaltcore.so")
  m0=$(musl_run); m1=$(musl_run "$PWD/$device_lib")
  [ -n "$g0" ] && [ -n "$g1" ] && [ -n "$m0" ] && [ -n "$m1" ] ||
    { echo "counting the start-up on $cpu failed" >&2; exit 1; }
  echo "$((m1 - m0)) $((g1 - g0))"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
group() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }

echo "guest instructions per operation, qemu-aarch64 $(qemu-aarch64 --version | head -1 | awk '{print $3}'), N = $n and 2N"
echo "peer: OpenSSL arm64 libcrypto $(dpkg-query -W -f='${Version}' libssl-dev:arm64 2>/dev/null || echo '?')"
echo "cortex-a53: AES, PMULL, SHA-1/2, no SM3/SM4; max: also SM3, SM4, SHA-512"
echo
echo "| operation | qemu CPU | ours | OpenSSL | ratio |"
echo "|---|---|---|---|---|"
for op in "${ops[@]}"; do
  for cpu in $cpus; do
    if [ "$op" = startup ]; then
      read -r device glibc < <(startup "$cpu")
      printf '| dlopen + registration: device (musl, all inside) vs glibc dynamic | %s | %s | %s | %s |\n' \
        "$cpu" "$(group "$device")" "$(group "$glibc")" "$(ratio "$glibc" "$device")"
      continue
    fi
    ours=$(per_op "$cpu" count_ours "$op")
    case $op in
      sm2-sign-id|sm2-verify-id|sm2-signer|sm2-verifier)
        printf '| %s | %s | %s | - | - |\n' "$(label "$op")" "$cpu" "$(group "$ours")"
        continue ;;
    esac
    peer=$(per_op "$cpu" count_openssl "$op")
    case $op in
      sm2-sign|sm2-verify|sm2-keypair)
        p256=$(per_op "$cpu" count_openssl "p256-${op#sm2-}")
        printf '| %s | %s | %s | SM2: %s / P-256: %s | %s / %s |\n' "$(label "$op")" "$cpu" \
          "$(group "$ours")" "$(group "$peer")" "$(group "$p256")" \
          "$(ratio "$peer" "$ours")" "$(ratio "$p256" "$ours")" ;;
      *)
        printf '| %s | %s | %s | %s | %s |\n' "$(label "$op")" "$cpu" \
          "$(group "$ours")" "$(group "$peer")" "$(ratio "$peer" "$ours")" ;;
    esac
  done
done
