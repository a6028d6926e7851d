// The interface in the real window (run by bench/run-ui-window under Xvfb): for each size given
// (default 100,000 textures), several starts timed from the application's own start to the first
// tiles and to the whole library, the first key typed the moment the library is whole, later
// keystrokes, sort changes, the longest block of the page's main thread, the web process's peak
// memory, and scrolling; the growth from one size to the next; then an import of 2,000 files.
// Prints figures; asserts nothing.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { encodePng } from '../../icons/generate.mjs';
import { Driver } from '../../tests/e2e/webdriver.mjs';
import { untilNoInstance } from '../../tests/e2e/instance.mjs';

const app = process.env.SOLVANE_APP;
const SIZES = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
if (!SIZES.length) SIZES.push(Number(process.env.BENCH_TEXTURES ?? 100_000));
let TEXTURES = SIZES[0];
const IMPORT = Number(process.env.BENCH_IMPORT ?? 2000);
// The side of the generated import images (pixels), or a folder of the user's to import instead.
const IMPORT_SIZE = Number(process.env.BENCH_IMPORT_SIZE ?? 512);
const IMPORT_FOLDER = process.env.BENCH_IMPORT_FOLDER ?? '';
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
  const [first] = await driver.until(
    async () => {
      const l = await window.__SOLVANE__.invoke('list_textures', {});
      return l.length && l[0].thumb ? l : null;
    },
    { what: 'the first texture' },
  );
  await driver.quit();
  await untilNoInstance();
  // Every row shares one thumbnail and preview, copied under names of their own.
  const shared = (path, kind) => {
    const copy = join(dirname(path), `bench-${TEXTURES}-${kind}${extname(path)}`);
    copyFileSync(path, copy);
    return copy;
  };
  const thumb = shared(first.thumb, 'thumb');
  const preview = shared(first.preview, 'preview');
  const words = ['dusty', 'warm', 'grunge', 'soft', 'vintage', 'sharp', 'old', 'bright'];
  const sql = `
    DELETE FROM tags;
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
      (i % 1000) / 1000.0, 0.5, 0.3, i % 2, '#112233,#445566,#778899', 0.5, '${thumb}', '${preview}', i % 9 = 0, '', 0
    FROM n;
    INSERT INTO tags (texture_id, tag, source) SELECT id, 'dusty', 'auto' FROM textures WHERE id % 3 = 0;
    INSERT INTO tags (texture_id, tag, source) SELECT id, 'grain-' || (id % 40), 'auto' FROM textures;
    INSERT OR REPLACE INTO settings (key, value) VALUES ('testOpen', '0');`;
  const run = spawnSync('sqlite3', [join(dataDir, 'library.sqlite')], { input: sql, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(run.stderr);

  // Several starts, since one start on a shared machine says little; each is timed from the
  // application's own start, types right after the library is whole and changes the sort.
  const runs = [];
  for (let i = 0; i < STARTS; i++) {
    const { driver } = await launch(dataHome);
    await driver.until(() => document.querySelector('.tile img'), { what: 'the first grid', timeout: 300000 });
    await driver.run(watchPage);
    await driver.until(() => window.__bench.firstKey, { what: 'the whole library', timeout: 300000 });
    const interactions = await driver.run(interact);
    await sleep(2000); // work left after the interactions shows as blocks here
    // The sorts again once the page has had a few quiet seconds (the orders kept by then).
    await sleep(3000);
    const later = await driver.run(sortAgain);
    const page = await driver.run(pageFigures);
    if (i === STARTS - 1) {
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
      report(
        'scrolling 120 px a frame: frame interval p50 / p95 / max (ms, budget p95 50)',
        `${scroll.p50} / ${scroll.p95} / ${scroll.max}`,
      );
    }
    // The application's start: its process start time in clock ticks since boot.
    const { app: appPid, web: webPid } = driver.processes();
    const boot = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
    const ticks = Number(readFileSync(`/proc/${appPid}/stat`, 'utf8').split(') ')[1].split(' ')[19]);
    const appStart = boot + (ticks / CLOCK_TICKS) * 1000;
    const fromApp = (t) => (t === null ? null : Math.round(page.origin + t - appStart));
    const keys = interactions.keys.map((k) => k.ms);
    const run = {
      firstTiles: fromApp(page.firstFrame),
      whole: fromApp(page.loaded),
      firstKey: page.firstKey,
      keyP95: quantile([page.firstKey, ...keys], 0.95),
      sortWorst: Math.max(...interactions.sorts.map(([, ms]) => ms)),
      sortLater: Math.max(...later.map(([, ms]) => ms)),
      block: page.block,
      webMB: memory(webPid),
    };
    runs.push(run);
    console.log(
      `    start ${i + 1}: first tiles ${run.firstTiles} ms, whole ${run.whole} ms from the application's start; first key ${run.firstKey} ms, ` +
        `keys ${keys.join(' ')} ms (script ${interactions.script.join(' ')}); sorts ${interactions.sorts.map(([k, ms]) => `${k} ${ms}`).join(', ')} ms, 5 s later ${later.map(([k, ms]) => `${k} ${ms}`).join(', ')} ms; longest block ${run.block.ms} ms (${run.block.when}); web ${run.webMB} MB`,
    );
    console.log(`      in the page: ${page.marks}`);
    await driver.quit();
  }
  const figure = (what, key, budget) => {
    const v = runs.map((r) => (typeof r[key] === 'object' ? r[key].ms : r[key])).sort((a, b) => a - b);
    const median = v[v.length >> 1];
    report(`${what}: median / worst (ms${budget ? ', budget ' + budget : ''})`, `${median} / ${v.at(-1)}`);
    return median;
  };
  return {
    'first tiles from the start': figure(`${TEXTURES} textures, start to the first tiles`, 'firstTiles', 2000),
    'whole library from the start': figure(
      '  start to the whole library (counts, search, sort)',
      'whole',
      TEXTURES > 100_000 ? 5000 : 2500,
    ),
    'first key after the whole library': figure('  first key right after the library is whole', 'firstKey', 100),
    'keystroke p95': figure('  keystroke to the changed grid, p95 of a start', 'keyP95', 100),
    'sort change, worst': figure('  sort change to the changed grid, worst of a start', 'sortWorst', 300),
    'sort change after a quiet while, worst': figure(
      '  sort change to the changed grid 5 s later, worst of a start',
      'sortLater',
      300,
    ),
    'longest block': figure('  main thread blocked after the first tiles, longest (no key or sort)', 'block', 100),
    'web process peak (MB)': figure('  web process peak resident (MB)', 'webMB'),
  };
}

// The peak resident size of a process (MB), or null.
function memory(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/);
    return m ? Math.round(Number(m[1]) / 1024) : null;
  } catch {
    return null;
  }
}

