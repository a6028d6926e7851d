// Values derived from one texture record and kept on it while the record lives, under a
// property that copies ({ ...t }), JSON and structured clones leave behind. Every change
// replaces the record (an upsert or an optimistic edit makes a new object), so a value kept
// for an object is never stale, and nothing is keyed by texture id (ids are reused after a
// removal). A property read is several times faster than a WeakMap lookup in the filter's
// loop over a whole library.
import { blendLabel, resolutionClass, toneLabel, type ResolutionClass } from './formats';
import type { Texture } from './types';

interface Keys {
  search?: string;
  title?: string;
  category?: string | null;
  resClass?: ResolutionClass | null;
}

const KEYS = Symbol('keys');
type Keyed = Texture & { [KEYS]?: Keys };

function keysOf(t: Texture): Keys {
  let k = (t as Keyed)[KEYS];
  if (!k) {
    k = {};
    Object.defineProperty(t, KEYS, { value: k });
  }
  return k;
}

// The text that search terms are looked for in: title, file name, category, tone and blend
// labels, format, notes and tags, the empty ones left out, joined by two spaces, lower-cased.
export function searchText(t: Texture): string {
  const k = keysOf(t);
  if (k.search === undefined) {
    const parts = [t.title, t.fileName, t.category, toneLabel(t.tone), blendLabel(t.blend), t.format, t.notes];
    let s = '';
    for (const p of parts) if (p) s += s ? '  ' + p : p;
    for (const tag of t.tags) if (tag) s += s ? '  ' + tag : tag;
    k.search = s.toLowerCase();
  }
  return k.search;
}

export function titleKey(t: Texture): string {
  const k = keysOf(t);
  return (k.title ??= t.title.toLowerCase());
}

export function categoryKey(t: Texture): string | null {
  const k = keysOf(t);
  if (k.category === undefined) k.category = t.category ? t.category.toLowerCase() : null;
  return k.category;
}

export function resClassOf(t: Texture): ResolutionClass | null {
  const k = keysOf(t);
  if (k.resClass === undefined) k.resClass = resolutionClass(t);
  return k.resClass;
}

// Computes the search texts of a list in slices between other work, so the first keystroke
// after loading a large library does not build them all.
export function warmSearchTexts(list: readonly Texture[], slice = 2000, pause = (next: () => void) => setTimeout(next, 0)): void {
  let i = 0;
  const step = () => {
    const end = Math.min(list.length, i + slice);
    for (; i < end; i++) searchText(list[i]);
    if (i < list.length) pause(step);
  };
  pause(step);
}
