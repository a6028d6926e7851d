// The search grammar: resolution words (2k 4k 8k), a minimum edge (>3000, >=3000), required
// tags (#seamless), and terms or "quoted phrases" looked for in each texture's search text.
import { resClassOf, searchText } from './recordKeys';
import type { Texture } from './types';

export { searchText };

export interface ParsedQuery {
  minEdge: number | null;
  res: string[];
  terms: string[];
  tags: string[];
}

const RANK: Readonly<Record<string, number>> = { SD: 0, HD: 1, '2K': 2, '4K': 3, '8K': 4 };
const TOKEN = /"[^"]+"|\S+/g;

export function parseQuery(text: string): ParsedQuery {
  const q: ParsedQuery = { minEdge: null, res: [], terms: [], tags: [] };
  for (const [raw] of text.matchAll(TOKEN)) {
    let token = raw.startsWith('"') ? raw.slice(1) : raw;
    if (token.endsWith('"')) token = token.slice(0, -1);
    if (/^[248]k$/i.test(token)) q.res.push(token.toUpperCase());
    else if (/^>=?\d{3,5}$/.test(token)) q.minEdge = Number(token.replace(/^>=?/, ''));
    else if (token.length > 1 && token.startsWith('#')) q.tags.push(token.slice(1).toLowerCase());
    else q.terms.push(token.toLowerCase());
  }
  return q;
}

export function isEmptyQuery(q: ParsedQuery): boolean {
  return q.minEdge === null && !q.res.length && !q.terms.length && !q.tags.length;
}

export function matchesQuery(t: Texture, q: ParsedQuery): boolean {
  if (q.minEdge !== null && Math.max(t.width ?? 0, t.height ?? 0) < q.minEdge) return false;
  if (q.res.length) {
    const cls = resClassOf(t);
    if (!cls) return false;
    const lowest = Math.min(...q.res.map((r) => RANK[r]));
    if (RANK[cls] < lowest) return false;
  }
  for (const tag of q.tags) if (!t.tags.includes(tag)) return false;
  if (q.terms.length) {
    const text = searchText(t);
    for (const term of q.terms) if (!text.includes(term)) return false;
  }
  return true;
}

// Whether every texture that matches `next` also matches `prev` (the search only got
// stricter, as while typing), so `next` may filter what `prev` left.
export function narrows(prev: ParsedQuery, next: ParsedQuery): boolean {
  if (prev.minEdge !== null && (next.minEdge === null || next.minEdge < prev.minEdge)) return false;
  if (prev.res.length) {
    if (!next.res.length) return false;
    const lowest = (r: string[]) => Math.min(...r.map((c) => RANK[c]));
    if (lowest(next.res) < lowest(prev.res)) return false;
  }
  return (
    prev.tags.every((t) => next.tags.includes(t)) && prev.terms.every((t) => next.terms.some((n) => n.includes(t)))
  );
}
