import { describe, expect, it } from 'vitest';
import { expose } from './expose';

class Counter {
  #n = 0;
  label = 'count';
  get n() {
    return this.#n;
  }
  set n(v: number) {
    this.#n = v;
  }
  add(step: number) {
    this.#n += step;
    return this.#n;
  }
}

describe('expose', () => {
  it('forwards fields and accessors both ways and binds methods to the slice', () => {
    const slice = new Counter();
    const root = {} as Counter;
    expose(root, slice);
    const add = root.add;
    expect(add(2)).toBe(2);
    root.n = 5;
    root.label = 'total';
    expect([slice.n, slice.label, root.n]).toEqual([5, 'total', 5]);
  });

  it('refuses a name two slices share', () => {
    const root = {};
    expose(root, new Counter());
    expect(() => expose(root, new Counter())).toThrow('two members named');
  });
});
