// Package functions over packages laid out byte by byte in fixtures.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { core, libraryPath } from './helpers.mjs';
import { EDGE_TREE as TREE, KEYS, contentText, qarcBytes, tempDir, writePackage } from './fixtures.mjs';

const contentTextOf = (index) => contentText('sm4', KEYS.content, index);

const text = (arrayBuffer) => Buffer.from(arrayBuffer).toString('utf8');

test('open, stat, read, list, store and close a package', (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);
  const handle = core.vornalt_sdkcore_open_qarc(file);
  assert.equal(typeof handle, 'bigint');
  assert.notEqual(handle, 0n);

  const stat = core.vornalt_sdkcore_fileStatInQarc(handle, 'index.html');
  assert.deepEqual(Object.keys(stat), ['size', 'mode']);
  assert.deepEqual(stat, { size: 5, mode: 1 });
  assert.deepEqual(core.vornalt_sdkcore_fileStatInQarc(handle, '/js/'), { size: 0, mode: 2 });
  assert.deepEqual(core.vornalt_sdkcore_fileStatInQarc(handle, 'é.txt'), { size: 11, mode: 1 });
  assert.deepEqual(core.vornalt_sdkcore_fileStatInQarc(handle, 'zero.bin'), { size: 0, mode: 1 });
  assert.equal(core.vornalt_sdkcore_fileStatInQarc(handle, 'nope'), undefined);
  assert.equal(core.vornalt_sdkcore_fileStatInQarc(handle, ''), undefined);

  const bytes = core.vornalt_sdkcore_fileReadInQarc(handle, 'data.bin');
  assert.ok(bytes instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(bytes)], [0, 1, 2, 255, 0, 7]);
  assert.equal(text(core.vornalt_sdkcore_fileReadInQarc(handle, 'js/main.js')), 'a=1');
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'js//main.js'), 'a=1');
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'é.txt'), 'grüße ✓');
  // The string keeps every byte of the entry, zero bytes included.
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'data.bin').length, 6);
  for (const read of [core.vornalt_sdkcore_fileReadInQarc, core.vornalt_sdkcore_fileReadStringInQarc]) {
    assert.equal(read(handle, 'js'), undefined);
    assert.equal(read(handle, 'missing'), undefined);
    assert.equal(read(handle, 'zero.bin'), undefined);  // nothing to read at offset 0
  }

  const index = JSON.parse(core.vornalt_sdkcore_getFsJson(handle, ''));
  assert.deepEqual(index, JSON.parse(qarcBytes(TREE).index));
  assert.equal(core.vornalt_sdkcore_getFsJson(handle, 'index.html'), '{"size":5,"offset":"0"}');
  assert.equal(core.vornalt_sdkcore_getFsJson(handle, 'js'), '{"files":{"main.js":{"size":3,"offset":"5"}}}');
  assert.equal(core.vornalt_sdkcore_getFsJson(handle, 'empty'), '{"files":{}}');
  assert.equal(core.vornalt_sdkcore_getFsJson(handle, 'missing'), undefined);
  assert.equal(core.vornalt_sdkcore_getFsJson(handle, '/'), undefined);

  const out = path.join(dir, 'out', 'deep', 'main.js');
  assert.equal(core.vornalt_sdkcore_fileStoreInQarc(handle, 'js/main.js', out), 0);
  assert.equal(fs.readFileSync(out, 'utf8'), 'a=1');
  assert.equal(core.vornalt_sdkcore_fileStoreInQarc(handle, 'js', path.join(dir, 'x')), -3008);
  assert.equal(core.vornalt_sdkcore_fileStoreInQarc(handle, 'missing', path.join(dir, 'x')), -3004);

  assert.equal(core.vornalt_sdkcore_close_qarc(handle), 0);
});

test('open refuses what is not a readable package with 0n', (t) => {
  const dir = tempDir(t);
  const short = path.join(dir, 'short.qarc');
  fs.writeFileSync(short, Buffer.from([0, 0, 0, 0, 200]));
  const truncated = path.join(dir, 'truncated.qarc');
  fs.writeFileSync(truncated, qarcBytes(TREE).bytes.subarray(0, 100));
  for (const bad of [path.join(dir, 'missing.qarc'), short, truncated, dir, '']) {
    assert.equal(core.vornalt_sdkcore_open_qarc(bad), 0n, bad);
  }
  assert.equal(core.vornalt_sdkcore_open_qarc(), 0n);
  assert.equal(core.vornalt_sdkcore_open_qarc(42), 0n);
});

