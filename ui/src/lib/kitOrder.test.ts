import { describe, expect, it } from 'vitest';
import { gridGeometry } from './grid';
import { insertionIndex, markerPosition, reorderKit } from './kitOrder';

const [A, B, C, D, E] = [1, 2, 3, 4, 5];
const kit = [A, B, C, D, E];

describe('reordering a kit', () => {
  it.each([
    ['D before B', kit, [D], 1, [A, D, B, C, E]],
    ['A and B to the end', kit, [A, B], 5, [C, D, E, A, B]],
    ['B and D (dragged in shown order D, B) before A', kit, [D, B], 0, [B, D, A, C, E]],
    ['D before itself', kit, [D], 3, kit],
    ['D just after itself', kit, [D], 4, kit],
    ['an index past the end', kit, [B], 9, [A, C, D, E, B]],
  ])('with every member shown: %s', (_, shown, dragged, index, order) => {
    expect(reorderKit(kit, shown, dragged, index)).toEqual(order);
  });

  it.each([
    ['D before B', [D], 0, [A, D, B, C, E]],
    ['D on the end marker', [D], 2, [A, B, C, E, D]],
    ['B after D', [B], 2, [A, C, D, E, B]],
  ])('with a search that shows only B and D: %s', (_, dragged, index, order) => {
    expect(reorderKit(kit, [B, D], dragged, index)).toEqual(order);
  });
});

describe('the insertion index and its marker', () => {
  // 1000 px wide at size 180: 5 columns of 182.4 px, rows of 236.4 px.
  const g = gridGeometry(1000, 180, 12);
  const box = { left: 300, top: 100 };
  const at = (x: number, y: number, scrollTop = 0, count = 12) =>
    insertionIndex(g, box, scrollTop, box.left + x, box.top + y, count);

  it.each([
    ["the first tile's left half", 50, 50, 0, 0],
    ["the first tile's right half", 150, 50, 0, 1],
    ['past the last column', 990, 50, 0, 5],
    ['the second row', 16 + 196.4 * 2 + 10, 16 + 236.4 + 5, 0, 7],
    ['the second row, scrolled by one row', 16 + 10, 16 + 5, 236.4, 5],
    ['below the last tile', 500, 700, 0, 12],
    ["the grid's padding", 0, 0, 0, 0],
  ])('over %s', (_, x, y, scrollTop, index) => {
    expect(at(x, y, scrollTop)).toBe(index);
  });

  it('draws the marker before the tile at the index, or after the last tile', () => {
    expect(markerPosition(g, 7, 12)).toEqual({ left: 16 + 2 * 196.4 - 9, top: 16 + 236.4, height: 182.4 });
    expect(markerPosition(g, 12, 12)).toEqual({ left: 16 + 2 * 196.4 - 9, top: 16 + 2 * 236.4, height: 182.4 });
    expect(markerPosition(g, 10, 10)).toEqual({ left: 16 - 9, top: 16 + 2 * 236.4, height: 182.4 });
    expect(markerPosition(g, 0, 0)).toBe(null);
  });
});
