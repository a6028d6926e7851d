import type { Texture } from './types';

export const imageExtensions = [
  'jpg', 'jpeg', 'png', 'tif', 'tiff', 'webp', 'bmp', 'gif', 'exr', 'hdr', 'tga', 'psd', 'psb', 'heic', 'heif', 'avif',
];

// Merges a "textures-upserted" payload: known ids are replaced in place, new ones go in front
// in the reverse of their payload order.
export function mergeUpserted(current: Texture[], payload: Texture[]): Texture[] {
  if (!payload.length) return current;
  const index = new Map(current.map((t, i) => [t.id, i]));
  const next = current.slice();
  const added: Texture[] = [];
  for (const t of payload) {
    const at = index.get(t.id);
    if (at === undefined) added.push(t);
    else next[at] = t;
  }
  return [...added.reverse(), ...next];
}
