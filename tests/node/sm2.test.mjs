// SM2 through the module, with sm-crypto as the independent peer: keys,
// signatures of e = SM3(M) and C1C3C2 ciphertexts cross both ways.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { core } from './helpers.mjs';
import { smCrypto } from './oracles.mjs';

const { sm2, sm3 } = smCrypto;
const hex = (b64) => Buffer.from(b64, 'base64').toString('hex');
const b64 = (hexText) => Buffer.from(hexText, 'hex').toString('base64');
const peerPublic = (publicKey) => `04${hex(publicKey)}`;

test('make_sm2key gives a 44/88-character pair whose halves belong together', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  assert.deepEqual(Object.keys(pair), ['private_key', 'public_key']);
  assert.equal(pair.private_key.length, 44);
  assert.equal(pair.public_key.length, 88);
  assert.equal(sm2.getPublicKeyFromPrivateKey(hex(pair.private_key)), peerPublic(pair.public_key));
  assert.notEqual(core.vornalt_sdkcore_make_sm2key().private_key, pair.private_key);
});

test('make_sm2_privatekey derives SM3(seed || 00000001), up to 384 bytes of seed', () => {
  for (const seed of ['', 'seed', 'é'.repeat(192), 'x'.repeat(384)]) {
    const key = core.vornalt_sdkcore_make_sm2_privatekey(seed);
    const bytes = [...Buffer.from(seed), 0, 0, 0, 1];
    assert.equal(key, b64(sm3(bytes)), `seed of ${Buffer.byteLength(seed)} bytes`);
    assert.equal(core.vornalt_sdkcore_make_sm2_privatekey(seed), key);
  }
  assert.equal(core.vornalt_sdkcore_make_sm2_privatekey('x'.repeat(385)), undefined);
  assert.equal(core.vornalt_sdkcore_make_sm2_privatekey('é'.repeat(193)), undefined);
  assert.equal(core.vornalt_sdkcore_make_sm2_privatekey(), undefined);
});

test('sign then verify: 0 with the signer\'s key, -1 with any other', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const other = core.vornalt_sdkcore_make_sm2key();
  const message = 'pay 100 to 李雷';
  const signature = core.vornalt_sdkcore_make_sm2sign(message, pair.private_key);
  assert.deepEqual(Object.keys(signature), ['hash', 'sign']);
  assert.equal(hex(signature.hash), sm3(message));
  assert.equal(signature.sign.length, 88);
  const verify = core.vornalt_sdkcore_make_sm2verify;
  assert.equal(verify(signature.hash, pair.public_key, signature.sign), 0);
  assert.equal(verify(signature.hash, other.public_key, signature.sign), -1);
  const otherHash = core.vornalt_sdkcore_make_sm2sign('pay 900', pair.private_key).hash;
  assert.equal(verify(otherHash, pair.public_key, signature.sign), -1);
  assert.equal(verify(signature.hash, pair.public_key), -1);
  assert.equal(verify(1, 2, 3), -1);
  assert.equal(core.vornalt_sdkcore_make_sm2sign(message, 'not a key'), undefined);
  assert.equal(core.vornalt_sdkcore_make_sm2sign(message), undefined);
});

test('signatures of e = SM3(M) verify in sm-crypto and the other way round', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  const message = 'interop message';
  const ours = core.vornalt_sdkcore_make_sm2sign(message, pair.private_key);
  // No Z value: e is handed to the peer as the value to sign (hash: false).
  const e = Buffer.from(ours.hash, 'base64');
  assert.equal(sm2.doVerifySignature(e, hex(ours.sign), peerPublic(pair.public_key), { hash: false }), true);
  const theirs = sm2.doSignature(e, hex(pair.private_key), { hash: false });
  assert.equal(core.vornalt_sdkcore_make_sm2verify(ours.hash, pair.public_key, b64(theirs)), 0);
});

