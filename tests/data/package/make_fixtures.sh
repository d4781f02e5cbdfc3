#!/bin/sh
# Rebuilds the golden packages of this folder with the openssl command-line
# tool as the independent SM4 implementation:
#   worked_example.qarc        encrypted index, index.html (5 bytes) then js/main.js (3 bytes)
#   worked_example_plain.qarc  the same tree with a plain index
#   marked_index.qarc          the encrypted index opened by the SM4 content marker
#   aes_marked_index.qarc      opened by the AES content marker (refused by readers)
#   bundle.zip, bundle.range   worked_example.qarc inside a zip, and where (make_bundle.py)
set -eu
cd "$(dirname "$0")"
key=$(printf '%s' 'Hk3%Vn8&Jd5*Mb1^' | od -An -tx1 | tr -d ' \n')
index='{"version":"0.0.1","files":{"index.html":{"size":5,"offset":"0"},"js":{"files":{"main.js":{"size":3,"offset":"5"}}}}}'
data='<h1/>a=1'

le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))\\$(printf %03o $((($1 >> 16) & 255)))\\$(printf %03o $((($1 >> 24) & 255)))"; }

# Zero padding to the next multiple of 16 strictly above the length, SM4-ECB
# under the content key, base64 without line breaks.
encrypt() {
  n=$(printf '%s' "$1" | wc -c)
  pad=$((16 - n % 16))
  { printf '%s' "$1"; head -c "$pad" /dev/zero; } |
    openssl enc -sm4-ecb -K "$key" -nopad | openssl base64 -A
}

package() {  # index text, output file
  l=$(printf '%s' "$1" | wc -c)
  { le32 0; le32 $((l + 8)); le32 0; le32 "$l"; printf '%s' "$1"; printf '%s' "$data"; } > "$2"
}

enc=$(encrypt "$index")
package "$enc" worked_example.qarc
package "$index" worked_example_plain.qarc
package "__&SM&__$enc" marked_index.qarc
package "__&AE&__$enc" aes_marked_index.qarc

# A zip holding worked_example.qarc uncompressed between two neighbours.
python3 make_bundle.py
