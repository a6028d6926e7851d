// Decoding cached image files (as read_cached returns them) into images for the renderer.
import type { Size } from './sizing';

// A decoded image: a bitmap (premultiplied, see decodeBitmap) or plain RGBA pixels (not
// premultiplied; the upload premultiplies them), with its size after orientation.
export interface DecodedImage {
  source: ImageBitmap | ImageData;
  width: number;
  height: number;
  // Set when the file was decoded smaller than it is (for the screen): its URL and its own
  // size, for what needs every pixel (an export).
  whole?: { url: string; width: number; height: number };
}

// The size `image` is scaled down to (never up, its proportions kept) so that it just covers
// `box`; each side at least 1 pixel.
export function coverSize(image: Size, box: Size): Size {
  const factor = Math.min(1, Math.max(box.width / image.width, box.height / image.height));
  if (!(factor < 1)) return { width: image.width, height: image.height };
  return {
    width: Math.max(1, Math.round(image.width * factor)),
    height: Math.max(1, Math.round(image.height * factor)),
  };
}

// Whether `image` has the detail to cover `box` (a whole image always has; one scaled down
// needs to be within a pixel of the size that covers it).
export function hasDetailFor(image: DecodedImage, box: Size): boolean {
  if (!image.whole) return true;
  const need = coverSize(image.whole, box);
  return image.width >= need.width - 1 && image.height >= need.height - 1;
}

// Gives a decoded image's pixels up now; a bitmap is closed (closing twice is harmless), plain
// pixels are left to the garbage collector.
export function releaseImage(image: DecodedImage | null | undefined): void {
  const source = image?.source;
  if (source && 'close' in source) source.close();
}

// Decodes a whole image file with no colour-space conversion and the image's own orientation
// applied; rejects when the bytes cannot be decoded. Colours come premultiplied by their alpha:
// the GPU's linear filter must mix premultiplied colours, or the edge between an opaque and a
// transparent texel takes the transparent one's colour (black, as the web view decodes it) and
// draws a dark fringe; the shader divides by alpha after sampling. (WebGL ignores the unpack
// flags for bitmaps, so the premultiplication has to happen here.)
export async function decodeBitmap(bytes: ArrayBuffer | Uint8Array): Promise<DecodedImage> {
  const blob = new Blob([bytes as BlobPart]);
  const source = await createImageBitmap(blob, {
    premultiplyAlpha: 'premultiply',
    colorSpaceConversion: 'none',
    imageOrientation: 'from-image',
  });
  return { source, width: source.width, height: source.height };
}
