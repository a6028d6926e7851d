// Runs bench/ui/library.bench.ts in several fresh processes for each size and prints the median
// and worst of each figure, and its growth from one size to the next.
//   node bench/ui/library.bench.mjs [sizes...]   (default 10000 100000 300000; BENCH_STARTS)
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [mode, arg] = process.argv.slice(2);

if (mode === '--start') {
  const vite = createRequire(join(here, '../../ui/package.json')).resolve('vite');
  const { runnerImport } = await import(pathToFileURL(vite).href);
  const { module } = await runnerImport(join(here, 'library.bench.ts'), { configFile: false, logLevel: 'silent' });
  console.log(JSON.stringify(await module.measure(Number(arg))));
  process.exit(0);
}

const sizes = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
if (!sizes.length)
  sizes.push(...(process.env.BENCH_TEXTURES ? [Number(process.env.BENCH_TEXTURES)] : [10_000, 100_000, 300_000]));
const STARTS = Math.max(1, Number(process.env.BENCH_STARTS ?? 5));
const fmt = (v) => (v >= 100 ? Math.round(v) : v.toFixed(1));
const results = [];
for (const n of sizes) {
  const runs = [];
  for (let i = 0; i < STARTS; i++) {
    const r = spawnSync(process.execPath, ['--expose-gc', fileURLToPath(import.meta.url), '--start', String(n)], {
      encoding: 'utf8',
      maxBuffer: 1 << 24,
    });
    if (r.status !== 0) throw new Error(r.stderr || `start failed with ${r.status}`);
    runs.push(JSON.parse(r.stdout.trim().split('\n').at(-1)));
  }
  const figures = {};
  for (const name of Object.keys(runs[0])) {
    const v = runs.map((r) => r[name]).sort((a, b) => a - b);
    figures[name] = { median: v[v.length >> 1], worst: v.at(-1) };
  }
  results.push({ n, figures });
  console.log(`\n${n} textures, ${STARTS} starts: median / worst`);
  for (const [name, { median, worst }] of Object.entries(figures))
    console.log(`  ${name.padEnd(60)} ${fmt(median)} / ${fmt(worst)}`);
}
for (let i = 1; i < results.length; i++) {
  const a = results[i - 1];
  const b = results[i];
  console.log(`\ngrowth of the median from ${a.n} to ${b.n} textures (${(b.n / a.n).toFixed(1)}x the textures)`);
  for (const name of Object.keys(b.figures)) {
    const x = a.figures[name].median;
    console.log(`  ${name.padEnd(60)} ${x > 0 ? (b.figures[name].median / x).toFixed(1) + 'x' : '-'}`);
  }
}
