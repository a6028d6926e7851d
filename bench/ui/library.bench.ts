// One start of the interface's library logic on n textures, in the order the page meets it:
// the whole list arrives, the values the page derives from it (view, order, visible list, facet
// and sidebar counts), the search texts built between other work, typing in the search box
// (the first key right after the list is whole), sort changes, and upserts of an import.
// Timed in a fresh process (run by bench/ui/library.bench.mjs), so every figure is a first call.
import { emptyFilters, filterTextures, lazyFacets } from '../../ui/src/lib/filters';
import { narrows, parseQuery, type ParsedQuery } from '../../ui/src/lib/query';
import { prepareRecords, warmSearchTexts } from '../../ui/src/lib/recordKeys';
import { type Sort, type SortKey } from '../../ui/src/lib/sort';
import { SortOrders } from '../../ui/src/lib/sortOrders';
import { library, texture } from '../../ui/src/lib/testing';
import { TextureList } from '../../ui/src/lib/textureList';
import type { Texture } from '../../ui/src/lib/types';
import { categoryCounts, viewCounts, viewTextures, type View } from '../../ui/src/lib/views';

const NOW = 1_700_100_000;
const PART = 1300;
const ALL: View = { kind: 'all' };
const sortOf: Record<SortKey, Sort> = {
  importedAt: { key: 'importedAt', dir: -1 },
  title: { key: 'title', dir: 1 },
  category: { key: 'category', dir: 1 },
  resolution: { key: 'resolution', dir: -1 },
  brightness: { key: 'brightness', dir: 1 },
  fileSize: { key: 'fileSize', dir: -1 },
};

// The page's chain of derived values, recomputed the way the store does after a change.
class Page {
  list: TextureList;
  sort: Sort = sortOf.importedAt;
  query: ParsedQuery = parseQuery('');
  view: Texture[] = [];
  sorted: readonly Texture[] = [];
  visible: readonly Texture[] = [];
  last: { source: readonly Texture[]; query: ParsedQuery; result: readonly Texture[] } | null = null;

  // Made only when the benchmark asks.
  orders = new SortOrders(3_600_000);
  version = 0;

  constructor(list: Texture[]) {
    this.list = new TextureList(list);
  }
  sortView(): readonly Texture[] {
    return this.orders.sorted(this.view, this.list.items, this.version, this.sort);
  }
  // Everything that depends on the list (after a load or an upsert).
  changed(): void {
    this.view = viewTextures(ALL, this.list.items, { kits: [], byId: (id) => this.list.get(id), nowSeconds: NOW });
    void lazyFacets(this.view).tags; // the top bar shows the Tags chip when there are tags
    categoryCounts(this.list.items);
    viewCounts(this.list.items, NOW);
    this.version++;
    this.sorted = this.sortView();
    this.filter();
  }
  filter(): void {
    const last = this.last;
    const from = last && last.source === this.sorted && narrows(last.query, this.query) ? last.result : this.sorted;
    this.visible = filterTextures(from, this.query, emptyFilters);
    this.last = { source: this.sorted, query: this.query, result: this.visible };
  }
  type(text: string): void {
    this.query = parseQuery(text);
    this.filter();
  }
  sortBy(key: SortKey): void {
    this.sort = sortOf[key];
    this.sorted = this.sortView();
    this.filter();
  }
}

const ms = (since: number) => performance.now() - since;
const ORDER_KEYS: SortKey[] = ['title', 'category', 'resolution', 'brightness', 'fileSize'];

// The longest time the event loop was held while waiting in `until`.
let longestGap = 0;
async function until(done: () => boolean): Promise<void> {
  let last = performance.now();
  longestGap = 0;
  while (!done()) {
    await new Promise((r) => setTimeout(r, 0));
    const now = performance.now();
    longestGap = Math.max(longestGap, now - last);
    last = now;
  }
}

