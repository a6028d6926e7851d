// The test studio's operations against a native side in memory.
import { describe, expect, it, vi } from 'vitest';
import { texture } from '../testing';
import type { PreparedTestImage } from '../types';
import type { DecodedImage } from '../../renderer/bitmap';
import { loaded, useFakeTimers } from './fakeNative';
import { flush, later, prepared, studio } from './fakeStudio';

describe('the test image', () => {
  it('applies only the request made last, image and setting alike', async () => {
    const slow = later<PreparedTestImage>();
    const { store, called } = await studio([texture(1)], {
      prepareTestImage: (path: string) => (path === '/p/first.jpg' ? slow.promise : prepared('second')),
      readCached: (path: string) => path,
    });
    const first = store.setTestImage('/p/first.jpg');
    await store.setTestImage('/p/second.jpg');
    slow.resolve(prepared('first'));
    await first;
    expect([store.testImage?.name, store.testLoading]).toEqual(['second', false]);
    expect(called('setSetting')).toEqual([['testImage', '/p/second.jpg']]);
  });

  it('keeps a newer image when an older start-up restore fails', async () => {
    const slow = later<PreparedTestImage>();
    const { store, called } = await studio([texture(1)], {
      prepareTestImage: (path: string) => (path === '/p/gone.jpg' ? slow.promise : prepared('dropped')),
      readCached: (path: string) => path,
    });
    const restore = store.setTestImage('/p/gone.jpg', true);
    await store.setTestImage('/p/dropped.jpg');
    slow.reject('No such file or directory (os error 2)');
    await restore;
    expect(called('setSetting')).toEqual([['testImage', '/p/dropped.jpg']]);
    expect(store.toast?.text).toBe('Testing on dropped');
  });

  it('keeps the current image when a file cannot be prepared, with the error text', async () => {
    const { store, closed } = await studio([texture(1)], {
      prepareTestImage: (path: string) => {
        if (path.endsWith('.txt')) throw "That file isn't an image SOLVANE can read.";
        return prepared('beach');
      },
      readCached: (path: string) => path,
    });
    await store.setTestImage('/p/beach.jpg');
    await store.setTestImage('/p/notes.txt');
    expect(store.testImage?.name).toBe('beach');
    expect(store.testBase).not.toBe(null);
    expect(store.toast).toMatchObject({ kind: 'error', text: "That file isn't an image SOLVANE can read." });
    expect(closed).toEqual([]);
  });

  it('closes the replaced bitmap, and a removal gives up a preparation still running', async () => {
    const slow = later<PreparedTestImage>();
    const { store, called, closed } = await studio([texture(1)], {
      prepareTestImage: (path: string) => (path === '/p/slow.jpg' ? slow.promise : prepared(path.slice(3, -4))),
      readCached: (path: string) => path,
    });
    await store.setTestImage('/p/a.jpg');
    await store.setTestImage('/p/b.jpg');
    expect(closed).toEqual(['/c/test/a.jpg']);
    const pending = store.setTestImage('/p/slow.jpg');
    store.clearTestImage();
    slow.resolve(prepared('slow'));
    await pending;
    expect([store.testImage, store.testBase, store.testLoading]).toEqual([null, null, false]);
    expect(closed).toEqual(['/c/test/a.jpg', '/c/test/b.jpg', '/c/test/slow.jpg']);
    expect(called('setSetting').at(-1)).toEqual(['testImage', '']);
  });

  it('prepares the file chosen in the dialog', async () => {
    const { store } = await studio([texture(1)], {
      prepareTestImage: () => prepared('picked'),
      readCached: (p: string) => p,
    });
    await store.chooseTestImage();
    expect(store.testImage?.original).toBe('/p/picked.jpg');
  });
});

