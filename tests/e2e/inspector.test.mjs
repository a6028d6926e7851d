// Journeys through the inspector: the single form with its title, tags, menus, palette and a
// missing file; the multiple form; the empty form; each looked at in the three themes; and the
// tile's badge for a texture with transparency. The real executable under Xvfb, real pointer
// and keys through the input helper (run.sh provides the display and the session bus); this
// file keeps a data folder of its own.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, renameSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, input, shot, sleep, untilWindow, writeImage } from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-inspector-'));
const folder = join(work, 'textures');

const session = new AppSession();
let driver;
const clickOn = (selector, ...mods) => session.clickOn(selector, ...mods);

const names = ['old paper', 'paper sheet', 'rust plate', 'smoke', 'untitled', 'bokeh'];
const byName = {}; // file name word → texture id
const tile = (name) => `.tile[data-id="${byName[name]}"] .box`;
const stored = async (name) => (await driver.run(() => invoke('list_textures', {}))).find((t) => t.id === byName[name]);
const shownTitle = () => driver.run(() => document.querySelector('.inspector .title')?.value ?? null);

// Textures of `id` in "textures-upserted" payloads since the recording started.
const startRecording = () =>
  driver.run(async () => {
    window.__upserts = [];
    await window.__SOLVANE__.listen('textures-upserted', (e) => window.__upserts.push(...e.payload.map((t) => t.id)));
    return true;
  });
const upsertsOf = (name) => driver.run((id) => window.__upserts.filter((x) => x === id).length, byName[name]);

// Picks an entry of a drop-down menu as a person does: open the menu, step to the entry with
// the arrow keys, confirm. The first key after the menu closes can be lost without a window
// manager: a lone Shift follows.
async function choose(selector, label) {
  const { from, to } = await driver.run(
    (s, l) => {
      const menu = document.querySelector(s);
      return { from: menu.selectedIndex, to: [...menu.options].findIndex((o) => o.text === l) };
    },
    selector,
    label,
  );
  assert.ok(to >= 0, `no entry ${label}`);
  await clickOn(selector);
  await sleep(400);
  const steps = from < 0 ? to + 1 : to - from;
  const arrow = steps < 0 ? '<Up>' : '<Down>';
  input('keys', ...Array(Math.abs(steps)).fill(arrow), '<Return>', '<Shift_L>');
}

// An uncompressed 32-bit TGA, `size` pixels square, whose alpha falls from opaque to clear.
function writeTga(path, size) {
  const head = Buffer.alloc(18);
  head[2] = 2; // true colour, uncompressed
  head.writeUInt16LE(size, 12);
  head.writeUInt16LE(size, 14);
  head[16] = 32;
  head[17] = 0x28; // 8 alpha bits, top row first
  const px = Buffer.alloc(size * size * 4);
  for (let i = 0; i < size * size; i++) px.set([40, 90, 200, 255 - Math.floor(((i % size) * 255) / size)], i * 4);
  writeFileSync(path, Buffer.concat([head, px]));
}

const menuText = (selector) => driver.run((s) => document.querySelector(s).selectedOptions[0]?.text ?? null, selector);

before(async () => {
  mkdirSync(folder, { recursive: true });
  names.forEach((name, i) => writeImage(join(folder, `${name} ${i + 1}.png`), 120 + i * 16, i + 3));
  driver = await session.start();
  const list = await session.importFolder(folder, names.length);
  for (const t of list) byName[names.find((n) => t.fileName.startsWith(n))] = t.id;
  // The test area stands open above the grid; hide it to see more tiles.
  await clickOn('.topbar .test');
  await driver.until(() => !document.querySelector('[data-testslot]'), { what: 'the test area to close' });
  await startRecording();
});

after(async () => {
  await session.quit();
});

