// Journeys through the floating surfaces: the import panel from "Adding" to "Import complete"
// with its failure list and the tiles of failed analyses, dismissed and shown again by the next
// import and by a relaunch with a known folder on its command line; a start with a folder on
// its command line; the settings overlay with its theme cards, library actions and ways to
// close; the info and error toasts. The real executable under Xvfb, real pointer and keys
// through the input helper (run.sh provides the display, the session bus and a data folder of
// its own). Every step waits for the state it checks: the machine may be slow.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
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

// Polls the panel until `test` accepts what it shows; a time-out tells what it showed last.
async function untilPanel(test, what, every) {
  let last = null;
  try {
    return await untilValue(
      async () => {
        last = await panel();
        return last && test(last) ? last : null;
      },
      what,
      every,
    );
  } catch (e) {
    e.message += `; the panel showed ${JSON.stringify(last)}`;
    throw e;
  }
}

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

// Another process takes the library's write lock (waiting for the app's write to end) and
// holds it while `during` runs (a minute at most).
async function whileLibraryHeld(during) {
  const marker = join(work, `held-${Date.now()}`);
  const script = join(work, 'hold.sh');
  writeFileSync(script, 'touch "$1"\nfor i in $(seq 600); do [ -e "$1" ] || exit 0; sleep 0.1; done\n');
  const holder = spawn(
    'sqlite3',
    [join(dataDir, 'library.sqlite'), '.timeout 10000', 'BEGIN EXCLUSIVE;', `.shell sh ${script} ${marker}`, 'COMMIT;'],
    { stdio: 'ignore' },
  );
  const ended = new Promise((resolve) => holder.once('exit', resolve));
  try {
    await untilValue(() => existsSync(marker), 'the library to be held');
    return await during();
  } finally {
    rmSync(marker, { force: true });
    assert.equal(await ended, 0, 'the holder of the library');
  }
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

  // The status the native side holds, read by the journey (the page lives on the events alone).
  const nativeStatus = () => driver.run(() => invoke('import_status', {}));
  const dismiss = async () => {
    await clickOn(`${PANEL} button[aria-label="Dismiss"]`);
    await driver.until((sel) => !document.querySelector(sel), { what: 'the panel to hide', args: [PANEL] });
  };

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
    // The inserts wait while the library is held, so adding is seen.
    await whileLibraryHeld(async () => {
      await dropFiles(folder, join(work, 'notes.txt'), join(work, 'readme.md'));
      // "Adding 0 of 0" comes first, while the folder is read; then the files found: the
      // folder's images and the two files named directly.
      const found = good + 2 + 2;
      const adding = await untilPanel(
        (p) => p.heading.startsWith('Adding') && p.heading.endsWith(` of ${found}`),
        `adding the ${found} files found`,
      );
      assert.match(adding.heading, new RegExp(`^Adding \\d+ of ${found}$`));
      // While the inserts wait for the library, the last file of the folder goes away before
      // its turn comes.
      rmSync(join(folder, `grain overlay ${good - 1}.png`));
      await sleep(400); // the bar's transition
      shot(await driver.screenshot(), 'panels-import-adding.png');
    });

    // Once analysing shows, the library is held again so that the screenshot catches it.
    const next = await untilPanel((p) => !p.heading.startsWith('Adding'), 'the panel to leave adding', 20);
    if (next.heading.startsWith('Analyzing'))
      await whileLibraryHeld(async () => {
        await sleep(300);
        if ((await panel())?.heading.startsWith('Analyzing'))
          shot(await driver.screenshot(), 'panels-import-analyzing.png');
      });

    const done = await untilPanel((p) => p.heading === 'Import complete', 'the import to complete');
    // The vanished file and the two unsupported ones; the two added files whose analysis failed
    // are analysed too, with the error on their rows. The panel counts as the native side does.
    const status = await nativeStatus();
    assert.deepEqual([status.added, status.failed], [good - 1 + 2, 3]);
    assert.equal(done.counts, `${status.added} added · ${status.failed} couldn't be read`);
    assert.deepEqual([done.note, done.bar, done.failures], [null, '100%', []]);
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
    await driver.until((sel) => document.querySelector(`${sel} .failed`), { what: 'the failed count', args: [PANEL] });
    await clickOn(`${PANEL} .failed`);
    const { failures } = await untilPanel((p) => p.failures.length > 0, 'the failure list');
    const status = await nativeStatus();
    assert.deepEqual(
      failures,
      status.failures.map((f) => [f.path.slice(f.path.lastIndexOf('/') + 1), f.reason]),
    );
    // The vanished file and the two unsupported ones, with their reasons.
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
  });

  it('shows "Can\'t read" on the tiles of the textures whose analysis failed', async () => {
    // The cut-off PNG and the text under a PNG name were added and failed their analysis.
    const failed = await driver.run(async () =>
      (await invoke('list_textures', {})).filter((t) => t.analysisState === 'error'),
    );
    assert.deepEqual(failed.map((t) => t.fileName).sort(), ['broken.png', 'notes.png']);
    for (const t of failed) {
      await clickOn('#search');
      input('keys', '<ctrl-a>', '<BackSpace>', t.fileName.split('.')[0]);
      const state = await driver.until(
        (id) => {
          const tiles = document.querySelectorAll('.tile');
          const s = tiles.length === 1 && document.querySelector(`.tile[data-id="${id}"] .state`);
          return s ? { text: s.textContent.trim(), error: s.classList.contains('error') } : null;
        },
        { what: `the tile of ${t.fileName} alone`, args: [t.id] },
      );
      assert.deepEqual(state, { text: "Can't read", error: true });
    }
    shot(await driver.screenshot(), 'panels-tile-cant-read.png');
    input('keys', '<ctrl-a>', '<BackSpace>');
    await driver.until(() => document.querySelectorAll('.tile').length > 1, { what: 'the search cleared' });
  });

  it('hides when dismissed and shows again for the next import', async () => {
    await dismiss();
    await dropFiles(more);
    await untilPanel((p) => p.heading === 'Import complete' && p.counts === '3 added', 'the next import');
  });

  it('shows the outcome of a second launch with a known folder and a new file on its command line', async () => {
    await dismiss();
    const fresh = join(work, 'fresh leak.png');
    writeImage(fresh, 96, 70);
    // The new file's insert waits while the library is held, so the request is seen while it
    // runs; a request seen running shows the dismissed panel again.
    await whileLibraryHeld(async () => {
      // The second launch hands its paths to the running instance and ends.
      const relaunch = spawnSync(process.env.SOLVANE_APP, [more, fresh], {
        env: process.env,
        encoding: 'utf8',
        timeout: 30000,
      });
      assert.equal(relaunch.status, 0, relaunch.stderr);
      await untilPanel((p) => p.heading.startsWith('Adding'), 'the panel to show the relaunch');
    });
    const known = await untilPanel((p) => p.heading === 'Import complete', 'the relaunch outcome');
    assert.deepEqual([known.heading, known.counts], ['Import complete', '1 added · 3 already in library']);
    shot(await driver.screenshot(), 'panels-import-relaunch.png');
    await dismiss();
  });

  it('imports a folder named on the command line of a start', async () => {
    const late = join(work, 'late');
    mkdirSync(late, { recursive: true });
    for (let i = 0; i < 2; i++) writeImage(join(late, `film dust ${i}.png`), 96, 80 + i);
    await session.quit();
    driver = await session.start({ args: [late] });
    // The page shows them, whether they were stored before it loaded or arrived after.
    const ids = await driver.until(
      async (dir) => {
        const added = (await invoke('list_textures', {})).filter((t) => t.path.startsWith(`${dir}/`));
        return added.length === 2 && added.every((t) => document.querySelector(`.tile[data-id="${t.id}"]`))
          ? added.map((t) => t.id)
          : null;
      },
      { what: 'the tiles of the folder given at the start', args: [late] },
    );
    assert.equal(ids.length, 2);
    // The import may have ended before the page listened, and then no panel shows. Once it has
    // ended (and the notifier's last ticks have passed) a panel shown is dismissed.
    await driver.until(async () => !(await invoke('import_status', {})).active, { what: 'the import to end' });
    await sleep(600);
    if (await panel()) await dismiss();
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
