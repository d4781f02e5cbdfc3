// The promise forms: results equal to what independent tools and the sync
// functions give, rejections as Error {code, message}, progress reports, and
// handles that stay dead once closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { core } from './helpers.mjs';
import { EDGE_TREE as TREE, arrayBufferOf, tempDir, writePackage, zstdCompress } from './fixtures.mjs';

// Every file of TREE as path -> bytes.
function filesOf(tree, prefix = '') {
  const files = {};
  for (const [name, value] of Object.entries(tree)) {
    const entry = prefix + name;
    if (typeof value === 'string' || Buffer.isBuffer(value)) files[entry] = Buffer.from(value);
    else Object.assign(files, filesOf(value, `${entry}/`));
  }
  return files;
}

function assertTreeOnDisk(dir, tree) {
  for (const [entry, bytes] of Object.entries(filesOf(tree))) {
    assert.ok(fs.readFileSync(path.join(dir, entry)).equals(bytes), entry);
  }
  assert.ok(fs.statSync(path.join(dir, 'empty')).isDirectory());
}

// Awaits a rejection and checks its shape: an Error with a numeric code and
// a message matching `message`.
async function rejects(promise, code, message, kind = Error) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof kind, `${error} is not a ${kind.name}`);
    assert.equal(error.code, code, error.message);
    assert.match(error.message, message);
    return true;
  });
}

const PLAIN = Buffer.from('asynchronous decompression\n'.repeat(60000));
const COMPRESSED = zstdCompress(PLAIN, 3);

test('extract, pack, convert, open, read and store through promises', async (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);

  assert.equal(await core.extractQarcAsync(file, path.join(dir, 'x')), undefined);
  assertTreeOnDisk(path.join(dir, 'x'), TREE);

  // Packing the extracted tree gives a package the sync functions read back.
  const packed = path.join(dir, 'repacked', 'app.qarc');
  await core.packQarcAsync(path.join(dir, 'x'), packed);
  const reopened = core.vornalt_sdkcore_open_qarc(packed);
  for (const [entry, bytes] of Object.entries(filesOf(TREE))) {
    const read = core.vornalt_sdkcore_fileReadInQarc(reopened, entry);
    assert.ok(Buffer.from(read ?? new ArrayBuffer(0)).equals(bytes), entry);
  }
  core.vornalt_sdkcore_close_qarc(reopened);

  // A plain-index package is not readable until converted.
  const plain = writePackage(dir, 'plain.qarc', TREE, { plain: true });
  await rejects(core.openQarcAsync(plain), -2001, /index.*plain\.qarc$/);
  const converted = path.join(dir, 'converted.qarc');
  await core.convertQarcAsync(plain, converted);

  const handle = await core.openQarcAsync(converted);
  assert.equal(typeof handle, 'bigint');
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  // The handle is the sync functions' handle too.
  assert.deepEqual(core.vornalt_sdkcore_fileStatInQarc(handle, 'js/main.js'), { size: 3, mode: 1 });
  for (const [entry, bytes] of Object.entries(filesOf(TREE))) {
    const read = await core.readFileInQarcAsync(handle, entry);
    assert.ok(read instanceof ArrayBuffer, entry);
    assert.ok(Buffer.from(read).equals(bytes), entry);  // zero.bin: an empty ArrayBuffer
  }
  const stored = path.join(dir, 'out', 'deep', 'é.txt');
  await core.storeFileInQarcAsync(handle, 'é.txt', stored);
  assert.equal(fs.readFileSync(stored, 'utf8'), 'grüße ✓');
});

