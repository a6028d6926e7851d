// The five filter facets, their counts over a view, and the visible list: the view's
// textures that meet the search and the chosen facet values.
import { blendLabel, toneLabel } from './formats';
import { isEmptyQuery, matchesQuery, type ParsedQuery } from './query';
import { resClassOf, searchText } from './recordKeys';
import type { Texture } from './types';

export type FacetKey = 'tones' | 'color' | 'res' | 'blends' | 'tags';
export type Filters = Readonly<Record<FacetKey, readonly string[]>>;
export interface FacetOption {
  value: string;
  count: number;
}
export type Facets = Readonly<Record<FacetKey, readonly FacetOption[]>>;

export const emptyFilters: Filters = Object.freeze({ tones: [], color: [], res: [], blends: [], tags: [] });

// Chips in their order with their labels.
export const facetChips: readonly { key: FacetKey; label: string }[] = [
  { key: 'tones', label: 'Base' },
  { key: 'color', label: 'Color' },
  { key: 'res', label: 'Res' },
  { key: 'blends', label: 'Blend' },
  { key: 'tags', label: 'Tags' },
];

export function colorValue(t: Texture): 'mono' | 'color' | null {
  return t.mono === null || t.mono === undefined ? null : t.mono ? 'mono' : 'color';
}

// How a facet value reads in a chip and its list.
export function optionText(facet: FacetKey, value: string): string {
  switch (facet) {
    case 'tones':
      return toneLabel(value);
    case 'color':
      return value === 'mono' ? 'Mono' : 'Color';
    case 'blends':
      return blendLabel(value);
    case 'tags':
      return '#' + value;
    default:
      return value;
  }
}

// A chip's text: its label with nothing chosen, the option with one, "{label} · {n}" with more.
export function chipText(facet: FacetKey, label: string, chosen: readonly string[]): string {
  if (chosen.length === 0) return label;
  if (chosen.length === 1) return optionText(facet, chosen[0]);
  return `${label} · ${chosen.length}`;
}

export function hasFilters(f: Filters): boolean {
  return f.tones.length > 0 || f.color.length > 0 || f.res.length > 0 || f.blends.length > 0 || f.tags.length > 0;
}

// A copy of the filters in which only one facet's choice differs.
export function withFacet(f: Filters, facet: FacetKey, values: readonly string[]): Filters {
  return { ...f, [facet]: values };
}

// The chosen values with `value` removed when present, else appended.
export function toggleValue(values: readonly string[], value: string): string[] {
  return values.includes(value) ? values.filter((v) => v !== value) : [...values, value];
}

function count(map: Map<string, number>, value: string | null | undefined) {
  if (value) map.set(value, (map.get(value) ?? 0) + 1);
}

function ranked(map: Map<string, number>): FacetOption[] {
  // A stable sort, so equal counts keep the order in which the values were first met.
  return [...map].map(([value, n]) => ({ value, count: n })).sort((a, b) => b.count - a.count);
}

// Each facet's values with their counts over the view, most frequent first.
export function computeFacets(list: readonly Texture[]): Facets {
  const f = lazyFacets(list);
  return { tones: f.tones, color: f.color, res: f.res, blends: f.blends, tags: f.tags };
}

// One facet's values with their counts over the view, most frequent first.
function facetOf(list: readonly Texture[], facet: FacetKey): FacetOption[] {
  const map = new Map<string, number>();
  switch (facet) {
    case 'tones':
      for (const t of list) count(map, t.tone);
      break;
    case 'color':
      for (const t of list) count(map, colorValue(t));
      break;
    case 'res':
      for (const t of list) count(map, resClassOf(t));
      break;
    case 'blends':
      for (const t of list) count(map, t.blend);
      break;
    case 'tags':
      for (const t of list) {
        const tt = t.tags;
        for (let i = 0; i < tt.length; i++) if (tt.indexOf(tt[i]) === i) count(map, tt[i]);
      }
  }
  return ranked(map);
}

// The same facets, each counted when first read: a closed chip's counts are never needed.
export function lazyFacets(list: readonly Texture[]): Facets {
  const made: Partial<Record<FacetKey, readonly FacetOption[]>> = {};
  const facets = {} as Record<FacetKey, readonly FacetOption[]>;
  for (const { key } of facetChips)
    Object.defineProperty(facets, key, { enumerable: true, get: () => (made[key] ??= facetOf(list, key)) });
  return facets;
}

// The test a texture must pass, or null when everything passes.
export function textureFilter(q: ParsedQuery, f: Filters): ((t: Texture) => boolean) | null {
  const search = !isEmptyQuery(q);
  if (!search && !hasFilters(f)) return null;
  const tones = f.tones.length ? new Set(f.tones) : null;
  const color = f.color.length ? new Set(f.color) : null;
  const res = f.res.length ? new Set(f.res) : null;
  const blends = f.blends.length ? new Set(f.blends) : null;
  const tags = f.tags;
  return (t) =>
    (!tones || tones.has(t.tone ?? '')) &&
    (!color || color.has(colorValue(t) ?? '')) &&
    (!res || res.has(resClassOf(t) ?? '')) &&
    (!blends || blends.has(t.blend ?? '')) &&
    tags.every((tag) => t.tags.includes(tag)) &&
    (!search || matchesQuery(t, q));
}

// The textures of `list` that pass the search and the filters, in `list` order. Without any
// condition the list itself is the result.
export function filterTextures(list: readonly Texture[], q: ParsedQuery, f: Filters): readonly Texture[] {
  if (q.terms.length && q.minEdge === null && !q.res.length && !q.tags.length && !hasFilters(f))
    return withTerms(list, q.terms);
  const keep = textureFilter(q, f);
  return keep ? list.filter(keep) : list;
}

// The textures whose search text holds every term: the common search (words typed, nothing
// else) in one plain loop, which the page's engine runs several times faster than a filter
// calling the general test for each texture.
function withTerms(list: readonly Texture[], terms: readonly string[]): Texture[] {
  const out: Texture[] = [];
  const n = list.length;
  const m = terms.length;
  const first = terms[0];
  for (let i = 0; i < n; i++) {
    const t = list[i];
    const text = searchText(t);
    if (!text.includes(first)) continue;
    let all = true;
    for (let j = 1; j < m && all; j++) all = text.includes(terms[j]);
    if (all) out.push(t);
  }
  return out;
}
