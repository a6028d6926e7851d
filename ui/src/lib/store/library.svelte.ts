// The library as the native side last reported it: the textures, collections, kits and
// categories, how they are taken in at start-up and from events, and the edits of texture
// records made at once and stored after (a failed store leaves the edit shown beside its error
// toast, until the next update of those textures brings the stored records).
//
// The texture list is one mutable array behind a version counter: an upsert changes records
// in place and bumps the version once, and every value derived from `textures` recomputes
// once per change. Derive from `store.textures` by computing with it (a length, a filter, a
// count); never return the array itself from a `$derived`, which would see no change.
import type { TexturePatch } from '../bridge';
import { prepareRecords, warmSearchTexts } from '../recordKeys';
import { readSettings } from '../settings';
import type { Sort } from '../sort';
import { SortOrders } from '../sortOrders';
import { Pacer } from '../pacer';
import { normalizeTag } from '../tags';
import { TextureList } from '../textureList';
import type { Collection, ImportStatus, Kit, Settings, Texture } from '../types';
import type { BitmapCache } from '../bitmapCache';
import type { DecodedImage } from '../../renderer/bitmap';
import type { Api, Dialogs, Notify, Run } from './deps';
import { errorText } from './toasts.svelte';

export interface LibraryNeeds {
  notify: Notify;
  run: Run;
  readonly settled: boolean;
  readonly settings: Settings;
  applySettings(settings: Settings): void;
  importStatusArrived(status: ImportStatus): void;
  setTestImage(path: string, restoring?: boolean): Promise<void>;
  readonly bitmaps: BitmapCache<DecodedImage>;
}

export class Library {
  readonly #api: Api;
  readonly #dialogs: Dialogs;
  readonly #root: LibraryNeeds;

  constructor(api: Api, dialogs: Dialogs, root: LibraryNeeds) {
    this.#api = api;
    this.#dialogs = dialogs;
    this.#root = root;
  }

  readonly #list = new TextureList();
  #version = $state(0);
  // The whole library in each sort's order, kept for the list's current version.
  readonly #orders = new SortOrders();
  // While upserts keep coming (an import), the records are merged at once but the values
  // derived from the whole list (view, order, visible list, counts) are recomputed at most once
  // per interval that grows with the library (1 ms per 300 textures, at most a second), so that
  // they take a bounded share of the page's time.
  readonly #changed = new Pacer(
    () => this.#version++,
    () => Math.min(1000, this.#list.items.length / 300),
  );
  collections = $state.raw<Collection[]>([]);
  kits = $state.raw<Kit[]>([]);
  categories = $state.raw<string[]>([]);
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

  // `view` (all or part of the library) in the order of `sort`, from the kept orders once made.
  sorted(view: readonly Texture[], sort: Sort): readonly Texture[] {
    return this.#orders.sorted(view, this.#list.items, this.#version, sort);
  }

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
    const root = this.#root;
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
      if (this.loaded || !root.settled || early.length >= Library.EARLY_TEXTURES) return;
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
      this.#api.onImportStatus((status) => deliver(() => root.importStatusArrived(status))),
      // File names a dialog had to leave out (not UTF-8).
      this.#dialogs.onSkipped((text) => root.notify(text, 'error')),
    ];
    for (const s of subscriptions)
      s.then(
        (stop) => stops.push(stop),
        () => {},
      );
    try {
      const settings = this.#api.getSettings().then((s) => root.applySettings(s));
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
      root.notify(`The library could not be loaded: ${errorText(e)}`, 'error');
      return;
    }
    this.loaded = true;
    this.shown = true;
    mark('loaded');
    live = true;
    for (const fn of held) fn();
    warmSearchTexts(this.#list.items);
    const testImage = readSettings(root.settings).testImage;
    if (testImage) void root.setTestImage(testImage, true);
  }

  // Merges a "textures-upserted" payload: known textures are replaced in place, new ones put
  // in front; a changed preview drops the bitmap decoded from the old one.
  upsert(payload: readonly Texture[]): void {
    if (!payload.length) return;
    for (const { old, now } of this.#list.upsert(payload)) {
      if (old.preview && old.preview !== now.preview) this.#root.bitmaps.delete(old.preview);
    }
    this.#orders.forget();
    this.#changed.request();
  }

  // Takes textures out of the list (after the library removed them).
  removeTextures(ids: readonly number[]): void {
    this.#list.remove(ids);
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

  // ---- Optimistic edits ----

  // Replaces the records of `ids` by `change` of each (a change that returns the record itself
  // leaves it alone).
  edit(ids: readonly number[], change: (t: Texture) => Texture): void {
    let changed = false;
    for (const id of ids) {
      const old = this.#list.get(id);
      if (!old) continue;
      const now = change(old);
      if (now === old) continue;
      this.#list.replace(now);
      changed = true;
    }
    if (changed) this.#version++;
  }

  // Edits textures at once and stores the edit (the user becomes the source of a category or
  // blend); yields whether it was stored.
  async patch(ids: readonly number[], fields: TexturePatch): Promise<boolean> {
    const sources: Partial<Texture> = {};
    if ('category' in fields) sources.categorySource = 'user';
    if ('blend' in fields) sources.blendSource = 'user';
    const written = { ...fields, ...sources } as Partial<Texture>;
    this.edit(ids, (t) => ({ ...t, ...written }));
    return !!(await this.#root.run(() => this.#api.updateTextures(ids, fields)));
  }

  // Adds a typed tag (normalised) to every texture of `ids` that lacks it, and stores it.
  async addTag(ids: readonly number[], text: string): Promise<void> {
    const tag = normalizeTag(text);
    if (!tag) return;
    this.edit(ids, (t) => (t.tags.includes(tag) ? t : { ...t, tags: [...t.tags, tag] }));
    await this.#root.run(() => this.#api.addTag(ids, tag));
  }

  // Removes a tag from every texture of `ids`, and stores that.
  async removeTag(ids: readonly number[], tag: string): Promise<void> {
    this.edit(ids, (t) => (t.tags.includes(tag) ? { ...t, tags: t.tags.filter((x) => x !== tag) } : t));
    await this.#root.run(() => this.#api.removeTag(ids, tag));
  }

  toggleStar(t: Texture): void {
    void this.patch([t.id], { rating: t.rating > 0 ? 0 : 1 });
  }
}
