// Geometry of the virtualised texture grid, in CSS pixels.
export const PAD = 16;
export const GAP = 14;
export const CAPTION = 40;
export const BOTTOM = 24;
export const MARGIN_ROWS = 2;

// WebKit cannot lay out content taller than 33,554,428 px, and well before that it stops
// painting elements placed far down a scrolled layer (tiles near 30,000,000 px laid out but drew
// nothing). Beyond this height the scroll content is capped and the scroll position scaled, so
// the end of any library stays reachable and painted.
export const MAX_SCROLL_HEIGHT = 8_000_000;

export interface Geometry {
  columns: number;
  cell: number;
  rowHeight: number;
  rows: number;
  height: number; // the full (logical) scroll height
}

export function gridGeometry(width: number, size: number, count: number): Geometry {
  const columns = Math.max(1, Math.floor((width - 2 * PAD + GAP) / (size + GAP)));
  // A grid narrower than its padding (a width of 0 before the first layout) has empty cells,
  // never negative ones.
  const cell = Math.max(0, (width - 2 * PAD - GAP * (columns - 1)) / columns);
  const rowHeight = cell + CAPTION + GAP;
  const rows = Math.ceil(count / columns);
  return { columns, cell, rowHeight, rows, height: rows * rowHeight + BOTTOM };
}

// The rows drawn, [first, end), for a logical scroll position and the viewport height.
export function rowRange(g: Geometry, top: number, viewport: number): { first: number; end: number } {
  const first = Math.min(g.rows, Math.max(0, Math.floor(top / g.rowHeight) - MARGIN_ROWS));
  const end = Math.min(g.rows, Math.ceil((top + viewport) / g.rowHeight) + MARGIN_ROWS);
  return { first, end: Math.max(first, end) };
}

export function tilePosition(g: Geometry, i: number): { left: number; top: number } {
  return {
    left: PAD + (i % g.columns) * (g.cell + GAP),
    top: PAD + Math.floor(i / g.columns) * g.rowHeight,
  };
}

// The scroll position, logical, that brings tile `index` into sight, or null when it is in
// sight already.
export function revealTop(g: Geometry, index: number, top: number, viewport: number): number | null {
  const y = Math.floor(index / g.columns) * g.rowHeight + PAD;
  if (y < top) return y - 8;
  if (y + g.rowHeight > top + viewport) return y + g.rowHeight - viewport;
  return null;
}

// The scroll content's real height and the factor from the real scroll position to the
// logical one (1 unless the logical height exceeds the cap).
export interface ScrollScale {
  height: number;
  ratio: number;
}

export function scrollScale(logicalHeight: number, viewport: number, cap = MAX_SCROLL_HEIGHT): ScrollScale {
  if (logicalHeight <= cap || cap <= viewport) return { height: logicalHeight, ratio: 1 };
  return { height: cap, ratio: (logicalHeight - viewport) / (cap - viewport) };
}
