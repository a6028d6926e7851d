// Journeys through the test studio in the real window: the empty panel and its dialog, browsing
// textures on the test image with the arrow keys, a preview that cannot be read (the export
// refused for it, the picture back on the stage and in the inspector once analysed again), the
// blend keys, the sliders' keys and a held key, the before view and the divider, the wheel,
// placement by dragging, saving the composite, the Photoshop button, a semi-transparent texture,
// a dropped file that is no image, a lost drawing context, the resize handle, the window at its
// minimum size, and the test image remembered across a restart. Real pointer and keys through
// the input helper; this file keeps a data folder of its own (run.sh).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { encodePng } from '../../icons/generate.mjs';
import { AppSession, hold, input, shot, sleep, untilNoWindow, untilWindow, writeImage } from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-studio-'));
const session = new AppSession();
let driver;

const CANVAS = '[data-testid="studio-canvas"]';
const themes = ['slab', 'graycard', 'chalk'];
const BLENDS = [
  'normal',
  'darken',
  'multiply',
  'color-burn',
  'linear-burn',
  'lighten',
  'screen',
  'color-dodge',
  'linear-dodge',
  'overlay',
  'soft-light',
  'hard-light',
  'difference',
  'exclusion',
];

// ---- Page side ----

// The studio canvas's pixels, top row first: its size and a hash, and the bytes (base64) when
// asked for.
const canvasPixels = (withData) => {
  const canvas = document.querySelector('[data-testid="studio-canvas"]');
  if (!canvas) return null;
  const gl = canvas.getContext('webgl2');
  const w = gl.drawingBufferWidth;
  const h = gl.drawingBufferHeight;
  const px = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
  const rows = new Uint8Array(px.length);
  for (let y = 0; y < h; y++) rows.set(px.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
  let hash = 2166136261;
  for (let i = 0; i < rows.length; i += 1) hash = Math.imul(hash ^ rows[i], 16777619) >>> 0;
  const out = { width: w, height: h, hash };
  if (withData) {
    let s = '';
    for (let i = 0; i < rows.length; i += 0x8000) s += String.fromCharCode(...rows.subarray(i, i + 0x8000));
    out.data = btoa(s);
  }
  return out;
};

// What the studio shows: the label strip, the blend menu, the slider values, the toggles lit,
// the divider's place, the canvas's size on screen.
const studioView = () => {
  const q = (s) => document.querySelector(s);
  const canvas = q('[data-testid="studio-canvas"]');
  const r = canvas?.getBoundingClientRect();
  return {
    label: [...document.querySelectorAll('[data-testid="studio-label"] span')].map((s) => s.textContent),
    blend: q('.studio select')?.value ?? null,
    values: [...document.querySelectorAll('.studio .slider .value')].map((v) => v.textContent),
    lit: [...document.querySelectorAll('.studio .toggle.on')].map((b) => b.title),
    divider: q('.studio .divider')?.style.left ?? null,
    shown: r ? [Math.round(r.width), Math.round(r.height)] : null,
    empty: q('.studio .empty')?.textContent.trim() ?? null,
    toast: q('[data-testid="toast"]')?.textContent ?? null,
  };
};

// The texts on the page that are cut without an ellipsis, or cut to a stub narrower than four
// characters' height (a column squeezed to nothing), each described. A field's text (or its
// placeholder) is measured in the field's font.
const cutTexts = () => {
  const measure = document.createElement('canvas').getContext('2d');
  const cut = [];
  for (const el of document.querySelectorAll('.app *')) {
    const box = el.getBoundingClientRect();
    if (!box.width || !box.height || !el.checkVisibility({ visibilityProperty: true })) continue;
    const style = getComputedStyle(el);
    const field = el.matches('input:not([type]), input[type="text"]');
    const text = field
      ? el.value || el.placeholder
      : [...el.childNodes]
          .filter((n) => n.nodeType === Node.TEXT_NODE)
          .map((n) => n.textContent)
          .join('')
          .trim();
    if (!text) continue;
    let over;
    if (field) {
      measure.font = style.font;
      const shown = style.textTransform === 'uppercase' ? text.toUpperCase() : text;
      const width = measure.measureText(shown).width + (parseFloat(style.letterSpacing) || 0) * shown.length;
      over = width > el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) + 1;
    } else {
      over = el.scrollWidth > el.clientWidth + 1;
    }
    if (!over) continue;
    const what = `${el.tagName.toLowerCase()}.${el.classList[0] ?? ''} "${text.slice(0, 24)}"`;
    const clipped = field || style.overflowX !== 'visible';
    if (style.textOverflow !== 'ellipsis' || !clipped) cut.push(`${what} cut without an ellipsis`);
    else if (el.clientWidth < 4 * parseFloat(style.fontSize)) cut.push(`${what} cut to ${el.clientWidth}px`);
  }
  return cut;
};

