// The selection slice.
import { describe, expect, it } from 'vitest';
import { texture } from '../testing';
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

describe('arrow keys', () => {
  it("move by one tile sideways and by the grid's columns up and down, one while no grid is shown", async () => {
    const textures = [6, 5, 4, 3, 2, 1].map((id) => texture(id));
    const { store } = await loaded({ listTextures: textures });
    store.select(6);
    store.moveFocus('down', false);
    expect(store.focusId).toBe(5);
    store.setGridColumns(3);
    store.moveFocus('down', false);
    store.moveFocus('left', true);
    expect([store.focusId, [...store.selected]]).toEqual([3, [3, 2]]);
    store.moveFocus('up', false);
    expect(store.focusId).toBe(6);
  });
});
