// The library's search texts joined into long texts, a few thousand records each, so that a
// search term is looked for by a few fast scans instead of one test per record. Kept for one
// state of the list (an array and its version): made from the parts of a list as they arrive,
// or else between other work once the list has been quiet a moment; until then a search tests
// each record.
import { foundBy, noteFound, searchText } from './recordKeys';
import type { Texture } from './types';

const CHUNK = 4096;
let searches = 0;
// Records are separated by a character that no search term holds (terms have no white space).
const SEP = '\n';

interface Chunk {
  text: string;
  // Where each record's text starts in `text`, and the records.
  starts: Int32Array;
  records: readonly Texture[];
}

export class SearchIndex {
  #list: readonly Texture[] | null = null;
  #version = -1;
  #chunks: Chunk[] | null = null;
  #timer: ReturnType<typeof setTimeout> | null = null;
  // Pieces made from the parts of a list as they arrived, in order.
  #parts: Chunk[] = [];
  #partsLength = 0;

  // `quiet`: how long the list stays unchanged before the index is made.
  constructor(readonly quiet = 1000) {}

  // Notes the current state of the list; a new one drops the index and makes the next.
  track(all: readonly Texture[], version: number): void {
    if (all === this.#list && version === this.#version) return;
    this.#list = all;
    this.#version = version;
    this.#chunks = null;
    if (this.#timer !== null) clearTimeout(this.#timer);
    if (this.#partsLength === all.length && all.length > 0 && sameRecords(this.#parts, all)) {
      this.#chunks = this.#parts.slice();
      return;
    }
    this.#parts = [];
    this.#partsLength = 0;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.#make(all, version);
    }, this.quiet);
  }

  // Makes the piece of a part of a list as it arrives (the parts in order).
  prepare(part: readonly Texture[]): void {
    this.#parts.push(chunkOf(part, 0, part.length));
    this.#partsLength += part.length;
  }

  // The list changed in place before its version did.
  forget(): void {
    this.#list = null;
    this.#chunks = null;
  }

  get ready(): boolean {
    return this.#chunks !== null;
  }

  // A test of whether a record's search text holds every term, or null when the index is not
  // made (or a term could span two records).
  matcher(terms: readonly string[]): ((t: Texture) => boolean) | null {
    const chunks = this.#chunks;
    if (!chunks || terms.some((term) => term.includes(SEP))) return null;
    // Each term's scan notes the records it finds, of those the previous term found.
    let within = 0;
    for (const term of terms) {
      if (!term) continue;
      const n = ++searches;
      for (const c of chunks) scan(c, term, n, within);
      within = n;
    }
    if (!within) return () => true;
    const n = within;
    return (t) => foundBy(t, n);
  }

  #make(all: readonly Texture[], version: number): void {
    const chunks: Chunk[] = [];
    let at = 0;
    const step = () => {
      if (all !== this.#list || version !== this.#version) return;
      const end = Math.min(all.length, at + CHUNK);
      chunks.push(chunkOf(all, at, end));
      at = end;
      if (at < all.length) setTimeout(step, 0);
      else this.#chunks = chunks;
    };
    step();
  }
}

function chunkOf(list: readonly Texture[], from: number, to: number): Chunk {
  const n = to - from;
  const starts = new Int32Array(n);
  const records = list.slice(from, to);
  const texts: string[] = new Array(n);
  let pos = 0;
  for (let i = 0; i < n; i++) {
    const t = list[from + i];
    const s = searchText(t);
    texts[i] = s;
    starts[i] = pos;
    pos += s.length + 1;
  }
  const text = texts.join(SEP);
  text.indexOf('\0'); // made flat now, not at the first search
  return { text, starts, records };
}

// Whether the pieces are of these records, in this order.
function sameRecords(chunks: readonly Chunk[], all: readonly Texture[]): boolean {
  let at = 0;
  for (const c of chunks) for (let i = 0; i < c.records.length; i++) if (c.records[i] !== all[at++]) return false;
  return true;
}

// Notes search `n` on the chunk's records whose text holds `term` (of those search `within`
// found, when not 0).
function scan(c: Chunk, term: string, n: number, within: number): void {
  const { text, starts, records } = c;
  const count = starts.length;
  let p = text.indexOf(term);
  while (p >= 0) {
    // The record the hit is in: the last start at or before p.
    let lo = 0;
    let hi = count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= p) lo = mid;
      else hi = mid - 1;
    }
    noteFound(records[lo], n, within);
    if (lo + 1 >= count) break;
    p = text.indexOf(term, starts[lo + 1]);
  }
}
