// End-to-end journeys: the real executable under Xvfb, driven through WebKitWebDriver as a
// person would use it. run.sh provides the display, the session bus and a temporary
// XDG_DATA_HOME; SOLVANE_APP names the executable and E2E_OUT the folder for screenshots.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { encodePng } from '../../icons/generate.mjs';
import { failingStart } from './failing_start.mjs';
import { sleep, untilNoWindow, untilWindow } from './session.mjs';
import { Driver } from './webdriver.mjs';

const app = process.env.SOLVANE_APP;
const out = process.env.E2E_OUT ?? tmpdir();
const dataDir = join(process.env.XDG_DATA_HOME, 'com.solvane.desktop');
const cacheDir = join(dataDir, 'cache');
const work = mkdtempSync(join(tmpdir(), 'solvane-e2e-'));
// The user's Pictures folder, where a save dialog given a bare name opens.
const pictures = join(work, 'Pictures');
mkdirSync(pictures, { recursive: true });
writeFileSync(join(process.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_PICTURES_DIR="${pictures}"\n`);

// A square test image whose pixels depend on `seed`, so every image has its own hash.
function writeImage(path, size, seed) {
  const px = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      px[i] = (x * seed) & 255;
      px[i + 1] = (y * 3 + seed * 40) & 255;
      px[i + 2] = ((x ^ y) + seed) & 255;
      px[i + 3] = 255;
    }
  }
  writeFileSync(path, encodePng(size, px, 1));
}

// Records every event of the given names in the page.
const recordEvents = async (names) => {
  window.__e2e = window.__e2e ?? { events: [] };
  for (const name of names) await window.__SOLVANE__.listen(name, (e) => window.__e2e.events.push(e));
  return true;
};

// Helpers the journeys call inside the page: invoke a command, load an image.
const pageHelpers = () => {
  window.invoke = (cmd, args) => window.__SOLVANE__.invoke(cmd, args);
  // Resolves to "load" or "error" for an image element loading `src`.
  window.loadImage = (src) =>
    new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth > 0 ? 'load' : 'error');
      img.onerror = () => resolve('error');
      img.src = src;
    });
  return true;
};

let driver;
let pageOrigin; // the page's top-left corner on the screen, found by the file-drag journey

// Runs the input helper (real pointer and keyboard) and waits for it.
function input(...args) {
  return spawnSync(process.env.E2E_INPUT, args.map(String), { env: process.env, encoding: 'utf8', timeout: 30000 });
}

// Starts a shell operation in the page without waiting, acts with `keys` (`hold` ms after its
// dialog shows), and returns what the operation resolved to.
async function answerWith(cmd, args, keys, hold = 0) {
  // Titled, so that the keys wait for the dialog to show.
  const title = 'A dialog under test';
  await driver.run(
    (c, a) => {
      window.__answer = undefined;
      window.__SOLVANE__.invoke(c, a).then(
        (v) => (window.__answer = { value: v }),
        (e) => (window.__answer = { error: e }),
      );
      return true;
    },
    cmd,
    { ...args, title },
  );
  await untilWindow(title);
  await sleep(hold);
  const typed = input('keys', ...keys);
  assert.equal(typed.status, 0, typed.stderr);
  const answer = await driver.until(() => window.__answer, { what: `${cmd} to be answered`, timeout: 20000 });
  await untilNoWindow(title);
  return answer;
}

// The reply probe (reply_probe.c) in the application notes here when WebKit makes its shared
// script context and any reply converted in another context than the one it was made in.
const probeLog = join(work, 'reply probe');
// The probe's lines of the application process.
const probed = () => {
  const { app } = driver.processes();
  const lines = existsSync(probeLog) ? readFileSync(probeLog, 'utf8').split('\n') : [];
  return lines.filter((l) => l.startsWith(`${app} `)).map((l) => l.slice(`${app} `.length));
};

before(async () => {
  assert.ok(app, 'SOLVANE_APP must name the executable');
  assert.ok(process.env.E2E_REPLY_PROBE, 'E2E_REPLY_PROBE must name the reply probe');
  driver = await Driver.start(app, ['--automation'], {
    ...process.env,
    LD_PRELOAD: process.env.E2E_REPLY_PROBE,
    E2E_REPLY_PROBE_LOG: probeLog,
  });
});

let crashedApp; // the application whose page process the last journey ended

after(async () => {
  await driver?.quit();
  // WebDriver lets go of an application whose page crashed: end it here.
  if (crashedApp) {
    try {
      process.kill(crashedApp, 'SIGTERM');
    } catch {
      // already gone
    }
  }
});

// Waits until the page has started and installs the helpers.
async function pageReady() {
  await driver.until(() => document.querySelector('.app[data-loaded="true"]') !== null, { what: 'the page to load' });
  await driver.run(pageHelpers);
}

describe('start-up', () => {
  it('opens the window at its configured size and starts the page', async () => {
    await pageReady();
    assert.equal(await driver.title(), 'SOLVANE');
    const rect = await driver.windowRect();
    assert.ok(Math.abs(rect.width - 1440) <= 80 && Math.abs(rect.height - 900) <= 80, JSON.stringify(rect));
    const start = await driver.run(() => ({
      bridge: typeof window.__SOLVANE__,
      categories: document.body.textContent.includes('All Textures'),
      origin: location.href,
    }));
    assert.deepEqual(start, { bridge: 'object', categories: true, origin: 'app://localhost/index.html' });
  });

  it('cannot be made smaller than its minimum size', async () => {
    const small = await driver.request('POST', `${driver.session}/window/rect`, { width: 700, height: 400 });
    assert.ok(small.width >= 1080 && small.height >= 680, JSON.stringify(small));
    await driver.request('POST', `${driver.session}/window/rect`, { width: 1440, height: 900 });
  });

  it('serves the page with the policy and its start-script hash, and 404 for unknown paths', async () => {
    const res = await driver.run(async () => {
      const page = await fetch('/index.html');
      const missing = await fetch('/no/such/file.js');
      return { csp: page.headers.get('content-security-policy'), missing: missing.status };
    });
    assert.equal(res.missing, 404);
    const directives = res.csp.split('; ');
    assert.deepEqual(
      directives.map((d) => d.split(' ')[0]),
      ['default-src', 'connect-src', 'img-src', 'style-src', 'script-src', 'font-src'],
    );
    assert.match(directives[4], /^script-src 'self' 'sha256-[A-Za-z0-9+/]+=*'$/);
    assert.equal(directives[3], "style-src 'self' 'unsafe-inline'");
  });

  it('blocks an inline script without its hash, and scripts, connections and images of other origins', async () => {
    const res = await driver.run(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.body.appendChild(s);
      const remote = await import('http://127.0.0.1:9/x.js').then(
        () => 'loaded',
        () => 'blocked',
      );
      const connect = await fetch('http://127.0.0.1:9/').then(
        () => 'loaded',
        () => 'blocked',
      );
      const image = await loadImage('http://127.0.0.1:9/x.png');
      await new Promise((r) => setTimeout(r, 200));
      return { ran: window.__inlineRan === true, remote, connect, image, violations };
    });
    assert.deepEqual([res.ran, res.remote, res.connect, res.image], [false, 'blocked', 'blocked', 'error']);
    for (const directive of ['script-src', 'connect-src', 'img-src'])
      assert.ok(
        res.violations.some((v) => v.startsWith(directive)),
        `${directive}: ${JSON.stringify(res.violations)}`,
      );
  });
});

describe('commands and shell operations', () => {
  it('rejects bad invocations with the exact texts', async () => {
    const cases = [
      ['relink', { path: '/x' }, 'invalid args `id` for command `relink`: command relink missing required key id'],
      [
        'remove_textures',
        { ids: 5 },
        'invalid args `ids` for command `remove_textures`: invalid type: integer `5`, expected a sequence',
      ],
      ['list_texture', {}, 'Command list_texture not found'],
      // The whole name counts: a NUL does not end it, and shows as \u0000.
      ['list_textures\u0000x', {}, 'Command list_textures\\u0000x not found'],
      ['plugin:window|minimize', { label: 'main' }, 'plugin:window|minimize not allowed on window main'],
      [
        'plugin:window|set_theme',
        { label: 'other', theme: 'dark' },
        'plugin:window|set_theme not allowed on window other',
      ],
    ];
    for (const [cmd, args, text] of cases) {
      const got = await driver.run(
        (c, a) =>
          invoke(c, a).then(
            () => 'resolved',
            (e) => e,
          ),
        cmd,
        args,
      );
      assert.equal(got, text, cmd);
    }
    const bytes = await driver.run(() =>
      invoke('relink', new Uint8Array([1, 2, 3])).then(
        () => 'resolved',
        (e) => e,
      ),
    );
    assert.equal(
      bytes,
      'invalid args `id` for command `relink`: command relink expected a value for key id but the IPC call used a bytes payload',
    );
  });

  it('sends a plain copy of the arguments and refuses what cannot be copied; every call is answered', async () => {
    const res = await driver.run(async () => {
      // Settles within 10 s or says that it hung.
      const settle = (p) =>
        Promise.race([
          p.then(
            (v) => ({ value: v }),
            (e) => ({ error: e }),
          ),
          new Promise((r) => setTimeout(() => r('hung'), 10000)),
        ]);
      // What a reactive store hands over: a proxy, here of a nested object.
      const proxied = new Proxy({ ids: new Proxy([], {}) }, {});
      const cyclic = { ids: [] };
      cyclic.self = cyclic;
      let deep = [];
      for (let i = 0; i < 30000; i++) deep = [deep];
      return {
        proxied: await settle(invoke('remove_textures', proxied)),
        withFunction: await settle(invoke('remove_textures', { ids: [], onDone() {} })),
        cyclic: await settle(invoke('remove_textures', cyclic)),
        deep: await settle(invoke('remove_textures', { ids: deep })),
        after: await settle(invoke('categories', {}).then((c) => c.length)),
      };
    });
    assert.deepEqual(res.proxied, { value: null });
    assert.deepEqual(res.withFunction, {
      error: 'The arguments of remove_textures cannot be sent: a function cannot be sent (key "onDone")',
    });
    assert.match(res.cyclic.error ?? '', /^The arguments of remove_textures cannot be sent: .*cyclic/i);
    assert.deepEqual(res.deep, { error: 'The arguments are nested too deeply (more than 128 levels)' });
    assert.deepEqual(res.after, { value: 26 });
  });

  it('refuses invocations that do not come from the main frame', async () => {
    const res = await driver.run(async () => {
      const frame = document.createElement('iframe');
      frame.src = '/favicon.png';
      await new Promise((r) => {
        frame.onload = r;
        document.body.appendChild(frame);
      });
      const w = frame.contentWindow;
      const handler = w.webkit.messageHandlers.solvane;
      const fromFrame = await handler.postMessage({ cmd: 'categories', args: {} }).then(
        () => 'resolved',
        (e) => String(e.message ?? e),
      );
      frame.remove();
      return { bridgeInFrame: typeof w.__SOLVANE__, fromFrame };
    });
    assert.deepEqual(res, {
      bridgeInFrame: 'undefined',
      fromFrame: "Invocation refused: it does not come from the application's main frame",
    });
  });

  it('answers commands with JSON values and granted shell operations with null', async () => {
    const res = await driver.run(async () => ({
      categories: (await invoke('categories', {})).length,
      settings: await invoke('get_settings', {}),
      theme: await invoke('plugin:window|set_theme', { label: 'main', theme: 'light' }),
      back: await invoke('plugin:window|set_theme', { label: 'main', theme: 'dark' }),
    }));
    assert.deepEqual(res, { categories: 26, settings: {}, theme: null, back: null });
  });
});

describe('importing a folder', () => {
  const folder = join(work, 'textures');
  let textures;

  before(() => {
    mkdirSync(folder, { recursive: true });
    const names = ['dust scratches 01', 'light leak warm', 'paper grain', 'film burn', 'rust plate', 'concrete wall'];
    names.forEach((name, i) => writeImage(join(folder, `${name}.png`), 512, i + 1));
  });

  it('leads to textures-upserted and import-status events and thumbnails in the grid', async () => {
    await driver.run(recordEvents, ['textures-upserted', 'import-status']);
    // Another process holds the library's write lock for a moment, so the import surely spans
    // several ticks of the status notifier (a request that starts and ends between two ticks
    // is not announced).
    const holder = spawn(
      'sqlite3',
      [join(dataDir, 'library.sqlite'), 'BEGIN EXCLUSIVE;', '.shell sleep 1.5', 'COMMIT;'],
      {
        stdio: 'ignore',
      },
    );
    const released = new Promise((r) => holder.once('exit', r));
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await driver.run((p) => invoke('import_paths', { paths: [p] }), folder), null);
    assert.equal(await released, 0);
    textures = await driver.until(
      async () => {
        const list = await invoke('list_textures', {});
        return list.length === 6 && list.every((t) => t.analysisState === 'done' && t.thumb) ? list : null;
      },
      { what: 'six analysed textures' },
    );
    await driver.until(
      () =>
        window.__e2e.events.some((e) => e.event === 'import-status' && !e.payload.active && e.payload.phase === 'done'),
      { what: 'the last import status' },
    );
    const seen = await driver.run(() => {
      const upserted = new Set(
        window.__e2e.events.filter((e) => e.event === 'textures-upserted').flatMap((e) => e.payload.map((t) => t.id)),
      );
      const statuses = window.__e2e.events.filter((e) => e.event === 'import-status').map((e) => e.payload);
      return { upserted: [...upserted].length, statuses: statuses.length, last: statuses.at(-1) };
    });
    assert.ok(seen.statuses >= 2, `import-status events: ${seen.statuses}`);
    assert.equal(seen.upserted, 6);
    assert.equal(seen.last.added, 6);
    assert.equal(seen.last.analyzed, 6);
    for (const t of textures) assert.ok(t.thumb.startsWith(cacheDir + '/'), t.thumb);

    const tiles = await driver.until(
      () => {
        const imgs = [...document.querySelectorAll('.tile img')];
        return imgs.length === 6 && imgs.every((i) => i.complete && i.naturalWidth > 0) ? imgs.map((i) => i.src) : null;
      },
      { what: 'six thumbnails to display' },
    );
    assert.ok(
      tiles.every((src) => src.startsWith('asset://localhost/')),
      tiles.join(' '),
    );
  });

  it('serves cache files and refuses files outside the cache, through links and dot segments too', async () => {
    const outside = join(folder, 'paper grain.png');
    const link = join(cacheDir, 'escape.png');
    symlinkSync(outside, link);
    // A real file in a sibling folder whose name begins with the cache folder's.
    mkdirSync(`${cacheDir}2`, { recursive: true });
    writeImage(join(`${cacheDir}2`, 'sibling.png'), 16, 41);
    const thumb = textures[0].thumb;
    const res = await driver.run(
      async (paths) => {
        const out = {};
        for (const [name, p] of Object.entries(paths))
          out[name] = await loadImage(window.__SOLVANE__.convertFileSrc(p));
        return out;
      },
      {
        inside: thumb,
        outside,
        link,
        // Up from the cache to the root and down to the real file outside it.
        dotted: `${cacheDir}/${'../'.repeat(cacheDir.split('/').length - 1)}${outside.slice(1)}`,
        sibling: join(`${cacheDir}2`, 'sibling.png'),
      },
    );
    assert.deepEqual(res, { inside: 'load', outside: 'error', link: 'error', dotted: 'error', sibling: 'error' });
  });

  it('returns cached bytes as an ArrayBuffer and refuses other files by name', async () => {
    const thumb = textures[0].thumb;
    const res = await driver.run(
      async (p, other) => {
        const bytes = await invoke('read_cached', { path: p });
        const refused = await invoke('read_cached', { path: other }).then(
          () => 'resolved',
          (e) => e,
        );
        return {
          kind: Object.prototype.toString.call(bytes),
          buffer: bytes instanceof ArrayBuffer,
          size: bytes.byteLength,
          head: [...new Uint8Array(bytes, 0, 2)],
          refused,
        };
      },
      thumb,
      join(folder, 'paper grain.png'),
    );
    assert.equal(res.buffer, true, res.kind);
    assert.equal(res.size, statSync(thumb).size);
    assert.deepEqual(res.head, [...readFileSync(thumb).subarray(0, 2)]);
    assert.equal(res.refused, 'Not a cached file');
  });

  it('carries large replies and event payloads whole and events in order, characters of several bytes included', async () => {
    // Over a megabyte, so the texts are fetched in parts; of four-byte characters, so a part
    // cut at a plain byte count would split one. The page cannot store texts that long: they
    // are put in the library beside it, as a library written before the limits would hold them.
    const count = 700000;
    const big = '🎞'.repeat(count);
    const id = textures[0].id;
    const stored = spawnSync('sqlite3', [
      '-cmd',
      '.timeout 5000',
      join(dataDir, 'library.sqlite'),
      `INSERT INTO settings(key, value) VALUES ('e2eLarge', replace(hex(zeroblob(${count})), '00', '🎞')); ` +
        `UPDATE textures SET notes = replace(hex(zeroblob(${count})), '00', '🎞') WHERE id = ${id};`,
    ]);
    assert.equal(stored.status, 0, String(stored.stderr));
    const res = await driver.run(
      async (text, id) => {
        const refused = await invoke('set_setting', { key: 'e2eRefused', value: text }).then(
          () => 'stored',
          (e) => e,
        );
        const setting = (await invoke('get_settings', {})).e2eLarge;
        const from = window.__e2e.events.length;
        await invoke('update_textures', { ids: [id], patch: { rating: 2 } });
        await new Promise((r) => setTimeout(r, 500));
        await invoke('update_textures', { ids: [id], patch: { notes: 'short' } });
        for (let i = 0; i < 100; i++) {
          const notes = window.__e2e.events
            .slice(from)
            .filter((e) => e.event === 'textures-upserted')
            .flatMap((e) => e.payload.filter((t) => t.id === id).map((t) => t.notes));
          const shown = (n) => (n === text ? 'big' : n.length > 50 ? `another text of ${n.length} characters` : n);
          if (notes.includes('short')) return { refused, setting: shown(setting), notes: notes.map(shown) };
          await new Promise((r) => setTimeout(r, 100));
        }
        return 'no event';
      },
      big,
      id,
    );
    assert.deepEqual(res, {
      refused: 'A setting value can have at most 100000 characters',
      setting: 'big',
      notes: ['big', 'short'],
    });
  });

  it('hands the paths of a second launch to the running instance', async () => {
    const extra = join(work, 'second launch');
    mkdirSync(extra, { recursive: true });
    writeImage(join(extra, 'smoke wisp.png'), 64, 9);
    const second = spawnSync(app, ['smoke wisp.png'], {
      cwd: extra,
      env: process.env,
      timeout: 30000,
      encoding: 'utf8',
    });
    assert.equal(second.status, 0, second.stderr);
    const titles = await driver.until(
      async () => {
        const list = await invoke('list_textures', {});
        return list.length === 7 ? list.map((t) => t.fileName) : null;
      },
      { what: 'the second launch to import its file' },
    );
    assert.ok(titles.includes('smoke wisp.png'), titles.join(', '));
  });
});

describe('files opened with the application', () => {
  it('imports every file of one open request', async () => {
    const dir = join(work, 'opened');
    mkdirSync(dir, { recursive: true });
    writeImage(join(dir, 'bokeh lights.png'), 72, 11);
    writeImage(join(dir, 'sky, blue.png'), 72, 12);
    const before = (await driver.run(() => invoke('list_textures', {}))).length;
    const urls = ['sky, blue.png', 'bokeh lights.png'].map((n) => `file://${encodeURI(join(dir, n))}`);
    const call = spawnSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'com.solvane.desktop',
        '--object-path',
        '/com/solvane/desktop',
        '--method',
        'org.freedesktop.Application.Open',
        `[${urls.map((u) => `'${u}'`).join(', ')}]`,
        '{}',
      ],
      { env: process.env, encoding: 'utf8', timeout: 30000 },
    );
    assert.equal(call.status, 0, call.stderr);
    const added = await driver.until(
      async (n) => {
        const list = await invoke('list_textures', {});
        return list.length >= n + 2 ? list.slice(0, list.length - n) : null;
      },
      { what: 'the opened files to be imported', args: [before] },
    );
    assert.deepEqual(added.map((t) => t.fileName).sort(), ['bokeh lights.png', 'sky, blue.png']);
    assert.ok(added.every((t) => t.path.startsWith(dir + '/')));
  });
});

