// Journeys through the sidebar and the top bar: views, categories and collections with their
// counts while a search narrows the grid; naming, renaming and deleting a collection (through
// the native confirmation); kits from the selection, duplicated and deleted; the search
// grammar with the chips, Reset and "No matches."; a chip's list; sorting; the thumbnail size;
// adding to a collection from the grid's menu; window-drag regions; and the bars in the three
// themes. The real executable, real pointer and keys (run.sh provides display, bus and data).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, renameSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, input, shootWindow, shot, sleep, untilNoWindow, untilWindow, writeImage } from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-sidebar-'));
const folder = join(work, 'textures');

// File names give categories and tags; sizes give resolution classes (3840: 4K, 1300: HD).
const files = [
  ['paper grain 01.png', 3840],
  ['paper grain 02.png', 96],
  ['dust scratches 03.png', 3840],
  ['dust specks 04.png', 1300],
  ['paper kraft 05.png', 96],
  ['rust plate 06.png', 96],
  ['smoke haze 07.png', 96],
  ['untitled 08.png', 96],
  ['scan 09.png', 96],
  ['bokeh grain 10.png', 96],
];
const total = files.length;

const session = new AppSession();
let driver;
const clickOn = (selector, ...mods) => session.clickOn(selector, ...mods);

// Clicks the first element matching `selector` whose text is `text`.
async function clickText(selector, text, ...mods) {
  const found = await driver.run(
    (s, t) => {
      document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
      const el = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t);
      el?.setAttribute('data-e2e-target', '');
      return !!el;
    },
    selector,
    text,
  );
  assert.ok(found, `no ${selector} reading ${text}`);
  await clickOn('[data-e2e-target]', ...mods);
}

// The rows of a sidebar section: name, count and whether it is the current view.
const rows = (list) =>
  driver.run(
    (l) =>
      [...document.querySelectorAll(`[data-list="${l}"] .row`)].map((r) => ({
        name: r.querySelector('.name').textContent,
        count: r.querySelector('.count')?.textContent ?? null,
        active: r.classList.contains('active'),
      })),
    list,
  );
const page = () =>
  driver.run(() => ({
    title: document.querySelector('.topbar h1').textContent,
    count: document.querySelector('[data-testid="count"]').textContent,
  }));
const untilPage = (want) =>
  driver.until(
    (w) => {
      const p = {
        title: document.querySelector('.topbar h1').textContent,
        count: document.querySelector('[data-testid="count"]').textContent,
      };
      return p.title === w.title && p.count === w.count;
    },
    { what: `the page to read ${JSON.stringify(want)}`, args: [want], timeout: 10000 },
  );
const toast = (text) =>
  driver.until((t) => document.querySelector('[data-testid="toast"]')?.textContent === t, {
    what: `the toast "${text}"`,
    args: [text],
    timeout: 10000,
  });
const tile = (id) => `.tile[data-id="${id}"] .box`;
const selectedIds = () =>
  driver.run(() => [...document.querySelectorAll('.tile.selected')].map((t) => Number(t.dataset.id)));
const shownTitles = () =>
  driver.run(() =>
    [...document.querySelectorAll('.tile')]
      .sort(
        (a, b) =>
          parseFloat(a.style.top) - parseFloat(b.style.top) || parseFloat(a.style.left) - parseFloat(b.style.left),
      )
      .map((t) => t.querySelector('.title').textContent),
  );
// A press on an empty corner of the library area, so keys go to the page.
async function clickInert() {
  const r = await driver.run(() => {
    const b = document.querySelector('.library').getBoundingClientRect();
    return { x: b.right - 20, y: b.bottom - 20 };
  });
  input('click', Math.round(session.origin.x + r.x), Math.round(session.origin.y + r.y));
}
// After a native dialog closes the first key is lost without a window manager.
async function afterDialog() {
  await clickInert();
  input('keys', '<Shift_L>');
}
async function typeSearch(text) {
  await clickOn('#search');
  input('keys', '<ctrl-a>', '<BackSpace>', ...(text ? [text] : []));
}

let byName; // texture id by file name

