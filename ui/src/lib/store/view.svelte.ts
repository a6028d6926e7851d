// The view the user chose (all textures, a smart view, a category, a collection or a kit), the
// search, the filters and the sort, and the lists derived from them.
import { emptyFilters, filterTextures, hasFilters, lazyFacets, type Filters } from '../filters';
import { narrows, parseQuery, type ParsedQuery } from '../query';
import type { Selection } from '../selection';
import { defaultSort, sortOptions, type Sort, type SortKey } from '../sort';
import type { Collection, Kit, Texture } from '../types';
import { categoryCounts, sameView, viewCounts, viewTextures, viewTitle, type View } from '../views';

export interface ViewNeeds {
  readonly textures: readonly Texture[];
  readonly byId: { get(id: number): Texture | undefined };
  readonly collections: Collection[];
  readonly kits: Kit[];
  sorted(view: readonly Texture[], sort: Sort): readonly Texture[];
  setSelection(next: Selection): void;
}

export class ViewState {
  readonly #root: ViewNeeds;

  constructor(root: ViewNeeds) {
    this.#root = root;
  }

  view = $state.raw<View>({ kind: 'all' });
  query = $state('');
  filters = $state.raw<Filters>(emptyFilters);
  sort = $state.raw<Sort>(defaultSort);

  readonly parsedQuery = $derived(parseQuery(this.query));
  readonly viewTextures: readonly Texture[] = $derived.by(() =>
    viewTextures(this.view, this.#root.textures, {
      kits: this.#root.kits,
      byId: (id) => this.#root.byId.get(id),
      nowSeconds: Math.floor(Date.now() / 1000),
    }),
  );
  // The view in sort order (kits keep theirs); the search and filters keep this order.
  readonly #sortedView: readonly Texture[] = $derived.by(() =>
    this.view.kind === 'kit' ? this.viewTextures : this.#root.sorted(this.viewTextures, this.sort),
  );
  // While the search only gets stricter (typing on), the last result is filtered instead of
  // the whole view.
  #lastVisible: {
    source: readonly Texture[];
    query: ParsedQuery;
    filters: Filters;
    result: readonly Texture[];
  } | null = null;
  readonly visible: readonly Texture[] = $derived.by(() => {
    const source = this.#sortedView;
    const query = this.parsedQuery;
    const filters = this.filters;
    const last = this.#lastVisible;
    const from =
      last && last.source === source && last.filters === filters && narrows(last.query, query) ? last.result : source;
    const result = filterTextures(from, query, filters);
    this.#lastVisible = { source, query, filters, result };
    return result;
  });
  readonly currentKit: Kit | undefined = $derived.by(() => {
    const v = this.view;
    return v.kind === 'kit' ? this.#root.kits.find((k) => k.id === v.id) : undefined;
  });
  readonly facet = $derived(lazyFacets(this.viewTextures));
  readonly categoryCounts = $derived.by(() => categoryCounts(this.#root.textures));
  readonly viewCounts = $derived.by(() => viewCounts(this.#root.textures, Math.floor(Date.now() / 1000)));
  readonly viewTitle = $derived.by(() => viewTitle(this.view, this.#root.collections, this.#root.kits));
  // The search text is not blank or a facet holds a value.
  readonly narrowed = $derived(this.query.trim() !== '' || hasFilters(this.filters));

  setView(view: View): void {
    this.view = view;
    this.#root.setSelection({ selected: new Set(), anchor: null, focusId: null });
  }

  isView(view: View): boolean {
    return sameView(this.view, view);
  }

  setQuery(text: string): void {
    this.query = text;
  }

  setFilters(filters: Filters): void {
    this.filters = filters;
  }

  clearSearchAndFilters(): void {
    this.query = '';
    this.filters = emptyFilters;
  }

  setSort(key: SortKey): void {
    const option = sortOptions.find((o) => o.key === key);
    if (option) this.sort = { key: option.key, dir: option.dir };
  }
}
