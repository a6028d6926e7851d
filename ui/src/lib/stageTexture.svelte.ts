// The focused texture's preview on the studio's stage. Every focus change starts a read; only
// the read begun last may show its bitmap, so fast browsing never ends on an older texture. A
// preview that cannot be read leaves the test image alone on the stage (never another
// texture's picture under this one's name) and is read again when the texture's record comes
// anew (an analysis wrote the preview again, often under the same path). The stage knows
// which texture its picture shows, so an export never saves one texture under another's name.
// Previews come at the detail the screen shows; one with less than a larger scale or stage
// needs is read again (the picture stays meanwhile).
import { hasDetailFor, type DecodedImage } from '../renderer/bitmap';
import type { Size } from '../renderer/sizing';
import { Latest } from './latest';

export interface StageTextureDeps {
  read: (path: string) => Promise<DecodedImage>;
  // Hands the bitmap (none: the test image alone) to the renderer and draws.
  show: (bitmap: DecodedImage | null, path: string | null) => void;
  // The preview being read, kept in the cache meanwhile (none when nothing is read).
  reading: (path: string | null) => void;
  // The box (device pixels) the texture covers on screen now.
  detail: () => Size;
  // Drops the decoded preview kept for `path`, so that the next read decodes it again.
  forget: (path: string) => void;
}

// What the stage needs of a texture.
export interface StageFocus {
  id: number;
  title: string;
  preview: string | null;
  analysisState: string;
}

export class StageTexture {
  // The focused texture's preview is on its way.
  loading = $state(false);
  // The focused texture's preview could not be read: the stage shows the test image alone.
  unreadable = $state(false);
  readonly #deps: StageTextureDeps;
  readonly #loads = new Latest();
  // The texture and preview path last followed.
  #followed: string | null = null;
  // The record came anew while its preview was being read: a read that fails starts again.
  #again = false;
  // The texture whose preview is drawn, or null; the path and image drawn.
  #shownId: number | null = null;
  #drawnPath: string | null = null;
  #drawnImage: DecodedImage | null = null;
  // Settles once the focused texture is drawn or its preview failed.
  #pending: { promise: Promise<void>; resolve: () => void } | null = null;

  constructor(deps: StageTextureDeps) {
    this.#deps = deps;
  }

  // The focused texture, or its record, changed: its preview is read when it is another
  // texture or another preview than the one followed, or when it is not drawn (it could not be
  // read, or is being read: then it is read again should that read fail).
  follow(t: StageFocus | undefined): void {
    const key = t ? `${t.id}\n${t.preview ?? ''}` : '';
    if (key !== this.#followed) {
      this.#followed = key;
      this.#again = false;
      void this.loadAtDetail(t);
    } else if (t?.preview && this.#shownId !== t.id) {
      if (this.loading) this.#again = true;
      else void this.loadAtDetail(t);
    }
  }

  // Reads and draws the preview of `t` (none: the test image alone). Yields the bitmap when
  // this read drew it, else null.
  async load(t: StageFocus | undefined): Promise<DecodedImage | null> {
    const n = this.#loads.start();
    const path = t?.preview ?? null;
    this.#deps.reading(path);
    this.unreadable = false;
    if (!t || !path) {
      this.loading = false;
      this.#show(null, null, null);
      this.#settle();
      return null;
    }
    this.loading = true;
    if (!this.#pending) {
      let resolve!: () => void;
      const promise = new Promise<void>((r) => (resolve = r));
      this.#pending = { promise, resolve };
    }
    let drawn = await this.#read(path);
    // A closed bitmap reads 0 × 0 and would not upload: its entry is read afresh once.
    if (drawn === 'closed' && this.#loads.isLatest(n)) {
      this.#deps.forget(path);
      drawn = await this.#read(path);
    }
    if (!this.#loads.isLatest(n)) return null;
    const bitmap = drawn === 'closed' ? null : drawn;
    if (!bitmap && this.#again) {
      this.#again = false;
      return this.load(t);
    }
    this.loading = false;
    this.unreadable = !bitmap;
    if (bitmap) this.#show(bitmap, path, t.id);
    else this.#show(null, null, null);
    this.#settle();
    return bitmap;
  }

  // The decoded preview at `path`; null when it cannot be read, 'closed' for a closed bitmap.
  async #read(path: string): Promise<DecodedImage | 'closed' | null> {
    try {
      const bitmap = await this.#deps.read(path);
      return bitmap.source.width > 0 ? bitmap : 'closed';
    } catch {
      return null;
    }
  }

  // Reads and draws the preview of `t` as `load` does, and reads it again when the one drawn
  // was read ahead (or kept) for a smaller scale or stage than now.
  async loadAtDetail(t: StageFocus | undefined): Promise<void> {
    const bitmap = await this.load(t);
    if (bitmap && !hasDetailFor(bitmap, this.#deps.detail())) this.#readAgain(t);
  }

  // The scale or the stage changed: a drawn preview with less detail than the screen now
  // needs is read again, unless a read is on its way.
  refine(t: StageFocus | undefined): void {
    const image = this.#drawnImage;
    if (image && !this.loading && !hasDetailFor(image, this.#deps.detail())) this.#readAgain(t);
  }

  // The path of the preview drawn, or null.
  get drawnPath(): string | null {
    return this.#drawnPath;
  }

  #readAgain(t: StageFocus | undefined): void {
    const path = this.#drawnPath;
    if (!path || path !== (t?.preview ?? null)) return;
    this.#deps.forget(path);
    void this.loadAtDetail(t);
  }

  // No read running now draws any more.
  cancel(): void {
    this.#loads.cancel();
    this.loading = false;
    this.#settle();
  }

  // Resolves once the focused texture is drawn, or its preview could not be read.
  untilDrawn(): Promise<void> {
    return this.#pending?.promise ?? Promise.resolve();
  }

  // Why the picture cannot be exported as `t`, or null when it shows `t`.
  refusal(t: StageFocus): string | null {
    if (this.#shownId === t.id) return null;
    if (t.preview) return `Can't export: the preview of "${t.title}" could not be read.`;
    if (t.analysisState === 'error') return `Can't export: the file of "${t.title}" can't be read.`;
    return `Can't export: "${t.title}" has no preview yet.`;
  }

  #show(bitmap: DecodedImage | null, path: string | null, id: number | null): void {
    this.#shownId = id;
    this.#drawnPath = path;
    this.#drawnImage = bitmap;
    this.#deps.show(bitmap, path);
  }

  #settle(): void {
    this.#pending?.resolve();
    this.#pending = null;
  }
}