before(async () => {
  mkdirSync(folder, { recursive: true });
  files.forEach(([name, size], i) => writeImage(join(folder, name), size, i + 1));
  driver = await session.start();
  // The first start: the empty sections' hints and the first-run card.
  const empty = await driver.run(() => [...document.querySelectorAll('.sidebar .hint')].map((h) => h.textContent));
  assert.deepEqual(empty, [
    'Categories fill in from your file names as you import.',
    'Group textures without copying files. Drag them here.',
    'Select textures, then press + to make a kit you can export.',
  ]);
  await session.screenshot('sidebar-empty-library.png');
  const list = await session.importFolder(folder, total, 120000);
  byName = Object.fromEntries(list.map((t) => [t.fileName, t.id]));
  // The test area closed, so the grid shows every tile.
  await clickOn('.topbar .test');
  await driver.until(() => !document.querySelector('[data-testslot]'), { what: 'the test area to close' });
});

after(async () => {
  await session.quit();
});

describe('the sidebar', () => {
  it('lists the views and the categories in use with their counts', async () => {
    await driver.until(() => document.querySelectorAll('[data-list="categories"] .row').length === 5, {
      what: 'the categories',
    });
    assert.deepEqual(await rows('views'), [
      { name: 'All Textures', count: String(total), active: true },
      { name: 'Recently Added', count: String(total), active: false },
      { name: 'Starred', count: null, active: false },
      { name: 'Uncategorized', count: '2', active: false },
    ]);
    const categories = await rows('categories');
    // "paper grain" is Grain: the first category of the table that a word names.
    assert.deepEqual(categories.slice(0, 2), [
      { name: 'Grain', count: '3', active: false },
      { name: 'Dust & Scratches', count: '2', active: false },
    ]);
    assert.deepEqual(
      categories
        .slice(2)
        .map((c) => c.name)
        .sort(),
      ['Paper', 'Rust', 'Smoke'],
    );
    // "All" adds the rest of the table without counts; "Less" goes back.
    await clickText('[data-list="categories"] .add', 'All');
    const all = await rows('categories');
    assert.equal(all.length, 26);
    assert.deepEqual(all[5], { name: 'Light Leak', count: null, active: false });
    await clickText('[data-list="categories"] .add', 'Less');
    assert.equal((await rows('categories')).length, 5);
  });

  it('keeps the search across views while the sidebar counts stay whole', async () => {
    await typeSearch('paper');
    await untilPage({ title: 'All Textures', count: `3/${total}` });
    await clickText('[data-list="views"] .row .name', 'Uncategorized');
    await untilPage({ title: 'Uncategorized', count: '0/2' });
    assert.equal(await driver.run(() => document.querySelector('.library .display')?.textContent), 'No matches.');
    await clickText('[data-list="categories"] .row .name', 'Grain');
    await untilPage({ title: 'Grain', count: '2/3' });
    assert.deepEqual((await rows('categories'))[0], { name: 'Grain', count: '3', active: true });
    assert.equal((await rows('views'))[0].count, String(total));
    // Escape in the search box empties it.
    await clickOn('#search');
    input('keys', '<Escape>');
    await untilPage({ title: 'Grain', count: '3' });
    await clickText('[data-list="views"] .row .name', 'All Textures');
    await untilPage({ title: 'All Textures', count: String(total) });
  });

  it('shows Missing Files in the danger colour only while a file is missing', async () => {
    const path = join(folder, 'scan 09.png');
    renameSync(path, path + '.away');
    await driver.run(() => invoke('check_missing', {}));
    await driver.until(
      () =>
        [...document.querySelectorAll('[data-list="views"] .row')].some((r) => r.textContent.includes('Missing Files')),
      { what: 'Missing Files', timeout: 10000 },
    );
    const row = (await rows('views'))[4];
    assert.deepEqual(row, { name: 'Missing Files', count: '1', active: false });
    const colours = await driver.run(() => {
      const name = [...document.querySelectorAll('[data-list="views"] .row .name')].at(-1);
      return [
        getComputedStyle(name).color,
        getComputedStyle(document.documentElement).getPropertyValue('--danger').trim(),
      ];
    });
    assert.deepEqual(colours, ['rgb(255, 90, 69)', '#ff5a45']);
    await session.screenshot('sidebar-missing.png');
    renameSync(path + '.away', path);
    await driver.run(() => invoke('check_missing', {}));
    await driver.until(() => document.querySelectorAll('[data-list="views"] .row').length === 4, {
      what: 'Missing Files to go',
      timeout: 10000,
    });
  });

  let faves; // the collection's id

  it('names a collection of the selection: Escape cancels, Enter creates it once', async () => {
    const a = byName['paper grain 02.png'];
    const b = byName['rust plate 06.png'];
    await clickOn(tile(a));
    await clickOn(tile(b), 'ctrl');
    assert.deepEqual((await selectedIds()).sort(), [a, b].sort());
    await clickOn('[data-list="collection"] .add');
    const field = await driver.until(
      () => {
        const f = document.querySelector('[data-list="collection"] input');
        return f && document.activeElement === f
          ? { placeholder: f.placeholder, hint: !!document.querySelector('[data-list="collection"] .hint') }
          : null;
      },
      { what: 'the focused name field', timeout: 10000 },
    );
    assert.deepEqual(field, { placeholder: 'Collection name', hint: false });
    // Escape removes the field and stays there: the selection is not cleared by the page.
    input('keys', 'Nope', '<Escape>');
    await driver.until(() => !document.querySelector('[data-list="collection"] input'), { what: 'the field to go' });
    assert.equal((await selectedIds()).length, 2);
    assert.deepEqual(await driver.run(() => invoke('list_collections', {})), []);

    await clickOn('[data-list="collection"] .add');
    await driver.until(() => document.activeElement?.matches('[data-list="collection"] input'), { what: 'the field' });
    // Typed letters stay in the field: "t" and "s" would toggle the test area or star.
    input('keys', 'Faves st', '<BackSpace>', '<BackSpace>', '<BackSpace>', '<Return>');
    await toast('Created Faves with 2 textures');
    const list = await driver.run(() => invoke('list_collections', {}));
    assert.equal(list.length, 1);
    faves = list[0].id;
    assert.deepEqual(await rows('collection'), [{ name: 'Faves', count: '2', active: false }]);
    assert.equal(
      await driver.run((id) => document.querySelector(`[data-drop="c${id}"] .name`)?.textContent, faves),
      'Faves',
    );
    assert.equal(await driver.run(() => document.querySelector('.tile.starred')), null);
  });

  it('renames a collection by double-click and by its menu', async () => {
    await clickOn(`[data-drop="c${faves}"]`, 'double');
    const selected = await driver.until(
      () => {
        const f = document.querySelector('[data-list="collection"] input');
        return f && document.activeElement === f ? f.value.slice(f.selectionStart, f.selectionEnd) : null;
      },
      { what: 'the rename field', timeout: 10000 },
    );
    assert.equal(selected, 'Faves');
    input('keys', 'Best', '<Return>');
    await driver.until(() => document.querySelector('[data-list="collection"] .row .name')?.textContent === 'Best', {
      what: 'the new name',
    });
    await untilPage({ title: 'Best', count: '2' });

    await clickOn(`[data-drop="c${faves}"]`, 'right');
    const menu = await driver.until(() => document.querySelector('.menu')?.innerText, { what: 'the item menu' });
    assert.deepEqual(menu.split('\n').filter(Boolean), ['Rename', 'Delete']);
    await session.screenshot('sidebar-item-menu.png');
    await clickText('.menu .menu-item', 'Rename');
    await driver.until(() => document.activeElement?.matches('[data-list="collection"] input'), {
      what: 'the rename field',
    });
    // Escape keeps the old name; a blank name changes nothing.
    input('keys', 'Other', '<Escape>');
    await driver.until(() => document.querySelector('[data-list="collection"] .row .name')?.textContent === 'Best', {
      what: 'the name kept',
    });
    await clickOn(`[data-drop="c${faves}"]`, 'double');
    await driver.until(() => document.activeElement?.matches('[data-list="collection"] input'), {
      what: 'the rename field',
    });
    input('keys', '<BackSpace>', '<Return>');
    await sleep(300);
    assert.deepEqual(
      (await driver.run(() => invoke('list_collections', {}))).map((c) => c.name),
      ['Best'],
    );
  });

  it('adds to a collection from the grid menu', async () => {
    await clickText('[data-list="views"] .row .name', 'All Textures');
    const c = byName['smoke haze 07.png'];
    await clickOn(tile(c), 'right');
    await clickText('.menu .menu-item', 'Add to collection ›');
    await clickText('.menu .menu-item', 'Best');
    await toast('Added 1 to Best');
    await driver.until(() => document.querySelector('[data-list="collection"] .count')?.textContent === '3', {
      what: 'the count 3',
    });
  });

  it('deletes a collection after the native question titled "Delete collection": Cancel keeps it, OK removes it', async () => {
    await clickOn(`[data-drop="c${faves}"]`);
    await untilPage({ title: 'Best', count: '3' });
    await clickOn(`[data-drop="c${faves}"]`, 'right');
    await clickText('.menu .menu-item', 'Delete');
    shootWindow(await untilWindow('Delete collection'), 'sidebar-delete-collection-dialog.png');
    input('keys', '<Escape>');
    await untilNoWindow('Delete collection');
    await sleep(500);
    assert.equal((await driver.run(() => invoke('list_collections', {}))).length, 1);
    await afterDialog();
    await clickOn(`[data-drop="c${faves}"]`, 'right');
    await clickText('.menu .menu-item', 'Delete');
    await untilWindow('Delete collection');
    input('keys', '<Return>');
    await driver.until(() => !document.querySelector('[data-list="collection"] .row'), {
      what: 'the collection to go',
      timeout: 10000,
    });
    await untilPage({ title: 'All Textures', count: String(total) });
    assert.deepEqual(await driver.run(() => invoke('list_collections', {})), []);
    await afterDialog();
  });

  it('makes a kit of the selection, duplicates it and deletes it', async () => {
    const picks = ['paper kraft 05.png', 'dust specks 04.png', 'untitled 08.png'].map((n) => byName[n]);
    await clickOn(tile(picks[0]));
    await clickOn(tile(picks[1]), 'ctrl');
    await clickOn(tile(picks[2]), 'ctrl');
    assert.equal(
      await driver.run(() => document.querySelector('.topbar .second .btn.sm')?.textContent.trim()),
      'New kit from 3',
    );
    await clickOn('[data-list="kit"] .add');
    await untilPage({ title: 'Untitled Kit', count: '3' });
    const [kit] = await driver.run(() => invoke('list_kits', {}));
    assert.deepEqual(kit.textureIds, picks);
    assert.deepEqual(await rows('kit'), [{ name: 'Untitled Kit', count: '3', active: true }]);
    // Kit views have no chips, Reset, sort menu or "New kit from n".
    const bar = await driver.run(() => ({
      chips: document.querySelectorAll('.topbar .chip').length,
      sort: !!document.querySelector('.topbar .sort'),
      newKit: !!document.querySelector('.topbar .second .btn.sm'),
    }));
    assert.deepEqual(bar, { chips: 0, sort: false, newKit: false });

    await clickOn(`[data-drop="k${kit.id}"]`, 'right');
    const menu = await driver.until(() => document.querySelector('.menu')?.innerText, { what: 'the kit menu' });
    assert.deepEqual(menu.split('\n').filter(Boolean), ['Rename', 'Duplicate', 'Delete']);
    await clickText('.menu .menu-item', 'Duplicate');
    const copy = await driver.until(
      async (first) => {
        const kits = await invoke('list_kits', {});
        const other = kits.find((k) => k.id !== first);
        return other && document.querySelector(`[data-drop="k${other.id}"].active`) ? other : null;
      },
      { what: 'the duplicate shown', args: [kit.id], timeout: 10000 },
    );
    assert.deepEqual(copy.textureIds, picks);
    assert.equal((await rows('kit')).length, 2);

    await clickOn(`[data-drop="k${copy.id}"]`, 'right');
    await clickText('.menu .menu-item', 'Delete');
    shootWindow(await untilWindow('Delete kit'), 'sidebar-delete-kit-dialog.png');
    input('keys', '<Return>');
    await driver.until(() => document.querySelectorAll('[data-list="kit"] .row').length === 1, {
      what: 'the copy to go',
      timeout: 10000,
    });
    await untilPage({ title: 'All Textures', count: String(total) });
    await afterDialog();
  });
});

