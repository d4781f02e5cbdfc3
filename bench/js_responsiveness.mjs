// How the JS thread fares while the module works: run by hand, after a
// release build, from the repository root:
//
//   node bench/js_responsiveness.mjs [build/release/libvornaltcore.so]
//
// It reports
//   - the latency of a sync vornalt_sdkcore_message_digest("abc") on the JS
//     thread, idle and while promise forms decompress ~300 MB and extract a
//     20,000-file package (and while a worker runs the sync decompression);
//   - the longest gap between ticks of a 10 ms setInterval meanwhile;
//   - the wall time of two asynchronous decompressions of different files
//     side by side against one alone.
// Fixtures are made in a temporary directory (zstd CLI for the compressed
// input) and removed at the end.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { Worker } from 'node:worker_threads';
import { performance } from 'node:perf_hooks';

const libraryPath = path.resolve(process.argv[2] ?? 'build/release/libvornaltcore.so');
const loaded = { exports: {} };
process.dlopen(loaded, libraryPath);
const core = loaded.exports;

const OUTPUT_MB = 300;
const PACKAGE_FILES = 20000;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vn-bench-js-'));

function step(text) { process.stderr.write(`${text}\n`); }

// ~300 MB that compresses about 4:1: text lines with varying numbers and
// some random bytes, the shape of real application data.
function makeCompressed(name, seed) {
  const plain = path.join(dir, `${name}.bin`);
  const fd = fs.openSync(plain, 'w');
  const chunk = Buffer.alloc(1 << 20);
  let x = seed >>> 0;
  for (let mb = 0; mb < OUTPUT_MB; mb++) {
    for (let i = 0; i < chunk.length; i += 64) {
      x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
      chunk.write(`record ${mb}:${i} value=${x.toString(36).padStart(7, '0')} ok\n`.padEnd(64, '.'), i);
      if ((x & 7) === 0) chunk.writeUInt32LE(x, i + 40);
    }
    fs.writeSync(fd, chunk);
  }
  fs.closeSync(fd);
  const compressed = `${plain}.zst`;
  const zstd = spawnSync('zstd', ['-3', '-q', '-f', '-T2', plain, '-o', compressed]);
  if (zstd.status !== 0) throw new Error(`zstd failed: ${zstd.stderr}`);
  fs.rmSync(plain);
  return compressed;
}

async function makePackage() {
  const tree = path.join(dir, 'tree');
  for (let i = 0; i < PACKAGE_FILES; i++) {
    const sub = path.join(tree, `d${Math.floor(i / 500)}`);
    if (i % 500 === 0) fs.mkdirSync(sub, { recursive: true });
    fs.writeFileSync(path.join(sub, `f${i}.txt`), `file ${i}\n`.repeat(100 + (i % 700)));
  }
  const packagePath = path.join(dir, 'many.qarc');
  await core.packQarcAsync(tree, packagePath);
  fs.rmSync(tree, { recursive: true });
  return packagePath;
}

function digestLatencies(samples) {
  const times = [];
  for (let i = 0; i < samples; i++) {
    const start = performance.now();
    const digest = core.vornalt_sdkcore_message_digest('abc');
    times.push(performance.now() - start);
    if (digest !== '66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0') throw new Error('wrong digest');
  }
  return times;
}

const stats = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, median: at(0.5), p99: at(0.99), max: sorted.at(-1) };
};
const ms = (v) => `${v.toFixed(3)} ms`;

// Samples the digest every 10 ms timer tick (and the gaps between ticks)
// until `work` settles.
async function whileWorking(work) {
  const latencies = [];
  let longestGap = 0;
  let last = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    longestGap = Math.max(longestGap, now - last);
    last = now;
    latencies.push(...digestLatencies(1));
  }, 10);
  const start = performance.now();
  await work();
  const elapsed = performance.now() - start;
  clearInterval(timer);
  return { latency: stats(latencies), longestGap, elapsed };
}

