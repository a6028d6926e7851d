// Journeys through the library interface: the first start, an imported folder in the grid,
// selecting with the pointer and the keyboard, removing with the confirmation prompt, the
// themes across a restart, and a library of 100,000 textures scrolled to its end. The real
// executable under Xvfb, real pointer and keys through the input helper (run.sh provides the
// display and the session bus); this file keeps a data folder of its own.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  AppSession,
  hold,
  input,
  shootWindow,
  shot,
  sleep,
  untilNoWindow,
  untilWindow,
  writeImage,
} from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-library-'));
process.env.XDG_DATA_HOME = join(work, 'data');
const dataDir = join(process.env.XDG_DATA_HOME, 'com.solvane.desktop');

const session = new AppSession();
let driver;
const start = async (options) => (driver = await session.start(options));
const restart = async () => (driver = await session.restart());
const clickOn = (selector, ...mods) => session.clickOn(selector, ...mods);

const tile = (id) => `.tile[data-id="${id}"] .box`;
const selectedIds = () =>
  driver.run(() => [...document.querySelectorAll('.tile.selected')].map((t) => Number(t.dataset.id)));
const themeOf = () => driver.run(() => document.documentElement.getAttribute('data-theme'));

before(async () => {
  await start();
});

after(async () => {
  await session.quit();
});

