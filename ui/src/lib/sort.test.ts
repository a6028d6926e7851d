import { describe, expect, it } from 'vitest';
import { compareTextures, sortOptions, sortTextures, sortTexturesInSlices, type Sort } from './sort';
import { texture } from './testing';

const ids = (l: readonly { id: number }[]) => l.map((t) => t.id);

describe('sortTextures', () => {
  it.each<[string, Sort, number[]]>([
    ['newest first, higher id on equal times', { key: 'importedAt', dir: -1 }, [3, 2, 1, 4]],
    ['name by character codes after lower-casing', { key: 'title', dir: 1 }, [2, 3, 4, 1]],
    ['category, none last', { key: 'category', dir: 1 }, [4, 1, 3, 2]],
    ['resolution, unknown last by higher id', { key: 'resolution', dir: -1 }, [4, 1, 3, 2]],
    ['brightness, unmeasured last by higher id', { key: 'brightness', dir: 1 }, [2, 4, 3, 1]],
    ['file size', { key: 'fileSize', dir: -1 }, [1, 3, 4, 2]],
  ])('%s', (_, sort, want) => {
    const list = [
      texture(1, {
        title: 'émile',
        importedAt: 10,
        category: 'Paper',
        width: 100,
        height: 100,
        brightness: null,
        fileSize: 900,
      }),
      texture(2, { title: 'apple', importedAt: 20, category: null, width: null, brightness: 0.2, fileSize: 100 }),
      texture(3, {
        title: 'Banana',
        importedAt: 20,
        category: 'rust',
        width: 0,
        height: 5,
        brightness: null,
        fileSize: 500,
      }),
      texture(4, {
        title: 'Zebra',
        importedAt: 5,
        category: 'Dust',
        width: 200,
        height: 200,
        brightness: 0.9,
        fileSize: 300,
      }),
    ];
    expect(ids(sortTextures(list, sort))).toEqual(want);
  });

  it('copies a list that is already in order', () => {
    const list = [texture(2, { importedAt: 9 }), texture(1, { importedAt: 9 })];
    const sorted = sortTextures(list, { key: 'importedAt', dir: -1 });
    expect(sorted).not.toBe(list);
    expect(ids(sorted)).toEqual([2, 1]);
  });
});

describe('sortTextures against the pairwise order', () => {
  // Titles that share their first code units, differ in case or only in length, lie outside
  // the basic plane, or lower-case to more code units; values repeated so that ties are common.
  const titles = [
    '',
    'a',
    'A',
    'ab',
    'abc',
    'abcd',
    'abcD',
    'abd',
    'Émile',
    'émile',
    'e\u0301mile',
    '😀 smile',
    '😁',
    'İstanbul',
    'zz',
    'Zz top',
    '\uffff',
    'ǅ',
  ];
  const cats = [null, 'Paper', 'paper', 'Dust & Scratches', 'Ünder', ''];
  const list = Array.from({ length: 400 }, (_, i) =>
    texture((i * 37) % 401, {
      title: titles[(i * 7) % titles.length],
      category: cats[i % cats.length],
      importedAt: 1000 + (i % 13),
      width: i % 11 ? 100 + (i % 5) * 100 : null,
      height: i % 11 ? 100 : null,
      brightness: i % 9 ? ((i * 31) % 10) / 10 : null,
      fileSize: (i * 97) % 50,
    }),
  );

  it.each(sortOptions.flatMap((o) => [1, -1].map((dir) => ({ key: o.key, dir }) as Sort)))('$key, $dir', (sort) => {
    const want = list.slice().sort((a, b) => compareTextures(a, b, sort));
    expect(ids(sortTextures(list, sort))).toEqual(ids(want));
  });
});

describe('sortTexturesInSlices', () => {
  // Enough textures for several runs and merges; titles and sizes with many ties.
  const words = ['b', 'B', 'a', 'ab', 'Émile', '😀', ''];
  const list = Array.from({ length: 5000 }, (_, i) =>
    texture((i * 7919) % 5003, { title: words[i % 7] + (i % 13), width: i % 17 ? (i % 23) * 10 : null, height: 10 }),
  );
  const queue: (() => void)[] = [];
  const pause = (next: () => void) => queue.push(next);
  const drain = () => {
    let slices = 0;
    while (queue.length) {
      queue.shift()!();
      slices++;
    }
    return slices;
  };

  it.each<Sort>([
    { key: 'title', dir: 1 },
    { key: 'resolution', dir: -1 },
  ])('makes the same order as sortTextures in many slices ($key)', async (sort) => {
    const done = sortTexturesInSlices(list, sort, () => false, pause, 0);
    expect(drain()).toBeGreaterThan(5);
    expect(ids((await done)!)).toEqual(ids(sortTextures(list, sort)));
  });

  it('stops when cancelled between slices', async () => {
    let cancel = false;
    const done = sortTexturesInSlices(list, { key: 'title', dir: 1 }, () => cancel, pause, 0);
    queue.shift()!();
    cancel = true;
    drain();
    expect(await done).toBe(null);
  });
});