describe('files dragged onto the window', () => {
  it('reach the page as enter, over, leave and drop with paths and position, and the drop imports them', async () => {
    const dir = join(work, 'dragged');
    mkdirSync(dir, { recursive: true });
    const files = ['grunge wall.png', 'halftone dots.png'].map((n, i) => {
      writeImage(join(dir, n), 64, 21 + i);
      return join(dir, n);
    });
    await driver.run(recordEvents, ['file-drag']);
    const before = (await driver.run(() => invoke('list_textures', {}))).length;
    const rect = await driver.windowRect();
    const target = { x: rect.x + 700, y: rect.y + 800 }; // the library area, below the test area
    const drag = input('drag-files', target.x, target.y, ...files);
    assert.equal(drag.status, 0, `drop not accepted: ${drag.stderr}`);
    const drags = await driver.run(() =>
      window.__e2e.events.filter((e) => e.event === 'file-drag').map((e) => e.payload),
    );
    const types = drags.map((d) => d.type).filter((t, i, all) => i === 0 || all[i - 1] !== t);
    assert.deepEqual(types, ['enter', 'over', 'leave', 'enter', 'over', 'drop']);
    const drop = drags.at(-1);
    assert.deepEqual(drop.paths, files);
    assert.deepEqual(drags[0].paths, files);
    assert.ok(
      drop.position.x > 0 && drop.position.x < 1440 && drop.position.y > 0 && drop.position.y < 900,
      JSON.stringify(drop),
    );
    assert.ok(!('paths' in drags.find((d) => d.type === 'leave')));
    // Where the page's top-left corner is on the screen (device pixel ratio 1 here).
    pageOrigin = { x: target.x - drop.position.x, y: target.y - drop.position.y };
    const names = await driver.until(
      async (n) => {
        const list = await invoke('list_textures', {});
        return list.length >= n + 2 ? list.map((t) => t.fileName) : null;
      },
      { what: 'the dropped files to be imported', args: [before] },
    );
    assert.ok(names.includes('grunge wall.png') && names.includes('halftone dots.png'));
  });
});

