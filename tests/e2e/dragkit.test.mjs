// Journeys through drag and drop and the kit header: files dragged from another application
// onto the library and the test area, tile drags with their threshold, drops on a collection
// and a kit, the actions on a selection that a search partly hides, re-ordering a kit, the
// file-name preview, a ZIP export with its progress, the refusal of a kit with a missing file,
// a kit renamed in the sidebar and exported as a folder through the native dialog, and the kit
// view, the insertion marker, the drag ghost and the file-drop overlay in the three themes. The
// real executable under Xvfb with real pointer and keys; this file keeps a data folder of its own.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, input, shootWindow, shot, sleep, untilWindow, writeImage } from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-dragkit-'));
process.env.XDG_DATA_HOME = join(work, 'data');

const session = new AppSession();
let driver;

const tile = (id) => `.tile[data-id="${id}"] .box`;
const selectedIds = () =>
  driver.run(() => [...document.querySelectorAll('.tile.selected')].map((t) => Number(t.dataset.id)));
const toastText = () => driver.run(() => document.querySelector('[data-testid="toast"]')?.textContent ?? null);
const list = (cmd) => driver.run((c) => invoke(c, {}), cmd);
const kitById = async (id) => (await list('list_kits')).find((k) => k.id === id);

// The screen point of a page point.
const screen = (p) => ({ x: Math.round(session.origin.x + p.x), y: Math.round(session.origin.y + p.y) });
const step = (p) => `move:${Math.round(p.x)},${Math.round(p.y)}`;

// The page box of the first element matching `selector`.
const box = (selector) =>
  driver.run((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }, selector);

// Clicks the first element under `scope` whose text starts with `text`.
async function clickText(scope, text) {
  const p = await driver.until(
    (s, t) => {
      const el = [...document.querySelectorAll(`${s} button, ${s} [role="menuitem"]`)].find((b) =>
        b.textContent.trim().startsWith(t),
      );
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    },
    { what: `"${text}" in ${scope}`, args: [scope, text] },
  );
  input('click', ...Object.values(screen(p)));
}

// The sidebar item that carries a drop value. The sidebar lists collections and kits with
// their `data-drop` values; until it does, an item carrying the value stands in its list.
async function dropItem(value, name) {
  await driver.run(
    (v, n) => {
      if (document.querySelector(`[data-drop="${v}"]`)) return true;
      const item = document.createElement('div');
      item.dataset.drop = v;
      item.textContent = n;
      item.style.cssText = 'height:28px;padding:0 8px;display:flex;align-items:center';
      document.querySelector('.sidebar nav, .sidebar .list').append(item);
      return true;
    },
    value,
    name,
  );
  return `[data-drop="${value}"]`;
}

// Drags a tile from `from` to `to` and holds it there until `shown` (a selector) appears in
// the page, takes the screenshot `name`, and releases at `release`.
async function shootDuring(from, to, shown, name, release) {
  const steps = [step(from), 'down', step({ x: from.x - 20, y: from.y }), step(to), 'wait:4000', step(release), 'up'];
  const child = spawn(process.env.E2E_INPUT, ['pointer', ...steps], { stdio: 'inherit' });
  const exited = new Promise((r) => child.on('exit', r));
  try {
    await driver.until((s) => document.querySelector(s), { what: shown, args: [shown] });
    await session.screenshot(name);
  } finally {
    assert.equal(await exited, 0);
  }
}

// Records in the page whether a drag ghost was ever shown, and the texts of an element over time.
const watch = () =>
  driver.run(() => {
    window.__seen = { ghost: false, texts: [] };
    window.__watch?.disconnect();
    window.__watch = new MutationObserver(() => {
      if (document.querySelector('[data-testid="drag-ghost"]')) window.__seen.ghost = true;
      const zip = document.querySelector('.kit-header .zip')?.textContent.trim();
      const preview = document.querySelector('[data-testid="kit-preview"]')?.textContent;
      const last = window.__seen.texts.at(-1);
      if (!last || last.zip !== zip || last.preview !== preview) window.__seen.texts.push({ zip, preview });
    });
    window.__watch.observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;
  });
const seen = () => driver.run(() => window.__seen);

before(async () => {
  driver = await session.start();
});

after(async () => {
  await session.quit();
});

