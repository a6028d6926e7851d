// Journeys through the floating surfaces: the import panel from "Adding" to "Import complete"
// with its failure list, dismissed and shown again by the next import, and the outcome of a
// relaunch with known folders on the command line; the settings overlay with its theme cards,
// library actions and ways to close; the info and error toasts. The real executable under
// Xvfb, real pointer and keys through the input helper (run.sh provides the display, the
// session bus and a data folder of its own).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, input, shot, sleep, writeImage } from './session.mjs';

const work = mkdtempSync(join(tmpdir(), 'solvane-panels-'));
const dataDir = join(process.env.XDG_DATA_HOME, 'com.solvane.desktop');

const session = new AppSession();
let driver;
const clickOn = (selector, ...mods) => session.clickOn(selector, ...mods);

const PANEL = '[data-testid="import-panel"]';
const DIALOG = '[role="dialog"][aria-label="Settings"]';

// What the import panel shows: its heading, counts, note and failure list (null when hidden).
const panel = () =>
  driver.run((sel) => {
    const p = document.querySelector(sel);
    if (!p) return null;
    return {
      heading: p.querySelector('h2').textContent,
      counts: p.querySelector('.counts').textContent.replace(/\s+/g, ' ').trim(),
      note: p.querySelector('.note')?.textContent ?? null,
      bar: p.querySelector('.bar').style.width,
      failures: [...p.querySelectorAll('.failures li')].map((li) => [...li.children].map((c) => c.textContent)),
    };
  }, PANEL);

