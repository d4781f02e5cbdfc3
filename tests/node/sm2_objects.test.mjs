// Sm2Signer and Sm2Verifier: signatures that sm-crypto and the one-shot
// functions accept and the other way round, for every ID and form; the
// failure shape of every wrong use; objects left open released with their
// environment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';
import { core, libraryPath } from './helpers.mjs';
import { smCrypto } from './oracles.mjs';

const { sm2 } = smCrypto;
const hex = (b64) => Buffer.from(b64, 'base64').toString('hex');
const b64 = (hexText) => Buffer.from(hexText, 'hex').toString('base64');

// userId as the module takes it, and as sm-crypto takes it (a string).
const USER_IDS = [
  ['default', undefined, undefined],
  ['email', 'ALICE123@YAHOO.COM', 'ALICE123@YAHOO.COM'],
  ['empty', '', ''],
  ['bytes', new TextEncoder().encode('device-0042'), 'device-0042'],
];

test('signer and verifier objects cross with sm-crypto and the one-shot functions', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const peerKey = `04${hex(pair.public_key)}`;
  const bytes = Buffer.from('pay 100 to 李雷, ref #42');
  const messages = [bytes.toString(), Buffer.from(bytes), new Uint8Array(bytes)];
  for (const [idName, userId, peerId] of USER_IDS) {
    for (const der of [false, true]) {
      const label = `${idName} id, der ${der}`;
      const options = { userId, der };
      const peerOptions = { hash: true, der, userId: peerId };
      const signer = new core.Sm2Signer(pair.private_key, options);
      const verifier = new core.Sm2Verifier(pair.public_key, options);
      const ours = signer.sign(bytes.toString());
      assert.equal(sm2.doVerifySignature([...bytes], hex(ours), peerKey, peerOptions), true, label);
      for (const message of messages) {
        assert.equal(core.sm2VerifyWithId(message, pair.public_key, signer.sign(message), options), true, label);
        assert.equal(verifier.verify(message, ours), true, label);
      }
      const theirs = b64(sm2.doSignature([...bytes], hex(pair.private_key), peerOptions));
      assert.equal(verifier.verify(bytes, theirs), true, label);
      assert.equal(verifier.verify(bytes, core.sm2SignWithId(bytes, pair.private_key, options)), true, label);
      // Another message, or a signature under another ID: false.
      assert.equal(verifier.verify('other', theirs), false, label);
      const elsewhere = new core.Sm2Signer(pair.private_key, { userId: 'x', der });
      assert.equal(verifier.verify(bytes, elsewhere.sign(bytes)), false, label);
      for (const o of [signer, verifier, elsewhere]) o.close();
    }
  }
});

test('every wrong use throws an Error with a numeric code, a TypeError for argument faults', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const signer = new core.Sm2Signer(pair.private_key);
  const verifier = new core.Sm2Verifier(pair.public_key, { der: true });
  const closed = new core.Sm2Signer(pair.private_key);
  closed.close();
  closed.close();  // closing again does nothing
  const closedVerifier = new core.Sm2Verifier(pair.public_key);
  closedVerifier.close();
  const E = Error;
  const T = TypeError;
  const cases = [
    ['public key as private key', () => new core.Sm2Signer(pair.public_key), E, -1],
    ['private key as public key', () => new core.Sm2Verifier(pair.private_key), E, -1],
    ['ID over 8191 bytes', () => new core.Sm2Signer(pair.private_key, { userId: 'i'.repeat(8192) }), E, -3],
    ['ID over 8191 bytes', () => new core.Sm2Verifier(pair.public_key, { userId: 'i'.repeat(8192) }), E, -3],
    ['key of the wrong type', () => new core.Sm2Signer(42), T, -1],
    ['der of the wrong type', () => new core.Sm2Verifier(pair.public_key, { der: 'yes' }), T, -1],
    ['options of the wrong type', () => new core.Sm2Signer(pair.private_key, 7), T, -1],
    ['without new', () => core.Sm2Signer(pair.private_key), T, -1],
    ['message of the wrong type', () => signer.sign(42), T, -1],
    ['signature of the wrong type', () => verifier.verify('m', 42), T, -1],
    ['malformed DER signature', () => verifier.verify('m', signer.sign('m')), E, -1],
    ['sign after close', () => closed.sign('m'), T, -1],
    ['verify after close', () => closedVerifier.verify('m', signer.sign('m')), T, -1],
    // The host may refuse another receiver itself, with its own TypeError.
    ['a signer method on a verifier', () => core.Sm2Signer.prototype.sign.call(verifier, 'm'), T, null],
    ['a method on a plain object', () => core.Sm2Verifier.prototype.close.call({}), T, null],
  ];
  for (const [what, call, kind, code] of cases) {
    assert.throws(call, (error) => {
      assert.equal(error.constructor, kind, what);
      if (code !== null) assert.equal(error.code, code, what);
      assert.equal(typeof error.message, 'string', what);
      assert.ok(error.message.length > 0, what);
      return true;
    }, what);
  }
  // A well-formed signature that does not verify is false, not an error.
  assert.equal(verifier.verify('m', b64(`3006020101020101`)), false);
  signer.close();
  verifier.close();
});

test('objects never closed are released with the environment that made them', async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const m = { exports: {} };
    process.dlopen(m, workerData);
    const core = m.exports;
    const pair = core.vornalt_sdkcore_make_sm2key();
    const closed = new core.Sm2Signer(pair.private_key);
    closed.close();
    const open = [];
    for (let i = 0; i < 50; i++) {
      open.push(new core.Sm2Signer(pair.private_key), new core.Sm2Verifier(pair.public_key));
    }
    parentPort.postMessage(open[1].verify('m', open[0].sign('m')));`;
  const worker = new Worker(source, { eval: true, workerData: libraryPath });
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  const verified = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.equal(verified, true);
  assert.equal(await exited, 0);
});
