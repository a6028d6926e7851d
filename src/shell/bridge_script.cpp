#include "shell/bridge_script.h"

#include "json/json_writer.h"

namespace solvane::shell {
namespace {

// window.__SOLVANE__: invoke a command or shell operation (a promise that resolves to the
// result, an ArrayBuffer for raw bytes, or rejects with the error text), listen and unlisten to events, convert file paths to asset URLs. The shell
// calls dispatch() to deliver events.
constexpr std::string_view kScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.solvane;
  if (!handler || window.__SOLVANE__) return;
  const post = handler.postMessage.bind(handler);
  const token = __TOKEN__;
  const listeners = new Map();
  let nextId = 1;
  // Raw bytes travel both ways as base64 under one marker key; JSON replies arrive as their
  // text under another and are parsed here.
  const BYTES = '__solvaneBytes';
  const JSON_TEXT = '__solvaneJson';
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
  const invoke = (cmd, args) =>
    post({
      token,
      cmd: String(cmd),
      args: args === undefined ? {} : args instanceof ArrayBuffer || ArrayBuffer.isView(args) ? fromBytes(args) : args,
    }).then(
      (v) => {
        if (v === null || typeof v !== 'object') return v;
        if (typeof v[BYTES] === 'string') return toBytes(v[BYTES]);
        if (typeof v[JSON_TEXT] === 'string') {
          try {
            return JSON.parse(v[JSON_TEXT]);
          } catch {
            throw 'The reply is not valid JSON';
          }
        }
        return v;
      },
      (e) => {
        throw e instanceof Error ? e.message : String(e);
      },
    );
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
    dispatch(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const fn of [...set.values()]) {
        try {
          fn({ event, payload });
        } catch (e) {
          console.error(e);
        }
      }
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
