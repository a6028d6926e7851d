// The selection model: selected ids in the order they were added, the anchor a range extends
// from, and the focused texture. Each operation returns the new state; `shown` is the visible
// list.
import type { Texture } from './types';

export interface Selection {
  selected: ReadonlySet<number>;
  anchor: number | null;
  focusId: number | null;
}

export type SelectMode = 'single' | 'toggle' | 'range';

export const noSelection: Selection = { selected: new Set(), anchor: null, focusId: null };

function indexOf(shown: readonly Texture[], id: number | null): number {
  if (id === null) return -1;
  for (let i = 0; i < shown.length; i++) if (shown[i].id === id) return i;
  return -1;
}

export function select(s: Selection, id: number, mode: SelectMode, shown: readonly Texture[]): Selection {
  if (mode === 'toggle') {
    const selected = new Set(s.selected);
    if (!selected.delete(id)) selected.add(id);
    return { selected, anchor: id, focusId: id };
  }
  if (mode === 'range' && s.anchor !== null) {
    const a = indexOf(shown, s.anchor);
    const b = indexOf(shown, id);
    if (a < 0 || b < 0) return { ...s, focusId: id };
    const range = shown.slice(Math.min(a, b), Math.max(a, b) + 1).map((t) => t.id);
    return { selected: new Set(range), anchor: s.anchor, focusId: id };
  }
  return { selected: new Set([id]), anchor: id, focusId: id };
}

export function selectAll(s: Selection, shown: readonly Texture[]): Selection {
  return { ...s, selected: new Set(shown.map((t) => t.id)) };
}

// Moves the focus by `step` among the shown textures (the first one when nothing shown is
// focused), selecting the target alone or extending the range to it.
export function moveSelection(s: Selection, step: number, extend: boolean, shown: readonly Texture[]): Selection {
  if (!shown.length) return s;
  const current = indexOf(shown, s.focusId);
  const target = shown[current < 0 ? 0 : Math.min(shown.length - 1, Math.max(0, current + step))].id;
  if (!extend) return select(s, target, 'single', shown);
  const anchor = s.anchor ?? s.focusId ?? target;
  return select({ ...s, anchor }, target, 'range', shown);
}

// The shown textures whose id is selected, in shown order.
export function selectedIn(shown: readonly Texture[], selected: ReadonlySet<number>): Texture[] {
  if (!selected.size) return [];
  return shown.filter((t) => selected.has(t.id));
}
