// The surface of the later functions: one failure shape (an Error with a
// numeric code and a message; TypeError or RangeError for a bad argument),
// thrown by the sync ones and the rejection of every promise; statusText
// against the C interface's own texts; views accepted where the `vornalt_sdkcore_`
// functions take an ArrayBuffer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { core, libraryPath } from './helpers.mjs';
import { arrayBufferOf, tempDir, writePackage, zstdCompress } from './fixtures.mjs';

function assertShape(error, kind, label) {
  assert.ok(error instanceof kind, `${label}: ${error} is not a ${kind.name}`);
  assert.equal(typeof error.code, 'number', label);
  assert.ok(typeof error.message === 'string' && error.message.length > 0, label);
}

async function failureOf(call) {
  try {
    const result = call();
    if (result instanceof Promise) await result;
    return { returned: result };
  } catch (error) {
    return { error };
  }
}

test('every addition fails with an Error that has a numeric code and a message', async (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', { 'a.txt': 'abc', d: { 'b.txt': 'b' } });
  const handle = core.vornalt_sdkcore_open_qarc(file);
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  const pair = core.vornalt_sdkcore_make_sm2key();
  const signature = core.sm2SignWithId('m', pair.private_key);
  const cipher = core.vornalt_sdkcore_sm2_encode('m', pair.public_key);
  const missing = path.join(dir, 'missing');
  const fd = fs.openSync(file, 'r');
  t.after(() => fs.closeSync(fd));
  const T = TypeError, R = RangeError, E = Error;
  const cases = [
    ['statusText', () => core.statusText('zip', 0), T],
    ['statusText', () => core.statusText('qarc', 'x'), T],
    ['digest', () => core.digest(12, 'sm3'), T],
    ['digest', () => core.digest('abc', 'md5'), R],
    ['digest', () => core.digest('abc'), T],
    ['digestAsync', () => core.digestAsync(null, 'sm3'), T],
    ['digestAsync', () => core.digestAsync('abc', 'md5'), R],
    ['digestFileAsync', () => core.digestFileAsync(missing, 'sm3'), E],
    ['digestFileAsync', () => core.digestFileAsync(dir, 'sm3'), E],
    ['digestFileAsync', () => core.digestFileAsync(file, 'md5'), R],
    ['sm2SignWithId', () => core.sm2SignWithId(42, pair.private_key), T],
    ['sm2SignWithId', () => core.sm2SignWithId('m', pair.private_key, 'options'), T],
    ['sm2SignWithId', () => core.sm2SignWithId('m', pair.private_key, { der: 'yes' }), T],
    ['sm2SignWithId', () => core.sm2SignWithId('m', pair.private_key, { userId: 7 }), T],
    ['sm2SignWithId', () => core.sm2SignWithId('m', pair.public_key), E],
    ['sm2VerifyWithId', () => core.sm2VerifyWithId('m', pair.public_key), T],
    ['sm2VerifyWithId', () => core.sm2VerifyWithId('m', 'not a key', signature), E],
    ['sm2VerifyWithId', () => core.sm2VerifyWithId('m', pair.public_key, 'AAAA'), E],
    ['sm2PublicKey', () => core.sm2PublicKey(5), T],
    ['sm2PublicKey', () => core.sm2PublicKey('not a key'), E],
    ['sm2CiphertextToDer', () => core.sm2CiphertextToDer(cipher, 2), R],
    ['sm2CiphertextToDer', () => core.sm2CiphertextToDer(cipher, -1), R],
    ['sm2CiphertextToDer', () => core.sm2CiphertextToDer(cipher), R],
    ['sm2CiphertextToDer', () => core.sm2CiphertextToDer('AAAA', 1), E],
    ['sm2CiphertextFromDer', () => core.sm2CiphertextFromDer(core.sm2CiphertextToDer(cipher, 1), 7), R],
    ['sm2CiphertextFromDer', () => core.sm2CiphertextFromDer('MAA=', 1), E],
    ['Sm2Signer', () => new core.Sm2Signer(pair.public_key), E],
    ['Sm2Signer', () => new core.Sm2Signer(pair.private_key, { der: 1 }), T],
    ['Sm2Verifier', () => new core.Sm2Verifier('not a key'), E],
    ['Sm2Verifier', () => new core.Sm2Verifier(pair.public_key).verify('m', 'AAAA'), E],
    ['openQarcFd', () => core.openQarcFd(-1, 0, 10), R],
    ['openQarcFd', () => core.openQarcFd(fd, 2 ** 40, 10), E],
    ['extractQarcAsync', () => core.extractQarcAsync(missing, dir), E],
    ['extractQarcAsync', () => core.extractQarcAsync(file, dir, 'not a function'), T],
    ['packQarcAsync', () => core.packQarcAsync(missing, path.join(dir, 'p.qarc')), E],
    ['convertQarcAsync', () => core.convertQarcAsync(missing, path.join(dir, 'c.qarc')), E],
    ['openQarcAsync', () => core.openQarcAsync(missing), E],
    ['openQarcAsync', () => core.openQarcAsync(), T],
    ['openQarcFdAsync', () => core.openQarcFdAsync(fd, 0.5, 10), R],
    ['readFileInQarcAsync', () => core.readFileInQarcAsync(handle, 'nope'), E],
    ['readFileInQarcAsync', () => core.readFileInQarcAsync(1n, 'a.txt'), T],
    ['readChunkInQarcAsync', () => core.readChunkInQarcAsync(handle, 'a.txt', -1, 1), R],
    ['storeFileInQarcAsync', () => core.storeFileInQarcAsync(handle, 'd', path.join(dir, 'o')), E],
    ['extractFromQarcAsync', () => core.extractFromQarcAsync(handle, path.join(fs.mkdtempSync(path.join(dir, 'x')), 'a.txt', 'no')), E],
    ['decompressFileAsync', () => core.decompressFileAsync(missing, path.join(dir, 'o')), E],
    ['decompressBufferAsync', () => core.decompressBufferAsync('text', path.join(dir, 'o')), T],
    ['decompressBufferAsync', () => core.decompressBufferAsync(new Uint8Array(8), path.join(dir, 'o')), E],
  ];
  const additions = Object.keys(core).filter((name) => !name.startsWith('vornalt_sdkcore_'));
  assert.deepEqual([...new Set(cases.map(([name]) => name))].sort(), [...additions].sort());
  for (const [name, call, kind] of cases) {
    const { error, returned } = await failureOf(call);
    assert.ok(error !== undefined, `${name} returned ${String(returned)}`);
    assertShape(error, kind, name);
  }
});

