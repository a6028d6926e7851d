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

// A number that orders texts by their first three UTF-16 code units (a shorter text first);
// texts with the same number are compared in full.
function prefixOf(s: string): number {
  const a = s.length > 0 ? s.charCodeAt(0) + 1 : 0;
  const b = s.length > 1 ? s.charCodeAt(1) + 1 : 0;
  const c = s.length > 2 ? s.charCodeAt(2) + 1 : 0;
  return (a * 65537 + b) * 65537 + c;
}

// Compares positions of `list` in the order of `sort`. Each value is read once into typed
// arrays (texts also as a number of their first code units, so that most comparisons are of
// numbers).
function comparator(list: readonly Texture[], sort: Sort): (i: number, j: number) => number {
  const n = list.length;
  const { key, dir } = sort;
  const texts: (string | null)[] | null = key === 'title' || key === 'category' ? new Array(n) : null;
  const num = new Float64Array(n);
  const id = new Float64Array(n);
  // 1 for a texture without a value.
  const none = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    const t = list[i];
    const v = sortValue(t, key);
    id[i] = t.id;
    if (v === null) none[i] = 1;
    else if (texts) {
      texts[i] = v as string;
      num[i] = prefixOf(v as string);
    } else num[i] = v as number;
  }
  return (i, j) => {
    if (none[i] !== none[j]) return none[i] - none[j];
    if (!none[i]) {
      const a = num[i];
      const b = num[j];
      if (a !== b) return a < b ? -dir : dir;
      if (texts) {
        const x = texts[i]!;
        const y = texts[j]!;
        if (x !== y) return x < y ? -dir : dir;
      }
    }
    return id[j] - id[i];
  };
}

function isOrdered(n: number, cmp: (i: number, j: number) => number): boolean {
  for (let i = 1; i < n; i++) if (cmp(i - 1, i) >= 0) return false;
  return true;
}

function pick(list: readonly Texture[], order: ArrayLike<number>): Texture[] {
  const out: Texture[] = new Array(order.length);
  for (let i = 0; i < order.length; i++) out[i] = list[order[i]];
  return out;
}

// A sorted copy; a list already in order (the library arrives newest first) is only checked.
// Ids are unique, so the order of the result does not depend on the order of `list`.
export function sortTextures(list: readonly Texture[], sort: Sort): Texture[] {
  const n = list.length;
  const cmp = comparator(list, sort);
  if (isOrdered(n, cmp)) return list.slice();
  const order = new Array<number>(n);
  for (let i = 0; i < n; i++) order[i] = i;
  order.sort(cmp);
  return pick(list, order);
}

const RUN = 1024;
const STRETCH = 8192;

// The same sorted copy made between other work: runs sorted one at a time, then merged a
// stretch at a time, each slice ending once it took `budget` ms. Resolves to null when
// `cancelled()` turns true between two slices.
export function sortTexturesInSlices(
  list: readonly Texture[],
  sort: Sort,
  cancelled: () => boolean,
  pause: (next: () => void) => void = (next) => setTimeout(next, 0),
  budget = 8,
): Promise<Texture[] | null> {
  return new Promise((resolve) => {
    const n = list.length;
    let cmp: ((i: number, j: number) => number) | null = null;
    let a = new Int32Array(n);
    let b = new Int32Array(n);
    let phase: 'read' | 'runs' | 'merge' = 'read';
    let at = 0;
    let width = RUN;
    let merging = false;
    let [i, j, k, mid, hi] = [0, 0, 0, 0, 0];
    const step = () => {
      if (cancelled()) return resolve(null);
      const end = performance.now() + budget;
      do {
        if (phase === 'read') {
          cmp = comparator(list, sort);
          if (isOrdered(n, cmp)) return resolve(list.slice());
          for (let i = 0; i < n; i++) a[i] = i;
          phase = 'runs';
        } else if (phase === 'runs') {
          const run = Array.from(a.subarray(at, Math.min(n, at + RUN))).sort(cmp!);
          a.set(run, at);
          at += RUN;
          if (at >= n) [phase, at] = ['merge', 0];
        } else {
          if (width >= n) return resolve(pick(list, a));
          if (!merging) {
            // The two runs that start at `at`, merged into b a stretch at a time.
            mid = Math.min(n, at + width);
            hi = Math.min(n, at + 2 * width);
            i = at;
            j = mid;
            k = at;
            merging = true;
          }
          const stop = Math.min(hi, k + STRETCH);
          while (k < stop) b[k++] = i < mid && (j >= hi || cmp!(a[i], a[j]) <= 0) ? a[i++] : a[j++];
          if (k === hi) {
            merging = false;
            at = hi;
            if (at >= n) {
              [a, b] = [b, a];
              width *= 2;
              at = 0;
            }
          }
        }
      } while (performance.now() < end);
      pause(step);
    };
    pause(step);
  });
}
