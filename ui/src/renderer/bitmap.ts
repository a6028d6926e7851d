// Decoding cached image files (as read_cached returns them) into images for the renderer.

// A decoded image: a bitmap (premultiplied, see decodeBitmap) or plain RGBA pixels (not
// premultiplied; the upload premultiplies them), with its size after orientation.
export interface DecodedImage {
  source: ImageBitmap | ImageData;
  width: number;
  height: number;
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
