// The interface's one store, a root of small slices: the library as the native side last
// reported it, the user's view and search, the selection, commands on textures, collections
// and kits, imports, drags, the test studio, toasts and settings. Components read it and call
// its actions; only the store calls the bridge.
//
// Each slice lives in store/ with its tests beside it, and is given what it needs from the
// others through a narrow interface of its own, which the root answers. The root also offers
// every slice's members under their own names (`store.visible`, `store.select(…)`), so a
// component need not know which slice holds what.
import { assetUrl, revealInFolder } from './assets';
import { decodeBitmapOffThread, loadOffThread } from './bitmapDecoder';
import * as bridge from './bridge';
import * as dialogs from './dialogs';
import { applyTheme } from './theme';
import type { StoreDeps } from './store/deps';
import { Drags } from './store/drag.svelte';
import { expose } from './store/expose';
import { ImportState } from './store/import.svelte';
import { KitActions } from './store/kits.svelte';
import { Library } from './store/library.svelte';
import { SelectionState } from './store/selection.svelte';
import { SettingsState } from './store/settings.svelte';
import { Studio } from './store/studio.svelte';
import { StudioView } from './store/studioView.svelte';
import { TextureActions } from './store/textures.svelte';
import { Toasts } from './store/toasts.svelte';
import { ViewState } from './store/view.svelte';

export type { Done, StoreDeps } from './store/deps';
export type { TileDrag } from './store/drag.svelte';
export { errorText, type Toast } from './store/toasts.svelte';

const nativeDeps: StoreDeps = {
  api: bridge,
  dialogs,
  applyTheme: (id) => applyTheme(id),
  decodeBitmap: decodeBitmapOffThread,
  loadCached: (path, here, box) => loadOffThread(assetUrl(path), here, box),
};

// The members of every slice, offered by the root under the same names. The interface merges
// with the class on purpose: expose() puts those members on each instance at construction.
/* eslint-disable @typescript-eslint/no-unsafe-declaration-merging */
export interface Store
  extends
    Toasts,
    SettingsState,
    Library,
    ViewState,
    SelectionState,
    TextureActions,
    KitActions,
    ImportState,
    Drags,
    Studio,
    StudioView {}

export class Store {
  /* eslint-enable @typescript-eslint/no-unsafe-declaration-merging */
  readonly toasts: Toasts;
  readonly prefs: SettingsState;
  readonly library: Library;
  readonly views: ViewState;
  readonly selection: SelectionState;
  readonly textureActions: TextureActions;
  readonly kitActions: KitActions;
  readonly imports: ImportState;
  readonly drags: Drags;
  readonly studio: Studio;
  readonly studioView: StudioView;

  constructor(deps: StoreDeps = nativeDeps) {
    const { api, dialogs } = deps;
    const reveal = deps.reveal ?? revealInFolder;
    this.toasts = new Toasts();
    this.prefs = new SettingsState(api, deps.applyTheme, this);
    this.library = new Library(api, dialogs, this);
    this.views = new ViewState(this);
    this.selection = new SelectionState(this);
    this.textureActions = new TextureActions(api, dialogs, this);
    this.kitActions = new KitActions(api, dialogs, reveal, this);
    this.imports = new ImportState(api, dialogs, this);
    this.drags = new Drags(this);
    this.studio = new Studio({ ...deps, reveal }, this);
    this.studioView = new StudioView(this);
    for (const slice of [
      this.toasts,
      this.prefs,
      this.library,
      this.views,
      this.selection,
      this.textureActions,
      this.kitActions,
      this.imports,
      this.drags,
      this.studio,
      this.studioView,
    ])
      expose(this, slice);
  }

  // The stored state of the test area, applied at start-up without storing it again.
  restoreTestOpen(open: boolean): void {
    this.studio.testOpen = open;
  }
}

export const store = new Store();
