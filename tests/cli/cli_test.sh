#!/usr/bin/env bash
# Runs the vornalt tool as a user would and checks what it prints, writes and
# exits with; OpenSSL and the zstd program are the oracles where they overlap.
#
#   cli_test.sh PATH/TO/vornalt GROUP
#
# GROUP is one of: usage qarc zstd digest content sm2 progress large (the
# last reads files above 4 GiB: labelled slow).
set -uo pipefail

V=${1:?usage: cli_test.sh VORNALT GROUP}
V=$(cd "$(dirname "$V")" && pwd)/$(basename "$V")
GROUP=${2:?usage: cli_test.sh VORNALT GROUP}
OPENSSL=${OPENSSL:-openssl}
ZSTD=${ZSTD:-zstd}

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
cd "$T" || exit 1

failures=0
bad() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run EXPECTED_RC ARGS...: runs the tool with stdin from $STDIN (default
# /dev/null), output in out/err, and checks the exit status.
run() {
  local want=$1
  shift
  "$V" "$@" <"${STDIN:-/dev/null}" >out 2>err
  local rc=$?
  if [ "$rc" != "$want" ]; then
    bad "vornalt $* exited $rc, expected $want; stderr: $(head -c 400 err)"
    return 1
  fi
  return 0
}

# A failure is one line on standard error that names something and gives a
# reason; a usage error adds the usage line and a pointer to --help.
expect_err() {
  local pattern=$1
  grep -qF -- "$pattern" err || bad "stderr lacks '$pattern': $(cat err)"
}
expect_one_line_failure() {
  [ "$(wc -l <err)" = 1 ] || bad "expected one failure line, got: $(cat err)"
  grep -q '^vornalt: .*: .' err || bad "failure line does not name what failed: $(cat err)"
}
tohex() { od -An -v -tx1 | tr -d ' \n'; }
expect_out() {
  local want=$1
  [ "$(cat out)" = "$want" ] || bad "stdout is '$(head -c 400 out)', expected '$want'"
}

group_usage() {
  # exit status | text expected on stderr (usage errors) or stdout (help) | arguments
  while IFS='|' read -r want text args; do
    [ -z "$want" ] && continue
    read -ra argv <<<"$args"
    run "$want" "${argv[@]}" || continue
    if [ "$want" = 0 ]; then
      grep -qF -- "$text" out || bad "vornalt $args: stdout lacks '$text'"
      [ -s err ] && bad "vornalt $args: unexpected stderr $(cat err)"
    else
      grep -qF -- "$text" err || bad "vornalt $args: stderr lacks '$text': $(cat err)"
      grep -q '^usage: vornalt' err || bad "vornalt $args: no usage line"
      grep -q -- "--help' for more information" err || bad "vornalt $args: no pointer to --help"
    fi
  done <<'EOF'
2|missing command|
2|unknown command 'frobnicate'|frobnicate
2|unknown option '--frobnicate'|--frobnicate
0|usage: vornalt [--version] COMMAND|--help
0|Commands:|-h
0|vornalt 3.|--version
2|missing subcommand|qarc
2|unknown subcommand 'unpack'|qarc unpack
0|extract PKG DIR|qarc --help
0|usage: vornalt qarc pack [--quiet] DIR OUT.qarc|qarc pack --help
0|usage: vornalt qarc extract|qarc extract --help
0|--json|qarc ls --help
0|usage: vornalt qarc cat PKG PATH|qarc cat -h
0|usage: vornalt qarc stat|qarc stat --help
0|usage: vornalt qarc convert|qarc convert --help
2|missing argument|qarc pack onlyone
2|unexpected argument 'three'|qarc pack one two three
2|unknown option '--fast'|qarc pack --fast a b
2|unknown option '-x'|qarc extract -x a b
2|missing argument|qarc ls
2|option '--quiet' takes no value|qarc pack --quiet=yes a b
0|decompress IN OUT|zstd --help
0|usage: vornalt zstd decompress [--quiet] IN OUT|zstd decompress --help
2|missing argument|zstd decompress in.zst
2|unknown subcommand 'compress'|zstd compress a b
0|sha256|digest --help
0|usage: vornalt digest sm3|digest sm3 --help
2|unknown subcommand 'md5'|digest md5 file
2|unknown option '--binary'|digest sha256 --binary
0|encode|content --help
0|--key-file F|content encode --help
0|--cipher sm4|content decode --help
2|unknown cipher 'des'|content encode --cipher des
2|option '--key-file' needs a value|content encode --key-file
2|unexpected argument 'b'|content decode a b
0|keygen|sm2 --help
0|--seed-file F|sm2 keygen --help
0|(--seed-file F|sm2 pubkey --help
0|--key-file PRIVATE|sm2 sign --help
0|--signature SIG|sm2 verify --help
0|--order c1c3c2|sm2 encrypt --help
0|--key-file PRIVATE|sm2 decrypt --help
2|unknown subcommand 'genkey'|sm2 genkey
2|--key-file is required|sm2 sign msg
2|--key-file and --signature are required|sm2 verify --key-file k msg
2|choose one of --hex, --der|sm2 sign --hex --der --key-file k
2|--der needs --private-out and --public-out|sm2 keygen --der
2|unknown order 'c2c1c3'|sm2 encrypt --order c2c1c3 --key-file k
2|give one of --seed-file and --key-file|sm2 pubkey
2|choose one of --id and --default-id|sm2 sign --id A --default-id --key-file k
0|--default-id|sm2 verify --help
EOF
}

# A tree with nested and empty directories, an empty file, a name with a
# space, and binary content.
make_tree() {
  mkdir -p tree/js/lib tree/empty tree/"with space"
  printf 'hello' >tree/index.html
  printf 'abc' >tree/js/main.js
  : >tree/js/empty.txt
  head -c 300000 /dev/urandom >tree/js/lib/blob.bin
  printf 'spaced' >tree/"with space"/a.txt
}

group_qarc() {
  make_tree
  run 0 qarc pack tree p.qarc && [ ! -s out ] && [ ! -s err ] || bad "pack is not quiet off a terminal"

  run 0 qarc ls p.qarc
  grep -qE '^ +5  index\.html$' out || bad "ls lacks index.html with size 5: $(cat out)"
  grep -qE '^ +  js/$' out || bad "ls lacks the directory js/"
  grep -qE '^ +3    main\.js$' out || bad "ls does not indent main.js under js/"
  grep -qE '^ +300000      blob\.bin$' out || bad "ls lacks blob.bin two levels down"
  grep -qE '^ +  empty/$' out || bad "ls lacks the empty directory"
  expect_out_last="4 directories, 5 files, 300014 bytes"
  [ "$(tail -n 1 out)" = "$expect_out_last" ] || bad "ls summary: $(tail -n 1 out)"
  run 0 qarc ls p.qarc js/main.js && expect_out "           3  js/main.js"
  run 0 qarc ls p.qarc /js/ && { grep -q 'main.js' out && ! grep -q index.html out; } ||
    bad "ls of a subdirectory: $(cat out)"

  # --json prints the index: the oracle is the tree itself.
  run 0 qarc ls --json p.qarc
  python3 - "$T/out" <<'PY' || bad "ls --json does not describe the tree"
import json, sys
idx = json.load(open(sys.argv[1]))
assert idx["version"] == "0.0.1"
f = idx["files"]
assert f["index.html"]["size"] == 5
assert f["js"]["files"]["lib"]["files"]["blob.bin"]["size"] == 300000
assert f["empty"] == {"files": {}}
assert f["with space"]["files"]["a.txt"]["size"] == 6
PY
  run 0 qarc ls --json p.qarc js/main.js && grep -q '"size":3' out || bad "ls --json of one entry"

  run 0 qarc cat p.qarc js/lib/blob.bin && cmp -s out tree/js/lib/blob.bin || bad "cat of a binary file"
  run 0 qarc cat p.qarc "with space/a.txt" && expect_out "spaced"
  run 0 qarc cat p.qarc js/empty.txt && [ ! -s out ] || bad "cat of an empty file"
  "$V" qarc cat p.qarc js/lib/blob.bin | head -c 10 >/dev/null || true  # a closed pipe is no crash
  run 0 qarc stat p.qarc js/main.js && expect_out $'path: js/main.js\ntype: file\nsize: 3'
  run 0 qarc stat p.qarc js && expect_out $'path: js\ntype: directory\nsize: 0'

  run 0 qarc extract p.qarc x && diff -r tree x >/dev/null || bad "extracted tree differs"
  run 0 qarc extract --quiet p.qarc x2/ && diff -r tree x2 >/dev/null || bad "extract --quiet"
  # A package cut short fails, naming it, and leaves no short file.
  head -c $(($(wc -c <p.qarc) - 1)) p.qarc >cut.qarc
  run 1 qarc extract cut.qarc x3 && expect_one_line_failure &&
    expect_err "vornalt: cut.qarc: cut short or damaged"
  while IFS= read -r -d '' f; do
    cmp -s "$f" "tree/${f#x3/}" || bad "extraction of a cut package left a short file: $f"
  done < <(find x3 -type f -print0)
  # A tree nested deeper than a package may hold is refused whole.
  deep=deep; for _ in $(seq 257); do deep=$deep/d; done
  mkdir -p "$deep" && echo bottom >"$deep/f"
  run 1 qarc pack deep deep.qarc && expect_err "vornalt: deep: directories nest more than 256 levels"
  [ -e deep.qarc ] && bad "a refused pack left a package"

  # A package with a plain index, as other tools write it, converted.
  printf 'ABCDEFGH' >plaindata
  python3 - <<'PY'
import struct
idx = b'{"version":"0.0.1","files":{"a.txt":{"size":3,"offset":"0"},"d":{"files":{"b.txt":{"size":5,"offset":"3"}}}}}'
open("plain.qarc", "wb").write(struct.pack("<4I", 0, len(idx) + 8, 0, len(idx)) + idx + open("plaindata", "rb").read())
PY
  run 1 qarc ls plain.qarc && expect_err "not a qarc package, or its index cannot be decrypted"
  run 0 qarc convert plain.qarc enc.qarc
  run 0 qarc cat enc.qarc d/b.txt && expect_out "DEFGH"
  run 1 qarc convert enc.qarc again.qarc && expect_err "vornalt: enc.qarc: already has an encrypted index"
  # An encrypted index whose text starts with a digit parses as a number.
  python3 - <<'PY'
import struct
idx = b'3' + b'A' * 43
open("digit.qarc", "wb").write(struct.pack("<4I", 0, len(idx) + 8, 0, len(idx)) + idx)
PY
  run 1 qarc convert digit.qarc again.qarc && expect_err "vornalt: digit.qarc: the index is not a plain JSON object"
  [ -e again.qarc ] && bad "a failed convert left a file"

  # Failures: one line naming the file and the reason.
  while IFS='|' read -r text args; do
    [ -z "$text" ] && continue
    read -ra argv <<<"$args"
    run 1 "${argv[@]}" && expect_one_line_failure && expect_err "$text"
  done <<'EOF'
vornalt: missing.qarc: no such file or directory|qarc ls missing.qarc
vornalt: tree: is a directory|qarc cat tree index.html
vornalt: tree/index.html: not a qarc package|qarc stat tree/index.html index.html
vornalt: p.qarc: no entry 'nope.txt' in the package|qarc cat p.qarc nope.txt
vornalt: p.qarc: no entry 'js/nope' in the package|qarc ls p.qarc js/nope
vornalt: p.qarc: no entry 'JS' in the package|qarc stat p.qarc JS
vornalt: p.qarc: js: is a directory|qarc cat p.qarc js
vornalt: nodir: no such file or directory|qarc pack nodir out.qarc
vornalt: tree/index.html: not a directory|qarc pack tree/index.html out.qarc
vornalt: tree/empty: the tree holds no file: nothing to pack|qarc pack tree/empty out.qarc
vornalt: missing.qarc: no such file or directory|qarc extract missing.qarc xx
vornalt: missing.qarc: no such file or directory|qarc convert missing.qarc out.qarc
EOF
  [ -e out.qarc ] && bad "a failed pack left a package"
  : >blocker
  run 1 qarc extract p.qarc blocker && expect_one_line_failure && expect_err "vornalt: blocker:"
  # Entry names from a hostile package reach the terminal escaped as
  # `ls -b` shows them; --json stays JSON with the names as written.
  python3 - <<'PY'
import json, struct
names = ["esc\x1b[31mred", "nl\nx", "tab\tx", "back\\slash", "c1\u009bx", "ok-\u00e9"]
files = {n: {"size": 1, "offset": str(i)} for i, n in enumerate(names)}
idx = json.dumps({"version": "0.0.1", "files": files}).encode()
open("hostile-plain.qarc", "wb").write(struct.pack("<4I", 0, len(idx) + 8, 0, len(idx)) + idx + b"ABCDEF")
open("hostile.names", "w").write(json.dumps(names))
PY
  run 0 qarc convert hostile-plain.qarc hostile.qarc
  run 0 qarc ls hostile.qarc
  grep -q $'\x1b' out && bad "ls let an escape character through"
  [ "$(wc -l <out)" = 7 ] || bad "ls let a newline through: $(cat -A out)"
  for want in 'esc\033[31mred' 'nl\nx' 'tab\tx' 'back\\slash' 'c1\302\233x' 'ok-é'; do
    grep -qF -- "  $want" out || bad "ls lacks the escaped name $want: $(cat -A out)"
  done
  run 0 qarc ls --json hostile.qarc
  python3 - "$T/out" <<'PY' || bad "ls --json of hostile names"
import json, sys
idx = json.load(open(sys.argv[1]))
assert list(idx["files"]) == json.load(open("hostile.names")), idx
PY
  run 1 qarc stat hostile.qarc $'nl\nnope\x1b[0m' && expect_one_line_failure &&
    expect_err "no entry 'nl\nnope\033[0m'"
  run 0 qarc stat hostile.qarc $'tab\tx' && expect_out 'path: tab\tx'$'\n''type: file'$'\n''size: 1'
  # Packing onto something that is not a regular file is refused; through a
  # symbolic link the link stays and its target is replaced.
  mkfifo pack.fifo
  timeout 20 "$V" qarc pack tree pack.fifo 2>err
  [ $? = 1 ] && [ -p pack.fifo ] || bad "pack onto a FIFO: $(cat err)"
  printf 'v3' >v3.qarc && ln -s v3.qarc current.qarc
  run 0 qarc pack tree current.qarc && [ -L current.qarc ] && run 0 qarc cat v3.qarc index.html &&
    expect_out hello ||
    bad "pack through a symbolic link"
  mkdir -p ro && chmod 555 ro
  if [ ! -w ro ]; then  # not when the tests run as root
    run 1 qarc pack tree ro/p.qarc && expect_one_line_failure && expect_err "vornalt: ro/p.qarc:"
  fi
}

group_zstd() {
  head -c 200000 /dev/urandom | base64 >data.txt
  "$ZSTD" -q -c data.txt >data.zst
  run 0 zstd decompress data.zst out.txt && cmp -s out.txt data.txt || bad "file to file"
  STDIN=data.zst run 0 zstd decompress - piped.txt && cmp -s piped.txt data.txt || bad "stdin to file"
  "$V" zstd decompress data.zst - <data.zst | cmp -s - data.txt || bad "file to stdout"
  cat data.zst | "$V" zstd decompress - - | cmp -s - data.txt || bad "pipe to pipe"
  run 0 zstd decompress data.zst deep/er/out.txt && cmp -s deep/er/out.txt data.txt ||
    bad "missing parent directories"
  # Two frames in a row decode one after the other.
  printf 'second frame\n' | "$ZSTD" -q -c >frame2.zst
  cat data.zst frame2.zst >two.zst
  { cat data.txt; printf 'second frame\n'; } >two.txt
  run 0 zstd decompress two.zst two.out && cmp -s two.out two.txt || bad "two frames"
  STDIN=two.zst run 0 zstd decompress - two.piped && cmp -s two.piped two.txt || bad "two frames piped"
  # An empty frame decodes to an empty file.
  : | "$ZSTD" -q -c >empty.zst
  run 0 zstd decompress empty.zst empty.out && [ -f empty.out ] && [ ! -s empty.out ] || bad "empty frame"

  head -c 1000 data.zst >cut.zst
  : >empty.file
  while IFS='|' read -r text args; do
    [ -z "$text" ] && continue
    read -ra argv <<<"$args"
    run 1 "${argv[@]}" && expect_one_line_failure && expect_err "$text"
  done <<'EOF'
vornalt: missing.zst: no such file or directory|zstd decompress missing.zst x
vornalt: data.txt: not Zstandard data, or the data are corrupt|zstd decompress data.txt x
vornalt: cut.zst: the input is empty or ends inside a frame (truncated)|zstd decompress cut.zst x
vornalt: empty.file: the input is empty or ends inside a frame (truncated)|zstd decompress empty.file x
EOF
  STDIN=empty.file run 1 zstd decompress - x && expect_err "vornalt: standard input: the input is empty"
  # Standard input cut inside a frame fails too. OUT is whole or absent, from
  # a file or standard input: a failure leaves no file, and an old one as it
  # was.
  STDIN=cut.zst run 1 zstd decompress - cut.out && expect_one_line_failure &&
    expect_err "vornalt: standard input: the input is empty or ends inside a frame (truncated)"
  [ -e cut.out ] && bad "cut standard input left an output"
  for from in cut.zst -; do
    printf 'old output' >kept.out
    STDIN=cut.zst run 1 zstd decompress "$from" kept.out
    [ "$(cat kept.out)" = "old output" ] || bad "a failed decompression from $from changed OUT"
  done
  # The output that failed is the one named, also with standard input.
  head -c 4000000 /dev/urandom | "$ZSTD" -q -c >noise.zst
  STDIN=noise.zst run 1 zstd decompress - /dev/full && expect_one_line_failure &&
    expect_err "vornalt: /dev/full: " && ! grep -q "standard input" err ||
    bad "a failed output named as: $(cat err)"
  # A FIFO with nobody at its other end is refused at once, as input and
  # as output.
  mkfifo lonely.fifo
  timeout 20 "$V" zstd decompress lonely.fifo x 2>err </dev/null
  [ $? = 1 ] && expect_err "vornalt: lonely.fifo: a FIFO with no writer" || bad "FIFO input: $(cat err)"
  timeout 20 "$V" zstd decompress data.zst lonely.fifo 2>err </dev/null
  [ $? = 1 ] && expect_err "vornalt: lonely.fifo: cannot be opened" || bad "FIFO output: $(cat err)"
  # An output naming the input itself is refused and the input kept.
  cp data.zst self.zst && ln -s self.zst self.link
  run 1 zstd decompress self.zst self.link && expect_one_line_failure &&
    expect_err "vornalt: self.link: is the input file itself" &&
    cmp -s self.zst data.zst || bad "decompressing a file onto itself"
  STDIN=data.txt run 1 zstd decompress - x && expect_err "vornalt: standard input: not Zstandard data"
  mkdir -p adir
  run 1 zstd decompress data.zst adir && expect_err "vornalt: adir: cannot be opened for writing"
}

group_digest() {
  : >empty
  printf 'abc' >abc
  head -c 1048577 /dev/urandom >big
  for f in empty abc big; do
    want=$("$OPENSSL" dgst -sm3 -r "$f" | cut -d' ' -f1)
    run 0 digest sm3 "$f" && expect_out "$want  $f"
    want=$("$OPENSSL" dgst -sha256 -r "$f" | cut -d' ' -f1)
    run 0 digest sha256 "$f" && expect_out "$want  $f"
  done
  # Published value: SM3("abc").
  run 0 digest sm3 abc &&
    expect_out "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0  abc"
  STDIN=big run 0 digest sha256 && expect_out "$(sha256sum <big)"
  cat big | "$V" digest sm3 - >piped || bad "digest of a pipe"
  [ "$(cut -d' ' -f1 piped)" = "$("$OPENSSL" dgst -sm3 -r big | cut -d' ' -f1)" ] || bad "piped SM3"
  run 0 digest sha256 abc empty && expect_out "$(sha256sum abc empty)"
  # A missing file fails that file only; the others are still digested.
  run 1 digest sha256 abc missing empty
  expect_out "$(sha256sum abc empty)"
  expect_one_line_failure
  expect_err "vornalt: missing: no such file or directory"
  run 1 digest sm3 . && expect_err "vornalt: .: is a directory"
}

# Inputs above 4 GiB (sparse files) streamed in fixed memory: the digests
# equal OpenSSL's, and a signature of a 1 GiB standard input is made under
# a 256 MiB address-space limit and verified by OpenSSL.
group_large() {
  truncate -s $((4 * 1024 * 1024 * 1024 + 1)) huge
  printf 'tail' | dd of=huge bs=1 seek=$((4 * 1024 * 1024 * 1024 - 3)) conv=notrunc status=none
  for alg in sm3 sha256; do
    want=$("$OPENSSL" dgst -$alg -r huge | cut -d' ' -f1)
    (ulimit -v 262144 && exec "$V" digest $alg huge) >out 2>err || bad "digest $alg of 4 GiB + 1: $(cat err)"
    expect_out "$want  huge"
  done
  rm -f huge
  "$OPENSSL" genpkey -algorithm SM2 -out k.pem 2>/dev/null
  "$OPENSSL" pkey -in k.pem -pubout -out p.pem
  truncate -s $((1024 * 1024 * 1024)) gig
  (ulimit -v 262144 && exec "$V" sm2 sign --key-file k.pem --default-id --der - <gig) >s.der 2>err ||
    bad "signing 1 GiB of standard input: $(cat err)"
  "$OPENSSL" dgst -sm3 -verify p.pem -sigopt distid:1234567812345678 -signature s.der gig >/dev/null ||
    bad "OpenSSL does not verify the signature of 1 GiB"
  rm -f gig
}

group_content() {
  printf 'hello content' >msg
  printf '0123456789abcdef' >key.bin
  printf '0123456789abcdef\n' >key.line
  printf '30313233343536373839616263646566\n' >key.hex
  printf 'exactly 16 bytes' >block   # a whole block of padding follows
  # Oracle: OpenSSL ECB without padding over the zero-padded data, in base64.
  oracle() {  # cipher key-hex file
    local n pad
    n=$(stat -c %s "$3")
    pad=$((16 - n % 16))
    { cat "$3"; head -c "$pad" /dev/zero; } | "$OPENSSL" enc "-$1-ecb" -nopad -K "$2" | base64 -w0
  }
  keyhex=$(tohex <key.bin)
  for f in msg block; do
    for kf in key.bin key.line key.hex; do
      STDIN=$f run 0 content encode --key-file "$kf" && expect_out "$(oracle sm4 "$keyhex" $f)"
      STDIN=$f run 0 content encode --cipher aes --key-file "$kf" &&
        expect_out "$(oracle aes-128 "$keyhex" $f)"
    done
    oracle sm4 "$keyhex" $f >text
    STDIN=text run 0 content decode --key-file key.bin && expect_out "$(cat $f)"
    oracle aes-128 "$keyhex" $f >text
    run 0 content decode --cipher aes --key-file key.bin text && expect_out "$(cat $f)"
  done
  # The built-in content key is the default.
  ckey=$(printf 'Hk3%%Vn8&Jd5*Mb1^' | tohex)
  STDIN=msg run 0 content encode && expect_out "$(oracle sm4 "$ckey" msg)"
  STDIN=msg run 0 content encode --cipher aes && expect_out "$(oracle aes-128 "$ckey" msg)"
  # Round trips through pipes, and the content marker of each cipher.
  head -c 100000 /dev/urandom | base64 -w 76 >long.txt
  "$V" content encode <long.txt | "$V" content decode | cmp -s - long.txt || bad "SM4 round trip"
  "$V" content encode --cipher aes <long.txt | "$V" content decode --cipher aes | cmp -s - long.txt ||
    bad "AES round trip"
  { printf '__&SM&__'; "$V" content encode <msg; } >marked
  run 0 content decode marked && expect_out "hello content"
  run 1 content decode --cipher aes marked && expect_one_line_failure &&
    expect_err "other cipher's content marker"

  : >empty
  STDIN=empty run 1 content encode && expect_one_line_failure && expect_err "empty input"
  printf 'short' >short.key
  STDIN=msg run 1 content encode --key-file short.key && expect_one_line_failure &&
    expect_err "vornalt: short.key: a key must be 16 bytes"
  STDIN=msg run 1 content encode --key-file nokey && expect_err "vornalt: nokey: no such file"
  run 1 content decode missing.txt && expect_err "vornalt: missing.txt: no such file"
}

group_sm2() {
  echo "message to sign" >m
  echo "another message" >m2
  run 0 sm2 keygen
  [ "$(wc -l <out)" = 2 ] && [ "$(sed -n 1p out | tr -d '\n' | wc -c)" = 44 ] &&
    [ "$(sed -n 2p out | tr -d '\n' | wc -c)" = 88 ] || bad "keygen text forms: $(cat out)"
  run 0 sm2 keygen --private-out k.txt --public-out p.txt && [ ! -s out ] || bad "keygen to files"
  # A disk that takes no byte (a file size limit of 0): no key file is left,
  # and an existing one keeps its key.
  printf 'old key' >kept.txt
  for k in nokey.txt kept.txt; do
    (ulimit -f 0; trap '' XFSZ; "$V" sm2 keygen --private-out "$k" >/dev/null 2>err)
    [ $? = 1 ] || bad "keygen onto a full disk did not fail"
  done
  [ -e nokey.txt ] && bad "keygen onto a full disk left a key file"
  [ "$(cat kept.txt)" = "old key" ] || bad "keygen onto a full disk changed an existing file"
  [ "$(stat -c %a k.txt)" = 600 ] || bad "private key file is readable by others"

  # Seed determinism, and the private key is SM3(seed || 00000001).
  printf 'my key seed' >seed
  run 0 sm2 keygen --seed-file seed --hex && cp out seed.hex
  run 0 sm2 keygen --seed-file seed --hex && cmp -s out seed.hex || bad "seed keys differ"
  want=$({ cat seed; printf '\0\0\0\1'; } | "$OPENSSL" dgst -sm3 -r | cut -d' ' -f1)
  [ "$(sed -n 1p seed.hex)" = "$want" ] || bad "seed private key is not SM3(seed || 1)"
  run 0 sm2 pubkey --seed-file seed --hex && expect_out "$(sed -n 2p seed.hex)"
  run 0 sm2 keygen --seed-file seed --pem --private-out k.pem --public-out p.pem
  # OpenSSL reads the keys and derives the same public key from the private.
  "$OPENSSL" pkey -in k.pem -pubout 2>/dev/null | cmp -s - p.pem || bad "OpenSSL public key differs"
  "$OPENSSL" pkey -pubin -in p.pem -text -noout 2>/dev/null | grep -q 'ASN1 OID: SM2' ||
    bad "public key is not on the SM2 curve for OpenSSL"
  pubhex=$("$OPENSSL" pkey -pubin -in p.pem -text -noout | sed -n '/^pub:/,/^ASN1/p' | grep '^ ' | tr -d ' :\n')
  [ "$pubhex" = "$(sed -n 2p seed.hex)" ] || bad "hex public key differs from OpenSSL's"
  run 0 sm2 keygen --seed-file seed --der --private-out k.der --public-out p.der
  "$OPENSSL" pkey -inform DER -in k.der -pubout -outform DER 2>/dev/null | cmp -s - p.der ||
    bad "DER keys do not match for OpenSSL"
  run 0 sm2 pubkey --key-file p.der && p_text=$(cat out)
  run 0 sm2 pubkey --key-file p.pem && expect_out "$p_text"
  run 0 sm2 pubkey --seed-file seed && expect_out "$p_text"
  "$OPENSSL" ec -in k.pem -outform DER -out k.sec1.der 2>/dev/null  # SEC 1 with the public key

  # Signatures over e = SM3(M): checked by OpenSSL as a signature of e.
  "$OPENSSL" dgst -sm3 -binary m >e.bin
  run 0 sm2 sign --key-file k.pem --der m && cp out s.der
  "$OPENSSL" pkeyutl -verify -pubin -inkey p.pem -in e.bin -sigfile s.der >/dev/null 2>&1 ||
    bad "OpenSSL does not verify our signature"
  "$OPENSSL" asn1parse -inform DER -in s.der >asn 2>&1 && [ "$(grep -c INTEGER asn)" = 2 ] ||
    bad "DER signature is not a SEQUENCE of two INTEGERs"
  "$OPENSSL" pkeyutl -sign -inkey k.pem -in e.bin -out os.der 2>/dev/null
  run 0 sm2 verify --key-file p.pem --signature os.der m && expect_out "signature OK"
  run 1 sm2 verify --key-file p.txt --signature os.der m && expect_err "does not verify"
  # Every form of key and signature, and the message on standard input.
  run 0 sm2 sign --key-file k.txt m && cp out s.txt
  [ "$(tr -d '\n' <s.txt | wc -c)" = 88 ] || bad "signature text is not 88 characters"
  run 0 sm2 sign --key-file k.txt --hex m && cp out s.hex
  STDIN=m run 0 sm2 verify --key-file p.txt --signature s.txt && expect_out "signature OK"
  run 0 sm2 verify --key-file p.txt --signature s.hex --hex m
  run 0 sm2 sign --key-file k.der --hex m && cp out s2.hex
  run 0 sm2 verify --key-file p.der --signature s2.hex m
  run 0 sm2 sign --key-file k.sec1.der m
  "$OPENSSL" ec -in k.pem -out k.sec1.pem 2>/dev/null  # labelled "SM2 PRIVATE KEY"
  run 0 sm2 sign --key-file k.sec1.pem m
  run 1 sm2 sign --key-file seed.hex m && expect_err "not an SM2 private key"
  sed -n 1p seed.hex >k.hex
  sed -n 2p seed.hex >p.hex
  run 0 sm2 sign --key-file k.hex --der m && "$OPENSSL" pkeyutl -verify -pubin -inkey p.pem \
    -in e.bin -sigfile out >/dev/null 2>&1 || bad "hex private key signature"
  run 0 sm2 verify --key-file p.hex --signature s.der m
  run 1 sm2 verify --key-file p.pem --signature s.der m2 && expect_one_line_failure &&
    expect_err "vornalt: s.der: the signature does not verify"

  # Standard signatures with a user ID, both ways with OpenSSL's command line.
  for id in 1234567812345678 ALICE123@YAHOO.COM "" "用户 id"; do
    run 0 sm2 sign --key-file k.pem --id "$id" --der m && cp out sid.der
    "$OPENSSL" dgst -sm3 -verify p.pem -sigopt "distid:$id" -signature sid.der m >/dev/null 2>&1 ||
      bad "OpenSSL does not verify our signature with ID '$id'"
    "$OPENSSL" dgst -sm3 -sign k.pem -sigopt "distid:$id" -out osid.der m 2>/dev/null
    run 0 sm2 verify --key-file p.pem --id "$id" --signature osid.der m ||
      bad "OpenSSL's signature with ID '$id' does not verify"
    STDIN=m run 0 sm2 verify --key-file p.hex --id "$id" --signature osid.der
    run 1 sm2 verify --key-file p.pem --id "x$id" --signature osid.der m && expect_err "does not verify"
  done
  # The default ID, and OpenSSL's pkeyutl over the raw message.
  run 0 sm2 sign --key-file k.hex --default-id --der m && cp out sdef.der
  "$OPENSSL" pkeyutl -verify -pubin -inkey p.pem -rawin -in m -digest sm3 \
    -pkeyopt distid:1234567812345678 -sigfile sdef.der >/dev/null 2>&1 || bad "pkeyutl -rawin with the default ID"
  "$OPENSSL" pkeyutl -sign -inkey k.pem -rawin -in m -digest sm3 -pkeyopt distid:1234567812345678 \
    -out opk.der 2>/dev/null
  run 0 sm2 verify --key-file p.hex --default-id --signature opk.der m
  run 1 sm2 verify --key-file p.pem --signature opk.der m && expect_err "does not verify"  # no Z
  run 1 sm2 sign --key-file k.pem --id "$(head -c 8192 /dev/zero | tr '\0' i)" m && expect_one_line_failure &&
    expect_err "longer than 8191 bytes"
  run 0 sm2 sign --key-file k.pem --id "$(head -c 8191 /dev/zero | tr '\0' i)" m

  # The public key of a private key, in every form of the private key.
  for k in k.pem k.der k.hex k.sec1.der; do
    run 0 sm2 pubkey --key-file $k && expect_out "$p_text"
  done
  printf 'not a key' >junk
  run 1 sm2 pubkey --key-file junk && expect_err "junk: not an SM2 key (expected a public or private key"
  # SEC 1 and PKCS #8 keys with explicit curve parameters: SM2's are read,
  # any other curve's are refused with the reason.
  "$OPENSSL" ec -in k.pem -param_enc explicit -out k.explicit.pem 2>/dev/null
  grep -q 'BEGIN.*PRIVATE KEY' k.explicit.pem || bad "no explicit-parameter key from OpenSSL"
  run 0 sm2 pubkey --key-file k.explicit.pem && expect_out "$p_text"
  "$OPENSSL" pkcs8 -topk8 -nocrypt -in k.explicit.pem -outform DER -out k.explicit.p8 2>/dev/null
  run 0 sm2 sign --key-file k.explicit.p8 --default-id --der m &&
    "$OPENSSL" dgst -sm3 -verify p.pem -sigopt distid:1234567812345678 -signature out m >/dev/null ||
    bad "signature with an explicit-parameter PKCS #8 key"
  "$OPENSSL" ecparam -name prime256v1 -genkey -param_enc explicit -noout -out p256.explicit.pem 2>/dev/null
  run 1 sm2 sign --key-file p256.explicit.pem m && expect_one_line_failure &&
    expect_err "explicit curve parameters not SM2's (the prime p differs)"
  "$OPENSSL" ecparam -name prime256v1 -genkey -noout -out p256.pem 2>/dev/null
  run 1 sm2 sign --key-file p256.pem m && expect_err "a key on another curve than SM2"

  # Encryption: OpenSSL's DER ciphertexts both ways.
  head -c 1000 /dev/urandom >plain
  run 0 sm2 encrypt --key-file p.pem --der plain && cp out c.der
  "$OPENSSL" pkeyutl -decrypt -inkey k.pem -in c.der 2>/dev/null | cmp -s - plain ||
    bad "OpenSSL does not decrypt our ciphertext"
  "$OPENSSL" pkeyutl -encrypt -pubin -inkey p.pem -in plain -out oc.der 2>/dev/null
  run 0 sm2 decrypt --key-file k.pem --der oc.der && cmp -s out plain || bad "decrypt OpenSSL's ciphertext"
  run 0 sm2 encrypt --key-file p.pem --der --order c1c2c3 plain &&
    "$OPENSSL" pkeyutl -decrypt -inkey k.pem -in out 2>/dev/null | cmp -s - plain || bad "c1c2c3 to DER"
  run 0 sm2 decrypt --key-file k.pem --der --order c1c2c3 oc.der && cmp -s out plain || bad "DER to c1c2c3"
  for order in c1c3c2 c1c2c3; do
    for form in "" --hex; do
      "$V" sm2 encrypt --key-file p.txt --order $order $form plain |
        "$V" sm2 decrypt --key-file k.txt --order $order $form | cmp -s - plain ||
        bad "round trip $order $form"
    done
  done
  # The text form: C1 || C3 || C2, 64 + 32 + n bytes; hex adds the 04 prefix.
  run 0 sm2 encrypt --key-file p.txt m && [ "$(tr -d '\n' <out | base64 -d | wc -c)" = $((96 + 16)) ] ||
    bad "ciphertext text length"
  run 0 sm2 encrypt --key-file p.txt --hex m && grep -q '^04' out || bad "hex ciphertext lacks 04"
  run 0 sm2 encrypt --key-file p.txt m && cp out c.txt
  run 1 sm2 decrypt --key-file k.pem c.txt && expect_one_line_failure &&
    expect_err "vornalt: c.txt: cannot be decrypted"
  : >empty
  run 1 sm2 encrypt --key-file p.txt empty && expect_err "empty message"
  # C1 and C3 without a message, and less than that.
  base64 -w0 <(head -c 96 c.der) >c96.txt
  run 1 sm2 decrypt --key-file k.txt c96.txt && expect_one_line_failure &&
    expect_err "c96.txt: the ciphertext holds no message"
  base64 -w0 <(head -c 95 c.der) >c95.txt
  run 1 sm2 decrypt --key-file k.txt c95.txt && expect_err "too short for an SM2 ciphertext"
  # Public keys that are not points of the curve are refused: (5, 0), and
  # x = p with y = 1.
  printf '04%064x%064x' 5 0 >bad5.hex
  printf '04FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF%064x' 1 >badp.hex
  for b in bad5.hex badp.hex; do
    run 1 sm2 encrypt --key-file $b m && expect_one_line_failure && expect_err "$b: not a usable SM2 public key"
  done

  # Key files of the wrong kind or form.
  printf 'not a key' >junk
  run 1 sm2 sign --key-file p.txt m && expect_one_line_failure &&
    expect_err "vornalt: p.txt: holds a public key; this needs the private key"
  run 1 sm2 encrypt --key-file k.txt m && expect_err "vornalt: k.txt: holds a private key"
  run 1 sm2 sign --key-file junk m && expect_err "vornalt: junk: not an SM2 private key"
  # 44 characters that are no private-key text: one outside the alphabet,
  # padding inside the text, too much padding.
  k=$(tr -d '\n' <k.txt)
  for text in "${k:0:10}*${k:11}" "${k:0:20}=${k:21}" "${k:0:41}==="; do
    printf '%s\n' "$text" >kbad.txt
    run 1 sm2 sign --key-file kbad.txt m && expect_err "vornalt: kbad.txt: not an SM2 private key"
  done
  run 1 sm2 verify --key-file junk --signature s.txt m && expect_err "vornalt: junk: not an SM2 public key"
  run 1 sm2 verify --key-file p.txt --signature junk m && expect_err "vornalt: junk: not a signature"
  run 1 sm2 sign --key-file nokey m && expect_err "vornalt: nokey: no such file"
  run 1 sm2 sign --key-file k.txt nomsg && expect_err "vornalt: nomsg: no such file"
  head -c 385 /dev/zero >bigseed
  run 1 sm2 keygen --seed-file bigseed && expect_err "at most 384 bytes"
}

# Progress and the closing summary appear on a terminal only.
group_progress() {
  make_tree
  if ! command -v script >/dev/null; then
    echo "script(1) missing: terminal checks skipped"
    return
  fi
  script -qec "'$V' qarc pack tree p.qarc" /dev/null >tty.out 2>&1 || bad "pack on a terminal"
  grep -q 'packed 5 files (293.0 KiB) into p.qarc' tty.out || bad "no summary on a terminal: $(cat tty.out)"
  script -qec "'$V' qarc extract p.qarc x" /dev/null >tty.out 2>&1 || bad "extract on a terminal"
  grep -q 'extracted 5 files' tty.out || bad "no extract summary on a terminal: $(cat tty.out)"
  script -qec "'$V' qarc pack --quiet tree q.qarc" /dev/null >tty.out 2>&1
  [ -s tty.out ] && bad "--quiet still printed: $(cat tty.out)"
  run 0 qarc pack tree r.qarc && [ ! -s err ] || bad "progress off a terminal"
}

case "$GROUP" in
  usage | qarc | zstd | digest | content | sm2 | progress | large) "group_$GROUP" ;;
  *) echo "unknown group $GROUP" >&2; exit 2 ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$GROUP: $failures failure(s)" >&2
  exit 1
fi
echo "$GROUP: ok"
