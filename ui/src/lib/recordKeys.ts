// Values derived from one texture record and kept beside it while the record lives. Every
// change replaces the record (an upsert or an optimistic edit makes a new object), so a value
// kept for an object is never stale, and no cache is keyed by texture id (ids are reused after
// a removal).
import { blendLabel, resolutionClass, toneLabel, type ResolutionClass } from './formats';
import type { Texture } from './types';

interface Keys {
  search?: string;
  title?: string;
  category?: string | null;
  resClass?: ResolutionClass | null;
}

const cache = new WeakMap<Texture, Keys>();

function keysOf(t: Texture): Keys {
  let k = cache.get(t);
  if (!k) {
    k = {};
    cache.set(t, k);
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
