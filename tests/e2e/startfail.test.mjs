// A start that fails: the reason is shown in a message dialog (with where the library and its
// backups are) and on standard error, the process ends with a failure code once the dialog is
// closed, and nothing in the library is changed.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { failingStart } from './failing_start.mjs';

describe('a start that fails', () => {
  it('shows why in a dialog and ends, leaving a damaged library as it was', async () => {
    const home = mkdtempSync(join(tmpdir(), 'solvane-startfail-'));
    const data = join(home, 'com.solvane.desktop');
    mkdirSync(join(data, 'backups'), { recursive: true });
    const damaged = Buffer.from('this is not a database, but a library overwritten by something else '.repeat(200));
    writeFileSync(join(data, 'library.sqlite'), damaged);
    writeFileSync(join(data, 'backups', 'library-2026-01-01.sqlite'), 'yesterday');

    const { code, stderr } = await failingStart({ ...process.env, XDG_DATA_HOME: home }, 'startfail-damaged.png');
    assert.equal(code, 1);
    // SQLite's own word, inside the text that says how to put a backup in place.
    assert.match(stderr, /Failed to setup app: error encountered during setup hook: .*\(file is not a database\)/);
    assert.deepEqual(readFileSync(join(data, 'library.sqlite')), damaged);
    assert.deepEqual(readdirSync(join(data, 'backups')), ['library-2026-01-01.sqlite']);
    assert.deepEqual(readdirSync(data).sort(), ['backups', 'cache', 'library.sqlite']);
  });
});