describe('the top bar', () => {
  it('narrows by "4k #grain", resets, and offers to clear a search that leaves nothing', async () => {
    await typeSearch('4k #grain');
    await untilPage({ title: 'All Textures', count: `1/${total}` });
    assert.deepEqual(await shownTitles(), [
      await driver.run(
        (id) => document.querySelector(`.tile[data-id="${id}"] .title`).textContent,
        byName['paper grain 01.png'],
      ),
    ]);
    const chips = await driver.run(() =>
      [...document.querySelectorAll('.topbar .chip')].map((c) => c.textContent.trim()),
    );
    assert.deepEqual(chips.slice(0, 4), ['Base', 'Color', 'Res', 'Blend']);
    assert.equal(chips[4], 'Tags');
    await clickText('.topbar .reset', 'Reset');
    await untilPage({ title: 'All Textures', count: String(total) });
    assert.equal(await driver.run(() => document.querySelector('#search').value), '');
    assert.equal(await driver.run(() => !!document.querySelector('.topbar .reset')), false);

    await typeSearch('4k zzz');
    await untilPage({ title: 'All Textures', count: `0/${total}` });
    assert.equal(await driver.run(() => document.querySelector('.library .display')?.textContent), 'No matches.');
    await clickText('.library .btn', 'Clear search & filters');
    await untilPage({ title: 'All Textures', count: String(total) });
  });

  it("chooses two values in a chip's list", async () => {
    await clickOn('.chip[data-facet="res"]');
    const options = await driver.until(
      () =>
        [...document.querySelectorAll('.popover[aria-label="Res"] .menu-item')].map((m) =>
          m.innerText.replace(/\s+/g, ' ').trim(),
        ),
      { what: 'the Res list', timeout: 10000 },
    );
    assert.deepEqual(options, ['SD 7', '4K 2', 'HD 1']);
    // 4px below the chip's lower left corner.
    const place = await driver.run(() => {
      const c = document.querySelector('.chip[data-facet="res"]').getBoundingClientRect();
      const p = document.querySelector('.popover[aria-label="Res"]').getBoundingClientRect();
      return [p.left - c.left, p.top - c.bottom];
    });
    assert.deepEqual(place, [0, 4]);
    await clickText('.popover[aria-label="Res"] .menu-item .text', '4K');
    await clickText('.popover[aria-label="Res"] .menu-item .text', 'HD');
    await untilPage({ title: 'All Textures', count: `3/${total}` });
    const chip = await driver.run(() => {
      const c = document.querySelector('.chip[data-facet="res"]');
      return {
        text: c.textContent.trim(),
        on: c.classList.contains('on'),
        open: !!document.querySelector('.popover[aria-label="Res"]'),
      };
    });
    assert.deepEqual(chip, { text: 'Res · 2', on: true, open: true });
    await session.screenshot('topbar-chip-open.png');
    // A press elsewhere closes the list and keeps the choice.
    await clickInert();
    await driver.until(() => !document.querySelector('.popover[aria-label="Res"]'), { what: 'the list to close' });
    assert.equal((await page()).count, `3/${total}`);
    await clickOn('.chip[data-facet="res"]');
    await clickText('.popover[aria-label="Res"] .menu-item', 'Clear');
    await untilPage({ title: 'All Textures', count: String(total) });
    await clickOn('.chip[data-facet="res"]');
    await driver.until(() => !document.querySelector('.popover[aria-label="Res"]'), { what: 'the list to close' });
  });

  it('sorts by Name', async () => {
    await clickOn('.topbar .sort');
    input('keys', '<Down>', '<Return>');
    await driver.until(() => document.querySelector('.topbar .sort').value === 'title', {
      what: 'the sort by name',
      timeout: 10000,
    });
    const titles = await shownTitles();
    const lower = titles.map((t) => t.toLowerCase());
    assert.deepEqual(lower, [...lower].sort());
    assert.equal(titles.length, total);
  });

  it('stores the thumbnail size when the slider is let go', async () => {
    const from = await session.screenPoint('.topbar .size input');
    const before = await driver.run(() => invoke('get_settings', {}));
    assert.equal(before.gridSize, undefined);
    input('drag', from.x, from.y, from.x + 40, from.y);
    const stored = await driver.until(async () => (await invoke('get_settings', {})).gridSize, {
      what: 'the stored size',
      timeout: 10000,
    });
    assert.equal(stored, await driver.run(() => document.querySelector('.topbar .size input').value));
    assert.ok(Number(stored) > 180, stored);
  });

  it('moves the window from the title but not from the search field', async () => {
    const rect = () => driver.windowRect();
    const start = await rect();
    const search = await session.screenPoint('#search');
    input('drag', search.x, search.y, search.x + 60, search.y + 30);
    assert.deepEqual(await rect(), start);
    const title = await session.screenPoint('.topbar h1');
    input('drag', title.x, title.y, title.x + 60, title.y + 30);
    const moved = await rect();
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [60, 30]);
    input('drag', title.x + 60, title.y + 30, title.x, title.y);
    assert.deepEqual(await rect(), start);
  });

  it('keeps its controls inside the main column at the minimum window size', async () => {
    const rect = await driver.windowRect();
    await driver.request('POST', `${driver.session}/window/rect`, { width: 1080, height: 680 });
    const fits = await driver.until(
      () => {
        const main = document.querySelector('.main').getBoundingClientRect();
        if (main.width > 530) return null;
        const inside = [...document.querySelectorAll('.topbar button, .topbar input, .topbar select')]
          .map((e) => e.getBoundingClientRect())
          .every((r) => r.left >= main.left && r.right <= main.right);
        const title = document.querySelector('.topbar h1');
        return {
          inside,
          search: document.querySelector('#search').getBoundingClientRect().width >= 220,
          title: title.scrollWidth <= title.clientWidth,
        };
      },
      { what: 'the small window', timeout: 10000 },
    );
    // The search field on a line of its own leaves the title its room.
    assert.deepEqual(fits, { inside: true, search: true, title: true });
    await session.screenshot('topbar-minimum-size.png');
    await driver.request('POST', `${driver.session}/window/rect`, { width: rect.width, height: rect.height });
    await driver.until((w) => document.querySelector('.main').getBoundingClientRect().width > w, {
      args: [600],
      what: 'the window back',
    });
  });
});

describe('the bars in each theme', () => {
  for (const theme of ['slab', 'graycard', 'chalk']) {
    it(`look right in ${theme}`, async () => {
      await clickInert();
      for (
        let i = 0;
        i < 3 && (await driver.run(() => document.documentElement.getAttribute('data-theme') ?? 'slab')) !== theme;
        i++
      ) {
        input('keys', 'T');
        await sleep(300);
      }
      assert.equal(await driver.run(() => document.documentElement.getAttribute('data-theme') ?? 'slab'), theme);
      await typeSearch('#grain');
      await clickOn('.chip[data-facet="tags"]');
      await clickText('.popover[aria-label="Tags"] .menu-item .text', '#paper');
      await driver.until(() => document.querySelector('.chip[data-facet="tags"].on'), { what: 'the tags chip on' });
      await session.screenshot(`bars-${theme}-chip.png`);
      await clickOn('[data-list="kit"] .row', 'right');
      await driver.until(() => document.querySelector('.menu'), { what: 'the kit menu' });
      await session.screenshot(`bars-${theme}-menu.png`);
      await clickInert();
      await clickText('.topbar .reset', 'Reset');
      await untilPage({ title: 'All Textures', count: String(total) });
    });
  }
});
