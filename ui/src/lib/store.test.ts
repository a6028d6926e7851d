import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as bridge from './bridge';
import { Store, type StoreDeps } from './store.svelte';
import { importStatus, texture } from './testing';
import type { Texture } from './types';

type Handler = (payload: unknown) => void;

// A native side in memory: commands answer from `answers` (a value, or a function of the
// arguments; an Error rejects with its message), events go to the subscribed handlers.
function fakeNative(answers: Record<string, unknown> = {}) {
  const calls: [string, unknown[]][] = [];
  const handlers = new Map<string, Handler>();
  const defaults: Record<string, unknown> = {
    listTextures: [],
    listCollections: [],
    listKits: [],
    getSettings: {},
    categories: ['Paper', 'Grain'],
  };
  const answer = (name: string) => async (...args: unknown[]) => {
    calls.push([name, args]);
    const a = name in answers ? answers[name] : (defaults[name] ?? null);
    const v = typeof a === 'function' ? await (a as (...x: unknown[]) => unknown)(...args) : a;
    if (v instanceof Error) throw v.message;
    return v;
  };
  const event = (name: string, key: string) => async (fn: Handler) => {
    calls.push([key, []]);
    handlers.set(name, fn);
    return () => handlers.delete(name);
  };
  const api = new Proxy(
    {
      onTexturesUpserted: event('textures-upserted', 'onTexturesUpserted'),
      onImportStatus: event('import-status', 'onImportStatus'),
      onExportProgress: event('export-progress', 'onExportProgress'),
    } as Record<string, unknown>,
    { get: (target, name: string) => target[name] ?? answer(name) },
  ) as unknown as typeof bridge;
  const confirmAnswers: boolean[] = [];
  const questions: string[] = [];
  const themes: string[] = [];
  const deps: StoreDeps = {
    api,
    dialogs: {
      chooseImageFiles: async () => [],
      chooseFolders: async () => [],
      chooseImageFile: async () => null,
      chooseSavePath: async () => null,
      confirm: async (q) => {
        questions.push(q);
        return confirmAnswers.shift() ?? false;
      },
    },
    applyTheme: (id) => themes.push(id),
    decodeBitmap: async () => ({ source: { close() {} } as ImageBitmap, width: 1, height: 1 }),
  };
  const emit = (name: string, payload: unknown) => handlers.get(name)?.(payload);
  const called = (name: string) => calls.filter(([n]) => n === name).map(([, args]) => args);
  return { deps, calls, emit, called, confirmAnswers, questions, themes, handlers };
}


const ids = (list: readonly Texture[]) => list.map((t) => t.id);

async function loaded(answers: Record<string, unknown> = {}) {
  const native = fakeNative({ listTextures: [texture(3), texture(2), texture(1)], ...answers });
  const store = new Store(native.deps);
  await store.init();
  return { store, ...native };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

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

  it('applies the stored settings', async () => {
    const { store, themes } = await loaded({ getSettings: { theme: 'chalk', gridSize: '500', testOpen: '0', testHeight: '0.9' } });
    expect([themes, store.gridSize, store.testOpen, store.testHeight]).toEqual([['chalk'], 360, false, 0.52]);
  });

  it('stays unloaded, without subscriptions, when a list fails', async () => {
    const { store, handlers } = await loaded({ listKits: new Error('database is locked') });
    expect(store.loaded).toBe(false);
    expect(handlers.size).toBe(0);
    expect(store.toast?.text).toBe('The library could not be loaded: database is locked');
  });

  it('restores the remembered test image quietly, and forgets it when that fails', async () => {
    const prepared = { original: '/p/beach.jpg', preview: '/c/test/b.jpg', width: 4, height: 3, name: 'beach' };
    const ok = await loaded({ getSettings: { testImage: '/p/beach.jpg' }, prepareTestImage: prepared, readCached: new ArrayBuffer(1) });
    await vi.waitFor(() => expect(ok.store.testImage).toEqual(prepared));
    expect(ok.store.toast).toBe(null);
    const gone = await loaded({ getSettings: { testImage: '/p/gone.jpg' }, prepareTestImage: new Error('File not found') });
    await vi.waitFor(() => expect(gone.called('setSetting')).toEqual([['testImage', '']]));
    expect(gone.store.toast).toBe(null);
  });
});

