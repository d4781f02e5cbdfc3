// How long a 64 MiB digest holds the JS thread: the longest gap between the
// ticks of a 10 ms setInterval while the digest runs, for the sync `digest`,
// for `digestAsync`, and for Node's own crypto hash as the peer (sync, on
// the JS thread). Run by hand after a release build, from the repository
// root:
//
//   node bench/js_digest_gap.mjs [build/release/libvornaltcore.so]
import crypto from 'node:crypto';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

const libraryPath = path.resolve(process.argv[2] ?? 'build/release/libvornaltcore.so');
const loaded = { exports: {} };
process.dlopen(loaded, libraryPath);
const core = loaded.exports;

const data = crypto.randomBytes(64 * 1024 * 1024);
const expected = { sm3: crypto.hash('sm3', data), sha256: crypto.hash('sha256', data) };

// Runs `work` (sync or async) after the timer has started and reports the
// longest gap between its ticks, with the wall time of the work.
async function longestGap(work) {
  let longest = 0;
  let last = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 10);
  await new Promise((resolve) => setTimeout(resolve, 50));
  const start = performance.now();
  const result = await work();
  const elapsed = performance.now() - start;
  await new Promise((resolve) => setTimeout(resolve, 30));
  clearInterval(timer);
  return { longest, elapsed, result };
}

const runs = [
  ['digest (sync)', (a) => () => core.digest(data, a)],
  ['digestAsync', (a) => () => core.digestAsync(data, a)],
  ['node crypto.hash (sync, peer)', (a) => () => crypto.hash(a, data)],
];
for (const algorithm of ['sm3', 'sha256']) {
  const rows = [];
  for (const [name, make] of runs) {
    let best = null;
    for (let round = 0; round < 3; round++) {
      const r = await longestGap(make(algorithm));
      if (r.result !== expected[algorithm]) throw new Error(`${name}: wrong ${algorithm} digest`);
      if (best === null || r.longest < best.longest) best = r;
    }
    rows.push([name, best]);
  }
  const peer = rows[2][1];
  for (const [name, r] of rows) {
    console.log(`${algorithm.padEnd(7)} 64 MiB ${name.padEnd(30)} longest 10 ms tick gap ${r.longest.toFixed(1).padStart(7)} ms ` +
      `(x${(r.longest / peer.longest).toFixed(2)} the peer's); wall ${r.elapsed.toFixed(1)} ms (x${(r.elapsed / peer.elapsed).toFixed(2)})`);
  }
}
