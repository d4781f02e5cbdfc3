// The declarations against the module: a strict TypeScript consumer of all
// of them (types/consumer.mts) is compiled with `tsc --strict` and run
// against the loaded library.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { core } from './helpers.mjs';
import { arrayBufferOf, tempDir, writePackage, zstdCompress } from './fixtures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

test('a strict TypeScript consumer compiles against the declarations and runs', async (t) => {
  const dir = tempDir(t);
  const out = path.join(dir, 'compiled');
  const tsc = spawnSync(process.execPath, [
    path.join(here, 'node_modules', 'typescript', 'bin', 'tsc'),
    '-p', path.join(here, 'types', 'tsconfig.json'), '--strict', '--outDir', out,
  ], { encoding: 'utf8' });
  assert.equal(tsc.status, 0, `tsc failed:\n${tsc.stdout}${tsc.stderr}`);

  const work = path.join(dir, 'work');
  fs.mkdirSync(work);
  const tree = { 'a.txt': 'abc', 'empty.txt': '' };
  const plain = 'typed consumer\n'.repeat(1000);
  const zstd = zstdCompress(Buffer.from(plain));
  const zstdPath = path.join(dir, 'in.zst');
  fs.writeFileSync(zstdPath, zstd);
  const { run } = await import(pathToFileURL(path.join(out, 'consumer.mjs')).href);
  const packagePath = writePackage(dir, 'app.qarc', tree);
  const packageFd = fs.openSync(packagePath, 'r');
  t.after(() => fs.closeSync(packageFd));
  await run(core, {
    dir: work,
    packagePath,
    packageFd,
    packageLength: fs.statSync(packagePath).size,
    plainPackagePath: writePackage(dir, 'plain.qarc', tree, { plain: true }),
    zstdPath,
    zstdBytes: arrayBufferOf(zstd),
    plain,
  });
  for (const name of ['sync.out', 'async.out', 'async-buffer.out', 'async-view.out']) {
    assert.equal(fs.readFileSync(path.join(work, name), 'utf8'), plain, name);
  }
  assert.equal(fs.readFileSync(path.join(work, 'stored.txt'), 'utf8'), 'abc');
  assert.equal(fs.readFileSync(path.join(work, 'fd-x', 'a.txt'), 'utf8'), 'abc');
});
