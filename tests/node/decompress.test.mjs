// Decompression functions over Zstandard data made by the zstd CLI.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { core } from './helpers.mjs';
import { arrayBufferOf, tempDir, writePackage, zstdCompress } from './fixtures.mjs';

// Text that compresses well, then bytes that do not, in two frames.
const PART1 = Buffer.from('line of text that repeats\n'.repeat(20000));
const PART2 = crypto.randomBytes(300000);
const ORIGINAL = Buffer.concat([PART1, PART2]);
const COMPRESSED = Buffer.concat([zstdCompress(PART1, 19), zstdCompress(PART2, 1)]);

test('decompress: a compressed file into a file', (t) => {
  const dir = tempDir(t);
  const input = path.join(dir, 'in.zst');
  fs.writeFileSync(input, COMPRESSED);
  const output = path.join(dir, 'made', 'here', 'out.bin');
  assert.equal(core.vornalt_sdkcore_decompress(input, output), 0);
  assert.ok(fs.readFileSync(output).equals(ORIGINAL));
  assert.equal(core.vornalt_sdkcore_decompress(path.join(dir, 'missing.zst'), output), 2);
  fs.writeFileSync(input, 'not zstd data');
  assert.equal(core.vornalt_sdkcore_decompress(input, output), 13);
  assert.equal(core.vornalt_sdkcore_decompress(input), 2);
  assert.equal(core.vornalt_sdkcore_decompress(), 2);
});

test('decompressData: an ArrayBuffer or a view into a file; anything else is refused', (t) => {
  const dir = tempDir(t);
  const output = path.join(dir, 'out.bin');
  assert.equal(core.vornalt_sdkcore_decompressData(arrayBufferOf(COMPRESSED), output), 0);
  assert.ok(fs.readFileSync(output).equals(ORIGINAL));
  assert.equal(core.vornalt_sdkcore_decompressData(arrayBufferOf(Buffer.from('garbage!')), output), 13);
  assert.equal(core.vornalt_sdkcore_decompressData(arrayBufferOf(COMPRESSED)), 2);

  const never = path.join(dir, 'never.bin');
  for (const notArrayBuffer of ['text', 5, undefined, {}]) {
    assert.equal(core.vornalt_sdkcore_decompressData(notArrayBuffer, never), undefined);
  }
  assert.equal(fs.existsSync(never), false);
});

test('a stream fed in pieces gives the same file as decompressData', (t) => {
  const dir = tempDir(t);
  const whole = path.join(dir, 'whole.bin');
  assert.equal(core.vornalt_sdkcore_decompressData(arrayBufferOf(COMPRESSED), whole), 0);

  const output = path.join(dir, 'sub', 'stream.bin');
  const stream = core.vornalt_sdkcore_decompressStreamStart(output);
  assert.equal(typeof stream, 'bigint');
  assert.notEqual(stream, 0n);
  assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(stream, new ArrayBuffer(0), 0), 0);
  for (let at = 0, size = 1; at < COMPRESSED.length; at += size, size = size * 3 + 7) {
    const piece = arrayBufferOf(COMPRESSED.subarray(at, at + size));
    assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(stream, piece, piece.byteLength), 0);
    assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(stream, piece, 0), 0);
  }
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 0);
  assert.ok(fs.readFileSync(output).equals(fs.readFileSync(whole)));
  assert.ok(fs.readFileSync(output).equals(ORIGINAL));
});

test('a count feeds only that many bytes from the start of the buffer', (t) => {
  const dir = tempDir(t);
  const output = path.join(dir, 'out.bin');
  const stream = core.vornalt_sdkcore_decompressStreamStart(output);
  // One buffer holds the data followed by junk that must never be decoded.
  const withJunk = Buffer.concat([COMPRESSED, Buffer.from('junk junk junk')]);
  assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(stream, arrayBufferOf(withJunk), COMPRESSED.length), 0);
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 0);
  assert.ok(fs.readFileSync(output).equals(ORIGINAL));
});

test('counts outside the buffer, and handles that are not live streams, are refused with 13', (t) => {
  const dir = tempDir(t);
  const stream = core.vornalt_sdkcore_decompressStreamStart(path.join(dir, 'out.bin'));
  const data = arrayBufferOf(COMPRESSED.subarray(0, 64));
  const update = core.vornalt_sdkcore_decompressStreamUpdate;
  for (const count of [-1, -2147483648, 65, 2147483647, undefined, '8', 1n]) {
    assert.equal(update(stream, data, count), 13, String(count));
  }
  assert.equal(update(stream, 'text', 4), undefined);
  assert.equal(update(stream, undefined, 0), undefined);
  // The stream survived the refusals.
  assert.equal(update(stream, data, 64), 0);

  const ended = core.vornalt_sdkcore_decompressStreamStart(path.join(dir, 'ended.bin'));
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(ended), 0);
  const pkg = core.vornalt_sdkcore_open_qarc(writePackage(dir, 'p.qarc', { a: 'x' }));
  for (const handle of [0n, ended, pkg, 99n, stream + 1n, stream + (1n << 64n), Number(1)]) {
    assert.equal(update(handle, data, 4), 13, String(handle));
    assert.equal(core.vornalt_sdkcore_decompressStreamEnd(handle), 13, String(handle));
  }
  assert.equal(core.vornalt_sdkcore_close_qarc(pkg), 0);
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 10);
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 13);
});

test('a stream that cannot be set up gives 0n', (t) => {
  const dir = tempDir(t);
  const blocker = path.join(dir, 'file');
  fs.writeFileSync(blocker, 'x');
  assert.equal(core.vornalt_sdkcore_decompressStreamStart(path.join(blocker, 'out.bin')), 0n);
  assert.equal(core.vornalt_sdkcore_decompressStreamStart(dir), 0n);
  assert.equal(core.vornalt_sdkcore_decompressStreamStart(), 0n);
});
