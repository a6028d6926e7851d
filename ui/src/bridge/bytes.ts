// Raw bytes cross the bridge as base64 under one marker key, both ways.

export const BYTES = '__solvaneBytes';

// The platform's own base64 conversions, where the engine has them.
type Base64Bytes = Uint8Array & { toBase64?: () => string };
const Bytes = Uint8Array as typeof Uint8Array & { fromBase64?: (b64: string) => Uint8Array };

// `value`'s bytes as the marked base64 object the shell reads.
export function fromBytes(value: ArrayBuffer | ArrayBufferView): { [BYTES]: string } {
  const bytes: Base64Bytes =
    value instanceof ArrayBuffer
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (typeof bytes.toBase64 === 'function') return { [BYTES]: bytes.toBase64() };
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { [BYTES]: btoa(s) };
}

// The bytes of a base64 text, as an ArrayBuffer.
export function toBytes(b64: string): ArrayBuffer {
  if (typeof Bytes.fromBase64 === 'function') return Bytes.fromBase64(b64).buffer as ArrayBuffer;
  const s = atob(b64);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out.buffer;
}
