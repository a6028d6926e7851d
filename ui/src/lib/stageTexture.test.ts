import { describe, expect, it } from 'vitest';
import type { DecodedImage } from '../renderer/bitmap';
import { StageTexture, type StageFocus } from './stageTexture.svelte';

const image = (width = 10): DecodedImage => ({
  source: { width, close() {} } as unknown as ImageBitmap,
  width: 10,
  height: 10,
});

// A promise settled from outside.
function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

// A stage whose preview reads wait until the test settles them; `drawn` lists what it drew.
function stage() {
  const reads = new Map<string, ReturnType<typeof later<DecodedImage>>>();
  const drawn: (string | null)[] = [];
  const forgotten: string[] = [];
  const screen = { box: { width: 10, height: 10 } };
  const texture = new StageTexture({
    read: (path) => {
      const r = later<DecodedImage>();
      reads.set(path, r);
      return r.promise;
    },
    show: (_bitmap, path) => drawn.push(path),
    reading: () => {},
    detail: () => screen.box,
    forget: (path) => forgotten.push(path),
  });
  return { texture, reads, drawn, forgotten, screen };
}

const focus = (id: number, preview: string | null = `/c/${id}.jpg`): StageFocus => ({ id, title: `B ${id}`, preview });

describe('the studio stage', () => {
  it('draws only the preview read last, whatever order the reads end in', async () => {
    const { texture, reads, drawn } = stage();
    const first = texture.load(focus(20));
    const second = texture.load(focus(21));
    expect(texture.loading).toBe(true);
    reads.get('/c/21.jpg')!.resolve(image());
    await second;
    reads.get('/c/20.jpg')!.resolve(image());
    expect(await first).toBe(null);
    expect([drawn, texture.loading, texture.refusal(focus(21))]).toEqual([['/c/21.jpg'], false, null]);
  });

  it('keeps the previous picture when a preview cannot be read, and refuses to export it under the new name', async () => {
    const { texture, reads, drawn } = stage();
    const beach = texture.load(focus(20));
    reads.get('/c/20.jpg')!.resolve(image());
    await beach;
    const gone = texture.load(focus(21));
    let drawnYet = false;
    const waiting = texture.untilDrawn().then(() => (drawnYet = true));
    await Promise.resolve();
    expect(drawnYet).toBe(false);
    reads.get('/c/21.jpg')!.reject(new Error('File not found'));
    await gone;
    await waiting;
    expect(drawn).toEqual(['/c/20.jpg']);
    expect(texture.refusal(focus(21))).toBe(`Can't export: the preview of "B 21" could not be read.`);
    expect(texture.refusal(focus(20))).toBe(null);
    // A closed bitmap (0 × 0) is no picture either; a texture without a preview shows the image alone.
    const closed = texture.load(focus(22));
    reads.get('/c/22.jpg')!.resolve(image(0));
    expect(await closed).toBe(null);
    expect(texture.refusal(focus(22))).toMatch(/preview of "B 22" could not be read/);
    await texture.load(focus(23, null));
    expect([drawn.at(-1), texture.refusal(focus(23, null))]).toEqual([
      null,
      `Can't export: "B 23" has no preview yet.`,
    ]);
  });

  it('reads the focused preview again when the screen needs more detail than the one drawn', async () => {
    const { texture, reads, drawn, forgotten, screen } = stage();
    // A 40-pixel preview decoded at 10 pixels.
    const small = (): DecodedImage => ({ ...image(), whole: { url: 'asset://22', width: 40, height: 40 } });
    const first = texture.loadAtDetail(focus(22));
    reads.get('/c/22.jpg')!.resolve(small());
    await first;
    expect([drawn, forgotten]).toEqual([['/c/22.jpg'], []]);
    screen.box = { width: 20, height: 20 };
    texture.refine(focus(23));
    expect(forgotten).toEqual([]);
    texture.refine(focus(22));
    expect(forgotten).toEqual(['/c/22.jpg']);
    reads
      .get('/c/22.jpg')!
      .resolve({ ...image(20), width: 20, height: 20, whole: { url: 'asset://22', width: 40, height: 40 } });
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect([drawn, forgotten]).toEqual([['/c/22.jpg', '/c/22.jpg'], ['/c/22.jpg']]);
  });
});
