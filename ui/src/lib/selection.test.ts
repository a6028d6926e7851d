import { describe, expect, it } from 'vitest';
import { moveSelection, noSelection, select, selectAll, selectedIn, type Selection } from './selection';
import { texture } from './testing';

const shown = [1, 2, 3, 4, 5, 6].map((id) => texture(id));
const state = (selected: number[], anchor: number | null, focusId: number | null): Selection => ({
  selected: new Set(selected),
  anchor,
  focusId,
});
const plain = (s: Selection) => ({ selected: [...s.selected], anchor: s.anchor, focusId: s.focusId });

describe('select', () => {
  it.each<[string, Selection, number, 'single' | 'toggle' | 'range', ReturnType<typeof plain>]>([
    ['single replaces', state([1, 2], 1, 2), 4, 'single', { selected: [4], anchor: 4, focusId: 4 }],
    ['toggle adds in order', state([3], 3, 3), 1, 'toggle', { selected: [3, 1], anchor: 1, focusId: 1 }],
    ['toggle removes', state([3, 1], 1, 1), 3, 'toggle', { selected: [1], anchor: 3, focusId: 3 }],
    [
      'range from the anchor, either way',
      state([5], 5, 5),
      2,
      'range',
      { selected: [2, 3, 4, 5], anchor: 5, focusId: 2 },
    ],
    ['range without an anchor is single', state([], null, null), 2, 'range', { selected: [2], anchor: 2, focusId: 2 }],
    [
      'range with a hidden anchor keeps the selection but moves the focus',
      state([9], 9, 9),
      2,
      'range',
      { selected: [9], anchor: 9, focusId: 2 },
    ],
  ])('%s', (_, s, id, mode, want) => expect(plain(select(s, id, mode, shown))).toEqual(want));

  it('selects all shown textures, keeping focus and anchor', () => {
    expect(plain(selectAll(state([9], 2, 3), shown))).toEqual({ selected: [1, 2, 3, 4, 5, 6], anchor: 2, focusId: 3 });
  });

  it('lists the selected textures that are shown, in shown order', () => {
    expect(selectedIn(shown, new Set([5, 9, 2])).map((t) => t.id)).toEqual([2, 5]);
  });
});

describe('moveSelection', () => {
  it.each<[string, Selection, number, boolean, ReturnType<typeof plain>]>([
    ['nothing focused: the first', noSelection, 3, false, { selected: [1], anchor: 1, focusId: 1 }],
    ['down from the last row stays on the last', state([5], 5, 5), 4, false, { selected: [6], anchor: 6, focusId: 6 }],
    ['left from the first stays', state([1], 1, 1), -1, false, { selected: [1], anchor: 1, focusId: 1 }],
    ['a hidden focus counts as none', state([9], 9, 9), 1, false, { selected: [1], anchor: 1, focusId: 1 }],
    [
      'extending sets the anchor on the focus',
      state([3], null, 3),
      1,
      true,
      { selected: [3, 4], anchor: 3, focusId: 4 },
    ],
  ])('%s', (_, s, step, extend, want) => expect(plain(moveSelection(s, step, extend, shown))).toEqual(want));

  it('extends twice from texture 3 to 3, 4 and 5 with the anchor on 3', () => {
    let s = select(noSelection, 3, 'single', shown);
    s = moveSelection(s, 1, true, shown);
    s = moveSelection(s, 1, true, shown);
    expect(plain(s)).toEqual({ selected: [3, 4, 5], anchor: 3, focusId: 5 });
  });

  it('does nothing with nothing shown', () => {
    const s = state([1], 1, 1);
    expect(moveSelection(s, 1, false, [])).toBe(s);
  });
});
