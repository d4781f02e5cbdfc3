import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';
import { core, libraryPath } from './helpers.mjs';

const FUNCTIONS = [
  'vornalt_sdkcore_info', 'vornalt_sdkcore_decode', 'vornalt_sdkcore_decode_sm4',
  'vornalt_sdkcore_message_digest', 'vornalt_sdkcore_message_digest_sha256',
  'vornalt_sdkcore_decode_aes_content', 'vornalt_sdkcore_decode_sm_content',
  'vornalt_sdkcore_encode_aes_content', 'vornalt_sdkcore_encode_sm_content',
  'vornalt_sdkcore_decode_config', 'vornalt_sdkcore_make_sm2key',
  'vornalt_sdkcore_make_sm2_privatekey', 'vornalt_sdkcore_sm2_encode',
  'vornalt_sdkcore_sm2_decode', 'vornalt_sdkcore_make_sm2sign',
  'vornalt_sdkcore_make_sm2verify', 'vornalt_sdkcore_businessinfo',
  'vornalt_sdkcore_extract_qarc', 'vornalt_sdkcore_open_qarc',
  'vornalt_sdkcore_close_qarc', 'vornalt_sdkcore_fileStatInQarc',
  'vornalt_sdkcore_fileReadInQarc', 'vornalt_sdkcore_fileReadStringInQarc',
  'vornalt_sdkcore_fileReadChunkInQarc', 'vornalt_sdkcore_fileStoreInQarc',
  'vornalt_sdkcore_getFsJson', 'vornalt_sdkcore_decompress',
  'vornalt_sdkcore_decompressData', 'vornalt_sdkcore_decompressStreamStart',
  'vornalt_sdkcore_decompressStreamUpdate', 'vornalt_sdkcore_decompressStreamEnd',
];
// Later additions, registered after the 31 in this order (grouped by
// family).
const ADDITIONS = [
  'statusText', 'digest', 'digestAsync', 'digestFileAsync',
  'sm2SignWithId', 'sm2VerifyWithId', 'sm2PublicKey', 'sm2CiphertextToDer',
  'sm2CiphertextFromDer', 'openQarcFd',
  'extractQarcAsync', 'packQarcAsync', 'convertQarcAsync', 'openQarcAsync',
  'openQarcFdAsync', 'readFileInQarcAsync', 'readChunkInQarcAsync',
  'storeFileInQarcAsync', 'extractFromQarcAsync',
  'decompressFileAsync', 'decompressBufferAsync',
];
// Classes, registered after the functions.
const CLASSES = ['Sm2Signer', 'Sm2Verifier'];

test('exports the 31 functions in registration order, then the additions and classes, all enumerable', () => {
  assert.equal(FUNCTIONS.length, 31);
  const all = [...FUNCTIONS, ...ADDITIONS, ...CLASSES];
  assert.deepEqual(Object.getOwnPropertyNames(core), all);
  assert.deepEqual(Object.keys(core), all);
  for (const name of all) assert.equal(typeof core[name], 'function', name);
});

test('version records', () => {
  assert.equal(core.vornalt_sdkcore_info(),
    '{"version": "3.40.0","arch": "arm64-v8a","system":"OHOS","desc":"info"}');
  assert.equal(core.vornalt_sdkcore_businessinfo('ignored', 1, 2n),
    '{"version": "1.52.0","arch": "arm64-v8a","system":"OHOS","desc":"info"}');
});

test('the module loads in a worker thread as well', async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const m = { exports: {} };
    process.dlopen(m, workerData);
    parentPort.postMessage(m.exports.vornalt_sdkcore_info());`;
  const worker = new Worker(source, { eval: true, workerData: libraryPath });
  const record = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.match(record, /"version": "3.40.0"/);
});

test('the ArkTS declarations name exactly the functions the module exports', async () => {
  const fs = await import('node:fs/promises');
  const text = await fs.readFile(new URL('../../module/types/libvornaltcore/index.d.ts', import.meta.url), 'utf8');
  const declared = [...text.matchAll(/^export const (\w+):/gm)].map((m) => m[1]);
  assert.deepEqual([...declared].sort(), Object.getOwnPropertyNames(core).sort());
  const manifest = await fs.readFile(new URL('../../module/types/libvornaltcore/oh-package.json5', import.meta.url), 'utf8');
  assert.match(manifest, /"name": "libvornaltcore.so"/);
  assert.match(manifest, /"types": ".\/index.d.ts"/);
});
