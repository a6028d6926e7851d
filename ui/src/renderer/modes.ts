// The fourteen blend modes in the order of the compositing shader's mode numbers, and the
// studio's placement parameters with their defaults.

export interface BlendMode {
  id: string;
  label: string;
}

export const blendModes: readonly BlendMode[] = [
  { id: 'normal', label: 'Normal' },
  { id: 'darken', label: 'Darken' },
  { id: 'multiply', label: 'Multiply' },
  { id: 'color-burn', label: 'Color Burn' },
  { id: 'linear-burn', label: 'Linear Burn' },
  { id: 'lighten', label: 'Lighten' },
  { id: 'screen', label: 'Screen' },
  { id: 'color-dodge', label: 'Color Dodge' },
  { id: 'linear-dodge', label: 'Linear Dodge (Add)' },
  { id: 'overlay', label: 'Overlay' },
  { id: 'soft-light', label: 'Soft Light' },
  { id: 'hard-light', label: 'Hard Light' },
  { id: 'difference', label: 'Difference' },
  { id: 'exclusion', label: 'Exclusion' },
];

// Blend id to shader mode number.
export const blendModeIndex: ReadonlyMap<string, number> = new Map(blendModes.map((m, i) => [m.id, i]));

// The placement parameters that also travel to Photoshop.
export interface TestParams {
  blend: string;
  opacity: number;
  scale: number;
  rotate: number;
  offsetX: number;
  offsetY: number;
  invert: boolean;
  desaturate: boolean;
  flipH: boolean;
  flipV: boolean;
}

// What the renderer draws: the placement parameters plus tiling, which stays in the studio.
export interface RenderParams extends TestParams {
  tile: boolean;
}

export const defaultParams: Readonly<TestParams> = Object.freeze({
  blend: 'overlay',
  opacity: 1,
  scale: 1,
  rotate: 0,
  offsetX: 0,
  offsetY: 0,
  invert: false,
  desaturate: false,
  flipH: false,
  flipV: false,
});