test('sm2VerifyWithId answers false only for a well-formed signature that does not verify', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const other = core.vornalt_sdkcore_make_sm2key();
  const raw = core.sm2SignWithId('m', pair.private_key);
  const der = core.sm2SignWithId('m', pair.private_key, { der: true });
  assert.equal(core.sm2VerifyWithId('m', pair.public_key, raw), true);
  assert.equal(core.sm2VerifyWithId('m', other.public_key, raw), false);
  assert.equal(core.sm2VerifyWithId('n', pair.public_key, der, { der: true }), false);
  assert.equal(core.sm2VerifyWithId('m', pair.public_key, Buffer.alloc(64, 1).toString('base64')), false);
});

// The texts as the C interface gives them, read through Python's ctypes
// with no JS in between.
function cTexts(family, codes) {
  const script = `
import ctypes, json, sys
lib = ctypes.CDLL(sys.argv[1])
f = getattr(lib, 'vn_sdkcore_' + sys.argv[2] + '_status_text')
f.restype = ctypes.c_char_p
f.argtypes = [ctypes.c_int32]
print(json.dumps([f(int(c)).decode() for c in sys.argv[3:]]))`;
  return JSON.parse(execFileSync('python3', ['-c', script, libraryPath, family, ...codes.map(String)]));
}

