// The test studio: the test image, the placement and blend of the focused texture over it,
// the previews decoded for it, and its two ways out (Photoshop and an exported image).
import { BitmapCache } from '../bitmapCache';
import { Latest } from '../latest';
import { LoadQueue } from '../loadQueue';
import type { SelectMode } from '../selection';
import { nextBlend, testParams } from '../studio';
import type { PreparedTestImage, Texture } from '../types';
import { releaseImage, type DecodedImage } from '../../renderer/bitmap';
import { defaultParams, type TestParams } from '../../renderer/modes';
import type { Size } from '../../renderer/sizing';
import type { Api, Dialogs, Notify, Run, StoreDeps } from './deps';
import { errorText } from './toasts.svelte';

// Decoded previews kept: 24 at most, and no more bytes than about eleven 2400-pixel squares.
const BITMAP_CACHE = { entries: 24, bytes: 256 * 2 ** 20 };
// Preview reads at once.
const PREVIEW_LOADS = 2;
const RENDER_FILTERS = [
  { name: 'JPEG', extensions: ['jpg'] },
  { name: 'PNG', extensions: ['png'] },
];

export interface StudioNeeds {
  notify: Notify;
  run: Run;
  saveSetting(key: string, value: string): void;
  readonly textures: readonly Texture[];
  readonly visible: readonly Texture[];
  readonly focused: Texture | undefined;
  readonly focusId: number | null;
  readonly selectedTextures: readonly Texture[];
  select(id: number, mode?: SelectMode): void;
}

// How previews are read: the bridge, the decoder, and optionally a way off the page's thread.
export type StudioDeps = Pick<StoreDeps, 'api' | 'dialogs' | 'decodeBitmap' | 'loadCached'> & {
  reveal: (path: string) => void;
};

export class Studio {
  readonly #api: Api;
  readonly #dialogs: Dialogs;
  readonly #deps: StudioDeps;
  readonly #root: StudioNeeds;

  constructor(deps: StudioDeps, root: StudioNeeds) {
    this.#api = deps.api;
    this.#dialogs = deps.dialogs;
    this.#deps = deps;
    this.#root = root;
  }

  testImage = $state.raw<PreparedTestImage | null>(null);
  testBase = $state.raw<DecodedImage | null>(null);
  testLoading = $state(false);
  params = $state<TestParams>({ ...defaultParams });
  autoBlend = $state(true);
  tile = $state(false);
  testOpen = $state(true);
  sending = $state(false);
  // Decoded previews by cached path (not observed); the studio pins those it uses.
  readonly bitmaps = new BitmapCache<DecodedImage>(BITMAP_CACHE, releaseImage);
  readonly #previewLoads = new LoadQueue(PREVIEW_LOADS);
  #focusGeneration = 0;
  readonly #testImageRequests = new Latest();
  // The test area is shown while open and the library holds a texture.
  readonly testShown = $derived.by(() => this.testOpen && this.#root.textures.length > 0);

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

  // The box (device pixels) the stage shows texture previews at, or null for whole images.
  #previewBox: Size | null = null;

  // Texture previews read from now on are decoded to cover `box` (none: whole); the stage sets
  // it while it shows textures.
  setPreviewBox(box: Size | null): void {
    this.#previewBox = box;
  }

  // A cached image file, read and decoded. A test image is read whole (its read runs while
  // the test image is loading), as the canvas and an export are sized from it.
  #readImage(path: string): Promise<DecodedImage> {
    const here = async () => this.#deps.decodeBitmap(await this.#api.readCached(path));
    const box = this.testLoading ? null : this.#previewBox;
    return this.#deps.loadCached ? this.#deps.loadCached(path, here, box) : here();
  }

  // Prepares a file as the test image and decodes its preview. Only the request made last
  // applies its outcome (a start-up restore, a drop and a dialog may overlap); a failure keeps
  // the current image and, when restoring, quietly forgets the stored path.
  async setTestImage(path: string, restoring = false): Promise<void> {
    const root = this.#root;
    const request = this.#testImageRequests.start();
    this.testLoading = true;
    try {
      const prepared = await this.#api.prepareTestImage(path);
      const base = await this.#readImage(prepared.preview);
      if (!this.#testImageRequests.isLatest(request)) return releaseImage(base);
      releaseImage(this.testBase);
      this.testImage = prepared;
      this.testBase = base;
      root.saveSetting('testImage', path);
      if (!restoring) root.notify(`Testing on ${prepared.name}`);
    } catch (e) {
      if (!this.#testImageRequests.isLatest(request)) return;
      if (restoring) root.saveSetting('testImage', '');
      else root.notify(errorText(e), 'error');
    } finally {
      if (this.#testImageRequests.isLatest(request)) this.testLoading = false;
    }
  }

  // The dialog for one image file; the chosen file becomes the test image.
  async chooseTestImage(): Promise<void> {
    const chosen = await this.#root.run(() => this.#dialogs.chooseImageFile('Choose an image to test on'));
    if (chosen?.value) await this.setTestImage(chosen.value);
  }

  // Removes the test image; a preparation still running is given up.
  clearTestImage(): void {
    this.#testImageRequests.cancel();
    this.testLoading = false;
    releaseImage(this.testBase);
    this.testBase = null;
    this.testImage = null;
    this.#root.saveSetting('testImage', '');
  }

  // Follows the focused texture's blend while automatic, and while a test image is loaded reads
  // the focused texture's preview and then, once it is in and while the focus stays, reads
  // ahead its neighbours' (n + 1, n − 1, n + 2), so that the focused one has the machine to
  // itself; reads still waiting for an earlier focus are dropped.
  onFocusChange(): void {
    const f = this.#root.focused;
    if (f && this.autoBlend) this.params.blend = f.blend ?? 'overlay';
    if (!this.testBase) return;
    const generation = ++this.#focusGeneration;
    const shown = this.#root.visible;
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
    this.params.blend = this.#root.focused?.blend ?? 'overlay';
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
    this.#root.saveSetting('testOpen', open ? '1' : '0');
  }

  openStudio(): void {
    this.setTestOpen(true);
    if (this.#root.focusId !== null) return;
    const first = this.#root.selectedTextures[0] ?? this.#root.visible[0];
    if (first) this.#root.select(first.id);
  }

  toggleTest(): void {
    if (this.testShown) this.setTestOpen(false);
    else this.openStudio();
  }

  // Sends the focused texture with the placement (never the tiling) to Photoshop; one send at
  // a time.
  async sendToPhotoshop(): Promise<void> {
    const root = this.#root;
    const t = root.focused;
    const image = this.testImage;
    if (!t || !image || this.sending) return;
    this.sending = true;
    root.notify('Sending to Photoshop…');
    const done = await root.run(() => this.#api.sendToPhotoshop(image.original, t.id, testParams(this.params)));
    this.sending = false;
    if (done) root.notify(`Sent ${t.title} to Photoshop`);
  }

  // The save dialog for an exported composite; null when cancelled.
  async chooseRenderPath(name: string): Promise<string | null> {
    const chosen = await this.#root.run(() => this.#dialogs.chooseSavePath('Export image', name, RENDER_FILTERS));
    return chosen?.value ?? null;
  }

  // Writes an exported composite and shows it in its folder.
  async saveRender(dest: string, dataB64: string): Promise<boolean> {
    const done = await this.#root.run(() => this.#api.saveRender(dest, dataB64));
    if (!done) return false;
    this.#root.notify('Saved');
    this.#deps.reveal(dest);
    return true;
  }
}
