// A small WebDriver client for WebKitWebDriver driving the SOLVANE executable.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Driver {
  // Starts the driver, which starts `binary` with `args` in the driver's environment `env`.
  static async start(binary, args = [], env = process.env) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'inherit', 'inherit'], env });
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        const res = await fetch(`${base}/status`);
        if (res.ok) break;
      } catch {
        // not listening yet
      }
      if (i > 100 || proc.exitCode !== null) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
    const driver = new Driver(proc, base);
    let session;
    try {
      session = await driver.request('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      });
    } catch (e) {
      // A driver left running would keep the journey's process alive.
      proc.kill('SIGTERM');
      throw e;
    }
    driver.session = `/session/${session.sessionId}`;
    await driver.request('POST', `${driver.session}/timeouts`, { script: 120000 });
    return driver;
  }

  constructor(proc, base) {
    this.proc = proc;
    this.base = base;
    this.session = null;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  // Runs `fn` (an async function, as source) in the page with `args`; returns its result or
  // throws with what it threw.
  async run(fn, ...args) {
    const script =
      'const done = arguments[arguments.length - 1];' +
      `Promise.resolve().then(() => (${fn})(...Array.from(arguments).slice(0, -1)))` +
      '.then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: e instanceof Error ? e.message : String(e) }));';
    const out = await this.request('POST', `${this.session}/execute/async`, { script, args });
    if (out && 'err' in out) throw new PageError(out.err);
    return out.ok;
  }

  // Polls `fn` in the page until it returns a truthy value.
  async until(fn, { timeout = 60000, what = 'condition', args = [] } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await this.run(fn, ...args);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(200);
    }
  }

  windowRect() {
    return this.request('GET', `${this.session}/window/rect`);
  }

  title() {
    return this.request('GET', `${this.session}/title`);
  }

  // The window's content as PNG bytes.
  async screenshot() {
    return Buffer.from(await this.request('GET', `${this.session}/screenshot`), 'base64');
  }

  // The driven application's process and its page's web process (pids; null when not found).
  processes() {
    const all = readdirSync('/proc')
      .filter((e) => /^\d+$/.test(e))
      .map((e) => {
        try {
          const stat = readFileSync(`/proc/${e}/stat`, 'utf8');
          const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
          return {
            pid: Number(e),
            ppid: Number(fields[1]),
            name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
          };
        } catch {
          return null; // ended meanwhile
        }
      })
      .filter(Boolean);
    const app = all.find((p) => p.ppid === this.proc.pid && p.name.startsWith('solvane'));
    const web = app && all.find((p) => p.ppid === app.pid && p.name.startsWith('WebKitWebProces'));
    return { app: app?.pid ?? null, web: web?.pid ?? null };
  }

  // Ends the session and the driver. Ending the session does not always end the application
  // before the driver stops; one left running would hold the run's output open, so it is ended
  // by its process id after a grace period.
  async quit() {
    const { app } = this.processes();
    try {
      if (this.session) await this.request('DELETE', this.session);
    } catch {
      // the application may already be gone
    } finally {
      this.proc.kill('SIGTERM');
    }
    if (app === null) return;
    const alive = () => {
      try {
        process.kill(app, 0);
        return true;
      } catch {
        return false;
      }
    };
    for (let i = 0; i < 50 && alive(); i++) await sleep(100);
    if (alive()) process.kill(app, 'SIGTERM');
  }
}

export class PageError extends Error {}
