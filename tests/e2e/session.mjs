// What the interface journeys share: starting the real executable under WebDriver, real
// pointer and keys through the input helper (XTest), screen points of page elements,
// screenshots and generated images. run.sh provides the display, the session bus and the
// environment (SOLVANE_APP, E2E_INPUT, E2E_OUT).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { encodePng } from '../../icons/generate.mjs';
import { untilNoInstance } from './instance.mjs';
import { Driver } from './webdriver.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A square test image whose pixels depend on `seed`, so every image has its own hash.
export function writeImage(path, size, seed) {
  const px = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      px[i] = (x * seed + y) & 255;
      px[i + 1] = ((x >> 2) * (y >> 2) + seed * 50) & 255;
      px[i + 2] = ((x ^ y) * 2 + seed * 17) & 255;
      px[i + 3] = 255;
    }
  }
  writeFileSync(path, encodePng(size, px, 1));
}

// Runs the input helper: `click x y [ctrl|shift|right|double]`, `keys <Name>...`, `drag ...`.
export function input(...args) {
  const run = spawnSync(process.env.E2E_INPUT, args.map(String), {
    env: process.env,
    encoding: 'utf8',
    timeout: 30000,
  });
  assert.equal(run.status, 0, run.stderr);
}

// Holds a key (its X name) for `ms` through the input helper, the server repeating it;
// resolves once it is released.
export const hold = (key, ms) =>
  new Promise((resolve, reject) => {
    const held = spawn(process.env.E2E_INPUT, ['hold', key, String(ms)], { env: process.env });
    held.on('error', reject);
    held.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`hold ${key}: exit ${code}`))));
  });

// Writes a screenshot into the journeys' output folder.
export function shot(png, name) {
  const out = process.env.E2E_OUT ?? tmpdir();
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, name), png);
}

// The id of a mapped window with this title (of the process `pid` when given), or null.
export function shownWindow(title, pid = null) {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout ?? '';
  for (const line of tree.split('\n')) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)":/);
    if (!m || m[2] !== title) continue;
    const info = spawnSync('xwininfo', ['-id', m[1]], { encoding: 'utf8' }).stdout ?? '';
    if (!info.includes('IsViewable')) continue;
    if (pid !== null) {
      const owner = spawnSync('xprop', ['-id', m[1], '_NET_WM_PID'], { encoding: 'utf8' }).stdout ?? '';
      if (!owner.includes(`= ${pid}`)) continue;
    }
    return m[1];
  }
  return null;
}

// Waits for a shown window titled `title` (a native dialog); resolves to its id.
export async function untilWindow(title, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const id = shownWindow(title);
    if (id) return id;
    assert.ok(Date.now() < end, `no window titled "${title}"`);
    await sleep(100);
  }
}

// Waits until no window titled `title` is shown (a native dialog answered).
export async function untilNoWindow(title, timeout = 30000) {
  const end = Date.now() + timeout;
  while (shownWindow(title)) {
    assert.ok(Date.now() < end, `the window "${title}" to close`);
    await sleep(100);
  }
}

// Writes a picture of the window `id` (a native dialog) into the journeys' output folder.
export function shootWindow(id, name) {
  const png = spawnSync('import', ['-window', id, 'png:-'], { maxBuffer: 64 << 20 }).stdout;
  assert.ok(png?.length, `a picture of window ${id}`);
  shot(png, name);
}

// One running application and its WebDriver session.
export class AppSession {
  driver = null;
  origin = null; // the page's top-left corner on the screen

  // Starts the application (with `args` on its command line, such as paths to import) and
  // waits until the interface has loaded its library.
  async start({ timeout = 60000, args = [] } = {}) {
    assert.ok(process.env.SOLVANE_APP, 'SOLVANE_APP must name the executable');
    await untilNoInstance();
    this.driver = await Driver.start(process.env.SOLVANE_APP, ['--automation', ...args]);
    await this.driver.until(() => document.querySelector('.app[data-loaded="true"]') !== null, {
      what: 'the page to load',
      timeout,
    });
    await this.driver.run(() => {
      window.invoke = (cmd, args) => window.__SOLVANE__.invoke(cmd, args);
      return true;
    });
    this.origin = await this.findOrigin();
    return this.driver;
  }

  async quit() {
    await this.driver?.quit();
    this.driver = null;
    await untilNoInstance();
  }

  async restart(options) {
    await this.quit();
    return this.start(options);
  }

  // Clicks an inert point of the page (the inspector's foot) and compares where the page saw
  // it with where the pointer was put.
  async findOrigin() {
    const rect = await this.driver.windowRect();
    const probe = { x: rect.x + rect.width - 100, y: rect.y + rect.height - 60 };
    await this.driver.run(() => {
      window.__probe = null;
      addEventListener('mousedown', (e) => (window.__probe ??= { x: e.clientX, y: e.clientY }), {
        capture: true,
        once: true,
      });
      return true;
    });
    input('click', probe.x, probe.y);
    const seen = await this.driver.until(() => window.__probe, { what: 'the probe click', timeout: 10000 });
    return { x: probe.x - seen.x, y: probe.y - seen.y };
  }

  // The screen point at the centre of the first element matching `selector` (scrolled into view).
  // When something else lies over that point (the import panel over the grid's corner), the
  // element is scrolled to the middle of its scrolling box; while it is still covered (a toast
  // on its way out, a closing menu) this waits up to 10 s, so that a click reaches the element
  // it was meant for.
  async screenPoint(selector) {
    const centre = (s, uncovered) => {
      const el = document.querySelector(s);
      if (!el) return null;
      const point = (block) => {
        el.scrollIntoView({ block });
        const b = el.getBoundingClientRect();
        const p = { x: b.left + b.width / 2, y: b.top + b.height / 2 };
        const top = document.elementFromPoint(p.x, p.y);
        return !uncovered || !top || el.contains(top) ? p : false;
      };
      return point('nearest') || point('center');
    };
    let r = await this.driver
      .until(centre, { what: `${selector} uncovered`, args: [selector, true], timeout: 10000 })
      .catch(() => undefined);
    if (r === undefined) r = await this.driver.run(centre, selector, false);
    assert.ok(r, `no element ${selector}`);
    return { x: Math.round(this.origin.x + r.x), y: Math.round(this.origin.y + r.y) };
  }

  async clickOn(selector, ...mods) {
    const p = await this.screenPoint(selector);
    input('click', p.x, p.y, ...mods);
  }

  // Invokes a command in the page and returns its result.
  invoke(cmd, args = {}) {
    return this.driver.run((c, a) => window.invoke(c, a), cmd, args);
  }

  async screenshot(name) {
    shot(await this.driver.screenshot(), name);
  }

  // Imports a folder and waits until the library holds `count` textures, every one analysed
  // with its thumbnail and preview; resolves to the list, newest first.
  async importFolder(folder, count, timeout = 60000) {
    await this.driver.run((p) => window.invoke('import_paths', { paths: [p] }), folder);
    return this.driver.until(
      async (n) => {
        const list = await window.invoke('list_textures', {});
        const analysed = (t) => t.analysisState === 'done' && t.thumb && t.preview;
        return list.length === n && list.every(analysed) ? list : null;
      },
      { what: 'the folder to be imported and analysed', args: [count], timeout },
    );
  }
}
