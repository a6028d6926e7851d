#!/usr/bin/env node
// list_textures through the real window: starts SOLVANE on a library, waits for the page, and
// prints how long invoke('list_textures') takes to become an array in the page, how long the
// application's main loop was blocked meanwhile, and the resident memory of the application
// and of its web process.
//
//   node bench/window/list-textures.mjs <solvane binary> <XDG_DATA_HOME> [runs]   (default 5)
//   BENCH_STARTS: the starts whose own list_textures call is timed (default 3)
//
// It runs itself under Xvfb in a private D-Bus session (scripts/with-display, dbus-run-session),
// like the end-to-end journeys; the library under XDG_DATA_HOME is used as it is (the page's own
// start reads it too). Needs WebKitWebDriver (webkit2gtk-driver), gdbus and Xvfb.
//
// The main-loop probe is a D-Bus call (org.gtk.Actions.List) that the application answers on
// its main loop, repeated back to back; its longest round trip, less the idle one, is the time
// the loop could not answer. A `categories` call sent right after list_textures is answered when
// list_textures' own work is done, so the time from its answer to the array is the bridge's.
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const self = fileURLToPath(import.meta.url);
const [binaryArg, dataHomeArg, runsArg] = process.argv.slice(2);
if (!binaryArg || !dataHomeArg) {
  console.error('usage: list-textures.mjs <solvane binary> <XDG_DATA_HOME> [runs]');
  process.exit(64);
}
const binary = resolve(binaryArg);
const dataHome = resolve(dataHomeArg);
const runs = Number(runsArg ?? 5);
const starts = Math.max(1, Number(process.env.BENCH_STARTS ?? 3));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;

// Resident and peak resident memory (KiB) of a process.
function memory(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { rss: field('VmRSS'), peak: field('VmHWM') };
  } catch {
    return { rss: 0, peak: 0 };
  }
}

// One round trip to the application's main loop, in ms.
function probe() {
  const start = performance.now();
  return new Promise((done) => {
    const call = spawn(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'com.solvane.desktop',
        '--object-path',
        '/com/solvane/desktop',
        '--method',
        'org.gtk.Actions.List',
      ],
      { stdio: 'ignore' },
    );
    call.on('exit', (code) => done(code === 0 ? performance.now() - start : NaN));
  });
}

// Probes back to back until stop() and keeps the longest round trip.
function startProbing() {
  let running = true;
  let longest = 0;
  let count = 0;
  const loop = (async () => {
    while (running) {
      const t = await probe();
      if (Number.isFinite(t)) {
        longest = Math.max(longest, t);
        count++;
      }
    }
  })();
  return async () => {
    running = false;
    await loop;
    return { longest, count };
  };
}

// Samples the resident memory of the processes until stop(); keeps the highest.
function startSampling(pids) {
  const high = Object.fromEntries(pids.map((p) => [p, 0]));
  const timer = setInterval(() => {
    for (const p of pids) high[p] = Math.max(high[p], memory(p).rss);
  }, 50);
  return () => {
    clearInterval(timer);
    return high;
  };
}

// Starts the application and waits until its page has loaded the library. Resolves to the
// driver, the time that took, and the page's own list_textures call at start: from its
// invoke to the whole array.
async function start(Driver) {
  const launched = performance.now();
  const driver = await Driver.start(binary, ['--automation']);
  await driver.request('POST', `${driver.session}/timeouts`, { script: 3600000 });
  await driver.until(() => document.querySelector('.app[data-loaded="true"]') !== null, {
    what: 'the page to load',
    timeout: 3600000,
  });
  const usable = performance.now() - launched;
  const listed = await driver.run(() => {
    const at = (name) => performance.getEntriesByName(`solvane:${name}`)[0]?.startTime;
    return at('list-whole') - at('list-asked');
  });
  return { driver, usable, listed };
}

