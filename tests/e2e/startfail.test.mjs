// A start that fails: the reason is shown in a message dialog (with where the library and its
// backups are) and on standard error, the process ends with a failure code once the dialog is
// closed, and nothing in the library is changed.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { untilNoInstance } from './instance.mjs';
import { input, shot, sleep } from './session.mjs';

const TITLE = 'SOLVANE could not start';

// The id of a mapped window with this title, or null.
function shownWindow(title) {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout ?? '';
  for (const line of tree.split('\n')) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)":/);
    if (!m || m[2] !== title) continue;
    const info = spawnSync('xwininfo', ['-id', m[1]], { encoding: 'utf8' }).stdout ?? '';
    if (info.includes('IsViewable')) return m[1];
  }
  return null;
}

// Starts the application on the data folder `data` and returns its exit and standard error
// once the failure dialog has been seen and closed with Return.
async function failingStart(data, screenshot) {
  await untilNoInstance();
  const env = { ...process.env, XDG_DATA_HOME: data };
  const app = spawn(process.env.SOLVANE_APP, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => app.once('exit', (code, signal) => r({ code, signal })));
  let dialog = null;
  for (let i = 0; i < 300 && !dialog; i++) {
    dialog = shownWindow(TITLE);
    if (!dialog) await sleep(100);
  }
  assert.ok(dialog, `a window "${TITLE}" (stderr: ${stderr})`);
  assert.equal(shownWindow('SOLVANE'), null, 'the main window is not shown beside the message');
  const png = spawnSync('import', ['-window', 'root', 'png:-'], { maxBuffer: 64 << 20 }).stdout;
  if (png?.length) shot(png, screenshot);
  input('keys', '<Return>');
  const { code, signal } = await Promise.race([exited, sleep(15000).then(() => ({ code: 'still running' }))]);
  if (code === 'still running') app.kill('SIGKILL');
  return { code, signal, stderr };
}

describe('a start that fails', () => {
  it('shows why in a dialog and ends, leaving a damaged library as it was', async () => {
    const home = mkdtempSync(join(tmpdir(), 'solvane-startfail-'));
    const data = join(home, 'com.solvane.desktop');
    mkdirSync(join(data, 'backups'), { recursive: true });
    const damaged = Buffer.from('this is not a database, but a library overwritten by something else '.repeat(200));
    writeFileSync(join(data, 'library.sqlite'), damaged);
    writeFileSync(join(data, 'backups', 'library-2026-01-01.sqlite'), 'yesterday');

    const { code, stderr } = await failingStart(home, 'startfail-damaged.png');
    assert.equal(code, 1);
    assert.match(stderr, /Failed to setup app: error encountered during setup hook: file is not a database/);
    assert.deepEqual(readFileSync(join(data, 'library.sqlite')), damaged);
    assert.deepEqual(readdirSync(join(data, 'backups')), ['library-2026-01-01.sqlite']);
    assert.deepEqual(readdirSync(data).sort(), ['backups', 'cache', 'library.sqlite']);
  });

  it('shows why when the data folder cannot hold the cache', async () => {
    const home = mkdtempSync(join(tmpdir(), 'solvane-startfail-'));
    const data = join(home, 'com.solvane.desktop');
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, 'cache'), 'a file where the cache folder should be');

    const { code, stderr } = await failingStart(home, 'startfail-cache.png');
    assert.equal(code, 1);
    assert.match(stderr, /Failed to setup app: error encountered during setup hook: .*\(os error \d+\)/);
    assert.deepEqual(readdirSync(data), ['cache']);
  });
});