function quantile(values, q) {
  const v = values.slice().sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor(q * v.length))];
}

// In the page once tiles are drawn: a timer chain that records every gap on the main thread,
// and the first key typed the moment the library is whole.
const watchPage = () => {
  const b = (window.__bench = { gaps: [], busy: [], firstKey: null });
  // Every sort option in turn, ending on the default.
  window.__sortAll = async (timed) => {
    const select = document.querySelector('select.sort');
    const sorts = [];
    for (const key of ['title', 'category', 'resolution', 'brightness', 'fileSize', 'importedAt']) {
      sorts.push([
        key,
        await timed(() => {
          select.value = key;
          select.dispatchEvent(new Event('change', { bubbles: true }));
        }),
      ]);
    }
    return sorts;
  };
  // Gaps are counted from the end of the frame that draws the first tiles (the tiles are in
  // the page when this runs, but that frame's layout and painting may still be to come).
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    if (now - last > 50) b.gaps.push([last, now]);
    last = now;
    if (!b.stopped) setTimeout(tick, 0);
  };
  requestAnimationFrame(() =>
    setTimeout(() => {
      last = performance.now();
      tick();
    }, 0),
  );
  const typeFirst = () => {
    if (!document.querySelector('.app[data-loaded="true"]')) return setTimeout(typeFirst, 1);
    const input = document.getElementById('search');
    const t = performance.now();
    input.value = 'v';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    requestAnimationFrame(() =>
      setTimeout(() => {
        b.busy.push([t, performance.now()]);
        b.firstKey = Math.max(1, Math.round(performance.now() - t));
      }, 0),
    );
  };
  typeFirst();
  return true;
};

