// Standard SM2 signatures (e = SM3(Z || M)), the public key of a private
// key, DER ciphertexts and digests of bytes, with sm-crypto and Node's own
// hashes as the independent peers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { core } from './helpers.mjs';
import { smCrypto } from './oracles.mjs';

const { sm2 } = smCrypto;
const hex = (b64) => Buffer.from(b64, 'base64').toString('hex');
const b64 = (hexText) => Buffer.from(hexText, 'hex').toString('base64');
const peerPublic = (publicKey) => `04${hex(publicKey)}`;
const nodeHash = (algorithm, bytes) => createHash(algorithm).update(bytes).digest('hex');

// One message in every shape a caller may pass it, each with its bytes.
function messageShapes() {
  const bytes = Buffer.from('pay 100 to 李雷, ref #42');
  const backing = new ArrayBuffer(bytes.length + 9);
  const view = new Uint8Array(backing, 5, bytes.length);  // an offset into a larger buffer
  view.set(bytes);
  return [
    ['string', bytes.toString(), bytes],
    ['Buffer', Buffer.from(bytes), bytes],
    ['Uint8Array at an offset', view, bytes],
    ['DataView', new DataView(backing, 5, bytes.length), bytes],
    ['ArrayBuffer', new Uint8Array(bytes).buffer, bytes],
  ];
}

// userId as the module takes it, and as sm-crypto takes it (a string).
const USER_IDS = [
  ['default', undefined, undefined],
  ['email', 'ALICE123@YAHOO.COM', 'ALICE123@YAHOO.COM'],
  ['empty', '', ''],
  ['UTF-8', '用户 7', '用户 7'],
  ['bytes', new TextEncoder().encode('device-0042'), 'device-0042'],
];

test('sm2SignWithId and sm-crypto (hash: true) verify each other for every ID, form and message shape', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const peerKey = peerPublic(pair.public_key);
  for (const [idName, userId, peerId] of USER_IDS) {
    for (const der of [false, true]) {
      for (const [shape, message, bytes] of messageShapes()) {
        const label = `${idName} id, der ${der}, ${shape}`;
        const options = { userId, der };
        const ours = core.sm2SignWithId(message, pair.private_key, options);
        assert.equal(typeof ours, 'string', label);
        if (!der) assert.equal(ours.length, 88, label);
        const peerOptions = { hash: true, der, userId: peerId };
        assert.equal(sm2.doVerifySignature([...bytes], hex(ours), peerKey, peerOptions), true, label);
        const theirs = sm2.doSignature([...bytes], hex(pair.private_key), peerOptions);
        assert.equal(core.sm2VerifyWithId(message, pair.public_key, b64(theirs), options), true, label);
        // Another ID, the other form or another message does not verify.
        assert.equal(core.sm2VerifyWithId(message, pair.public_key, b64(theirs), { userId: 'x', der }), false, label);
        // Read in the other form the signature is malformed: refused, not false.
        assert.throws(() => core.sm2VerifyWithId(message, pair.public_key, b64(theirs), { userId, der: !der }), { code: -1 }, label);
        assert.equal(core.sm2VerifyWithId('other', pair.public_key, b64(theirs), options), false, label);
      }
    }
  }
});

test('IDs up to 8191 bytes are signed; a longer one and bad arguments are refused', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const longest = 'i'.repeat(8191);
  const signature = core.sm2SignWithId('m', pair.private_key, { userId: longest });
  assert.equal(sm2.doVerifySignature('m', hex(signature), peerPublic(pair.public_key), { hash: true, userId: longest }), true);
  assert.equal(core.sm2VerifyWithId('m', pair.public_key, signature, { userId: longest }), true);
  const tooLong = { code: -3, message: /8191 bytes.*options\.userId/ };
  assert.throws(() => core.sm2SignWithId('m', pair.private_key, { userId: 'i'.repeat(8192) }), tooLong);
  assert.throws(() => core.sm2SignWithId('m', pair.private_key, { userId: 'é'.repeat(4096) }), tooLong);  // 8192 bytes
  assert.throws(() => core.sm2VerifyWithId('m', pair.public_key, signature, { userId: 'i'.repeat(8192) }), tooLong);
  assert.throws(() => core.sm2SignWithId('m', pair.public_key), { code: -1, message: /private key/ });
  assert.throws(() => core.sm2VerifyWithId('m', 'not a key', signature), { code: -1, message: /malformed/ });
  // The default ID is the one the options leave out.
  const byDefault = core.sm2SignWithId(new Uint8Array([1, 2, 3]), pair.private_key);
  assert.equal(core.sm2VerifyWithId(new Uint8Array([1, 2, 3]), pair.public_key, byDefault, { userId: '1234567812345678' }), true);
});

