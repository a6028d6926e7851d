import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DecodedImage } from '../renderer/bitmap';
// Imported with the file, not inside the test: a module import on a loaded machine can take
// longer than a test may run. The workers are made on first use, after the stand-in is set.
import { loadOffThread, loadWholeOffThread } from './bitmapDecoder';

// A stand-in for the decoding workers: records what each is sent and answers with pixels of
// the size a box asks for (a 2400 × 1200 file), as the real worker does.
const sent: { url?: string; box?: { width: number; height: number } }[] = [];
class FakeWorker {
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  postMessage(m: { id: number; url?: string; box?: { width: number; height: number } }) {
    sent.push({ url: m.url, box: m.box });
    const factor = m.box ? Math.min(1, Math.max(m.box.width / 2400, m.box.height / 1200)) : 1;
    const pixels = { width: Math.round(2400 * factor), height: Math.round(1200 * factor) };
    const whole = factor < 1 ? { width: 2400, height: 1200 } : undefined;
    queueMicrotask(() => this.onmessage?.({ data: { id: m.id, pixels, whole } } as MessageEvent));
  }
  terminate() {}
}

describe('reads off the page thread', () => {
  beforeAll(() => vi.stubGlobal('Worker', FakeWorker));
  afterAll(() => vi.unstubAllGlobals());

  it('decodes for the box given, keeps the way to the whole file, and reads whole otherwise', async () => {
    const here = () => Promise.reject(new Error('not here'));
    const got = async (p: Promise<DecodedImage>) => {
      const image = await p;
      return [image.width, image.height, image.whole ?? null];
    };

    expect(await got(loadOffThread('asset://a', here))).toEqual([2400, 1200, null]);
    const box = { width: 600, height: 150 };
    expect(await got(loadOffThread('asset://b', here, box))).toEqual([
      600,
      300,
      { url: 'asset://b', width: 2400, height: 1200 },
    ]);
    expect(await got(loadOffThread('asset://base', here, null))).toEqual([2400, 1200, null]);
    expect(await got(loadWholeOffThread('asset://b'))).toEqual([2400, 1200, null]);
    expect(await got(loadOffThread('asset://c', here))).toEqual([2400, 1200, null]);
    expect(sent.map((m) => [m.url, m.box ?? null])).toEqual([
      ['asset://a', null],
      ['asset://b', { width: 600, height: 150 }],
      ['asset://base', null],
      ['asset://b', null],
      ['asset://c', null],
    ]);
  });
});
