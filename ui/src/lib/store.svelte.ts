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
import { computeFacets, emptyFilters, filterTextures, hasFilters, type Filters } from './filters';
import { Latest } from './latest';
import { LoadQueue } from './loadQueue';
import { narrows, parseQuery, type ParsedQuery } from './query';
import { warmSearchTexts } from './recordKeys';
import { moveSelection, select, selectAll, selectedIn, type Selection, type SelectMode } from './selection';
import { clampGridSize, clampTestHeight, readSettings, GRID_SIZE, TEST_HEIGHT } from './settings';
import { defaultSort, sortOptions, sortTextures, type Sort, type SortKey } from './sort';
import { nextBlend, testParams } from './studio';
import { normalizeTag } from './tags';
import { TextureList } from './textureList';
import { applyTheme, findTheme, themes, type Theme } from './theme';
import type { Collection, ImportStatus, Kit, PreparedTestImage, Settings, Texture } from './types';
import { categoryCounts, sameView, viewCounts, viewTextures, viewTitle, type View } from './views';
import { releaseImage, type DecodedImage } from '../renderer/bitmap';
import { defaultParams, type TestParams } from '../renderer/modes';

export interface Toast {
  text: string;
  kind: 'info' | 'error';
  id: number;
}

// A command's outcome through `run`: its value, or undefined after a failure (already shown).
export type Done<T> = { value: T } | undefined;

export interface TileDrag {
  ids: number[];
  x: number;
  y: number;
}

