import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sortTextures, type Sort } from './sort';
import { SortOrders } from './sortOrders';
import { library, texture } from './testing';
import type { Texture } from './types';

const ids = (l: readonly Texture[]) => l.map((t) => t.id);
const title: Sort = { key: 'title', dir: 1 };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('SortOrders', () => {
  it('serves the whole list and its parts in the same order as sorting them', async () => {
    const all = library(3000);
    const orders = new SortOrders(10);
    orders.sorted(all, all, 1, title);
    await vi.runAllTimersAsync(); // the orders are made
    const part = all.filter((t) => t.id % 3 === 0);
    for (const sort of [title, { key: 'resolution', dir: -1 } as Sort]) {
      expect(ids(orders.sorted(all, all, 1, sort))).toEqual(ids(sortTextures(all, sort)));
      expect(ids(orders.sorted(part, all, 1, sort))).toEqual(ids(sortTextures(part, sort)));
    }
  });

  it('serves nothing it kept once the list changed, also before its version did', async () => {
    const all = library(50);
    const orders = new SortOrders(10);
    const before = orders.sorted(all, all, 1, title);
    await vi.runAllTimersAsync();
    all[10] = texture(all[10].id, { title: 'aaa first' });
    orders.forget();
    expect(orders.sorted(all, all, 1, title)).not.toBe(before);
    expect(orders.sorted(all, all, 1, title)[0].title).toBe('aaa first');
    all[11] = texture(all[11].id, { title: 'aaa before' });
    expect(orders.sorted(all, all, 2, title)[0].title).toBe('aaa before');
  });
});
