// Tiles dragged within the window and files dragged onto it.
import { describe, expect, it, vi } from 'vitest';
import { texture } from '../testing';
import { ids, kitRecord, loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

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