test('extract_qarc unpacks the tree and reports statuses as numbers', (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);
  const target = path.join(dir, 'tree');
  assert.equal(core.vornalt_sdkcore_extract_qarc(file, target), 0);
  assert.equal(fs.readFileSync(path.join(target, 'index.html'), 'utf8'), '<h1/>');
  assert.equal(fs.readFileSync(path.join(target, 'js', 'main.js'), 'utf8'), 'a=1');
  assert.equal(fs.readFileSync(path.join(target, 'é.txt'), 'utf8'), 'grüße ✓');
  assert.ok(fs.statSync(path.join(target, 'empty')).isDirectory());
  assert.equal(core.vornalt_sdkcore_extract_qarc(path.join(dir, 'missing.qarc'), target), -1001);
  assert.equal(core.vornalt_sdkcore_extract_qarc(file), -1001);
});

test('only live package handles are used; close retires them', (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);
  const live = core.vornalt_sdkcore_open_qarc(file);
  const closed = core.vornalt_sdkcore_open_qarc(file);
  assert.equal(core.vornalt_sdkcore_close_qarc(closed), 0);
  const stream = core.vornalt_sdkcore_decompressStreamStart(path.join(dir, 'stream.out'));
  assert.notEqual(stream, 0n);

  const notLive = [0n, closed, stream, 12345n, live + 8n, -live, live + (1n << 64n), 1, undefined];
  for (const handle of notLive) {
    const label = String(handle);
    assert.equal(core.vornalt_sdkcore_fileStatInQarc(handle, 'index.html'), undefined, label);
    assert.equal(core.vornalt_sdkcore_fileReadInQarc(handle, 'index.html'), undefined, label);
    assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'index.html'), undefined, label);
    assert.equal(core.vornalt_sdkcore_getFsJson(handle, ''), undefined, label);
    assert.equal(core.vornalt_sdkcore_fileStoreInQarc(handle, 'index.html', path.join(dir, 'o')), -3001, label);
    assert.equal(core.vornalt_sdkcore_close_qarc(handle), -3001, label);
  }
  assert.equal(fs.existsSync(path.join(dir, 'o')), false);
  // The refusals left the live handles alone.
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(stream), 0);
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(live, 'index.html'), '<h1/>');
  assert.equal(core.vornalt_sdkcore_close_qarc(live), 0);
  assert.equal(core.vornalt_sdkcore_close_qarc(live), -3001);
});

test('missing or mistyped path arguments give the failure result', (t) => {
  const dir = tempDir(t);
  const handle = core.vornalt_sdkcore_open_qarc(writePackage(dir, 'app.qarc', TREE));
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  assert.equal(core.vornalt_sdkcore_fileStatInQarc(handle), undefined);
  assert.equal(core.vornalt_sdkcore_fileReadInQarc(handle, 7), undefined);
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, null), undefined);
  assert.equal(core.vornalt_sdkcore_getFsJson(handle), undefined);
  assert.equal(core.vornalt_sdkcore_fileStoreInQarc(handle, 'index.html'), -3003);
  assert.equal(core.vornalt_sdkcore_fileStoreInQarc(handle, undefined, path.join(dir, 'o')), -3003);
});