describe('events', () => {
  it('puts new textures in front, b before a, and keeps a known texture in place', async () => {
    const { store, emit } = await loaded();
    emit('textures-upserted', [texture(10), texture(2, { title: 'two' }), texture(11)]);
    expect(ids(store.textures)).toEqual([11, 10, 3, 2, 1]);
    expect(store.textures[3].title).toBe('two');
  });

  it('drops the decoded bitmap of a changed preview only', async () => {
    const { store, emit } = await loaded({ listTextures: [texture(1, { preview: '/c/a.jpg' }), texture(2, { preview: '/c/b.jpg' })] });
    store.bitmaps.add('/c/a.jpg', Promise.resolve({} as never));
    store.bitmaps.add('/c/b.jpg', Promise.resolve({} as never));
    emit('textures-upserted', [texture(1, { preview: '/c/a2.jpg' }), texture(2, { preview: '/c/b.jpg', title: 'x' })]);
    expect([...store.bitmaps.keys()]).toEqual(['/c/b.jpg']);
  });

  it('shows the import panel again for a new import and refreshes the collections when one ends', async () => {
    const { store, emit, called } = await loaded();
    emit('import-status', importStatus());
    store.dismissImport();
    emit('import-status', importStatus({ added: 1 }));
    expect(store.importDismissed).toBe(true);
    emit('import-status', importStatus({ active: false, phase: 'done' }));
    expect(called('listCollections')).toHaveLength(2);
    emit('import-status', importStatus());
    expect(store.importDismissed).toBe(false);
  });

  it('forgets the previous import status when a new import is queued', async () => {
    const { store, emit } = await loaded();
    emit('import-status', importStatus({ active: false, phase: 'done' }));
    store.dismissImport();
    await store.importPaths(['/pictures']);
    expect([store.importStatus, store.importDismissed]).toEqual([null, false]);
  });
});

describe('toasts and commands', () => {
  it('gives every toast its own id and removes it after its time unless a newer one replaced it', async () => {
    const store = new Store(fakeNative().deps);
    store.notify('first');
    const first = store.toast!.id;
    vi.advanceTimersByTime(2000);
    store.notify('second');
    expect(store.toast!.id).not.toBe(first);
    vi.advanceTimersByTime(1000);
    expect(store.toast?.text).toBe('second');
    vi.advanceTimersByTime(1600);
    expect(store.toast).toBe(null);
    store.notify('broken', 'error');
    vi.advanceTimersByTime(5900);
    expect(store.toast?.kind).toBe('error');
    vi.advanceTimersByTime(100);
    expect(store.toast).toBe(null);
  });

  it('shows a failed command verbatim and yields no result, which differs from a null result', async () => {
    const { store } = await loaded({ relink: new Error('File not found'), checkMissing: null });
    expect(await store.run(() => Promise.reject('File not found'))).toBe(undefined);
    expect(store.toast).toMatchObject({ text: 'File not found', kind: 'error' });
    expect(await store.run(Promise.resolve(null))).toEqual({ value: null });
  });

  it('does not show "Added" after a failed add to a collection or kit', async () => {
    const { store } = await loaded({
      listCollections: [{ id: 4, name: 'Faves', count: 0 }],
      listKits: [{ id: 7, name: 'Grunge', description: '', filenameTemplate: '', createdAt: 0, updatedAt: 0, textureIds: [1] }],
      addToCollection: new Error('Collection not found'),
      setKitTextures: new Error('Kit not found'),
    });
    await store.addToCollection(4, [1, 2]);
    expect(store.toast?.text).toBe('Collection not found');
    await store.addToKit(7, [2, 1]);
    expect(store.toast?.text).toBe('Kit not found');
  });

  it('adds to a kit only the ids it lacks, in the given order', async () => {
    const { store, called } = await loaded({
      listKits: [{ id: 7, name: 'Grunge', description: '', filenameTemplate: '', createdAt: 0, updatedAt: 0, textureIds: [2] }],
    });
    await store.addToKit(7, [3, 2, 1, 3]);
    expect(called('setKitTextures')).toEqual([[7, [2, 3, 1]]]);
    expect(store.toast?.text).toBe('Added to Grunge');
  });
});

describe('optimistic edits', () => {
  it('applies a patch at once, with the user as the source of a category or blend', async () => {
    const { store, called } = await loaded();
    const stored = store.patch([1, 2], { category: null, blend: 'screen' });
    expect(store.byId.get(1)).toMatchObject({ category: null, categorySource: 'user', blend: 'screen', blendSource: 'user' });
    expect(await stored).toBe(true);
    expect(called('updateTextures')).toEqual([[[1, 2], { category: null, blend: 'screen' }]]);
  });

  it('puts the records back when the command fails, unless an update replaced them meanwhile', async () => {
    let fail!: () => void;
    const { store, emit } = await loaded({
      updateTextures: () => new Promise((_, reject) => (fail = () => reject('Texture not found'))),
    });
    const pending = store.patch([1, 2], { rating: 1 });
    emit('textures-upserted', [texture(2, { title: 'stored meanwhile' })]);
    fail();
    expect(await pending).toBe(false);
    expect(store.byId.get(1)!.rating).toBe(0);
    expect(store.byId.get(2)!.title).toBe('stored meanwhile');
    expect(store.toast?.text).toBe('Texture not found');
  });

  it('normalises added tags and takes back a failed tag edit', async () => {
    const { store, called } = await loaded({ listTextures: [texture(1, { tags: ['paper'] }), texture(2)], removeTag: new Error('no') });
    await store.addTag([1, 2], '  #Dusty  Paper ');
    expect(called('addTag')).toEqual([[[1, 2], 'dusty-paper']]);
    expect(store.byId.get(1)!.tags).toEqual(['paper', 'dusty-paper']);
    await store.removeTag([1], 'paper');
    expect(store.byId.get(1)!.tags).toEqual(['paper', 'dusty-paper']);
  });

  it('stars every selected texture when one is unstarred, then unstars them all', async () => {
    const { store } = await loaded({ listTextures: [texture(2, { rating: 3 }), texture(1)] });
    store.select(2);
    store.select(1, 'toggle');
    store.starSelected();
    expect(store.textures.map((t) => t.rating)).toEqual([1, 1]);
    store.starSelected();
    expect(store.textures.map((t) => t.rating)).toEqual([0, 0]);
  });
});