test('readChunkInQarcAsync: ranges up to 2^53 - 1, never wrapped', async (t) => {
  const dir = tempDir(t);
  const content = crypto.randomBytes(70000);
  const handle = core.vornalt_sdkcore_open_qarc(writePackage(dir, 'c.qarc', { 'c.bin': content }));
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  const MAX = Number.MAX_SAFE_INTEGER;
  const cases = [
    [0, 10], [5, 0], [65536, 100], [69990, 100], [0, MAX], [12345, MAX],
    [70000, 1], [2 ** 32, 10], [2 ** 32 + 5, 10], [MAX, MAX],
  ];
  for (const [offset, size] of cases) {
    const got = Buffer.from(await core.readChunkInQarcAsync(handle, 'c.bin', offset, size));
    const want = content.subarray(Math.min(offset, content.length), Math.min(offset + size, content.length));
    assert.ok(got.equals(want), `${offset}, ${size}: ${got.length} bytes`);
  }
  // 2^32 + 5 must not be read as 5.
  assert.equal((await core.readChunkInQarcAsync(handle, 'c.bin', 2 ** 32 + 5, 1)).byteLength, 0);
  for (const [offset, size] of [[-1, 1], [0, -1], [0.5, 1], [1, 2.5], [2 ** 53, 1], [0, 2 ** 53],
    [NaN, 1], [Infinity, 1], ['0', 1], [0n, 1], [undefined, 1], [0, undefined]]) {
    await rejects(core.readChunkInQarcAsync(handle, 'c.bin', offset, size), -3006,
      /(offset|size) must be a whole number from 0 to 2\^53 - 1/, offset === '0' || offset === 0n || offset === undefined || size === undefined ? Error : RangeError);
  }
});

test('failures reject with the family status, its text and the path', async (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);
  const handle = core.vornalt_sdkcore_open_qarc(file);
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  const notZstd = path.join(dir, 'not.zst');
  fs.writeFileSync(notZstd, 'not zstd data at all');
  const cut = path.join(dir, 'cut.zst');
  fs.writeFileSync(cut, COMPRESSED.subarray(0, COMPRESSED.length - 9));
  const missing = path.join(dir, 'missing');
  const plain = writePackage(dir, 'plain.qarc', TREE, { plain: true });
  const blocker = path.join(dir, 'blocker');
  fs.writeFileSync(blocker, 'a file where a directory is needed');
  // A FIFO nobody writes to: a blocking open would wait on it for ever.
  const fifo = path.join(dir, 'fifo.qarc');
  execFileSync('mkfifo', [fifo]);

  const cases = [
    ['extract a missing package', () => core.extractQarcAsync(missing, dir), -1001, /cannot be opened.*missing -> /],
    ['open a missing package', () => core.openQarcAsync(missing), -1001, /cannot be opened.*missing$/],
    ['open a file shorter than its preamble claims', () => core.openQarcAsync(notZstd), -1002, /read came up short.*not\.zst$/],
    ['open a package whose index is not enciphered', () => core.openQarcAsync(plain), -2001, /index.*plain\.qarc$/],
    ['open a FIFO', () => core.openQarcAsync(fifo), -1001, /cannot be opened.*fifo\.qarc$/],
    ['read a missing entry', () => core.readFileInQarcAsync(handle, 'nope.txt'), -3004, /no such entry in the package: nope\.txt$/],
    ['read a directory', () => core.readFileInQarcAsync(handle, 'js'), -3005, /directory\): js$/],
    ['read a chunk of a directory', () => core.readChunkInQarcAsync(handle, 'js', 0, 1), -3005, /: js$/],
    ['store a directory', () => core.storeFileInQarcAsync(handle, 'js', path.join(dir, 'o')), -3008, /js -> /],
    ['pack a missing tree', () => core.packQarcAsync(missing, path.join(dir, 'p.qarc')), -1001, /missing -> /],
    ['decompress a missing file', () => core.decompressFileAsync(missing, path.join(dir, 'o1')), 2, /cannot be opened.*missing -> /],
    ['decompress what is no Zstandard data', () => core.decompressFileAsync(notZstd, path.join(dir, 'o2')), 13, /not Zstandard data/],
    ['decompress a file cut inside its frame', () => core.decompressFileAsync(cut, path.join(dir, 'o3')), 10, /ends inside a frame/],
    ['decompress bytes that are no Zstandard data', () => core.decompressBufferAsync(Buffer.from('garbage!'), path.join(dir, 'o4')), 13, /o4$/],
    ['decompress into an impossible path', () => core.decompressBufferAsync(arrayBufferOf(COMPRESSED), path.join(blocker, 'o5')), 2, /blocker\/o5$/],
  ];
  for (const [what, call, code, message] of cases) {
    await t.test(what, () => rejects(call(), code, message));
  }
});

