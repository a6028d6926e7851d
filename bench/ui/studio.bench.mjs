// The test studio in the real window (run by bench/run-ui-studio under Xvfb): the time from
// focusing a texture to its composite drawn, for a preview already decoded and for the first
// read of a 2400-pixel preview; the frames of a placement drag over a 4096-pixel test image;
// and the web process's memory and the decoded previews held after browsing 200 textures with a
// held arrow key. Prints figures; asserts nothing.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { AppSession, input, sleep, writeImage } from '../../tests/e2e/session.mjs';

const TEXTURES = Number(process.env.BENCH_TEXTURES ?? 200);
const SOURCES = 6; // distinct source images behind the textures' previews
const work = mkdtempSync(join(tmpdir(), 'solvane-studio-bench-'));
process.env.XDG_DATA_HOME = join(work, 'data');
const dataDir = join(process.env.XDG_DATA_HOME, 'com.solvane.desktop');
const session = new AppSession();

const report = (what, value) => console.log(`${what.padEnd(64)} ${value}`);
const sorted = (list) => [...list].sort((a, b) => a - b);
const at = (list, q) => sorted(list)[Math.min(list.length - 1, Math.floor(q * list.length))];
const ms = (v) => (v === undefined ? '–' : v.toFixed(1));
const spread = (list) => `${ms(at(list, 0.5))} / ${ms(at(list, 0.95))} / ${ms(Math.max(...list))}`;

// ---- Page side ----

// Records when keys and presses arrive, when textures are uploaded and when frames are drawn;
// `finish` makes each draw wait for the GPU, so its duration is the frame's cost.
const instrument = () => {
  const log = (window.__bench = { input: [], upload: [], draw: [], drawMs: [], finish: false, readCached: 0 });
  const invoke = window.__SOLVANE__.invoke.bind(window.__SOLVANE__);
  window.__SOLVANE__.invoke = (cmd, args) => {
    if (cmd === 'read_cached') log.readCached++;
    return invoke(cmd, args);
  };
  const proto = WebGL2RenderingContext.prototype;
  const upload = proto.texImage2D;
  const draw = proto.drawArrays;
  proto.texImage2D = function (...a) {
    log.upload.push(performance.now());
    return upload.apply(this, a);
  };
  proto.drawArrays = function (...a) {
    const t = performance.now();
    const out = draw.apply(this, a);
    if (log.finish) {
      this.finish();
      log.drawMs.push(performance.now() - t);
    }
    log.draw.push(performance.now());
    return out;
  };
  for (const type of ['keydown', 'pointerdown'])
    addEventListener(type, (e) => log.input.push(e.timeStamp), { capture: true });
  return true;
};

// From the last input to the first draw after an upload that followed it.
const focusToDrawn = () => {
  const log = window.__bench;
  const t0 = log.input.at(-1);
  const up = log.upload.find((t) => t >= t0);
  const drawn = up === undefined ? undefined : log.draw.find((t) => t >= up);
  return drawn === undefined ? null : drawn - t0;
};

// Frame intervals from requestAnimationFrame while `on` is set.
const frames = (on) => {
  if (on) {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      if (!window.__frames) return;
      window.__frames.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return true;
  }
  const f = window.__frames.slice(1);
  window.__frames = null;
  return f;
};

// ---- Node side ----

// The resident memory (MiB) of each process below `pid`, by name.
function memoryBelow(pid) {
  const kids = new Map();
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      kids.set(parent, [...(kids.get(parent) ?? []), Number(e)]);
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of kids.get(p) ?? []) {
      try {
        const status = readFileSync(`/proc/${c}/status`, 'utf8');
        const name = /^Name:\s*(.*)$/m.exec(status)[1];
        const rss = Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0) / 1024;
        out.push({ name, rss });
      } catch {
        // gone meanwhile
      }
      walk(c);
    }
  };
  walk(pid);
  return out;
}

const webMemory = (driver) =>
  memoryBelow(driver.proc.pid)
    .filter((p) => p.name.startsWith('WebKitWebProces'))
    .reduce((n, p) => n + p.rss, 0);