async function inside() {
  const { Driver } = await import('../../tests/e2e/webdriver.mjs');
  console.log(`library: ${dataHome}`);
  // The interface lists the library once, at start: that call is timed over several starts.
  const atStart = [];
  let started;
  for (let s = 1; s <= starts; s++) {
    started = await start(Driver);
    atStart.push(started.listed);
    console.log(
      `start ${s}: page usable after ${seconds(started.usable)}; its list_textures, invoke to the array: ${seconds(started.listed)}`,
    );
    if (s < starts) await started.driver.quit();
  }
  atStart.sort((x, y) => x - y);
  console.log(
    `at start, invoke('list_textures') to the array, median / worst of ${starts}: ` +
      `${seconds(atStart[Math.floor((starts - 1) / 2)])} / ${seconds(atStart[starts - 1])}`,
  );
  const { driver } = started;
  try {
    const { app, web } = driver.processes();
    if (!app || !web) throw new Error('the application or its web process was not found');

    const idle = [];
    for (let i = 0; i < 10; i++) idle.push(await probe());
    const idleProbe = Math.min(...idle);
    console.log(`main-loop probe round trip when idle: ${idleProbe.toFixed(1)} ms`);

    // Later calls, as a page that already holds the whole library would make them: one timed
    // alone, then one with the probe running (each probe starts a process, and back to back they
    // take a share of the machine that the timed call would otherwise have).
    const call = () =>
      driver.run(async () => {
        const invoke = window.__SOLVANE__.invoke;
        // A cheap command sent just after, answered once the main loop is free again.
        const t0 = performance.now();
        const listed = invoke('list_textures', {}).then((list) => ({ list, at: performance.now() }));
        const cheap = invoke('categories', {}).then(() => performance.now());
        const { list, at } = await listed;
        const categoriesAt = await cheap;
        return { array: Array.isArray(list), count: list.length, total: at - t0, categories: categoriesAt - t0 };
      });
    const totals = [];
    for (let run = 1; run <= runs; run++) {
      await sleep(1000);
      const r = await call();
      totals.push(r.total);
      console.log(`run ${run}: ${r.count} textures${r.array ? '' : ' (not an array!)'}`);
      console.log(`  invoke('list_textures') to the array in the page: ${seconds(r.total)}`);
      console.log(`  categories sent right after, answered after: ${seconds(r.categories)} (the native work)`);
      console.log(`  from then to the array (the bridge's share): ${seconds(r.total - r.categories)}`);

      await sleep(1000);
      const stopProbing = startProbing();
      const stopSampling = startSampling([app, web]);
      await sleep(300);
      const probed = await call();
      await sleep(300);
      const probing = await stopProbing();
      const high = stopSampling();
      console.log(
        `  again with the main-loop probe running: ${seconds(probed.total)}; main loop blocked at most ` +
          `${seconds(Math.max(0, probing.longest - idleProbe))} (${probing.count} probes)`,
      );
      console.log(`  highest resident memory during that call: app ${mib(high[app])}, web process ${mib(high[web])}`);
    }
    totals.sort((x, y) => x - y);
    console.log(
      `invoke('list_textures') to the array, median / worst of ${runs}: ` +
        `${seconds(totals[Math.floor((runs - 1) / 2)])} / ${seconds(totals[runs - 1])}`,
    );
    const a = memory(app);
    const w = memory(web);
    console.log(`resident memory now: app ${mib(a.rss)}, web process ${mib(w.rss)}`);
    console.log(`peak resident memory since start: app ${mib(a.peak)}, web process ${mib(w.peak)}`);
    // The page's share of the reply: parsing text of the same size once.
    const parse = await driver.run(async () => {
      const text = JSON.stringify(await window.__SOLVANE__.invoke('list_textures', {}));
      const p0 = performance.now();
      JSON.parse(text);
      return { ms: performance.now() - p0, chars: text.length };
    });
    console.log(
      `JSON.parse of the reply's text in the page: ${seconds(parse.ms)} (${(parse.chars / 1e6).toFixed(1)} M characters)`,
    );
  } finally {
    await driver.quit();
  }
}

// The outer run: a display, a session bus and fresh XDG folders, then this script again inside.
function outside() {
  const work = mkdtempSync(join(tmpdir(), 'solvane-window-bench-'));
  for (const d of ['config', 'cache', 'runtime']) mkdirSync(join(work, d));
  chmodSync(join(work, 'runtime'), 0o700);
  const env = {
    ...process.env,
    SOLVANE_BENCH_INSIDE: '1',
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(work, 'config'),
    XDG_CACHE_HOME: join(work, 'cache'),
    XDG_RUNTIME_DIR: join(work, 'runtime'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn(
    'dbus-run-session',
    [
      '--',
      fileURLToPath(new URL('../../scripts/with-display', import.meta.url)),
      process.execPath,
      self,
      binary,
      dataHome,
      String(runs),
    ],
    { env, stdio: 'inherit' },
  );
  child.on('exit', (code) => {
    rmSync(work, { recursive: true, force: true });
    process.exit(code ?? 1);
  });
}

if (process.env.SOLVANE_BENCH_INSIDE) await inside();
else outside();