test('bad arguments reject with a clear message and never reach the core', async (t) => {
  const dir = tempDir(t);
  const file = writePackage(dir, 'app.qarc', TREE);
  const closed = core.vornalt_sdkcore_open_qarc(file);
  core.vornalt_sdkcore_close_qarc(closed);
  const stream = core.vornalt_sdkcore_decompressStreamStart(path.join(dir, 'stream.out'));
  t.after(() => core.vornalt_sdkcore_decompressStreamEnd(stream));
  const target = path.join(dir, 'never');
  const cases = [
    [() => core.extractQarcAsync(file), -1001, /targetDir must be a string/],
    [() => core.extractQarcAsync(7, target), -1001, /packagePath must be a string/],
    [() => core.extractQarcAsync(file, target, 'not a function'), -1001, /onProgress must be a function/],
    [() => core.packQarcAsync(dir, null), -1001, /packagePath must be a string/],
    [() => core.convertQarcAsync(), -1001, /plainPackagePath must be a string/],
    [() => core.openQarcAsync({}), -1001, /packagePath must be a string/],
    [() => core.readFileInQarcAsync(closed, 'index.html'), -3001, /not a live package handle/],
    [() => core.readFileInQarcAsync(stream, 'index.html'), -3001, /not a live package handle/],
    [() => core.readFileInQarcAsync(0n, 'index.html'), -3001, /not a live package handle/],
    [() => core.readFileInQarcAsync(1, 'index.html'), -3001, /handle must be a package handle/],
    [() => core.readChunkInQarcAsync(closed, 'index.html', 0, 1), -3001, /not a live package handle/],
    [() => core.storeFileInQarcAsync(closed, 'index.html', target), -3001, /not a live package handle/],
    [() => core.storeFileInQarcAsync(closed, 'index.html'), -3001, /not a live package handle/],
    [() => core.decompressFileAsync(file, 3), 2, /outputPath must be a string/],
    [() => core.decompressFileAsync(file, target, {}), 2, /onProgress must be a function/],
    [() => core.decompressBufferAsync('text', target), 13, /data must be an ArrayBuffer or a view/],
    [() => core.decompressBufferAsync(undefined, target), 13, /data must be an ArrayBuffer or a view/],
  ];
  for (const [call, code, message] of cases) {
    const promise = call();
    assert.ok(promise instanceof Promise);
    await rejects(promise, code, message);
  }
  assert.equal(fs.existsSync(target), false);
});

test('decompressFileAsync and decompressBufferAsync match the zstd tool', async (t) => {
  const dir = tempDir(t);
  const input = path.join(dir, 'in.zst');
  fs.writeFileSync(input, COMPRESSED);
  await core.decompressFileAsync(input, path.join(dir, 'file.out'));
  assert.ok(fs.readFileSync(path.join(dir, 'file.out')).equals(PLAIN));
  // An ArrayBuffer, a view into the middle of one, and a DataView.
  const padded = () => arrayBufferOf(Buffer.concat([Buffer.from('xxxx'), COMPRESSED, Buffer.from('yy')]));
  const views = [arrayBufferOf(COMPRESSED), new Uint8Array(padded(), 4, COMPRESSED.length),
    new DataView(padded(), 4, COMPRESSED.length), Buffer.from(COMPRESSED)];
  for (const [i, data] of views.entries()) {
    const out = path.join(dir, `buffer${i}.out`);
    const pending = core.decompressBufferAsync(data, out);
    // The bytes were taken when the call was made.
    if (data instanceof Uint8Array) data.fill(0);
    await pending;
    assert.ok(fs.readFileSync(out).equals(PLAIN), String(i));
  }
});