test('statusText gives the C interface\'s sentence for every family', () => {
  const families = {
    qarc: [0, -1001, -1002, -1003, -1004, -2001, -3001, -3002, -3003, -3004, -3005, -3006, -3007, -3008, -3009, 12345],
    decompress: [0, 2, 5, 8, 10, 11, 13, -1],
    codec: [0, 4097, -1, -2, 7],
    sm2: [0, -1, -2, -3, 9],
  };
  for (const [family, codes] of Object.entries(families)) {
    assert.deepEqual(codes.map((code) => core.statusText(family, code)), cTexts(family, codes), family);
  }
  for (const family of ['QARC', 'zstd', '', undefined, 1]) {
    assert.throws(() => core.statusText(family, 0), TypeError, String(family));
  }
});

test('decompressData and decompressStreamUpdate take views: only the view\'s bytes, count still bounding them', (t) => {
  const dir = tempDir(t);
  const original = Buffer.from('a view of compressed bytes\n'.repeat(3000));
  const compressed = Buffer.from(zstdCompress(original));
  // The frame inside a larger buffer, with garbage on both sides.
  const backing = Buffer.concat([Buffer.from('garbage!'), compressed, Buffer.from('more garbage')]);
  const views = {
    Uint8Array: new Uint8Array(backing.buffer, backing.byteOffset + 8, compressed.length),
    Buffer: backing.subarray(8, 8 + compressed.length),
    DataView: new DataView(backing.buffer, backing.byteOffset + 8, compressed.length),
  };
  for (const [name, view] of Object.entries(views)) {
    const whole = path.join(dir, `${name}.bin`);
    assert.equal(core.vornalt_sdkcore_decompressData(view, whole), 0, name);
    assert.ok(fs.readFileSync(whole).equals(original), name);

    const streamed = path.join(dir, `${name}.stream`);
    const stream = core.vornalt_sdkcore_decompressStreamStart(streamed);
    assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(stream, view, compressed.length + 1), 13, name);
    assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(stream, view, compressed.length), 0, name);
    assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 0, name);
    assert.ok(fs.readFileSync(streamed).equals(original), name);
  }
  assert.equal(core.vornalt_sdkcore_decompressData(arrayBufferOf(compressed), path.join(dir, 'ab.bin')), 0);
});

test('digestAsync equals Node\'s hashes for every shape and size, and refuses data detached while hashed', async () => {
  const piece = 4 << 20;  // the size of the pieces a buffer is copied in
  const big = crypto.randomBytes(2 * piece + 3 + 16);
  const shapes = [
    ['empty string', ''],
    ['string', 'héllo 世界'],
    ['empty ArrayBuffer', new ArrayBuffer(0)],
    ['one byte', new Uint8Array([7])],
    ['one piece exactly', big.subarray(16, 16 + piece)],
    ['a piece and a byte, at an offset', big.subarray(5, 5 + piece + 1)],
    ['Float64Array across pieces', new Float64Array(big.buffer, big.byteOffset + 8, (2 * piece) / 8)],
    ['DataView', new DataView(big.buffer, big.byteOffset + 3, 2 * piece + 10)],
  ];
  for (const [name, data] of shapes) {
    const bytes = typeof data === 'string' ? Buffer.from(data) : Buffer.from(ArrayBuffer.isView(data) ? data.buffer : data, data.byteOffset ?? 0, data.byteLength);
    for (const algorithm of ['sm3', 'SHA256']) {
      assert.equal(await core.digestAsync(data, algorithm), crypto.hash(algorithm.toLowerCase(), bytes), `${name} ${algorithm}`);
    }
  }
  const moved = new Uint8Array(3 * piece).fill(1).buffer;
  const pending = core.digestAsync(moved, 'sm3');
  structuredClone(moved, { transfer: [moved] });
  await assert.rejects(pending, (e) => e instanceof Error && e.code === 4097 && /detached/.test(e.message));
});
