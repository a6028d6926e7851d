// The interface in the real window (run by bench/run-ui-window under Xvfb): start-up with
// 100,000 textures, scrolling, a keystroke in the search box, a sort change, and an import of
// 2,000 files. Prints figures; asserts nothing.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { encodePng } from '../../icons/generate.mjs';
import { Driver } from '../../tests/e2e/webdriver.mjs';
import { untilNoInstance } from '../../tests/e2e/instance.mjs';

const app = process.env.SOLVANE_APP;
const TEXTURES = Number(process.env.BENCH_TEXTURES ?? 100_000);
const IMPORT = Number(process.env.BENCH_IMPORT ?? 2000);
const STARTS = Number(process.env.BENCH_STARTS ?? 3);
const CLOCK_TICKS = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim() || 100);
const work = mkdtempSync(join(tmpdir(), 'solvane-ui-bench-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const figures = [];
const report = (what, value) => {
  figures.push([what, value]);
  console.log(`${what.padEnd(72)} ${value}`);
};

async function launch(dataHome) {
  await untilNoInstance();
  process.env.XDG_DATA_HOME = dataHome;
  const started = Date.now();
  const driver = await Driver.start(app, ['--automation']);
  return { driver, started };
}

function image(path, size, seed) {
  const px = new Uint8Array(size * size * 4);
  for (let i = 0; i < px.length; i += 4) {
    const p = i / 4;
    px[i] = (p * seed) & 255;
    px[i + 1] = ((p >> 6) + seed * 31) & 255;
    px[i + 2] = ((p >> 3) ^ seed) & 255;
    px[i + 3] = 255;
  }
  writeFileSync(path, encodePng(size, px, 1));
}

// Frame intervals in the page from requestAnimationFrame: start, then stop with the p50/p95.
const startFrames = () => {
  window.__frames = [];
  let last = performance.now();
  const tick = (now) => {
    window.__frames.push(now - last);
    last = now;
    if (window.__frames) window.__frameLoop = requestAnimationFrame(tick);
  };
  window.__frameLoop = requestAnimationFrame(tick);
  return true;
};
const stopFrames = () => {
  cancelAnimationFrame(window.__frameLoop);
  const f = window.__frames.slice(1).sort((a, b) => a - b);
  window.__frames = null;
  const at = (q) => Math.round(f[Math.min(f.length - 1, Math.floor(q * f.length))] ?? 0);
  return { frames: f.length, p50: at(0.5), p95: at(0.95), max: Math.round(f.at(-1) ?? 0) };
};

async function largeLibrary() {
  const dataHome = join(work, 'large');
  const dataDir = join(dataHome, 'com.solvane.desktop');
  // A first start creates the library; one real image gives every row a file and a thumbnail.
  let { driver } = await launch(dataHome);
  await driver.until(() => document.querySelector('.app[data-loaded="true"]'), { what: 'the page' });
  const file = join(work, 'one.png');
  image(file, 256, 3);
  await driver.run((p) => window.__SOLVANE__.invoke('import_paths', { paths: [p] }), file);
  const [first] = await driver.until(async () => {
    const l = await window.__SOLVANE__.invoke('list_textures', {});
    return l.length && l[0].thumb ? l : null;
  }, { what: 'the first texture' });
  await driver.quit();
  await untilNoInstance();
  const words = ['dusty', 'warm', 'grunge', 'soft', 'vintage', 'sharp', 'old', 'bright'];
  const sql = `
    DELETE FROM textures;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${TEXTURES})
    INSERT INTO textures (id, path, hash, title, file_name, format, width, height, bit_depth, channels, has_alpha,
      file_size, imported_at, analysis_state, category, category_source, tone, blend, blend_source, brightness,
      contrast, saturation, mono, palette, seamless, thumb, preview, rating, notes, missing)
    SELECT i, '${first.path}', printf('%064d', i),
      (CASE i % 8 ${words.map((w, k) => `WHEN ${k} THEN '${w}'`).join(' ')} END) || ' texture ' || i,
      'texture_' || i || '.jpg', 'JPG', 1000 + (i * 7919) % 8000, 800 + (i * 104729) % 5000, 8, 3, 0,
      100000 + i * 13, 1700000000 + i / 3, 'done',
      (CASE i % 5 WHEN 0 THEN 'Paper' WHEN 1 THEN 'Grain' WHEN 2 THEN 'Rust' WHEN 3 THEN 'Light Leak' ELSE NULL END), 'filename',
      (CASE i % 4 WHEN 0 THEN 'dark' WHEN 1 THEN 'light' WHEN 2 THEN 'mid' ELSE 'clear' END),
      (CASE i % 3 WHEN 0 THEN 'screen' WHEN 1 THEN 'multiply' ELSE 'overlay' END), 'auto',
      (i % 1000) / 1000.0, 0.5, 0.3, i % 2, '#112233,#445566,#778899', 0.5, '${first.thumb}', '${first.preview}', i % 9 = 0, '', 0
    FROM n;
    INSERT INTO tags (texture_id, tag, source) SELECT id, 'dusty', 'auto' FROM textures WHERE id % 3 = 0;
    INSERT INTO tags (texture_id, tag, source) SELECT id, 'grain-' || (id % 40), 'auto' FROM textures;
    INSERT OR REPLACE INTO settings (key, value) VALUES ('testOpen', '0');`;
  const run = spawnSync('sqlite3', [join(dataDir, 'library.sqlite')], { input: sql, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(run.stderr);

  // Several starts, since one start on a shared machine says little; the last one goes on.
  const starts = [];
  const appStarts = [];
  for (let i = 0; i < STARTS; i++) {
    let started;
    ({ driver, started } = await launch(dataHome));
    await driver.until(() => document.querySelector('.tile img'), { what: 'the first grid', timeout: 300000 });
    const ms = Date.now() - started;
    const page = await driver.run(() => Math.round(performance.now()));
    const whole = await driver.until(() => document.querySelector('.app[data-loaded="true"]') && Math.round(performance.now()), {
      what: 'the whole library',
      timeout: 300000,
    });
    // From the application's own start (its process start time, in clock ticks since boot) to
    // the frame that first drew tiles, without the time the driver takes to launch it.
    const { app: appPid } = driver.processes();
    const { origin, frame } = await driver.run(() => ({
      origin: performance.timeOrigin,
      frame: performance.getEntriesByName('solvane:first-frame')[0]?.startTime ?? null,
    }));
    const boot = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
    const ticks = Number(readFileSync(`/proc/${appPid}/stat`, 'utf8').split(') ')[1].split(' ')[19]);
    const appStart = boot + (ticks / CLOCK_TICKS) * 1000;
    if (frame !== null) appStarts.push(Math.round(origin + frame - appStart));
    starts.push(ms);
    const marks = await driver.run(() =>
      performance
        .getEntriesByType('mark')
        .filter((m) => m.name.startsWith('solvane:'))
        .map((m) => `${m.name.slice(8)} ${Math.round(m.startTime)}`)
        .join(', '),
    );
    console.log(
      `    start ${i + 1}: first grid ${ms} ms after launching the driver, ${appStarts.at(-1)} ms after the application started (${page} ms of it in the page), whole library in the page at ${whole} ms`,
    );
    console.log(`      in the page: ${marks}`);
    if (i < STARTS - 1) await driver.quit();
  }
  starts.sort((a, b) => a - b);
  appStarts.sort((a, b) => a - b);
  report(`start with ${TEXTURES} textures to the first grid: median / worst (ms, budget 3000)`, `${starts[Math.floor(starts.length / 2)]} / ${starts.at(-1)}`);
  report('  from the start of the application itself: median / worst (ms)', `${appStarts[Math.floor(appStarts.length / 2)]} / ${appStarts.at(-1)}`);
  const list = await driver.run(async () => {
    const t = performance.now();
    await window.__SOLVANE__.invoke('list_textures', {});
    return Math.round(performance.now() - t);
  });
  report('  list_textures alone, reply parsed (ms)', list);
  await sleep(1500); // the search texts are built in slices after loading

  await driver.run(startFrames);
  await driver.run(async () => {
    const g = document.querySelector('.grid');
    for (let i = 0; i < 300; i++) {
      g.scrollTop += 120;
      await new Promise((r) => requestAnimationFrame(r));
    }
    return true;
  });
  const scroll = await driver.run(stopFrames);
  report('scrolling 120 px a frame: frame interval p50 / p95 / max (ms, budget p95 50)', `${scroll.p50} / ${scroll.p95} / ${scroll.max}`);

  const typing = await driver.run(async () => {
    const input = document.getElementById('search');
    const count = () => document.querySelector('[data-testid="count"]').textContent;
    const out = [];
    for (const q of ['v', 'vi', 'vin', 'vint', 'vintage', 'vintage 1', 'vintage 12', 'vintage 12 #dusty', '']) {
      const before = count();
      const t = performance.now();
      input.value = q;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      out.push({ q, ms: Math.round(performance.now() - t), count: count(), changed: count() !== before });
    }
    return out;
  });
  const keyMs = typing.map((k) => k.ms).sort((a, b) => a - b);
  report('keystroke to the updated grid: median / worst (ms, budget 100)', `${keyMs[Math.floor(keyMs.length / 2)]} / ${keyMs.at(-1)}`);
  for (const k of typing) console.log(`    "${k.q}" ${k.ms} ms, count ${k.count}`);

  const sorting = await driver.run(async () => {
    const select = document.querySelector('select.sort');
    const out = [];
    for (const key of ['title', 'category', 'resolution', 'brightness', 'fileSize', 'importedAt']) {
      const t = performance.now();
      select.value = key;
      select.dispatchEvent(new Event('change', { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      out.push([key, Math.round(performance.now() - t)]);
    }
    return out;
  });
  report('sort change to the updated grid: worst (ms, budget 300)', Math.max(...sorting.map(([, ms]) => ms)));
  for (const [key, ms] of sorting) console.log(`    ${key} ${ms} ms`);
  await driver.quit();
}

async function importFiles() {
  const dataHome = join(work, 'import');
  const folder = join(work, 'files');
  mkdirSync(folder, { recursive: true });
  // One 512-pixel image, each copy made unique by bytes after its end (which decoders ignore).
  const source = join(work, 'source.png');
  image(source, 512, 5);
  const bytes = readFileSync(source);
  for (let i = 0; i < IMPORT; i++) writeFileSync(join(folder, `texture ${i}.png`), Buffer.concat([bytes, Buffer.from(String(i).padStart(8))]));
  const { driver } = await launch(dataHome);
  await driver.until(() => document.querySelector('.app[data-loaded="true"]'), { what: 'the page' });
  await driver.run(() => {
    window.__importDone = false;
    window.__SOLVANE__.listen('import-status', (e) => {
      if (!e.payload.active && e.payload.phase === 'done') window.__importDone = true;
    });
    return true;
  });
  await driver.run(startFrames);
  const t = Date.now();
  await driver.run((p) => window.__SOLVANE__.invoke('import_paths', { paths: [p] }), folder);
  await driver.until(() => window.__importDone, { what: 'the import to end', timeout: 600000 });
  const frames = await driver.run(stopFrames);
  report(`import of ${IMPORT} files: frame interval p50 / p95 / max (ms, budget p95 100)`, `${frames.p50} / ${frames.p95} / ${frames.max}`);
  report('  import time (s)', ((Date.now() - t) / 1000).toFixed(1));
  await driver.quit();
}

try {
  if (!app) throw new Error('SOLVANE_APP must name the executable');
  await largeLibrary();
  if (IMPORT > 0) await importFiles();
} finally {
  rmSync(work, { recursive: true, force: true });
}