test('sm2PublicKey derives the public key sm-crypto derives, and refuses what is no private key', () => {
  for (let i = 0; i < 5; ++i) {
    const pair = core.vornalt_sdkcore_make_sm2key();
    assert.equal(core.sm2PublicKey(pair.private_key), pair.public_key);
    assert.equal(peerPublic(core.sm2PublicKey(pair.private_key)), sm2.getPublicKeyFromPrivateKey(hex(pair.private_key)));
  }
  const n = 'FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123';
  for (const bad of [b64('00'.repeat(32)), b64(n), b64('01'.repeat(31)), 'not a key']) {
    assert.throws(() => core.sm2PublicKey(bad), { code: -1, message: /private key/ }, String(bad));
  }
});

test('ciphertexts to DER and back keep every byte, in both component orders', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  for (const message of ['a', 'x'.repeat(200)]) {
    const c1c3c2 = core.vornalt_sdkcore_sm2_encode(message, pair.public_key);
    const der = Buffer.from(core.sm2CiphertextToDer(c1c3c2, 1), 'base64');
    // SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3, OCTET STRING C2 }
    assert.equal(der[0], 0x30);
    const raw = Buffer.from(c1c3c2, 'base64');
    assert.deepEqual(der.subarray(-raw.length + 96), raw.subarray(96));  // C2 last
    assert.equal(core.sm2CiphertextFromDer(der.toString('base64'), 1), c1c3c2);
    // To C1 C2 C3: sm-crypto decrypts it in its mode 0.
    const c1c2c3 = core.sm2CiphertextFromDer(der.toString('base64'), 0);
    assert.equal(sm2.doDecrypt(hex(c1c2c3), hex(pair.private_key), 0), message);
    assert.equal(core.sm2CiphertextToDer(c1c2c3, 0), der.toString('base64'));
  }
  assert.throws(() => core.sm2CiphertextToDer(b64('01'.repeat(95)), 1), { code: -1, message: /ciphertext/ });
  assert.throws(() => core.sm2CiphertextFromDer(b64('3000'), 1), { code: -1, message: /ciphertext/ });
});

test('sm2_encode refuses public keys that are not points of the curve', () => {
  const pad = (h) => h.padStart(64, '0');
  const keys = [
    pad('5') + pad('0'),                                   // (5, 0)
    pad('0') + pad('0'),                                   // the point at infinity
    'FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF' + pad('1'),  // x = p
  ];
  for (const key of keys) {
    for (let i = 0; i < 30; ++i) assert.equal(core.vornalt_sdkcore_sm2_encode('m', b64(key)), undefined, key);
  }
});

test('digest of bytes in every shape equals Node\'s SM3 and SHA-256', () => {
  const data = Buffer.alloc(1000);
  for (let i = 0; i < data.length; ++i) data[i] = (i * 7 + 3) & 0xff;
  const words = new Uint16Array(data.buffer.slice(0), 10, 200);  // 400 bytes from byte 20
  const wordBytes = Buffer.from(words.buffer, words.byteOffset, words.byteLength);
  const cases = [
    ['empty string', '', Buffer.alloc(0)],
    ['UTF-8 string', 'héllo 世界', Buffer.from('héllo 世界')],
    ['Buffer', data, data],
    ['subarray', data.subarray(3, 70), data.subarray(3, 70)],
    ['Uint16Array at an offset', words, wordBytes],
    ['Float64Array', new Float64Array([1.5, -2]), Buffer.from(new Float64Array([1.5, -2]).buffer)],
    ['DataView', new DataView(data.buffer, data.byteOffset + 100, 64), data.subarray(100, 164)],
    ['ArrayBuffer', data.buffer.slice(data.byteOffset, data.byteOffset + 1000), data],
    ['empty ArrayBuffer', new ArrayBuffer(0), Buffer.alloc(0)],
  ];
  for (const [name, value, bytes] of cases) {
    assert.equal(core.digest(value, 'sm3'), nodeHash('sm3', bytes), name);
    assert.equal(core.digest(value, 'sha256'), nodeHash('sha256', bytes), name);
  }
  // Algorithm names in any case.
  assert.equal(core.digest('abc', 'SM3'), nodeHash('sm3', 'abc'));
  assert.equal(core.digest('abc', 'Sha256'), nodeHash('sha256', 'abc'));
});