test('sm2_encode/sm2_decode round trip, and C1C3C2 ciphertexts cross with sm-crypto', () => {
  const pair = core.vornalt_sdkcore_make_sm2key();
  for (const message of ['a', 'hello SM2', '中文 ✓', 'x'.repeat(3000)]) {
    const ciphertext = core.vornalt_sdkcore_sm2_encode(message, pair.public_key);
    assert.equal(Buffer.from(ciphertext, 'base64').length, Buffer.byteLength(message) + 96);
    assert.equal(core.vornalt_sdkcore_sm2_decode(ciphertext, pair.private_key), message);
    assert.equal(sm2.doDecrypt(hex(ciphertext), hex(pair.private_key), 1), message);
    // sm-crypto now and then writes a ciphertext whose C3 no implementation
    // accepts (OpenSSL refuses those too, about one in three hundred): of a
    // few of its ciphertexts one must decode, and none to anything else.
    const decoded = [];
    for (let i = 0; i < 4 && !decoded.includes(message); ++i) {
      const theirs = sm2.doEncrypt(message, peerPublic(pair.public_key), 1);
      decoded.push(core.vornalt_sdkcore_sm2_decode(b64(theirs), pair.private_key));
    }
    assert.ok(decoded.includes(message), String(decoded));
    for (const d of decoded) assert.ok(d === message || d === undefined, String(d));
  }
  const other = core.vornalt_sdkcore_make_sm2key();
  const ciphertext = core.vornalt_sdkcore_sm2_encode('secret', pair.public_key);
  assert.equal(core.vornalt_sdkcore_sm2_decode(ciphertext, other.private_key), undefined);
  assert.equal(core.vornalt_sdkcore_sm2_encode('', pair.public_key), undefined);
  assert.equal(core.vornalt_sdkcore_sm2_encode('m', 'bad key'), undefined);
  assert.equal(core.vornalt_sdkcore_sm2_encode('m'), undefined);
  assert.equal(core.vornalt_sdkcore_sm2_decode(ciphertext), undefined);
});

test('key, hash and signature texts longer than 10239 bytes are cut there', () => {
  // Blanks are skipped by the base64 reader, so a key text padded with
  // blanks still works unless the four characters at its end are read.
  const pair = core.vornalt_sdkcore_make_sm2key();
  const padTo = (text, length) => text.replace(/=+$/, '').padEnd(length, ' ') + 'AAAA';
  const inside = (text) => padTo(text, 10239 - 4);  // the extra group is read: refused
  const beyond = (text) => padTo(text, 10239);      // the extra group is cut off

  assert.equal(core.vornalt_sdkcore_sm2_encode('m', inside(pair.public_key)), undefined);
  const ciphertext = core.vornalt_sdkcore_sm2_encode('m', beyond(pair.public_key));
  assert.equal(core.vornalt_sdkcore_sm2_decode(ciphertext, pair.private_key), 'm');
  assert.equal(core.vornalt_sdkcore_sm2_decode(ciphertext, inside(pair.private_key)), undefined);
  assert.equal(core.vornalt_sdkcore_sm2_decode(ciphertext, beyond(pair.private_key)), 'm');

  assert.equal(core.vornalt_sdkcore_make_sm2sign('m', inside(pair.private_key)), undefined);
  const signature = core.vornalt_sdkcore_make_sm2sign('m', beyond(pair.private_key));
  const verify = core.vornalt_sdkcore_make_sm2verify;
  assert.equal(verify(signature.hash, pair.public_key, signature.sign), 0);
  assert.equal(verify(beyond(signature.hash), beyond(pair.public_key), beyond(signature.sign)), 0);
  assert.equal(verify(inside(signature.hash), pair.public_key, signature.sign), -1);
  assert.equal(verify(signature.hash, inside(pair.public_key), signature.sign), -1);
  assert.equal(verify(signature.hash, pair.public_key, inside(signature.sign)), -1);
});