async function setUp() {
  // Real imports give the previews (2400 pixels, as the analysis writes them); the library is
  // then filled with textures whose previews are copies of those, each under its own name.
  const sources = join(work, 'sources');
  mkdirSync(sources, { recursive: true });
  for (let i = 0; i < SOURCES; i++) writeImage(join(sources, `source ${i}.png`), 2600, 7 + i);
  const photo = join(work, 'photo.jpg');
  const made = spawnSync('convert', ['-seed', '3', '-size', '5200x3400', 'plasma:', '-quality', '92', photo]);
  if (made.status !== 0) throw new Error(String(made.stderr));

  let driver = await session.start();
  await driver.run((p) => invoke('import_paths', { paths: [p] }), sources);
  const imported = await driver.until(
    async (n) => {
      const list = await invoke('list_textures', {});
      return list.length === n && list.every((t) => t.preview) ? list : null;
    },
    { what: 'the sources to be analysed', args: [SOURCES], timeout: 300000 },
  );
  await session.quit();
  const copies = join(dataDir, 'cache', 'previews');
  const rows = [];
  for (let i = 1; i <= TEXTURES; i++) {
    const from = imported[i % SOURCES];
    const preview = join(copies, `bench-${i}.jpg`);
    copyFileSync(from.preview, preview);
    rows.push(
      `(${i}, '${from.path}', printf('%064d', ${i}), 'Texture ${i}', 'texture ${i}.png', 'PNG', 2600, 2600, 0, ` +
        `1000, ${1700000000 + i}, 'done', 'Paper', 'overlay', 'auto', '${from.thumb}', '${preview}', 0, '', 0)`,
    );
  }
  const sql = `
    DELETE FROM textures;
    INSERT INTO textures (id, path, hash, title, file_name, format, width, height, has_alpha, file_size, imported_at,
      analysis_state, category, blend, blend_source, thumb, preview, rating, notes, missing) VALUES ${rows.join(',\n')};
    INSERT OR REPLACE INTO settings (key, value) VALUES ('testImage', '${photo}'), ('testOpen', '1'), ('testHeight', '0.6');`;
  const run = spawnSync('sqlite3', [join(dataDir, 'library.sqlite')], { input: sql, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(run.stderr);

  driver = await session.start();
  await driver.until(() => document.querySelector('[data-testid="studio-canvas"]'), {
    what: 'the restored test image',
    timeout: 120000,
  });
  const size = await driver.until(
    () => {
      const c = document.querySelector('[data-testid="studio-canvas"]');
      return c.width > 300 ? [c.width, c.height] : null;
    },
    { what: 'the base on the canvas' },
  );
  report('test image drawn on a canvas of (pixels)', size.join(' × '));
  await driver.run(instrument);
  return driver;
}

// Where the first read of a preview spends its time, step by step as the decoding worker takes
// them (here on the page's thread, one after the other): the read through the asset protocol,
// the decoding, the copy into plain pixels scaled to the detail the stage asks for (the canvas
// with room for a 1.5 × zoom; an export reads the preview whole), and the upload of those to
// the GPU. The copy of the whole preview is timed beside it.
async function previewParts(driver) {
  const parts = await driver.run(async () => {
    const list = await invoke('list_textures', {});
    const out = { bytes: [], read: [], decode: [], pixels: [], upload: [], whole: [], size: '' };
    const shown = document.querySelector('[data-testid="studio-canvas"]');
    const box = { width: shown.width * 1.5, height: shown.height * 1.5 };
    const gl = document.createElement('canvas').getContext('webgl2');
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    for (const t of list.slice(-8)) {
      const t0 = performance.now();
      const bytes = await (await fetch(window.__SOLVANE__.convertFileSrc(t.preview))).arrayBuffer();
      const t1 = performance.now();
      const bitmap = await createImageBitmap(new Blob([bytes]), {
        premultiplyAlpha: 'premultiply',
        colorSpaceConversion: 'none',
      });
      const t2 = performance.now();
      const f = Math.min(1, Math.max(box.width / bitmap.width, box.height / bitmap.height));
      const w = Math.max(1, Math.round(bitmap.width * f));
      const h = Math.max(1, Math.round(bitmap.height * f));
      const ctx = new OffscreenCanvas(w, h).getContext('2d');
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(bitmap, 0, 0, w, h);
      const pixels = ctx.getImageData(0, 0, w, h);
      const t3 = performance.now();
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      gl.finish();
      const t4 = performance.now();
      // A bitmap of its own: the web view finishes decoding on the first draw.
      const again = await createImageBitmap(new Blob([bytes]), {
        premultiplyAlpha: 'premultiply',
        colorSpaceConversion: 'none',
      });
      const t5 = performance.now();
      const whole = new OffscreenCanvas(again.width, again.height).getContext('2d');
      whole.drawImage(again, 0, 0);
      whole.getImageData(0, 0, again.width, again.height);
      const t6 = performance.now();
      bitmap.close();
      again.close();
      out.bytes.push(bytes.byteLength);
      out.read.push(t1 - t0);
      out.decode.push(t2 - t1);
      out.pixels.push(t3 - t2);
      out.upload.push(t4 - t3);
      out.whole.push(t6 - t5);
      out.size = `${w} × ${h}`;
    }
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return out;
  });
  const mb = (at(parts.bytes, 0.5) / 1e6).toFixed(1);
  report(
    `  its steps (a ${mb} MB JPEG): read / decode / to pixels (${parts.size}) / upload, p50 (ms)`,
    [parts.read, parts.decode, parts.pixels, parts.upload].map((p) => ms(at(p, 0.5))).join(' / '),
  );
  report('  the whole preview to pixels (as an export reads it), p50 (ms)', ms(at(parts.whole, 0.5)));
}

async function focusTimes(driver) {
  await session.clickOn('.tile .box');
  await sleep(2000);
  const firstLoads = [];
  const cached = [];
  for (let i = 0; i < 10; i++) {
    // Down moves a row: a texture no read has reached yet. Right moves to a neighbour whose
    // preview was read ahead. Each waits until the reads ahead are done.
    input('keys', '<Down>');
    await sleep(3000);
    firstLoads.push(await driver.run(focusToDrawn));
    input('keys', '<Right>');
    await sleep(3000);
    cached.push(await driver.run(focusToDrawn));
  }
  report(
    'focus to composite drawn, preview decoded ahead: p50 / p95 / max (ms)',
    spread(cached.filter((v) => v !== null)),
  );
  report(
    'focus to composite drawn, first read of a 2400 px preview (ms)',
    spread(firstLoads.filter((v) => v !== null)),
  );
  await previewParts(driver);
  const missed = [...cached, ...firstLoads].filter((v) => v === null).length;
  if (missed) report('  focus changes without a new upload (not counted)', missed);
}

async function dragFrames(driver) {
  const canvas = await session.screenPoint('[data-testid="studio-canvas"]');
  await driver.run(frames, true);
  for (let i = 0; i < 3; i++) {
    input('drag', canvas.x - 100, canvas.y, canvas.x + 100, canvas.y + 40);
    input('drag', canvas.x + 100, canvas.y + 40, canvas.x - 100, canvas.y);
  }
  const intervals = await driver.run(frames, false);
  report('placement drag, 4096 px base: frame interval p50 / p95 / max (ms)', spread(intervals));
  await driver.run(() => {
    window.__bench.finish = true;
    window.__bench.drawMs = [];
    return true;
  });
  input('drag', canvas.x - 100, canvas.y, canvas.x + 100, canvas.y + 40);
  const draws = await driver.run(() => {
    window.__bench.finish = false;
    return window.__bench.drawMs;
  });
  report(
    '  one composite drawn and finished by the GPU: p50 / p95 / max (ms)',
    `${spread(draws)} (${draws.length} draws)`,
  );
  input('keys', 'r');
}

async function browsing(driver) {
  const before = webMemory(driver);
  await driver.run(() => {
    window.__bench.input = [];
    return true;
  });
  // A held arrow key: the server repeats it about 25 times a second.
  await session.clickOn('.tile .box');
  input('hold', 'Right', String(Math.round((TEXTURES / 25) * 1000) + 800));
  const moves = await driver.run(() => window.__bench.input.length);
  const t = Date.now();
  await driver.until(() => !document.querySelector('[data-testid="studio-label"]')?.textContent.includes('loading'), {
    what: 'the last texture to be drawn',
  });
  report(`browsing ${moves} textures with a held arrow key: last drawn after release (ms)`, Date.now() - t);
  const uploads = await driver.run(() => window.__bench.upload.filter((u) => u >= window.__bench.input[0]).length);
  report('  textures uploaded meanwhile', uploads);
  report(
    '  previews read through read_cached (the worker could not read them)',
    await driver.run(() => window.__bench.readCached),
  );
  const after = webMemory(driver);
  await sleep(10000);
  report(
    'web process memory before / after browsing / 10 s later (MiB)',
    `${before.toFixed(0)} / ${after.toFixed(0)} / ${webMemory(driver).toFixed(0)}`,
  );
  const cache = await driver.run(() => document.querySelector('[data-testid="studio-stage"]').bitmapCache);
  report('  decoded previews held: entries / MiB', `${cache.entries} / ${(cache.bytes / 2 ** 20).toFixed(1)}`);
}

try {
  if (!process.env.SOLVANE_APP) throw new Error('SOLVANE_APP must name the executable');
  const driver = await setUp();
  await focusTimes(driver);
  await dragFrames(driver);
  await browsing(driver);
} finally {
  await session.quit();
  rmSync(work, { recursive: true, force: true });
}
