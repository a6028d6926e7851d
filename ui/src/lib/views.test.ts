import { describe, expect, it } from 'vitest';
import { texture } from './testing';
import type { Kit } from './types';
import {
  categoryCounts,
  emptyViewMessage,
  sameView,
  sidebarCategories,
  viewCounts,
  viewTextures,
  viewTitle,
  type View,
} from './views';

const now = 1_800_000_000;
const list = [
  texture(5, { importedAt: now - 100, rating: 2, category: 'Paper' }),
  texture(4, { importedAt: now - 604_800, category: '' }),
  texture(3, { importedAt: now - 604_801, missing: true, category: 'Grain', collections: [7] }),
  texture(2, { importedAt: 1, category: 'Paper', collections: [7, 8] }),
];
const kit = (id: number, textureIds: number[]): Kit => ({
  id,
  name: `Kit ${id}`,
  description: '',
  filenameTemplate: '',
  createdAt: 0,
  updatedAt: 0,
  textureIds,
});
const ctx = { kits: [kit(1, [2, 99, 5])], byId: (id: number) => list.find((t) => t.id === id), nowSeconds: now };
const ids = (l: readonly { id: number }[]) => l.map((t) => t.id);

describe('viewTextures', () => {
  it.each<[View, number[]]>([
    [{ kind: 'all' }, [5, 4, 3, 2]],
    [{ kind: 'recent' }, [5, 4]],
    [{ kind: 'starred' }, [5]],
    [{ kind: 'uncategorized' }, [4]],
    [{ kind: 'missing' }, [3]],
    [{ kind: 'category', name: 'Paper' }, [5, 2]],
    [{ kind: 'collection', id: 7 }, [3, 2]],
    [{ kind: 'kit', id: 1 }, [2, 5]],
    [{ kind: 'kit', id: 2 }, []],
  ])('%j', (view, want) => expect(ids(viewTextures(view, list, ctx))).toEqual(want));

  it('always gives a new list', () => {
    expect(viewTextures({ kind: 'all' }, list, ctx)).not.toBe(list);
  });
});

describe('views', () => {
  it('are titled by kind, name, or the loaded collection or kit', () => {
    const cols = [{ id: 7, name: 'Faves', count: 2 }];
    expect(viewTitle({ kind: 'recent' }, cols, ctx.kits)).toBe('Recently Added');
    expect(viewTitle({ kind: 'collection', id: 7 }, cols, ctx.kits)).toBe('Faves');
    expect(viewTitle({ kind: 'collection', id: 9 }, cols, ctx.kits)).toBe('Collection');
    expect(viewTitle({ kind: 'kit', id: 1 }, cols, ctx.kits)).toBe('Kit 1');
    expect(viewTitle({ kind: 'kit', id: 3 }, cols, ctx.kits)).toBe('Kit');
  });

  it('are the same by kind and id or name', () => {
    expect(sameView({ kind: 'kit', id: 1 }, { kind: 'kit', id: 1 })).toBe(true);
    expect(sameView({ kind: 'kit', id: 1 }, { kind: 'collection', id: 1 })).toBe(false);
    expect(sameView({ kind: 'category', name: 'A' }, { kind: 'category', name: 'B' })).toBe(false);
    expect(sameView({ kind: 'all' }, { kind: 'all' })).toBe(true);
  });

  it.each<[View, string]>([
    [{ kind: 'collection', id: 7 }, 'Drag textures onto this collection in the sidebar.'],
    [{ kind: 'kit', id: 1 }, 'This kit is empty. Drag textures onto it in the sidebar.'],
    [{ kind: 'starred' }, 'Nothing starred yet. Press S on a texture.'],
    [{ kind: 'category', name: 'Paper' }, 'Nothing here yet.'],
  ])('say what an empty %j lacks', (view, text) => expect(emptyViewMessage(view)).toBe(text));

  it('count the fixed views in one pass', () => {
    expect(viewCounts(list, now)).toEqual({ all: 4, recent: 2, starred: 1, uncategorized: 1, missing: 1 });
  });

  it('list categories in use by count, then with All the rest of the table in table order', () => {
    const counts = categoryCounts([
      texture(1, { category: 'Grain' }),
      texture(2, { category: 'Paper' }),
      texture(3, { category: 'Paper' }),
      texture(4, { category: 'Rust' }),
    ]);
    expect([...counts]).toEqual([
      ['Grain', 1],
      ['Paper', 2],
      ['Rust', 1],
    ]);
    expect(sidebarCategories(counts, ['Dust', 'Grain', 'Paper', 'Rust', 'Wood'], false).map((c) => c.name)).toEqual([
      'Paper',
      'Grain',
      'Rust',
    ]);
    expect(sidebarCategories(counts, ['Dust', 'Grain', 'Paper', 'Rust', 'Wood'], true)).toEqual([
      { name: 'Paper', count: 2 },
      { name: 'Grain', count: 1 },
      { name: 'Rust', count: 1 },
      { name: 'Dust', count: null },
      { name: 'Wood', count: null },
    ]);
  });
});