export interface StoreDeps {
  api: typeof bridge;
  dialogs: Pick<typeof dialogs, 'chooseImageFiles' | 'chooseFolders' | 'confirm' | 'chooseImageFile' | 'chooseSavePath'>;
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
    viewTextures(this.view, this.textures, { kits: this.kits, byId: (id) => this.#list.get(id), nowSeconds: Math.floor(Date.now() / 1000) }),
  );
  // The view in sort order (kits keep theirs); the search and filters keep this order.
  readonly #sortedView: readonly Texture[] = $derived.by(() =>
    this.view.kind === 'kit' ? this.viewTextures : sortTextures(this.viewTextures, this.sort),
  );
  // While the search only gets stricter (typing on), the last result is filtered instead of
  // the whole view.
  #lastVisible: { source: readonly Texture[]; query: ParsedQuery; filters: Filters; result: readonly Texture[] } | null = null;
  readonly visible: readonly Texture[] = $derived.by(() => {
    const source = this.#sortedView;
    const query = this.parsedQuery;
    const filters = this.filters;
    const last = this.#lastVisible;
    const from = last && last.source === source && last.filters === filters && narrows(last.query, query) ? last.result : source;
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
  readonly facet = $derived(computeFacets(this.viewTextures));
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

  // Subscribes to the library's events first (holding back what arrives), loads the five
  // start-up lists, stores them, applies the settings, and then replays what arrived meanwhile,
  // so nothing that changes during the load is lost.
  async init(): Promise<void> {
    if (this.#started) return;
    this.#started = true;
    let live = false;
    const held: (() => void)[] = [];
    const deliver = (fn: () => void) => (live ? fn() : held.push(fn));
    const stops: (() => void)[] = [];
    try {
      stops.push(await this.#api.onTexturesUpserted((list) => deliver(() => this.upsert(list))));
      stops.push(await this.#api.onImportStatus((status) => deliver(() => this.#importStatusArrived(status))));
      const [textures, collections, kits, settings, categories] = await Promise.all([
        this.#api.listTextures(),
        this.#api.listCollections(),
        this.#api.listKits(),
        this.#api.getSettings(),
        this.#api.categories(),
      ]);
      this.#list.reset(textures);
      this.#version++;
      this.collections = collections;
      this.kits = kits;
      this.settings = settings;
      this.categories = categories;
    } catch (e) {
      for (const stop of stops) stop();
      this.notify(`The library could not be loaded: ${errorText(e)}`, 'error');
      return;
    }
    const stored = readSettings(this.settings);
    this.#applyTheme(stored.theme);
    this.gridSize = stored.gridSize;
    this.testOpen = stored.testOpen;
    this.testHeight = stored.testHeight;
    this.loaded = true;
    live = true;
    for (const fn of held) fn();
    warmSearchTexts(this.#list.items);
    if (stored.testImage) void this.setTestImage(stored.testImage, true);
  }

  #importStatusArrived(status: ImportStatus): void {
    if (status.active && !this.importStatus?.active) this.importDismissed = false;
    this.importStatus = status;
    if (!status.active) void this.refreshCollections();
  }

  // Merges a "textures-upserted" payload: known textures are replaced in place, new ones put
  // in front; a changed preview drops the bitmap decoded from the old one.
  upsert(payload: readonly Texture[]): void {
    if (!payload.length) return;
    for (const { old, now } of this.#list.upsert(payload)) {
      if (old.preview && old.preview !== now.preview) this.bitmaps.delete(old.preview);
    }
    this.#version++;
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
    const id = ++this.#toastSeq;
    this.toast = { text, kind, id };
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

  // Edits textures at once and stores the edit; a failure puts the records back.
  async patch(ids: readonly number[], fields: TexturePatch): Promise<boolean> {
    const sources: Partial<Texture> = {};
    if ('category' in fields) sources.categorySource = 'user';
    if ('blend' in fields) sources.blendSource = 'user';
    const edits = this.#edit(ids, (t) => ({ ...t, ...fields, ...sources }) as Texture);
    const done = await this.run(() => this.#api.updateTextures(ids, fields));
    if (!done) this.#restore(edits);
    return !!done;
  }

  async addTag(ids: readonly number[], text: string): Promise<void> {
    const tag = normalizeTag(text);
    if (!tag) return;
    const edits = this.#edit(ids, (t) => (t.tags.includes(tag) ? t : { ...t, tags: [...t.tags, tag] }));
    if (!(await this.run(() => this.#api.addTag(ids, tag)))) this.#restore(edits);
  }

  async removeTag(ids: readonly number[], tag: string): Promise<void> {
    const edits = this.#edit(ids, (t) => (t.tags.includes(tag) ? { ...t, tags: t.tags.filter((x) => x !== tag) } : t));
    if (!(await this.run(() => this.#api.removeTag(ids, tag)))) this.#restore(edits);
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
    const paths = await this.run(() => this.#dialogs.chooseImageFiles());
    if (paths) await this.importPaths(paths.value);
  }

  async importFolders(): Promise<void> {
    const paths = await this.run(() => this.#dialogs.chooseFolders());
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

  // A press on a tile that a pointer movement may turn into a drag.
  notePress(id: number, x: number, y: number): void {
    this.press = { id, x, y };
  }

  // ---- Collections and kits ----
  #collectionName(id: number): string | undefined {
    return this.collections.find((c) => c.id === id)?.name;
  }

  async createCollection(name: string): Promise<void> {
    const trimmed = name.trim();
    if (!trimmed) return;
    const ids = [...this.selected];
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
    if (done) this.#edit(done.value, (t) => (t.collections.includes(id) ? { ...t, collections: t.collections.filter((c) => c !== id) } : t));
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

  async addToKit(kitId: number, ids: readonly number[]): Promise<void> {
    const kit = this.kits.find((k) => k.id === kitId);
    if (!kit) return;
    const members = new Set(kit.textureIds);
    const next = [...kit.textureIds, ...ids.filter((id) => !members.has(id) && members.add(id))];
    const done = await this.run(() => this.#api.setKitTextures(kitId, next));
    await this.refreshKits();
    if (done) this.notify(`Added to ${kit.name}`);
  }

  // A new member order for a kit, shown at once and stored; when storing fails the stored
  // list comes back.
  async setKitOrder(kitId: number, ids: readonly number[]): Promise<boolean> {
    this.kits = this.kits.map((k) => (k.id === kitId ? { ...k, textureIds: [...ids] } : k));
    const done = await this.run(() => this.#api.setKitTextures(kitId, ids));
    if (!done) await this.refreshKits();
    return !!done;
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

  // Exports a kit, passing each "export-progress" pair on; yields the path written.
  async exportKit(id: number, options: ExportOptions, progress: (done: number, total: number) => void): Promise<Done<string>> {
    let stop: (() => void) | undefined;
    try {
      stop = await this.#api.onExportProgress(([done, total]) => progress(done, total));
    } catch {
      // exported without progress
    }
    try {
      return await this.run(() => this.#api.exportKit(id, options));
    } finally {
      stop?.();
    }
  }

  // ---- Texture commands ----
  async relink(id: number, path: string): Promise<void> {
    await this.run(() => this.#api.relink(id, path));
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
      const edits = this.#edit(ids, (t) => (t.collections.includes(cid) ? { ...t, collections: t.collections.filter((c) => c !== cid) } : t));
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
    const chosen = await this.run(() => this.#dialogs.chooseImageFile());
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
  // ahead the previews of the focused texture and its neighbours (n, n + 1, n − 1, n + 2);
  // reads still waiting for an earlier focus are dropped.
  onFocusChange(): void {
    const f = this.focused;
    if (f && this.autoBlend) this.params.blend = f.blend ?? 'overlay';
    if (!this.testBase) return;
    const generation = ++this.#focusGeneration;
    const shown = this.visible;
    const n = f ? shown.findIndex((t) => t.id === f.id) : -1;
    [n, n + 1, n - 1, n + 2].forEach((i, k) => {
      const preview = i >= 0 ? shown[i]?.preview : null;
      if (preview) this.bitmap(preview, k === 0).catch(() => {});
    });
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
    const chosen = await this.run(() => this.#dialogs.chooseSavePath(name, RENDER_FILTERS));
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
