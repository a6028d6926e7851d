// The view, the search, the filters and the lists derived from them.
import { describe, expect, it } from 'vitest';
import { texture } from '../testing';
import { ids, loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('changing the view', () => {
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

  it('follow upserts', async () => {
    const { store, emit } = await loaded();
    store.setQuery('texture 9');
    expect(store.visible).toEqual([]);
    emit('textures-upserted', [texture(9)]);
    expect(ids(store.visible)).toEqual([9]);
    expect(store.viewCounts.all).toBe(4);
  });
});
