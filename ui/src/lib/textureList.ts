// The library's texture list with a persistent id index. The list is one mutable array:
// merging a "textures-upserted" payload replaces known records in place and puts new ones in
// front, without rebuilding the index (positions count from a base that moves down as records
// are put in front).
import type { Texture } from './types';

export class TextureList {
  items: Texture[] = [];
  #slot = new Map<number, number>();
  #base = 0;

  constructor(list: Texture[] = []) {
    this.reset(list);
  }

  reset(list: Texture[]): void {
    this.items = list;
    this.#reindex();
  }

  #reindex(): void {
    this.#slot = new Map();
    this.#base = 0;
    const items = this.items;
    for (let i = 0; i < items.length; i++) this.#slot.set(items[i].id, i);
  }

  indexOf(id: number): number {
    const s = this.#slot.get(id);
    return s === undefined ? -1 : s - this.#base;
  }

  get(id: number): Texture | undefined {
    const i = this.indexOf(id);
    return i < 0 ? undefined : this.items[i];
  }

  // Replaces the record with the same id; returns the record it replaced.
  replace(t: Texture): Texture | undefined {
    const i = this.indexOf(t.id);
    if (i < 0) return undefined;
    const old = this.items[i];
    this.items[i] = t;
    return old;
  }

  // Merges a payload: known ids are replaced in place, the others go in front in the reverse
  // of their payload order. Returns the records that were replaced, with their successors.
  upsert(payload: readonly Texture[]): { old: Texture; now: Texture }[] {
    const replaced: { old: Texture; now: Texture }[] = [];
    const added = new Map<number, Texture>();
    for (const t of payload) {
      const old = added.has(t.id) ? undefined : this.replace(t);
      if (old) replaced.push({ old, now: t });
      else added.set(t.id, t);
    }
    const k = added.size;
    if (k) {
      const items = this.items;
      const n = items.length;
      items.length = n + k;
      items.copyWithin(k, 0, n);
      let j = k;
      this.#base -= k;
      for (const t of added.values()) {
        items[--j] = t;
        this.#slot.set(t.id, this.#base + j);
      }
    }
    return replaced;
  }

  // Takes the records with these ids out.
  remove(ids: Iterable<number>): void {
    const gone = new Set(ids);
    if (!gone.size) return;
    this.items = this.items.filter((t) => !gone.has(t.id));
    this.#reindex();
  }
}