describe('previews while browsing', () => {
  const shown = [1, 2, 3, 4, 5, 6].map((id) => texture(id, { preview: `/c/previews/${id}.jpg` }));

  // A studio on a test image whose preview reads answer when told to.
  async function browsing() {
    const reads = new Map<string, ReturnType<typeof later<string>>>();
    const s = await studio(shown, {
      prepareTestImage: () => prepared('beach'),
      readCached: (path: string) => {
        if (path.startsWith('/c/test')) return path;
        const l = later<string>();
        reads.set(path, l);
        return l.promise;
      },
    });
    await s.store.setTestImage('/p/beach.jpg');
    return { ...s, reads };
  }

  it('reads the focused preview first, then its neighbours n + 1, n − 1, n + 2, two at a time', async () => {
    const { store, called, reads } = await browsing();
    store.select(4); // shown newest first: 6 5 4 3 2 1, so 4 is at position 2
    const read = () =>
      called('readCached')
        .map(([p]) => p)
        .filter((p) => !String(p).startsWith('/c/test'));
    expect(read()).toEqual(['/c/previews/4.jpg']);
    reads.get('/c/previews/4.jpg')!.resolve('/c/previews/4.jpg');
    await flush();
    expect(read()).toEqual(['/c/previews/4.jpg', '/c/previews/3.jpg', '/c/previews/5.jpg']);
    reads.get('/c/previews/3.jpg')!.resolve('/c/previews/3.jpg');
    await flush();
    expect(read()).toEqual(['/c/previews/4.jpg', '/c/previews/3.jpg', '/c/previews/5.jpg', '/c/previews/2.jpg']);
  });

  it('drops the waiting reads of earlier focuses while an arrow key is held', async () => {
    const { store, called, reads } = await browsing();
    store.select(6);
    for (let i = 0; i < 4; i++) store.moveSelection(1, false); // to 2
    expect(store.focusId).toBe(2);
    // Every read answers as it is made, until none waits.
    for (let round = 0; round < 5; round++) {
      for (const l of reads.values()) l.resolve('x');
      await flush();
    }
    const read = called('readCached')
      .map(([p]) => p)
      .filter((p) => !String(p).startsWith('/c/test'));
    // The first two reads had begun; of the rest only the last focus's were read, the focused
    // texture first, then its neighbours; no earlier focus had its neighbours read.
    expect(read).toEqual([
      '/c/previews/6.jpg',
      '/c/previews/5.jpg',
      '/c/previews/2.jpg',
      '/c/previews/1.jpg',
      '/c/previews/3.jpg',
    ]);
  });

  it('reads nothing ahead without a test image, and skips textures without a preview', async () => {
    const { store, called } = await studio(
      [texture(3, { preview: '/c/previews/3.jpg' }), texture(2), texture(1, { preview: '/c/previews/1.jpg' })],
      {
        prepareTestImage: () => prepared('beach'),
        readCached: (path: string) => path,
      },
    );
    store.select(3);
    expect(called('readCached')).toEqual([]);
    await store.setTestImage('/p/beach.jpg');
    store.select(3);
    await flush();
    expect(called('readCached').map(([p]) => p)).toEqual([
      '/c/test/beach.jpg',
      '/c/previews/3.jpg',
      '/c/previews/1.jpg',
    ]);
  });
});

describe('reading previews', () => {
  it("reads off the page's thread when it can, and through read_cached when that way fails", async () => {
    const other: DecodedImage = { source: { close() {} } as unknown as ImageBitmap, width: 4, height: 4 };
    const { store, called } = await studio(
      [texture(1)],
      {
        readCached: (path: string) =>
          path.includes('gone') ? Promise.reject('No such file or directory (os error 2)') : path,
      },
      (path, here) => (path.includes('/c/previews/') ? Promise.resolve(other) : here()),
    );
    expect(await store.bitmap('/c/previews/1.jpg')).toBe(other);
    expect((await store.bitmap('/c/elsewhere/2.jpg')).width).toBe(10);
    await expect(store.bitmap('/c/gone/3.jpg')).rejects.toBe('No such file or directory (os error 2)');
    expect(called('readCached')).toEqual([['/c/elsewhere/2.jpg'], ['/c/gone/3.jpg']]);
    expect(store.bitmaps.has('/c/gone/3.jpg')).toBe(false);
  });

  it('decodes texture previews for the box the stage gives and a test image whole', async () => {
    const boxes: [string, unknown][] = [];
    const { store } = await studio([texture(1)], { prepareTestImage: () => prepared('beach') }, (path, here, box) => {
      boxes.push([path, box]);
      return here();
    });
    await store.bitmap('/c/previews/1.jpg');
    store.setPreviewBox({ width: 900, height: 600 });
    await store.setTestImage('/p/beach.jpg');
    await store.bitmap('/c/previews/2.jpg');
    store.setPreviewBox(null);
    await store.bitmap('/c/previews/3.jpg');
    expect(boxes).toEqual([
      ['/c/previews/1.jpg', null],
      ['/c/test/beach.jpg', null],
      ['/c/previews/2.jpg', { width: 900, height: 600 }],
      ['/c/previews/3.jpg', null],
    ]);
  });
});

describe('placement and blend', () => {
  it('resets the placement and keeps blend, opacity, invert, desaturate and tiling', async () => {
    const { store } = await studio([texture(1)]);
    store.setBlend('multiply');
    store.adjust({
      opacity: 0.4,
      scale: 3,
      rotate: 45,
      offsetX: 0.2,
      offsetY: -0.1,
      invert: true,
      desaturate: true,
      flipH: true,
      flipV: true,
    });
    store.setTile(true);
    store.resetPlacement();
    expect({ ...store.params, tile: store.tile }).toEqual({
      blend: 'multiply',
      opacity: 0.4,
      scale: 1,
      rotate: 0,
      offsetX: 0,
      offsetY: 0,
      invert: true,
      desaturate: true,
      flipH: false,
      flipV: false,
      tile: true,
    });
  });

  it('cycles the blend by hand and wraps, and 0 follows the focused texture again', async () => {
    const { store } = await studio([texture(2, { blend: 'screen' }), texture(1)]);
    store.select(2);
    store.setBlend('exclusion');
    store.cycleBlend(1);
    expect([store.params.blend, store.autoBlend]).toEqual(['normal', false]);
    store.cycleBlend(-1);
    expect(store.params.blend).toBe('exclusion');
    store.select(1);
    expect(store.params.blend).toBe('exclusion');
    store.useAutoBlend();
    expect(store.params.blend).toBe('overlay');
    store.select(2);
    expect(store.params.blend).toBe('screen');
  });
});

