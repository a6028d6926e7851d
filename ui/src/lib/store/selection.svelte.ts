// Which textures are selected, the anchor of a range and the focused texture.
import { moveSelection, select, selectAll, selectedIn, type Selection, type SelectMode } from '../selection';
import type { Texture } from '../types';

export interface SelectionNeeds {
  readonly visible: readonly Texture[];
  readonly byId: { get(id: number): Texture | undefined };
  // The focus moved, or a selection named a focus again.
  onFocusChange(): void;
}

export class SelectionState {
  readonly #root: SelectionNeeds;

  constructor(root: SelectionNeeds) {
    this.#root = root;
  }

  selected = $state.raw<ReadonlySet<number>>(new Set());
  anchor = $state<number | null>(null);
  focusId = $state<number | null>(null);

  readonly selectedTextures: readonly Texture[] = $derived.by(() => selectedIn(this.#root.visible, this.selected));
  readonly focused: Texture | undefined = $derived.by(() =>
    this.focusId === null ? undefined : this.#root.byId.get(this.focusId),
  );

  get #selection(): Selection {
    return { selected: this.selected, anchor: this.anchor, focusId: this.focusId };
  }

  setSelection(next: Selection): void {
    const focusChanged = next.focusId !== this.focusId;
    this.selected = next.selected;
    this.anchor = next.anchor;
    this.focusId = next.focusId;
    if (focusChanged || next.focusId !== null) this.#root.onFocusChange();
  }

  select(id: number, mode: SelectMode = 'single'): void {
    this.setSelection(select(this.#selection, id, mode, this.#root.visible));
  }

  // Makes a texture the focused one without changing the selection.
  focus(id: number): void {
    this.setSelection({ ...this.#selection, focusId: id });
  }

  selectAll(): void {
    this.selected = selectAll(this.#selection, this.#root.visible).selected;
  }

  // The grid's columns, which the up and down keys move by (one while no grid is shown).
  #columns = 1;

  setGridColumns(columns: number): void {
    this.#columns = columns;
  }

  // The arrow keys: the focus moves to the neighbouring tile, extending the range with Shift.
  moveFocus(direction: 'left' | 'right' | 'up' | 'down', extend: boolean): void {
    const columns = this.#columns;
    this.moveSelection({ left: -1, right: 1, up: -columns, down: columns }[direction], extend);
  }

  moveSelection(step: number, extend: boolean): void {
    const current = this.#selection;
    const next = moveSelection(current, step, extend, this.#root.visible);
    if (next !== current) this.setSelection(next);
  }

  clearSelection(): void {
    this.selected = new Set();
  }
}
