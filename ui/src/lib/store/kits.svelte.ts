// Commands on collections and kits, and a kit's export.
import type { ExportOptions, KitPatch } from '../bridge';
import { exportBaseName, exportRefusal, kitSummary } from '../kitExport';
import type { Collection, Kit, Texture } from '../types';
import type { View } from '../views';
import { plural as s, type Api, type Dialogs, type Notify, type Run } from './deps';

export interface KitActionsNeeds {
  notify: Notify;
  run: Run;
  readonly collections: Collection[];
  kits: Kit[];
  readonly byId: { get(id: number): Texture | undefined };
  refreshCollections(): Promise<void>;
  refreshKits(): Promise<void>;
  edit(ids: readonly number[], change: (t: Texture) => Texture): void;
  isView(view: View): boolean;
  setView(view: View): void;
  readonly selected: ReadonlySet<number>;
}

export class KitActions {
  readonly #api: Api;
  readonly #dialogs: Dialogs;
  readonly #reveal: (path: string) => void;
  readonly #root: KitActionsNeeds;

  constructor(api: Api, dialogs: Dialogs, reveal: (path: string) => void, root: KitActionsNeeds) {
    this.#api = api;
    this.#dialogs = dialogs;
    this.#reveal = reveal;
    this.#root = root;
  }

  // ---- Collections ----
  #collectionName(id: number): string | undefined {
    return this.#root.collections.find((c) => c.id === id)?.name;
  }

  // Starts naming a new collection of the selection as it is now (textures the search hides
  // included, in the order of selecting); the answer creates it under the typed name, whatever
  // the selection has become meanwhile.
  beginCollection(): (name: string) => Promise<void> {
    const ids = [...this.#root.selected];
    return (name) => this.createCollection(name, ids);
  }

  async createCollection(name: string, ids: readonly number[]): Promise<void> {
    const trimmed = name.trim();
    if (!trimmed) return;
    const done = await this.#root.run(() => this.#api.createCollection(trimmed, ids));
    if (!done) return;
    await this.#root.refreshCollections();
    if (ids.length) this.#root.notify(`Created ${trimmed} with ${ids.length} texture${s(ids.length)}`);
  }

  async renameCollection(id: number, name: string): Promise<void> {
    if (!name.trim()) return;
    await this.#root.run(() => this.#api.renameCollection(id, name));
    await this.#root.refreshCollections();
  }

  async deleteCollection(id: number): Promise<void> {
    const root = this.#root;
    const name = this.#collectionName(id) ?? '';
    const question = `Delete the collection "${name}"? The textures stay in your library.`;
    if (!(await this.#dialogs.confirm('Delete collection', question))) return;
    const done = await root.run(() => this.#api.deleteCollection(id));
    if (done)
      root.edit(done.value, (t) =>
        t.collections.includes(id) ? { ...t, collections: t.collections.filter((c) => c !== id) } : t,
      );
    await root.refreshCollections();
    if (done && root.isView({ kind: 'collection', id })) root.setView({ kind: 'all' });
  }

  async addToCollection(collectionId: number, ids: readonly number[]): Promise<void> {
    const done = await this.#root.run(() => this.#api.addToCollection(collectionId, ids));
    void this.#root.refreshCollections();
    if (done) this.#root.notify(`Added ${ids.length} to ${this.#collectionName(collectionId) ?? 'collection'}`);
  }

  // ---- Kits ----
  async newKit(ids: readonly number[]): Promise<void> {
    const done = await this.#root.run(() => this.#api.createKit('Untitled Kit', ids));
    if (!done) return;
    await this.#root.refreshKits();
    this.#root.setView({ kind: 'kit', id: done.value });
  }

  // The sidebar's kit "+": a kit of the whole selection, in the order of selecting, textures the
  // search hides included.
  newKitFromSelection(): Promise<void> {
    return this.newKit([...this.#root.selected]);
  }

  async addToKit(kitId: number, ids: readonly number[]): Promise<void> {
    const kit = this.#root.kits.find((k) => k.id === kitId);
    if (!kit) return;
    const members = new Set(kit.textureIds);
    const next = [...kit.textureIds, ...ids.filter((id) => !members.has(id) && members.add(id))];
    const done = await this.#root.run(() => this.#api.setKitTextures(kitId, next));
    await this.#root.refreshKits();
    if (done) this.#root.notify(`Added to ${kit.name}`);
  }

  // A new member order for a kit, shown at once and stored. When storing fails the old order
  // comes back and the kits are reloaded, so the screen shows what an export would write.
  async setKitOrder(kitId: number, ids: readonly number[]): Promise<boolean> {
    const root = this.#root;
    const old = root.kits.find((k) => k.id === kitId);
    if (!old) return false;
    const shown: Kit = { ...old, textureIds: [...ids] };
    root.kits = root.kits.map((k) => (k === old ? shown : k));
    const done = await root.run(() => this.#api.setKitTextures(kitId, ids));
    if (done) return true;
    root.kits = root.kits.map((k) => (k === shown ? old : k));
    await root.refreshKits();
    return false;
  }

  async updateKit(id: number, patch: KitPatch): Promise<boolean> {
    const done = await this.#root.run(() => this.#api.updateKit(id, patch));
    await this.#root.refreshKits();
    return !!done;
  }

  async renameKit(id: number, name: string): Promise<void> {
    const trimmed = name.trim();
    if (trimmed) await this.updateKit(id, { name: trimmed });
  }

  async deleteKit(id: number): Promise<void> {
    const root = this.#root;
    const name = root.kits.find((k) => k.id === id)?.name ?? '';
    const question = `Delete the kit "${name}"? The textures stay in your library.`;
    if (!(await this.#dialogs.confirm('Delete kit', question))) return;
    const done = await root.run(() => this.#api.deleteKit(id));
    await root.refreshKits();
    if (done && root.isView({ kind: 'kit', id })) root.setView({ kind: 'all' });
  }

  async duplicateKit(id: number): Promise<void> {
    const done = await this.#root.run(() => this.#api.duplicateKit(id));
    await this.#root.refreshKits();
    if (done) this.#root.setView({ kind: 'kit', id: done.value });
  }

  // ---- Export ----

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
    const root = this.#root;
    if (this.#exporting) return;
    const refusal = exportRefusal(kit.textureIds.length, kitSummary(kit, (id) => root.byId.get(id)).missing);
    if (refusal) return root.notify(refusal, 'error');
    this.#exporting = true;
    try {
      const base = exportBaseName(name);
      const chosen = await root.run(() =>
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
      const written = await root.run(() => this.#api.exportKit(kit.id, options));
      live = false;
      stop?.();
      this.exportProgress = null;
      if (!written) return;
      root.notify('Kit exported');
      this.#reveal(written.value);
    } finally {
      this.#exporting = false;
      this.exportProgress = null;
    }
  }
}
