#!/usr/bin/env bash
# Checks the dynamic symbol table of the library: the defined symbols are
# exactly the interface's names listed in the given file, and no Node-API
# function is a strong undefined reference (the library must load without a
# host).
set -euo pipefail
lib=$1 list=$2
# Sanitizer builds add their own instrumentation symbols (__odr_asan.*, __asan_*).
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -vE '^__(odr_asan|asan|ubsan|sanitizer)' | sort -u)
wanted=$(grep -E '^[A-Za-z_]' "$list" | sort -u)
extra=$(comm -23 <(printf '%s\n' "$defined") <(printf '%s\n' "$wanted"))
if [ -n "$extra" ]; then
  echo "symbols exported that are not part of the interface:"; echo "$extra"; exit 1
fi
missing=$(comm -13 <(printf '%s\n' "$defined") <(printf '%s\n' "$wanted"))
if [ -n "$missing" ]; then
  echo "symbols of the interface that are not exported:"; echo "$missing"; exit 1
fi
strong=$(nm -D --undefined-only "$lib" | awk '$1 == "U" && $2 ~ /^napi_/ {print $2}')
if [ -n "$strong" ]; then
  echo "Node-API functions referenced strongly:"; echo "$strong"; exit 1
fi
echo "exports: $(printf '%s\n' "$defined" | wc -l) symbols, all part of the interface"