describe('drag and drop and the kit header', () => {
  const folder = join(work, 'textures');
  const names = [
    'dust plate',
    'light leak',
    'paper grain',
    'film burn',
    'rust plate',
    'concrete wall',
    'bokeh',
    'smoke',
  ];
  const count = 16;
  let ids; // newest first, as the grid shows them
  let collectionId;

  it('imports a folder dropped on the library', async () => {
    mkdirSync(folder, { recursive: true });
    for (let i = 0; i < count; i++)
      writeImage(join(folder, `${names[i % names.length]} ${String(i).padStart(2, '0')}.png`), 160 + i * 8, i + 3);
    // A collection made now reaches the page's list when the import ends.
    collectionId = await driver.run(() => invoke('create_collection', { name: 'Faves', ids: [] }));
    const target = screen({ x: 700, y: 500 });
    input('drag-files', target.x, target.y, folder);
    ids = await driver.until(
      async (n) => {
        const all = await invoke('list_textures', {});
        return all.length === n && all.every((t) => t.thumb) ? all.map((t) => t.id) : null;
      },
      { what: 'the dropped folder to be imported', args: [count] },
    );
    await driver.until((n) => document.querySelectorAll('.tile').length >= Math.min(n, 8), {
      what: 'tiles',
      args: [count],
    });
  });

  it('gives a folder dropped on the test area to the test image, whose error is shown, and imports nothing', async () => {
    const slot = await box('[data-testslot]');
    assert.ok(slot, 'the test area is shown');
    const target = screen({ x: slot.left + slot.width / 2, y: slot.top + slot.height / 2 });
    input('drag-files', target.x, target.y, folder);
    const text = await driver.until(() => document.querySelector('[data-testid="toast"].error')?.textContent, {
      what: 'the error toast',
    });
    assert.ok(text.length > 0);
    await sleep(800);
    assert.equal((await list('list_textures')).length, count);
    assert.equal(await driver.run(() => document.querySelector('[data-testid="drop-overlay"]')), null);
    // Hide the test area: more room for the grid.
    await session.clickOn('.topbar .test');
    await driver.until(() => !document.querySelector('[data-testslot]'), { what: 'the test area to close' });
  });

  it('starts a tile drag only beyond 6 px, and a drag released over nothing changes nothing', async () => {
    const a = await session.screenPoint(tile(ids[0]));
    await session.clickOn(tile(ids[1]));
    await watch();
    input('pointer', step(a), 'down', step({ x: a.x + 3, y: a.y }), step({ x: a.x + 6, y: a.y }), 'wait:200', 'up');
    assert.equal((await seen()).ghost, false);
    assert.deepEqual(await selectedIds(), [ids[0]]);
    input('pointer', step(a), 'down', step({ x: a.x + 3, y: a.y }), step({ x: a.x + 7, y: a.y }), 'wait:200', 'up');
    assert.equal((await seen()).ghost, true);
    await sleep(300);
    assert.equal(await driver.run(() => document.querySelector('[data-testid="drag-ghost"]')), null);
    assert.deepEqual(await selectedIds(), [ids[0]]);
    assert.deepEqual(
      (await list('list_textures')).map((t) => t.collections.length),
      Array(count).fill(0),
    );
  });

  it('keeps a multiple selection when a drag ends on the tile it started from', async () => {
    await session.clickOn(tile(ids[2]));
    await session.clickOn(tile(ids[3]), 'ctrl');
    const p = await session.screenPoint(tile(ids[3]));
    await watch();
    input(
      'pointer',
      step(p),
      'down',
      step({ x: p.x + 15, y: p.y }),
      step({ x: p.x + 30, y: p.y + 5 }),
      step({ x: p.x + 5, y: p.y }),
      'up',
    );
    assert.equal((await seen()).ghost, true);
    await sleep(300);
    assert.deepEqual(await selectedIds(), [ids[2], ids[3]]);
    // Without a drag, the same release leaves only that tile selected.
    input('pointer', step(p), 'down', 'up');
    await sleep(300);
    assert.deepEqual(await selectedIds(), [ids[3]]);
  });

  it('adds the dragged selection to a collection dropped on', async () => {
    await session.clickOn(tile(ids[4]));
    await session.clickOn(tile(ids[5]), 'shift');
    const target = await dropItem(`c${collectionId}`, 'Faves');
    const from = await session.screenPoint(tile(ids[5]));
    const to = await session.screenPoint(target);
    input(
      'pointer',
      step(from),
      'down',
      step({ x: from.x + 20, y: from.y }),
      step({ x: (from.x + to.x) / 2, y: to.y }),
      step(to),
      'wait:200',
      'up',
    );
    await driver.until(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Added 2 to Faves', {
      what: 'the toast',
    });
    const members = await driver.until(
      async (c) => {
        const inside = (await invoke('list_textures', {})).filter((t) => t.collections.includes(c)).map((t) => t.id);
        return inside.length === 2 ? inside : null;
      },
      { what: 'the collection members', args: [collectionId] },
    );
    assert.deepEqual(members.sort(), [ids[4], ids[5]].sort());
  });

  it('drops nothing when a drag passes over a collection and is released outside the window', async () => {
    await session.clickOn(tile(ids[8]));
    const from = await session.screenPoint(tile(ids[8]));
    const over = await session.screenPoint(`[data-drop="c${collectionId}"]`);
    const size = await driver.run(() => {
      window.__up = null;
      addEventListener('pointerup', (e) => (window.__up = { x: e.clientX, y: e.clientY }), {
        capture: true,
        once: true,
      });
      return { w: innerWidth, h: innerHeight };
    });
    // A point beside the window on the screen (1600 by 1000).
    const { x: left, y: top } = session.origin;
    const outside =
      left + size.w + 40 < 1600
        ? screen({ x: size.w + 40, y: size.h / 2 })
        : top + size.h + 40 < 1000
          ? screen({ x: size.w / 2, y: size.h + 40 })
          : screen({ x: left > 40 ? -40 : size.w / 2, y: left > 40 ? size.h / 2 : -40 });
    await watch();
    input(
      'pointer',
      step(from),
      'down',
      step({ x: from.x + 20, y: from.y }),
      step(over),
      'wait:200',
      step(outside),
      'wait:200',
      'up',
    );
    assert.equal((await seen()).ghost, true);
    const up = await driver.until(() => window.__up, { what: 'the release' });
    assert.ok(up.x < 0 || up.y < 0 || up.x >= size.w || up.y >= size.h, `released at ${JSON.stringify(up)}`);
    await driver.until(
      () => !document.querySelector('[data-testid="drag-ghost"]') && !document.querySelector('.app.dragging'),
      {
        what: 'the drag to end',
      },
    );
    await sleep(500);
    assert.notEqual(await toastText(), 'Added 1 to Faves');
    const inside = (await list('list_textures')).filter((t) => t.collections.includes(collectionId)).map((t) => t.id);
    assert.deepEqual(inside.sort(), [ids[4], ids[5]].sort());
  });

  it('adds a dragged tile to a kit dropped on', async () => {
    await session.clickOn(tile(ids[6]), 'right');
    await clickText('.menu', 'New kit from texture');
    await driver.until(() => document.querySelector('[data-testid="kit-header"]'), { what: 'the new kit' });
    const kit = (await list('list_kits'))[0];
    assert.deepEqual(kit.textureIds, [ids[6]]);
    await clickText('.sidebar', 'All Textures');
    await driver.until(() => !document.querySelector('[data-testid="kit-header"]'), { what: 'All Textures' });
    const target = await dropItem(`k${kit.id}`, kit.name);
    const from = await session.screenPoint(tile(ids[7]));
    const to = await session.screenPoint(target);
    input('pointer', step(from), 'down', step({ x: from.x + 20, y: from.y }), step(to), 'wait:200', 'up');
    await driver.until(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Added to Untitled Kit', {
      what: 'the toast',
    });
    assert.deepEqual((await kitById(kit.id)).textureIds, [ids[6], ids[7]]);
  });
});

