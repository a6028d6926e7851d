// Decoding cached image files (as read_cached returns them) into bitmaps for the renderer.

export interface DecodedImage {
  source: ImageBitmap;
  width: number;
  height: number;
}

// Decodes a whole image file with no premultiplied alpha, no colour-space conversion and the
// image's own orientation applied; rejects when the bytes cannot be decoded.
export async function decodeBitmap(bytes: ArrayBuffer | Uint8Array): Promise<DecodedImage> {
  const blob = new Blob([bytes as BlobPart]);
  const source = await createImageBitmap(blob, {
    premultiplyAlpha: 'none',
    colorSpaceConversion: 'none',
    imageOrientation: 'from-image',
  });
  return { source, width: source.width, height: source.height };
}