describe('the library interface', () => {
  const folder = join(work, 'textures');
  const count = 30;
  let ids; // newest first, as the grid shows them

  it('starts on the empty library in the slab theme with a dark window', async () => {
    const page = await driver.run(() => ({
      theme: document.documentElement.getAttribute('data-theme'),
      empty: document.body.textContent.includes('Drop your'),
      title: document.querySelector('.topbar h1')?.textContent,
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.deepEqual(page, { theme: null, empty: true, title: 'All Textures', background: 'rgb(46, 46, 46)' });
    shot(await driver.screenshot(), 'library-empty.png');
  });

  it('shows an imported folder as tiles with thumbnails', async () => {
    mkdirSync(folder, { recursive: true });
    const names = [
      'dust scratches',
      'light leak',
      'paper grain',
      'film burn',
      'rust plate',
      'concrete wall',
      'bokeh',
      'smoke',
    ];
    for (let i = 0; i < count; i++)
      writeImage(join(folder, `${names[i % names.length]} ${String(i).padStart(2, '0')}.png`), 96 + i * 8, i + 1);
    ids = (await session.importFolder(folder, count)).map((t) => t.id);
    const tiles = await driver.until(
      () => {
        const imgs = [...document.querySelectorAll('.tile img')];
        return imgs.length >= 8 && imgs.slice(0, 4).every((i) => i.complete && i.naturalWidth > 0) ? imgs.length : null;
      },
      { what: 'thumbnails in the grid' },
    );
    // Only the rows near the view exist as tiles.
    assert.ok(tiles < count, `${tiles} tiles for ${count} textures`);
    const grid = await driver.run(() => {
      const shown = [...document.querySelectorAll('.tile')].map((t) => Number(t.dataset.id));
      return { first: shown.slice(0, 3), count: document.querySelector('[data-testid="count"]').textContent };
    });
    assert.deepEqual(grid, { first: ids.slice(0, 3), count: String(count) });
    // The test area stands open above the grid; hide it to see more tiles.
    await clickOn('.topbar .test');
    await driver.until(() => !document.querySelector('[data-testslot]'), { what: 'the test area to close' });
    shot(await driver.screenshot(), 'library-slab.png');
  });

  it('selects with a click, Ctrl-click, Shift-click, the arrow keys and Shift with the arrows', async () => {
    await clickOn(tile(ids[0]));
    assert.deepEqual(await selectedIds(), [ids[0]]);
    await clickOn(tile(ids[2]), 'ctrl');
    assert.deepEqual(await selectedIds(), [ids[0], ids[2]]);
    await clickOn(tile(ids[4]), 'shift');
    assert.deepEqual(await selectedIds(), [ids[2], ids[3], ids[4]]);
    // A plain click on a tile of a multiple selection leaves it alone selected.
    await clickOn(tile(ids[3]));
    assert.deepEqual(await selectedIds(), [ids[3]]);
    input('keys', '<Right>', '<Right>', '<Left>');
    assert.deepEqual(await selectedIds(), [ids[4]]);
    const columns = await driver.run(
      () => new Set([...document.querySelectorAll('.tile')].map((t) => t.style.left)).size,
    );
    input('keys', '<Down>');
    const focus = 4 + columns;
    assert.deepEqual(await selectedIds(), [ids[focus]]);
    // With Shift held the arrows extend the selection from there, and shrink it back past it.
    await driver.run(() => {
      window.__shift = false;
      addEventListener('keydown', (e) => e.key === 'Shift' && (window.__shift = true), true);
      return true;
    });
    const shift = hold('Shift_L', 5000);
    await driver.until(() => window.__shift, { what: 'Shift to be held' });
    input('keys', '<Right>', '<Right>');
    assert.deepEqual(await selectedIds(), ids.slice(focus, focus + 3));
    assert.equal(await driver.run(() => document.querySelector('.inspector .many')?.textContent), '3 textures');
    input('keys', '<Up>');
    assert.deepEqual(await selectedIds(), ids.slice(focus + 2 - columns, focus + 1));
    await shift;
  });

  it('opens the context menu with a right-click and the studio with a double-click', async () => {
    await clickOn(tile(ids[5]), 'right');
    const menu = await driver.until(() => document.querySelector('.menu')?.innerText, { what: 'the context menu' });
    assert.deepEqual(await selectedIds(), [ids[5]]);
    for (const entry of [
      'Test on image',
      'Add to collection',
      'New kit from texture',
      'Show in folder',
      'Remove from library',
    ])
      assert.ok(menu.includes(entry), menu);
    shot(await driver.screenshot(), 'library-menu.png');
    await clickOn('.inspector');
    await driver.until(() => !document.querySelector('.menu'), { what: 'the menu to close' });
    await clickOn(tile(ids[6]), 'double');
    await driver.until(() => document.querySelector('[data-testslot]'), { what: 'the test area' });
    assert.deepEqual(await selectedIds(), [ids[6]]);
    input('keys', '<ctrl-comma>');
    await driver.until(() => document.querySelector('[role="dialog"][aria-label="Settings"]'), {
      what: 'the settings',
    });
    shot(await driver.screenshot(), 'library-settings.png');
    input('keys', '<Escape>');
    await driver.until(() => !document.querySelector('[role="dialog"]'), { what: 'the settings to close' });
  });

  it('selects everything with Ctrl+A', async () => {
    input('keys', '<ctrl-a>');
    const many = await driver.until(() => document.querySelector('.inspector .many')?.textContent, {
      what: 'the multiple selection',
    });
    assert.equal(many, `${count} textures`);
    const rendered = await driver.run(() => document.querySelectorAll('.tile').length);
    assert.equal((await selectedIds()).length, rendered);
    shot(await driver.screenshot(), 'library-all-selected.png');
  });

  it('removes the selection after the native confirmation "Remove from library": a held key asks once, Cancel keeps it, OK removes it', async () => {
    await clickOn(tile(ids[1]));
    await clickOn(tile(ids[2]), 'shift');
    assert.deepEqual(await selectedIds(), [ids[1], ids[2]]);
    // Backspace held past the key repeat: one prompt, answered by one Escape.
    await hold('BackSpace', 1500);
    shootWindow(await untilWindow('Remove from library'), 'library-remove-dialog.png');
    input('keys', '<Escape>');
    await untilNoWindow('Remove from library');
    await sleep(500);
    assert.equal((await driver.run(() => invoke('list_textures', {}))).length, count);
    assert.deepEqual(await selectedIds(), [ids[1], ids[2]]);
    // No second prompt holds the window: it takes clicks again.
    await clickOn(tile(ids[5]));
    assert.deepEqual(await selectedIds(), [ids[5]]);
    await clickOn(tile(ids[1]));
    await clickOn(tile(ids[2]), 'shift');
    // Without a window manager the keyboard focus returns to the window with a click, and the
    // first key after the dialog is lost (a lone Shift here).
    input('keys', '<Shift_L>', '<BackSpace>');
    await untilWindow('Remove from library');
    input('keys', '<Return>');
    const left = await driver.until(
      async (n) => {
        const list = await invoke('list_textures', {});
        return list.length === n - 2 && document.querySelectorAll(`.tile.selected`).length === 0
          ? list.map((t) => t.id)
          : null;
      },
      { what: 'the two textures to be removed', args: [count] },
    );
    assert.deepEqual(
      left,
      ids.filter((id) => id !== ids[1] && id !== ids[2]),
    );
    const shown = await driver.run(() =>
      [...document.querySelectorAll('.tile')].slice(0, 2).map((t) => Number(t.dataset.id)),
    );
    assert.deepEqual(shown, [ids[0], ids[3]]);
    ids = left;
  });

  it('cycles the themes with Shift+T and applies the stored one after a restart', async () => {
    await clickOn('.inspector');
    input('keys', 'T');
    await driver.until(() => document.documentElement.getAttribute('data-theme') === 'graycard', { what: 'graycard' });
    assert.equal(
      await driver.run(() => document.querySelector('[data-testid="toast"]')?.textContent),
      'Theme: Gray Card',
    );
    shot(await driver.screenshot(), 'library-graycard.png');
    input('keys', 'T');
    await driver.until(() => document.documentElement.getAttribute('data-theme') === 'chalk', { what: 'chalk' });
    await clickOn(tile(ids[0]));
    shot(await driver.screenshot(), 'library-chalk.png');
    await restart();
    assert.equal(await themeOf(), 'chalk');
    input('keys', 'T');
    await driver.until(() => !document.documentElement.hasAttribute('data-theme'), { what: 'slab again' });
    const settings = await driver.run(() => invoke('get_settings', {}));
    assert.equal(settings.theme, 'slab');
  });
});

describe('a library of 100,000 textures', () => {
  const total = 100_000;

  before(async () => {
    // Rows written straight into the library while the application is closed: every texture
    // points at one existing image and thumbnail, and is analysed already.
    const list = await driver.run(() => invoke('list_textures', {}));
    const thumb = list[0].thumb;
    const file = list[0].path;
    await session.quit();
    const cached = join(dataDir, 'cache', 'thumbs', 'shared.jpg');
    copyFileSync(thumb, cached);
    const sql = `
      DELETE FROM textures;
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${total})
      INSERT INTO textures (id, path, hash, title, file_name, format, width, height, has_alpha, file_size,
                            imported_at, analysis_state, category, thumb, preview, rating, notes, missing)
      SELECT i, '${file}', printf('%064d', i), 'Texture ' || i, 'texture ' || i || '.png', 'PNG', 1024, 1024, 0,
             1000 + i, 1700000000 + i, 'done', 'Paper', '${cached}', NULL, 0, '', 0 FROM n;
      INSERT OR REPLACE INTO settings (key, value) VALUES ('gridSize', '260'), ('testOpen', '0');`;
    const run = spawnSync('sqlite3', [join(dataDir, 'library.sqlite')], { input: sql, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    await start({ timeout: 120000 });
    await driver.request('POST', `${driver.session}/window/rect`, { width: 1080, height: 680 });
  });

  it('scrolls to the last texture in one column of a minimum-size window', async () => {
    // One column of tiles once the grid has taken the small window's width.
    await driver.until(
      () => {
        const g = document.querySelector('.grid');
        const lefts = new Set([...document.querySelectorAll('.tile')].map((t) => t.style.left));
        return g && g.clientWidth < 560 && lefts.size === 1;
      },
      { what: 'one column in the small window' },
    );
    const end = await driver.run(async () => {
      const g = document.querySelector('.grid');
      g.scrollTop = g.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const box = g.getBoundingClientRect();
      const last = document.querySelector('.tile[data-id="1"]');
      const r = last?.getBoundingClientRect();
      const visible = r && {
        x: r.left,
        y: Math.max(r.top, box.top),
        width: r.width,
        height: r.bottom - Math.max(r.top, box.top),
      };
      return {
        visible,
        scrollHeight: g.scrollHeight,
        tiles: document.querySelectorAll('.tile').length,
        // Its end is in view: at the minimum size a one-column tile may be taller than the
        // grid below the top bar's wrapped second row.
        lastInView: !!r && r.bottom > box.top && r.bottom <= box.bottom,
      };
    });
    assert.ok(end.scrollHeight < 33_554_428, `scroll height ${end.scrollHeight}`);
    assert.ok(end.tiles < 20, `${end.tiles} tiles`);
    assert.equal(end.lastInView, true, JSON.stringify(end));
    const png = await driver.screenshot();
    shot(png, 'library-100k-end.png');
    // The tile is painted, not only laid out: its part in view is not one flat colour.
    const v = end.visible;
    const crop = `${Math.floor(v.width) - 8}x${Math.floor(v.height) - 8}+${Math.ceil(v.x) + 4}+${Math.ceil(v.y) + 4}`;
    const spread = spawnSync('convert', ['png:-', '-crop', crop, '-format', '%[fx:standard_deviation]', 'info:'], {
      input: png,
      encoding: 'utf8',
    });
    assert.equal(spread.status, 0, spread.stderr);
    assert.ok(Number(spread.stdout) > 0.05, `the last tile looks blank (${crop}: ${spread.stdout})`);
  });
});