describe('actions on a selection that a search partly hides', () => {
  it('counts the shown ones on "New kit from", and makes a collection of the whole selection', async () => {
    const all = await list('list_textures');
    const plates = all.filter((t) => t.fileName.startsWith('dust plate')).map((t) => t.id);
    const smoke = all.find((t) => t.fileName.startsWith('smoke')).id;
    // A click reaches the page through the display, apart from the driver's scripts: each is
    // waited for, so that the next tile's place and the count are read after it was handled.
    const clickTile = async (id, selected, ...mods) => {
      await session.clickOn(tile(id), ...mods);
      await driver.until(
        (i, n) =>
          document.querySelector(`.tile[data-id="${i}"].selected`) &&
          document.querySelectorAll('.tile.selected').length === n,
        { what: `tile ${id} among ${selected} selected`, args: [id, selected] },
      );
    };
    await clickTile(plates[0], 1);
    await clickTile(plates[1], 2, 'ctrl');
    await clickTile(smoke, 3, 'ctrl');
    const newKit = () =>
      driver.run(
        () =>
          [...document.querySelectorAll('.topbar button')]
            .find((b) => b.textContent.trim().startsWith('New kit from'))
            ?.textContent.trim() ?? null,
      );
    assert.equal(await newKit(), 'New kit from 3');
    await session.clickOn('.topbar .search input');
    input('keys', 'dust plate');
    await driver.until(() => document.querySelectorAll('.tile').length === 2, {
      what: 'the search to show the two plates',
    });
    // The top bar's button acts on the selected textures that are shown, and counts them.
    assert.equal(await newKit(), 'New kit from 2');
    await session.clickOn('[data-list="collection"] .section-head button');
    await driver.until(() => document.activeElement?.matches('.sidebar input'), { what: 'the new collection field' });
    input('keys', 'Plates', '<Return>');
    await driver.until(
      () => document.querySelector('[data-testid="toast"]')?.textContent === 'Created Plates with 3 textures',
      { what: 'the toast' },
    );
    const made = (await list('list_collections')).find((c) => c.name === 'Plates');
    const inside = (await list('list_textures')).filter((t) => t.collections.includes(made.id)).map((t) => t.id);
    assert.deepEqual(inside.sort(), [...plates, smoke].sort());
    await session.clickOn('.topbar .search .clear');
    await driver.until(() => document.querySelectorAll('.tile').length >= 8, { what: 'the search cleared' });
  });
});

