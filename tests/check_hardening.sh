#!/usr/bin/env bash
# Checks that a built library carries the hardening the build asked for:
#   --stack-protector  imports __stack_chk_fail (-fstack-protector-strong)
#   --fortify          imports checked functions __*_chk (-D_FORTIFY_SOURCE)
#   --cet              x86 property note with IBT and SHSTK (-fcf-protection)
#   --bti-pac          AArch64 property note with BTI and PAC
#                      (-mbranch-protection=standard)
#   --relro-now        GNU_RELRO segment and BIND_NOW (-z relro -z now)
#   --noexecstack      a GNU_STACK segment without execute permission
# Usage: tests/check_hardening.sh LIBRARY CHECK...
set -euo pipefail
lib=$1; shift
undefined=$(readelf --dyn-syms -W "$lib" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' | sort -u)
notes=$(readelf -n "$lib")
failed=0
fail() { echo "missing: $1"; failed=1; }
for check in "$@"; do
  case $check in
    --stack-protector) grep -qx '__stack_chk_fail' <<<"$undefined" || fail "stack protector (__stack_chk_fail)" ;;
    --fortify) grep -qE '^__[a-z0-9_]+_chk$' <<<"$(grep -vx '__stack_chk_fail' <<<"$undefined")" \
                 || fail "FORTIFY (no __*_chk import)" ;;
    --cet) grep -qE 'x86 feature: .*IBT.*SHSTK|x86 feature: .*SHSTK.*IBT' <<<"$notes" \
             || fail "CET (x86 property note with IBT and SHSTK)" ;;
    --bti-pac) grep -qE 'AArch64 feature: .*BTI.*PAC' <<<"$notes" \
                 || fail "branch protection (AArch64 property note with BTI and PAC)" ;;
    --relro-now)
      readelf -lW "$lib" | grep -q 'GNU_RELRO' || fail "RELRO segment"
      readelf -dW "$lib" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "BIND_NOW" ;;
    --noexecstack) readelf -lW "$lib" | awk '$1 == "GNU_STACK" {print $7}' | grep -qx 'RW' \
                     || fail "non-executable stack (GNU_STACK RW)" ;;
    *) echo "unknown check $check" >&2; exit 2 ;;
  esac
done
[ $failed -eq 0 ] && echo "hardening present: $*"
exit $failed
