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
  const asked: string[] = [];
  const drawn: (string | null)[] = [];
  const forgotten: string[] = [];
  const screen = { box: { width: 10, height: 10 } };
  const texture = new StageTexture({
    read: (path) => {
      const r = later<DecodedImage>();
      reads.set(path, r);
      asked.push(path);
      return r.promise;
    },
    show: (_bitmap, path) => drawn.push(path),
    reading: () => {},
    detail: () => screen.box,
    forget: (path) => forgotten.push(path),
  });
  return { texture, reads, asked, drawn, forgotten, screen };
}

const focus = (id: number, preview: string | null = `/c/${id}.jpg`, analysisState = 'done'): StageFocus => ({
  id,
  title: `B ${id}`,
  preview,
  analysisState,
});
// Lets the reads and draws that wait on settled promises run.
const settle = () => new Promise((r) => setTimeout(r, 0));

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

  it('shows the test image alone when a preview cannot be read, and refuses to export it under that name', async () => {
    const { texture, reads, drawn, forgotten } = stage();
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
    // B 20's picture is gone from the stage: B 21's name never stands over it.
    expect([drawn, texture.loading, texture.unreadable]).toEqual([['/c/20.jpg', null], false, true]);
    expect(texture.refusal(focus(21))).toBe(`Can't export: the preview of "B 21" could not be read.`);
    // A closed bitmap (0 × 0) is read afresh once; closed again, it is no picture either.
    const closed = texture.load(focus(22));
    reads.get('/c/22.jpg')!.resolve(image(0));
    await settle();
    expect(forgotten).toEqual(['/c/22.jpg']);
    reads.get('/c/22.jpg')!.resolve(image(0));
    expect(await closed).toBe(null);
    expect([drawn.at(-1), texture.unreadable]).toEqual([null, true]);
    // Without a preview the test image shows alone, with nothing to say about it.
    await texture.load(focus(23, null));
    expect([drawn.at(-1), texture.unreadable]).toEqual([null, false]);
    expect(texture.refusal(focus(23, null))).toBe(`Can't export: "B 23" has no preview yet.`);
    expect(texture.refusal(focus(24, null, 'error'))).toBe(`Can't export: the file of "B 24" can't be read.`);
  });

  it('reads a preview that could not be read again when its record comes anew, under the same path', async () => {
    const { texture, reads, asked, drawn } = stage();
    texture.follow(focus(21));
    reads.get('/c/21.jpg')!.reject(new Error('File not found'));
    await settle();
    expect(texture.unreadable).toBe(true);
    // The analysis wrote the preview again: the record comes with the same path.
    texture.follow(focus(21));
    expect(texture.loading).toBe(true);
    reads.get('/c/21.jpg')!.resolve(image());
    await settle();
    expect([drawn, texture.unreadable, texture.refusal(focus(21))]).toEqual([[null, '/c/21.jpg'], false, null]);
    // Another record of a drawn texture (a star) reads nothing.
    texture.follow(focus(21));
    expect(asked).toEqual(['/c/21.jpg', '/c/21.jpg']);
    // A record that comes while its preview is being read: should that read fail, it reads again.
    texture.follow(focus(25));
    texture.follow(focus(25));
    reads.get('/c/25.jpg')!.reject(new Error('File not found'));
    await settle();
    expect([asked.length, texture.loading, texture.unreadable]).toEqual([4, true, false]);
    reads.get('/c/25.jpg')!.resolve(image());
    await settle();
    expect([drawn.at(-1), texture.unreadable]).toEqual(['/c/25.jpg', false]);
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