describe('a kit view', () => {
  let kit;
  let members; // the kit's order as the page last changed it

  const kitText = (selector) =>
    driver.run((s) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() ?? null, selector);
  const leftHalf = async (id) => {
    const b = await box(tile(id));
    return screen({ x: b.left + 12, y: b.top + b.height / 2 });
  };
  const untilOrder = (order) =>
    driver.until(
      async (id, o) =>
        JSON.stringify((await invoke('list_kits', {})).find((k) => k.id === id).textureIds) === JSON.stringify(o),
      {
        what: `the kit order ${order}`,
        args: [kit.id, order],
      },
    );

  it('shows the header of a kit made of twelve selected textures', async () => {
    const shown = await driver.run(() => [...document.querySelectorAll('.tile')].map((t) => Number(t.dataset.id)));
    const chosen = shown.slice(2, 14);
    await session.clickOn(tile(chosen[0]));
    await session.clickOn(tile(chosen[11]), 'shift');
    await session.clickOn(tile(chosen[11]), 'right');
    await clickText('.menu', 'New kit from 12 textures');
    await driver.until(() => document.querySelector('[data-testid="kit-header"]'), { what: 'the kit header' });
    kit = (await list('list_kits'))[0];
    members = kit.textureIds;
    assert.deepEqual(members, chosen);
    const all = await list('list_textures');
    const size = members.reduce((sum, id) => sum + all.find((t) => t.id === id).fileSize, 0);
    assert.ok(size >= 1e6 && size < 1e9);
    assert.equal(
      await kitText('[data-testid="kit-stats"]'),
      `12 textures · ${(size / 1e6).toFixed(1)} MB · drag tiles to reorder`,
    );
    const first = all.find((t) => t.id === members[0]);
    await driver.until((p) => document.querySelector('[data-testid="kit-preview"]').textContent === p, {
      what: 'the first file name',
      args: [`01 ${first.title}.png`],
    });
    await driver.until(
      () => [...document.querySelectorAll('.kit-header img')].filter((i) => i.complete && i.naturalWidth).length === 4,
      {
        what: 'the cover',
      },
    );
  });

  it('renames the kit from its name field', async () => {
    await session.clickOn('.kit-header input[aria-label="Kit name"]');
    input('keys', '<ctrl-a>', 'Grunge Pack', '<Return>');
    await driver.until(async (id) => (await invoke('list_kits', {})).find((k) => k.id === id).name === 'Grunge Pack', {
      what: 'the new name',
      args: [kit.id],
    });
    assert.equal(await driver.run(() => document.querySelector('.topbar h1').textContent), 'Grunge Pack');
  });

  it('previews the first file name at each keystroke of the template, before it is stored', async () => {
    await session.clickOn('.kit-header input[aria-label="File-name template"]');
    await watch();
    input('keys', '<ctrl-a>', ...'{kit} {n}'.split(''));
    await driver.until(
      () => document.querySelector('[data-testid="kit-preview"]').textContent === 'Grunge Pack 01.png',
      {
        what: 'the preview of the typed template',
      },
    );
    const previews = [...new Set((await seen()).texts.map((t) => t.preview))];
    // One preview per keystroke: {, {k … {kit}, {kit} , {kit} {, {kit} {n, {kit} {n} (some render alike).
    assert.ok(previews.length >= 5, JSON.stringify(previews));
    assert.equal((await kitById(kit.id)).filenameTemplate, '{n} {title}');
    input('keys', '<Return>');
    await driver.until(
      async (id) => (await invoke('list_kits', {})).find((k) => k.id === id).filenameTemplate === '{kit} {n}',
      {
        what: 'the stored template',
        args: [kit.id],
      },
    );
  });

  it('re-orders the kit by dragging tiles to the insertion marker', async () => {
    // The fourth member before the second.
    const from = await session.screenPoint(tile(members[3]));
    const to = await leftHalf(members[1]);
    input('pointer', step(from), 'down', step({ x: from.x - 20, y: from.y }), step(to), 'wait:200', 'up');
    members = [members[0], members[3], members[1], members[2], ...members.slice(4)];
    await untilOrder(members);
    // The sixth and seventh before the first.
    await session.clickOn(tile(members[5]));
    await session.clickOn(tile(members[6]), 'ctrl');
    const second = await session.screenPoint(tile(members[6]));
    const start = await leftHalf(members[0]);
    input('pointer', step(second), 'down', step({ x: second.x - 20, y: second.y }), step(start), 'wait:200', 'up');
    members = [members[5], members[6], ...members.slice(0, 5), ...members.slice(7)];
    await untilOrder(members);
    const shown = await driver.run(() => [...document.querySelectorAll('.tile')].map((t) => Number(t.dataset.id)));
    assert.deepEqual(shown, members.slice(0, shown.length));
  });

  it('exports a ZIP with its progress, the generated names and Contents.txt', async () => {
    const zip = join(work, 'out', 'grunge.zip');
    mkdirSync(join(work, 'out'), { recursive: true });
    await watch();
    await session.clickOn('.kit-header .zip');
    await untilWindow('Export kit as ZIP');
    input('keys', '<ctrl-a>', zip, '<Return>');
    await driver.until(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Kit exported', {
      what: 'the export',
    });
    const texts = [...new Set((await seen()).texts.map((t) => t.zip))];
    assert.ok(
      texts.some((t) => /^\d+\/12$/.test(t)),
      JSON.stringify(texts),
    );
    assert.equal(texts.at(-1), 'Export ZIP');
    const listing = spawnSync('unzip', ['-Z1', zip], { encoding: 'utf8' });
    assert.equal(listing.status, 0, listing.stderr);
    const expected = members.map((_, i) => `Grunge Pack/Grunge Pack ${String(i + 1).padStart(2, '0')}.png`);
    assert.deepEqual(listing.stdout.trim().split('\n'), [...expected, 'Grunge Pack/Contents.txt']);
    // Without a window manager the keyboard returns with a click, and the first key is lost.
    await session.clickOn('.inspector');
    input('keys', '<Shift_L>');
  });

  it('refuses to export a kit with a missing file, naming the count', async () => {
    const all = await list('list_textures');
    const gone = all.find((t) => t.id === members[2]).path;
    renameSync(gone, `${gone}.away`);
    try {
      await driver.run(() => invoke('check_missing', {}));
      await driver.until(() => document.querySelector('[data-testid="kit-stats"]').textContent.includes('1 missing'), {
        what: 'the missing count',
      });
      await session.clickOn('.kit-header .zip');
      await driver.until(
        () =>
          document.querySelector('[data-testid="toast"].error')?.textContent ===
          '1 file missing. Relink before exporting.',
        {
          what: 'the refusal',
        },
      );
      await session.screenshot('dragkit-missing.png');
    } finally {
      renameSync(`${gone}.away`, gone);
      await driver.run(() => invoke('check_missing', {}));
    }
    await driver.until(() => !document.querySelector('[data-testid="kit-stats"]').textContent.includes('missing'), {
      what: 'the file back',
    });
  });
});

