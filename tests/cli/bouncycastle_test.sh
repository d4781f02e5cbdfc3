#!/usr/bin/env bash
# The vornalt tool against BouncyCastle's SM2 (SM2Signer, SM2Engine), both
# ways: standard signatures with the default, a given, the empty and the
# longest user ID, and DER ciphertexts.
#
#   bouncycastle_test.sh PATH/TO/vornalt   (JAVAC, JAVA and BCPROV from the environment)
set -uo pipefail

V=${1:?usage: bouncycastle_test.sh VORNALT}
V=$(cd "$(dirname "$V")" && pwd)/$(basename "$V")
JAVAC=${JAVAC:-javac}
JAVA=${JAVA:-java}
BCPROV=${BCPROV:-/usr/share/java/bcprov.jar}
HERE=$(cd "$(dirname "$0")" && pwd)

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T" || exit 1

failures=0
bad() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$JAVAC" -nowarn -cp "$BCPROV" -d classes "$HERE/bouncycastle/Sm2Peer.java" || { echo "javac failed" >&2; exit 1; }
peer() { "$JAVA" -cp "classes:$BCPROV" Sm2Peer "$@"; }

"$V" sm2 keygen --hex >keys || exit 1
sed -n 1p keys >k.hex
sed -n 2p keys >p.hex
d=$(cat k.hex)
q=$(cat p.hex)
printf 'a message for the server, signed on the device' >m

long=$(head -c 8191 /dev/zero | tr '\0' 'L')
tohex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# name | our options | the peer's ID argument
while IFS='|' read -r name ours theirs; do
  [ -z "$name" ] && continue
  case "$ours" in
    default) opts=(--default-id) ;;
    long) opts=(--id "$long"); theirs="hex:$(tohex "$long")" ;;
    *) opts=(--id "$ours") ;;
  esac
  "$V" sm2 sign --key-file k.hex "${opts[@]}" --der m >ours.der || bad "$name: sign"
  peer verify "$theirs" "$q" m ours.der || bad "$name: BouncyCastle does not verify our signature"
  peer sign "$theirs" "$d" m theirs.der || bad "$name: BouncyCastle signs"
  "$V" sm2 verify --key-file p.hex "${opts[@]}" --signature theirs.der m >/dev/null ||
    bad "$name: BouncyCastle's signature does not verify here"
  # Without the ID (e = SM3(M)) it must not verify.
  "$V" sm2 verify --key-file p.hex --signature theirs.der m >/dev/null 2>&1 &&
    bad "$name: verified without the user ID"
done <<EOF2
default ID|default|default
default ID spelled out|1234567812345678|hex:$(tohex 1234567812345678)
given ID|ALICE123@YAHOO.COM|hex:$(tohex ALICE123@YAHOO.COM)
empty ID||hex:
8191-byte ID|long|
EOF2

# DER ciphertexts (SEQUENCE { x, y, C3, C2 }) both ways.
for size in 1 1000; do
  head -c $size /dev/urandom >plain
  "$V" sm2 encrypt --key-file p.hex --der plain >ours.ct || bad "encrypt $size"
  peer decrypt "$d" ours.ct back && cmp -s back plain || bad "BouncyCastle does not decrypt our $size-byte ciphertext"
  peer encrypt "$q" plain theirs.ct || bad "BouncyCastle encrypts $size"
  "$V" sm2 decrypt --key-file k.hex --der theirs.ct >back && cmp -s back plain ||
    bad "BouncyCastle's $size-byte ciphertext does not decrypt here"
  "$V" sm2 decrypt --key-file k.hex --der --order c1c2c3 theirs.ct >back && cmp -s back plain ||
    bad "BouncyCastle's ciphertext through the C1 C2 C3 text"
done

if [ "$failures" -gt 0 ]; then
  echo "bouncycastle: $failures failure(s)" >&2
  exit 1
fi
echo "bouncycastle: ok"
