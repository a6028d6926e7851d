// Values derived from one texture record and kept on it while the record lives, under a
// property that copies ({ ...t }), JSON and structured clones leave behind. Every change
// replaces the record (an upsert or an optimistic edit makes a new object), so a value kept
// for an object is never stale, and nothing is keyed by texture id (ids are reused after a
// removal). A property read is several times faster than a WeakMap lookup in the filter's
// loop over a whole library.
import { blendLabel, resolutionClass, toneLabel, type ResolutionClass } from './formats';
import type { Texture } from './types';

interface Keys {
  search: string;
  title: string;
  category: string | null;
  resClass: ResolutionClass | null;
}

const KEYS = Symbol('keys');
type Keyed = Texture & { [KEYS]?: Keys };

// Lower-cased values of the fields that repeat across records (category, labels, format, tags).
const lowered = new Map<string, string>();
function lowerOften(s: string | null): string | null {
  if (!s) return s;
  let l = lowered.get(s);
  if (l === undefined) {
    l = s.toLowerCase();
    if (lowered.size < 10_000) lowered.set(s, l);
  }
  return l;
}

// All of a record's keys at once: one property added to the record, not one per key.
function keysOf(t: Texture): Keys {
  let k = (t as Keyed)[KEYS];
  if (k === undefined) {
    // The text that search terms are looked for in: title, file name, category, tone and blend
    // labels, format, notes and tags, the empty ones left out, joined by two spaces, lower-cased.
    // Each part is lower-cased on its own (the same text as lower-casing the joined one, since
    // the spaces between parts end every word), which is much cheaper than lower-casing a
    // joined text. The parts are joined by one join(), which makes a flat string at once: a
    // text built by + is a rope whose characters are first copied together by the first search
    // that reads them (about 200 ms over 300,000 records in the page's engine).
    const title = t.title.toLowerCase();
    const category = lowerOften(t.category);
    const parts = [
      title,
      t.fileName && t.fileName.toLowerCase(),
      category,
      lowerOften(toneLabel(t.tone)),
      lowerOften(blendLabel(t.blend)),
      lowerOften(t.format),
      t.notes && t.notes.toLowerCase(),
    ];
    for (const tag of t.tags) parts.push(lowerOften(tag));
    const s = parts.filter(Boolean).join('  ');
    k = { search: s, title, category, resClass: resolutionClass(t) };
    Object.defineProperty(t, KEYS, { value: k });
  }
  return k;
}

export function searchText(t: Texture): string {
  return keysOf(t).search;
}

export function titleKey(t: Texture): string {
  return keysOf(t).title;
}

export function categoryKey(t: Texture): string | null {
  return keysOf(t).category;
}

export function resClassOf(t: Texture): ResolutionClass | null {
  return keysOf(t).resClass;
}

// Computes the keys of these records now (as the parts of a list arrive), so that no search,
// sort or count over the whole list has to.
export function prepareRecords(list: readonly Texture[]): void {
  for (let i = 0; i < list.length; i++) keysOf(list[i]);
}

// Computes the search texts of a list in slices between other work, so the first keystroke
// after loading a large library does not build them all.
export function warmSearchTexts(
  list: readonly Texture[],
  slice = 2000,
  pause = (next: () => void) => setTimeout(next, 0),
): void {
  let i = 0;
  const step = () => {
    const end = Math.min(list.length, i + slice);
    for (; i < end; i++) keysOf(list[i]);
    if (i < list.length) pause(step);
  };
  pause(step);
}