describe('the inspector', () => {
  it('counts the library in the empty form while nothing is focused', async () => {
    const empty = await driver.run(() => ({
      nothing: document.querySelector('.inspector .nothing')?.innerText,
      stats: document.querySelector('.inspector .stats')?.textContent,
    }));
    assert.deepEqual(empty, { nothing: 'NOTHING\nSELECTED', stats: '6 textures · 4 categories' });
    shot(await driver.screenshot(), 'inspector-empty-unfocused.png');
  });

  it('shows one texture in the single form', async () => {
    await clickOn(tile('old paper'));
    const t = await stored('old paper');
    await driver.until((title) => document.querySelector('.inspector .title')?.value === title, {
      what: 'the single form',
      args: [t.title],
    });
    const form = await driver.until(
      () => {
        const img = document.querySelector('.inspector .preview img');
        if (!img?.complete || !img.naturalWidth) return null;
        const file = document.querySelector('.inspector .file');
        const rows = [...document.querySelectorAll('.inspector .specs tr')].map(
          (r) => r.querySelector('th').textContent,
        );
        return {
          file: file.textContent,
          tooltip: file.title,
          rows,
          swatches: document.querySelectorAll('.inspector .swatch').length,
        };
      },
      { what: 'the preview' },
    );
    assert.deepEqual(form.rows, ['Resolution', 'Format', 'Base', 'Color', 'Seamless', 'Brightness', 'Size', 'Added']);
    assert.equal(form.file, t.fileName);
    assert.equal(form.tooltip, t.path);
    assert.equal(form.swatches, t.palette.length);
    assert.ok(t.palette.length > 0);
  });

  it('stores a title and notes typed before another tile is clicked on the first texture', async () => {
    const other = await stored('rust plate');
    await clickOn('.inspector .notes');
    input('keys', 'Scanned 2019, CC0');
    await clickOn('.inspector .title');
    input('keys', '<ctrl-a>', 'Worn Sheet');
    shot(await driver.screenshot(), 'inspector-editing.png');
    await clickOn(tile('rust plate'));
    await driver.until((title) => document.querySelector('.inspector .title')?.value === title, {
      what: 'the second texture',
      args: [other.title],
    });
    await driver.until(
      async (id) => (await invoke('list_textures', {})).find((t) => t.id === id).title === 'Worn Sheet',
      {
        what: 'the title to be stored',
        args: [byName['old paper']],
      },
    );
    assert.equal((await stored('old paper')).notes, 'Scanned 2019, CC0');
    assert.deepEqual([(await stored('rust plate')).title, (await stored('rust plate')).notes], [other.title, '']);
    assert.equal(await driver.run(() => document.querySelector('.inspector .notes').value), '');
    assert.deepEqual(await driver.run(() => [...document.querySelectorAll('.tile.selected')].length), 1);
  });

  it('stores a title once for Enter and leaving the field, and keeps the keys from the shortcuts', async () => {
    await driver.run(() => (window.__upserts.length = 0));
    await clickOn('.inspector .title');
    // S stars and T opens the test area when the page sees them; here they are typed.
    input('keys', '<ctrl-a>', '  Rusty Stains  ', '<Return>');
    await clickOn('.inspector .preview');
    await sleep(1500);
    const t = await stored('rust plate');
    assert.equal(t.title, 'Rusty Stains');
    assert.equal(t.rating, 0);
    assert.equal(await upsertsOf('rust plate'), 1);
    assert.equal(await shownTitle(), 'Rusty Stains');
    assert.equal(await driver.run(() => document.querySelector('[data-testslot]')), null);
  });

  it('changes nothing for a cleared title, nor after Escape', async () => {
    await driver.run(() => (window.__upserts.length = 0));
    await clickOn('.inspector .title');
    input('keys', '<ctrl-a>', '<BackSpace>');
    assert.equal(await shownTitle(), '');
    await clickOn('.inspector .preview');
    await driver.until(() => document.querySelector('.inspector .title').value === 'Rusty Stains', {
      what: 'the stored title back',
    });
    await clickOn('.inspector .title');
    input('keys', '<ctrl-a>', 'Nope', '<Escape>');
    await driver.until(() => document.querySelector('.inspector .title').value === 'Rusty Stains', {
      what: 'the title after Escape',
    });
    assert.equal(await driver.run(() => document.activeElement?.classList.contains('title')), false);
    await sleep(1000);
    assert.equal(await upsertsOf('rust plate'), 0);
    assert.equal((await stored('rust plate')).title, 'Rusty Stains');
  });

  it('adds a tag typed with the comma key, normalised, and removes it with its cross', async () => {
    await clickOn('.inspector input.add');
    input('keys', '#Dusty  Paper,');
    await driver.until(() => document.querySelector('.inspector .chip[data-tag="dusty-paper"]'), {
      what: 'the new tag',
    });
    assert.equal(await driver.run(() => document.querySelector('.inspector input.add').value), '');
    // The page appends the tag; the stored record that follows lists the tags in the database's
    // order, which can move the chips. The cross is clicked once that record is shown.
    await driver.until(
      async (id) => {
        const tags = (await invoke('list_textures', {})).find((t) => t.id === id).tags;
        const shown = [...document.querySelectorAll('.inspector .chip')].map((c) => c.dataset.tag);
        return tags.includes('dusty-paper') && shown.join('\n') === tags.join('\n');
      },
      {
        what: 'the tag to be stored and shown in its stored place',
        args: [byName['rust plate']],
      },
    );
    assert.equal(
      await driver.run(() =>
        document.querySelector('.inspector .chip[data-tag="dusty-paper"]').textContent.startsWith('#dusty-paper'),
      ),
      true,
    );
    await clickOn('.inspector .chip[data-tag="dusty-paper"] .remove');
    await driver.until(
      async (id) => !(await invoke('list_textures', {})).find((t) => t.id === id).tags.includes('dusty-paper'),
      {
        what: 'the tag to be removed',
        args: [byName['rust plate']],
      },
    );
    assert.equal(await driver.run(() => document.querySelector('.inspector .chip[data-tag="dusty-paper"]')), null);
  });

  it('keeps a tag of the longest length allowed inside its chip, the panel from scrolling sideways and the cross in reach', async () => {
    // One word of 100 characters: nothing to break the line at.
    const tag = 'weathered'.repeat(11) + 'w';
    await driver.run((id, t) => invoke('add_tag', { ids: [id], tag: t }), byName['rust plate'], tag);
    const chip = `.inspector .chip[data-tag="${tag}"]`;
    await driver.until((s) => document.querySelector(s), { what: 'the long tag', args: [chip] });
    const fit = await driver.run((s) => {
      const panel = document.querySelector('.inspector');
      const edge = panel.getBoundingClientRect().right;
      const c = document.querySelector(s);
      return {
        sideways: panel.scrollWidth - panel.clientWidth,
        chip: c.getBoundingClientRect().right <= edge,
        cross: c.querySelector('.remove').getBoundingClientRect().right <= edge,
        tooltip: c.title,
      };
    }, chip);
    assert.deepEqual(fit, { sideways: 0, chip: true, cross: true, tooltip: `#${tag}` });
    shot(await driver.screenshot(), 'inspector-long-tag.png');
    await clickOn(`${chip} .remove`);
    await driver.until(
      async (id, t) => !(await invoke('list_textures', {})).find((x) => x.id === id).tags.includes(t),
      {
        what: 'the long tag to be removed',
        args: [byName['rust plate'], tag],
      },
    );
  });

  it('sets the category to none and a blend from the menus', async () => {
    const before = await stored('rust plate');
    assert.equal(before.category, 'Rust');
    const note = await driver.run(() => document.querySelector('.inspector [data-menu="category"] .label').textContent);
    assert.equal(note, `Category · ${before.categorySource}`);
    await choose('.inspector [data-menu="category"] select', 'Uncategorized');
    await driver.until(async (id) => (await invoke('list_textures', {})).find((t) => t.id === id).category === null, {
      what: 'no category',
      args: [byName['rust plate']],
    });
    assert.equal(
      await driver.run(() => document.querySelector('.inspector [data-menu="category"] .label').textContent),
      'Category',
    );
    const blend = before.blend === 'multiply' ? 'Screen' : 'Multiply';
    await choose('.inspector [data-menu="blend"] select', blend);
    const after = await driver.until(
      async (id, b) => {
        const t = (await invoke('list_textures', {})).find((x) => x.id === id);
        return t.blend === b ? t : null;
      },
      { what: 'the blend', args: [byName['rust plate'], blend.toLowerCase()] },
    );
    assert.deepEqual([after.categorySource, after.blendSource], ['user', 'user']);
    assert.equal(await menuText('.inspector [data-menu="blend"] select'), blend);
    assert.equal(
      await driver.run(() => document.querySelector('.inspector [data-menu="blend"] .label').textContent),
      'Best blend',
    );
  });

  it('copies a palette colour and shows "Copied" on its swatch for a moment', async () => {
    const colour = (await stored('rust plate')).palette[0];
    await clickOn('.inspector .swatch');
    assert.equal(await driver.run(() => document.querySelector('.inspector .swatch .code').textContent), 'Copied');
    shot(await driver.screenshot(), 'inspector-copied.png');
    assert.equal(await driver.run(() => navigator.clipboard.readText()), colour);
    await driver.until((c) => document.querySelector('.inspector .swatch .code').textContent === c, {
      what: 'the colour back',
      args: [colour],
      timeout: 3000,
    });
  });

  it('shows the multiple form with "Mixed" and sets a category on all', async () => {
    await clickOn(tile('old paper'));
    await clickOn(tile('paper sheet'), 'ctrl');
    await clickOn(tile('rust plate'), 'ctrl');
    const heading = await driver.until(() => document.querySelector('.inspector .many')?.textContent, {
      what: 'the multiple form',
    });
    assert.equal(heading, '3 textures');
    assert.equal(await driver.run(() => document.querySelectorAll('.inspector .mosaic .cell img').length), 3);
    assert.equal(await menuText('.inspector [data-menu="category"] select'), 'Mixed');
    await choose('.inspector [data-menu="category"] select', 'Paper');
    await driver.until(
      async (ids) =>
        (await invoke('list_textures', {})).filter((t) => ids.includes(t.id)).every((t) => t.category === 'Paper'),
      { what: 'Paper on all three', args: [[byName['old paper'], byName['paper sheet'], byName['rust plate']]] },
    );
    assert.equal(await menuText('.inspector [data-menu="category"] select'), 'Paper');
  });

  it('adds a tag to all of a multiple selection', async () => {
    await clickOn('.inspector input.add');
    input('keys', 'Warm', '<Return>');
    await driver.until(() => document.querySelector('.inspector .chip[data-tag="warm"]'), { what: 'the tag on all' });
    const list = await driver.run(() => invoke('list_textures', {}));
    const three = [byName['old paper'], byName['paper sheet'], byName['rust plate']];
    assert.ok(list.filter((t) => three.includes(t.id)).every((t) => t.tags.includes('warm')));
  });

  it('points a missing texture at its file again with "Locate…"', async () => {
    const smoke = await stored('smoke');
    const moved = join(work, 'moved smoke.png');
    renameSync(smoke.path, moved);
    await driver.run(() => invoke('check_missing', {}));
    await clickOn(tile('smoke'));
    const warning = await driver.until(() => document.querySelector('.inspector .warning.missing')?.textContent, {
      what: 'the missing file',
    });
    assert.ok(warning.includes('File missing.'), warning);
    shot(await driver.screenshot(), 'inspector-missing.png');
    await clickOn('.inspector .warning.missing button');
    await untilWindow(`Locate ${smoke.fileName}`);
    input('keys', '<ctrl-l>', moved, '<Return>');
    await driver.until(async (id) => !(await invoke('list_textures', {})).find((t) => t.id === id).missing, {
      what: 'the texture to be relinked',
      args: [byName['smoke']],
    });
    await driver.until(() => !document.querySelector('.inspector .warning.missing'), { what: 'the warning to go' });
    assert.equal((await stored('smoke')).path, moved);
  });

  it('shows "Can\'t read this file" and the analysis error for a file that cannot be decoded', async () => {
    const broken = join(work, 'broken grain.png');
    writeFileSync(broken, Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), Buffer.alloc(64, 7)]));
    await driver.run((p) => invoke('import_paths', { paths: [p] }), broken);
    const t = await driver.until(
      async () =>
        (await invoke('list_textures', {})).find(
          (x) => x.fileName === 'broken grain.png' && x.analysisState === 'error',
        ) ?? null,
      { what: 'the broken file to be analysed' },
    );
    byName['broken grain'] = t.id;
    await clickOn(tile('broken grain'));
    const form = await driver.until(
      () => {
        const state = document.querySelector('.inspector .preview .state')?.textContent.trim();
        const warning = document.querySelector('.inspector .warning:not(.missing)')?.textContent;
        return state && warning ? { state, warning } : null;
      },
      { what: 'the unreadable file' },
    );
    assert.deepEqual(form, { state: "Can't read this file", warning: t.analysisError });
    shot(await driver.screenshot(), 'inspector-unreadable.png');
  });

  it('marks a texture with transparency "PNG α" on its tile, whatever its format', async () => {
    const decal = join(work, 'clear decal.tga');
    writeTga(decal, 96);
    await driver.run((p) => invoke('import_paths', { paths: [p] }), decal);
    const t = await driver.until(
      async () =>
        (await invoke('list_textures', {})).find(
          (x) => x.fileName === 'clear decal.tga' && x.analysisState === 'done' && x.thumb,
        ) ?? null,
      { what: 'the decal to be analysed' },
    );
    assert.deepEqual([t.format, t.hasAlpha], ['TGA', true]);
    const badge = (id) =>
      driver.run((i) => {
        const b = document.querySelector(`.tile[data-id="${i}"] .badge`);
        return (
          b && { text: b.textContent.trim(), name: b.getAttribute('aria-label'), drawn: !!b.querySelector('svg path') }
        );
      }, id);
    await driver.until((id) => document.querySelector(`.tile[data-id="${id}"] .badge`), {
      what: 'the badge',
      args: [t.id],
    });
    assert.deepEqual(await badge(t.id), { text: 'PNG', name: 'PNG alpha', drawn: true });
    assert.equal(await badge(byName['old paper']), null);
    shot(await driver.screenshot(), 'inspector-alpha-badge.png');
  });

  it('shows the three forms in each theme', async () => {
    for (const theme of ['slab', 'graycard', 'chalk']) {
      await clickOn(tile('rust plate'));
      await driver.until(() => document.querySelector('.inspector .preview img')?.complete, {
        what: 'the single form',
      });
      shot(await driver.screenshot(), `inspector-single-${theme}.png`);
      await clickOn(tile('old paper'), 'shift');
      await driver.until(() => document.querySelector('.inspector .many'), { what: 'the multiple form' });
      shot(await driver.screenshot(), `inspector-multiple-${theme}.png`);
      input('keys', '<Escape>');
      const stats = await driver.until(
        () => document.querySelector('.inspector .nothing') && document.querySelector('.inspector .hint')?.textContent,
        {
          what: 'the empty form',
        },
      );
      assert.equal(stats, 'Click a texture to see its info. Press T to test it on your image.');
      shot(await driver.screenshot(), `inspector-empty-${theme}.png`);
      input('keys', 'T');
      await sleep(300);
    }
  });
});
