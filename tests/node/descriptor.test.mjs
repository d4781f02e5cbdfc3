// Packages inside a larger file, opened through a descriptor, an offset and
// a length: what the library reads equals the same package opened by path,
// never touches the neighbouring bytes, and never cuts 64-bit offsets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { core } from './helpers.mjs';
import { qarcBytes, tempDir } from './fixtures.mjs';

const TREE = { 'a.txt': 'inside the bundle', js: { 'main.js': 'a=1' }, 'r.bin': crypto.randomBytes(5000) };

// A bundle: other bytes, the package, more other bytes; its descriptor.
function bundle(t) {
  const dir = tempDir(t);
  const pkg = qarcBytes(TREE).bytes;
  const before = Buffer.alloc(777, 0x41);
  const after = Buffer.alloc(333, 0x42);
  const file = path.join(dir, 'bundle.hap');
  fs.writeFileSync(file, Buffer.concat([before, pkg, after]));
  const fd = fs.openSync(file, 'r');
  t.after(() => { try { fs.closeSync(fd); } catch {} });
  return { dir, fd, offset: before.length, length: pkg.length, file };
}

function assertTreeOf(handle, label) {
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'a.txt'), 'inside the bundle', label);
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'js/main.js'), 'a=1', label);
  assert.ok(Buffer.from(core.vornalt_sdkcore_fileReadInQarc(handle, 'r.bin')).equals(TREE['r.bin']), label);
}

test('openQarcFd and openQarcFdAsync: the package in a range of a file', async (t) => {
  const { dir, fd, offset, length } = bundle(t);
  const handle = core.openQarcFd(fd, offset, length);
  assert.notEqual(handle, 0n);
  const viaAsync = await core.openQarcFdAsync(fd, offset, length);
  // The caller's descriptor closed right after open does not disturb them.
  fs.closeSync(fd);
  for (const [label, h] of [['sync', handle], ['async', viaAsync]]) {
    assertTreeOf(h, label);
    const target = path.join(dir, `x-${label}`);
    const reports = [];
    await core.extractFromQarcAsync(h, target, (done, total) => reports.push([done, total]));
    assert.equal(fs.readFileSync(path.join(target, 'js', 'main.js'), 'utf8'), 'a=1');
    assert.ok(fs.readFileSync(path.join(target, 'r.bin')).equals(TREE['r.bin']));
    const total = 17 + 3 + 5000;  // file content of TREE
    assert.deepEqual(reports.at(-1), [total, total]);
    assert.equal(core.vornalt_sdkcore_close_qarc(h), 0);
  }
});

test('a descriptor handed to openQarcFdAsync may be closed as soon as the call returns', async (t) => {
  const { fd, offset, length } = bundle(t);
  const pending = core.openQarcFdAsync(fd, offset, length);
  fs.closeSync(fd);
  const handle = await pending;
  assertTreeOf(handle, 'closed at once');
  core.vornalt_sdkcore_close_qarc(handle);
});

test('ranges that are not the package, and offsets beyond 32 bits, open nothing', async (t) => {
  const { fd, offset, length } = bundle(t);
  const cases = [
    ['cut inside the index', offset, 40, -1002],
    ['started before the package', offset - 1, length, -1002],
    ['offset + 2^32 (not cut to 32 bits)', offset + 2 ** 32, length, -1001],
    ['offset + 2^40', offset + 2 ** 40, length, -1001],
    ['offset at 2^53 - 1', Number.MAX_SAFE_INTEGER, length, -1001],
  ];
  for (const [label, o, l, code] of cases) {
    const failure = (e) => e instanceof Error && e.code === code && /descriptor/.test(e.message);
    assert.throws(() => core.openQarcFd(fd, o, l), failure, label);
    await assert.rejects(core.openQarcFdAsync(fd, o, l), failure, label);
  }
  // A range that ends inside an entry: the index opens, the cut entry is
  // damaged, and no byte after the range is ever read.
  const cut = core.openQarcFd(fd, offset, length - 10);
  assert.notEqual(cut, 0n);
  assert.equal(core.vornalt_sdkcore_fileReadStringInQarc(cut, 'a.txt'), 'inside the bundle');
  assert.equal(core.vornalt_sdkcore_fileReadInQarc(cut, 'r.bin'), undefined);
  await assert.rejects(core.readFileInQarcAsync(cut, 'r.bin'), (e) => e.code === -1002);
  core.vornalt_sdkcore_close_qarc(cut);

  for (const args of [[-1, offset, length], [fd, -1, length], [fd, offset, 1.5], [fd, offset], ['3', offset, length], [fd, 2 ** 53, length]]) {
    const refused = (e) => e instanceof RangeError && e.code === -1001;
    assert.throws(() => core.openQarcFd(...args), refused, String(args));
    await assert.rejects(core.openQarcFdAsync(...args), refused, String(args));
  }
  const notOpen = 1000000;
  await assert.rejects(core.openQarcFdAsync(notOpen, 0, 10), (e) => e.code === -1001);
  assert.throws(() => core.openQarcFd(notOpen, 0, 10), (e) => e.code === -1001);
});
