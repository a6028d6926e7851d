#include "shell/bridge_script.h"

#include "json/json_writer.h"

namespace solvane::shell {
namespace {

// window.__SOLVANE__: invoke a command or shell operation (a promise that resolves to the
// result, an ArrayBuffer for raw bytes, or rejects with the error text), listen and unlisten
// to events, convert file paths to asset URLs. The shell calls dispatch() to deliver events.
//
// Everything crosses as text. A message is the JSON text of {token, cmd, args}: a plain copy of
// the arguments (a reactive proxy is read through), so nothing the page passes can fail to be
// posted; what JSON cannot carry (functions, symbols, cycles) is refused here with the reason.
// JSON replies and event payloads arrive as JSON text and are parsed once, here; a large one is
// named instead and pulled in parts (a large array in parts that are arrays, each parsed as it
// arrives). Events are delivered in the order they were sent, also
// when an earlier one is still being pulled.
constexpr std::string_view kScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.solvane;
  if (!handler || window.__SOLVANE__) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const token = __TOKEN__;
  const listeners = new Map();
  let nextId = 1;
  // Raw bytes travel both ways as base64 under one marker key; a large text is named under
  // another, "<id>/<parts>".
  const BYTES = '__solvaneBytes';
  const TEXT = '__solvaneText';
  const ARRAY = '__solvaneArray';
  // Asks for the parts of a named text, a few at a time (so that other work, input and
  // drawing get their turns between them), and resolves to their pieces in order; `each(text,
  // i)` turns a part into its piece as it arrives, while the next ones are on their way. With
  // `first`, the first part is asked for alone and the others once `first()` has settled.
  const IN_FLIGHT = 4;
  const pullParts = (named, each, first) => {
    const [id, count] = named.split('/');
    const n = Number(count);
    const pieces = new Array(n);
    let next = 0;
    const ask = (i) => post(stringify({ token, part: `${id}/${i}` })).then((t) => (pieces[i] = each(t, i)));
    const lane = () => (next < n ? ask(next++).then(lane) : undefined);
    const lanes = () => Promise.all(Array.from({ length: Math.min(IN_FLIGHT, n - next) }, lane));
    const all = first && n > 1 ? ask(next++).then(first).then(lanes) : lanes();
    return all.then(() => pieces);
  };
  // Settles once the page has drawn a frame (or after 100 ms when it draws none, hidden).
  const drawn = () =>
    new Promise((done) => {
      const timer = setTimeout(done, 100);
      requestAnimationFrame(() => setTimeout(() => (clearTimeout(timer), done()), 0));
    });
  // A text's parts joined in order.
  const pullText = (named) => pullParts(named, (t) => t).then((texts) => texts.join(''));
  // An array's parts, each an array, parsed as they arrive and joined in order; `onPart` is
  // handed each part's elements in order as soon as they are there, and the page draws what it
  // made of the first part before the others arrive (their replies would otherwise keep the
  // page's thread busy until the last). A part that does not parse marks the whole reply as
  // not JSON.
  const NOT_JSON = {};
  const pullArray = (named, onPart) => {
    const lists = [];
    let told = 0;
    // Hands on the parts there in order; stops at a missing part or one that did not parse.
    const tell = () => {
      while (Array.isArray(lists[told])) {
        try {
          onPart(lists[told++]);
        } catch (e) {
          console.error(e);
        }
      }
    };
    return pullParts(named, (t, i) => {
      try {
        lists[i] = parse(t);
      } catch {
        lists[i] = NOT_JSON;
      }
      if (onPart) tell();
    }, onPart && drawn).then(() => {
      if (lists.some((l) => !Array.isArray(l))) throw NOT_JSON;
      return [].concat(...lists);
    });
  };
  const fromBytes = (value) => {
    const bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (typeof bytes.toBase64 === 'function') return { [BYTES]: bytes.toBase64() };
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { [BYTES]: btoa(s) };
  };
  const toBytes = (b64) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(b64).buffer;
    const s = atob(b64);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out.buffer;
  };
  const reason = (e) => (e instanceof Error ? e.message : String(e));
  // JSON would drop a function or a symbol without a word; the caller hears of it instead.
  const plain = (key, value) => {
    const type = typeof value;
    if (type === 'function' || type === 'symbol')
      throw new TypeError(`a ${type} cannot be sent` + (key === '' ? '' : ` (key "${key}")`));
    return value;
  };
  const message = (cmd, args) => {
    const body = args === undefined ? {} : args instanceof ArrayBuffer || ArrayBuffer.isView(args) ? fromBytes(args) : args;
    try {
      return stringify({ token, cmd, args: body }, plain);
    } catch (e) {
      throw `The arguments of ${cmd} cannot be sent: ${reason(e)}`;
    }
  };
  const parseReply = (text) => {
    try {
      return parse(text);
    } catch {
      throw 'The reply is not valid JSON';
    }
  };
  const answer = (v, onPart) => {
    if (typeof v === 'string') return parseReply(v);
    if (v === null || typeof v !== 'object') return v;
    if (typeof v[TEXT] === 'string')
      return pullText(v[TEXT]).then(parseReply, (e) => {
        throw `The reply could not be read: ${reason(e)}`;
      });
    if (typeof v[ARRAY] === 'string')
      return pullArray(v[ARRAY], onPart).catch((e) => {
        throw e === NOT_JSON ? 'The reply is not valid JSON' : `The reply could not be read: ${reason(e)}`;
      });
    return typeof v[BYTES] === 'string' ? toBytes(v[BYTES]) : v;
  };
  // `onPart`, when given, is handed the elements of a large array reply part by part, in
  // order, before the promise resolves to the whole array.
  const invoke = (cmd, args, onPart) => {
    const each = typeof onPart === 'function' ? onPart : undefined;
    try {
      return post(message(String(cmd), args)).then((v) => answer(v, each), (e) => {
        throw reason(e);
      });
    } catch (e) {
      return Promise.reject(typeof e === 'string' ? e : reason(e));
    }
  };
  // Events whose payload is still being pulled, and the end of their chain.
  let queued = 0;
  let delivered = Promise.resolve();
  const deliver = (event, text) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload = null;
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
  const api = {
    invoke,
    async listen(event, fn) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, fn);
      try {
        await invoke('plugin:event|listen', { event, label: 'main' });
      } catch (e) {
        listeners.get(event).delete(id);
        throw e;
      }
      return id;
    },
    async unlisten(event, id) {
      const set = listeners.get(event);
      if (!set || !set.delete(id)) return;
      await invoke('plugin:event|unlisten', { event, label: 'main' });
    },
    // `text` is the payload's JSON text (absent for null), or `textId` names it.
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
  Object.defineProperty(window, '__SOLVANE__', { value: Object.freeze(api), writable: false, configurable: false });
})();
)js";

}  // namespace

std::string bridge_script(std::string_view token) {
  std::string out(kScript);
  const std::string placeholder = "__TOKEN__";
  out.replace(out.find(placeholder), placeholder.size(), json::quote(token));
  return out;
}

}  // namespace solvane::shell
