// Journeys through the keyboard: Enter and Space on focused controls, a range slider's keys,
// Escape closing the open menus innermost first, an open menu or list keeping the keys, the
// settings overlay keeping Tab and the page's keys to itself, the sort list handing the arrows
// back to the grid and keeping Escape, the kit header's fields, the tile's star and its double
// click, the context menu's collection and kit lists, the grid's scroll offset across new lists
// and sizes, and the focused tile in each theme. The real executable under
// Xvfb, real pointer and keys through the input helper (run.sh provides the display, the
// session bus and a data folder of its own).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, hold, input, sleep, writeImage } from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-keys-'));
const session = new AppSession();
let driver;
const clickOn = (selector, ...mods) => session.clickOn(selector, ...mods);

const tile = (id) => `.tile[data-id="${id}"] .box`;
const selectedIds = () =>
  driver.run(() => [...document.querySelectorAll('.tile.selected')].map((t) => Number(t.dataset.id)));
const testShown = () => driver.run(() => document.querySelector('[data-testslot]') !== null);
const title = () => driver.run(() => document.querySelector('.topbar h1').textContent);
const openMenus = () => driver.run(() => [...document.querySelectorAll('.popover')].length);
// The focused element: its tag, text and whether it lies inside `within`.
const active = (within = 'body') =>
  driver.run((w) => {
    const a = document.activeElement;
    return {
      tag: a?.tagName ?? null,
      text: a?.textContent.trim().slice(0, 40) ?? '',
      inside: !!a?.closest(w),
      grid: !!a?.closest('.grid'),
    };
  }, within);

// Tags the first element matching `selector` whose text starts with `text`, for the selectors below.
const mark = async (selector, text, name) => {
  const found = await driver.run(
    (s, t, n) => {
      const el = [...document.querySelectorAll(s)].find((e) => e.textContent.trim().startsWith(t));
      if (!el) return false;
      el.dataset.e2e = n;
      return true;
    },
    selector,
    text,
    name,
  );
  assert.ok(found, `no ${selector} reading ${text}`);
  return `[data-e2e="${name}"]`;
};

// Puts the keyboard focus on an element, as Tab would, so the keys that follow come from it.
const focusOn = (selector) =>
  driver.run((s) => {
    const el = document.querySelector(s);
    el.focus();
    return document.activeElement === el;
  }, selector);

const until = (fn, what, ...args) => driver.until(fn, { what, args });

before(async () => {
  driver = await session.start();
});

after(async () => {
  await session.quit();
  rmSync(work, { recursive: true, force: true });
});