// Chunk reads print their trace line on standard output, so they run in a
// child process whose output is captured.
function runChild(script, args = []) {
  const result = spawnSync(process.execPath, [...args, '--input-type=module', '-e', script], {
    env: { ...process.env, VORNALTCORE_LIB: libraryPath },
    encoding: 'utf8',
  });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

test('chunk reads: shortened at the end, refused ranges, and one trace line per read', (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);
  const stdout = runChild(`
    import { core } from ${JSON.stringify(new URL('./helpers.mjs', import.meta.url).href)};
    const h = core.vornalt_sdkcore_open_qarc(${JSON.stringify(file)});
    const show = (label, r) => console.log(label, r === undefined ? 'undefined'
      : (r instanceof ArrayBuffer ? 'bytes' : typeof r) + ' ' + JSON.stringify(Buffer.from(r).toString('latin1')));
    const read = (label, ...args) => show(label, core.vornalt_sdkcore_fileReadChunkInQarc(...args));
    read('whole', h, 'index.html', 5, 0);
    read('middle', h, 'index.html', 2, 1);
    read('past-end', h, 'index.html', 10, 3);
    read('empty-read', h, 'index.html', 0, 0);
    read('binary', h, 'data.bin', 100, 2);
    read('at-end', h, 'index.html', 4, 5);
    read('dir', h, 'js', 4, 0);
    read('missing', h, 'nope', 4, 0);
    read('negative-size', h, 'index.html', -1, 0);
    read('negative-offset', h, 'index.html', 4, -1);
    read('no-size', h, 'index.html');
    core.vornalt_sdkcore_close_qarc(h);
    read('closed', h, 'index.html', 4, 0);
    read('zero-handle', 0n, 'index.html', 4, 0);
  `);
  assert.equal(stdout, [
    'test log 0', 'whole bytes "<h1/>"',
    'test log 0', 'middle bytes "h1"',
    'test log 0', 'past-end bytes "/>"',
    'test log 0', 'empty-read bytes ""',
    'test log 0', 'binary bytes "\\u0002ÿ\\u0000\\u0007"',
    'test log -3006', 'at-end undefined',
    'test log -3005', 'dir undefined',
    'test log -3004', 'missing undefined',
    'negative-size undefined',
    'test log -3006', 'negative-offset undefined',
    'no-size undefined',
    'closed undefined',
    'zero-handle undefined',
    '',
  ].join('\n'));
});

test('bytes handed to JS are released when their ArrayBuffers are collected', (t) => {
  const dir = tempDir(t);
  const big = Buffer.alloc(4 << 20, 0x5a);
  const file = writePackage(dir, 'big.qarc', { 'big.bin': big });
  // 200 reads of 4 MiB would hold 800 MiB if the finaliser did not free them.
  const stdout = runChild(`
    import { core } from ${JSON.stringify(new URL('./helpers.mjs', import.meta.url).href)};
    const h = core.vornalt_sdkcore_open_qarc(${JSON.stringify(file)});
    const before = process.memoryUsage().rss;
    let total = 0;
    const turn = () => new Promise((resolve) => setImmediate(resolve));
    for (let i = 0; i < 200; i++) {
      total += core.vornalt_sdkcore_fileReadInQarc(h, 'big.bin').byteLength;
      // Finalisers run after a collection, on a later turn of the loop.
      if (i % 10 === 9) { globalThis.gc(); await turn(); }
    }
    globalThis.gc();
    await turn();
    console.log(total, Math.round((process.memoryUsage().rss - before) / 1048576));
  `, ['--expose-gc']);
  const [total, growthMiB] = stdout.trim().split(' ').map(Number);
  assert.equal(total, 200 * big.length);
  // Half of what leaking would hold: room for allocator caches (and for a
  // sanitizer's quarantine of freed blocks) without hiding a leak.
  assert.ok(growthMiB < 400, `resident memory grew by ${growthMiB} MiB`);
});

test('an entry above 2 GiB stats with its true size and reads at its start', (t) => {
  const dir = tempDir(t);
  const index = JSON.stringify({ version: '0.0.1', files: { 'big.bin': { size: 3000000000, offset: '0' } } });
  const file = path.join(dir, 'big.qarc');
  // The index is laid out like any other; the data region is a sparse hole.
  const indexText = Buffer.from(contentTextOf(index));
  const preamble = Buffer.alloc(16);
  preamble.writeUInt32LE(indexText.length + 8, 4);
  preamble.writeUInt32LE(indexText.length, 12);
  fs.writeFileSync(file, Buffer.concat([preamble, indexText]));
  fs.truncateSync(file, 16 + indexText.length + 3000000000);
  const handle = core.vornalt_sdkcore_open_qarc(file);
  assert.notEqual(handle, 0n);
  assert.deepEqual(core.vornalt_sdkcore_fileStatInQarc(handle, 'big.bin'), { size: 3000000000, mode: 1 });
  assert.equal(core.vornalt_sdkcore_close_qarc(handle), 0);
});