test('progress: reports on the JS thread, the last with done = total, none after', async (t) => {
  const dir = tempDir(t);
  const input = path.join(dir, 'in.zst');
  fs.writeFileSync(input, COMPRESSED);
  const file = writePackage(dir, 'app.qarc', TREE);
  const runs = [
    ['decompressFileAsync', (report) => core.decompressFileAsync(input, path.join(dir, 'o.bin'), report), COMPRESSED.length],
    // Packing and extraction count file content: 25 bytes in TREE.
    ['extractQarcAsync', (report) => core.extractQarcAsync(file, path.join(dir, 'x'), report), 25],
    ['packQarcAsync', (report) => core.packQarcAsync(path.join(dir, 'x'), path.join(dir, 'p.qarc'), report), 25],
  ];
  for (const [name, run, total] of runs) {
    const reports = [];
    let settled = false;
    await run((done, all) => {
      assert.equal(settled, false, `${name}: a report after the promise settled`);
      reports.push([done, all]);
    }).then(() => { settled = true; });
    assert.ok(reports.length >= 1, name);
    const [lastDone, lastTotal] = reports.at(-1);
    assert.equal(lastDone, lastTotal, name);
    assert.equal(lastTotal, total, name);
    for (let i = 1; i < reports.length; i++) assert.ok(reports[i][0] >= reports[i - 1][0], name);
    await new Promise((resolve) => setImmediate(resolve));
  }
  // A failing call makes no final report.
  const reports = [];
  await rejects(core.decompressFileAsync(path.join(dir, 'missing'), path.join(dir, 'o2'), (...r) => reports.push(r)), 2, /missing/);
  assert.deepEqual(reports, []);
});

test('a progress callback that throws rejects the promise with exactly what it threw', async (t) => {
  const dir = tempDir(t);
  const input = path.join(dir, 'in.zst');
  fs.writeFileSync(input, COMPRESSED);
  const file = writePackage(dir, 'app.qarc', TREE);
  fs.mkdirSync(path.join(dir, 'tree'));
  fs.writeFileSync(path.join(dir, 'tree', 'a.txt'), 'a');
  const handle = core.vornalt_sdkcore_open_qarc(file);
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  let n = 0;
  const out = () => path.join(dir, `out${n++}`);
  const calls = {
    extractQarcAsync: (report) => core.extractQarcAsync(file, out(), report),
    decompressFileAsync: (report) => core.decompressFileAsync(input, out(), report),
    packQarcAsync: (report) => core.packQarcAsync(path.join(dir, 'tree'), out(), report),
    extractFromQarcAsync: (report) => core.extractFromQarcAsync(handle, out(), report),
  };
  // Primitives cannot be held by a reference of their own: each one must
  // still come back as the rejection, identical to what was thrown.
  const thrownValues = [undefined, null, 0, 'x', false, 10n, new Error('stop here')];
  for (const [name, call] of Object.entries(calls)) {
    for (const thrown of thrownValues) {
      let outcome = 'resolved';
      await call(() => { throw thrown; }).then(() => {}, (reason) => { outcome = { reason }; });
      assert.ok(outcome !== 'resolved', `${name} resolved after its callback threw ${String(thrown)}`);
      assert.ok(Object.is(outcome.reason, thrown), `${name}: ${String(outcome.reason)} for ${String(thrown)}`);
    }
  }
});

