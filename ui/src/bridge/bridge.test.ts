import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, install, type BridgeWindow, type ShellPort } from './bridge';

interface Sent {
  token: string;
  cmd?: string;
  args?: unknown;
  part?: string;
}

// The shell's end, held by the test: every posted message waits until the test answers it,
// or `auto` answers it at once.
function fakePort(auto?: (m: Sent) => unknown) {
  const pending: { m: Sent; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const sent: Sent[] = [];
  const port: ShellPort = {
    postMessage(text: string) {
      const m = JSON.parse(text) as Sent;
      sent.push(m);
      if (auto) {
        try {
          const v = auto(m);
          return v instanceof Error ? Promise.reject(v) : Promise.resolve(v);
        } catch (e) {
          return Promise.reject(e);
        }
      }
      return new Promise((resolve, reject) => pending.push({ m, resolve, reject }));
    },
  };
  // Answers the waiting message for `part` (or command).
  const answer = (name: string, value: unknown) => {
    const i = pending.findIndex((p) => p.m.part === name || p.m.cmd === name);
    if (i < 0) throw new Error(`nothing waits for ${name}`);
    pending.splice(i, 1)[0].resolve(value);
  };
  const waiting = () => pending.map((p) => p.m.part ?? p.m.cmd);
  return { port, sent, answer, waiting };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const now = () => Promise.resolve();

afterEach(() => vi.restoreAllMocks());

describe('invoke', () => {
  it('sends {token, cmd, args} and reads the reply', async () => {
    const replies: Record<string, unknown> = {
      json: '{"a":[1,"x"],"b":null}',
      none: null,
      number: 3,
      object: { done: true },
      bytes: { __solvaneBytes: btoa('\x00\x01\xff') },
    };
    const { port, sent } = fakePort((m) => replies[m.cmd!]);
    const bridge = createBridge(port, 'tok', now);
    expect(await bridge.invoke('json', { ids: [1, 2] })).toEqual({ a: [1, 'x'], b: null });
    expect(await bridge.invoke('none')).toBeNull();
    expect(await bridge.invoke('number')).toBe(3);
    expect(await bridge.invoke('object')).toEqual({ done: true });
    const bytes = await bridge.invoke('bytes');
    expect(bytes).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(bytes as ArrayBuffer)]).toEqual([0, 1, 255]);
    expect(sent[0]).toEqual({ token: 'tok', cmd: 'json', args: { ids: [1, 2] } });
    expect(sent[1]).toEqual({ token: 'tok', cmd: 'none', args: {} });
  });

  it('sends raw bytes as base64, a view only its own bytes', async () => {
    const { port, sent } = fakePort(() => null);
    const bridge = createBridge(port, 'tok', now);
    const big = new Uint8Array(40_000).map((_, i) => i % 251); // more than one chunk
    await bridge.invoke('a', big.buffer);
    await bridge.invoke('b', new Uint8Array([9, 8, 7, 6]).subarray(1, 3));
    const decoded = (m: Sent) =>
      Uint8Array.from(atob((m.args as { __solvaneBytes: string }).__solvaneBytes), (c) => c.charCodeAt(0));
    const back = decoded(sent[0]);
    expect(back.length === big.length && back.every((v, i) => v === big[i])).toBe(true);
    expect(decoded(sent[1])).toEqual(new Uint8Array([8, 7]));
  });

  it('rejects with a text: the error, an unreadable reply, arguments JSON cannot carry', async () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const { port, sent } = fakePort((m) => {
      if (m.cmd === 'fails') throw 'Kit not found';
      if (m.cmd === 'throws') return new Error('gone');
      return '{not json';
    });
    const bridge = createBridge(port, 'tok', now);
    await expect(bridge.invoke('fails')).rejects.toBe('Kit not found');
    await expect(bridge.invoke('throws')).rejects.toBe('gone');
    await expect(bridge.invoke('garbled')).rejects.toBe('The reply is not valid JSON');
    await expect(bridge.invoke('f', { run: () => 1 })).rejects.toBe(
      'The arguments of f cannot be sent: a function cannot be sent (key "run")',
    );
    await expect(bridge.invoke('s', Symbol('x'))).rejects.toBe(
      'The arguments of s cannot be sent: a symbol cannot be sent (key "args")',
    );
    await expect(bridge.invoke('c', cyclic)).rejects.toMatch(/^The arguments of c cannot be sent: /);
    expect(sent.map((m) => m.cmd)).toEqual(['fails', 'throws', 'garbled']);
  });
});