// Runs a sliced job to its end, timing each slice; resolves with the total and the longest.
function sliced(run: (pause: (next: () => void) => void) => void): Promise<{ total: number; longest: number }> {
  return new Promise((resolve) => {
    let total = 0;
    let longest = 0;
    let pending = 0;
    const pause = (next: () => void) => {
      pending++;
      setTimeout(() => {
        pending--;
        const t = performance.now();
        next();
        const d = ms(t);
        total += d;
        longest = Math.max(longest, d);
        if (!pending) resolve({ total, longest });
      }, 0);
    };
    run(pause);
  });
}

export const KEYS = ['v', 'vi', 'vin', 'vint', 'vintage', 'vintage 1', 'vintage 12', 'vintage 12 #warm', 'dusty', ''];

export async function measure(n: number): Promise<Record<string, number>> {
  const out: Record<string, number> = {};
  const list = library(n);
  // The list arrives in parts of about a megabyte of JSON; each part's keys are made as it
  // arrives, between the replies.
  let total = 0;
  let longest = 0;
  for (let i = 0; i < n; i += PART) {
    const t0 = performance.now();
    const part = list.slice(i, i + PART);
    prepareRecords(part);
    const d = ms(t0);
    total += d;
    longest = Math.max(longest, d);
    await new Promise((r) => setTimeout(r, 0));
  }
  out['keys made as the parts arrive: total (ms)'] = total;
  out['  longest part (ms)'] = longest;
  let t = performance.now();
  const page = new Page(list);
  page.changed();
  out['whole list: index and derived values (ms)'] = ms(t);

  // A key typed on records whose keys were never made (a list that came in one piece).
  {
    const cold = new Page(library(n));
    cold.changed();
    t = performance.now();
    cold.type('v');
    out['first key on records without keys (ms)'] = ms(t);
  }
  const warm = await sliced((pause) => warmSearchTexts(page.list.items, undefined, pause));
  out['keys checked between other work after loading: total (ms)'] = warm.total;

  const keys: number[] = [];
  for (const k of KEYS) {
    t = performance.now();
    page.type(k);
    keys.push(ms(t));
  }
  out['first key once they are built (ms)'] = keys[0];
  keys.sort((a, b) => a - b);
  out['keystrokes: worst (ms)'] = keys.at(-1)!;

  // Sort changes before the orders are made (each sorts the list), then once they are.
  for (const made of [false, true]) {
    if (made) {
      const t0 = performance.now();
      page.orders = new SortOrders(0);
      page.sortBy('importedAt');
      await until(() => ORDER_KEYS.every((k) => page.orders.has(sortOf[k])));
      out['orders made between other work: time until all are (ms)'] = ms(t0);
      out['  longest slice (ms)'] = longestGap;
    }
    let worst = 0;
    for (const key of [...ORDER_KEYS, 'importedAt'] as SortKey[]) {
      t = performance.now();
      page.sortBy(key);
      const d = ms(t);
      if (!made) out[`sort by ${key} (ms)`] = d;
      worst = Math.max(worst, d);
    }
    out[made ? 'sort change once the orders are made: worst (ms)' : 'sort change: worst (ms)'] = worst;
  }

  // Upserts of an import: 200 records analysed and 50 new ones each.
  let next = n + 1;
  const upserts: number[] = [];
  for (let round = 0; round < 20; round++) {
    const payload: Texture[] = [];
    for (let i = 0; i < 200; i++) payload.push(texture(1 + ((round * 7919 + i * 389) % n)));
    for (let i = 0; i < 50; i++) payload.push(texture(next++));
    t = performance.now();
    page.list.upsert(payload);
    page.changed();
    upserts.push(ms(t));
  }
  upserts.sort((a, b) => a - b);
  out['upsert of 250 records to the changed grid: median (ms)'] = upserts[upserts.length >> 1];
  (globalThis as { gc?: () => void }).gc?.();
  out['heap after the upserts (MB)'] = heap();
  return out;
}

const heap = () => {
  const p = (globalThis as unknown as { process?: { memoryUsage(): { heapUsed: number } } }).process;
  return p ? Math.round(p.memoryUsage().heapUsed / 1e6) : -1;
};
