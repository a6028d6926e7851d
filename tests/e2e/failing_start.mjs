// Starting the application where set-up fails: it shows the reason in a message dialog, which is
// closed with its OK button, and then ends.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { untilNoInstance } from './instance.mjs';
import { input, shot, shownWindow, sleep } from './session.mjs';

export const FAILURE_TITLE = 'SOLVANE could not start';

// Starts the application with `env`, waits for the failure dialog (and checks that the main
// window is not shown beside it), saves a screenshot, closes the dialog with its button, and
// returns the exit code and standard error. The process never outlives the call.
export async function failingStart(env, screenshot) {
  await untilNoInstance();
  const app = spawn(process.env.SOLVANE_APP, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  let ended = null;
  const exited = new Promise((r) => app.once('exit', (code, signal) => r((ended = { code, signal }))));
  try {
    let dialog = null;
    for (let i = 0; i < 300 && !dialog && !ended; i++) {
      dialog = shownWindow(FAILURE_TITLE, app.pid);
      if (!dialog) await sleep(100);
    }
    assert.ok(dialog, `a window "${FAILURE_TITLE}" (stderr: ${stderr})`);
    assert.equal(shownWindow('SOLVANE', app.pid), null, 'the main window is not shown beside the message');
    const png = spawnSync('import', ['-window', 'root', 'png:-'], { maxBuffer: 64 << 20 }).stdout;
    if (png?.length) shot(png, screenshot);
    // The OK button spans the dialog's foot; a click there closes it, whichever window has
    // the keyboard.
    const info = spawnSync('xwininfo', ['-id', dialog], { encoding: 'utf8' }).stdout;
    const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
    const [x, y, w, h] = ['Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'].map(field);
    input('click', Math.round(x + w / 2), y + h - 12);
    await Promise.race([exited, sleep(15000)]);
    assert.ok(ended, 'the application ends once the dialog is closed');
    return { ...ended, stderr };
  } finally {
    if (!ended) app.kill('SIGKILL');
  }
}
