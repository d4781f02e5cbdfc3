// Several JS environments at once: worker threads load the same library and
// call it concurrently with the main thread; every result must be right.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Worker } from 'node:worker_threads';
import { core, libraryPath } from './helpers.mjs';
import { KEYS, arrayBufferOf, contentText, tempDir, writePackage, zstdCompress } from './fixtures.mjs';

// The work one environment does; it returns the number of checks made and
// throws on the first wrong result. Runs as a worker's source as well.
function work(m, { packagePath, sharedHandle, keys, expected, compressed, outDir, id, rounds }) {
  const fail = (what, got) => { throw new Error(`${id}: ${what} gave ${JSON.stringify(got)}`); };
  let checks = 0;
  const check = (ok, what, got) => { checks++; if (!ok) fail(what, got); };
  for (let round = 0; round < rounds; round++) {
    const h = m.vornalt_sdkcore_open_qarc(packagePath);
    check(h !== 0n, 'open', String(h));
    const main = m.vornalt_sdkcore_fileReadStringInQarc(h, 'js/main.js');
    check(main === expected.main, 'read string', main);
    const big = new Uint8Array(m.vornalt_sdkcore_fileReadInQarc(h, 'big.txt'));
    check(big.length === expected.bigLength && big[big.length - 1] === 0x0a, 'read bytes', big.length);
    const shared = m.vornalt_sdkcore_fileStatInQarc(sharedHandle, 'big.txt');
    check(shared && shared.size === expected.bigLength, 'stat through a handle of another environment', shared);
    check(m.vornalt_sdkcore_close_qarc(h) === 0, 'close', null);

    const text = `${id} round ${round} ✓`;
    const encoded = m.vornalt_sdkcore_encode_aes_content(text);
    check(encoded === expected.aes[text], 'AES encode', encoded);
    check(m.vornalt_sdkcore_decode_aes_content(encoded) === text, 'AES decode', null);
    const sm = m.vornalt_sdkcore_encode_sm_content(text);
    check(m.vornalt_sdkcore_decode_sm_content(sm) === text, 'SM4 round trip', sm);

    const pair = m.vornalt_sdkcore_make_sm2key();
    const sig = m.vornalt_sdkcore_make_sm2sign(text, pair.private_key);
    check(m.vornalt_sdkcore_make_sm2verify(sig.hash, pair.public_key, sig.sign) === 0, 'verify', sig);
    check(m.vornalt_sdkcore_make_sm2verify(sig.hash, keys.public_key, sig.sign) === -1, 'verify other key', sig);
    const cipher = m.vornalt_sdkcore_sm2_encode(text, keys.public_key);
    check(m.vornalt_sdkcore_sm2_decode(cipher, keys.private_key) === text, 'SM2 round trip', cipher);

    const out = `${outDir}/${id}-${round}.bin`;
    check(m.vornalt_sdkcore_decompressData(compressed.slice(0), out) === 0, 'decompressData', out);
    const s = m.vornalt_sdkcore_decompressStreamStart(`${out}.stream`);
    check(m.vornalt_sdkcore_decompressStreamUpdate(s, compressed.slice(0), compressed.byteLength) === 0, 'update', null);
    check(m.vornalt_sdkcore_decompressStreamEnd(s) === 0, 'end', null);
  }
  return checks;
}

const WORKER_SOURCE = `
  const { parentPort, workerData } = require('node:worker_threads');
  const m = { exports: {} };
  process.dlopen(m, workerData.libraryPath);
  const work = ${work.toString()};
  try {
    parentPort.postMessage({ checks: work(m.exports, workerData) });
  } catch (error) {
    parentPort.postMessage({ error: String(error && error.stack || error) });
  }`;

test('worker threads and the main thread call the module at the same time', async (t) => {
  const dir = tempDir(t);
  const bigText = 'some package content\n'.repeat(5000);
  const packagePath = writePackage(dir, 'shared.qarc', { js: { 'main.js': 'a=1' }, 'big.txt': bigText });
  const sharedHandle = core.vornalt_sdkcore_open_qarc(packagePath);
  t.after(() => core.vornalt_sdkcore_close_qarc(sharedHandle));
  const keys = core.vornalt_sdkcore_make_sm2key();
  const rounds = 20;
  const ids = ['w0', 'w1', 'w2', 'w3', 'main'];
  const aes = {};
  for (const id of ids) {
    for (let round = 0; round < rounds; round++) {
      const text = `${id} round ${round} ✓`;
      aes[text] = contentText('aes', KEYS.content, text);
    }
  }
  const original = Buffer.from('decompressed in parallel\n'.repeat(4000));
  const shared = {
    packagePath, sharedHandle, keys, rounds, outDir: dir,
    expected: { main: 'a=1', bigLength: Buffer.byteLength(bigText), aes },
    compressed: arrayBufferOf(zstdCompress(original)),
  };

  const workers = ids.slice(0, -1).map((id) => new Promise((resolve, reject) => {
    const worker = new Worker(WORKER_SOURCE, { eval: true, workerData: { ...shared, id, libraryPath } });
    worker.once('message', (message) => (message.error ? reject(new Error(message.error)) : resolve(message.checks)));
    worker.once('error', reject);
  }));
  const mainChecks = work(core, { ...shared, id: 'main' });
  const counts = [...(await Promise.all(workers)), mainChecks];
  assert.ok(counts.every((count) => count === counts[0] && count > 0), String(counts));

  const fs = await import('node:fs');
  for (const id of ids) {
    for (const suffix of ['', '.stream']) {
      assert.ok(fs.readFileSync(path.join(dir, `${id}-${rounds - 1}.bin${suffix}`)).equals(original));
    }
  }
});

