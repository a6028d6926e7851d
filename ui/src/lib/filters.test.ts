import { describe, expect, it } from 'vitest';
import {
  chipText,
  computeFacets,
  emptyFilters,
  lazyFacets,
  filterTextures,
  optionText,
  toggleValue,
  withFacet,
} from './filters';
import { matchesQuery, parseQuery } from './query';
import { library, texture } from './testing';

const list = [
  texture(1, { tone: 'dark', mono: true, blend: 'screen', tags: ['dust', 'warm'], width: 4000, height: 3000 }),
  texture(2, { tone: 'light', mono: false, blend: null, tags: ['dust'], width: 1000, height: 800 }),
  texture(3, { tone: 'dark', mono: null, blend: 'screen', tags: ['warm', 'dust', 'warm'], width: null }),
  texture(4, { tone: null, mono: false, blend: 'multiply', tags: [] }),
];
const ids = (l: readonly { id: number }[]) => l.map((t) => t.id);
const empty = parseQuery('');

describe('facets', () => {
  it.each([computeFacets, lazyFacets])(
    'count each value once per texture, most frequent first, ties in order of first meeting (%o)',
    (facets) => {
      const f = facets(list);
      expect(f.tones).toEqual([
        { value: 'dark', count: 2 },
        { value: 'light', count: 1 },
      ]);
      expect(f.color).toEqual([
        { value: 'color', count: 2 },
        { value: 'mono', count: 1 },
      ]);
      expect(f.res).toEqual([
        { value: '4K', count: 1 },
        { value: 'SD', count: 1 },
        { value: '2K', count: 1 },
      ]);
      expect(f.blends).toEqual([
        { value: 'screen', count: 2 },
        { value: 'multiply', count: 1 },
      ]);
      expect(f.tags).toEqual([
        { value: 'dust', count: 3 },
        { value: 'warm', count: 2 },
      ]);
    },
  );

  it.each<[Parameters<typeof chipText>[0], string[], string]>([
    ['tones', [], 'Base'],
    ['tones', ['light'], 'Light base'],
    ['tags', ['dust'], '#dust'],
    ['tags', ['dust', 'warm'], 'Tags · 2'],
  ])('name the %s chip after its choice %j', (facet, chosen, text) => {
    const label = facet === 'tones' ? 'Base' : 'Tags';
    expect(chipText(facet, label, chosen)).toBe(text);
  });

  it('read as labels', () => {
    expect([optionText('tones', 'dark'), optionText('color', 'mono'), optionText('color', 'color')]).toEqual([
      'Dark base',
      'Mono',
      'Color',
    ]);
    expect([optionText('blends', 'soft-light'), optionText('tags', 'dust'), optionText('res', '4K')]).toEqual([
      'Soft Light',
      '#dust',
      '4K',
    ]);
  });
});

describe('filterTextures', () => {
  const f = (facet: Parameters<typeof withFacet>[1], values: string[]) => withFacet(emptyFilters, facet, values);

  it('returns the list itself without any condition', () => {
    expect(filterTextures(list, parseQuery('  '), emptyFilters)).toBe(list);
  });

  it('takes values of one facet as alternatives and requires every chosen tag', () => {
    expect(ids(filterTextures(list, empty, f('tones', ['dark', 'light'])))).toEqual([1, 2, 3]);
    expect(ids(filterTextures(list, empty, f('tags', ['dust', 'warm'])))).toEqual([1, 3]);
    expect(ids(filterTextures(list, empty, f('color', ['color'])))).toEqual([2, 4]);
    expect(ids(filterTextures(list, empty, f('blends', ['screen', 'multiply'])))).toEqual([1, 3, 4]);
  });

  it('combines facets and the search with and', () => {
    const both = { ...f('tones', ['dark']), res: ['4K'] };
    expect(ids(filterTextures(list, empty, both))).toEqual([1]);
    expect(ids(filterTextures(list, parseQuery('#warm'), f('tones', ['dark'])))).toEqual([1, 3]);
  });

  it('toggles a chosen value off, or appends it', () => {
    expect(toggleValue(['a', 'b'], 'a')).toEqual(['b']);
    expect(toggleValue(['b'], 'a')).toEqual(['b', 'a']);
  });
});

describe('filterTextures with words only', () => {
  const lib = library(500);
  it.each(['v', 'vintage 12', 'dusty warm', '"warm 1"', 'png', 'nothing-like-it', 'ol ol', '"'])(
    'keeps what the general test keeps: %s',
    (text) => {
      const q = parseQuery(text);
      expect(ids(filterTextures(lib, q, emptyFilters))).toEqual(ids(lib.filter((t) => matchesQuery(t, q))));
    },
  );
});
