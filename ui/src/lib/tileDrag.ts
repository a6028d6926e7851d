// Tile drags inside the page: when a press becomes a drag, which textures it carries, what
// its label reads and what the drop target under the pointer is.

// A press becomes a drag once the pointer is farther than this from where it went down.
export const DRAG_THRESHOLD = 6;

export interface Point {
  x: number;
  y: number;
}

export function startsDrag(press: Point, at: Point): boolean {
  return Math.hypot(at.x - press.x, at.y - press.y) > DRAG_THRESHOLD;
}

// The selection (in shown order) when the pressed texture is part of it, else the pressed
// texture alone.
export function draggedIds(
  pressed: number,
  selected: ReadonlySet<number>,
  selectedShown: readonly { id: number }[],
): number[] {
  if (!selected.has(pressed)) return [pressed];
  const ids = selectedShown.map((t) => t.id);
  return ids.length ? ids : [pressed];
}

// The ghost's text: the title of a lone texture, else the count.
export function ghostLabel(ids: readonly number[], title: (id: number) => string | undefined): string {
  return ids.length === 1 ? (title(ids[0]) ?? '') : `${ids.length} textures`;
}

// A drop target's `data-drop` value: "c{id}" a collection, "k{id}" a kit, "test" the test area.
export type DropTarget = { kind: 'collection' | 'kit'; id: number } | { kind: 'test' };

export function parseDropTarget(value: string | null | undefined): DropTarget | null {
  if (value === 'test') return { kind: 'test' };
  const m = /^([ck])(\d+)$/.exec(value ?? '');
  if (!m) return null;
  return { kind: m[1] === 'c' ? 'collection' : 'kit', id: Number(m[2]) };
}