describe('large replies in parts', () => {
  it('joins a named text in part order and parses it once', async () => {
    const { port, sent, answer, waiting } = fakePort();
    const bridge = createBridge(port, 'tok', now);
    const reply = bridge.invoke('get_settings');
    answer('get_settings', { __solvaneText: '7/3' });
    await settle();
    expect(waiting()).toEqual(['7/0', '7/1', '7/2']);
    answer('7/2', '"c"}');
    answer('7/0', '{"a":');
    answer('7/1', '"b","b":');
    expect(await reply).toEqual({ a: 'b', b: 'c' });
    expect(sent[1]).toEqual({ token: 'tok', part: '7/0' });
  });

  it('hands an array part by part in order, the first alone until it is drawn, four at a time after', async () => {
    const { port, answer, waiting } = fakePort();
    let drawFrame = () => {};
    const frame = vi.fn(() => new Promise<void>((r) => (drawFrame = r)));
    const bridge = createBridge(port, 'tok', frame);
    const parts: unknown[][] = [];
    const reply = bridge.invoke('list_textures', {}, (p) => parts.push(p));
    answer('list_textures', { __solvaneArray: '4/6' });
    await settle();
    expect(waiting()).toEqual(['4/0']);
    answer('4/0', '[1,2]');
    await settle();
    expect(parts).toEqual([[1, 2]]);
    expect(waiting()).toEqual([]);
    drawFrame();
    await settle();
    expect(waiting()).toEqual(['4/1', '4/2', '4/3', '4/4']);
    answer('4/3', '[6]');
    answer('4/2', '[5]');
    await settle();
    expect(parts).toEqual([[1, 2]]); // part 1 is not there yet
    expect(waiting()).toEqual(['4/1', '4/4', '4/5']);
    answer('4/1', '[3,4]');
    answer('4/4', '[]');
    answer('4/5', '[7]');
    expect(await reply).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(parts).toEqual([[1, 2], [3, 4], [5], [6], [], [7]]);
    expect(frame).toHaveBeenCalledTimes(1);
  });

  it('without onPart asks for every part at once and never waits for a frame', async () => {
    const frame = vi.fn(now);
    const { port, sent } = fakePort((m) => (m.cmd ? { __solvaneArray: '2/3' } : `[${m.part!.slice(2)}]`));
    const bridge = createBridge(port, 'tok', frame);
    expect(await bridge.invoke('list_textures')).toEqual([0, 1, 2]);
    expect(frame).not.toHaveBeenCalled();
    expect(sent.map((m) => m.part)).toEqual([undefined, '2/0', '2/1', '2/2']);
  });

  it('rejects when a part is missing or does not parse; a failing onPart is only logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const parts: Record<string, unknown> = { '1/0': '[1]', '1/1': '[2', '2/0': '[1]', '2/1': '[2]', '3/0': '"a' };
    const { port } = fakePort((m) => {
      if (m.cmd === 'text') return { __solvaneText: '3/2' };
      if (m.cmd) return { __solvaneArray: m.cmd };
      if (!(m.part! in parts)) throw new Error(`The text ${m.part} is not there`);
      return parts[m.part!];
    });
    const bridge = createBridge(port, 'tok', now);
    const told: unknown[] = [];
    await expect(bridge.invoke('1/2', {}, (p) => told.push(p))).rejects.toBe('The reply is not valid JSON');
    expect(told).toEqual([[1]]); // stops at the part that did not parse
    await expect(bridge.invoke('2/3')).rejects.toBe('The reply could not be read: The text 2/2 is not there');
    await expect(bridge.invoke('text')).rejects.toBe('The reply could not be read: The text 3/1 is not there');
    const seen: unknown[] = [];
    const onPart = (p: unknown[]) => {
      seen.push(p);
      throw new Error('drawing failed');
    };
    expect(await bridge.invoke('2/2', {}, onPart)).toEqual([1, 2]);
    expect(seen).toEqual([[1], [2]]);
    expect(error).toHaveBeenCalledTimes(2);
  });
});

describe('late replies', () => {
  // A reply given after its message's turn rejects with "<token> <kind> <name>" and the page
  // pulls the named result; every other rejection is the error it says.
  const parts: Record<string, string> = {
    '1/0': '{"path":"/tmp/Rost é',
    '1/1': '/grain.png"}',
    '2/0': '[1,2]',
    '2/1': '[3]',
    '3/0': btoa('\x00\x01\xff'),
  };
  const shown = (v: unknown) => (v instanceof ArrayBuffer ? [...new Uint8Array(v)] : v);
  // What the invocation settled to, the parts handed to onPart and how many parts it asked for.
  it.each([
    ['a text', 'tok text 1/2', { value: { path: '/tmp/Rost é/grain.png' }, asked: 2 }],
    ['an array, part by part', 'tok array 2/2', { value: [1, 2, 3], parts: [[1, 2], [3]], asked: 2 }],
    ['bytes', 'tok bytes 3/1', { value: [0, 1, 255], asked: 1 }],
    ['a missing part', 'tok text 9/1', { error: 'The reply could not be read: The text 9/0 is not there', asked: 1 }],
    ['another token', 'other text 1/2', { error: 'other text 1/2', asked: 0 }],
    ['no token', 'text 1/2', { error: 'text 1/2', asked: 0 }],
    ['an unknown kind', 'tok json 1/2', { error: 'tok json 1/2', asked: 0 }],
    ['more words', 'tok text 1/2 and more', { error: 'tok text 1/2 and more', asked: 0 }],
  ])('%s', async (_, rejection, expected) => {
    const { port, sent } = fakePort((m) => {
      if (m.cmd) return new Error(rejection);
      if (!(m.part! in parts)) throw new Error(`The text ${m.part} is not there`);
      return parts[m.part!];
    });
    const bridge = createBridge(port, 'tok', now);
    const told: unknown[] = [];
    const got = await bridge
      .invoke('plugin:dialog|open', {}, (p) => told.push(p))
      .then(
        (v) => ({ value: shown(v) }),
        (e) => ({ error: e }),
      );
    expect({ ...got, ...(told.length ? { parts: told } : {}), asked: sent.length - 1 }).toEqual(expected);
  });
});

