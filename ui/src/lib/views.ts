// Library views: which textures each one shows, its title, and the sidebar's counts.
import type { Collection, Kit, Texture } from './types';

export type View =
  | { kind: 'all' | 'recent' | 'starred' | 'uncategorized' | 'missing' }
  | { kind: 'category'; name: string }
  | { kind: 'collection'; id: number }
  | { kind: 'kit'; id: number };

export const RECENT_SECONDS = 604_800;

export const fixedViews: readonly {
  kind: 'all' | 'recent' | 'starred' | 'uncategorized' | 'missing';
  title: string;
}[] = [
  { kind: 'all', title: 'All Textures' },
  { kind: 'recent', title: 'Recently Added' },
  { kind: 'starred', title: 'Starred' },
  { kind: 'uncategorized', title: 'Uncategorized' },
  { kind: 'missing', title: 'Missing Files' },
];

export function sameView(a: View, b: View): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === 'category') return a.name === (b as typeof a).name;
  if (a.kind === 'collection' || a.kind === 'kit') return a.id === (b as typeof a).id;
  return true;
}

export function viewTitle(view: View, collections: readonly Collection[], kits: readonly Kit[]): string {
  switch (view.kind) {
    case 'category':
      return view.name;
    case 'collection':
      return collections.find((c) => c.id === view.id)?.name ?? 'Collection';
    case 'kit':
      return kits.find((k) => k.id === view.id)?.name ?? 'Kit';
    default:
      return fixedViews.find((v) => v.kind === view.kind)!.title;
  }
}

// What the library area says when the current view holds no textures.
export function emptyViewMessage(view: View): string {
  switch (view.kind) {
    case 'collection':
      return 'Drag textures onto this collection in the sidebar.';
    case 'kit':
      return 'This kit is empty. Drag textures onto it in the sidebar.';
    case 'starred':
      return 'Nothing starred yet. Press S on a texture.';
    default:
      return 'Nothing here yet.';
  }
}

export interface ViewContext {
  kits: readonly Kit[];
  byId: (id: number) => Texture | undefined;
  nowSeconds: number;
}

function member(view: View, nowSeconds: number): ((t: Texture) => boolean) | null {
  switch (view.kind) {
    case 'recent': {
      const since = nowSeconds - RECENT_SECONDS;
      return (t) => t.importedAt >= since;
    }
    case 'starred':
      return (t) => t.rating > 0;
    case 'uncategorized':
      return (t) => !t.category;
    case 'missing':
      return (t) => t.missing;
    case 'category':
      return (t) => t.category === view.name;
    case 'collection':
      return (t) => t.collections.includes(view.id);
    default:
      return null;
  }
}

// The textures of a view: a new list, in library order, except kits, which keep their order
// and skip members that are not loaded (and repeats).
export function viewTextures(view: View, textures: readonly Texture[], ctx: ViewContext): Texture[] {
  if (view.kind === 'kit') {
    const kit = ctx.kits.find((k) => k.id === view.id);
    const out: Texture[] = [];
    const seen = new Set<number>();
    for (const id of kit?.textureIds ?? []) {
      const t = ctx.byId(id);
      if (t && !seen.has(id)) out.push(t);
      seen.add(id);
    }
    return out;
  }
  const keep = member(view, ctx.nowSeconds);
  return keep ? textures.filter(keep) : textures.slice();
}

export interface ViewCounts {
  all: number;
  recent: number;
  starred: number;
  uncategorized: number;
  missing: number;
}

// The sidebar's counts of the fixed views, in one pass.
export function viewCounts(textures: readonly Texture[], nowSeconds: number): ViewCounts {
  const since = nowSeconds - RECENT_SECONDS;
  const c: ViewCounts = { all: textures.length, recent: 0, starred: 0, uncategorized: 0, missing: 0 };
  for (const t of textures) {
    if (t.importedAt >= since) c.recent++;
    if (t.rating > 0) c.starred++;
    if (!t.category) c.uncategorized++;
    if (t.missing) c.missing++;
  }
  return c;
}

// Textures per category, in the order the categories are first met; no category is not counted.
export function categoryCounts(textures: readonly Texture[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const t of textures) if (t.category) counts.set(t.category, (counts.get(t.category) ?? 0) + 1);
  return counts;
}

// The sidebar's category list: those in use by descending count (ties in order of first
// meeting); with `all`, the other names of the category table after them without a count.
export function sidebarCategories(
  counts: ReadonlyMap<string, number>,
  table: readonly string[],
  all: boolean,
): { name: string; count: number | null }[] {
  const used = [...counts].map(([name, count]) => ({ name, count: count as number | null }));
  used.sort((a, b) => b.count! - a.count!);
  if (all) for (const name of table) if (!counts.has(name)) used.push({ name, count: null });
  return used;
}
