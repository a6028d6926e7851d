// The interface's one store: the library as the native side last reported it, the user's view,
// search, filters, sort and selection, the transient state of overlays, drags and toasts, and
// the test studio's state, with the actions that change them. Components read it and call its
// actions; only the store calls the bridge.
//
// The texture list is one mutable array behind a version counter: an upsert changes records
// in place and bumps the version once, and every value derived from `textures` recomputes
// once per change. Derive from `store.textures` by computing with it (a length, a filter, a
// count); never return the array itself from a `$derived`, which would see no change.
import { assetUrl, revealInFinder } from './assets';
import { BitmapCache } from './bitmapCache';
import { decodeBitmapOffThread, loadOffThread } from './bitmapDecoder';
import * as bridge from './bridge';
import type { ExportOptions, KitPatch, TexturePatch } from './bridge';
import * as dialogs from './dialogs';
import { emptyFilters, filterTextures, hasFilters, lazyFacets, type Filters } from './filters';
import { Latest } from './latest';
import { LoadQueue } from './loadQueue';
import { narrows, parseQuery, type ParsedQuery } from './query';
import { prepareRecords, warmSearchTexts } from './recordKeys';
import { moveSelection, select, selectAll, selectedIn, type Selection, type SelectMode } from './selection';
import { clampGridSize, clampTestHeight, readSettings, GRID_SIZE, TEST_HEIGHT } from './settings';
import { defaultSort, sortOptions, type Sort, type SortKey } from './sort';
import { SortOrders } from './sortOrders';
import { nextBlend, testParams } from './studio';
import { normalizeTag } from './tags';
import { TextureList } from './textureList';
import { applyTheme, findTheme, themes, type Theme } from './theme';
import type { Collection, ImportStatus, Kit, PreparedTestImage, Settings, Texture } from './types';
import { categoryCounts, sameView, viewCounts, viewTextures, viewTitle, type View } from './views';
import { releaseImage, type DecodedImage } from '../renderer/bitmap';
import { exportBaseName, exportRefusal, kitSummary } from './kitExport';
import { reorderKit } from './kitOrder';
import { draggedIds, parseDropTarget, startsDrag } from './tileDrag';
import { defaultParams, type TestParams } from '../renderer/modes';

export interface Toast {
  text: string;
  kind: 'info' | 'error';
  id: number;
  stays?: boolean; // shown until the window closes
}

// The start of the back end's message about a damaged library file: from then on every change
// fails, so the message stays on screen, above any later toast.
const DAMAGED_LIBRARY = 'The library file is damaged';

// A command's outcome through `run`: its value, or undefined after a failure (already shown).
export type Done<T> = { value: T } | undefined;

export interface TileDrag {
  ids: number[];
  x: number;
  y: number;
}

export interface StoreDeps {
  api: typeof bridge;
  dialogs: Pick<
    typeof dialogs,
    | 'chooseImageFiles'
    | 'chooseImageFile'
    | 'chooseFolders'
    | 'confirm'
    | 'chooseSavePath'
    | 'chooseFolder'
    | 'onSkipped'
  >;
  applyTheme: (id: string) => void;
  decodeBitmap: (bytes: ArrayBuffer) => Promise<DecodedImage>;
  // Shows a file in its folder.
  reveal?: (path: string) => void;
  // Reads and decodes a cached image another way than `read_cached` and `decodeBitmap` (off
  // the page's thread); `here` is that way, for when the other cannot.
  loadCached?: (path: string, here: () => Promise<DecodedImage>) => Promise<DecodedImage>;
}

const TOAST_MS = { info: 2600, error: 6000 } as const;
// Decoded previews kept: 24 at most, and no more bytes than about eleven 2400-pixel squares.
const BITMAP_CACHE = { entries: 24, bytes: 256 * 2 ** 20 };
// Preview reads at once.
const PREVIEW_LOADS = 2;
const RENDER_FILTERS = [
  { name: 'JPEG', extensions: ['jpg'] },
  { name: 'PNG', extensions: ['png'] },
];

export function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

const s = (n: number) => (n === 1 ? '' : 's');

export class Store {
  readonly #api: typeof bridge;
  readonly #dialogs: StoreDeps['dialogs'];
  readonly #applyTheme: (id: string) => void;
  readonly #decode: (bytes: ArrayBuffer) => Promise<DecodedImage>;
  readonly #reveal: (path: string) => void;
  readonly #loadCached: StoreDeps['loadCached'];

  constructor(
    deps: StoreDeps = {
      api: bridge,
      dialogs,
      applyTheme: (id) => applyTheme(id),
      decodeBitmap: decodeBitmapOffThread,
      loadCached: (path, here) => loadOffThread(assetUrl(path), here),
    },
  ) {
    this.#api = deps.api;
    this.#dialogs = deps.dialogs;
    this.#applyTheme = deps.applyTheme;
    this.#decode = deps.decodeBitmap;
    this.#reveal = deps.reveal ?? revealInFinder;
    this.#loadCached = deps.loadCached;
  }

  // ---- The library ----
  readonly #list = new TextureList();
  #version = $state(0);
  collections = $state.raw<Collection[]>([]);
  kits = $state.raw<Kit[]>([]);
  categories = $state.raw<string[]>([]);
  settings = $state.raw<Settings>({});
  loaded = $state(false);

