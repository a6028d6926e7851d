import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as bridge from './bridge';
import { Store, type StoreDeps } from './store.svelte';
import { importStatus, library, texture } from './testing';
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
  const answer =
    (name: string) =>
    async (...args: unknown[]) => {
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
  const picked: (string | null)[] = [];
  const questions: string[] = [];
  // Paths the save and folder dialogs answer (null: cancelled), and what they were asked.
  const picks: (string | null)[] = [];
  const prompts: unknown[][] = [];
  const revealed: string[] = [];
  const themes: string[] = [];
  const deps: StoreDeps = {
    api,
    dialogs: {
      chooseImageFiles: async (...args) => (prompts.push(['files', ...args]), []),
      chooseImageFile: async (...args) => (prompts.push(['file', ...args]), picked.shift() ?? null),
      chooseFolders: async (...args) => (prompts.push(['folders', ...args]), []),
      onSkipped: async () => () => {},
      confirm: async (q) => {
        questions.push(q);
        return confirmAnswers.shift() ?? false;
      },
      chooseSavePath: async (...args) => {
        prompts.push(['save', ...args]);
        return picks.shift() ?? null;
      },
      chooseFolder: async (...args) => {
        prompts.push(['folder', ...args]);
        return picks.shift() ?? null;
      },
    },
    reveal: (path) => revealed.push(path),
    applyTheme: (id) => themes.push(id),
    decodeBitmap: async () => ({ source: { close() {} } as ImageBitmap, width: 1, height: 1 }),
  };
  const emit = (name: string, payload: unknown) => handlers.get(name)?.(payload);
  const called = (name: string) => calls.filter(([n]) => n === name).map(([, args]) => args);
  return { deps, calls, emit, called, confirmAnswers, picked, questions, themes, handlers, picks, prompts, revealed };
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

  it('applies the stored settings', async () => {
    const { store, themes } = await loaded({
      getSettings: { theme: 'chalk', gridSize: '500', testOpen: '0', testHeight: '0.9' },
    });
    expect([themes, store.gridSize, store.testOpen, store.testHeight]).toEqual([['chalk'], 360, false, 0.52]);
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

  it('shows a request that ended between two ticks even after a dismissal; the end of a seen one keeps it', async () => {
    const { store, emit } = await loaded();
    const done = (fields = {}) => importStatus({ active: false, phase: 'done', found: 2, ...fields });
    emit('import-status', importStatus({ found: 2 }));
    store.dismissImport();
    emit('import-status', done());
    expect(store.importDismissed).toBe(true);
    // The next request began and ended unseen: only its final status arrives.
    emit('import-status', done({ duplicates: 2 }));
    expect([store.importDismissed, store.importStatus?.duplicates]).toEqual([false, 2]);
  });

  it('shows the outcome of an import that ended before the page listened, in line with the events', async () => {
    const ended = importStatus({ active: false, phase: 'done', found: 3, duplicates: 3 });
    const quiet = await loaded({ importStatus: ended });
    await vi.waitFor(() => expect(quiet.store.importStatus).toEqual(ended));
    expect(quiet.called('listCollections')).toHaveLength(1);

    let answer!: (s: unknown) => void;
    const late = await loaded({ importStatus: () => new Promise((r) => (answer = r)) });
    late.emit('import-status', importStatus({ phase: 'analyzing' }));
    answer(ended);
    await vi.waitFor(() => expect(late.store.importStatus?.active).toBe(false));
    late.emit('import-status', importStatus({ phase: 'analyzing', analyzed: 1 }));
    expect(late.store.importStatus?.analyzed).toBe(1);
  });

  it('opens the import and test-image dialogs under titles that say what they are for', async () => {
    const { store, prompts } = await loaded();
    await store.importFiles();
    await store.importFolders();
    await store.chooseTestImage();
    expect(prompts).toEqual([
      ['files', 'Import files'],
      ['folders', 'Import folders'],
      ['file', 'Choose an image to test on'],
    ]);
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
  it('keeps the damaged-library message on screen for good, above later toasts', () => {
    const store = new Store(fakeNative().deps);
    const damaged =
      'The library file is damaged (database disk image is malformed), so changes can no longer be saved.';
    store.notify(`The library could not be loaded: ${damaged}`, 'error');
    vi.advanceTimersByTime(60_000);
    store.notify('Added to Grunge');
    store.notify('disk I/O error', 'error');
    vi.advanceTimersByTime(60_000);
    expect(store.toast).toMatchObject({ text: `The library could not be loaded: ${damaged}`, kind: 'error' });
  });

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
      listKits: [
        { id: 7, name: 'Grunge', description: '', filenameTemplate: '', createdAt: 0, updatedAt: 0, textureIds: [1] },
      ],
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
      listKits: [
        { id: 7, name: 'Grunge', description: '', filenameTemplate: '', createdAt: 0, updatedAt: 0, textureIds: [2] },
      ],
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
    expect(store.byId.get(1)).toMatchObject({
      category: null,
      categorySource: 'user',
      blend: 'screen',
      blendSource: 'user',
    });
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

  it('takes back only the fields of a failed edit, leaving edits made since in place', async () => {
    let fail!: () => void;
    const { store } = await loaded({
      updateTextures: (_ids: number[], patch: object) =>
        'title' in patch ? new Promise((_, reject) => (fail = () => reject('disk full'))) : null,
    });
    const title = store.patch([1], { title: 'Lost' });
    await store.patch([1], { category: 'Paper' });
    await store.addTag([1], 'kept');
    fail();
    expect(await title).toBe(false);
    expect(store.byId.get(1)).toMatchObject({
      title: 'Texture 1',
      category: 'Paper',
      categorySource: 'user',
      tags: ['kept'],
    });
  });

  it('normalises added tags and takes back a failed tag edit where it stood', async () => {
    const { store, called } = await loaded({
      listTextures: [texture(1, { tags: ['paper', 'old'] }), texture(2, { tags: ['dusty-paper'] })],
      removeTag: new Error('no'),
    });
    await store.addTag([1, 2], '  #Dusty  Paper ');
    expect(called('addTag')).toEqual([[[1, 2], 'dusty-paper']]);
    expect(store.byId.get(1)!.tags).toEqual(['paper', 'old', 'dusty-paper']);
    await store.removeTag([1], 'paper');
    expect(store.byId.get(1)!.tags).toEqual(['paper', 'old', 'dusty-paper']);
  });

  it('takes a failed tag off only the textures it was added to', async () => {
    const { store } = await loaded({
      listTextures: [texture(1, { tags: ['grain'] }), texture(2)],
      addTag: new Error('no'),
    });
    await store.addTag([1, 2], 'Grain');
    expect([store.byId.get(1)!.tags, store.byId.get(2)!.tags]).toEqual([['grain'], []]);
  });

  it('locates a missing file with the open dialog and relinks to the chosen path', async () => {
    const { store, called, picked, prompts } = await loaded({ relink: new Error('File not found') });
    picked.push(null, '/moved/paper.png');
    await store.locate(2);
    expect([prompts, called('relink')]).toEqual([[['file', 'Locate texture 2.png']], []]);
    await store.locate(2);
    expect(called('relink')).toEqual([[2, '/moved/paper.png']]);
    expect(store.toast).toMatchObject({ text: 'File not found', kind: 'error' });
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

  it('asks once when removal is asked for again while the question is open', async () => {
    const { store, called, confirmAnswers, questions } = await loaded();
    store.select(2);
    confirmAnswers.push(true, true);
    await Promise.all([store.removeSelected(), store.removeSelected()]);
    expect([questions.length, called('removeTextures')]).toEqual([1, [[[2]]]]);
  });

  it('takes textures out of the shown kit and reloads the kits, also when storing fails', async () => {
    const kit = {
      id: 7,
      name: 'Grunge',
      description: '',
      filenameTemplate: '',
      createdAt: 0,
      updatedAt: 0,
      textureIds: [3, 2, 1],
    };
    const { store, called, questions } = await loaded({ listKits: [kit], setKitTextures: new Error('Kit not found') });
    store.setView({ kind: 'kit', id: 7 });
    store.select(2);
    await store.removeSelected();
    expect([questions, called('setKitTextures'), called('listKits').length]).toEqual([[], [[7, [3, 1]]], 2]);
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
    const failing = await loaded({
      listCollections: [{ id: 4, name: 'Faves', count: 1 }],
      deleteCollection: new Error('Collection not found'),
    });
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

describe('views, collections and kits', () => {
  const kit = (id: number, name: string, textureIds: number[] = []) => ({
    id,
    name,
    description: '',
    filenameTemplate: '',
    createdAt: 0,
    updatedAt: 0,
    textureIds,
  });

  it('changes the view, clearing the selection but keeping the search and filters', async () => {
    const { store } = await loaded({
      listTextures: [texture(2, { collections: [4] }), texture(1, { collections: [4] })],
    });
    store.setQuery('texture 2');
    store.setFilters({ ...store.filters, res: ['2K'] });
    store.select(1);
    store.setView({ kind: 'collection', id: 4 });
    expect([store.selected.size, store.focusId, store.anchor]).toEqual([0, null, null]);
    expect([store.query, store.filters.res, ids(store.visible)]).toEqual(['texture 2', ['2K'], [2]]);
  });

  it.each([
    [[], [], null],
    [[2], [2], 'Created Faves with 1 texture'],
    [[1, 3, 2], [3, 2], 'Created Faves with 2 textures'],
  ])(
    'creates a collection of the shown textures of the selection %j, as they were when naming began',
    async (selection, members, toast) => {
      const { store, called } = await loaded({ createCollection: 9 });
      for (const id of selection) store.select(id, 'toggle');
      // Texture 1 is hidden by a search; naming starts, then a click selects another texture.
      store.setQuery('texture');
      store.upsert([texture(1, { title: 'one', fileName: 'one.png' })]);
      const commit = store.beginCollection();
      store.select(3);
      await commit('  Faves ');
      expect(called('createCollection')).toEqual([['Faves', members]]);
      expect(called('listCollections')).toHaveLength(2);
      expect(store.toast?.text ?? null).toBe(toast);
    },
  );

  it('makes a kit of the shown textures of the selection, in the order of selecting', async () => {
    const { store, called } = await loaded({ createKit: 8 });
    for (const id of [2, 1, 3]) store.select(id, 'toggle');
    store.setQuery('texture 2 ');
    await store.newKitFromSelection();
    expect(called('createKit')).toEqual([['Untitled Kit', [2]]]);
  });

  it('names nothing blank and refreshes after a rename whatever its outcome', async () => {
    const { store, called } = await loaded({
      renameCollection: new Error('A collection with that name already exists'),
    });
    await store.beginCollection()('   ');
    await store.renameCollection(4, ' ');
    await store.renameKit(7, '');
    expect([called('createCollection'), called('renameCollection'), called('updateKit')]).toEqual([[], [], []]);
    await store.renameCollection(4, ' Best ');
    await store.renameKit(7, ' Grunge ');
    expect(called('renameCollection')).toEqual([[4, ' Best ']]);
    expect(called('updateKit')).toEqual([[7, { name: 'Grunge' }]]);
    expect([called('listCollections').length, called('listKits').length]).toEqual([2, 2]);
    expect(store.toast?.text).toBe('A collection with that name already exists');
  });

  it('shows a new or duplicated kit once the list holds it, and stays put when the command fails', async () => {
    const { store, called } = await loaded({
      createKit: 8,
      duplicateKit: 9,
      listKits: () => [kit(8, 'Untitled Kit'), kit(9, 'Untitled Kit copy')],
    });
    store.select(3);
    store.select(1, 'toggle');
    await store.newKit([...store.selected]);
    expect(called('createKit')).toEqual([['Untitled Kit', [3, 1]]]);
    expect([store.view, store.viewTitle]).toEqual([{ kind: 'kit', id: 8 }, 'Untitled Kit']);
    await store.duplicateKit(8);
    expect(store.view).toEqual({ kind: 'kit', id: 9 });

    const failing = await loaded({ createKit: new Error('Name required'), duplicateKit: new Error('Kit not found') });
    await failing.store.newKit([]);
    await failing.store.duplicateKit(8);
    expect([failing.store.view, failing.store.toast?.text]).toEqual([{ kind: 'all' }, 'Kit not found']);
  });

  it('deletes a kit only after OK and then leaves its view', async () => {
    const { store, called, confirmAnswers, questions } = await loaded({ listKits: [kit(7, 'Grunge')] });
    store.setView({ kind: 'kit', id: 7 });
    confirmAnswers.push(false, true);
    await store.deleteKit(7);
    expect([called('deleteKit'), store.view]).toEqual([[], { kind: 'kit', id: 7 }]);
    await store.deleteKit(7);
    expect(questions).toEqual(Array(2).fill('Delete the kit "Grunge"? The textures stay in your library.'));
    expect([called('deleteKit'), store.view]).toEqual([[[7]], { kind: 'all' }]);
  });

  it('stays in the kit view when deleting the kit fails', async () => {
    const { store, confirmAnswers, called } = await loaded({
      listKits: [kit(7, 'Grunge')],
      deleteKit: new Error('database is locked'),
    });
    store.setView({ kind: 'kit', id: 7 });
    confirmAnswers.push(true);
    await store.deleteKit(7);
    expect([store.view, store.toast?.text, called('listKits').length]).toEqual([
      { kind: 'kit', id: 7 },
      'database is locked',
      2,
    ]);
  });

  it('takes a deleted collection out of its former members', async () => {
    const { store, confirmAnswers } = await loaded({
      listTextures: [texture(2, { collections: [4, 5] }), texture(1, { collections: [5] })],
      deleteCollection: [2],
    });
    confirmAnswers.push(true);
    await store.deleteCollection(4);
    expect(store.textures.map((t) => t.collections)).toEqual([[5], [5]]);
  });

  it('says how many textures went into which collection', async () => {
    const { store } = await loaded({ listCollections: [{ id: 4, name: 'Faves', count: 0 }] });
    await store.addToCollection(4, [1, 2]);
    expect(store.toast?.text).toBe('Added 2 to Faves');
    await store.addToCollection(6, [1]);
    expect(store.toast?.text).toBe('Added 1 to collection');
  });
});

describe('derived lists', () => {
  it('narrow the view by search and filters in sort order, and keep the selection of hidden textures', async () => {
    const { store } = await loaded({
      listTextures: [
        texture(3, { title: 'Dusty paper' }),
        texture(2, { title: 'Rust' }),
        texture(1, { title: 'dust' }),
      ],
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

  it('count a search of spaces as no search', async () => {
    const { store } = await loaded();
    store.setQuery('   ');
    expect([store.narrowed, store.visible.length]).toEqual([false, 3]);
    store.setQuery(' 2 ');
    expect([store.narrowed, ids(store.visible)]).toEqual([true, [2]]);
  });

  it('keep the focus and the anchor when the selection is cleared or all shown textures are selected', async () => {
    const { store } = await loaded();
    store.select(2);
    store.clearSelection();
    expect([store.selected.size, store.focusId, store.anchor]).toEqual([0, 2, 2]);
    store.setQuery('texture 1 ');
    store.selectAll();
    expect([[...store.selected], store.focusId, store.anchor]).toEqual([[1], 2, 2]);
    store.setQuery('');
    store.selectAll();
    expect([[...store.selected], store.focusId, store.anchor]).toEqual([[3, 2, 1], 2, 2]);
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

const kitRecord = (id: number, textureIds: number[], name = 'Grunge') => ({
  id,
  name,
  description: '',
  filenameTemplate: '{n} {title}',
  createdAt: 0,
  updatedAt: 0,
  textureIds,
});

describe('tile drags', () => {
  it('start beyond 6 px from the press, carry the selection or the pressed tile alone, and mark the click after them', async () => {
    const { store } = await loaded();
    store.select(3);
    store.select(1, 'toggle');
    store.notePress(1, 100, 100);
    expect(store.dragMove(106, 100, null)).toBe(false);
    expect(store.dragging).toBe(null);
    expect(store.dragMove(107, 100, 'c4')).toBe(true);
    expect([store.dragging, store.dropHover, store.dragHappened]).toEqual([
      { ids: [3, 1], x: 107, y: 100 },
      'c4',
      true,
    ]);
    await store.endDrag(false);
    expect([store.dragging, store.dropHover, store.dragHappened]).toEqual([null, null, true]);
    store.notePress(2, 0, 0);
    expect(store.dragHappened).toBe(false);
    store.dragMove(0, 20, null);
    expect(store.dragging?.ids).toEqual([2]);
  });

  it('drop on a collection, a kit or the test area; over nothing outside a kit view nothing happens', async () => {
    const { store, called } = await loaded({
      listCollections: [{ id: 4, name: 'Faves', count: 0 }],
      listKits: [kitRecord(7, [1])],
    });
    const drag = async (target: string | null, ...ids: number[]) => {
      store.select(ids[0]);
      for (const id of ids.slice(1)) store.select(id, 'toggle');
      store.notePress(ids[0], 0, 0);
      store.dragMove(10, 10, target);
      await store.endDrag(true, 2);
    };
    await drag('c4', 2, 3);
    expect([called('addToCollection'), store.toast?.text]).toEqual([[[4, [3, 2]]], 'Added 2 to Faves']);
    await drag('k7', 1, 2);
    expect([called('setKitTextures'), store.toast?.text]).toEqual([[[7, [1, 2]]], 'Added to Grunge']);
    store.setTestOpen(false);
    await drag('test', 1, 3);
    expect([store.testOpen, [...store.selected], store.focusId]).toEqual([true, [3], 3]);
    await drag(null, 2);
    expect(called('setKitTextures')).toHaveLength(1);
  });

  it('reorder the shown kit at the insertion index among the members a search leaves', async () => {
    const titles = ['', 'A', 'B dust', 'C', 'D dust', 'E'];
    const { store, called } = await loaded({
      listTextures: [5, 4, 3, 2, 1].map((id) => texture(id, { title: titles[id] })),
      listKits: [kitRecord(7, [1, 2, 3, 4, 5])],
    });
    store.setView({ kind: 'kit', id: 7 });
    store.setQuery('dust');
    expect(ids(store.visible)).toEqual([2, 4]);
    store.select(4);
    store.notePress(4, 0, 0);
    store.dragMove(0, 10, null);
    await store.endDrag(true, 0);
    expect(store.currentKit?.textureIds).toEqual([1, 4, 2, 3, 5]);
    expect(called('setKitTextures')).toEqual([[7, [1, 4, 2, 3, 5]]]);
  });

  it('put the stored order back and reload the kits when a reorder fails', async () => {
    let fail!: () => void;
    const { store, called } = await loaded({
      listKits: [kitRecord(7, [1, 2, 3])],
      setKitTextures: () => new Promise((_, reject) => (fail = () => reject('FOREIGN KEY constraint failed'))),
    });
    store.setView({ kind: 'kit', id: 7 });
    store.select(1);
    store.notePress(1, 0, 0);
    store.dragMove(0, 10, null);
    const pending = store.endDrag(true, 3);
    expect(store.currentKit?.textureIds).toEqual([2, 3, 1]);
    fail();
    await pending;
    expect(store.currentKit?.textureIds).toEqual([1, 2, 3]);
    expect(called('listKits')).toHaveLength(2);
    expect(store.toast).toMatchObject({ text: 'FOREIGN KEY constraint failed', kind: 'error' });
  });
});

describe('files dragged onto the window', () => {
  it('mark the test area or the library while over them, and forget it when they leave', async () => {
    const { store } = await loaded();
    store.fileDrag('enter', ['/a.png'], false);
    expect(store.fileDragOver).toBe('import');
    store.fileDrag('over', [], true);
    expect(store.fileDragOver).toBe('test');
    store.fileDrag('leave', [], false);
    expect(store.fileDragOver).toBe(null);
  });

  it('test on the first file when dropped on the test area, and import every path elsewhere', async () => {
    const { store, called } = await loaded({ prepareTestImage: new Error('Not an image') });
    store.fileDrag('over', [], true);
    store.fileDrag('drop', ['/a', '/b.png', '/c.png'], false);
    await vi.waitFor(() => expect(store.toast?.text).toBe('Not an image'));
    expect([called('prepareTestImage'), called('importPaths'), store.fileDragOver]).toEqual([[['/a']], [], null]);
    store.fileDrag('over', [], false);
    store.fileDrag('drop', ['/a', '/b.png', '/c.png'], false);
    expect(called('importPaths')).toEqual([[['/a', '/b.png', '/c.png']]]);
  });
});

describe('kit export', () => {
  const library = [texture(3, { fileSize: 300 }), texture(2, { missing: true }), texture(1, { missing: true })];

  it('is refused before any dialog for an empty kit and for missing files', async () => {
    const { store, prompts, called } = await loaded({ listTextures: library });
    await store.exportKit(kitRecord(7, []), true, true, 'Grunge');
    expect(store.toast).toMatchObject({ text: 'Add textures to the kit first', kind: 'error' });
    await store.exportKit(kitRecord(7, [3, 2, 1]), true, true, 'Grunge');
    expect(store.toast).toMatchObject({ text: '2 files missing. Relink before exporting.', kind: 'error' });
    expect([prompts, called('exportKit')]).toEqual([[], []]);
  });

  it('asks for a ZIP file named after the kit, listens before exporting, shows the progress and the result', async () => {
    const seen: unknown[] = [];
    const native = await loaded({
      exportKit: async () => {
        seen.push(native.store.exportProgress);
        native.emit('export-progress', [1, 3]);
        seen.push(native.store.exportProgress);
        return '/out/a-b- c.zip';
      },
    });
    const { store, picks, prompts, calls, revealed } = native;
    picks.push('/out/a-b- c.zip');
    await store.exportKit(kitRecord(7, [3, 2, 1]), true, false, 'a/b: c');
    expect(prompts).toEqual([['save', 'Export kit as ZIP', 'a-b- c.zip', [{ name: 'ZIP', extensions: ['zip'] }]]]);
    const order = calls.map(([n]) => n).filter((n) => n === 'onExportProgress' || n === 'exportKit');
    expect(order).toEqual(['onExportProgress', 'exportKit']);
    expect(native.called('exportKit')).toEqual([[7, { dest: '/out/a-b- c.zip', asZip: true, includeContents: false }]]);
    expect(seen).toEqual([
      { done: 0, total: 3 },
      { done: 1, total: 3 },
    ]);
    native.emit('export-progress', [3, 3]);
    expect([store.exportProgress, store.toast?.text, revealed]).toEqual([null, 'Kit exported', ['/out/a-b- c.zip']]);
  });

  it('runs one export at a time and stops listening to its progress when it ends', async () => {
    let finish!: (path: string) => void;
    const native = await loaded({ exportKit: () => new Promise((r) => (finish = r)) });
    const { store, picks, prompts, handlers, called } = native;
    picks.push('/out/Grunge.zip', '/out/again.zip');
    const first = store.exportKit(kitRecord(7, [3]), true, true, 'Grunge');
    await vi.waitFor(() => expect(called('exportKit')).toHaveLength(1));
    expect(handlers.has('export-progress')).toBe(true);
    await store.exportKit(kitRecord(7, [3]), false, true, 'Grunge');
    expect([prompts.length, called('exportKit').length]).toEqual([1, 1]);
    finish('/out/Grunge.zip');
    await first;
    expect([handlers.has('export-progress'), store.exportProgress, store.toast?.text]).toEqual([
      false,
      null,
      'Kit exported',
    ]);
  });

  it('exports a folder inside the chosen one; a cancelled dialog or a failure exports or reveals nothing', async () => {
    const native = await loaded({ exportKit: new Error('No space left on device (os error 28)') });
    const { store, picks, prompts, revealed, called } = native;
    await store.exportKit(kitRecord(7, [3]), false, true, '   ');
    expect(called('exportKit')).toEqual([]);
    picks.push('/home/me/Desktop/');
    await store.exportKit(kitRecord(7, [3]), false, true, '   ');
    expect(prompts[1]).toEqual(['folder', 'Choose where to save the kit folder']);
    expect(called('exportKit')).toEqual([
      [7, { dest: '/home/me/Desktop/Texture Kit', asZip: false, includeContents: true }],
    ]);
    expect([store.exportProgress, store.toast?.text, revealed]).toEqual([
      null,
      'No space left on device (os error 28)',
      [],
    ]);
  });
});
