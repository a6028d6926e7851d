import { describe, expect, it } from 'vitest';
import { gridGeometry, revealTop, rowRange, scrollScale, tilePosition } from './grid';

describe('grid geometry', () => {
  it('fits columns and cells to the width', () => {
    const g = gridGeometry(1000, 180, 23);
    expect(g).toEqual({ columns: 5, cell: 182.4, rowHeight: 236.4, rows: 5, height: 5 * 236.4 + 24 });
    expect(tilePosition(g, 7)).toEqual({ left: 16 + 2 * 196.4, top: 16 + 236.4 });
  });

  it('keeps one column in a grid narrower than a cell, and no negative size narrower than its padding', () => {
    const g = gridGeometry(100, 360, 3);
    expect([g.columns, g.cell, g.rows]).toEqual([1, 68, 3]);
    for (const [width, cell] of [
      [33, 1],
      [32, 0],
      [20, 0],
      [0, 0],
    ]) {
      const narrow = gridGeometry(width, 180, 10);
      expect([narrow.columns, narrow.cell, narrow.rowHeight]).toEqual([1, cell, cell + 40 + 14]);
      expect(tilePosition(narrow, 3)).toEqual({ left: 16, top: 16 + 3 * (cell + 54) });
      expect(rowRange(narrow, 0, 600)).toEqual({ first: 0, end: 10 });
    }
  });

  it('draws the rows in view plus two above and below', () => {
    const g = gridGeometry(1000, 180, 500); // 100 rows of 236.4
    expect(rowRange(g, 0, 600)).toEqual({ first: 0, end: 5 });
    expect(rowRange(g, 2364, 600)).toEqual({ first: 8, end: 15 });
    expect(rowRange(g, 1e9, 600)).toEqual({ first: 100, end: 100 });
    expect(rowRange(gridGeometry(1000, 180, 0), 0, 600)).toEqual({ first: 0, end: 0 });
  });

  it('scrolls a focused tile into sight above or below, and leaves one in sight alone', () => {
    const g = gridGeometry(1000, 180, 500);
    expect(revealTop(g, 0, 500, 600)).toBe(16 - 8);
    expect(revealTop(g, 5 * 10, 0, 600)).toBe(10 * 236.4 + 16 + 236.4 - 600);
    expect(revealTop(g, 5, 0, 600)).toBe(null);
  });

  it('caps the scroll height and scales the position so the end stays reachable', () => {
    expect(scrollScale(5000, 600)).toEqual({ height: 5000, ratio: 1 });
    // 100,000 textures in one column of a minimum-size window at size 260.
    const g = gridGeometry(518, 260, 100_000);
    expect(g.columns).toBe(1);
    const s = scrollScale(g.height, 500);
    expect(s.height).toBeLessThan(33_554_428);
    expect((s.height - 500) * s.ratio).toBeCloseTo(g.height - 500, 3);
  });
});
