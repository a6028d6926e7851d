// The studio's compositor in the real window: the page loads the built renderer module from the
// app origin, draws generated images through WebGL 2 and reads the pixels back; the test
// compares them with a CPU reference of the blend formulas and of the placement.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { encodePng } from '../../icons/generate.mjs';
import { Driver } from './webdriver.mjs';

const app = process.env.SOLVANE_APP;
const out = process.env.E2E_OUT ?? tmpdir();
let driver;

// ---------------------------------------------------------------------------------------------
// Page side. Installs helpers that make bitmaps (from RGBA bytes or PNG files), put a canvas on
// the page and read a canvas back top row first.
const install = async () => {
  const m = await import(new URL('/assets/renderer.js', location.href).href);
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const b64 = (u8) => {
    let s = '';
    for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode(...u8.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const image = async ({ width, height, data, png }) => {
    if (png) return m.decodeBitmap(bytes(png));
    const pixels = new ImageData(new Uint8ClampedArray(bytes(data).buffer), width, height);
    const source = await createImageBitmap(pixels, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    return { source, width, height };
  };
  const read = (canvas) => {
    const gl = canvas.getContext('webgl2');
    const w = gl.drawingBufferWidth;
    const h = gl.drawingBufferHeight;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    const rows = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++) rows.set(px.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
    return { width: w, height: h, data: b64(rows) };
  };
  const stage = () => {
    const canvas = document.createElement('canvas');
    canvas.style.cssText = 'position:fixed;left:0;top:0;z-index:10000;width:512px;image-rendering:pixelated';
    document.body.append(canvas);
    return canvas;
  };
  const params = (p) => ({ ...m.defaultParams, tile: false, ...p });
  window.__rt = { m, bytes, image, read, stage, params };
  const probe = new m.CompositeRenderer(document.createElement('canvas'));
  probe.destroy();
  return { maxTextureSize: probe.maxTextureSize };
};

// Draws `cases` ({ params, split, noTexture }) over `base` with `texture` and returns each
// picture.
const renderCases = async (base, texture, cases) => {
  const { m, image, read, stage, params } = window.__rt;
  const canvas = stage();
  const renderer = new m.CompositeRenderer(canvas);
  try {
    renderer.setBase(await image(base));
    const tex = texture && (await image(texture));
    return cases.map((c) => {
      renderer.setTexture(c.noTexture ? null : tex);
      renderer.render(params(c.params), c.split);
      return read(canvas);
    });
  } finally {
    renderer.destroy();
    canvas.remove();
  }
};

async function draw(base, texture, cases) {
  const pics = await driver.run(renderCases, encode(base), texture && encode(texture), cases);
  return pics.map((p) => ({ width: p.width, height: p.height, data: Buffer.from(p.data, 'base64') }));
}

// ---------------------------------------------------------------------------------------------
// Images as { width, height, data } with RGBA bytes.
function makeImage(width, height, fn) {
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) data.set(fn(x, y), (y * width + x) * 4);
  return { width, height, data };
}
// Opaque images travel as RGBA bytes (made into bitmaps through ImageData); images with alpha as
// PNG files decoded with decodeBitmap, as in the studio (WebKit's createImageBitmap takes the
// bytes of an ImageData for premultiplied ones).
const encode = (img) => {
  if (img.data.every((v, i) => i % 4 !== 3 || v === 255))
    return { width: img.width, height: img.height, data: Buffer.from(img.data).toString('base64') };
  assert.equal(img.width, img.height, 'images with alpha must be square');
  return { png: encodePng(img.width, img.data, 1).toString('base64') };
};
const px = (img, x, y) => Array.from(img.data.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 4));

// ---------------------------------------------------------------------------------------------
// Reference blending: the separable modes of W3C Compositing and Blending Level 1, plus linear
// burn and linear dodge. Cb is the backdrop (the base), Cs the source (the texture).
const multiply = (cb, cs) => cb * cs;
const screen = (cb, cs) => cb + cs - cb * cs;
const hardLight = (cb, cs) => (cs <= 0.5 ? multiply(cb, 2 * cs) : screen(cb, 2 * cs - 1));
const softLightD = (cb) => (cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : Math.sqrt(cb));
const reference = {
  normal: (cb, cs) => cs,
  darken: (cb, cs) => Math.min(cb, cs),
  multiply,
  'color-burn': (cb, cs) => (cb === 1 ? 1 : cs === 0 ? 0 : 1 - Math.min(1, (1 - cb) / cs)),
  'linear-burn': (cb, cs) => Math.max(0, cb + cs - 1),
  lighten: (cb, cs) => Math.max(cb, cs),
  screen,
  'color-dodge': (cb, cs) => (cb === 0 ? 0 : cs === 1 ? 1 : Math.min(1, cb / (1 - cs))),
  'linear-dodge': (cb, cs) => Math.min(1, cb + cs),
  overlay: (cb, cs) => hardLight(cs, cb),
  'soft-light': (cb, cs) => (cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (softLightD(cb) - cb)),
  'hard-light': hardLight,
  difference: (cb, cs) => Math.abs(cb - cs),
  exclusion: (cb, cs) => cb + cs - 2 * cb * cs,
};
const modes = Object.keys(reference);

// The GPU reads stored 8-bit values a little off (254 as about 253.88) and burn and dodge
// amplify that, so every input may lie a quarter step either side of its stored value; the
// output may then be one step off the range that gives. WebKit's decoder keeps partly
// transparent pixels premultiplied (truncated), so their colours carry a further 255 / alpha + 1
// steps of uncertainty.
const QUARTER = 0.25 / 255;
const STEP = 1 / 255;
const clamp01 = (v) => Math.min(1, Math.max(0, v));
const spread = (v, w, n) => Array.from({ length: n }, (_, i) => clamp01(v - w + (2 * w * i) / (n - 1)));
const decodeLoss = (a) => (a < 1 ? Math.min(1, (1 / Math.max(a, 1e-6) + 1) / 255) : 0);

// The texture channel `c` after desaturation and inversion, colours in 0..1.
function adjusted(p, tex, c) {
  const t = p.desaturate ? 0.2126 * tex[0] + 0.7152 * tex[1] + 0.0722 * tex[2] : tex[c];
  return p.invert ? 1 - t : t;
}

// One output channel: base b over the texture channel t with texture alpha a.
const composite = (p, b, t, a) => b + ((reference[p.blend] ?? reference.normal)(b, t) - b) * clamp01(a * p.opacity);

// The allowed range of one output channel, base b, texture colour `tex` (alpha last), in 0..1.
function expectedRange(p, b, tex, c) {
  const t = adjusted(p, tex, c);
  let lo = Infinity;
  let hi = -Infinity;
  for (const bb of spread(b, QUARTER, 3))
    for (const tt of spread(t, QUARTER + decodeLoss(tex[3]), 9))
      for (const aa of spread(tex[3], QUARTER, 3)) {
        const v = composite(p, bb, tt, aa);
        lo = Math.min(lo, v);
        hi = Math.max(hi, v);
      }
  return [lo - STEP, hi + STEP];
}

// The base alone, for pixels the texture does not reach.
const baseRange = (b) => [clamp01(b - QUARTER) - STEP, clamp01(b + QUARTER) + STEP];

// Compares the centre pixels of a picture of the blend grid with the reference (their whole
// neighbourhood has the same inputs, so the filter's coarse weights cannot blur them); returns
// the mismatches and the largest distance of any channel from the exact result, in steps.
function compareBlend(pic, base, tex, p, { split = 0, noTexture = false } = {}) {
  const bad = [];
  let worst = 0;
  for (let y = 1; y < pic.height; y += BLOCK)
    for (let x = 1; x < pic.width; x += BLOCK) {
      const got = px(pic, x, y);
      const bv = px(base, x, y).map((v) => v / 255);
      const tv = px(tex, x, y).map((v) => v / 255);
      const baseOnly = noTexture || (x + 0.5) / pic.width < split;
      for (let c = 0; c < 3; c++) {
        const [lo, hi] = baseOnly ? baseRange(bv[c]) : expectedRange(p, bv[c], tv, c);
        const nominal = baseOnly ? bv[c] : composite(p, bv[c], adjusted(p, tv, c), tv[3]);
        worst = Math.max(worst, Math.abs(got[c] - nominal * 255));
        if (got[c] / 255 < lo - 1e-9 || got[c] / 255 > hi + 1e-9)
          bad.push(
            `(${x},${y}) ch${c}: got ${got[c]}, allowed ${(lo * 255).toFixed(2)}..${(hi * 255).toFixed(2)} ` +
              `(base ${px(base, x, y)}, texture ${px(tex, x, y)})`,
          );
      }
    }
  return { bad, worst };
}

// The blend grid: 32 × 32 blocks of 3 × 3 pixels. Red pairs every base value with every texture
// value of the list, green the same pairs transposed, blue pseudo-random pairs.
const VALUES = [
  0, 1, 2, 3, 16, 32, 48, 63, 64, 65, 80, 96, 112, 126, 127, 128, 129, 130, 144, 160, 176, 191, 192, 193, 208, 224, 240,
  251, 252, 253, 254, 255,
];
const BLOCK = 3;
const GRID = VALUES.length * BLOCK;
const noise = (i, j, k) => ((i * 73856093) ^ (j * 19349663) ^ (k * 83492791)) >>> 0;
const gridBase = makeImage(GRID, GRID, (x, y) => {
  const i = Math.floor(x / BLOCK);
  const j = Math.floor(y / BLOCK);
  return [VALUES[i], VALUES[j], noise(i, j, 1) & 255, 255];
});
const gridTexture = (alpha) =>
  makeImage(GRID, GRID, (x, y) => {
    const i = Math.floor(x / BLOCK);
    const j = Math.floor(y / BLOCK);
    const a = alpha ? [0, 255, 128, 1, 254, 64, 200, 37][noise(i, j, 3) % 8] : 255;
    return [VALUES[j], VALUES[i], noise(i, j, 2) & 255, a];
  });
const opaqueTexture = gridTexture(false);
const alphaTexture = gridTexture(true);
const defaults = {
  blend: 'overlay',
  opacity: 1,
  scale: 1,
  rotate: 0,
  offsetX: 0,
  offsetY: 0,
  invert: false,
  desaturate: false,
  flipH: false,
  flipV: false,
  tile: false,
};

// ---------------------------------------------------------------------------------------------
// Reference placement, from the forward mapping: a texture point t (pixels from the texture's
// centre, y down) is mirrored in its own axes, scaled by the cover factor, turned clockwise on
// screen and moved to the centre point. Its inverse gives the texture coordinate of a pixel.
function placement(width, height, tex, p) {
  const cover = Math.max(width / tex.width, height / tex.height) * Math.max(0.01, p.scale);
  const th = (p.rotate * Math.PI) / 180;
  const fx = p.flipH ? -1 : 1;
  const fy = p.flipV ? -1 : 1;
  // M = turn(th) · cover · flip; with y down, turn(90°) takes (1, 0) to (0, 1): clockwise.
  const m = [
    cover * Math.cos(th) * fx,
    -cover * Math.sin(th) * fy,
    cover * Math.sin(th) * fx,
    cover * Math.cos(th) * fy,
  ];
  const det = m[0] * m[3] - m[1] * m[2];
  const cx = width * (0.5 + p.offsetX);
  const cy = height * (0.5 + p.offsetY);
  return (sx, sy) => {
    const qx = sx - cx;
    const qy = sy - cy;
    const tx = (m[3] * qx - m[1] * qy) / det;
    const ty = (-m[2] * qx + m[0] * qy) / det;
    return [tx / tex.width + 0.5, ty / tex.height + 0.5];
  };
}

// Bilinear sampling at normalised coordinates with repeat or edge-clamp wrapping.
function sample(img, u, v, repeat) {
  const x = u * img.width - 0.5;
  const y = v * img.height - 0.5;
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  const fx = x - x0;
  const fy = y - y0;
  const wrap = (i, n) => (repeat ? ((i % n) + n) % n : Math.min(n - 1, Math.max(0, i)));
  const at = (i, j) => px(img, wrap(i, img.width), wrap(j, img.height));
  const [a, b, c, d] = [at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)];
  return [0, 1, 2].map((k) => (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy);
}

const PLACE_TOLERANCE = 3; // steps: the GPU's filter weights are coarser than the reference's
const EDGE = 1e-3; // texture coordinates this close to a border of the texture are not compared

// Compares a picture drawn with `normal` at full opacity with the placement reference.
function comparePlacement(pic, base, tex, p) {
  const where = placement(pic.width, pic.height, tex, p);
  const bad = [];
  for (let y = 0; y < pic.height; y++)
    for (let x = 0; x < pic.width; x++) {
      const [u, v] = where(x + 0.5, y + 0.5);
      let want;
      if (p.tile) want = sample(tex, u, v, true);
      else if (Math.min(u, v) > EDGE && Math.max(u, v) < 1 - EDGE) want = sample(tex, u, v, false);
      else if (u < -EDGE || v < -EDGE || u > 1 + EDGE || v > 1 + EDGE) want = px(base, x, y).slice(0, 3);
      else continue;
      const got = px(pic, x, y);
      if (want.some((w, k) => Math.abs(got[k] - w) > PLACE_TOLERANCE))
        bad.push(`(${x},${y}): got ${got.slice(0, 3)}, expected ${want.map((w) => w.toFixed(1))}`);
    }
  return bad;
}

// A 2:1 canvas and a 2:1 texture of 16 × 8 texels that name themselves: red gives the column,
// green the row; blue is at least 160 on the texture and 20 on the base.
const placeBase = makeImage(128, 64, (x, y) => [x * 2, 255 - y * 4, 20, 255]);
const placeTex = makeImage(16, 8, (c, r) => [8 + c * 16, 8 + r * 32, 160 + ((c * 5 + r * 3) % 8) * 12, 255]);
const texelAt = (pic, x, y) => {
  const [r, g, b] = px(pic, x, y);
  return b < 100 ? 'base' : [Math.round((r - 8) / 16), Math.round((g - 8) / 32)];
};

const report = (bad, what) =>
  assert.equal(bad.length, 0, `${what}: ${bad.length} wrong, e.g.\n${bad.slice(0, 8).join('\n')}`);

// ---------------------------------------------------------------------------------------------
let maxTextureSize;

before(async () => {
  assert.ok(app, 'SOLVANE_APP must name the executable');
  driver = await Driver.start(app, ['--automation']);
  await driver.until(() => document.querySelector('.app[data-loaded="true"]') !== null, { what: 'the page to load' });
  ({ maxTextureSize } = await driver.run(install));
});

after(async () => {
  await driver?.quit();
});

describe('blending', () => {
  const variants = [
    ['', {}],
    [' inverted', { invert: true }],
    [' desaturated', { desaturate: true }],
    [' desaturated then inverted', { desaturate: true, invert: true }],
  ];
  for (const [name, flags] of variants) {
    it(`matches the reference for every mode${name}`, async (t) => {
      const cases = modes.map((blend) => ({ params: { ...flags, blend } }));
      const pics = await draw(gridBase, opaqueTexture, cases);
      const worst = [];
      for (const [i, pic] of pics.entries()) {
        const p = { ...defaults, ...cases[i].params };
        const res = compareBlend(pic, gridBase, opaqueTexture, p);
        worst.push(`${p.blend} ${res.worst.toFixed(2)}`);
        report(res.bad, `${p.blend}${name}`);
      }
      t.diagnostic(`largest distance from the exact result, in steps: ${worst.join(', ')}`);
    });
  }

  it('mixes by the texture alpha times the opacity, and draws an unknown id as normal', async () => {
    const cases = [];
    for (const blend of ['normal', 'multiply', 'overlay', 'color-dodge', 'soft-light', 'vivid-light'])
      for (const opacity of [1, 0.37, 0]) cases.push({ params: { blend, opacity } });
    const pics = await draw(gridBase, alphaTexture, cases);
    for (const [i, pic] of pics.entries()) {
      const p = { ...defaults, ...cases[i].params };
      report(compareBlend(pic, gridBase, alphaTexture, p).bad, `${p.blend} at opacity ${p.opacity}`);
    }
  });

  it('shows the base alone left of the split, everywhere at 1.01, and without a texture', async () => {
    const cases = [
      { params: { blend: 'difference' }, split: 0.25 },
      { params: { blend: 'difference' }, split: 1.01 },
      { params: { blend: 'difference' }, split: 0 },
      { params: { blend: 'difference' }, noTexture: true },
    ];
    const pics = await draw(gridBase, opaqueTexture, cases);
    for (const [i, pic] of pics.entries()) {
      const p = { ...defaults, ...cases[i].params };
      report(compareBlend(pic, gridBase, opaqueTexture, p, cases[i]).bad, JSON.stringify(cases[i]));
    }
    // The split's first composite column is the first whose centre lies right of a quarter.
    assert.deepEqual([px(pics[0], 23, 40), px(pics[0], 24, 40)], [px(gridBase, 23, 40), px(pics[2], 24, 40)]);
  });
});

describe('placement', () => {
  const cases = [
    ['the defaults, clamped at the border', {}],
    ['a quarter turn', { rotate: 90 }],
    ['a horizontal flip after a quarter turn', { rotate: 90, flipH: true }],
    ['a vertical flip after a quarter turn', { rotate: 90, flipV: true }],
    ['the centre on the right edge', { offsetX: 0.5 }],
    ['the centre on the top edge', { offsetY: -0.5 }],
    [
      'a turned, flipped, shrunken texture moved off-centre',
      { rotate: -30, flipH: true, flipV: true, scale: 0.7, offsetX: -0.2, offsetY: 0.1 },
    ],
    ['tiling at the border', { tile: true }],
    ['tiling a small turned texture', { tile: true, rotate: 30, scale: 0.3, offsetX: 0.17, offsetY: -0.33 }],
  ];
  let pics;
  const pic = (name) => pics[cases.findIndex(([n]) => n === name)];

  before(async () => {
    pics = await draw(
      placeBase,
      placeTex,
      cases.map(([, p]) => ({ params: { ...p, blend: 'normal' } })),
    );
    writeFileSync(
      join(out, 'renderer-placement.png'),
      encodePng(128, makeImage(128, 128, (x, y) => px(pics[2], x, y >> 1)).data, 1),
    );
  });

  it('matches the reference placement', () => {
    for (const [i, [name, p]] of cases.entries())
      report(comparePlacement(pics[i], placeBase, placeTex, { ...defaults, ...p, blend: 'normal' }), name);
  });

  it('covers only a middle band after a quarter turn of a 2:1 texture on a 2:1 canvas', () => {
    const turned = pic('a quarter turn');
    for (let y = 0; y < 64; y += 7) {
      for (const x of [0, 16, 30, 97, 111, 127]) assert.equal(texelAt(turned, x, y), 'base', `(${x},${y})`);
      for (const x of [33, 64, 94]) assert.notEqual(texelAt(turned, x, y), 'base', `(${x},${y})`);
    }
    // Turned clockwise: the texture's top row runs down the band's right side, its left
    // columns at the top.
    assert.deepEqual(
      [texelAt(turned, 93, 2), texelAt(turned, 34, 61)],
      [
        [4, 0],
        [11, 7],
      ],
    );
  });

  it('mirrors in the texture own axes after the turn', () => {
    assert.deepEqual(texelAt(pic('a horizontal flip after a quarter turn'), 93, 2), [11, 0]);
    assert.deepEqual(texelAt(pic('a vertical flip after a quarter turn'), 93, 2), [4, 7]);
  });

  it('puts the texture centre on the canvas edge at offsets of ±0.5', () => {
    const right = pic('the centre on the right edge');
    assert.deepEqual(
      [texelAt(right, 62, 30), texelAt(right, 66, 30), texelAt(right, 127, 30)],
      ['base', [0, 3], [7, 3]],
    );
    const top = pic('the centre on the top edge');
    assert.deepEqual([texelAt(top, 64, 33), texelAt(top, 64, 30), texelAt(top, 64, 0)], ['base', [8, 7], [8, 4]]);
  });

  it('clamps at the texture border while not tiling and repeats while tiling', () => {
    // The leftmost canvas column lies left of the first texel centre: clamped it shows that
    // texel, tiled it blends with the opposite column.
    const [clamped, tiled] = [pic('the defaults, clamped at the border'), pic('tiling at the border')];
    for (const y of [4, 20, 36, 60]) {
      assert.ok(Math.abs(px(clamped, 0, y)[0] - 8) <= 1, `clamped (0,${y}): ${px(clamped, 0, y)}`);
      const mixed = sample(placeTex, 0.5 / 128, (y + 0.5) / 64, true)[0];
      assert.ok(
        mixed > 100 && Math.abs(px(tiled, 0, y)[0] - mixed) <= PLACE_TOLERANCE,
        `tiled (0,${y}): ${px(tiled, 0, y)}`,
      );
    }
    for (const name of ['tiling at the border', 'tiling a small turned texture'])
      for (let i = 0; i < 128 * 64; i++) assert.notEqual(texelAt(pic(name), i % 128, i >> 7), 'base', name);
  });
});

describe('images and the drawing context', () => {
  it('rejects bytes that are no image when decoding', async () => {
    const res = await driver.run(() =>
      window.__rt.m.decodeBitmap(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3])).then(
        () => 'decoded',
        () => 'rejected',
      ),
    );
    assert.equal(res, 'rejected');
  });

  it('scales images beyond the GPU texture limit down on upload and sizes the canvas within it', async () => {
    const width = maxTextureSize + 16;
    const res = await driver.run(async (width) => {
      const { m, read, stage, params } = window.__rt;
      // A horizontal ramp: red rises from 0 to 255 across the image, green falls.
      const ramp = (w, h) => {
        const data = new Uint8ClampedArray(w * h * 4);
        for (let i = 0; i < w * h; i++) {
          const v = Math.round(((i % w) * 255) / (w - 1));
          data.set([v, 255 - v, 90, 255], i * 4);
        }
        return new ImageData(data, w, h);
      };
      const bitmap = async (w, h) => ({
        source: await createImageBitmap(ramp(w, h), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' }),
        width: w,
        height: h,
      });
      const canvas = stage();
      const renderer = new m.CompositeRenderer(canvas);
      renderer.setBase(await bitmap(width, 8));
      renderer.render(params({}));
      const wide = read(canvas);
      // The same ramp as a texture over a small base: cover fits its height, so the canvas
      // shows its middle.
      const small = new ImageData(new Uint8ClampedArray(64 * 32 * 4).fill(255), 64, 32);
      renderer.setBase({ source: await createImageBitmap(small), width: 64, height: 32 });
      renderer.setTexture(await bitmap(width, 8));
      renderer.render(params({ blend: 'normal' }));
      const middle = read(canvas);
      const error = renderer.gl.getError();
      renderer.destroy();
      canvas.remove();
      return { wide, middle, error };
    }, width);
    assert.equal(res.error, 0);
    assert.deepEqual([res.wide.width, res.wide.height], [4096, 2]);
    const wide = { ...res.wide, data: Buffer.from(res.wide.data, 'base64') };
    for (let x = 0; x < 4096; x += 5) {
      const want = ((x + 0.5) / 4096) * 255;
      const got = px(wide, x, 1);
      assert.ok(
        Math.abs(got[0] - want) <= 2 && Math.abs(got[1] - (255 - want)) <= 2 && got[2] === 90,
        `(${x},1): ${got}`,
      );
    }
    const middle = { ...res.middle, data: Buffer.from(res.middle.data, 'base64') };
    for (const x of [0, 31, 63])
      assert.ok(Math.abs(px(middle, x, 16)[0] - 127.5) <= 2, `(${x},16): ${px(middle, x, 16)}`);
  });

  it('reports a lost context, and a new renderer on the restored canvas draws the same picture', async () => {
    const res = await driver.run(async () => {
      const { m, image, read, stage, params } = window.__rt;
      const solid = (rgba) =>
        image({ width: 4, height: 4, data: btoa(String.fromCharCode(...Array(16).fill(rgba).flat())) });
      const canvas = stage();
      const events = [];
      const next = (name) =>
        new Promise((resolve) => canvas.addEventListener(name, () => setTimeout(resolve, 0), { once: true }));
      const hooks = { onContextLost: () => events.push('lost'), onContextRestored: () => events.push('restored') };
      const first = new m.CompositeRenderer(canvas, hooks);
      first.setBase(await solid([200, 100, 50, 255]));
      first.setTexture(await solid([10, 20, 30, 255]));
      first.render(params({ blend: 'normal' }));
      const before = read(canvas).data;

      const ext = first.gl.getExtension('WEBGL_lose_context');
      const lostEvent = next('webglcontextlost');
      ext.loseContext();
      await lostEvent;
      const whileLost = { lost: first.contextLost, events: [...events] };
      first.render(params({ blend: 'multiply' })); // does nothing, and does not throw
      const restoredEvent = next('webglcontextrestored');
      ext.restoreContext();
      await restoredEvent;

      const second = new m.CompositeRenderer(canvas, hooks);
      second.setBase(first.base, first.limit);
      second.setTexture(first.tex);
      first.destroy(); // must leave the context to its successor
      second.render(params({ blend: 'normal' }));
      const after = read(canvas).data;
      const contextLost = second.gl.isContextLost();

      // An orderly destroy gives the context up without reporting a loss.
      second.destroy();
      await new Promise((r) => setTimeout(r, 100));
      const destroyed = { contextLost: second.gl.isContextLost(), events: [...events] };
      canvas.remove();
      return { before, after, whileLost, contextLost, destroyed };
    });
    assert.deepEqual(res.whileLost, { lost: true, events: ['lost'] });
    assert.equal(res.contextLost, false);
    assert.equal(res.after, res.before);
    assert.deepEqual(px({ width: 4, data: Buffer.from(res.after, 'base64') }, 1, 1), [10, 20, 30, 255]);
    assert.deepEqual(res.destroyed, { contextLost: true, events: ['lost', 'restored'] });
  });

  it('keeps the last picture once the base is forgotten', async () => {
    const res = await driver.run(async () => {
      const { m, image, read, stage, params } = window.__rt;
      const canvas = stage();
      const renderer = new m.CompositeRenderer(canvas);
      renderer.setBase(await image({ width: 2, height: 2, data: btoa('\x40\x80\xc0\xff'.repeat(4)) }));
      renderer.render(params({}));
      const drawn = read(canvas);
      renderer.setBase(null);
      renderer.render(params({ blend: 'difference' }), 0.5);
      const kept = read(canvas);
      renderer.destroy();
      canvas.remove();
      return [drawn, kept];
    });
    assert.deepEqual(res[1], res[0]);
    assert.deepEqual([...Buffer.from(res[0].data, 'base64').subarray(0, 4)], [0x40, 0x80, 0xc0, 0xff]);
  });

  it('fails with "WebGL2 isn\'t available" on a canvas that already has another context', async () => {
    const message = await driver.run(() => {
      const canvas = document.createElement('canvas');
      canvas.getContext('2d');
      try {
        new window.__rt.m.CompositeRenderer(canvas);
        return 'constructed';
      } catch (e) {
        return e.message;
      }
    });
    assert.equal(message, "WebGL2 isn't available");
  });
});