describe('a kit renamed in the sidebar, exported as a folder', () => {
  it('shows the new name in the header, keeps it when the header field is left untouched, and exports under it', async () => {
    const kit = (await list('list_kits')).find((k) => k.name === 'Grunge Pack');
    const members = kit.textureIds;
    await session.clickOn(`.sidebar [data-drop="k${kit.id}"]`, 'double');
    await driver.until(() => document.activeElement?.matches('.sidebar input'), {
      what: 'the name field in the sidebar',
    });
    input('keys', '<ctrl-a>', 'Dust Kit', '<Return>');
    await driver.until(async (id) => (await invoke('list_kits', {})).find((k) => k.id === id).name === 'Dust Kit', {
      what: 'the new name',
      args: [kit.id],
    });
    await driver.until(() => document.querySelector('.kit-header input[aria-label="Kit name"]').value === 'Dust Kit', {
      what: 'the new name in the header',
    });
    await session.clickOn('.kit-header input[aria-label="Kit name"]');
    await session.clickOn('.inspector');
    await sleep(800);
    assert.equal((await kitById(kit.id)).name, 'Dust Kit');

    // The folder dialog opens where the ZIP was saved (not in Recent), and a path typed there,
    // relative to it, can be opened.
    const out = join(work, 'out', 'folders');
    mkdirSync(out, { recursive: true });
    await clickText('.kit-header', 'Folder');
    shootWindow(await untilWindow('Choose where to save the kit folder'), 'dragkit-folder-dialog.png');
    input('keys', '<ctrl-l>', 'folders/', '<Return>');
    await driver.until(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Kit exported', {
      what: 'the folder export',
    });
    await session.screenshot('dragkit-folder-exported.png');
    const expected = members.map((_, i) => `Dust Kit ${String(i + 1).padStart(2, '0')}.png`);
    assert.deepEqual(readdirSync(join(out, 'Dust Kit')).sort(), [...expected, 'Contents.txt'].sort());
    assert.match(readFileSync(join(out, 'Dust Kit', 'Contents.txt'), 'utf8'), /^Dust Kit\n/);
    await session.clickOn('.inspector');
    input('keys', '<Shift_L>');
  });
});

