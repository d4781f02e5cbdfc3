// Content codec and digests through the module, checked against Node's own
// AES-128, SM4 and SHA-256 and sm-crypto's SM3.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { core } from './helpers.mjs';
import { KEYS, contentText } from './fixtures.mjs';
import { smCrypto } from './oracles.mjs';

const TEXTS = ['abc', 'a', '0123456789abcdef', 'héllo wörld ✓', 'x'.repeat(1000), '{"k":[1,2,3]}'];

test('encoders produce the content text of Node\'s own ciphers', () => {
  for (const text of TEXTS) {
    assert.equal(core.vornalt_sdkcore_encode_sm_content(text), contentText('sm4', KEYS.content, text), text);
    assert.equal(core.vornalt_sdkcore_encode_aes_content(text), contentText('aes', KEYS.content, text), text);
  }
  // 3 bytes pad to one block, 16 bytes to two.
  assert.equal(core.vornalt_sdkcore_encode_sm_content('abc').length, 24);
  assert.equal(core.vornalt_sdkcore_encode_sm_content('0123456789abcdef').length, 44);
});

test('each decoder reads content text under its own key, with or without its marker', () => {
  const cases = [
    ['vornalt_sdkcore_decode', 'aes', KEYS.general, '__&AE&__'],
    ['vornalt_sdkcore_decode_sm4', 'sm4', KEYS.general, '__&SM&__'],
    ['vornalt_sdkcore_decode_config', 'aes', KEYS.config, '__&AE&__'],
    ['vornalt_sdkcore_decode_aes_content', 'aes', KEYS.content, '__&AE&__'],
    ['vornalt_sdkcore_decode_sm_content', 'sm4', KEYS.content, '__&SM&__'],
  ];
  for (const [name, cipher, key, marker] of cases) {
    for (const text of TEXTS) {
      const body = contentText(cipher, key, text);
      assert.equal(core[name](body), text, `${name} ${text}`);
      assert.equal(core[name](marker + body), text, `${name} marked`);
    }
    const otherMarker = marker === '__&AE&__' ? '__&SM&__' : '__&AE&__';
    assert.equal(core[name](otherMarker + contentText(cipher, key, 'abc')), undefined, name);
    assert.equal(core[name](''), undefined, `${name} of an empty text`);
  }
});

test('encode then decode gives the text back for both ciphers', () => {
  for (const text of TEXTS) {
    assert.equal(core.vornalt_sdkcore_decode_sm_content(core.vornalt_sdkcore_encode_sm_content(text)), text);
    assert.equal(core.vornalt_sdkcore_decode_aes_content(core.vornalt_sdkcore_encode_aes_content(text)), text);
  }
});

test('digests are 64 lowercase hexadecimal digits of the UTF-8 bytes', () => {
  for (const text of ['', 'abc', 'é', 'x'.repeat(200)]) {
    const sm3 = core.vornalt_sdkcore_message_digest(text);
    const sha = core.vornalt_sdkcore_message_digest_sha256(text);
    assert.match(sm3, /^[0-9a-f]{64}$/);
    assert.equal(sm3, smCrypto.sm3(text), text);
    assert.equal(sha, crypto.createHash('sha256').update(text, 'utf8').digest('hex'), text);
  }
  assert.equal(core.vornalt_sdkcore_message_digest('abc'),
    '66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0');
});

test('a missing or non-text argument gives undefined', () => {
  const names = ['vornalt_sdkcore_decode', 'vornalt_sdkcore_decode_sm4', 'vornalt_sdkcore_message_digest',
    'vornalt_sdkcore_message_digest_sha256', 'vornalt_sdkcore_decode_aes_content',
    'vornalt_sdkcore_decode_sm_content', 'vornalt_sdkcore_encode_aes_content',
    'vornalt_sdkcore_encode_sm_content', 'vornalt_sdkcore_decode_config'];
  for (const name of names) {
    for (const bad of [[], [42], [null], [Buffer.from('abc')], [{ toString: () => 'abc' }]]) {
      assert.equal(core[name](...bad), undefined, `${name}(${bad})`);
    }
  }
  // The encoders refuse an empty text (no block to encipher).
  assert.equal(core.vornalt_sdkcore_encode_sm_content(''), undefined);
});