describe('keys, focus and menus', () => {
  const folder = join(work, 'textures');
  // Half of the names hold "plate", so that a search keeps a list longer than the grid.
  const names = [
    'dust plate',
    'light leak',
    'rust plate',
    'paper grain',
    'steel plate',
    'film burn',
    'zinc plate',
    'smoke',
  ];
  const count = 48;
  let ids; // newest first, as the grid shows them
  let collectionId;
  let kitId;

  before(async () => {
    mkdirSync(folder, { recursive: true });
    for (let i = 0; i < count; i++)
      writeImage(join(folder, `${names[i % names.length]} ${String(i).padStart(2, '0')}.png`), 64 + i * 4, i + 7);
    // A collection and a kit made behind the page's back: it reads them on the next start.
    collectionId = await driver.run(() => invoke('create_collection', { name: 'Faves', ids: [] }));
    kitId = await driver.run(() => invoke('create_kit', { name: 'Grunge Pack', ids: [] }));
    ids = (await session.importFolder(folder, count)).map((t) => t.id);
    driver = await session.restart();
    await until(
      () => document.querySelectorAll('.tile img').length >= 8 && document.querySelector('[data-drop^="k"]'),
      'tiles and the kit',
    );
    // The test area stands open above the grid: hide it, so that what opens it shows.
    await clickOn('.topbar .test');
    await until(() => !document.querySelector('[data-testslot]'), 'the test area to close');
  });

  it('gives Enter and Space to the focused control, and opens the studio with them from the grid', async () => {
    // A sidebar row: Enter and Space choose its view.
    await focusOn(await mark('.sidebar button', 'Faves', 'faves'));
    input('keys', '<Return>');
    await until(() => document.querySelector('.topbar h1').textContent === 'Faves', 'the Faves view');
    await focusOn(await mark('.sidebar button', 'Recently Added', 'recent'));
    input('keys', '<space>');
    await until(() => document.querySelector('.topbar h1').textContent === 'Recently Added', 'the Recently Added view');
    await focusOn(await mark('.sidebar button', 'All Textures', 'all'));
    input('keys', '<Return>');
    await until(() => document.querySelector('.topbar h1').textContent === 'All Textures', 'the All Textures view');
    // A button: Space opens the import menu; a menu item in a chip's list: Space ticks it.
    await focusOn('.import > button');
    input('keys', '<space>');
    await until(() => document.querySelector('.import [role="menu"]'), 'the import menu');
    input('keys', '<Escape>');
    await until(() => !document.querySelector('.import [role="menu"]'), 'the import menu to close');
    await focusOn('.chip[data-facet="res"]');
    input('keys', '<Return>');
    await until(() => document.querySelector('[role="menuitemcheckbox"]'), 'the Res list');
    await focusOn('[role="menuitemcheckbox"]');
    input('keys', '<space>');
    await until(
      () => document.querySelector('[role="menuitemcheckbox"]')?.getAttribute('aria-checked') === 'true',
      'the option ticked',
    );
    assert.match(await driver.run(() => document.querySelector('[data-testid="count"]').textContent), /^\d+\/48$/);
    // The button that clears the search and filters takes Enter.
    await focusOn('.topbar .reset');
    input('keys', '<Return>');
    await until(
      () => document.querySelector('[data-testid="count"]').textContent === '48',
      'the filters to be cleared',
    );
    assert.equal(await testShown(), false, 'no key above opened the studio');
    // The kit header's Contents.txt checkbox: Space ticks it, Enter leaves the studio alone.
    await clickOn('[data-drop^="k"]');
    await until(() => document.querySelector('.kit-header input[type="checkbox"]'), 'the kit header');
    await focusOn('.kit-header input[type="checkbox"]');
    const before = await driver.run(() => document.querySelector('.kit-header input[type="checkbox"]').checked);
    input('keys', '<space>', '<Return>');
    await until(
      (b) => document.querySelector('.kit-header input[type="checkbox"]').checked === !b,
      'the checkbox to toggle',
      before,
    );
    await sleep(300);
    assert.equal(await testShown(), false);
    // From the grid Enter opens the studio; T hides it again.
    await clickOn(await mark('.sidebar button', 'All Textures', 'all'));
    await until(() => document.querySelector('.topbar h1').textContent === 'All Textures', 'All Textures');
    await clickOn(tile(ids[0]));
    input('keys', '<Return>');
    await until(() => document.querySelector('[data-testslot]'), 'the studio to open');
    input('keys', 't');
    await until(() => !document.querySelector('[data-testslot]'), 'the studio to close');
  });

  it('leaves a range slider its own keys and the letters to the page', async () => {
    await clickOn(tile(ids[0]));
    const size = () => driver.run(() => Number(document.querySelector('input[aria-label="Thumbnail size"]').value));
    await clickOn('input[aria-label="Thumbnail size"]');
    assert.equal((await active()).tag, 'INPUT');
    const from = await size();
    input('keys', '<Left>', '<Left>');
    await until(
      (f) => Number(document.querySelector('input[aria-label="Thumbnail size"]').value) === f - 20,
      'the size to shrink',
      from,
    );
    assert.deepEqual(await selectedIds(), [ids[0]], 'the arrows did not move the selection');
    input('keys', 't');
    await until(() => document.querySelector('[data-testslot]'), 'T to show the test area');
    input('keys', 't');
    await until(() => !document.querySelector('[data-testslot]'), 'T to hide the test area');
    input('keys', 's');
    await until(
      (id) => document.querySelector(`.tile[data-id="${id}"]`).classList.contains('starred'),
      'S to star',
      ids[0],
    );
    input('keys', 's');
    await until(
      (id) => !document.querySelector(`.tile[data-id="${id}"]`).classList.contains('starred'),
      'S to unstar',
      ids[0],
    );
  });

  it('closes the context menu, a chip list, the import menu and an item menu with Escape before it clears the selection', async () => {
    await clickOn(tile(ids[2]));
    const closes = async (open, what) => {
      await open();
      await until(() => document.querySelector('.popover'), what);
      input('keys', '<Escape>');
      await until(() => !document.querySelector('.popover'), `${what} to close`);
      assert.deepEqual(await selectedIds(), [ids[2]], `Escape on ${what} kept the selection`);
    };
    await closes(() => clickOn(tile(ids[2]), 'right'), 'the context menu');
    await closes(() => clickOn('.chip[data-facet="res"]'), 'the Res list');
    await closes(() => clickOn('.import > button'), 'the import menu');
    await closes(() => clickOn(`[data-drop="c${collectionId}"]`, 'right'), 'the item menu');
    // With nothing open, Escape clears the selection.
    input('keys', '<Escape>');
    await until(() => document.querySelectorAll('.tile.selected').length === 0, 'the selection to clear');
    // The focus stays, drawn with the ring.
    assert.equal(await driver.run(() => document.querySelector('.tile.focused')?.dataset.id), String(ids[2]));
  });

  it('keeps the arrows in an open menu or list, and gives the focus back to its opener on Escape', async () => {
    await clickOn(tile(ids[3]));
    const focusedTile = () => driver.run(() => document.querySelector('.tile.focused')?.dataset.id);
    // The import menu opened with Enter: Down and Up go round its entries, not the grid.
    await focusOn('.import > button');
    input('keys', '<Return>');
    await until(() => document.querySelector('.import [role="menu"]'), 'the import menu');
    input('keys', '<Down>');
    await until(() => document.activeElement?.textContent.trim() === 'Choose files…', 'the first entry');
    input('keys', '<Down>', '<Down>', '<Up>', '<Right>', '<Left>');
    await until(() => document.activeElement?.textContent.trim() === 'Choose a folder…', 'round the entries');
    assert.deepEqual(await selectedIds(), [ids[3]]);
    assert.equal(await focusedTile(), String(ids[3]));
    input('keys', '<Escape>');
    await until(() => !document.querySelector('.popover'), 'the import menu to close');
    assert.equal((await active()).text, 'Import');
    assert.deepEqual(await selectedIds(), [ids[3]], 'Escape closed the menu only');
    // A chip's list: Down reaches its options, Space ticks one and the list stays.
    await focusOn('.chip[data-facet="res"]');
    input('keys', '<Return>');
    await until(() => document.querySelector('[role="menuitemcheckbox"]'), 'the Res list');
    input('keys', '<Down>', '<space>');
    await until(
      () => document.querySelector('[role="menuitemcheckbox"]').getAttribute('aria-checked') === 'true',
      'the first option ticked',
    );
    input('keys', '<Down>', '<Escape>');
    await until(() => !document.querySelector('.popover'), 'the Res list to close');
    assert.equal(
      await driver.run(() => document.activeElement?.matches('.chip[data-facet="res"]')),
      true,
      'the focus back on the chip',
    );
    await clickOn('.topbar .reset');
    await until(() => document.querySelector('[data-testid="count"]').textContent === '48', 'the filters cleared');
    // With the studio open, the arrows in the menu leave the texture under test alone.
    await clickOn(tile(ids[3]));
    input('keys', 't');
    await until(() => document.querySelector('[data-testslot]'), 'the test area');
    await focusOn('.import > button');
    input('keys', '<Return>', '<Down>', '<Down>');
    await until(() => document.activeElement?.closest('.import [role="menu"]'), 'an entry of the import menu');
    await sleep(300);
    assert.equal(await focusedTile(), String(ids[3]), 'the texture under test stays');
    input('keys', '<Escape>');
    await until(() => !document.querySelector('.popover'), 'the import menu to close');
    await clickOn('.topbar .test');
    await until(() => !document.querySelector('[data-testslot]'), 'the test area to close');
    // The context menu: Down reaches "Add to collection", Enter opens its list with the focus
    // inside it, and the list's entry adds the selection.
    await clickOn(tile(ids[7]));
    await clickOn(tile(ids[7]), 'right');
    await until(() => document.querySelector('.popover[role="menu"]'), 'the context menu');
    input('keys', '<Right>');
    await sleep(300);
    assert.deepEqual(await selectedIds(), [ids[7]], 'Right moved nothing behind the menu');
    input('keys', '<Down>', '<Down>', '<Down>');
    await until(() => document.activeElement?.textContent.trim().startsWith('Add to collection'), 'the entry');
    input('keys', '<Return>');
    await until(() => document.activeElement?.textContent.trim() === '‹ Back', 'the list with the focus in it');
    input('keys', '<Tab>');
    await until(() => document.activeElement?.textContent.trim() === 'Faves', 'Tab to the collection');
    input('keys', '<Return>');
    await until(() => !document.querySelector('.popover'), 'the menu to close');
    await driver.until(
      async (id, c) => (await invoke('list_textures', {})).find((t) => t.id === id).collections.includes(c),
      { what: 'the texture in Faves', args: [ids[7], collectionId] },
    );
    assert.equal((await active()).grid, true, 'the focus back on the grid');
    // Escape takes the menu first and the selection next: no menu stays open on no texture.
    await clickOn(tile(ids[4]), 'right');
    await until(() => document.querySelector('.popover[role="menu"]'), 'the context menu');
    input('keys', '<Escape>', '<Escape>');
    await until(
      () => document.querySelectorAll('.tile.selected').length === 0 && !document.querySelector('.popover'),
      'no menu, no selection',
    );
  });

  it('adds the selection to a collection and to a kit through the context menu lists', async () => {
    await clickOn(tile(ids[5]));
    await clickOn(tile(ids[6]), 'ctrl');
    const chooseIn = async (entry, item, shotName) => {
      await clickOn(tile(ids[5]), 'right');
      await clickOn(await mark('.popover [role="menuitem"]', entry, 'entry'));
      await until(
        (i) => [...document.querySelectorAll('.popover [role="menuitem"]')].some((e) => e.textContent.trim() === i),
        `the ${entry} list`,
        item,
      );
      const list = await driver.run(() =>
        [...document.querySelectorAll('.popover .menu-item')].map((e) => e.textContent.trim()),
      );
      assert.deepEqual(list, ['‹ Back', item]);
      await session.screenshot(shotName);
      await clickOn(await mark('.popover [role="menuitem"]', item, 'item'));
      await until(() => !document.querySelector('.popover'), 'the menu to close');
    };
    await chooseIn('Add to collection', 'Faves', 'keys-menu-collections.png');
    await driver.until(
      async (want) => {
        const list = await invoke('list_textures', {});
        return want.every((w) => list.find((t) => t.id === w.id)?.collections.includes(w.c));
      },
      { what: 'both textures in Faves', args: [[ids[5], ids[6]].map((id) => ({ id, c: collectionId }))] },
    );
    await chooseIn('Add to kit', 'Grunge Pack', 'keys-menu-kits.png');
    await driver.until(
      async (k, want) => {
        const kit = (await invoke('list_kits', {})).find((x) => x.id === k);
        return want.every((id) => kit.textureIds.includes(id));
      },
      { what: 'both textures in the kit', args: [kitId, [ids[5], ids[6]]] },
    );
    assert.deepEqual(await selectedIds(), [ids[5], ids[6]]);
  });

  it('walks the grid while an arrow key is held', async () => {
    await clickOn(tile(ids[0]));
    await hold('Right', 1500);
    // A busy machine may still deliver queued repeats after the key is up: wait until the
    // focus has stayed put for a second, so that none reaches the cases that follow.
    let focused = null;
    for (;;) {
      const now = await driver.run(() => Number(document.querySelector('.tile.focused').dataset.id));
      if (now === focused) break;
      focused = now;
      await sleep(1000);
    }
    assert.ok(ids.indexOf(focused) >= 4, `the focus went ${ids.indexOf(focused)} tiles on`);
    await driver.run(() => (document.querySelector('.grid').scrollTop = 0));
    await until((id) => document.querySelector(`.tile[data-id="${id}"]`), 'the first tile back in sight', ids[0]);
  });

  it('keeps Escape in the sort list and in a kit header field from the page', async () => {
    await clickOn(tile(ids[0]));
    await focusOn('select.sort');
    input('keys', '<Escape>');
    await sleep(300);
    assert.deepEqual(await selectedIds(), [ids[0]], 'Escape on the sort list kept the selection');
    // In the kit header's name field Escape is the field's: the typed text stays until it is left.
    await clickOn(`[data-drop="k${kitId}"]`);
    await until(() => document.querySelector('.kit-header input[aria-label="Kit name"]'), 'the kit header');
    await clickOn(tile(ids[5]));
    await clickOn('.kit-header input[aria-label="Kit name"]');
    input('keys', '<ctrl-a>', 'Grunge Pack Two', '<Escape>');
    await sleep(300);
    const field = await driver.run(() => {
      const f = document.querySelector('.kit-header input[aria-label="Kit name"]');
      return { value: f.value, focused: document.activeElement === f };
    });
    assert.deepEqual(field, { value: 'Grunge Pack Two', focused: true });
    assert.deepEqual(await selectedIds(), [ids[5]]);
    input('keys', '<Return>');
    await driver.until(
      async (k) => (await invoke('list_kits', {})).find((x) => x.id === k).name === 'Grunge Pack Two',
      {
        what: 'the typed name stored',
        args: [kitId],
      },
    );
    await clickOn('.kit-header input[aria-label="Kit name"]');
    input('keys', '<ctrl-a>', 'Grunge Pack', '<Return>');
    await driver.until(async (k) => (await invoke('list_kits', {})).find((x) => x.id === k).name === 'Grunge Pack', {
      what: 'the name back',
      args: [kitId],
    });
    await clickOn(await mark('.sidebar button', 'All Textures', 'all'));
    await until(() => document.querySelector('.topbar h1').textContent === 'All Textures', 'All Textures');
  });

  it('lets the star take its double click, and Tab pass the tiles by', async () => {
    await clickOn(tile(ids[0]));
    await clickOn(`.tile[data-id="${ids[1]}"] .star`, 'double');
    await sleep(600);
    assert.deepEqual(await selectedIds(), [ids[0]]);
    assert.equal(await testShown(), false, 'the double click did not open the studio');
    await driver.until(async (id) => (await invoke('list_textures', {})).find((t) => t.id === id).rating === 0, {
      what: 'the star toggled twice',
      args: [ids[1]],
    });
    // From the last control above the grid, Tab goes past the tiles' stars.
    await focusOn('input[aria-label="Thumbnail size"]');
    input('keys', '<Tab>');
    await sleep(200);
    assert.equal((await active()).grid, false);
  });

  it('keeps the keys and Tab inside the settings overlay and gives the focus back when it closes', async () => {
    const DIALOG = '[role="dialog"][aria-label="Settings"]';
    await focusOn('.sidebar .settings');
    input('keys', '<Return>');
    await until((d) => document.querySelector(d), 'the settings', DIALOG);
    assert.equal((await active(DIALOG)).inside, true);
    // Typing and "/" do not reach the search box behind it.
    input('keys', 'zzz', '/');
    await sleep(300);
    assert.equal((await active(DIALOG)).inside, true);
    assert.equal(await driver.run(() => document.querySelector('.search input').value), '');
    // Ctrl+F puts the focus into the search box, the settings staying open; Tab brings it back.
    input('keys', '<ctrl-f>');
    await until(() => document.activeElement?.id === 'search', 'the search box focused');
    assert.equal(await driver.run((d) => !!document.querySelector(d), DIALOG), true, 'the settings stay open');
    input('keys', '<Tab>');
    await until((d) => !!document.activeElement?.closest(d), 'the focus back in the settings', DIALOG);
    // Tab and Shift+Tab go round the overlay's controls.
    await driver.run((d) => {
      window.__outside = [];
      window.__visited = new Set();
      window.__track = (e) =>
        e.target.closest(d) ? window.__visited.add(e.target) : window.__outside.push(e.target.outerHTML.slice(0, 60));
      addEventListener('focusin', window.__track, true);
      return true;
    }, DIALOG);
    const controls = await driver.run((d) => document.querySelector(d).querySelectorAll('button').length, DIALOG);
    input('keys', ...Array(controls + 3).fill('<Tab>'));
    input('keys', '<ISO_Left_Tab>', '<ISO_Left_Tab>');
    await sleep(300);
    const walk = await driver.run(() => {
      removeEventListener('focusin', window.__track, true);
      return { outside: window.__outside, visited: window.__visited.size };
    });
    assert.deepEqual(walk.outside, []);
    assert.equal(walk.visited, controls);
    // Space on a theme card inside picks it; Escape closes and the focus returns.
    await session.screenshot('keys-settings-focus.png');
    input('keys', '<Escape>');
    await until((d) => !document.querySelector(d), 'the settings to close', DIALOG);
    const back = await active();
    assert.equal(back.text.startsWith('Settings'), true, JSON.stringify(back));
    // Opened with Ctrl+comma from the grid, it gives the keys back to the grid.
    await clickOn(tile(ids[0]));
    input('keys', '<ctrl-comma>');
    await until((d) => document.querySelector(d), 'the settings', DIALOG);
    input('keys', '<Escape>');
    await until((d) => !document.querySelector(d), 'the settings to close', DIALOG);
    assert.equal((await active()).grid, true);
    input('keys', '<Right>');
    assert.deepEqual(await selectedIds(), [ids[1]]);
  });

  it('hands the arrows back to the grid once a sort is chosen', async () => {
    await clickOn(tile(ids[0]));
    const sort = () => driver.run(() => document.querySelector('select.sort').value);
    const from = await sort();
    await focusOn('select.sort');
    input('keys', '<Down>');
    await until(
      (f) => document.querySelector('select.sort').value !== f && document.activeElement?.closest('.grid'),
      'another sort',
      from,
    );
    await sleep(200);
    const chosen = await sort();
    assert.equal((await active()).grid, true);
    // The arrow moves the focus off the texture it was on, in the grid, not in the list. The
    // import gives ids in no fixed order, so the texture may come first in the new order: then
    // the arrow is Right.
    const first = await driver.run(() => {
      const at = (t) => t.getBoundingClientRect();
      const tiles = [...document.querySelectorAll('.tile')];
      tiles.sort((a, b) => at(a).top - at(b).top || at(a).left - at(b).left);
      return Number(tiles[0].dataset.id);
    });
    input('keys', first === ids[0] ? '<Right>' : '<Left>');
    await until(
      (id) => {
        const focused = document.querySelector('.tile.focused.selected');
        return focused && focused.dataset.id !== String(id);
      },
      'the focus to move',
      ids[0],
    );
    assert.equal(await sort(), chosen, 'the arrow did not change the sort');
    assert.equal((await selectedIds()).length, 1);
    // End and Home scroll the grid.
    input('keys', '<End>');
    await until(() => document.querySelector('.grid').scrollTop > 0, 'End to scroll the grid');
    input('keys', '<Home>');
    await until(() => document.querySelector('.grid').scrollTop === 0, 'Home to scroll the grid back');
    assert.equal(await sort(), chosen);
  });

  it('starts a new list at the top and keeps the focused tile in sight across a new size', async () => {
    const scrolled = () => driver.run(() => document.querySelector('.grid').scrollTop);
    const toEnd = () =>
      driver.run(async () => {
        const g = document.querySelector('.grid');
        g.scrollTop = g.scrollHeight;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return g.scrollTop;
      });
    assert.ok((await toEnd()) > 200, 'the grid scrolls');
    await clickOn(await mark('.sidebar button', 'Recently Added', 'recent'));
    await until(() => document.querySelector('.topbar h1').textContent === 'Recently Added', 'the view');
    await sleep(200);
    assert.equal(await scrolled(), 0, 'a new view starts at the top');
    assert.ok((await toEnd()) > 200);
    await clickOn('.search input');
    input('keys', 'plate');
    await until(() => document.querySelector('[data-testid="count"]').textContent === '24/48', 'the search');
    await sleep(200);
    assert.equal(await scrolled(), 0, 'a search starts at the top');
    input('keys', '<Escape>');
    await until(() => document.querySelector('[data-testid="count"]').textContent === '48', 'the search to clear');
    assert.ok((await toEnd()) > 200);
    await focusOn('select.sort');
    input('keys', '<Up>');
    await sleep(300);
    assert.equal(await scrolled(), 0, 'a new sort starts at the top');
    // The last tile focused at the end of the grid stays in sight as the tiles grow.
    await toEnd();
    const last = await driver.run(() => {
      const shown = [...document.querySelectorAll('.tile')];
      return Number(shown.reduce((a, b) => (parseFloat(b.style.top) > parseFloat(a.style.top) ? b : a)).dataset.id);
    });
    await clickOn(tile(last));
    await focusOn('input[aria-label="Thumbnail size"]');
    input('keys', '<End>');
    await until(() => document.querySelector('input[aria-label="Thumbnail size"]').value === '360', 'the largest size');
    await sleep(300);
    const inSight = await driver.run((id) => {
      const g = document.querySelector('.grid').getBoundingClientRect();
      const t = document.querySelector(`.tile[data-id="${id}"]`)?.getBoundingClientRect();
      return !!t && t.top >= g.top - 1 && t.bottom <= g.bottom + 1;
    }, last);
    assert.equal(inSight, true, 'the focused tile is in sight');
    input('keys', '<Home>');
    await until(
      () => document.querySelector('input[aria-label="Thumbnail size"]').value === '110',
      'the smallest size',
    );
  });

  it('shows the focused tile, the context menu list and the settings focus in each theme', async () => {
    await driver.run(() => (document.querySelector('.grid').scrollTop = 0));
    await sleep(300);
    for (const theme of ['slab', 'graycard', 'chalk']) {
      if (theme !== 'slab') {
        await focusOn('.grid');
        input('keys', 'T');
        await until((t) => document.documentElement.getAttribute('data-theme') === t, theme, theme);
      }
      await until(() => !document.querySelector('[data-testid="toast"]'), 'no toast');
      // The focused tile, its selection cleared.
      await clickOn(tile(ids[0]));
      input('keys', '<Right>', '<Escape>');
      await until(() => document.querySelectorAll('.tile.selected').length === 0, 'the selection to clear');
      const ring = await driver.run((id) => {
        const box = document.querySelector(`.tile[data-id="${id}"] .box`);
        const probe = document.createElement('i');
        probe.style.color = getComputedStyle(document.documentElement).getPropertyValue('--ring');
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return { shadow: getComputedStyle(box).boxShadow, colour };
      }, ids[1]);
      assert.ok(ring.shadow.includes(ring.colour), `${theme}: ${JSON.stringify(ring)}`);
      await session.screenshot(`keys-focus-${theme}.png`);
      await clickOn(tile(ids[2]), 'right');
      await clickOn(await mark('.popover [role="menuitem"]', 'Add to kit', 'entry'));
      await until(() => document.querySelector('.popover')?.textContent.includes('Grunge Pack'), 'the kit list');
      await session.screenshot(`keys-menu-${theme}.png`);
      input('keys', '<Escape>');
      await until(() => !document.querySelector('.popover'), 'the menu to close');
      input('keys', '<ctrl-comma>', '<Tab>');
      await until(
        () => document.activeElement?.closest('[role="dialog"]') && document.activeElement.tagName === 'BUTTON',
        'a focused control',
      );
      await session.screenshot(`keys-settings-${theme}.png`);
      input('keys', '<Escape>');
      await until(() => !document.querySelector('[role="dialog"]'), 'the settings to close');
    }
  });
});