  // Every texture, newest import first (new arrivals in front).
  get textures(): readonly Texture[] {
    void this.#version;
    return this.#list.items;
  }

  // Texture by id.
  get byId(): { get(id: number): Texture | undefined; has(id: number): boolean } {
    void this.#version;
    const list = this.#list;
    return { get: (id) => list.get(id), has: (id) => list.indexOf(id) >= 0 };
  }

  // ---- View, search, filters, sort ----
  view = $state.raw<View>({ kind: 'all' });
  query = $state('');
  filters = $state.raw<Filters>(emptyFilters);
  sort = $state.raw<Sort>(defaultSort);
  gridSize = $state<number>(GRID_SIZE.initial);

  // ---- Selection ----
  selected = $state.raw<ReadonlySet<number>>(new Set());
  anchor = $state<number | null>(null);
  focusId = $state<number | null>(null);

  // ---- Overlays, drags, toasts ----
  importStatus = $state.raw<ImportStatus | null>(null);
  importDismissed = $state(false);
  toast = $state.raw<Toast | null>(null);
  settingsOpen = $state(false);
  dragging = $state.raw<TileDrag | null>(null);
  dropHover = $state<string | null>(null);
  fileDragOver = $state<'test' | 'import' | null>(null);
  // The press on a tile that may become a drag (not observed).
  press: { id: number; x: number; y: number } | null = null;

  // ---- Test studio ----
  testImage = $state.raw<PreparedTestImage | null>(null);
  testBase = $state.raw<DecodedImage | null>(null);
  testLoading = $state(false);
  params = $state<TestParams>({ ...defaultParams });
  autoBlend = $state(true);
  tile = $state(false);
  testOpen = $state(true);
  testHeight = $state<number>(TEST_HEIGHT.initial);
  sending = $state(false);
  // Decoded previews by cached path (not observed); the studio pins those it uses.
  readonly bitmaps = new BitmapCache<DecodedImage>(BITMAP_CACHE, releaseImage);
  readonly #previewLoads = new LoadQueue(PREVIEW_LOADS);
  #focusGeneration = 0;
  readonly #testImageRequests = new Latest();

  // ---- Derived values ----
  readonly parsedQuery = $derived(parseQuery(this.query));
  readonly viewTextures: readonly Texture[] = $derived.by(() =>
    viewTextures(this.view, this.textures, {
      kits: this.kits,
      byId: (id) => this.#list.get(id),
      nowSeconds: Math.floor(Date.now() / 1000),
    }),
  );
  // The view in sort order (kits keep theirs); the search and filters keep this order.
  readonly #orders = new SortOrders();
  readonly #sortedView: readonly Texture[] = $derived.by(() =>
    this.view.kind === 'kit'
      ? this.viewTextures
      : this.#orders.sorted(this.viewTextures, this.textures, this.#version, this.sort),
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
  readonly selectedTextures: readonly Texture[] = $derived(selectedIn(this.visible, this.selected));
  readonly focused: Texture | undefined = $derived(this.focusId === null ? undefined : this.byId.get(this.focusId));
  readonly currentKit: Kit | undefined = $derived.by(() => {
    const v = this.view;
    return v.kind === 'kit' ? this.kits.find((k) => k.id === v.id) : undefined;
  });
  readonly facet = $derived(lazyFacets(this.viewTextures));
  readonly categoryCounts = $derived(categoryCounts(this.textures));
  readonly viewCounts = $derived(viewCounts(this.textures, Math.floor(Date.now() / 1000)));
  readonly viewTitle = $derived(viewTitle(this.view, this.collections, this.kits));
  // The search text is not blank or a facet holds a value.
  readonly narrowed = $derived(this.query.trim() !== '' || hasFilters(this.filters));
  readonly theme: Theme = $derived(findTheme(this.settings.theme));
  // The test area is shown while open and the library holds a texture.
  readonly testShown = $derived(this.testOpen && this.textures.length > 0);

  // ---- Start-up and native events ----
  #started = false;
  // The first screen of a large library is shown from the first parts of the list while the
  // rest is on its way (at most this many textures; the whole list then takes their place).
  static readonly EARLY_TEXTURES = 1000;
  // Textures are on screen: the first parts of the list, or the whole library once loaded.
  shown = $state(false);