function syncDecompressInWorker(input, output) {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const m = { exports: {} };
    process.dlopen(m, workerData.libraryPath);
    parentPort.postMessage(m.exports.vornalt_sdkcore_decompress(workerData.input, workerData.output));`;
  const worker = new Worker(source, { eval: true, workerData: { libraryPath, input, output } });
  return new Promise((resolve, reject) => {
    worker.once('message', (status) => (status === 0 ? resolve() : reject(new Error(`status ${status}`))));
    worker.once('error', reject);
  });
}

try {
  step('making fixtures: two compressed files of ~300 MB, a package of 20,000 files ...');
  const inputA = makeCompressed('a', 1);
  const inputB = makeCompressed('b', 2);
  const packagePath = await makePackage();
  const sizeMB = (file) => (fs.statSync(file).size / 1e6).toFixed(1);
  step(`  ${path.basename(inputA)} ${sizeMB(inputA)} MB, ${path.basename(inputB)} ${sizeMB(inputB)} MB, package ${sizeMB(packagePath)} MB`);

  digestLatencies(1000);  // warm up
  const idle = stats(digestLatencies(5000));
  const idleTimer = await whileWorking(() => new Promise((resolve) => setTimeout(resolve, 1000)));

  step('async decompression of 300 MB + extraction of 20,000 files ...');
  const busy = await whileWorking(() => Promise.all([
    core.decompressFileAsync(inputA, path.join(dir, 'out-a.bin')),
    core.extractQarcAsync(packagePath, path.join(dir, 'extracted')),
  ]));
  fs.rmSync(path.join(dir, 'extracted'), { recursive: true });

  step('sync decompression of 300 MB in a worker thread ...');
  const worker = await whileWorking(() => syncDecompressInWorker(inputA, path.join(dir, 'out-w.bin')));

  step('one async decompression, then two side by side (best of 3; into files and into /dev/null) ...');
  const timeOf = async (work) => {
    let best = Infinity;
    for (let round = 0; round < 3; round++) {
      const start = performance.now();
      await work();
      best = Math.min(best, performance.now() - start);
    }
    return best;
  };
  const pair = {};
  for (const [name, out] of [['files', (n) => path.join(dir, n)], ['/dev/null', () => '/dev/null']]) {
    const one = await timeOf(() => core.decompressFileAsync(inputA, out('out-1.bin')));
    const two = await timeOf(() => Promise.all([
      core.decompressFileAsync(inputA, out('out-2a.bin')),
      core.decompressFileAsync(inputB, out('out-2b.bin')),
    ]));
    pair[name] = { one, two };
  }

  const row = (name, r) => console.log(`${name.padEnd(44)} digest median ${ms(r.latency.median)}, p99 ${ms(r.latency.p99)}, max ${ms(r.latency.max)} (${r.latency.n} calls); longest 10 ms tick gap ${ms(r.longestGap)}; ${(r.elapsed / 1000).toFixed(2)} s`);
  console.log(`cores: ${os.cpus().length}, libuv pool: ${process.env.UV_THREADPOOL_SIZE ?? 4}, load average at the end: ${os.loadavg().map((v) => v.toFixed(1)).join(' ')}`);
  console.log(`${'idle, back-to-back digests'.padEnd(44)} digest median ${ms(idle.median)}, p99 ${ms(idle.p99)}, max ${ms(idle.max)} (${idle.n} calls)`);
  row('idle, one per 10 ms tick', idleTimer);
  row('async decompress 300 MB + extract 20,000', busy);
  row('sync decompress 300 MB in a worker', worker);
  for (const [name, { one, two }] of Object.entries(pair)) {
    console.log(`into ${name.padEnd(10)} one async decompression ${(one / 1000).toFixed(2)} s; two side by side ${(two / 1000).toFixed(2)} s; ratio two/one ${(two / one).toFixed(2)}`);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