// ---- Node side ----

const view = () => driver.run(studioView);
const pixels = async (withData = false) => {
  const p = await driver.run(canvasPixels, withData);
  return withData ? { ...p, data: Buffer.from(p.data, 'base64') } : p;
};
const px = (img, x, y) => [...img.data.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 4)];
const until = (fn, what, ...args) => driver.until(fn, { what, args });

// Waits until the label strip names `title` with its preview drawn.
const untilShown = (title) =>
  until(
    (t) => document.querySelector('[data-testid="studio-label"] span')?.textContent === t,
    `${title} on the canvas`,
    title,
  );

// Screenshots of the window in the three themes (the theme attribute set in the page).
async function inThemes(name) {
  for (const theme of themes) {
    await driver.run((t) => {
      if (t === 'slab') document.documentElement.removeAttribute('data-theme');
      else document.documentElement.setAttribute('data-theme', t);
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, theme);
    shot(await driver.screenshot(), `studio-${name}-${theme}.png`);
  }
  await driver.run(() => document.documentElement.removeAttribute('data-theme'));
}

// Without a window manager the keyboard focus comes back to the page with a click, and the
// first key after a native dialog is lost: a click on an inert place and a lone Shift.
async function backToPage() {
  await session.clickOn('.inspector');
  input('keys', '<Shift_L>');
}

// A 960 × 640 photograph-like test image (ImageMagick's plasma, seeded).
function writePhoto(path) {
  const run = spawnSync(
    'convert',
    ['-seed', '7', '-size', '960x640', 'plasma:', '-blur', '0x3', '-quality', '95', path],
    { encoding: 'utf8' },
  );
  assert.equal(run.status, 0, run.stderr);
}

// A texture that is transparent around an opaque red disc and a half-transparent red ring; its
// transparent pixels carry green, which must never show.
function writeRing(path, size) {
  const data = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const d = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2);
      data.set(d < 0.45 ? [255, 0, 0, 255] : d < 0.75 ? [255, 0, 0, 128] : [0, 255, 0, 0], (y * size + x) * 4);
    }
  writeFileSync(path, encodePng(size, data, 1));
}

// Raw RGBA of an image file, read by ImageMagick.
function readRgba(path) {
  const size = spawnSync('identify', ['-format', '%m %w %h', path], { encoding: 'utf8' });
  assert.equal(size.status, 0, size.stderr);
  const [format, width, height] = size.stdout.trim().split(' ');
  const raw = spawnSync('convert', [path, '-depth', '8', 'rgba:-'], { maxBuffer: 1 << 28 });
  assert.equal(raw.status, 0, String(raw.stderr));
  return { format, width: Number(width), height: Number(height), data: raw.stdout };
}

const folder = join(work, 'textures');
const photo = join(work, 'beach.jpg');
let textures; // { id, title, fileName } in the grid's order

before(async () => {
  mkdirSync(folder, { recursive: true });
  const names = ['dust scratches', 'light leak', 'paper grain', 'film burn', 'rust plate', 'concrete wall'];
  names.forEach((n, i) => writeImage(join(folder, `${n} 0${i + 1}.png`), 320 + 32 * i, 3 + 5 * i));
  writeRing(join(folder, 'red ring.png'), 256);
  writePhoto(photo);
  driver = await session.start();
  await session.importFolder(folder, 7);
  textures = await until(async () => {
    const tiles = [...document.querySelectorAll('.tile')];
    if (tiles.length < 7) return null;
    const list = await invoke('list_textures', {});
    return tiles.map((t) => list.find((x) => x.id === Number(t.dataset.id)));
  }, 'the tiles');
});

after(async () => {
  await session.quit();
});