// Readers in workers keep using a package handle, sync and through promises,
// while the main thread closes it: every read gives the right bytes or, once
// the handle is closed, the failure result; nothing reads freed memory (this
// test runs under the sanitizer build too).
const READER_SOURCE = `
  const { parentPort, workerData } = require('node:worker_threads');
  const m = { exports: {} };
  process.dlopen(m, workerData.libraryPath);
  const core = m.exports;
  const { handle, expected } = workerData;
  const same = (buffer) => buffer !== undefined && Buffer.from(buffer).equals(Buffer.from(expected));
  (async () => {
    let good = 0, dead = 0, wrong = 0;
    for (let round = 0; ; round++) {
      // The first round ends before the main thread may close the handle.
      if (round === 1) parentPort.postMessage('reading');
      const pending = [];
      for (let i = 0; i < 4; i++) {
        pending.push(core.readFileInQarcAsync(handle, 'big.bin').then(
          (b) => (same(b) ? good++ : wrong++),
          (e) => (e.code === -3001 && /not a live/.test(e.message) ? dead++ : wrong++)));
      }
      const sync = core.vornalt_sdkcore_fileReadInQarc(handle, 'big.bin');
      if (sync === undefined) dead++; else if (same(sync)) good++; else wrong++;
      await Promise.all(pending);
      if (dead > 0) break;
    }
    parentPort.postMessage({ good, dead, wrong });
  })();`;

test('workers reading a package while the main thread closes it', async (t) => {
  const dir = tempDir(t);
  const crypto = await import('node:crypto');
  const expected = crypto.randomBytes(256 * 1024);
  const packagePath = writePackage(dir, 'shared.qarc', { 'big.bin': expected });
  const handle = core.vornalt_sdkcore_open_qarc(packagePath);
  const readers = [0, 1, 2].map(() => {
    const worker = new Worker(READER_SOURCE, { eval: true, workerData: { handle, expected, libraryPath } });
    const started = new Promise((resolve) => worker.once('message', resolve));
    const finished = new Promise((resolve, reject) => {
      worker.on('message', (message) => { if (typeof message === 'object') resolve(message); });
      worker.once('error', reject);
    });
    return { started, finished };
  });
  await Promise.all(readers.map((r) => r.started));
  // The readers go on reading: close under them.
  assert.equal(core.vornalt_sdkcore_close_qarc(handle), 0);
  for (const { good, dead, wrong } of await Promise.all(readers.map((r) => r.finished))) {
    assert.equal(wrong, 0);
    assert.ok(good > 0 && dead > 0, `${good} good, ${dead} dead`);
  }
});

// A worker that ends with a package still open and a stream still running:
// it reports its handles, waits until the main thread has used the package,
// then ends without closing either.
const LEAVER_SOURCE = `
  const { parentPort, workerData } = require('node:worker_threads');
  const m = { exports: {} };
  process.dlopen(m, workerData.libraryPath);
  const core = m.exports;
  const pkg = core.vornalt_sdkcore_open_qarc(workerData.packagePath);
  const stream = core.vornalt_sdkcore_decompressStreamStart(workerData.output);
  const half = workerData.compressed.slice(0, workerData.compressed.byteLength >> 1);
  const fed = core.vornalt_sdkcore_decompressStreamUpdate(stream, half, half.byteLength);
  parentPort.postMessage({ pkg, stream, fed });
  parentPort.once('message', () => parentPort.close());`;

const openDescriptors = () => fs.readdirSync('/proc/self/fd').length;

test('handles die with the worker that opened them: descriptors come back, partial output goes', async (t) => {
  const dir = tempDir(t);
  const packagePath = writePackage(dir, 'left.qarc', { 'a.txt': 'left open' });
  const original = Buffer.from('a stream left running\n'.repeat(20000));
  const compressed = arrayBufferOf(zstdCompress(original));
  const runLeaver = async (output) => {
    const worker = new Worker(LEAVER_SOURCE, { eval: true, workerData: { libraryPath, packagePath, output, compressed } });
    const exited = new Promise((resolve) => worker.once('exit', resolve));
    const { pkg, stream, fed } = await new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    assert.equal(fed, 0);
    assert.ok(fs.existsSync(output));
    // While its owner lives, another environment may use the handle.
    assert.deepEqual(core.vornalt_sdkcore_fileStatInQarc(pkg, 'a.txt'), { size: 9, mode: 1 });
    worker.postMessage('end');
    await exited;
    return { pkg, stream };
  };
  // One worker first, so that the runtime's own descriptors for workers are
  // in the baseline.
  await runLeaver(path.join(dir, 'warm-up.out'));
  const baseline = openDescriptors();
  const outputs = Array.from({ length: 60 }, (_, i) => path.join(dir, `w${i}.out`));
  const handles = [];
  for (let i = 0; i < outputs.length; i += 10) {
    handles.push(...await Promise.all(outputs.slice(i, i + 10).map(runLeaver)));
  }
  assert.equal(openDescriptors(), baseline);
  assert.deepEqual(outputs.filter((output) => fs.existsSync(output)), []);
  for (const { pkg, stream } of handles) {
    assert.equal(core.vornalt_sdkcore_close_qarc(pkg), -3001);
    assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 13);
  }
});