describe('the two ways out', () => {
  it('sends the ten placement fields without tiling, one send at a time', async () => {
    const answer = later<null>();
    const { store, called } = await studio([texture(7, { title: 'Dust 01' })], {
      prepareTestImage: () => prepared('beach'),
      readCached: (p: string) => p,
      sendToPhotoshop: () => answer.promise,
    });
    await store.setTestImage('/p/beach.jpg');
    store.select(7);
    store.setTile(true);
    store.adjust({ offsetX: 0.25 });
    const sent = store.sendToPhotoshop();
    void store.sendToPhotoshop();
    expect([store.sending, store.toast?.text]).toEqual([true, 'Sending to Photoshop…']);
    answer.resolve(null);
    await sent;
    const calls = called('sendToPhotoshop');
    expect(calls).toHaveLength(1);
    const [base, id, params] = calls[0] as [string, number, object];
    expect([base, id]).toEqual(['/p/beach.jpg', 7]);
    expect(params).toEqual({
      blend: 'overlay',
      opacity: 1,
      scale: 1,
      rotate: 0,
      offsetX: 0.25,
      offsetY: 0,
      invert: false,
      desaturate: false,
      flipH: false,
      flipV: false,
    });
    expect(params).not.toBe(store.params);
    expect([store.sending, store.toast?.text]).toEqual([false, 'Sent Dust 01 to Photoshop']);
  });

  it('shows the answer of a failed send and allows the next one', async () => {
    const { store } = await studio([texture(7)], {
      prepareTestImage: () => prepared('beach'),
      readCached: (p: string) => p,
      sendToPhotoshop: () => Promise.reject("Photoshop isn't installed on this computer."),
    });
    await store.setTestImage('/p/beach.jpg');
    store.select(7);
    await store.sendToPhotoshop();
    expect([store.sending, store.toast?.kind, store.toast?.text]).toEqual([
      false,
      'error',
      "Photoshop isn't installed on this computer.",
    ]);
  });

  it('does nothing without a focused texture or a test image', async () => {
    const { store, called } = await studio([texture(7)], {
      prepareTestImage: () => prepared('beach'),
      readCached: (p: string) => p,
    });
    store.select(7);
    await store.sendToPhotoshop();
    await store.setTestImage('/p/beach.jpg');
    store.setView({ kind: 'all' }); // clears the focus
    await store.sendToPhotoshop();
    expect(called('sendToPhotoshop')).toEqual([]);
  });

  it('saves a render and shows it in its folder, or shows why not', async () => {
    let fail = false;
    const { store, revealed } = await studio([texture(1)], {
      saveRender: () => (fail ? Promise.reject('Permission denied (os error 13)') : null),
    });
    expect(await store.chooseRenderPath('Beach + Dust 01.jpg')).toBe('/home/me/Pictures/Beach + Dust 01.jpg');
    expect(await store.saveRender('/home/me/out.png', 'iVBO')).toBe(true);
    expect([store.toast?.text, revealed]).toEqual(['Saved', ['/home/me/out.png']]);
    fail = true;
    expect(await store.saveRender('/root/out.png', 'iVBO')).toBe(false);
    expect([store.toast?.text, revealed]).toEqual(['Permission denied (os error 13)', ['/home/me/out.png']]);
  });
});

describe('start-up and opening', () => {
  useFakeTimers();

  it('restores the remembered test image quietly, and forgets it when that fails', async () => {
    const prepared = { original: '/p/beach.jpg', preview: '/c/test/b.jpg', width: 4, height: 3, name: 'beach' };
    const ok = await loaded({
      getSettings: { testImage: '/p/beach.jpg' },
      prepareTestImage: prepared,
      readCached: new ArrayBuffer(1),
    });
    await vi.waitFor(() => expect(ok.store.testImage).toEqual(prepared));
    expect(ok.store.toast).toBe(null);
    const gone = await loaded({
      getSettings: { testImage: '/p/gone.jpg' },
      prepareTestImage: new Error('File not found'),
    });
    await vi.waitFor(() => expect(gone.called('setSetting')).toEqual([['testImage', '']]));
    expect(gone.store.toast).toBe(null);
  });

  it('opens the studio on the first selected or shown texture and follows its blend', async () => {
    const { store } = await loaded({ listTextures: [texture(2, { blend: 'screen' }), texture(1)] });
    store.setTestOpen(false);
    store.openStudio();
    expect([store.testOpen, store.focusId, store.params.blend]).toEqual([true, 2, 'screen']);
    store.setBlend('multiply');
    store.select(1);
    expect(store.params.blend).toBe('multiply');
    store.useAutoBlend();
    expect(store.params.blend).toBe('overlay');
    store.cycleBlend(-1);
    expect(store.params.blend).toBe('linear-dodge');
  });
});