// Polls `get` every `every` ms until it yields a value.
async function untilValue(get, what, every = 100, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await get();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// Polls the panel until `test` accepts what it shows.
const untilPanel = (test, what, every) =>
  untilValue(
    async () => {
      const p = await panel();
      return p && test(p) ? p : null;
    },
    what,
    every,
  );

const toastShown = () =>
  driver.run(() => {
    const t = document.querySelector('[data-testid="toast"]');
    if (!t) return null;
    const s = getComputedStyle(t);
    return { text: t.textContent, bg: s.backgroundColor, fg: s.color };
  });

// Drags files from another application onto the library area, as a user adds them.
async function dropFiles(...paths) {
  const at = await session.screenPoint('.library');
  input('drag-files', at.x, at.y + 80, ...paths);
}

// Another process holds the library's write lock for `seconds`; resolves to its exit status.
function holdLibrary(seconds) {
  const holder = spawn(
    'sqlite3',
    [join(dataDir, 'library.sqlite'), '.timeout 10000', 'BEGIN EXCLUSIVE;', `.shell sleep ${seconds}`, 'COMMIT;'],
    {
      stdio: 'ignore',
    },
  );
  return new Promise((resolve) => holder.once('exit', resolve));
}

// Tags the first element matching `selector` whose text starts with `text`, for clickOn.
const mark = (selector, text, name) =>
  driver.run(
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

before(async () => {
  driver = await session.start();
});

after(async () => {
  await session.quit();
  rmSync(work, { recursive: true, force: true });
});

describe('the import panel', () => {
  const folder = join(work, 'overlays');
  const more = join(work, 'more');
  const good = 40;

  before(() => {
    mkdirSync(folder, { recursive: true });
    for (let i = 0; i < good; i++)
      writeImage(join(folder, `grain overlay ${String(i).padStart(2, '0')}.png`), 768, i + 1);
    // Two files that are added but cannot be decoded: a cut-off PNG and text under a PNG name.
    writeImage(join(work, 'whole.png'), 256, 99);
    writeFileSync(join(folder, 'broken.png'), readFileSync(join(work, 'whole.png')).subarray(0, 400));
    writeFileSync(join(folder, 'notes.png'), 'not an image at all\n');
    // Files that cannot be imported: named directly but no images.
    writeFileSync(join(work, 'notes.txt'), 'shopping list\n');
    writeFileSync(join(work, 'readme.md'), '# read me\n');
    mkdirSync(more, { recursive: true });
    for (let i = 0; i < 3; i++) writeImage(join(more, `light leak ${i}.png`), 96, 60 + i);
  });

  it('follows an import through adding and analysing to "Import complete" with its counts', async () => {
    // Every state the panel shows, recorded in the page as it changes.
    await driver.run(() => {
      window.__panel = [];
      new MutationObserver(() => {
        const p = document.querySelector('[data-testid="import-panel"]');
        const heading = p?.querySelector('h2').textContent;
        if (!heading || window.__panel.at(-1)?.heading === heading) return;
        const note = p.querySelector('.note')?.textContent ?? null;
        window.__panel.push({ heading, note, bar: p.querySelector('.bar').style.width });
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;
    });
    const released = holdLibrary(4.5);
    await sleep(200);
    await dropFiles(folder, join(work, 'notes.txt'), join(work, 'readme.md'));
    const adding = await untilPanel((p) => /^Adding \d+ of \d+$/.test(p.heading), 'the panel adding');
    assert.match(adding.heading, new RegExp(`^Adding \\d+ of ${good + 2 + 2}$`));
    // While the inserts wait for the library, the last file of the folder goes away before
    // its turn comes.
    rmSync(join(folder, `grain overlay ${good - 1}.png`));
    await sleep(400); // the bar's transition
    shot(await driver.screenshot(), 'panels-import-adding.png');
    assert.equal(await released, 0);

    // Once analysing shows, the library is held again so that the screenshot catches it.
    const next = await untilPanel((p) => !p.heading.startsWith('Adding'), 'the panel to leave adding', 20);
    if (next.heading.startsWith('Analyzing')) {
      const holding = holdLibrary(2);
      await sleep(300);
      const still = await panel();
      if (still.heading.startsWith('Analyzing')) shot(await driver.screenshot(), 'panels-import-analyzing.png');
      assert.equal(await holding, 0);
    }

    const done = await untilPanel((p) => p.heading === 'Import complete', 'the import to complete');
    // The vanished file and the two unsupported ones; the two added files whose analysis failed
    // are analysed too, with the error on their rows.
    assert.equal(done.counts, `${good - 1 + 2} added · 3 couldn't be read`);
    const shown = await panel();
    assert.deepEqual([shown.note, shown.bar, shown.failures], [null, '100%', []]);
    const states = await driver.run(() => window.__panel);
    assert.deepEqual(
      [...new Set(states.map((p) => p.heading.split(' ')[0]))],
      ['Adding', 'Analyzing', 'Import'],
      JSON.stringify(states),
    );
    const analysing = states.filter((p) => p.heading.startsWith('Analyzing'));
    for (const p of analysing) {
      assert.match(p.heading, new RegExp(`^Analyzing \\d+ of ${good - 1 + 2}$`));
      assert.equal(p.note, 'You can keep browsing and testing while this runs.');
      assert.ok(parseFloat(p.bar) >= 30 && parseFloat(p.bar) < 100, p.bar);
    }
  });

  it('opens and closes the list of the files that could not be read', async () => {
    await clickOn(`${PANEL} .failed`);
    const open = await driver.until((sel) => document.querySelector(`${sel} .failures`) && true, {
      what: 'the failure list',
      args: [PANEL],
    });
    assert.ok(open);
    const { failures } = await panel();
    const byName = Object.fromEntries(failures);
    const vanished = `grain overlay ${good - 1}.png`;
    assert.deepEqual(Object.keys(byName).sort(), [vanished, 'notes.txt', 'readme.md']);
    assert.equal(byName['notes.txt'], 'Not a supported image (JPG, PNG, TIFF, PSD, WebP, EXR, HEIC…)');
    assert.equal(byName[vanished], 'No such file or directory (os error 2)');
    assert.equal(
      await driver.run((sel) => document.querySelector(`${sel} .failed`).getAttribute('aria-expanded'), PANEL),
      'true',
    );
    shot(await driver.screenshot(), 'panels-import-failures-slab.png');
    // The same panel in the two light themes (Shift+T), then slab again.
    for (const theme of ['graycard', 'chalk', null]) {
      input('keys', 'T');
      await driver.until((t) => document.documentElement.getAttribute('data-theme') === t, {
        what: `theme ${theme}`,
        args: [theme],
      });
      if (theme) shot(await driver.screenshot(), `panels-import-failures-${theme}.png`);
    }
    await clickOn(`${PANEL} .failed`);
    await driver.until((sel) => !document.querySelector(`${sel} .failures`), {
      what: 'the failure list to close',
      args: [PANEL],
    });
    // The cut-off PNG and the text under a PNG name were added and failed their analysis, which
    // shows on their rows and not in the list.
    const failed = await driver.run(async () =>
      (await invoke('list_textures', {}))
        .filter((t) => t.analysisState === 'error')
        .map((t) => t.fileName)
        .sort(),
    );
    assert.deepEqual(failed, ['broken.png', 'notes.png']);
  });

  it('hides when dismissed and shows again for the next import', async () => {
    await clickOn(`${PANEL} button[aria-label="Dismiss"]`);
    await driver.until((sel) => !document.querySelector(sel), { what: 'the panel to hide', args: [PANEL] });
    await dropFiles(more);
    await untilPanel((p) => p.heading === 'Import complete' && p.counts === '3 added', 'the next import');
  });

  it('shows the outcome of a second launch with known folders on its command line', async () => {
    await clickOn(`${PANEL} button[aria-label="Dismiss"]`);
    await driver.until((sel) => !document.querySelector(sel), { what: 'the panel to hide', args: [PANEL] });
    // The second launch hands its paths to the running instance and ends.
    const relaunch = spawnSync(process.env.SOLVANE_APP, [more], { env: process.env, encoding: 'utf8', timeout: 30000 });
    assert.equal(relaunch.status, 0, relaunch.stderr);
    const known = await untilPanel((p) => p.counts.includes('already in library'), 'the relaunch outcome');
    assert.deepEqual([known.heading, known.counts], ['Import complete', '0 added · 3 already in library']);
  });

  it('shows the outcome of a start with known folders on its command line', async () => {
    await session.quit();
    driver = await session.start({ args: [more] });
    const known = await untilPanel((p) => p.heading === 'Import complete', 'the outcome after the start');
    assert.deepEqual([known.heading, known.counts], ['Import complete', '0 added · 3 already in library']);
    shot(await driver.screenshot(), 'panels-import-relaunch.png');
    await clickOn(`${PANEL} button[aria-label="Dismiss"]`);
  });
});

describe('the settings overlay', () => {
  const cardColours = () =>
    driver.run(
      (sel) =>
        [...document.querySelectorAll(`${sel} .card`)].map((c) => {
          const s = getComputedStyle(c);
          return { bg: s.backgroundColor, fg: s.color, outlined: s.outlineStyle !== 'none' };
        }),
      DIALOG,
    );
  const slab = { bg: 'rgb(46, 46, 46)', fg: 'rgb(255, 255, 255)' };
  const graycard = { bg: 'rgb(119, 119, 119)', fg: 'rgb(0, 0, 0)' };
  const chalk = { bg: 'rgb(227, 227, 227)', fg: 'rgb(0, 0, 0)' };
  const cards = (active) => [slab, graycard, chalk].map((c, i) => ({ ...c, outlined: i === active }));

  it('opens with the Settings button, lists the shortcuts, and switches themes from its cards', async () => {
    assert.ok(await mark('aside button', 'Settings', 'settings'));
    await clickOn('[data-e2e="settings"]');
    await driver.until((sel) => document.querySelector(sel), { what: 'the settings', args: [DIALOG] });
    assert.deepEqual(await cardColours(), cards(0));
    const text = await driver.run((sel) => {
      const d = document.querySelector(sel);
      return {
        close: d.querySelector('header button').textContent.replace(/\s+/g, ' ').trim(),
        library: d.querySelector('.description').textContent.replace(/\s+/g, ' ').trim(),
        keys: [...d.querySelectorAll('.shortcuts .keys')].map((k) => k.textContent),
      };
    }, DIALOG);
    assert.equal(text.close, 'Close Esc');
    const count = (await driver.run(() => invoke('list_textures', {}))).length;
    assert.equal(
      text.library,
      `${count} textures. Re-analyzing redoes thumbnails, color, blend and seamless checks. Your edits are kept.`,
    );
    assert.deepEqual(text.keys, [
      'T',
      'Arrows',
      'Ctrl+F  /',
      'Ctrl+A',
      'S',
      'Ctrl+O',
      'Backspace/Delete',
      'Shift+T',
      'B  Shift+B',
      '0',
      '[  ]',
      'I  D  R',
      'C  /  hold \\',
      'Ctrl+S  Ctrl+Enter',
      'Drag · scroll · double-click',
    ]);
    shot(await driver.screenshot(), 'panels-settings-slab.png');

    for (const [i, id] of [
      [1, 'graycard'],
      [2, 'chalk'],
      [0, 'slab'],
    ]) {
      await clickOn(`${DIALOG} .card[data-theme="${id}"]`);
      await driver.until((t) => (document.documentElement.getAttribute('data-theme') ?? 'slab') === t, {
        what: id,
        args: [id],
      });
      assert.deepEqual(await cardColours(), cards(i));
      if (id !== 'slab') shot(await driver.screenshot(), `panels-settings-${id}.png`);
    }
    assert.equal((await driver.run(() => invoke('get_settings', {}))).theme, 'slab');
  });

  it('closes with Escape, a click on the backdrop, and not with presses inside the dialog', async () => {
    input('keys', '<Escape>');
    await driver.until((sel) => !document.querySelector(sel), { what: 'Escape to close it', args: [DIALOG] });
    input('keys', '<ctrl-comma>');
    await driver.until((sel) => document.querySelector(sel), { what: 'Ctrl+comma to open it', args: [DIALOG] });
    await clickOn(`${DIALOG} .description`);
    // A press inside that is let go on the backdrop.
    const inside = await session.screenPoint(`${DIALOG} .title`);
    const rect = await driver.run(() => ({ w: innerWidth, h: innerHeight }));
    const backdrop = { x: session.origin.x + rect.w - 12, y: session.origin.y + Math.round(rect.h / 2) };
    input('drag', inside.x, inside.y, backdrop.x, backdrop.y);
    await sleep(300);
    assert.ok(await driver.run((sel) => !!document.querySelector(sel), DIALOG), 'still open');
    input('click', backdrop.x, backdrop.y);
    await driver.until((sel) => !document.querySelector(sel), {
      what: 'the backdrop click to close it',
      args: [DIALOG],
    });
  });

  it('re-analyses the whole library with its toast, and finds moved files', async () => {
    const list = await driver.run(() => invoke('list_textures', {}));
    input('keys', '<ctrl-comma>');
    await driver.until((sel) => document.querySelector(sel), { what: 'the settings', args: [DIALOG] });
    assert.ok(await mark(`${DIALOG} button`, 'Re-analyze all', 'reanalyze'));
    await clickOn('[data-e2e="reanalyze"]');
    const toast = await untilValue(toastShown, 'the toast');
    // Info toasts invert the theme: slab's white text colour becomes the background.
    assert.deepEqual(toast, {
      text: `Re-analyzing ${list.length} textures`,
      bg: 'rgb(255, 255, 255)',
      fg: 'rgb(46, 46, 46)',
    });
    shot(await driver.screenshot(), 'panels-settings-reanalyze.png');
    // A re-analysis found no files: the panel does not stay.
    await driver.until(async (sel) => !document.querySelector(sel) && !(await invoke('import_status', {})).active, {
      what: 'the re-analysis to end',
      args: [PANEL],
    });

    const gone = list.find((t) => t.fileName === 'light leak 0.png');
    rmSync(gone.path);
    assert.ok(await mark(`${DIALOG} button`, 'Check for moved files', 'check'));
    await clickOn('[data-e2e="check"]');
    await driver.until(async (id) => (await invoke('list_textures', {})).find((t) => t.id === id).missing, {
      what: 'the moved file to be found missing',
      args: [gone.id],
    });
    input('keys', '<Escape>');
    await driver.until((sel) => !document.querySelector(sel), { what: 'the settings to close', args: [DIALOG] });
  });
});

describe('toasts', () => {
  it('shows the failure of "Open in Photoshop" as a red error toast with white text in every theme', async () => {
    await clickOn('.tile .box');
    for (const [theme, danger] of [
      ['slab', 'rgb(255, 90, 69)'],
      ['chalk', 'rgb(194, 33, 15)'],
    ]) {
      if (theme === 'chalk') {
        input('keys', '<T>', '<T>');
        await driver.until(() => document.documentElement.getAttribute('data-theme') === 'chalk', { what: 'chalk' });
      }
      input('keys', '<ctrl-o>');
      const toast = await untilValue(async () => {
        const t = await toastShown();
        return t?.bg === danger ? t : null;
      }, `the error toast in ${theme}`);
      assert.deepEqual(toast, {
        text: "Couldn't open Photoshop: Photoshop isn't installed on this computer.",
        bg: danger,
        fg: 'rgb(255, 255, 255)',
      });
      shot(await driver.screenshot(), `panels-toast-error-${theme}.png`);
    }
  });
});
