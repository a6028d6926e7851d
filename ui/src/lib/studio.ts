// The test studio's arithmetic: the parameters that travel to Photoshop, the canvas's size on
// screen, the pointer's placement gestures, the controls' mappings, the wheel, the blend cycle
// and the name and format of an exported image.
import { blendModeIndex, blendModes, type TestParams } from '../renderer/modes';
import type { Size } from '../renderer/sizing';

// The split while the before key is held: the base everywhere.
export const BEFORE_SPLIT = 1.01;
// A press this close to the divider (as a fraction of the canvas width) moves it.
export const SPLIT_GRAB = 0.03;
// The canvas keeps this many pixels free in each direction of the stage.
export const STAGE_MARGIN = 8;
export const SCALE = { min: 0.05, max: 8 } as const;
export const SCALE_SLIDER = { min: -3, max: 2, step: 0.01 } as const;
// scale × e^(−rate × deltaY); one wheel notch counts as a deltaY of `notch`.
export const WHEEL = { rate: 0.0015, notch: 100 } as const;

// A plain copy of the ten placement fields, whatever else the object carries (tiling never
// leaves the studio).
export function testParams(p: TestParams): TestParams {
  return {
    blend: p.blend,
    opacity: p.opacity,
    scale: p.scale,
    rotate: p.rotate,
    offsetX: p.offsetX,
    offsetY: p.offsetY,
    invert: p.invert,
    desaturate: p.desaturate,
    flipH: p.flipH,
    flipV: p.flipV,
  };
}

// The canvas's size on screen: the largest size of the image's aspect that fits the stage
// less its margin; nothing for an empty stage or image.
export function shownSize(stage: Size, image: Size): Size {
  const space = { width: Math.max(0, stage.width - STAGE_MARGIN), height: Math.max(0, stage.height - STAGE_MARGIN) };
  if (!(image.width > 0 && image.height > 0)) return { width: 0, height: 0 };
  const f = Math.min(space.width / image.width, space.height / image.height);
  return { width: Math.floor(image.width * f), height: Math.floor(image.height * f) };
}

export interface Offsets {
  offsetX: number;
  offsetY: number;
}

// The offsets after moving the pointer by (dx, dy) screen pixels from where a move began: the
// movement as fractions of the canvas's shown size. A canvas without size moves nothing.
export function movedOffsets(start: Offsets, dx: number, dy: number, shown: Size): Offsets {
  return {
    offsetX: shown.width > 0 ? start.offsetX + dx / shown.width : start.offsetX,
    offsetY: shown.height > 0 ? start.offsetY + dy / shown.height : start.offsetY,
  };
}

// The pointer's place across the canvas as a fraction of its width, within 0 … 1.
export function acrossCanvas(x: number, left: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(1, Math.max(0, (x - left) / width));
}

// Whether a press at `fraction` across the canvas takes the divider at `split`.
export function grabsSplit(fraction: number, split: number): boolean {
  return Math.abs(fraction - split) <= SPLIT_GRAB + 1e-9;
}

// "[" (−1) and "]" (+1): a tenth less or more, rounded to one decimal, within 0 … 1.
export function stepOpacity(opacity: number, dir: 1 | -1): number {
  const next = Math.round((opacity + dir * 0.1) * 10) / 10;
  return Math.min(1, Math.max(0, next));
}

// A value of 0 … 1 (or a scale) as the whole percentage shown beside its slider.
export const percent = (v: number): number => Math.round(v * 100);

// The scale slider shows log2 of the scale.
export const scaleFromSlider = (v: number): number => 2 ** v;
export const sliderFromScale = (scale: number): number =>
  Math.min(SCALE_SLIDER.max, Math.max(SCALE_SLIDER.min, Math.log2(Math.max(scale, Number.MIN_VALUE))));

export interface WheelDelta {
  deltaY: number;
  deltaMode: number;
  // The web view's legacy delta, 120 to a notch (negative downwards), when it gives one.
  wheelDeltaY?: number;
}

// A wheel event's vertical movement in pixels with one notch as `WHEEL.notch`, whatever the
// mode: lines count three to a notch, pages one, and pixels follow the web view's notch of 120
// (WebKitGTK gives a deltaY of 93 for it).
export function wheelPixels(e: WheelDelta): number {
  if (e.deltaMode === 1) return (e.deltaY * WHEEL.notch) / 3;
  if (e.deltaMode === 2) return e.deltaY * WHEEL.notch;
  if (typeof e.wheelDeltaY === 'number' && e.wheelDeltaY !== 0 && Number.isFinite(e.wheelDeltaY))
    return (-e.wheelDeltaY * WHEEL.notch) / 120;
  return e.deltaY;
}

// The scale after a wheel movement, within 0.05 … 8.
export function wheelScale(scale: number, pixels: number): number {
  const next = scale * Math.exp(-WHEEL.rate * pixels);
  return Math.min(SCALE.max, Math.max(SCALE.min, next));
}

// The blend after (+1) or before (−1) `current` in the table, wrapping around; an unknown
// blend counts as standing before the first.
export function nextBlend(current: string, step: 1 | -1): string {
  const n = blendModes.length;
  const i = blendModeIndex.get(current) ?? -1;
  return blendModes[(((i + step) % n) + n) % n].id;
}

// The save dialog's suggestion: "{image} + {title}.jpg", the image's name without its last
// extension; a slash would make a folder of part of the name, so it becomes a dash.
export function exportName(imageName: string, title: string): string {
  const dot = imageName.lastIndexOf('.');
  const image = dot > 0 ? imageName.slice(0, dot) : imageName;
  return `${image} + ${title}.jpg`.replace(/[/\0]/g, '-');
}

export type ImageFormat = { type: 'image/png' } | { type: 'image/jpeg'; quality: number };

// PNG when the chosen path ends in ".png" in any letter case, else JPEG at quality 0.95.
export function exportFormat(path: string): ImageFormat {
  return /\.png$/i.test(path) ? { type: 'image/png' } : { type: 'image/jpeg', quality: 0.95 };
}

// The base64 text of a data URL: everything after its first comma.
export function dataUrlPayload(url: string): string {
  const comma = url.indexOf(',');
  return comma < 0 ? '' : url.slice(comma + 1);
}