test('a closed handle stays dead when a later open reuses its memory', async (t) => {
  const dir = tempDir(t);
  const first = writePackage(dir, 'a.qarc', { 'who.txt': 'package a' });
  const second = writePackage(dir, 'b.qarc', { 'who.txt': 'package b' });
  const seen = new Set();
  for (let round = 0; round < 50; round++) {
    const a = round % 2 ? await core.openQarcAsync(first) : core.vornalt_sdkcore_open_qarc(first);
    assert.equal(core.vornalt_sdkcore_close_qarc(a), 0);
    const b = core.vornalt_sdkcore_open_qarc(second);
    assert.ok(!seen.has(a) && !seen.has(b) && a !== b);
    seen.add(a).add(b);
    assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(a, 'who.txt'), undefined);
    assert.equal(core.vornalt_sdkcore_close_qarc(a), -3001);
    await rejects(core.readFileInQarcAsync(a, 'who.txt'), -3001, /not a live/);
    assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(b, 'who.txt'), 'package b');
    assert.equal(core.vornalt_sdkcore_close_qarc(b), 0);
  }
  // Streams alike.
  const s1 = core.vornalt_sdkcore_decompressStreamStart(path.join(dir, 's1'));
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(s1), 0);
  const s2 = core.vornalt_sdkcore_decompressStreamStart(path.join(dir, 's2'));
  assert.notEqual(s1, s2);
  assert.equal(core.vornalt_sdkcore_decompressStreamUpdate(s1, new ArrayBuffer(4), 0), 13);
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(s1), 13);
  assert.equal(core.vornalt_sdkcore_decompressStreamEnd(s2), 0);
});

test('closing a package with reads in flight lets them finish', async (t) => {
  const dir = tempDir(t);
  const big = crypto.randomBytes(1 << 20);
  const handle = core.vornalt_sdkcore_open_qarc(writePackage(dir, 'big.qarc', { 'big.bin': big, 'a.txt': 'a' }));
  const reads = [];
  for (let i = 0; i < 16; i++) {
    reads.push(core.readFileInQarcAsync(handle, 'big.bin'));
    reads.push(core.readChunkInQarcAsync(handle, 'big.bin', i * 1000, 5000));
  }
  reads.push(core.storeFileInQarcAsync(handle, 'a.txt', path.join(dir, 'a.txt')));
  assert.equal(core.vornalt_sdkcore_close_qarc(handle), 0);
  await rejects(core.readFileInQarcAsync(handle, 'big.bin'), -3001, /closed/);
  const results = await Promise.all(reads);
  for (let i = 0; i < 16; i++) {
    assert.ok(Buffer.from(results[2 * i]).equals(big));
    assert.ok(Buffer.from(results[2 * i + 1]).equals(big.subarray(i * 1000, i * 1000 + 5000)));
  }
  assert.equal(fs.readFileSync(path.join(dir, 'a.txt'), 'utf8'), 'a');
});

test('an entry claiming more than the package holds is refused before any allocation', async (t) => {
  const dir = tempDir(t);
  const claims = [4294967294, 2000000000, 70000];
  const tree = Object.fromEntries(claims.map((claim) => [`claims-${claim}`, 'tiny']));
  const file = writePackage(dir, 'hostile.qarc', tree, {
    patchIndex: (index) => index.replace(/"(claims-(\d+))":\{"size":4,/g, (_, name, claim) => `"${name}":{"size":${claim},`),
  });
  const handle = core.vornalt_sdkcore_open_qarc(file);
  assert.notEqual(handle, 0n);
  t.after(() => core.vornalt_sdkcore_close_qarc(handle));
  const before = process.resourceUsage().maxRSS;
  for (const claim of claims) {
    const entry = `claims-${claim}`;
    assert.equal(core.vornalt_sdkcore_fileReadInQarc(handle, entry), undefined, entry);
    assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, entry), undefined, entry);
    await rejects(core.readFileInQarcAsync(handle, entry), -1002, new RegExp(`${entry}$`));
    await rejects(core.readChunkInQarcAsync(handle, entry, 0, 2 ** 40), -1002, new RegExp(`${entry}$`));
  }
  // maxRSS is in KiB: the reads set aside nothing near the claimed sizes.
  assert.ok(process.resourceUsage().maxRSS - before < 256 * 1024);
});