describe('events', () => {
  it('subscribes, delivers parsed payloads to every listener, and unsubscribes', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { port, sent } = fakePort(() => null);
    const bridge = createBridge(port, 'tok', now);
    const seen: unknown[] = [];
    const a = await bridge.listen('import-status', (e) => seen.push(['a', e]));
    await bridge.listen('import-status', () => {
      throw new Error('listener failed');
    });
    await bridge.listen('import-status', (e) => seen.push(['c', e.payload]));
    bridge.dispatch('import-status', '{"active":true}');
    bridge.dispatch('import-status');
    bridge.dispatch('textures-upserted', '[1]');
    bridge.dispatch('import-status', '{oops');
    expect(seen).toEqual([
      ['a', { event: 'import-status', payload: { active: true } }],
      ['c', { active: true }],
      ['a', { event: 'import-status', payload: null }],
      ['c', null],
    ]);
    expect(error).toHaveBeenCalledTimes(3); // the failing listener twice, the bad payload once
    await bridge.unlisten('import-status', a);
    await bridge.unlisten('import-status', a);
    await bridge.unlisten('other', 99);
    expect(sent.map((m) => [m.cmd, m.args])).toEqual([
      ...Array(3).fill(['plugin:event|listen', { event: 'import-status', label: 'main' }]),
      ['plugin:event|unlisten', { event: 'import-status', label: 'main' }],
    ]);
  });

  it('forgets a listener whose subscription fails', async () => {
    const { port } = fakePort(() => {
      throw 'Not allowed';
    });
    const bridge = createBridge(port, 'tok', now);
    const fn = vi.fn();
    await expect(bridge.listen('export-progress', fn)).rejects.toBe('Not allowed');
    bridge.dispatch('export-progress', '[1,2]');
    expect(fn).not.toHaveBeenCalled();
  });

  it('delivers in the order sent while a large payload is pulled', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { port, answer } = fakePort();
    const bridge = createBridge(port, 'tok', now);
    const seen: unknown[] = [];
    const listening = bridge.listen('textures-upserted', (e) => seen.push(e.payload));
    answer('plugin:event|listen', null);
    await listening;
    bridge.dispatch('textures-upserted', undefined, '5/2');
    bridge.dispatch('textures-upserted', '[3]');
    bridge.dispatch('textures-upserted', undefined, '6/1');
    bridge.dispatch('textures-upserted', '[4]');
    await settle();
    expect(seen).toEqual([]);
    answer('5/1', '2]');
    answer('5/0', '[1,');
    await settle();
    expect(seen).toEqual([[1, 2], [3]]);
    answer('6/0', Promise.reject(new Error('The text 6/0 is not there')));
    await settle();
    expect(seen).toEqual([[1, 2], [3], [4]]);
    expect(error).toHaveBeenCalledWith('The payload of textures-upserted could not be read', expect.anything());
    bridge.dispatch('textures-upserted', '[5]'); // nothing queued: at once
    expect(seen).toEqual([[1, 2], [3], [4], [5]]);
  });
});

describe('install', () => {
  const handler = (): ShellPort => ({ postMessage: () => Promise.resolve(null) });

  it('puts a frozen bridge into the page once, only where the shell listens', () => {
    const bare: BridgeWindow = {};
    install(bare, 'tok');
    expect(bare.__SOLVANE__).toBeUndefined();

    const win: BridgeWindow = { webkit: { messageHandlers: { solvane: handler() } } };
    install(win, 'tok');
    const bridge = win.__SOLVANE__ as ReturnType<typeof createBridge>;
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.getOwnPropertyDescriptor(win, '__SOLVANE__')).toMatchObject({ writable: false, configurable: false });
    install(win, 'other');
    expect(win.__SOLVANE__).toBe(bridge);
    expect(bridge.convertFileSrc('/cache/a b#1.jpg')).toBe('asset://localhost/%2Fcache%2Fa%20b%231.jpg');
  });
});