describe('dialogs and the window', () => {
  it('asks with the message dialog: OK answers true, Escape false', async () => {
    const ask = { label: 'main', message: 'Remove 2 textures from the library?', kind: 'warning', buttons: 'okCancel' };
    assert.deepEqual(await answerWith('plugin:dialog|message', ask, ['<Return>']), { value: true });
    assert.deepEqual(await answerWith('plugin:dialog|message', ask, ['<Escape>']), { value: false });
  });

  it('picks a file in the open dialog and a new name in the save dialog; cancelling gives null', async () => {
    const dir = join(work, 'dialogs');
    mkdirSync(dir, { recursive: true });
    const picked = join(dir, 'chosen.png');
    writeImage(picked, 32, 31);
    const filters = [{ name: 'Images', extensions: ['png', 'jpg'] }];
    assert.deepEqual(
      await answerWith('plugin:dialog|open', { label: 'main', filters }, ['<ctrl-l>', picked, '<Return>']),
      { value: picked },
    );
    assert.deepEqual(await answerWith('plugin:dialog|open', { label: 'main', directory: true }, ['<Escape>']), {
      value: null,
    });
    const target = join(dir, 'kit.zip');
    assert.deepEqual(
      await answerWith('plugin:dialog|save', { label: 'main', defaultPath: 'My kit.zip' }, [
        '<ctrl-a>',
        target,
        '<Return>',
      ]),
      { value: target },
    );
    // A bare name opens in the Pictures folder, not in the process's working folder.
    assert.deepEqual(
      await answerWith('plugin:dialog|save', { label: 'main', defaultPath: 'My kit.zip' }, ['<Return>']),
      {
        value: join(pictures, 'My kit.zip'),
      },
    );
  });

  it('answers a chosen file name that is not UTF-8 with an error naming it', async () => {
    const dir = join(work, 'odd names');
    mkdirSync(dir, { recursive: true });
    // The only file, so the dialog starts with it selected.
    writeFileSync(Buffer.concat([Buffer.from(`${dir}/grain `), Buffer.from([0xff]), Buffer.from('.png')]), 'x');
    const shown = `"${dir}/grain \ufffd.png"`;
    assert.deepEqual(await answerWith('plugin:dialog|open', { label: 'main', defaultPath: dir }, ['<Return>']), {
      error: `This file name is not valid UTF-8, so it cannot be used: ${shown}`,
    });
    assert.deepEqual(
      await answerWith('plugin:dialog|open', { label: 'main', defaultPath: dir, multiple: true }, ['<Return>']),
      {
        error: `This file name is not valid UTF-8, so it cannot be used: ${shown}`,
      },
    );
  });

  it('answers a dialog left open longer than WebKit keeps its script context, and every call after it', async () => {
    // Nothing crosses while the dialog is open (the wait watches the screen, not the page), so
    // WebKit lets its shared context go after 10 s; the answer names a folder whose name has a
    // character of two bytes. Events would keep the context: the imports before have settled.
    await driver.until(
      async () =>
        (await invoke('list_textures', {})).every((t) => t.missing || !/pending|analyzing/.test(t.analysisState)),
      { what: 'the imports to settle' },
    );
    await sleep(1000);
    const dir = join(work, 'Rost é');
    mkdirSync(dir, { recursive: true });
    const picked = join(dir, 'Rost é.png');
    writeImage(picked, 32, 37);
    const contexts = probed().filter((l) => l === 'context').length;
    assert.deepEqual(await answerWith('plugin:dialog|open', { label: 'main', defaultPath: dir }, ['<Return>'], 12000), {
      value: picked,
    });
    const calls = await driver.run(async (path) => {
      const answers = [];
      for (let i = 0; i < 100; i++) {
        await invoke('set_setting', { key: 'e2eLate', value: `${path} ${i}` });
        answers.push((await invoke('get_settings', {})).e2eLate === `${path} ${i}`);
        answers.push((await invoke('categories', {})).length === 26);
      }
      return answers.filter((a) => !a).length;
    }, picked);
    assert.equal(calls, 0);
    const lines = probed();
    assert.ok(
      lines.filter((l) => l === 'context').length > contexts,
      'WebKit made a new context while the dialog was open',
    );
    assert.deepEqual(
      lines.filter((l) => l !== 'context'),
      [],
      'every reply is converted in the context it was made in',
    );
  });

  it('moves the window when a drag region is dragged, and the page sees the press end', async () => {
    assert.ok(pageOrigin, 'the file-drag journey finds the page on the screen');
    const before = await driver.windowRect();
    await driver.run(() => {
      window.__presses = [];
      for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'])
        document.addEventListener(type, () => window.__presses.push(type), true);
      return true;
    });
    // The sidebar's head block, clear of the window buttons.
    const moved = input('drag', pageOrigin.x + 180, pageOrigin.y + 70, pageOrigin.x + 260, pageOrigin.y + 110);
    assert.equal(moved.status, 0, moved.stderr);
    const after = await driver.windowRect();
    assert.deepEqual([after.x - before.x, after.y - before.y], [80, 40]);
    const moveEvents = await driver.run(() => window.__presses.splice(0));
    assert.deepEqual(moveEvents, ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click']);
    // The next press (a click where the window now is) is a press of its own.
    const head = { x: pageOrigin.x + 80 + 180, y: pageOrigin.y + 40 + 70 };
    const again = input('drag', head.x, head.y, head.x, head.y);
    assert.equal(again.status, 0, again.stderr);
    const nextEvents = await driver.until(() => (window.__presses.includes('click') ? window.__presses : null), {
      what: 'the next click',
      timeout: 5000,
    });
    assert.equal(nextEvents[0], 'pointerdown', nextEvents.join(' '));
    await driver.request('POST', `${driver.session}/window/rect`, { x: before.x, y: before.y });
  });
});

describe('without the running instance', () => {
  // A lone run: no session bus (so no single instance) and a data folder of its own.
  const loneEnv = (dataHome) => ({
    ...process.env,
    XDG_DATA_HOME: dataHome,
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent',
  });

  it('ends with the set-up failure, shown in a dialog, when the cache folder cannot be created', async () => {
    const dataHome = join(work, 'broken data');
    mkdirSync(join(dataHome, 'com.solvane.desktop'), { recursive: true });
    writeFileSync(join(dataHome, 'com.solvane.desktop', 'cache'), 'in the way');
    const run = await failingStart(loneEnv(dataHome), 'journeys-setup-failure.png');
    assert.equal(run.code, 1, run.stderr);
    // The folder that could not be made is named, before the system's own words.
    const cache = join(dataHome, 'com.solvane.desktop', 'cache');
    const line = run.stderr.split('\n').find((l) => l.startsWith('Failed to setup app: '));
    assert.equal(
      line,
      `Failed to setup app: error encountered during setup hook: Can't create the folder ${cache}: Not a directory (os error 20)`,
    );
  });

  it('starts as a lone instance without a session bus', async () => {
    const child = spawn(app, [], { env: loneEnv(join(work, 'lone data')), stdio: 'ignore' });
    const exited = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve(false), 3000);
      child.once('exit', () => {
        clearTimeout(timer);
        resolve(true);
      });
    });
    child.kill('SIGTERM');
    assert.equal(exited, false, 'the application ended on its own');
    const data = join(work, 'lone data', 'com.solvane.desktop');
    assert.ok(statSync(join(data, 'library.sqlite')).isFile());
    // The web view keeps nothing of its own in the data directory.
    const foreign = readdirSync(data).filter(
      (e) => !['backups', 'cache'].includes(e) && !e.startsWith('library.sqlite'),
    );
    assert.deepEqual(foreign, []);
  });
});