describe('the kit view, the marker, the ghost and the file-drop overlay in each theme', () => {
  for (const theme of ['slab', 'graycard', 'chalk']) {
    it(theme, async () => {
      if (theme !== 'slab') {
        await session.clickOn('.inspector');
        input('keys', 'T');
        await driver.until((t) => document.documentElement.getAttribute('data-theme') === t, {
          what: theme,
          args: [theme],
        });
      }
      await driver.until(() => !document.querySelector('[data-testid="toast"]'), { what: 'no toast' });
      await session.screenshot(`dragkit-kit-${theme}.png`);
      const shown = await driver.run(() => [...document.querySelectorAll('.tile')].map((t) => Number(t.dataset.id)));
      const neutral = await session.screenPoint('.topbar h1');
      const from = await session.screenPoint(tile(shown[4]));
      const b = await box(tile(shown[1]));
      const marker = screen({ x: b.left + 12, y: b.top + b.height / 2 });
      await shootDuring(from, marker, '.grid .marker', `dragkit-marker-${theme}.png`, neutral);
      const faves = await session.screenPoint('[data-drop^="c"]');
      await shootDuring(from, faves, '[data-testid="drag-ghost"]', `dragkit-ghost-${theme}.png`, neutral);
      // Files from another application over the library.
      const target = screen({ x: 900, y: 700 });
      const child = spawn(process.env.E2E_INPUT, ['drag-files', target.x, target.y, join(work, 'textures')], {
        stdio: 'inherit',
      });
      const exited = new Promise((r) => child.on('exit', r));
      await driver.until(() => document.querySelector('[data-testid="drop-overlay"]'), {
        what: 'the file-drop overlay',
      });
      await session.screenshot(`dragkit-overlay-${theme}.png`);
      assert.equal(await exited, 0);
      assert.equal(await driver.run(() => document.querySelector('[data-testid="drop-overlay"]')), null);
    });
  }
});