test('digestFileAsync streams a file and rejects what it cannot read', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-digest-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'data.bin');
  const data = Buffer.alloc(3 * 1024 * 1024 + 77);  // several read pieces and a tail
  for (let i = 0; i < data.length; i += 4096) data[i] = i & 0xff;
  fs.writeFileSync(file, data);
  assert.equal(await core.digestFileAsync(file, 'sm3'), nodeHash('sm3', data));
  assert.equal(await core.digestFileAsync(file, 'sha256'), nodeHash('sha256', data));
  fs.writeFileSync(path.join(dir, 'empty'), '');
  assert.equal(await core.digestFileAsync(path.join(dir, 'empty'), 'sm3'), nodeHash('sm3', Buffer.alloc(0)));
  await assert.rejects(core.digestFileAsync(path.join(dir, 'missing'), 'sm3'), /missing: No such file/);
  await assert.rejects(core.digestFileAsync(dir, 'sha256'), /is a directory/);
  await assert.rejects(core.digestFileAsync(file, 'md5'), Error);
  await assert.rejects(core.digestFileAsync(), Error);
});

test('digestFileAsync waits for its data off the JS thread and outside the core lock', { timeout: 20000 }, async (t) => {
  // A FIFO with a writer but no data yet: the read waits until the data
  // comes. If the digest ran on this thread, or held the lock, the calls
  // below could never run.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-fifo-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const fifo = path.join(dir, 'pipe');
  execFileSync('mkfifo', [fifo]);
  const writer = fs.openSync(fifo, fs.constants.O_RDWR);  // a writer that does not wait for a reader
  const pending = core.digestFileAsync(fifo, 'sha256');
  assert.equal(core.vornalt_sdkcore_message_digest_sha256('abc'), nodeHash('sha256', 'abc'));
  assert.equal(core.digest('abc', 'sm3'), nodeHash('sm3', 'abc'));
  await new Promise((resolve) => setTimeout(resolve, 50));
  fs.writeSync(writer, 'through the pipe');
  fs.closeSync(writer);
  assert.equal(await pending, nodeHash('sha256', 'through the pipe'));
});

test('a FIFO without another end is refused at once, never waited on', { timeout: 20000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-fifo-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const fifo = path.join(dir, 'pipe');
  execFileSync('mkfifo', [fifo]);
  const compressed = path.join(dir, 'data.zst');
  execFileSync('zstd', ['-q', '-o', compressed], { input: 'some data' });
  const cases = [
    ['digest of a FIFO nobody writes to', () => core.digestFileAsync(fifo, 'sm3'), -1001],
    ['decompression from a FIFO nobody writes to', () => core.decompressFileAsync(fifo, path.join(dir, 'out')), 2],
    ['decompression into a FIFO nobody reads', () => core.decompressFileAsync(compressed, fifo), 2],
  ];
  for (const [what, call, code] of cases) {
    await assert.rejects(call(), (e) => e.code === code && e.message.length > 0, what);
  }
});

test('an option getter that detaches the message cannot make the module read its old memory', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const emptySignature = core.sm2SignWithId('', pair.private_key);
  // The getter moves the message's memory to another buffer and overwrites
  // it there: a module that took the message pointer before reading the
  // options would sign or verify these new bytes (freed memory once the
  // other buffer is collected); one that reads options first sees the
  // detached, empty message.
  const detaching = (buffer, name) => ({
    get [name]() {
      const moved = structuredClone(buffer, { transfer: [buffer] });
      new Uint8Array(moved).fill(0xaa);
      return undefined;
    },
  });
  for (const name of ['userId', 'der']) {
    const signed = new Uint8Array(64).fill(1).buffer;
    const signature = core.sm2SignWithId(signed, pair.private_key, detaching(signed, name));
    assert.equal(signed.byteLength, 0, name);
    assert.equal(core.sm2VerifyWithId('', pair.public_key, signature), true, name);
    const verified = new Uint8Array(64).fill(1).buffer;
    assert.equal(core.sm2VerifyWithId(verified, pair.public_key, emptySignature, detaching(verified, name)), true, name);
  }
});
