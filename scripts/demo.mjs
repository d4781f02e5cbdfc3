// The library as an app sees it: loaded as the Node-API module "vornaltcore",
// used on a sample package and a sample Zstandard file made in a temp dir.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const lib = process.env.VORNALTCORE_LIB ?? path.resolve('build/release/libvornaltcore.so');
const module = { exports: {} };
process.dlopen(module, lib);
const core = module.exports;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vornaltcore-demo-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const show = (label, value) => console.log(`${label.padEnd(22)}: ${value}`);

// A qarc package laid out by hand: 16-byte preamble, index SM4-encrypted
// under the content key, then the files' bytes back to back.
function samplePackage(file) {
  const files = [['index.html', '<h1>Hello</h1>\n'], ['js/main.js', 'console.log("hi");\n']];
  const index = { version: '0.0.1', files: { 'index.html': { size: 15, offset: '0' },
    js: { files: { 'main.js': { size: 19, offset: '15' } } } } };
  const json = Buffer.from(JSON.stringify(index));
  const padded = Buffer.alloc((Math.floor(json.length / 16) + 1) * 16);
  json.copy(padded);
  const cipher = crypto.createCipheriv('sm4-ecb', Buffer.from('Hk3%Vn8&Jd5*Mb1^'), null);
  cipher.setAutoPadding(false);
  const indexText = Buffer.from(Buffer.concat([cipher.update(padded), cipher.final()]).toString('base64'));
  const preamble = Buffer.alloc(16);
  preamble.writeUInt32LE(indexText.length + 8, 4);
  preamble.writeUInt32LE(indexText.length, 12);
  fs.writeFileSync(file, Buffer.concat([preamble, indexText, ...files.map(([, text]) => Buffer.from(text))]));
}

console.log('== versions');
show('library', core.vornalt_sdkcore_info());
show('package layer', core.vornalt_sdkcore_businessinfo());

console.log('== qarc package');
const packagePath = path.join(work, 'app.qarc');
samplePackage(packagePath);
const handle = core.vornalt_sdkcore_open_qarc(packagePath);
show('open', handle === 0n ? 'failed' : 'handle ok');
show('listing of js', core.vornalt_sdkcore_getFsJson(handle, 'js'));
show('stat index.html', JSON.stringify(core.vornalt_sdkcore_fileStatInQarc(handle, 'index.html')));
show('read js/main.js', JSON.stringify(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'js/main.js')));
show('bytes of index.html', core.vornalt_sdkcore_fileReadInQarc(handle, 'index.html').byteLength);
// A chunk read prints its trace line ("test log <status>") first.
const chunk = core.vornalt_sdkcore_fileReadChunkInQarc(handle, 'index.html', 100, 4);
show('chunk from offset 4', JSON.stringify(Buffer.from(chunk).toString()));
show('close', core.vornalt_sdkcore_close_qarc(handle));
show('close again', `${core.vornalt_sdkcore_close_qarc(handle)} (not a live handle)`);
const tree = path.join(work, 'tree');
show('extract', `${core.vornalt_sdkcore_extract_qarc(packagePath, tree)} -> ${fs.readdirSync(tree).sort().join(', ')}`);

console.log('== Zstandard');
const original = Buffer.from('Zstandard through the module.\n'.repeat(1000));
const zstPath = path.join(work, 'sample.txt.zst');
execFileSync('zstd', ['-q', '-19', '-o', zstPath], { input: original });
const compressed = fs.readFileSync(zstPath);
const fromFile = path.join(work, 'from-file.txt');
const fromData = path.join(work, 'from-data.txt');
const fromStream = path.join(work, 'from-stream.txt');
show('decompress file', core.vornalt_sdkcore_decompress(zstPath, fromFile));
const buffer = compressed.buffer.slice(compressed.byteOffset, compressed.byteOffset + compressed.length);
show('decompress buffer', core.vornalt_sdkcore_decompressData(buffer, fromData));
const stream = core.vornalt_sdkcore_decompressStreamStart(fromStream);
let status = 0;
for (let at = 0; at < compressed.length && status === 0; at += 100) {
  const piece = buffer.slice(at, at + 100);
  status = core.vornalt_sdkcore_decompressStreamUpdate(stream, piece, piece.byteLength);
}
show('decompress stream', `${status}, end ${core.vornalt_sdkcore_decompressStreamEnd(stream)}`);
const same = [fromFile, fromData, fromStream].every((f) => fs.readFileSync(f).equals(original));
show('outputs', `${compressed.length} -> ${original.length} bytes, ${same ? 'all three match' : 'MISMATCH'}`);

console.log('== content codec and digests');
const text = 'Hello, 内容!';
const sm = core.vornalt_sdkcore_encode_sm_content(text);
const aes = core.vornalt_sdkcore_encode_aes_content(text);
show('SM4 content text', sm);
show('decoded', core.vornalt_sdkcore_decode_sm_content(sm));
show('AES content text', aes);
show('decoded', core.vornalt_sdkcore_decode_aes_content(aes));
show('SM3("abc")', core.vornalt_sdkcore_message_digest('abc'));
show('SHA-256("abc")', core.vornalt_sdkcore_message_digest_sha256('abc'));

console.log('== SM2');
const pair = core.vornalt_sdkcore_make_sm2key();
show('private key', pair.private_key);
show('public key', pair.public_key);
const signature = core.vornalt_sdkcore_make_sm2sign('transfer 100', pair.private_key);
show('hash', signature.hash);
show('signature', signature.sign);
show('verify', `${core.vornalt_sdkcore_make_sm2verify(signature.hash, pair.public_key, signature.sign)} (0 = valid)`);
const other = core.vornalt_sdkcore_make_sm2key();
show('verify, other key', `${core.vornalt_sdkcore_make_sm2verify(signature.hash, other.public_key, signature.sign)} (-1 = not valid)`);
const ciphertext = core.vornalt_sdkcore_sm2_encode('secret note', pair.public_key);
show('encrypted', ciphertext);
show('decrypted', core.vornalt_sdkcore_sm2_decode(ciphertext, pair.private_key));
