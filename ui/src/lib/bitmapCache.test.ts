import { describe, expect, it } from 'vitest';
import { BitmapCache } from './bitmapCache';

interface Bitmap {
  name: string;
  width: number;
  height: number;
  closed: boolean;
}

const bitmap = (name: string, side = 10): Bitmap => ({ name, width: side, height: side, closed: false });
const flush = () => new Promise((r) => setTimeout(r, 0));

function cache(entries: number, bytes = Infinity) {
  const closed: string[] = [];
  const c = new BitmapCache<Bitmap>({ entries, bytes }, (b) => {
    b.closed = true;
    closed.push(b.name);
  });
  const add = (name: string, side = 10) => c.get(name) ?? c.add(name, Promise.resolve(bitmap(name, side)));
  return { c, closed, add };
}

describe('BitmapCache', () => {
  it('shares one pending entry between callers', async () => {
    const { c } = cache(4);
    const p = c.add('a', Promise.resolve(bitmap('a')));
    expect(c.get('a')).toBe(p);
  });

  it('drops the least recently used entry, not the oldest inserted, and closes it', async () => {
    const { c, closed, add } = cache(3);
    add('a');
    add('b');
    add('c');
    await flush();
    add('a'); // used again: now the newest
    add('d');
    await flush();
    expect(c.keys()).toEqual(['c', 'a', 'd']);
    expect(closed).toEqual(['b']);
  });

  it('never drops a pinned entry, and drops it once unpinned', async () => {
    const { c, closed, add } = cache(2);
    add('focus');
    c.pin('drawn', 'focus');
    add('b');
    add('c');
    add('d');
    await flush();
    expect(c.keys()).toEqual(['focus', 'd']);
    expect(closed).toEqual(['b', 'c']);
    c.pin('drawn', 'd');
    add('e');
    await flush();
    expect(c.keys()).toEqual(['d', 'e']);
    expect(closed).toEqual(['b', 'c', 'focus']);
  });

  it('keeps a byte budget of decoded entries', async () => {
    const { c, closed, add } = cache(24, 3 * 400);
    for (const name of ['a', 'b', 'c']) add(name); // 10 × 10 × 4 = 400 bytes each
    await flush();
    expect([c.size, c.bytes]).toEqual([3, 1200]);
    add('big', 20); // 1600 bytes: everything older goes, the new entry stays
    await flush();
    expect(c.keys()).toEqual(['big']);
    expect([c.bytes, closed]).toEqual([1600, ['a', 'b', 'c']]);
    add('e');
    await flush();
    expect([c.keys(), c.bytes]).toEqual([['e'], 400]);
  });

  it('closes an entry dropped while pending once it is decoded', async () => {
    const { c, closed, add } = cache(1);
    let arrive!: (b: Bitmap) => void;
    c.add('slow', new Promise((r) => (arrive = r)));
    add('b');
    expect(c.keys()).toEqual(['b']);
    arrive(bitmap('slow'));
    await flush();
    expect(closed).toEqual(['slow']);
    expect(c.bytes).toBe(400);
  });

  it('removes a failed entry so the next caller reads again', async () => {
    const { c } = cache(4);
    await c.add('bad', Promise.reject(new Error('no'))).catch(() => {});
    expect(c.has('bad')).toBe(false);
  });

  it('closes a deleted entry unless it is in use', async () => {
    const { c, closed, add } = cache(4);
    add('a');
    add('b');
    c.pin('drawn', 'b');
    await flush();
    c.delete('a');
    c.delete('b');
    await flush();
    expect([c.keys(), closed, c.bytes]).toEqual([[], ['a'], 0]);
  });
});
