// The focused texture's preview on the studio's stage. Every focus change starts a read; only
// the read begun last may show its bitmap, so fast browsing never ends on an older texture. A
// preview that cannot be read leaves the previous picture in place, and the stage knows which
// texture that picture shows, so an export never saves one texture under another's name.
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
}

export class StageTexture {
  // The focused texture's preview is on its way.
  loading = $state(false);
  readonly #deps: StageTextureDeps;
  readonly #loads = new Latest();
  // The texture whose preview is drawn, or null; the path and image drawn.
  #shownId: number | null = null;
  #drawnPath: string | null = null;
  #drawnImage: DecodedImage | null = null;
  // Settles once the focused texture is drawn or its preview failed.
  #pending: { promise: Promise<void>; resolve: () => void } | null = null;

  constructor(deps: StageTextureDeps) {
    this.#deps = deps;
  }

  // Reads and draws the preview of `t` (none: the test image alone). Yields the bitmap when
  // this read drew it, else null.
  async load(t: StageFocus | undefined): Promise<DecodedImage | null> {
    const n = this.#loads.start();
    const path = t?.preview ?? null;
    this.#deps.reading(path);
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
    let bitmap: DecodedImage | null;
    try {
      bitmap = await this.#deps.read(path);
    } catch {
      bitmap = null;
    }
    if (!this.#loads.isLatest(n)) return null;
    this.loading = false;
    // A closed bitmap reads 0 × 0 and would not upload: the old picture stays.
    const drawn = bitmap && bitmap.source.width > 0 ? bitmap : null;
    if (drawn) this.#show(drawn, path, t.id);
    this.#settle();
    return drawn;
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
    return t.preview
      ? `Can't export: the preview of "${t.title}" could not be read.`
      : `Can't export: "${t.title}" has no preview yet.`;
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
