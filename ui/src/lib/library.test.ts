import { describe, expect, it } from 'vitest';
import { mergeUpserted } from './library';
import type { Texture } from './types';

const tex = (id: number, title = `t${id}`) => ({ id, title }) as Texture;

describe('mergeUpserted', () => {
  it('puts unknown textures in front in reverse payload order and replaces known ones in place', () => {
    const merged = mergeUpserted([tex(1), tex(2)], [tex(10), tex(2, 'renamed'), tex(11)]);
    expect(merged.map((t) => [t.id, t.title])).toEqual([
      [11, 't11'],
      [10, 't10'],
      [1, 't1'],
      [2, 'renamed'],
    ]);
  });

  it('keeps the same list for an empty payload', () => {
    const list = [tex(1)];
    expect(mergeUpserted(list, [])).toBe(list);
  });
});
