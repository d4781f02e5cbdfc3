// Test data made from first principles with independent tools: qarc packages
// laid out byte by byte (index enciphered with Node's own SM4), content text
// made with Node's AES-128 and SM4, and Zstandard data from the zstd CLI.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

export const KEYS = {
  general: Buffer.from('Qw7#Lp2&Zr9!Tx4$'),
  content: Buffer.from('Hk3%Vn8&Jd5*Mb1^'),
  config: Buffer.from('Ys6(Fg0)Ce2+Wu7='),
};

// Content text: zero padding up to the next multiple of 16 above the length,
// ECB under the key, base64.
export function contentText(cipher, key, data) {
  const bytes = Buffer.from(data);
  const padded = Buffer.alloc((Math.floor(bytes.length / 16) + 1) * 16);
  bytes.copy(padded);
  const c = crypto.createCipheriv(cipher === 'sm4' ? 'sm4-ecb' : 'aes-128-ecb', key, null);
  c.setAutoPadding(false);
  return Buffer.concat([c.update(padded), c.final()]).toString('base64');
}

// A qarc package of `tree` ({name: string | Buffer | {subtree}}): preamble,
// index (encrypted under the content key unless `plain`), data region with
// the files in index order.
// `patchIndex` may rewrite the index text (to make a hostile one).
export function qarcBytes(tree, { plain = false, patchIndex = (text) => text } = {}) {
  const chunks = [];
  let offset = 0;
  const describe = (node) => {
    const files = {};
    for (const [name, value] of Object.entries(node)) {
      if (typeof value === 'string' || Buffer.isBuffer(value)) {
        const content = Buffer.from(value);
        files[name] = { size: content.length, offset: String(offset) };
        chunks.push(content);
        offset += content.length;
      } else {
        files[name] = describe(value);
      }
    }
    return { files };
  };
  const index = patchIndex(JSON.stringify({ version: '0.0.1', ...describe(tree) }));
  const indexText = Buffer.from(plain ? index : contentText('sm4', KEYS.content, index));
  const preamble = Buffer.alloc(16);
  preamble.writeUInt32LE(indexText.length + 8, 4);
  preamble.writeUInt32LE(indexText.length, 12);
  return { bytes: Buffer.concat([preamble, indexText, ...chunks]), index };
}

// The tree of the worked example: index.html (5 bytes), then js/main.js.
export const WORKED_TREE = { 'index.html': '<h1/>', js: { 'main.js': 'a=1' } };

// The worked tree with the edge cases: a non-ASCII name and content, an
// empty directory, an empty file and binary bytes.
export const EDGE_TREE = {
  ...WORKED_TREE,
  'é.txt': 'grüße ✓',
  empty: {},
  'zero.bin': '',
  'data.bin': Buffer.from([0, 1, 2, 255, 0, 7]),
};

export function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-node-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function writePackage(dir, name, tree, options) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, qarcBytes(tree, options).bytes);
  return file;
}

// Zstandard frame of `data` made by the zstd command-line tool.
export function zstdCompress(data, level = 3) {
  const result = spawnSync('zstd', [`-${level}`, '-c', '-q'], { input: data });
  if (result.status !== 0) throw new Error(`zstd failed: ${result.stderr}`);
  return result.stdout;
}

// The bytes of a Node Buffer as an ArrayBuffer of exactly that length.
export function arrayBufferOf(buffer) {
  return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.length);
}