// Keystrokes and sort changes, each timed to the changed grid.
const interact = async () => {
  const b = window.__bench;
  const settle = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  // The time to the changed grid; the script's share (to the end of the update that the
  // change queues as a microtask) is kept in b.script.
  b.script = [];
  const timed = async (act) => {
    const t = performance.now();
    act();
    await new Promise((r) => setTimeout(r, 0));
    b.script.push(Math.round(performance.now() - t));
    await settle();
    b.busy.push([t, performance.now()]);
    return Math.round(performance.now() - t);
  };
  const input = document.getElementById('search');
  const keys = [];
  for (const q of [
    'vi',
    'vin',
    'vint',
    'vintage',
    'vintage 1',
    'vintage 12',
    'vintage 12 #dusty',
    '',
    'd',
    'du',
    'dus',
    'dust',
    '',
  ]) {
    const ms = await timed(() => {
      input.value = q;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    keys.push({ q, ms });
  }
  const sorts = await window.__sortAll(timed);
  return { keys, sorts, script: b.script };
};

// The sorts once more, each timed to the changed grid.
const sortAgain = async () => {
  const b = window.__bench;
  const timed = async (act) => {
    const t = performance.now();
    act();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    b.busy.push([t, performance.now()]);
    return Math.round(performance.now() - t);
  };
  return window.__sortAll(timed);
};

// The page's marks and the longest gap that no key or sort of the benchmark caused.
const pageFigures = () => {
  const b = window.__bench;
  b.stopped = true;
  const mark = (name) => performance.getEntriesByName(`solvane:${name}`)[0]?.startTime ?? null;
  const free = b.gaps.filter(([s, e]) => !b.busy.some(([bs, be]) => s < be && e > bs));
  let block = { ms: 0, when: '-' };
  const loaded = mark('loaded');
  for (const [s, e] of free)
    if (e - s > block.ms)
      block = {
        ms: Math.round(e - s),
        when: `at ${Math.round(s)} ms, ${loaded === null ? '' : s < loaded ? 'before the list was whole' : 'after the list was whole'}`,
      };
  return {
    origin: performance.timeOrigin,
    firstFrame: mark('first-frame'),
    loaded,
    firstKey: b.firstKey,
    block,
    marks: performance
      .getEntriesByType('mark')
      .filter((m) => m.name.startsWith('solvane:'))
      .map((m) => `${m.name.slice(8)} ${Math.round(m.startTime)}`)
      .join(', '),
  };
};

async function importFiles() {
  const dataHome = join(work, 'import');
  const folder = IMPORT_FOLDER || join(work, 'files');
  const what = IMPORT_FOLDER ? `import of ${IMPORT_FOLDER}` : `import of ${IMPORT} files`;
  if (!IMPORT_FOLDER) {
    // One image, each copy made unique by bytes after its end (which decoders ignore), in
    // folders of 1,000.
    const source = join(work, 'source.png');
    image(source, IMPORT_SIZE, 5);
    const bytes = readFileSync(source);
    for (let i = 0; i < IMPORT; i++) {
      const sub = join(folder, `set ${Math.floor(i / 1000)}`);
      if (i % 1000 === 0) mkdirSync(sub, { recursive: true });
      writeFileSync(join(sub, `texture ${i}.png`), Buffer.concat([bytes, Buffer.from(String(i).padStart(8))]));
    }
  }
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
  const seconds = ((Date.now() - t) / 1000).toFixed(1);
  const { app: appPid, web: webPid } = driver.processes();
  report(`${what}: web process peak resident (MB, budget 1200)`, memory(webPid));
  report(`${what}: application peak resident (MB)`, memory(appPid));
  report(
    `${what}: frame interval p50 / p95 / max (ms, budget p95 100)`,
    `${frames.p50} / ${frames.p95} / ${frames.max}`,
  );
  report('  import time to every texture analysed (s)', seconds);
  await driver.quit();
}

// The library logic bench (bench/ui/library.bench.ts) run in the page, on the page's own
// JavaScript engine, at each size: one start of the application per size.
async function logicInPage() {
  const { createRequire } = await import('node:module');
  const { pathToFileURL } = await import('node:url');
  const here = new URL('.', import.meta.url).pathname;
  const vite = await import(pathToFileURL(createRequire(join(here, '../../ui/package.json')).resolve('vite')).href);
  const out = await vite.build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: join(here, 'library.bench.ts'), formats: ['iife'], name: '__logic' },
    },
  });
  const code = (Array.isArray(out) ? out[0] : out).output[0].code;
  const results = [];
  for (const n of SIZES) {
    const { driver } = await launch(join(work, `logic-${n}`));
    await driver.until(() => document.querySelector('.app[data-loaded="true"]'), { what: 'the page' });
    const figures = Object.fromEntries(
      await driver.run(`(n) => { ${code}; return __logic.measure(n).then(Object.entries); }`, n),
    );
    await driver.quit();
    console.log(`${n} textures, in the page:`);
    for (const [name, v] of Object.entries(figures))
      console.log(`  ${name.padEnd(60)} ${v >= 100 ? Math.round(v) : v.toFixed(1)}`);
    results.push({ n, figures });
  }
  for (let i = 1; i < results.length; i++) {
    const [a, b] = [results[i - 1], results[i]];
    console.log(`growth from ${a.n} to ${b.n} textures (${(b.n / a.n).toFixed(1)}x the textures)`);
    for (const [name, v] of Object.entries(b.figures))
      console.log(`  ${name.padEnd(60)} ${a.figures[name] > 0 ? (v / a.figures[name]).toFixed(1) + 'x' : '-'}`);
  }
}

try {
  if (!app) throw new Error('SOLVANE_APP must name the executable');
  if (process.env.BENCH_LOGIC === '1') {
    await logicInPage();
    process.exit(0);
  }
  const results = [];
  for (const n of STARTS > 0 ? SIZES : []) {
    TEXTURES = n;
    results.push({ n, figures: await largeLibrary() });
  }
  for (let i = 1; i < results.length; i++) {
    const [a, b] = [results[i - 1], results[i]];
    console.log(`growth of the medians from ${a.n} to ${b.n} textures (${(b.n / a.n).toFixed(1)}x the textures)`);
    for (const [name, v] of Object.entries(b.figures))
      console.log(`  ${name.padEnd(70)} ${a.figures[name] ? (v / a.figures[name]).toFixed(1) + 'x' : '-'}`);
  }
  if (IMPORT > 0 || IMPORT_FOLDER) await importFiles();
} finally {
  rmSync(work, { recursive: true, force: true });
}