  // Subscribes to the library's events first (holding back what arrives), loads the five
  // start-up lists, stores them, applies the settings, and then replays what arrived meanwhile,
  // so nothing that changes during the load is lost. The small lists are asked for before the
  // texture list, so the settings are applied before its first part can be shown.
  async init(): Promise<void> {
    if (this.#started) return;
    this.#started = true;
    let live = false;
    const held: (() => void)[] = [];
    const deliver = (fn: () => void) => (live ? fn() : held.push(fn));
    const stops: (() => void)[] = [];
    let early: Texture[] = [];
    // Marks on the page's timeline, read by the start-up benchmark.
    const mark = (name: string) => performance.mark?.(`solvane:${name}`);
    mark('init');
    const showEarly = (part: Texture[]) => {
      if (!early.length) mark('list-first-part');
      // Search texts and sort keys are made while the other parts are on their way.
      prepareRecords(part);
      if (this.loaded || !this.#settled || early.length >= Store.EARLY_TEXTURES) return;
      early = early.concat(part);
      this.#list.reset(early);
      this.#version++;
      if (!this.shown) globalThis.requestAnimationFrame?.(() => mark('first-frame'));
      this.shown = true;
    };
    // Both subscriptions are asked for before any list, and the native side answers in order,
    // so they are in place before the lists are read.
    const subscriptions = [
      this.#api.onTexturesUpserted((list) => deliver(() => this.upsert(list))),
      this.#api.onImportStatus((status) => deliver(() => this.#importStatusArrived(status))),
      // File names a dialog had to leave out (not UTF-8).
      this.#dialogs.onSkipped((text) => this.notify(text, 'error')),
    ];
    for (const s of subscriptions)
      s.then(
        (stop) => stops.push(stop),
        () => {},
      );
    try {
      // An import that ended before the page listened (files given at launch) is announced
      // to no one: its outcome is read once, in line with the events.
      this.#api.importStatus().then(
        (status) => status && deliver(() => this.#importStatusArrived(status, false)),
        () => {},
      );
      const settings = this.#api.getSettings().then((s) => this.#applySettings(s));
      const [collections, kits, categories] = await Promise.all([
        this.#api.listCollections(),
        this.#api.listKits(),
        this.#api.categories(),
        settings,
        (mark('list-asked'), this.#api.listTextures(showEarly)).then((textures) => {
          mark('list-whole');
          this.#list.reset(textures);
          this.#version++;
        }),
        ...subscriptions,
      ]);
      this.collections = collections;
      this.kits = kits;
      this.categories = categories;
    } catch (e) {
      await Promise.allSettled(subscriptions);
      for (const stop of stops) stop();
      this.#list.reset([]);
      this.#version++;
      this.shown = false;
      this.notify(`The library could not be loaded: ${errorText(e)}`, 'error');
      return;
    }
    this.loaded = true;
    this.shown = true;
    mark('loaded');
    live = true;
    for (const fn of held) fn();
    warmSearchTexts(this.#list.items);
    const testImage = readSettings(this.settings).testImage;
    if (testImage) void this.setTestImage(testImage, true);
  }

  // The stored settings have been applied.
  #settled = false;

  #applySettings(settings: Settings): void {
    this.settings = settings;
    const stored = readSettings(settings);
    this.#applyTheme(stored.theme);
    this.gridSize = stored.gridSize;
    this.testOpen = stored.testOpen;
    this.testHeight = stored.testHeight;
    this.#settled = true;
  }

  // Every request is announced while it runs and once more when it ends, or only by its end
  // when it ran between two ticks: a status that follows none or an ended one is a new
  // request, which shows the panel again after a dismissal.
  #importStatusArrived(status: ImportStatus, refresh = true): void {
    if (!this.importStatus?.active) this.importDismissed = false;
    this.importStatus = status;
    if (!status.active && refresh) void this.refreshCollections();
  }

  // Merges a "textures-upserted" payload: known textures are replaced in place, new ones put
  // in front; a changed preview drops the bitmap decoded from the old one.
  upsert(payload: readonly Texture[]): void {
    if (!payload.length) return;
    for (const { old, now } of this.#list.upsert(payload)) {
      if (old.preview && old.preview !== now.preview) this.bitmaps.delete(old.preview);
    }
    this.#orders.forget();
    this.#changedSoon();
  }

  // While upserts keep coming (an import), the values derived from the whole list (view,
  // order, visible list, counts) are recomputed at most once per interval that grows with the
  // library (1 ms per 300 textures, at most a second), so that they take a bounded share of
  // the page's time; the records themselves are merged at once.
  #changeDue: ReturnType<typeof setTimeout> | null = null;
  #lastChange = -Infinity;

