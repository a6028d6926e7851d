// Fitting an image's size inside a longest-side limit: the canvas size of a base, and the size
// an image is uploaded at when it exceeds the GPU's texture limit.

export interface Size {
  width: number;
  height: number;
}

// Scales w × h down (never up) so that its longer side is at most `limit`; each side stays at
// least one pixel so that a very thin image still gets a drawable canvas.
export function fitInside(width: number, height: number, limit: number): Size {
  const factor = Math.min(1, limit / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * factor)),
    height: Math.max(1, Math.round(height * factor)),
  };
}

// The canvas size for a base image: the studio's limit, never beyond what the GPU can hold.
export function canvasSize(width: number, height: number, limit: number, maxTextureSize: number): Size {
  return fitInside(width, height, Math.min(limit, maxTextureSize));
}
