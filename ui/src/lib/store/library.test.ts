// The library slice: start-up, events and edits made at once and stored after.
import { describe, expect, it, vi } from 'vitest';
import { Store } from '../store.svelte';
import { importStatus, library, texture } from '../testing';
import type { Texture } from '../types';
import { fakeNative, ids, loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('start-up', () => {
  it('subscribes before loading and replays what arrived during the load after the lists', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const native = fakeNative({
      listTextures: async () => {
        await gate;
        return [texture(2), texture(1)];
      },
    });
    const store = new Store(native.deps);
    const started = store.init();
    await vi.waitFor(() => expect(native.called('listTextures')).toHaveLength(1));
    expect(native.calls.slice(0, 2).map(([n]) => n)).toEqual(['onTexturesUpserted', 'onImportStatus']);
    native.emit('textures-upserted', [texture(5), texture(1, { title: 'renamed during the load' })]);
    native.emit('import-status', importStatus({ phase: 'analyzing' }));
    expect(store.textures).toEqual([]);
    release();
    await started;
    expect(store.loaded).toBe(true);
    expect(ids(store.textures)).toEqual([5, 2, 1]);
    expect(store.byId.get(1)!.title).toBe('renamed during the load');
    expect(store.importStatus?.phase).toBe('analyzing');
  });

  it('shows the first parts of a large list, with the stored settings, before the rest arrives', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const all = Array.from({ length: 1500 }, (_, i) => texture(1500 - i));
    const native = fakeNative({
      getSettings: { gridSize: '250' },
      listTextures: async (onPart: (part: Texture[]) => void) => {
        // Parts arrive in order, after the small lists; past the first screen's worth the
        // rest waits for the whole.
        await vi.waitFor(() => expect(store.gridSize).toBe(250));
        for (const part of [all.slice(0, 600), all.slice(600, 1200), all.slice(1200)]) onPart(part);
        await gate;
        return all;
      },
    });
    const store = new Store(native.deps);
    const started = store.init();
    await vi.waitFor(() => expect(store.shown).toBe(true));
    expect([store.loaded, store.gridSize, store.textures.length]).toEqual([false, 250, 1200]);
    expect(store.textures[0].id).toBe(1500);
    release();
    await started;
    expect([store.loaded, store.shown, store.textures.length]).toEqual([true, true, 1500]);
  });

  it('stays unloaded, without subscriptions, when a list fails', async () => {
    const { store, handlers } = await loaded({
      listKits: new Error('database is locked'),
      listTextures: async (onPart: (part: Texture[]) => void) => {
        onPart([texture(1)]);
        return [texture(1)];
      },
    });
    expect([store.loaded, store.shown, store.textures.length]).toEqual([false, false, 0]);
    expect(handlers.size).toBe(0);
    expect(store.toast?.text).toBe('The library could not be loaded: database is locked');
  });
});

describe('events', () => {
  it('puts new textures in front, b before a, and keeps a known texture in place', async () => {
    const { store, emit } = await loaded();
    emit('textures-upserted', [texture(10), texture(2, { title: 'two' }), texture(11)]);
    expect(ids(store.textures)).toEqual([11, 10, 3, 2, 1]);
    expect(store.textures[3].title).toBe('two');
  });

  it('merges a burst of upserts at once and shows it once the interval has passed', async () => {
    const { store, emit } = await loaded({ listTextures: library(3000) });
    emit('textures-upserted', [texture(3001)]);
    expect(store.visible[0].id).toBe(3001);
    emit('textures-upserted', [texture(3002), texture(5, { title: 'first' })]);
    emit('textures-upserted', [texture(5, { title: 'second' })]);
    expect(ids(store.textures.slice(0, 2))).toEqual([3002, 3001]);
    expect(store.byId.get(5)?.title).toBe('second');
    vi.advanceTimersByTime(10);
    expect(ids(store.visible.slice(0, 2))).toEqual([3002, 3001]);
    expect(store.visible.find((t) => t.id === 5)?.title).toBe('second');
    expect(store.viewCounts.all).toBe(3002);
  });

  it('drops the decoded bitmap of a changed preview only', async () => {
    const { store, emit } = await loaded({
      listTextures: [texture(1, { preview: '/c/a.jpg' }), texture(2, { preview: '/c/b.jpg' })],
    });
    store.bitmaps.add('/c/a.jpg', Promise.resolve({} as never));
    store.bitmaps.add('/c/b.jpg', Promise.resolve({} as never));
    emit('textures-upserted', [texture(1, { preview: '/c/a2.jpg' }), texture(2, { preview: '/c/b.jpg', title: 'x' })]);
    expect([...store.bitmaps.keys()]).toEqual(['/c/b.jpg']);
  });
});

describe('optimistic edits', () => {
  it('applies a patch at once, with the user as the source of a category or blend', async () => {
    const { store, called } = await loaded();
    const stored = store.patch([1, 2], { category: null, blend: 'screen' });
    expect(store.byId.get(1)).toMatchObject({
      category: null,
      categorySource: 'user',
      blend: 'screen',
      blendSource: 'user',
    });
    expect(await stored).toBe(true);
    expect(called('updateTextures')).toEqual([[[1, 2], { category: null, blend: 'screen' }]]);
  });

  it('leaves a failed edit in place beside the error toast until an update brings the stored record', async () => {
    let fail!: () => void;
    const { store, emit } = await loaded({
      updateTextures: () => new Promise((_, reject) => (fail = () => reject('Texture not found'))),
    });
    const pending = store.patch([1, 2], { rating: 1, category: 'Paper' });
    fail();
    expect(await pending).toBe(false);
    expect(store.toast?.text).toBe('Texture not found');
    expect([1, 2].map((id) => store.byId.get(id))).toMatchObject([
      { rating: 1, category: 'Paper', categorySource: 'user' },
      { rating: 1, category: 'Paper', categorySource: 'user' },
    ]);
    emit('textures-upserted', [texture(2)]);
    expect([store.byId.get(1)!.rating, store.byId.get(2)!.rating]).toEqual([1, 0]);
  });

  it('normalises added tags, and leaves failed tag edits in place beside the error toast', async () => {
    const { store, called } = await loaded({
      listTextures: [texture(1, { tags: ['paper', 'old'] }), texture(2, { tags: ['grain'] })],
      addTag: new Error('disk full'),
      removeTag: new Error('no'),
    });
    await store.addTag([1, 2], '  #Dusty  Paper ');
    expect(called('addTag')).toEqual([[[1, 2], 'dusty-paper']]);
    expect(store.toast?.text).toBe('disk full');
    await store.removeTag([1], 'paper');
    expect(store.toast?.text).toBe('no');
    expect([store.byId.get(1)!.tags, store.byId.get(2)!.tags]).toEqual([
      ['old', 'dusty-paper'],
      ['grain', 'dusty-paper'],
    ]);
  });
});