  #changedSoon(): void {
    if (this.#changeDue !== null) return;
    const wait = this.#lastChange + Math.min(1000, this.#list.items.length / 300) - performance.now();
    if (wait <= 0) {
      this.#lastChange = performance.now();
      this.#version++;
      return;
    }
    this.#changeDue = setTimeout(() => {
      this.#changeDue = null;
      this.#lastChange = performance.now();
      this.#version++;
    }, wait);
  }

  async refreshCollections(): Promise<void> {
    try {
      this.collections = await this.#api.listCollections();
    } catch {
      // the old list stays
    }
  }

  async refreshKits(): Promise<void> {
    try {
      this.kits = await this.#api.listKits();
    } catch {
      // the old list stays
    }
  }

  // ---- Toasts and commands ----
  #toastSeq = 0;

  notify(text: string, kind: 'info' | 'error' = 'info'): void {
    if (this.toast?.stays) return;
    const id = ++this.#toastSeq;
    const stays = kind === 'error' && text.includes(DAMAGED_LIBRARY);
    this.toast = { text, kind, id, stays };
    if (stays) return;
    setTimeout(() => {
      if (this.toast?.id === id) this.toast = null;
    }, TOAST_MS[kind]);
  }

  // Awaits a command; on failure shows its error text and yields undefined.
  async run<T>(call: Promise<T> | (() => Promise<T>)): Promise<Done<T>> {
    try {
      return { value: await (typeof call === 'function' ? call() : call) };
    } catch (e) {
      this.notify(errorText(e), 'error');
      return undefined;
    }
  }

  // ---- Optimistic edits ----

  // Replaces the records of `ids` by `change` of each; returns the replaced and new records.
  #edit(ids: readonly number[], change: (t: Texture) => Texture): { old: Texture; now: Texture }[] {
    const edits: { old: Texture; now: Texture }[] = [];
    for (const id of ids) {
      const old = this.#list.get(id);
      if (!old) continue;
      const now = change(old);
      if (now === old) continue;
      this.#list.replace(now);
      edits.push({ old, now });
    }
    if (edits.length) this.#version++;
    return edits;
  }

  // Puts back the records of a failed edit, unless an update replaced them meanwhile.
  #restore(edits: { old: Texture; now: Texture }[]): void {
    let restored = false;
    for (const { old, now } of edits) {
      if (this.#list.get(old.id) !== now) continue;
      this.#list.replace(old);
      restored = true;
    }
    if (restored) this.#version++;
  }

  // Undoes a failed edit field by field: on each record that still holds what the edit wrote
  // there, `undo` gives the fields to put back (or null). Edits made since by other operations,
  // and stored records that arrived meanwhile, stay as they are.
  #undo(
    edits: { old: Texture; now: Texture }[],
    undo: (current: Texture, old: Texture, now: Texture) => Partial<Texture> | null,
  ): void {
    let changed = false;
    for (const { old, now } of edits) {
      const current = this.#list.get(old.id);
      const back = current && undo(current, old, now);
      if (!current || !back) continue;
      this.#list.replace({ ...current, ...back });
      changed = true;
    }
    if (changed) this.#version++;
  }

  // Edits textures at once and stores the edit; when storing fails, the edited fields that
  // still hold the edit's values get their former values back.
  async patch(ids: readonly number[], fields: TexturePatch): Promise<boolean> {
    const sources: Partial<Texture> = {};
    if ('category' in fields) sources.categorySource = 'user';
    if ('blend' in fields) sources.blendSource = 'user';
    const written = { ...fields, ...sources } as Partial<Texture>;
    const keys = Object.keys(written) as (keyof Texture)[];
    const edits = this.#edit(ids, (t) => ({ ...t, ...written }));
    const done = await this.run(() => this.#api.updateTextures(ids, fields));
    if (!done)
      this.#undo(edits, (current, old, now) => {
        const back = keys.filter((k) => current[k] === now[k] && old[k] !== now[k]);
        return back.length ? Object.fromEntries(back.map((k) => [k, old[k]])) : null;
      });
    return !!done;
  }

  // Adds a typed tag (normalised) to every texture of `ids` that lacks it; a failure takes it
  // off those it was added to.
  async addTag(ids: readonly number[], text: string): Promise<void> {
    const tag = normalizeTag(text);
    if (!tag) return;
    const edits = this.#edit(ids, (t) => (t.tags.includes(tag) ? t : { ...t, tags: [...t.tags, tag] }));
    if (!(await this.run(() => this.#api.addTag(ids, tag))))
      this.#undo(edits, (current) =>
        current.tags.includes(tag) ? { tags: current.tags.filter((x) => x !== tag) } : null,
      );
  }

  // Removes a tag from every texture of `ids`; a failure puts it back where it stood.
  async removeTag(ids: readonly number[], tag: string): Promise<void> {
    const edits = this.#edit(ids, (t) => (t.tags.includes(tag) ? { ...t, tags: t.tags.filter((x) => x !== tag) } : t));
    if (!(await this.run(() => this.#api.removeTag(ids, tag))))
      this.#undo(edits, (current, old) => {
        if (current.tags.includes(tag)) return null;
        const tags = [...current.tags];
        tags.splice(Math.min(old.tags.indexOf(tag), tags.length), 0, tag);
        return { tags };
      });
  }

  toggleStar(t: Texture): void {
    void this.patch([t.id], { rating: t.rating > 0 ? 0 : 1 });
  }

  // S: stars every selected texture when any is unstarred, else unstars them all.
  starSelected(): void {
    const list = this.selectedTextures;
    if (!list.length) return;
    void this.patch(
      list.map((t) => t.id),
      { rating: list.some((t) => t.rating === 0) ? 1 : 0 },
    );
  }

  // ---- Settings and themes ----
  setSetting(key: string, value: string): void {
    this.settings = { ...this.settings, [key]: value };
    if (key === 'theme') this.#applyTheme(value);
    this.#store(key, value);
  }

  #store(key: string, value: string): void {
    try {
      this.#api.setSetting(key, value).catch(() => {});
    } catch {
      // not stored
    }
  }

  cycleTheme(): void {
    const next = themes[(themes.indexOf(this.theme) + 1) % themes.length];
    this.setSetting('theme', next.id);
    this.notify(`Theme: ${next.name}`);
  }

  setGridSize(size: number): void {
    this.gridSize = clampGridSize(size);
  }

  // When the thumbnail-size slider is let go.
  commitGridSize(): void {
    this.setSetting('gridSize', String(this.gridSize));
  }

  setTestHeight(share: number): void {
    this.testHeight = clampTestHeight(share);
  }

  // At the end of a drag of the test area's handle.
  commitTestHeight(): void {
    this.setSetting('testHeight', this.testHeight.toFixed(3));
  }

  // ---- Importing ----
  async importPaths(paths: readonly string[]): Promise<void> {
    if (!paths.length) return;
    this.importDismissed = false;
    this.importStatus = null;
    await this.run(() => this.#api.importPaths(paths));
  }

  async importFiles(): Promise<void> {
    const paths = await this.run(() => this.#dialogs.chooseImageFiles('Import files'));
    if (paths) await this.importPaths(paths.value);
  }

  async importFolders(): Promise<void> {
    const paths = await this.run(() => this.#dialogs.chooseFolders('Import folders'));
    if (paths) await this.importPaths(paths.value);
  }

  dismissImport(): void {
    this.importDismissed = true;
  }

  // ---- Views, search, filters, sort ----
  setView(view: View): void {
    this.view = view;
    this.#setSelection({ selected: new Set(), anchor: null, focusId: null });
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

  // ---- Selection ----
  get #selection(): Selection {
    return { selected: this.selected, anchor: this.anchor, focusId: this.focusId };
  }

  #setSelection(next: Selection): void {
    const focusChanged = next.focusId !== this.focusId;
    this.selected = next.selected;
    this.anchor = next.anchor;
    this.focusId = next.focusId;
    if (focusChanged || next.focusId !== null) this.onFocusChange();
  }

  select(id: number, mode: SelectMode = 'single'): void {
    this.#setSelection(select(this.#selection, id, mode, this.visible));
  }

  // Makes a texture the focused one without changing the selection.
  focus(id: number): void {
    this.#setSelection({ ...this.#selection, focusId: id });
  }

  selectAll(): void {
    this.selected = selectAll(this.#selection, this.visible).selected;
  }

  moveSelection(step: number, extend: boolean): void {
    const current = this.#selection;
    const next = moveSelection(current, step, extend, this.visible);
    if (next !== current) this.#setSelection(next);
  }

  clearSelection(): void {
    this.selected = new Set();
  }

  // ---- Drags ----
  // A tile drag happened since the last press: the click that follows its release is no
  // selection click.
  #dragged = false;

  get dragHappened(): boolean {
    return this.#dragged;
  }

  // A press on a tile that a pointer movement may turn into a drag.
  notePress(id: number, x: number, y: number): void {
    this.press = { id, x, y };
    this.#dragged = false;
  }

  // The pointer moved to x,y over the drop target `target` (a `data-drop` value) while a press
  // may be held: past the threshold the press becomes a drag, which follows the pointer.
  // Answers whether a drag is in progress.
  dragMove(x: number, y: number, target: string | null): boolean {
    if (!this.dragging) {
      const press = this.press;
      if (!press || !startsDrag(press, { x, y })) return false;
      this.dragging = { ids: draggedIds(press.id, this.selected, this.selectedTextures), x, y };
      this.#dragged = true;
    } else {
      this.dragging = { ...this.dragging, x, y };
    }
    this.dropHover = target;
    return true;
  }

  // The release: ends the press and the drag; a drag acts on the drop target it was last over,
  // or, in a kit view, moves its textures to the insertion index. Without `drop` (released
  // outside the window, cancelled, the window left) the drag ends over nothing.
  async endDrag(drop: boolean, insertion: number | null = null): Promise<void> {
    const drag = this.dragging;
    const hover = this.dropHover;
    this.press = null;
    this.dragging = null;
    this.dropHover = null;
    if (!drag || !drop) return;
    const target = parseDropTarget(hover);
    if (target?.kind === 'collection') return this.addToCollection(target.id, drag.ids);
    if (target?.kind === 'kit') return this.addToKit(target.id, drag.ids);
    if (target?.kind === 'test') {
      if (!drag.ids.length) return;
      this.select(drag.ids[0], 'single');
      this.openStudio();
      return;
    }
    const kit = this.currentKit;
    if (insertion !== null && kit) {
      const order = reorderKit(
        kit.textureIds,
        this.visible.map((t) => t.id),
        drag.ids,
        insertion,
      );
      await this.setKitOrder(kit.id, order);
    }
  }

  // Files dragged from other applications: over the test area (`overTest`) they are meant
  // for it, anywhere else for the library. A drop meant for the test area tests on its first
  // file; any other drop imports every path.
  fileDrag(type: 'enter' | 'over' | 'drop' | 'leave', paths: readonly string[], overTest: boolean): void {
    if (type === 'enter' || type === 'over') {
      this.fileDragOver = overTest ? 'test' : 'import';
      return;
    }
    const toTest = type === 'drop' && (this.fileDragOver === 'test' || overTest);
    this.fileDragOver = null;
    if (type !== 'drop') return;
    if (toTest && paths.length) void this.setTestImage(paths[0], false);
    else void this.importPaths(paths);
  }

  // ---- Collections and kits ----
  #collectionName(id: number): string | undefined {
    return this.collections.find((c) => c.id === id)?.name;
  }

  // The selected textures that are shown, in the order they were selected: what the sidebar's
  // "+" buttons act on (textures the search, the filters or the view hide are left out).
  shownSelection(): number[] {
    const shown = new Set(this.selectedTextures.map((t) => t.id));
    return [...this.selected].filter((id) => shown.has(id));
  }

  // Starts naming a new collection of the shown selection as it is now; the answer creates it
  // under the typed name, whatever the selection has become meanwhile.
  beginCollection(): (name: string) => Promise<void> {
    const ids = this.shownSelection();
    return (name) => this.createCollection(name, ids);
  }

  async createCollection(name: string, ids: readonly number[]): Promise<void> {
    const trimmed = name.trim();
    if (!trimmed) return;
    const done = await this.run(() => this.#api.createCollection(trimmed, ids));
    if (!done) return;
    await this.refreshCollections();
    if (ids.length) this.notify(`Created ${trimmed} with ${ids.length} texture${s(ids.length)}`);
  }

  async renameCollection(id: number, name: string): Promise<void> {
    if (!name.trim()) return;
    await this.run(() => this.#api.renameCollection(id, name));
    await this.refreshCollections();
  }

  async deleteCollection(id: number): Promise<void> {
    const name = this.#collectionName(id) ?? '';
    if (!(await this.#dialogs.confirm(`Delete the collection "${name}"? The textures stay in your library.`))) return;
    const done = await this.run(() => this.#api.deleteCollection(id));
    if (done)
      this.#edit(done.value, (t) =>
        t.collections.includes(id) ? { ...t, collections: t.collections.filter((c) => c !== id) } : t,
      );
    await this.refreshCollections();
    if (done && this.isView({ kind: 'collection', id })) this.setView({ kind: 'all' });
  }

  async addToCollection(collectionId: number, ids: readonly number[]): Promise<void> {
    const done = await this.run(() => this.#api.addToCollection(collectionId, ids));
    void this.refreshCollections();
    if (done) this.notify(`Added ${ids.length} to ${this.#collectionName(collectionId) ?? 'collection'}`);
  }

  async newKit(ids: readonly number[]): Promise<void> {
    const done = await this.run(() => this.#api.createKit('Untitled Kit', ids));
    if (!done) return;
    await this.refreshKits();
    this.setView({ kind: 'kit', id: done.value });
  }

  // The sidebar's kit "+": a kit of the shown selection, in the order of selecting.
  newKitFromSelection(): Promise<void> {
    return this.newKit(this.shownSelection());
  }

  async addToKit(kitId: number, ids: readonly number[]): Promise<void> {
    const kit = this.kits.find((k) => k.id === kitId);
    if (!kit) return;
    const members = new Set(kit.textureIds);
    const next = [...kit.textureIds, ...ids.filter((id) => !members.has(id) && members.add(id))];
    const done = await this.run(() => this.#api.setKitTextures(kitId, next));
    await this.refreshKits();
    if (done) this.notify(`Added to ${kit.name}`);
  }

  // A new member order for a kit, shown at once and stored. When storing fails the old order
  // comes back and the kits are reloaded, so the screen shows what an export would write.
  async setKitOrder(kitId: number, ids: readonly number[]): Promise<boolean> {
    const old = this.kits.find((k) => k.id === kitId);
    if (!old) return false;
    const shown: Kit = { ...old, textureIds: [...ids] };
    this.kits = this.kits.map((k) => (k === old ? shown : k));
    const done = await this.run(() => this.#api.setKitTextures(kitId, ids));
    if (done) return true;
    this.kits = this.kits.map((k) => (k === shown ? old : k));
    await this.refreshKits();
    return false;
  }

  async updateKit(id: number, patch: KitPatch): Promise<boolean> {
    const done = await this.run(() => this.#api.updateKit(id, patch));
    await this.refreshKits();
    return !!done;
  }

  async renameKit(id: number, name: string): Promise<void> {
    const trimmed = name.trim();
    if (trimmed) await this.updateKit(id, { name: trimmed });
  }

  async deleteKit(id: number): Promise<void> {
    const name = this.kits.find((k) => k.id === id)?.name ?? '';
    if (!(await this.#dialogs.confirm(`Delete the kit "${name}"? The textures stay in your library.`))) return;
    const done = await this.run(() => this.#api.deleteKit(id));
    await this.refreshKits();
    if (done && this.isView({ kind: 'kit', id })) this.setView({ kind: 'all' });
  }

  async duplicateKit(id: number): Promise<void> {
    const done = await this.run(() => this.#api.duplicateKit(id));
    await this.refreshKits();
    if (done) this.setView({ kind: 'kit', id: done.value });
  }

  // The first member's exported name for a template, or null when it cannot be computed.
  async renderFileName(template: string, textureId: number, total: number, kitName: string): Promise<string | null> {
    try {
      return await this.#api.renderFileName(template, textureId, 1, total, kitName);
    } catch {
      return null;
    }
  }

  // The export in progress: files written and files to write (one export at a time).
  exportProgress = $state.raw<{ done: number; total: number } | null>(null);
  #exporting = false;

  // Exports a kit as a ZIP file or a folder, named after `name` (the name as typed in the
  // header): refuses an empty kit or one with missing files, asks where to, shows the
  // progress, and shows the result in its folder.
  async exportKit(kit: Kit, asZip: boolean, includeContents: boolean, name: string): Promise<void> {
    if (this.#exporting) return;
    const refusal = exportRefusal(kit.textureIds.length, kitSummary(kit, (id) => this.#list.get(id)).missing);
    if (refusal) return this.notify(refusal, 'error');
    this.#exporting = true;
    try {
      const base = exportBaseName(name);
      const chosen = await this.run(() =>
        asZip
          ? this.#dialogs.chooseSavePath('Export kit as ZIP', `${base}.zip`, [{ name: 'ZIP', extensions: ['zip'] }])
          : this.#dialogs.chooseFolder('Choose where to save the kit folder'),
      );
      if (!chosen?.value) return;
      const dest = asZip ? chosen.value : `${chosen.value.replace(/\/+$/, '')}/${base}`;
      const options: ExportOptions = { dest, asZip, includeContents };
      this.exportProgress = { done: 0, total: kit.textureIds.length };
      // Progress events are dropped while nothing listens: subscribe before exporting.
      let live = true;
      let stop: (() => void) | undefined;
      try {
        stop = await this.#api.onExportProgress(([done, total]) => {
          if (live) this.exportProgress = { done, total };
        });
      } catch {
        // exported without progress
      }
      const written = await this.run(() => this.#api.exportKit(kit.id, options));
      live = false;
      stop?.();
      this.exportProgress = null;
      if (!written) return;
      this.notify('Kit exported');
      this.#reveal(written.value);
    } finally {
      this.#exporting = false;
      this.exportProgress = null;
    }
  }

  // ---- Texture commands ----
  async relink(id: number, path: string): Promise<boolean> {
    return !!(await this.run(() => this.#api.relink(id, path)));
  }

  // "Locate…": the open dialog for one image file, then the texture points at the chosen file.
  async locate(id: number): Promise<void> {
    const name = this.#list.get(id)?.fileName;
    const picked = await this.run(() => this.#dialogs.chooseImageFile(name ? `Locate ${name}` : 'Locate the file'));
    if (picked?.value) await this.relink(id, picked.value);
  }

  async reanalyze(ids: readonly number[]): Promise<boolean> {
    return !!(await this.run(() => this.#api.reanalyze(ids)));
  }

  async reanalyzeAll(): Promise<void> {
    const ids = this.textures.map((t) => t.id);
    if (ids.length && (await this.reanalyze(ids))) this.notify(`Re-analyzing ${ids.length} textures`);
  }

  async checkMissing(): Promise<void> {
    await this.run(() => this.#api.checkMissing());
  }

  async openInPhotoshop(ids: readonly number[]): Promise<void> {
    if (ids.length) await this.run(() => this.#api.openInPhotoshop(ids));
  }

  #removing = false;

  // Takes the shown selected textures out of the current collection or kit, or (after the
  // question) out of the library. Local changes made first are put back when the command fails.
  async removeSelected(): Promise<void> {
    const ids = this.selectedTextures.map((t) => t.id);
    if (!ids.length || this.#removing) return;
    const view = this.view;
    if (view.kind === 'collection') {
      const cid = view.id;
      const edits = this.#edit(ids, (t) =>
        t.collections.includes(cid) ? { ...t, collections: t.collections.filter((c) => c !== cid) } : t,
      );
      if (!(await this.run(() => this.#api.removeFromCollection(cid, ids)))) this.#restore(edits);
      await this.refreshCollections();
      return;
    }
    if (view.kind === 'kit') {
      const kit = this.currentKit;
      if (!kit) return;
      const gone = new Set(ids);
      const next = kit.textureIds.filter((id) => !gone.has(id));
      this.kits = this.kits.map((k) => (k.id === kit.id ? { ...k, textureIds: next } : k));
      await this.run(() => this.#api.setKitTextures(kit.id, next));
      await this.refreshKits();
      return;
    }
    this.#removing = true;
    try {
      const n = ids.length;
      const question = `Remove ${n} texture${s(n)} from your library?\n\nYour image files are not deleted.`;
      if (!(await this.#dialogs.confirm(question))) return;
      const done = await this.run(() => this.#api.removeTextures(ids));
      if (done) {
        this.#list.remove(ids);
        this.#version++;
        this.press = null;
        this.#setSelection({ selected: new Set(), anchor: null, focusId: null });
      }
      await Promise.all([this.refreshCollections(), this.refreshKits()]);
    } finally {
      this.#removing = false;
    }
  }

  // ---- Test studio ----

  // The decoded bitmap of a cached file, shared by every caller. Reads wait for a free place,
  // newest focus first; `urgent` puts the read before the neighbours' of the same focus.
  bitmap(path: string, urgent = true): Promise<DecodedImage> {
    const generation = this.#focusGeneration;
    const hit = this.bitmaps.get(path);
    if (hit) {
      this.#previewLoads.promote(path, generation, urgent);
      return hit;
    }
    const load = this.#previewLoads.run(path, () => this.#readImage(path), generation, urgent);
    return this.bitmaps.add(path, load);
  }

  // A cached image file, read and decoded.
  #readImage(path: string): Promise<DecodedImage> {
    const here = async () => this.#decode(await this.#api.readCached(path));
    return this.#loadCached ? this.#loadCached(path, here) : here();
  }

  // Prepares a file as the test image and decodes its preview. Only the request made last
  // applies its outcome (a start-up restore, a drop and a dialog may overlap); a failure keeps
  // the current image and, when restoring, quietly forgets the stored path.
  async setTestImage(path: string, restoring = false): Promise<void> {
    const request = this.#testImageRequests.start();
    this.testLoading = true;
    try {
      const prepared = await this.#api.prepareTestImage(path);
      const base = await this.#readImage(prepared.preview);
      if (!this.#testImageRequests.isLatest(request)) return releaseImage(base);
      releaseImage(this.testBase);
      this.testImage = prepared;
      this.testBase = base;
      this.#store('testImage', path);
      if (!restoring) this.notify(`Testing on ${prepared.name}`);
    } catch (e) {
      if (!this.#testImageRequests.isLatest(request)) return;
      if (restoring) this.#store('testImage', '');
      else this.notify(errorText(e), 'error');
    } finally {
      if (this.#testImageRequests.isLatest(request)) this.testLoading = false;
    }
  }

  // The dialog for one image file; the chosen file becomes the test image.
  async chooseTestImage(): Promise<void> {
    const chosen = await this.run(() => this.#dialogs.chooseImageFile('Choose an image to test on'));
    if (chosen?.value) await this.setTestImage(chosen.value);
  }

  // Removes the test image; a preparation still running is given up.
  clearTestImage(): void {
    this.#testImageRequests.cancel();
    this.testLoading = false;
    releaseImage(this.testBase);
    this.testBase = null;
    this.testImage = null;
    this.#store('testImage', '');
  }

  // Follows the focused texture's blend while automatic, and while a test image is loaded reads
  // the focused texture's preview and then, once it is in and while the focus stays, reads
  // ahead its neighbours' (n + 1, n − 1, n + 2), so that the focused one has the machine to
  // itself; reads still waiting for an earlier focus are dropped.
  onFocusChange(): void {
    const f = this.focused;
    if (f && this.autoBlend) this.params.blend = f.blend ?? 'overlay';
    if (!this.testBase) return;
    const generation = ++this.#focusGeneration;
    const shown = this.visible;
    const n = f ? shown.findIndex((t) => t.id === f.id) : -1;
    const read = (i: number, urgent: boolean) => {
      const preview = i >= 0 ? shown[i]?.preview : null;
      return preview ? this.bitmap(preview, urgent).then(() => {}) : Promise.resolve();
    };
    const neighbours = () => {
      if (generation !== this.#focusGeneration) return;
      for (const i of [n + 1, n - 1, n + 2]) read(i, false).catch(() => {});
    };
    read(n, true).then(neighbours, neighbours);
    this.#previewLoads.dropBefore(generation);
  }

  setBlend(id: string): void {
    this.autoBlend = false;
    this.params.blend = id;
  }

  useAutoBlend(): void {
    this.autoBlend = true;
    this.params.blend = this.focused?.blend ?? 'overlay';
  }

  cycleBlend(step: 1 | -1): void {
    this.setBlend(nextBlend(this.params.blend, step));
  }

  // Changes placement fields from the studio's controls and gestures.
  adjust(patch: Partial<Omit<TestParams, 'blend'>>): void {
    Object.assign(this.params, patch);
  }

  setTile(on: boolean): void {
    this.tile = on;
  }

  // Scale, rotation, offsets and flips back to their defaults; blend, opacity, invert,
  // desaturate and tiling stay.
  resetPlacement(): void {
    this.adjust({ scale: 1, rotate: 0, offsetX: 0, offsetY: 0, flipH: false, flipV: false });
  }

  setTestOpen(open: boolean): void {
    this.testOpen = open;
    this.#store('testOpen', open ? '1' : '0');
  }

  openStudio(): void {
    this.setTestOpen(true);
    if (this.focusId !== null) return;
    const first = this.selectedTextures[0] ?? this.visible[0];
    if (first) this.select(first.id);
  }

  toggleTest(): void {
    if (this.testShown) this.setTestOpen(false);
    else this.openStudio();
  }

  // Sends the focused texture with the placement (never the tiling) to Photoshop; one send at
  // a time.
  async sendToPhotoshop(): Promise<void> {
    const t = this.focused;
    const image = this.testImage;
    if (!t || !image || this.sending) return;
    this.sending = true;
    this.notify('Sending to Photoshop…');
    const done = await this.run(() => this.#api.sendToPhotoshop(image.original, t.id, testParams(this.params)));
    this.sending = false;
    if (done) this.notify(`Sent ${t.title} to Photoshop`);
  }

  // The save dialog for an exported composite; null when cancelled.
  async chooseRenderPath(name: string): Promise<string | null> {
    const chosen = await this.run(() => this.#dialogs.chooseSavePath('Export image', name, RENDER_FILTERS));
    return chosen?.value ?? null;
  }

  // Writes an exported composite and shows it in its folder.
  async saveRender(dest: string, dataB64: string): Promise<boolean> {
    const done = await this.run(() => this.#api.saveRender(dest, dataB64));
    if (!done) return false;
    this.notify('Saved');
    this.#reveal(dest);
    return true;
  }
}

export const store = new Store();