describe('the window', () => {
  it('takes a screenshot of the running window', async () => {
    await driver.until(() => document.querySelectorAll('.tile img').length >= 11, { what: 'tiles' });
    const png = await driver.screenshot();
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1440, 900], 'the page fills the inner size');
    mkdirSync(out, { recursive: true });
    writeFileSync(join(out, 'page.png'), png);
    // The whole screen too, with the window's own buttons over the page.
    const shot = spawnSync('import', ['-window', 'root', join(out, 'screen.png')], {
      env: process.env,
      encoding: 'utf8',
    });
    assert.equal(shot.status, 0, shot.stderr);
  });
});

describe('when the page process dies', () => {
  // How much the window's area of the screen varies: near 0 for an empty window.
  function screenVariation(rect) {
    const shot = join(work, 'after-crash.png');
    spawnSync('import', ['-window', 'root', shot], { env: process.env });
    const crop = `${rect.width}x${rect.height}+${rect.x}+${rect.y}`;
    const stats = spawnSync(
      'convert',
      [shot, '-crop', crop, '-colorspace', 'gray', '-format', '%[fx:standard_deviation]', 'info:'],
      {
        encoding: 'utf8',
      },
    );
    return Number(stats.stdout);
  }

  // WebDriver ends its session when the page crashes, so this journey comes last and watches
  // the processes and the screen.
  it('loads the page again in a new web process', async () => {
    const rect = await driver.windowRect();
    const { app: shell, web } = driver.processes();
    assert.ok(shell && web, 'the application and its web process run under WebKitWebDriver');
    crashedApp = shell;
    process.kill(web, 'SIGKILL');
    let variation = 0;
    let reloaded = false;
    for (let i = 0; i < 50 && !(reloaded && variation > 0.03); i++) {
      await new Promise((r) => setTimeout(r, 200));
      const now = driver.processes().web;
      reloaded = now !== null && now !== web;
      if (reloaded) variation = screenVariation(rect);
    }
    assert.ok(reloaded, 'no new web process');
    assert.ok(variation > 0.03, `the window stays empty (${variation})`);
  });
});
