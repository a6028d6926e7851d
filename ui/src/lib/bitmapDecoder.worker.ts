// The worker behind bitmapDecoder: decodes the bytes it is sent, or reads them from the URL it
// is sent, and hands back their RGBA pixels (a bitmap made here cannot be uploaded on the page's
// thread in WebKitGTK, and plain pixels upload far faster than a bitmap there); given a box, the
// pixels are scaled down to just cover it.
import { coverSize, decodeBitmap } from '../renderer/bitmap';
import type { Size } from '../renderer/sizing';

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<{ id: number; bytes?: ArrayBuffer; url?: string; box?: Size }>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

scope.onmessage = async (e) => {
  const { id, url, box } = e.data;
  if (typeof createImageBitmap !== 'function' || typeof OffscreenCanvas !== 'function')
    return scope.postMessage({ id, unsupported: true });
  let bytes = e.data.bytes;
  if (!bytes) {
    // A read that fails here is done again on the page's thread, which reports why.
    try {
      const res = await fetch(url!);
      if (!res.ok) return scope.postMessage({ id });
      bytes = await res.arrayBuffer();
    } catch {
      return scope.postMessage({ id });
    }
  }
  let image;
  try {
    image = await decodeBitmap(bytes);
  } catch (err) {
    return scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) });
  }
  const size = box ? coverSize(image, box) : image;
  const scaled = size.width < image.width || size.height < image.height;
  const ctx = new OffscreenCanvas(size.width, size.height).getContext('2d');
  if (!ctx) return scope.postMessage({ id, unsupported: true });
  if (scaled) {
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(image.source as ImageBitmap, 0, 0, size.width, size.height);
  } else {
    ctx.drawImage(image.source as ImageBitmap, 0, 0);
  }
  (image.source as ImageBitmap).close();
  const pixels = ctx.getImageData(0, 0, size.width, size.height);
  const whole = scaled ? { width: image.width, height: image.height } : undefined;
  scope.postMessage({ id, pixels, whole }, [pixels.data.buffer]);
};
