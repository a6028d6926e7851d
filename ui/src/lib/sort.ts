// The sort orders of the library area. Textures without a value go last in either direction;
// ties, and textures without a value among themselves, put the higher id first.
import { categoryKey, titleKey } from './recordKeys';
import type { Texture } from './types';

export type SortKey = 'importedAt' | 'title' | 'category' | 'resolution' | 'brightness' | 'fileSize';
export type SortDir = 1 | -1;
export interface Sort {
  key: SortKey;
  dir: SortDir;
}

export const sortOptions: readonly { key: SortKey; label: string; dir: SortDir }[] = [
  { key: 'importedAt', label: 'Newest', dir: -1 },
  { key: 'title', label: 'Name', dir: 1 },
  { key: 'category', label: 'Category', dir: 1 },
  { key: 'resolution', label: 'Resolution', dir: -1 },
  { key: 'brightness', label: 'Brightness', dir: 1 },
  { key: 'fileSize', label: 'File size', dir: -1 },
];

export const defaultSort: Sort = { key: 'importedAt', dir: -1 };

type Value = number | string | null;

export function sortValue(t: Texture, key: SortKey): Value {
  switch (key) {
    case 'importedAt':
      return t.importedAt;
    case 'title':
      return titleKey(t);
    case 'category':
      return categoryKey(t);
    case 'resolution':
      return t.width && t.height ? t.width * t.height : null;
    case 'brightness':
      return t.brightness ?? null;
    case 'fileSize':
      return t.fileSize;
  }
}

// Texts compare by their UTF-16 code units, not by locale rules.
function compareValues(a: Value, b: Value, dir: SortDir): number {
  if (a === null) return b === null ? 0 : 1;
  if (b === null) return -1;
  if (a === b) return 0;
  return (a < b ? -1 : 1) * dir;
}

export function compareTextures(a: Texture, b: Texture, sort: Sort): number {
  return compareValues(sortValue(a, sort.key), sortValue(b, sort.key), sort.dir) || b.id - a.id;
}

// A sorted copy. Each value is read once; a list already in order (the library arrives newest
// first) is only checked, not sorted.
export function sortTextures(list: readonly Texture[], sort: Sort): Texture[] {
  const n = list.length;
  const values: Value[] = new Array(n);
  for (let i = 0; i < n; i++) values[i] = sortValue(list[i], sort.key);
  const cmp = (i: number, j: number) => compareValues(values[i], values[j], sort.dir) || list[j].id - list[i].id;
  let ordered = true;
  for (let i = 1; i < n && ordered; i++) ordered = cmp(i - 1, i) < 0;
  if (ordered) return list.slice();
  const order = Array.from({ length: n }, (_, i) => i).sort(cmp);
  const out: Texture[] = new Array(n);
  for (let i = 0; i < n; i++) out[i] = list[order[i]];
  return out;
}
