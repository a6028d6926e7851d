// The application's single instance on the session bus, for journeys and benchmarks that start
// and stop the executable several times.
import { spawnSync } from 'node:child_process';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves once no running instance owns the application's bus name (or after 10 s).
export async function untilNoInstance() {
  for (let i = 0; i < 100; i++) {
    const owner = spawnSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.DBus',
        '--object-path',
        '/org/freedesktop/DBus',
        '--method',
        'org.freedesktop.DBus.NameHasOwner',
        'com.solvane.desktop',
      ],
      { encoding: 'utf8' },
    );
    if (owner.status !== 0 || owner.stdout.includes('false')) return;
    await sleep(100);
  }
}
