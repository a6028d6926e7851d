// The library's texture list with a persistent id index. The list is one mutable array:
// merging a "textures-upserted" payload replaces known records in place and puts new ones in
// front, without rebuilding the index (positions count from a base that moves down as records
// are put in front).
import type { Texture } from './types';

const NONE = -0x80000000;

// Slots by texture id: a typed array for ids up to a few times the list's length (ids are
// row numbers, close together), a map for the others.
class IdIndex {
  #dense: Int32Array;
  #sparse = new Map<number, number>();
  #limit: number;

  constructor(size: number) {
    this.#limit = Math.max(65_536, 4 * size);
    this.#dense = new Int32Array(Math.min(this.#limit, size + 1024)).fill(NONE);
  }

  get(id: number): number | undefined {
    if (id >= 0 && id < this.#dense.length && Number.isInteger(id)) {
      const s = this.#dense[id];
      return s === NONE ? undefined : s;
    }
    return this.#sparse.get(id);
  }

  set(id: number, slot: number): void {
    if (id >= 0 && id < this.#limit && Number.isInteger(id)) {
      if (id >= this.#dense.length) {
        const grown = new Int32Array(Math.min(this.#limit, Math.max(id + 1, 2 * this.#dense.length))).fill(NONE);
        grown.set(this.#dense);
        this.#dense = grown;
      }
      this.#dense[id] = slot;
    } else this.#sparse.set(id, slot);
  }
}

export class TextureList {
  items: Texture[] = [];
  #slot = new IdIndex(0);
  #base = 0;

  constructor(list: Texture[] = []) {
    this.reset(list);
  }

  reset(list: Texture[]): void {
    this.items = list;
    this.#reindex();
  }

  #reindex(): void {
    const items = this.items;
    this.#slot = new IdIndex(items.length);
    this.#base = 0;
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