const tile = (t) => `.tile[data-id="${t.id}"] .box`;

describe('the test studio', () => {
  it('offers one large button without a test image, and takes the image picked in its dialog', async () => {
    const first = await view();
    assert.equal(
      first.empty.replace(/\s+/g, ' '),
      'Drop an image to test on Your photo, artwork or design. Every texture you click shows up on it live.',
    );
    await inThemes('empty');
    await session.clickOn('.studio .empty');
    await untilWindow('Choose an image to test on');
    input('keys', '<ctrl-l>', photo, '<Return>');
    await until(() => document.querySelector('[data-testid="studio-canvas"]'), 'the stage');
    await until(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Testing on beach', 'the toast');
    await backToPage();
    const v = await view();
    assert.deepEqual(v.label, ['Pick a texture below', 'on beach']);
    // The canvas is shown at the largest size of the image's aspect and drawn at that size.
    const p = await pixels();
    assert.ok(Math.abs(v.shown[0] / v.shown[1] - 1.5) < 0.01, `shown ${v.shown}`);
    assert.deepEqual([p.width, p.height], v.shown);
    const settings = await driver.run(() => invoke('get_settings', {}));
    assert.equal(settings.testImage, photo);
  });

  it("shows the test image alone when a preview can't be read, refuses to export it, and draws it (the inspector too) once analysed again", async () => {
    const gone = textures[5];
    const { preview } = (await driver.run(() => invoke('list_textures', {}))).find((t) => t.id === gone.id);
    const base = (await pixels()).hash;
    // Damaged rather than deleted, before the texture is read ahead.
    const intact = readFileSync(preview);
    writeFileSync(preview, 'not an image');
    try {
      await session.clickOn(tile(textures[0]));
      await untilShown(textures[0].title);
      assert.notEqual((await pixels()).hash, base);
      await session.clickOn(tile(gone));
      await untilShown(`${gone.title} · preview can't be read`);
      assert.equal((await pixels()).hash, base, 'the test image alone, not the texture before');
      await until(
        () => document.querySelector('.inspector .preview .state')?.textContent.trim() === "Preview can't be read",
        "the inspector's word for the unreadable preview",
      );
      input('keys', '<ctrl-s>');
      const refusal = `Can't export: the preview of "${gone.title}" could not be read.`;
      await until(
        (t) => document.querySelector('[data-testid="toast"].error')?.textContent === t,
        'the refusal',
        refusal,
      );
      // Analysed again, the preview is written under the same path: the stage draws it, and the
      // inspector shows it again without another focus.
      await driver.run((id) => invoke('reanalyze', { ids: [id] }), gone.id);
      await untilShown(gone.title);
      assert.notEqual((await pixels()).hash, base);
      await until(
        (path) => {
          const box = document.querySelector('.inspector .preview');
          const img = [...box.querySelectorAll('img')].find((i) => decodeURIComponent(i.src).endsWith(path));
          return !box.querySelector('.state') && img?.complete && img.naturalWidth > 0 && !img.matches('.waiting');
        },
        "the inspector's preview drawn again",
        preview,
      );
      shot(await driver.screenshot(), 'studio-preview-read-again.png');
    } finally {
      if (readFileSync(preview, 'utf8') === 'not an image') writeFileSync(preview, intact);
    }
    // Another view: nothing focused, the test image alone.
    await session.clickOn('.sidebar [data-list="views"] > :first-child');
    await until(
      () => document.querySelector('[data-testid="studio-label"] span')?.textContent === 'Pick a texture below',
      'no texture',
    );
    assert.equal((await pixels()).hash, base);
  });

  it('draws each texture at once while browsing with the arrow keys', async () => {
    const base = await pixels();
    await session.clickOn(tile(textures[0]));
    await untilShown(textures[0].title);
    const seen = [base.hash, (await pixels()).hash];
    for (const t of textures.slice(1, 4)) {
      input('keys', '<Right>');
      await untilShown(t.title);
      seen.push((await pixels()).hash);
    }
    assert.equal(new Set(seen).size, seen.length, 'every texture changes the picture');
    input('keys', '<Left>', '<Left>', '<Left>');
    await untilShown(textures[0].title);
    assert.equal((await pixels()).hash, seen[1], 'the first texture draws the same picture again');
    await inThemes('image');
  });

  it('cycles through every blend mode with B, back with Shift+B, and follows the texture again with 0', async () => {
    const auto = await view();
    assert.equal(auto.blend, 'auto');
    const start = textures[0].blend ?? 'overlay';
    // One key at a time, each mode in turn (the fourteenth is the first again): once the menu
    // shows it, the picture drawn two frames later (read after a fixed delay, a loaded machine
    // could still show the mode before).
    const hashes = new Set();
    for (let i = 1; i <= 14; i++) {
      const want = BLENDS[(BLENDS.indexOf(start) + i) % 14];
      input('keys', 'b');
      await until((w) => document.querySelector('.studio select').value === w, `the blend ${want}`, want);
      await driver.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
      hashes.add((await pixels()).hash);
    }
    assert.ok(hashes.size >= 12, `${hashes.size} different pictures for 14 modes`);
    input('keys', 'B');
    const back = BLENDS[(BLENDS.indexOf(start) + 13) % 14];
    await until((w) => document.querySelector('.studio select').value === w, 'Shift+B', back);
    input('keys', '0');
    await until(() => document.querySelector('.studio select').value === 'auto', 'the automatic blend');
  });

  it('keeps a focused slider on its range keys, Escape included, and repeats a held studio key', async () => {
    await session.clickOn(tile(textures[1]));
    await untilShown(textures[1].title);
    const values = () => view().then((v) => v.values);
    const slider = () =>
      driver.run(() => document.activeElement?.closest('.slider')?.querySelector('.name').textContent);
    // From the blend list, Tab reaches Opac, Scale and Rot in turn; each takes every arrow.
    await driver.run(() => document.querySelector('.studio select.blend').focus());
    input('keys', '<Tab>', '<Left>', '<Left>');
    await until(() => document.querySelector('.studio .slider .value').textContent === '98', 'two opacity steps');
    input('keys', '<Tab>', '<Left>', '<Left>', '<Tab>', '<Left>', '<Left>');
    await until(
      () => document.querySelectorAll('.studio .slider .value')[2].textContent === '-2°',
      'two rotation steps',
    );
    assert.deepEqual(await values(), ['98', '99', '-2°']);
    assert.equal(await slider(), 'Rot');
    input('keys', '<End>');
    await until(() => document.querySelectorAll('.studio .slider .value')[2].textContent === '180°', 'End');
    input('keys', '<Home>', '<Next>');
    await until(() => document.querySelectorAll('.studio .slider .value')[2].textContent === '-180°', 'Home');
    assert.equal((await view()).label[0], textures[1].title, 'the texture under test stays');
    // Escape clears the selection; the focus stays on the slider, which keeps its keys.
    input('keys', '<Escape>');
    await until(() => !document.querySelector('.tile.selected'), 'the selection cleared');
    assert.equal(await slider(), 'Rot');
    input('keys', '<Right>');
    await until(() => document.querySelectorAll('.studio .slider .value')[2].textContent === '-179°', 'a step of Rot');
    assert.equal((await view()).label[0], textures[1].title, 'the texture under test stays');
    // A click on a tile moves on.
    await session.clickOn(tile(textures[0]));
    await untilShown(textures[0].title);
    assert.ok(!(await slider()), 'the slider left');
    // A held "[" lowers the opacity step by step down to 0, a held "]" raises it back.
    input('keys', 'r');
    await hold('bracketleft', 1500);
    await until(() => document.querySelector('.studio .slider .value').textContent === '0', 'the opacity at 0');
    await hold('bracketright', 1500);
    await until(() => document.querySelector('.studio .slider .value').textContent === '100', 'the opacity at 100');
    assert.deepEqual(await values(), ['100', '100', '0°']);
  });

  it('shows the test image alone while "\\" is held, and moves the divider by dragging it', async () => {
    input('keys', 'c');
    await until(() => document.querySelector('.studio .divider'), 'the divider');
    const split = await pixels(true);
    const held = spawn(process.env.E2E_INPUT, ['hold', 'backslash', '2500'], { env: process.env });
    const ended = new Promise((r) => held.on('exit', r));
    await sleep(1500);
    const before = await pixels(true);
    assert.equal(await ended, 0);
    await sleep(300);
    const after = await pixels(true);
    assert.equal(after.hash, split.hash, 'releasing the key shows the split again');
    assert.notEqual(before.hash, split.hash);
    // Held: the base everywhere, the same as the split's left half shows.
    for (const [fx, fy] of [
      [0.02, 0.03],
      [0.3, 0.45],
      [0.48, 0.9],
      [0.52, 0.9],
      [0.73, 0.15],
      [0.98, 0.97],
    ]) {
      const [x, y] = [Math.floor(fx * split.width), Math.floor(fy * split.height)];
      if (fx < 0.5) assert.deepEqual(px(before, x, y), px(split, x, y), `(${x},${y}) left of the divider`);
      else assert.notDeepEqual(px(before, x, y), px(split, x, y), `(${x},${y}) right of the divider`);
    }
    // The test image keeps its colours on the way (no colour management, no alpha mixing):
    // the mean colour held equals the prepared copy's.
    const prepared = await driver.run((p) => invoke('prepare_test_image', { path: p }), photo);
    const meanOf = (img) =>
      [0, 1, 2].map((c) => {
        let sum = 0;
        for (let i = c; i < img.data.length; i += 4) sum += img.data[i];
        return sum / (img.data.length / 4);
      });
    const [shownMean, sourceMean] = [meanOf(before), meanOf(readRgba(prepared.preview))];
    assert.ok(
      shownMean.every((v, c) => Math.abs(v - sourceMean[c]) < 2),
      `mean ${shownMean} against ${sourceMean}`,
    );
    shot(await driver.screenshot(), 'studio-split.png');
    await inThemes('split');

    const divider = await session.screenPoint('.studio .divider');
    const shown = (await view()).shown;
    input('drag', divider.x + 1, divider.y, divider.x + Math.round(shown[0] * 0.25), divider.y);
    const left = parseFloat((await view()).divider);
    assert.ok(Math.abs(left - 75) < 2, `divider at ${left}%`);
    // A press away from the divider moves the texture instead.
    const moving = await pixels();
    input('drag', divider.x - 200, divider.y, divider.x - 150, divider.y + 40);
    assert.notEqual((await pixels()).hash, moving.hash);
    assert.ok(Math.abs(parseFloat((await view()).divider) - 75) < 2);
    input('keys', 'r', 'c');
    await until(() => !document.querySelector('.studio .divider'), 'the split to end');
  });

  it('scales by wheel notches, one step of about 0.861 each, and resets with a double-click', async () => {
    const canvas = await session.screenPoint(CANVAS);
    input('wheel', canvas.x, canvas.y, 'down', 1);
    await until(() => document.querySelectorAll('.studio .slider .value')[1].textContent === '86', 'scale 86');
    input('wheel', canvas.x, canvas.y, 'down', 30);
    await until(() => document.querySelectorAll('.studio .slider .value')[1].textContent === '5', 'the smallest scale');
    input('wheel', canvas.x, canvas.y, 'up', 40);
    await until(
      () => document.querySelectorAll('.studio .slider .value')[1].textContent === '800',
      'the largest scale',
    );
    input('click', canvas.x, canvas.y, 'double');
    await until(() => document.querySelectorAll('.studio .slider .value')[1].textContent === '100', 'the reset');
    // The page itself never scrolled.
    assert.equal(await driver.run(() => document.scrollingElement.scrollTop), 0);
  });

  it("saves the composite as a PNG of the test image's size, without the split, with Ctrl+S", async () => {
    input('keys', 'c');
    await until(() => document.querySelector('.studio .divider'), 'the divider');
    const out = join(work, 'saved', 'Beach test.PNG');
    mkdirSync(join(work, 'saved'), { recursive: true });
    input('keys', '<ctrl-s>');
    await untilWindow('Export image');
    input('keys', '<ctrl-a>', out, '<Return>');
    await until(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Saved', 'the saved toast');
    await backToPage();
    assert.ok(existsSync(out));
    const saved = readRgba(out);
    assert.deepEqual([saved.format, saved.width, saved.height], ['PNG', 960, 640]);
    // Left of the divider as well as right of it the file holds the composite, not the test
    // image alone.
    const prepared = await driver.run((p) => invoke('prepare_test_image', { path: p }), photo);
    const base = readRgba(prepared.preview);
    const changed = (x0, x1) => {
      let n = 0;
      let all = 0;
      for (let y = 5; y < 640; y += 10)
        for (let x = x0; x < x1; x += 10, all++)
          if (px(saved, x, y).some((v, c) => c < 3 && Math.abs(v - px(base, x, y)[c]) > 6)) n++;
      return n / all;
    };
    assert.ok(changed(5, 470) > 0.8 && changed(490, 960) > 0.8, `changed ${changed(5, 470)} / ${changed(490, 960)}`);
    // The screen shows its split again, at its own size.
    const onScreen = await pixels(true);
    assert.deepEqual([onScreen.width, onScreen.height], (await view()).shown);
    input('keys', 'c');
    await until(() => !document.querySelector('.studio .divider'), 'the split to end');
  });

  it('shows the Photoshop answer as an error toast and enables the button again', async () => {
    await session.clickOn('.studio .out .hivis');
    const toast = await until(
      () => document.querySelector('[data-testid="toast"].error')?.textContent,
      'the error toast',
    );
    assert.equal(toast, "Photoshop isn't installed on this computer.");
    const button = await driver.run(() => {
      const b = document.querySelector('.studio .out .hivis');
      return { text: b.textContent, disabled: b.disabled };
    });
    assert.deepEqual(button, { text: 'Send to PS', disabled: false });
  });

  it('composites a semi-transparent texture without fringes', async () => {
    const ring = textures.find((t) => t.fileName === 'red ring.png');
    await session.clickOn(tile(ring));
    await untilShown(ring.title);
    // Normal blend at full opacity; the test image alone from opacity 0.
    const blend = (await view()).blend;
    input('keys', ...Array(14 - BLENDS.indexOf(blend === 'auto' ? (ring.blend ?? 'overlay') : blend)).fill('b'));
    await until(() => document.querySelector('.studio select').value === 'normal', 'the normal blend');
    input('keys', ...Array(10).fill('['));
    await until(() => document.querySelectorAll('.studio .slider .value')[0].textContent === '0', 'opacity 0');
    const base = await pixels(true);
    input('keys', ...Array(10).fill(']'));
    await until(() => document.querySelectorAll('.studio .slider .value')[0].textContent === '100', 'opacity 100');
    const comp = await pixels(true);
    // Every pixel lies between the base and red: the same share of red in all three channels.
    let checked = 0;
    const bad = [];
    for (let y = 0; y < comp.height; y += 2)
      for (let x = 0; x < comp.width; x += 2) {
        const b = px(base, x, y);
        const c = px(comp, x, y);
        if (b.slice(0, 3).some((v) => v < 48 || v > 208)) continue;
        const shares = [(c[0] - b[0]) / (255 - b[0]), (b[1] - c[1]) / b[1], (b[2] - c[2]) / b[2]];
        checked++;
        if (Math.max(...shares) - Math.min(...shares) > 0.04 || Math.min(...shares) < -0.03)
          bad.push(`(${x},${y}) base ${b} got ${c} shares ${shares.map((s) => s.toFixed(3))}`);
      }
    assert.ok(checked > 10000, `${checked} pixels checked`);
    assert.deepEqual(bad.slice(0, 8), [], `${bad.length} fringe pixels`);
    shot(await driver.screenshot(), 'studio-ring.png');
    input('keys', '0');
  });

  it('keeps the test image when a dropped file is no image, with the error toast', async () => {
    const notes = join(work, 'notes.txt');
    writeFileSync(notes, 'not an image');
    const target = await session.screenPoint(CANVAS);
    input('drag-files', target.x, target.y, notes);
    await until(
      () =>
        document.querySelector('[data-testid="toast"].error')?.textContent ===
        "That file isn't an image SOLVANE can read.",
      'the error toast',
    );
    assert.equal((await view()).label[1], 'on beach');
    const settings = await driver.run(() => invoke('get_settings', {}));
    assert.equal(settings.testImage, photo);
  });

  it('draws the same picture after the drawing context is lost and restored', async () => {
    const drawn = await pixels();
    const res = await driver.run(async () => {
      const canvas = document.querySelector('[data-testid="studio-canvas"]');
      const ext = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
      const next = (name) => new Promise((r) => canvas.addEventListener(name, () => setTimeout(r, 0), { once: true }));
      const lost = next('webglcontextlost');
      ext.loseContext();
      await lost;
      const restored = next('webglcontextrestored');
      ext.restoreContext();
      await restored;
      return true;
    });
    assert.equal(res, true);
    await until(
      () => !document.querySelector('[data-testid="studio-canvas"]').getContext('webgl2').isContextLost(),
      'the context',
    );
    await sleep(500);
    assert.equal((await pixels()).hash, drawn.hash);
    input('keys', 'i');
    await sleep(300);
    assert.notEqual((await pixels()).hash, drawn.hash, 'the new renderer draws changes');
    input('keys', 'i');
  });

  it('resizes the test area between 0.2 and 0.8 of the column and stores it on release; a double-click restores 0.52', async () => {
    const share = () =>
      driver.run(() => {
        const split = document.querySelector('.split').getBoundingClientRect().height;
        return document.querySelector('.test-area').getBoundingClientRect().height / split;
      });
    const handle = await session.screenPoint('.handle');
    input('drag', handle.x, handle.y, handle.x, 0);
    assert.ok(Math.abs((await share()) - 0.2) < 0.01, `share ${await share()}`);
    assert.equal((await driver.run(() => invoke('get_settings', {}))).testHeight, '0.200');
    const top = await session.screenPoint('.handle');
    input('drag', top.x, top.y, top.x, top.y + 2000);
    assert.ok(Math.abs((await share()) - 0.8) < 0.01, `share ${await share()}`);
    assert.equal((await driver.run(() => invoke('get_settings', {}))).testHeight, '0.800');
    await session.clickOn('.handle', 'double');
    assert.ok(Math.abs((await share()) - 0.52) < 0.01, `share ${await share()}`);
    assert.equal((await driver.run(() => invoke('get_settings', {}))).testHeight, '0.800');
  });

  it('keeps every text whole or cut with an ellipsis, and every column open, at the minimum window size', async () => {
    const { minWidth, minHeight } = JSON.parse(readFileSync(join(import.meta.dirname, '../../config/app.json'))).window;
    const ids = textures.map((t) => t.id);
    await driver.run(() =>
      invoke('create_collection', { name: 'Weathered paper scans from the old print shop', ids: [] }),
    );
    const kit = await driver.run(
      (list) => invoke('create_kit', { name: 'Weathered Paper and Film Burn Grunge Mega Pack', ids: list }),
      ids,
    );
    driver = await session.restart();
    await until(() => document.querySelector('[data-testid="studio-canvas"]'), 'the restored stage');
    await driver.request('POST', `${driver.session}/window/rect`, { width: minWidth, height: minHeight });
    await until((w) => innerWidth <= w, 'the smallest window', minWidth);
    // The test area at its first share of the column (the one stored above is larger).
    await session.clickOn('.handle', 'double');
    await session.clickOn(tile(textures[0]));
    const views = [
      'All Textures',
      'Recently Added',
      'Starred',
      'Uncategorized',
      textures[0].category,
      'Weathered paper scans',
      'Weathered Paper and Film',
    ];
    for (const open of [true, false]) {
      for (const name of views) {
        // After the restart the sidebar's lists may still be on their way.
        await until(
          (n) => {
            const item = [...document.querySelectorAll('.sidebar button')].find((b) =>
              b.textContent.trim().startsWith(n),
            );
            item?.click();
            return !!item;
          },
          `the sidebar item ${name}`,
          name,
        );
        await until(
          (n) =>
            document.querySelector('.topbar h1').textContent.startsWith(n) && !document.querySelector('.tile.focused'),
          `the view ${name}`,
          name,
        );
        await sleep(200);
        assert.deepEqual(await driver.run(cutTexts), [], `${name}, studio ${open ? 'open' : 'closed'}`);
        if (open) {
          // A picture one can judge on the stage, and a strip of tiles in the grid.
          const canvas = (await view()).shown[1];
          const grid = await driver.run(() => document.querySelector('.library').getBoundingClientRect().height);
          assert.ok(canvas >= 80 && grid >= 150, `${name}: the canvas ${canvas}px high, the grid ${grid}px`);
        }
      }
      if (open) {
        // A texture under test, chosen with the keys (the small grid may hide a tile's middle).
        await session.clickOn(`.sidebar [data-drop="k${kit}"]`);
        input('keys', '<Right>');
        await untilShown(textures[0].title);
        await inThemes('minimum-kit');
        // The kit header gives way to the stage and the grid, its name still in sight: its fields
        // and exports are a turn of the wheel away.
        const named = await driver.run(() => {
          const field = document.querySelector('.kit-header .name');
          const r = field.getBoundingClientRect();
          return document.elementFromPoint(r.left + 20, r.top + r.height / 2) === field;
        });
        assert.ok(named, "the kit's name in sight");
        const header = await session.screenPoint('.kit-header');
        input('wheel', header.x, header.y, 'down', 10);
        await until(() => {
          const box = document.querySelector('.kit-header').getBoundingClientRect();
          const zip = document.querySelector('.kit-header .zip').getBoundingClientRect();
          const top = document.elementFromPoint(zip.left + zip.width / 2, zip.top + zip.height / 2);
          return zip.top >= box.top && zip.bottom <= box.bottom && top?.closest('.zip');
        }, 'the export button in sight');
        shot(await driver.screenshot(), 'studio-minimum-kit-scrolled.png');
        // By keys alone: from the name field, Tab reaches each field and button of the header,
        // scrolled into sight, and Export ZIP opens its dialog, which Escape closes.
        await session.clickOn('.kit-header .name');
        let reached = false;
        for (let i = 0; i < 10 && !reached; i++) {
          await driver.run(() => (window.__before = document.activeElement));
          input('keys', '<Tab>');
          await until(() => document.activeElement !== window.__before, 'the focus to move on');
          const focus = await driver.run(() => {
            const el = document.activeElement;
            const box = document.querySelector('.kit-header').getBoundingClientRect();
            const r = (el.closest('label') ?? el).getBoundingClientRect(); // a checkbox shows as its label
            return {
              what: `${el.outerHTML.slice(0, 80)} ${r.top}-${r.bottom} in ${box.top}-${box.bottom}`,
              inHeader: !!el.closest('.kit-header'),
              seen: r.top >= box.top - 1 && r.bottom <= box.bottom + 1,
              zip: !!el.closest('.zip'),
            };
          });
          assert.ok(focus.inHeader && focus.seen, `${focus.what} focused in the header, in sight`);
          reached = focus.zip;
        }
        assert.ok(reached, 'Export ZIP reached with Tab');
        input('keys', '<Return>');
        await untilWindow('Export kit as ZIP');
        input('keys', '<Escape>');
        await untilNoWindow('Export kit as ZIP');
        await session.clickOn('.sidebar [data-list="views"] > :first-child');
        input('keys', '<Right>');
        await untilShown(textures[0].title);
        await inThemes('minimum-all');
        // A preview that can't be read, as the label strip says it.
        const { preview } = (await driver.run(() => invoke('list_textures', {}))).find((t) => t.id === textures[4].id);
        const intact = readFileSync(preview);
        writeFileSync(preview, 'not an image');
        try {
          input('keys', '<Right>', '<Right>', '<Right>', '<Right>');
          await untilShown(`${textures[4].title} · preview can't be read`);
          assert.deepEqual(await driver.run(cutTexts), []);
          await inThemes('minimum-unreadable');
        } finally {
          writeFileSync(preview, intact);
        }
        await session.clickOn('.topbar .test');
        await until(() => !document.querySelector('[data-testslot]'), 'the test area to close');
      }
    }
    await session.clickOn('.topbar .test');
    await until(() => document.querySelector('[data-testid="studio-canvas"]'), 'the stage');
  });

  it('restores the test image after a restart, and after its removal starts empty', async () => {
    driver = await session.restart();
    await until(() => document.querySelector('[data-testid="studio-canvas"]'), 'the restored stage');
    assert.deepEqual((await view()).label, ['Pick a texture below', 'on beach']);
    const p = await pixels();
    assert.deepEqual([p.width, p.height], (await view()).shown);
    await session.clickOn('.studio [aria-label="Remove test image"]');
    await until(() => document.querySelector('.studio .empty'), 'the empty panel');
    assert.equal((await driver.run(() => invoke('get_settings', {}))).testImage, '');
    driver = await session.restart();
    await until(() => document.querySelector('.studio .empty'), 'the empty panel after a restart');
  });
});
