#!/usr/bin/env bash
# Checks the device library as an OpenHarmony app would ship it:
#   - DT_NEEDED is exactly libc.so and libace_napi.z.so (the C++ runtime,
#     zstd and cJSON are inside);
#   - no glibc or libstdc++ symbol versions (GLIBC_*, GLIBCXX_*, CXXABI_*);
#   - every strong undefined name other than napi_* is defined by musl's
#     libc.so (a weak one musl lacks, such as libc++abi's
#     __cxa_thread_atexit_impl, resolves to null and is only reported);
#   - every napi_* it imports is in the platform's Node-API list;
#   - at most MAX_BYTES bytes (default 700000).
# Usage: tests/check_device_library.sh LIBRARY MUSL_LIBC_SO NAPI_LIST [MAX_BYTES]
set -euo pipefail
lib=$1 musl=$2 napi_list=$3 max=${4:-700000}
failed=0
fail() { echo "$1"; failed=1; }

needed=$(readelf -dW "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
[ "$needed" = "$(printf '%s\n' libace_napi.z.so libc.so)" ] ||
  fail "DT_NEEDED is not exactly libc.so and libace_napi.z.so: $(echo $needed)"

versions=$(readelf -VW "$lib" | grep -oE '(GLIBC|GLIBCXX|CXXABI)_[0-9.A-Z_]+' | sort -u || true)
[ -z "$versions" ] || fail "glibc/libstdc++ version references: $(echo $versions)"

undefined=$(readelf --dyn-syms -W "$lib" | awk '$7 == "UND" && $8 != "" {sub(/@.*/, "", $8); print $8}' | sort -u)
weak=$(readelf --dyn-syms -W "$lib" | awk '$7 == "UND" && $5 == "WEAK" {sub(/@.*/, "", $8); print $8}' | sort -u)
libc_names=$(readelf --dyn-syms -W "$musl" | awk '$7 != "UND" && $8 != "" {sub(/@.*/, "", $8); print $8}' | sort -u)
not_in_libc=$(comm -23 <(grep -v '^napi_' <<<"$undefined") <(printf '%s\n' "$libc_names"))
strong_missing=$(comm -23 <(printf '%s\n' "$not_in_libc") <(printf '%s\n' "$weak") | grep . || true)
[ -z "$strong_missing" ] || fail "undefined names musl's libc.so does not define: $(echo $strong_missing)"
weak_missing=$(comm -12 <(printf '%s\n' "$not_in_libc") <(printf '%s\n' "$weak") | grep . || true)
[ -z "$weak_missing" ] || echo "weak, null on musl: $(echo $weak_missing)"
not_in_platform=$(comm -23 <(grep '^napi_' <<<"$undefined" || true) <(grep '^napi_' "$napi_list" | sort -u))
[ -z "$not_in_platform" ] || fail "napi_* imports missing from the platform's list: $(echo $not_in_platform)"

size=$(stat -c %s "$lib")
[ "$size" -le "$max" ] || fail "$size bytes, more than $max"

[ $failed -eq 0 ] && echo "device library: NEEDED $(echo $needed), $(grep -c '^napi_' <<<"$undefined") napi imports, $(grep -vc '^napi_' <<<"$undefined") libc imports, $size bytes"
exit $failed
