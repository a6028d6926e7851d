import { describe, expect, it } from 'vitest';
import { texture } from './testing';
import { TextureList } from './textureList';

const ids = (l: TextureList) => l.items.map((t) => t.id);

describe('TextureList', () => {
  it('puts unknown textures in front in reverse payload order and replaces known ones in place', () => {
    const list = new TextureList([texture(1), texture(2)]);
    const renamed = texture(2, { title: 'renamed' });
    const replaced = list.upsert([texture(10), renamed, texture(11)]);
    expect(ids(list)).toEqual([11, 10, 1, 2]);
    expect(list.items[3]).toBe(renamed);
    expect(replaced.map((r) => [r.old.title, r.now.title])).toEqual([['Texture 2', 'renamed']]);
  });

  it('keeps its index right across several fronts, replacements and removals', () => {
    const list = new TextureList([texture(1)]);
    list.upsert([texture(2), texture(3)]);
    list.upsert([texture(4), texture(1, { title: 'one' })]);
    expect(ids(list)).toEqual([4, 3, 2, 1]);
    expect([4, 3, 2, 1].map((id) => list.indexOf(id))).toEqual([0, 1, 2, 3]);
    expect(list.get(1)!.title).toBe('one');
    list.remove([3]);
    expect(ids(list)).toEqual([4, 2, 1]);
    expect([list.indexOf(2), list.indexOf(3)]).toEqual([1, -1]);
    list.upsert([texture(3, { title: 'again' })]);
    expect(ids(list)).toEqual([3, 4, 2, 1]);
    expect(list.get(3)!.title).toBe('again');
  });

  it('adds a new id given twice in one payload once, with its last record', () => {
    const list = new TextureList();
    list.upsert([texture(5, { title: 'a' }), texture(6), texture(5, { title: 'b' })]);
    expect(ids(list)).toEqual([6, 5]);
    expect(list.get(5)!.title).toBe('b');
  });

  it('changes nothing for an empty payload', () => {
    const list = new TextureList([texture(1)]);
    const items = list.items;
    expect(list.upsert([])).toEqual([]);
    expect(list.items).toBe(items);
    expect(ids(list)).toEqual([1]);
  });

  it('finds ids far apart, negative or not whole as well as close ones', () => {
    const odd = [0, 1, 70_000, 5_000_000, 2 ** 40, -3, 1.5];
    const list = new TextureList(odd.map((id) => texture(id)));
    list.upsert([texture(200_000), texture(2)]);
    expect([...odd, 200_000, 2].map((id) => list.get(id)?.id)).toEqual([...odd, 200_000, 2]);
    expect([3, 69_999, 2 ** 40 + 1, -4].map((id) => list.indexOf(id))).toEqual([-1, -1, -1, -1]);
    expect(ids(list).slice(0, 3)).toEqual([2, 200_000, 0]);
  });
});
