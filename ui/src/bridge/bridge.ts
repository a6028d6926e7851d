// window.__SOLVANE__: invoke a command or shell operation (a promise that resolves to the
// result, an ArrayBuffer for raw bytes, or rejects with the error text), listen and unlisten
// to events, convert file paths to asset URLs. The shell calls dispatch() to deliver events.
//
// Everything crosses as text. A message is the JSON text of {token, cmd, args}: a plain copy of
// the arguments (a reactive proxy is read through), so nothing the page passes can fail to be
// posted; what JSON cannot carry (functions, symbols, cycles) is refused here with the reason.
// JSON replies and event payloads arrive as JSON text and are parsed once, here; a large one is
// named instead and pulled in parts (a large array in parts that are arrays, each parsed as it
// arrives). Events are delivered in the order they were sent, also when an earlier one is still
// being pulled.
//
// A reply the shell gives after its message's turn (a dialog left open, a long command) cannot
// carry a value: the shell names its result and rejects with "<token> <kind> <name>", kind
// text, array or bytes. Only this script knows the token, so no error text can pass for one;
// the named result is pulled as a large reply is.
import type { ShellBridge } from '../lib/shell';
import { BYTES, fromBytes, toBytes } from './bytes';
import { NOT_JSON, drawn, puller } from './parts';

// The shell's end of the channel: a posted text resolves to the shell's reply or rejects
// with its error.
export interface ShellPort {
  postMessage(message: string): Promise<unknown>;
}

export interface Bridge extends ShellBridge {
  // Delivers an event: `text` is the payload's JSON text (absent for null), or `textId` names it.
  dispatch(event: string, text?: string, textId?: string): void;
}

type Listener = (e: { event: string; payload: unknown }) => void;

// A large text reply is named under one key, a large array reply under another, "<id>/<parts>".
const TEXT = '__solvaneText';
const ARRAY = '__solvaneArray';

const reason = (e: unknown) => (e instanceof Error ? e.message : String(e));

// JSON would drop a function or a symbol without a word; the caller hears of it instead.
const plain = (key: string, value: unknown) => {
  const type = typeof value;
  if (type === 'function' || type === 'symbol')
    throw new TypeError(`a ${type} cannot be sent` + (key === '' ? '' : ` (key "${key}")`));
  return value;
};

// The bridge over `port`, every message carrying `token`. `frame` settles once the page has
// drawn what it made of a large array's first part.
export function createBridge(port: ShellPort, token: string, frame: () => Promise<void> = drawn): Bridge {
  const post = port.postMessage.bind(port);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map<string, Map<number, Listener>>();
  let nextId = 1;
  const { pullText, pullArray } = puller((part) => post(stringify({ token, part })), frame);

  const message = (cmd: string, args: unknown) => {
    const body =
      args === undefined ? {} : args instanceof ArrayBuffer || ArrayBuffer.isView(args) ? fromBytes(args) : args;
    try {
      return stringify({ token, cmd, args: body }, plain);
    } catch (e) {
      throw `The arguments of ${cmd} cannot be sent: ${reason(e)}`;
    }
  };
  const parseReply = (text: string) => {
    try {
      return parse(text);
    } catch {
      throw 'The reply is not valid JSON';
    }
  };
  // A named text, pulled and turned into the result by `read`.
  const pulled = (name: string, read: (text: string) => unknown) =>
    pullText(name).then(read, (e) => {
      throw `The reply could not be read: ${reason(e)}`;
    });
  const answer = (v: unknown, onPart?: (part: unknown[]) => void): unknown => {
    if (typeof v === 'string') return parseReply(v);
    if (v === null || typeof v !== 'object') return v;
    const named = v as Record<string, unknown>;
    if (typeof named[TEXT] === 'string') return pulled(named[TEXT], parseReply);
    if (typeof named[ARRAY] === 'string')
      return pullArray(named[ARRAY], onPart).catch((e) => {
        throw e === NOT_JSON ? 'The reply is not valid JSON' : `The reply could not be read: ${reason(e)}`;
      });
    return typeof named[BYTES] === 'string' ? toBytes(named[BYTES]) : v;
  };
  // A rejection that names a late result turns into that result; any other stays the error.
  const lateMark = `${token} `;
  const late = (error: string, onPart?: (part: unknown[]) => void): unknown => {
    const [kind, name, ...rest] = error.startsWith(lateMark) ? error.slice(lateMark.length).split(' ') : [];
    if (!name || rest.length > 0) throw error;
    if (kind === 'text') return pulled(name, parseReply);
    if (kind === 'array') return answer({ [ARRAY]: name }, onPart);
    if (kind === 'bytes') return pulled(name, toBytes);
    throw error;
  };
  // `onPart`, when given, is handed the elements of a large array reply part by part, in
  // order, before the promise resolves to the whole array.
  const invoke = (cmd: string, args?: unknown, onPart?: (part: unknown[]) => void): Promise<unknown> => {
    const each = typeof onPart === 'function' ? onPart : undefined;
    try {
      return post(message(String(cmd), args)).then(
        (v) => answer(v, each),
        (e) => late(reason(e), each),
      );
    } catch (e) {
      return Promise.reject(typeof e === 'string' ? e : reason(e));
    }
  };

  // Events whose payload is still being pulled, and the end of their chain.
  let queued = 0;
  let delivered: Promise<void> = Promise.resolve();
  const deliver = (event: string, text: string | undefined) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload: unknown;
    try {
      payload = text === undefined ? null : parse(text);
    } catch (e) {
      console.error(`The payload of ${event} is not valid JSON`, e);
      return;
    }
    for (const fn of [...set.values()]) {
      try {
        fn({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  return {
    invoke,
    async listen(event, fn) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event)!.set(id, fn);
      try {
        await invoke('plugin:event|listen', { event, label: 'main' });
      } catch (e) {
        listeners.get(event)!.delete(id);
        throw e;
      }
      return id;
    },
    async unlisten(event, id) {
      const set = listeners.get(event);
      if (!set || !set.delete(id)) return;
      await invoke('plugin:event|unlisten', { event, label: 'main' });
    },
    dispatch(event, text, textId) {
      if (queued === 0 && textId === undefined) return deliver(event, text);
      queued++;
      const loading = textId === undefined ? text : pullText(textId);
      delivered = delivered
        .then(() => loading)
        .then(
          (t) => deliver(event, t),
          (e) => console.error(`The payload of ${event} could not be read`, e),
        )
        .finally(() => queued--);
    },
    convertFileSrc(path) {
      return 'asset://localhost/' + encodeURIComponent(String(path));
    },
  };
}

// What the shell's page offers: its message handler, and where the bridge goes.
export interface BridgeWindow {
  webkit?: { messageHandlers?: { solvane?: ShellPort } };
  __SOLVANE__?: unknown;
}

// Puts the bridge into `win` for good (frozen, not writable), once, when the shell's message
// handler is there.
export function install(win: BridgeWindow, token: string): void {
  const handler = win.webkit && win.webkit.messageHandlers && win.webkit.messageHandlers.solvane;
  if (!handler || win.__SOLVANE__) return;
  const api = createBridge(handler, token);
  Object.defineProperty(win, '__SOLVANE__', { value: Object.freeze(api), writable: false, configurable: false });
}