describe('removing', () => {
  it('asks before removing from the library and does nothing on Cancel', async () => {
    const { store, called, confirmAnswers, questions } = await loaded();
    store.select(2);
    store.select(3, 'toggle');
    confirmAnswers.push(false);
    await store.removeSelected();
    expect(questions).toEqual(['Remove 2 textures from your library?\n\nYour image files are not deleted.']);
    expect(called('removeTextures')).toEqual([]);
    expect(ids(store.textures)).toEqual([3, 2, 1]);
  });

  it('removes after OK, clearing the selection and focus, and keeps everything when the command fails', async () => {
    const ok = await loaded();
    ok.store.select(2);
    ok.confirmAnswers.push(true);
    await ok.store.removeSelected();
    expect(ok.questions[0]).toMatch(/^Remove 1 texture from/);
    expect([ids(ok.store.textures), ok.store.selected.size, ok.store.focusId]).toEqual([[3, 1], 0, null]);

    const failing = await loaded({ removeTextures: new Error('disk I/O error') });
    failing.store.select(2);
    failing.confirmAnswers.push(true);
    await failing.store.removeSelected();
    expect([ids(failing.store.textures), [...failing.store.selected]]).toEqual([[3, 2, 1], [2]]);
    expect(failing.store.toast?.text).toBe('disk I/O error');
  });

  it('takes textures out of the shown collection without a question, and back on failure', async () => {
    const { store, questions, called } = await loaded({
      listTextures: [texture(2, { collections: [4] }), texture(1, { collections: [4, 5] })],
      removeFromCollection: new Error('Collection not found'),
    });
    store.setView({ kind: 'collection', id: 4 });
    store.select(1);
    const pending = store.removeSelected();
    expect(store.byId.get(1)!.collections).toEqual([5]);
    await pending;
    expect(questions).toEqual([]);
    expect(called('removeFromCollection')).toEqual([[4, [1]]]);
    expect(store.byId.get(1)!.collections).toEqual([4, 5]);
  });

  it('switches to All Textures after deleting the shown collection only when the command succeeded', async () => {
    const failing = await loaded({ listCollections: [{ id: 4, name: 'Faves', count: 1 }], deleteCollection: new Error('Collection not found') });
    failing.store.setView({ kind: 'collection', id: 4 });
    failing.confirmAnswers.push(true);
    await failing.store.deleteCollection(4);
    expect(failing.store.view).toEqual({ kind: 'collection', id: 4 });
    expect(failing.questions).toEqual(['Delete the collection "Faves"? The textures stay in your library.']);

    const ok = await loaded({ listCollections: [{ id: 4, name: 'Faves', count: 1 }], deleteCollection: [2] });
    ok.store.setView({ kind: 'collection', id: 4 });
    ok.confirmAnswers.push(true);
    await ok.store.deleteCollection(4);
    expect(ok.store.view).toEqual({ kind: 'all' });
  });
});

describe('derived lists', () => {
  it('narrow the view by search and filters in sort order, and keep the selection of hidden textures', async () => {
    const { store } = await loaded({
      listTextures: [texture(3, { title: 'Dusty paper' }), texture(2, { title: 'Rust' }), texture(1, { title: 'dust' })],
    });
    store.select(2);
    store.setQuery('dust');
    expect(ids(store.visible)).toEqual([3, 1]);
    store.setQuery('dusty');
    expect(ids(store.visible)).toEqual([3]);
    store.setQuery('dust');
    expect(ids(store.visible)).toEqual([3, 1]);
    expect([store.selectedTextures.length, [...store.selected]]).toEqual([0, [2]]);
    store.setSort('title');
    expect(ids(store.visible)).toEqual([1, 3]);
    expect(store.narrowed).toBe(true);
    store.clearSearchAndFilters();
    expect(ids(store.visible)).toEqual([1, 3, 2]);
  });

  it('follow upserts', async () => {
    const { store, emit } = await loaded();
    store.setQuery('texture 9');
    expect(store.visible).toEqual([]);
    emit('textures-upserted', [texture(9)]);
    expect(ids(store.visible)).toEqual([9]);
    expect(store.viewCounts.all).toBe(4);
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
