// The whole library in each sort option's order, kept for one state of the list (an array and
// its version) and made between other work once the list has been quiet a moment, so that a
// sort change finds its order made. Ids are unique, so a view (a part of the library) in a sort
// order is the library's order with the others left out.
import { sortOptions, sortTextures, sortTexturesInSlices, type Sort } from './sort';
import type { Texture } from './types';

export class SortOrders {
  #list: readonly Texture[] | null = null;
  #version = -1;
  #orders = new Map<string, readonly Texture[]>();
  #timer: ReturnType<typeof setTimeout> | null = null;

  // `quiet`: how long the list stays unchanged before the orders are made.
  constructor(readonly quiet = 1000) {}

  // `view` (all or part of `all`, version `version`) in the order of `sort`.
  sorted(view: readonly Texture[], all: readonly Texture[], version: number, sort: Sort): readonly Texture[] {
    this.#track(all, version);
    const name = `${sort.key} ${sort.dir}`;
    const whole = this.#orders.get(name);
    // A view as long as the library is the whole library.
    if (view.length === all.length) {
      if (whole) return whole;
      const made = sortTextures(view, sort);
      this.#orders.set(name, made);
      return made;
    }
    if (!whole || view.length < all.length / 8) return sortTextures(view, sort);
    const keep = new Set(view);
    return whole.filter((t) => keep.has(t));
  }

  // Whether the whole list's order for `sort` is kept.
  has(sort: Sort): boolean {
    return this.#orders.has(`${sort.key} ${sort.dir}`);
  }

  // The list changed in place before its version did: nothing kept is served or made.
  forget(): void {
    this.#list = null;
    this.#orders = new Map();
  }

  #track(all: readonly Texture[], version: number): void {
    if (all === this.#list && version === this.#version) return;
    this.#list = all;
    this.#version = version;
    this.#orders = new Map();
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => {
      this.#timer = null;
      void this.#make(all, version);
    }, this.quiet);
  }

  // Makes the orders not made yet, one after another, until the list changes.
  async #make(all: readonly Texture[], version: number): Promise<void> {
    const current = () => all === this.#list && version === this.#version;
    const orders = this.#orders;
    for (const { key, dir } of sortOptions) {
      const name = `${key} ${dir}`;
      if (orders.has(name)) continue;
      const made = await sortTexturesInSlices(all, { key, dir }, () => !current());
      if (!made || !current()) return;
      orders.set(name, made);
    }
  }
}
