// Commands on collections and kits, and a kit's export.
import { describe, expect, it, vi } from 'vitest';
import { texture } from '../testing';
import { kitRecord, loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('adding to collections and kits', () => {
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

describe('deleting the shown collection', () => {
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
    expect(failing.prompts).toEqual([['confirm', 'Delete collection']]);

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

  it.each([
    [[], [], null],
    [[2], [2], 'Created Faves with 1 texture'],
    [[1, 3, 2], [1, 3, 2], 'Created Faves with 3 textures'],
  ])(
    'creates a collection of the selection %j, hidden textures included, as it was when naming began',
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

  it('makes a kit of the whole selection in the order of selecting, textures the search hides included', async () => {
    const { store, called } = await loaded({ createKit: 8 });
    for (const id of [2, 1, 3]) store.select(id, 'toggle');
    store.setQuery('texture 2 ');
    expect(store.selectedTextures.map((t) => t.id)).toEqual([2]);
    await store.newKitFromSelection();
    expect(called('createKit')).toEqual([['Untitled Kit', [2, 1, 3]]]);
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
    const { store, called, confirmAnswers, questions, prompts } = await loaded({ listKits: [kit(7, 'Grunge')] });
    store.setView({ kind: 'kit', id: 7 });
    confirmAnswers.push(false, true);
    await store.deleteKit(7);
    expect([called('deleteKit'), store.view]).toEqual([[], { kind: 'kit', id: 7 }]);
    await store.deleteKit(7);
    expect(questions).toEqual(Array(2).fill('Delete the kit "Grunge"? The textures stay in your library.'));
    expect(prompts).toEqual(Array(2).fill(['confirm', 'Delete kit']));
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
