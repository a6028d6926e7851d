// Re-ordering a kit by dragging its tiles: the insertion index under the pointer, where its
// marker stands, and the member order a drop gives.
import { GAP, PAD, tilePosition, type Geometry } from './grid';

// The position among `count` shown tiles (0 … count) that a pointer at x,y points at, with the
// grid's box and its logical scroll position.
export function insertionIndex(
  g: Geometry,
  box: { left: number; top: number },
  scrollTop: number,
  x: number,
  y: number,
  count: number,
): number {
  const px = x - box.left - PAD;
  const py = y - box.top + scrollTop - PAD;
  const row = Math.floor(py / g.rowHeight);
  const column = Math.max(0, Math.min(g.columns, Math.round(px / (g.cell + GAP))));
  return Math.max(0, Math.min(count, row * g.columns + column));
}

// The marker: a bar 9 px left of the tile at `index` (or of the place after the last tile),
// a thumbnail high. None while nothing is shown.
export function markerPosition(
  g: Geometry,
  index: number,
  count: number,
): { left: number; top: number; height: number } | null {
  if (count <= 0 || index < 0 || index > count) return null;
  const at = tilePosition(g, index);
  return { left: at.left - 9, top: at.top, height: g.cell };
}

// The kit's new member order when `dragged` are dropped at `index` among the `shown` members
// (a search may hide some): the dragged members, in kit order, go before the member shown at
// the index, or to the end of the kit when the index is at or past the last shown tile.
export function reorderKit(
  members: readonly number[],
  shown: readonly number[],
  dragged: readonly number[],
  index: number,
): number[] {
  const moving = new Set(dragged);
  const at = index >= 0 && index < shown.length ? members.indexOf(shown[index]) : -1;
  const split = at < 0 ? members.length : at;
  const stay = (id: number) => !moving.has(id);
  return [
    ...members.slice(0, split).filter(stay),
    ...members.filter((id) => moving.has(id)),
    ...members.slice(split).filter(stay),
  ];
}
