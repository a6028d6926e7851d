import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { emptyFilters, filterTextures } from './filters';
import { parseQuery } from './query';
import { SearchIndex } from './searchIndex';
import { library, texture } from './testing';
import type { Texture } from './types';

const ids = (l: readonly Texture[]) => l.map((t) => t.id);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// Several chunks, and records whose texts end or start with what is looked for.
const all = [
  texture(9001, { title: 'ends with vin', notes: 'x' }),
  texture(9002, { title: 'tage at the start' }),
  texture(9003, { title: 'Ǆ and İ', tags: ['v'] }),
  ...library(9000),
];

describe('SearchIndex', () => {
  it.each(['v', 'vin', 'vintage 12', 'tage', 'x  tage', 'dusty warm', 'ǆ', 'i̇', '"g_1"', '12 #warm', '4k vintage', 'nothing-like-this'])(
    'finds what a test of each record finds: %s',
    async (text) => {
      const index = new SearchIndex(0);
      index.track(all, 1);
      await vi.runAllTimersAsync();
      expect(index.ready).toBe(true);
      const q = parseQuery(text);
      const want = ids(filterTextures(all, q, emptyFilters));
      expect(ids(filterTextures(all, q, emptyFilters, index.matcher(q.terms) ?? undefined))).toEqual(want);
    },
  );

  it('is made from the parts of a list as they arrive, and only for that list', () => {
    const index = new SearchIndex(0);
    index.prepare(all.slice(0, 1300));
    index.track(all.slice(0, 1300), 1); // the first part shown while the others arrive
    expect(index.ready).toBe(true);
    for (let i = 1300; i < all.length; i += 1300) index.prepare(all.slice(i, i + 1300));
    index.track(all, 2);
    expect(index.ready).toBe(true);
    expect(ids(all.filter(index.matcher(['ends with'])!))).toEqual([9001]);
    index.track([...all].reverse(), 3);
    expect(index.ready).toBe(false);
  });

  it('answers nothing for a list changed in place or a term holding a line break', async () => {
    const index = new SearchIndex(0);
    index.track(all, 1);
    await vi.runAllTimersAsync();
    expect(index.matcher(['a\nb'])).toBe(null);
    index.forget();
    expect(index.matcher(['v'])).toBe(null);
  });
});
