// The selection slice.
import { describe, expect, it } from 'vitest';
import { loaded, useFakeTimers } from './fakeNative';

useFakeTimers();

describe('the selection', () => {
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
});
