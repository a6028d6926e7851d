import { expect, it } from 'vitest';
import { texture } from '../../lib/testing';
import { sharedValue, tagsOnAll } from './shared';

const category = (...values: (string | null)[]) =>
  sharedValue(
    values.map((c, i) => texture(i, { category: c })),
    (t) => t.category,
  );

it('finds the value all textures share, none when they differ', () => {
  expect(category('Paper', 'Paper', null)).toBe(undefined);
  expect(category('Paper', 'Paper')).toEqual({ value: 'Paper' });
  expect(category(null, null)).toEqual({ value: null });
  expect(category()).toBe(undefined);
});

it('lists the tags on all textures in the order of the first', () => {
  const list = [
    texture(1, { tags: ['warm', 'dust', 'grain'] }),
    texture(2, { tags: ['grain', 'warm'] }),
    texture(3, { tags: ['warm', 'grain', 'x'] }),
  ];
  expect(tagsOnAll(list)).toEqual(['warm', 'grain']);
  expect(tagsOnAll([texture(1, { tags: ['a'] }), texture(2)])).toEqual([]);
});
