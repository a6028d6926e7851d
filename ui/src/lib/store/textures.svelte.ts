// Commands on textures: relinking, analysing again, stars on the selection, Photoshop, and
// taking the selection out of the current collection, kit or the library.
import type { Selection } from '../selection';
import type { Kit, Texture } from '../types';
import type { View } from '../views';
import { plural as s, type Api, type Dialogs, type Notify, type Run } from './deps';
import type { Library } from './library.svelte';

export interface TextureActionsNeeds {
  notify: Notify;
  run: Run;
  readonly textures: readonly Texture[];
  readonly byId: { get(id: number): Texture | undefined };
  kits: Kit[];
  readonly view: View;
  readonly currentKit: Kit | undefined;
  readonly selectedTextures: readonly Texture[];
  patch: Library['patch'];
  edit(ids: readonly number[], change: (t: Texture) => Texture): void;
  removeTextures(ids: readonly number[]): void;
  refreshCollections(): Promise<void>;
  refreshKits(): Promise<void>;
  setSelection(next: Selection): void;
  press: unknown;
}

export class TextureActions {
  readonly #api: Api;
  readonly #dialogs: Dialogs;
  readonly #root: TextureActionsNeeds;

  constructor(api: Api, dialogs: Dialogs, root: TextureActionsNeeds) {
    this.#api = api;
    this.#dialogs = dialogs;
    this.#root = root;
  }

  async relink(id: number, path: string): Promise<boolean> {
    return !!(await this.#root.run(() => this.#api.relink(id, path)));
  }

  // "Locate…": the open dialog for one image file, then the texture points at the chosen file.
  async locate(id: number): Promise<void> {
    const name = this.#root.byId.get(id)?.fileName;
    const picked = await this.#root.run(() =>
      this.#dialogs.chooseImageFile(name ? `Locate ${name}` : 'Locate the file'),
    );
    if (picked?.value) await this.relink(id, picked.value);
  }

  async reanalyze(ids: readonly number[]): Promise<boolean> {
    return !!(await this.#root.run(() => this.#api.reanalyze(ids)));
  }

  async reanalyzeAll(): Promise<void> {
    const ids = this.#root.textures.map((t) => t.id);
    if (ids.length && (await this.reanalyze(ids))) this.#root.notify(`Re-analyzing ${ids.length} textures`);
  }

  async checkMissing(): Promise<void> {
    await this.#root.run(() => this.#api.checkMissing());
  }

  async openInPhotoshop(ids: readonly number[]): Promise<void> {
    if (ids.length) await this.#root.run(() => this.#api.openInPhotoshop(ids));
  }

  // S: stars every selected texture when any is unstarred, else unstars them all.
  starSelected(): void {
    const list = this.#root.selectedTextures;
    if (!list.length) return;
    void this.#root.patch(
      list.map((t) => t.id),
      { rating: list.some((t) => t.rating === 0) ? 1 : 0 },
    );
  }

  #removing = false;

  // Takes the shown selected textures out of the current collection or kit, or (after the
  // question) out of the library. The local lists change whatever the command's outcome; a
  // failure shows its error toast.
  async removeSelected(): Promise<void> {
    const root = this.#root;
    const ids = root.selectedTextures.map((t) => t.id);
    if (!ids.length || this.#removing) return;
    const view = root.view;
    if (view.kind === 'collection') {
      const cid = view.id;
      await root.run(() => this.#api.removeFromCollection(cid, ids));
      root.edit(ids, (t) =>
        t.collections.includes(cid) ? { ...t, collections: t.collections.filter((c) => c !== cid) } : t,
      );
      await root.refreshCollections();
      return;
    }
    if (view.kind === 'kit') {
      const kit = root.currentKit;
      if (!kit) return;
      const gone = new Set(ids);
      const next = kit.textureIds.filter((id) => !gone.has(id));
      root.kits = root.kits.map((k) => (k.id === kit.id ? { ...k, textureIds: next } : k));
      await root.run(() => this.#api.setKitTextures(kit.id, next));
      await root.refreshKits();
      return;
    }
    this.#removing = true;
    try {
      const n = ids.length;
      const question = `Remove ${n} texture${s(n)} from your library?\n\nYour image files are not deleted.`;
      if (!(await this.#dialogs.confirm('Remove from library', question))) return;
      await root.run(() => this.#api.removeTextures(ids));
      root.removeTextures(ids);
      root.press = null;
      root.setSelection({ selected: new Set(), anchor: null, focusId: null });
      await Promise.all([root.refreshCollections(), root.refreshKits()]);
    } finally {
      this.#removing = false;
    }
  }
}
