import { describe, expect, it } from 'vitest';
import { defaultParams } from '../renderer/modes';
import {
  acrossCanvas,
  dataUrlPayload,
  exportFormat,
  exportName,
  grabsSplit,
  movedOffsets,
  nextBlend,
  percent,
  scaleFromSlider,
  shownSize,
  sliderFromScale,
  stepOpacity,
  testParams,
  wheelPixels,
  wheelScale,
} from './studio';

describe('testParams', () => {
  it('copies the ten fields and nothing else, tiling included', () => {
    const source = { ...defaultParams, blend: 'screen', offsetX: 0.25, tile: true, extra: 1 };
    const copy = testParams(source);
    expect(copy).toEqual({ ...defaultParams, blend: 'screen', offsetX: 0.25 });
    expect(Object.keys(copy)).toEqual([
      'blend',
      'opacity',
      'scale',
      'rotate',
      'offsetX',
      'offsetY',
      'invert',
      'desaturate',
      'flipH',
      'flipV',
    ]);
    expect(copy).not.toBe(source);
  });
});

describe('shownSize', () => {
  it.each([
    ['a wide image in a tall stage fits the width', [808, 608], [1600, 900], [800, 450]],
    ['a tall image in a wide stage fits the height', [1008, 408], [900, 1600], [225, 400]],
    ['sides are rounded down', [108, 108], [3, 2], [100, 66]],
    ['a small image grows to the stage', [208, 208], [10, 10], [200, 200]],
    ['a stage within its margin shows nothing', [6, 300], [100, 100], [0, 0]],
    ['an unmeasured stage shows nothing', [0, 0], [100, 100], [0, 0]],
    ['an image without size shows nothing', [500, 500], [0, 0], [0, 0]],
  ])('%s', (_, [sw, sh], [iw, ih], expected) => {
    const s = shownSize({ width: sw, height: sh }, { width: iw, height: ih });
    expect([s.width, s.height]).toEqual(expected);
  });
});

describe('placement gestures', () => {
  it('moves by the pointer movement as fractions of the shown size', () => {
    expect(movedOffsets({ offsetX: 0.125, offsetY: -0.25 }, 50, -25, { width: 400, height: 200 })).toEqual({
      offsetX: 0.25,
      offsetY: -0.375,
    });
  });

  it('moves nothing along a side without size (no infinite offsets)', () => {
    const moved = movedOffsets({ offsetX: 0.125, offsetY: 0.25 }, 30, 50, { width: 0, height: 100 });
    expect(moved).toEqual({ offsetX: 0.125, offsetY: 0.75 });
    expect(Number.isFinite(movedOffsets({ offsetX: 0, offsetY: 0 }, 1, 1, { width: 0, height: 0 }).offsetX)).toBe(true);
  });

  it.each([
    ['the middle', 350, 100, 500, 0.5],
    ['left of the canvas', 50, 100, 500, 0],
    ['right of the canvas', 900, 100, 500, 1],
    ['a canvas without width', 120, 100, 0, 0],
  ])('places the pointer across the canvas: %s', (_, x, left, width, expected) => {
    expect(acrossCanvas(x, left, width)).toBe(expected);
  });

  it.each([
    [0.5, 0.5, true],
    [0.53, 0.5, true],
    [0.47, 0.5, true],
    [0.531, 0.5, false],
    [0.2, 0.5, false],
    [0.02, 0, true],
  ])('a press at %s with the divider at %s takes the divider: %s', (at, split, expected) => {
    expect(grabsSplit(at, split)).toBe(expected);
  });
});

describe('controls', () => {
  it.each([
    [0.95, 1, 1],
    [0.05, -1, 0],
    [0.5, 1, 0.6],
    [0.5, -1, 0.4],
    [0.33, 1, 0.4],
    [0.33, -1, 0.2],
    [1, 1, 1],
    [0, -1, 0],
  ] as const)('opacity %s stepped by %s gives %s', (opacity, dir, expected) => {
    expect(stepOpacity(opacity, dir)).toBe(expected);
  });

  it.each([
    [0, 1, 100],
    [-3, 0.125, 13],
    [2, 4, 400],
    [-1, 0.5, 50],
  ])('the scale slider at %s means scale %s (%s beside it)', (slider, scale, shown) => {
    expect(scaleFromSlider(slider)).toBe(scale);
    expect(percent(scaleFromSlider(slider))).toBe(shown);
    expect(sliderFromScale(scale)).toBe(slider);
  });

  it('keeps the slider within its ends for scales the wheel reaches', () => {
    expect([sliderFromScale(0.05), sliderFromScale(8), sliderFromScale(0)]).toEqual([-3, 2, -3]);
  });
});

describe('the wheel', () => {
  it.each([
    ['a notch in WebKitGTK (pixels, 93 with a legacy 120)', { deltaY: 93, deltaMode: 0, wheelDeltaY: -120 }, 100],
    ['a notch up', { deltaY: -93, deltaMode: 0, wheelDeltaY: 120 }, -100],
    ['pixels without a legacy delta', { deltaY: 40, deltaMode: 0 }, 40],
    ['three lines', { deltaY: 3, deltaMode: 1 }, 100],
    ['one page', { deltaY: 1, deltaMode: 2 }, 100],
    ['half a notch of a touchpad', { deltaY: 46, deltaMode: 0, wheelDeltaY: -60 }, 50],
  ])('%s', (_, e, expected) => {
    expect(wheelPixels(e)).toBeCloseTo(expected, 9);
  });

  it('multiplies the scale by about 0.861 for a notch down', () => {
    expect(wheelScale(1, 100)).toBeCloseTo(0.8607, 4);
    expect(wheelScale(wheelScale(1, 100), -100)).toBeCloseTo(1, 12);
  });

  it('reaches 0.05 and 8, beyond the slider, and stops there', () => {
    let s = 1;
    for (let i = 0; i < 40; i++) s = wheelScale(s, 100);
    expect(s).toBe(0.05);
    for (let i = 0; i < 60; i++) s = wheelScale(s, -100);
    expect(s).toBe(8);
  });
});

describe('nextBlend', () => {
  it.each([
    ['exclusion', 1, 'normal'],
    ['normal', -1, 'exclusion'],
    ['overlay', 1, 'soft-light'],
    ['overlay', -1, 'linear-dodge'],
    ['vivid-light', 1, 'normal'],
    ['vivid-light', -1, 'difference'],
  ] as const)('%s by %s gives %s', (current, step, expected) => {
    expect(nextBlend(current, step)).toBe(expected);
  });
});

describe('exporting', () => {
  it.each([
    ['Beach', 'Dust 01', 'Beach + Dust 01.jpg'],
    ['Beach.jpeg', 'Dust 01', 'Beach + Dust 01.jpg'],
    ['my.photo', 'Dust 01', 'my + Dust 01.jpg'],
    ['.hidden', 'Grain', '.hidden + Grain.jpg'],
    ['Image', 'AC/DC grain', 'Image + AC-DC grain.jpg'],
  ])('%s with %s suggests %s', (image, title, expected) => {
    expect(exportName(image, title)).toBe(expected);
  });

  it.each([
    ['/p/out.png', 'image/png'],
    ['/p/out.PNG', 'image/png'],
    ['/p/out.jpg', 'image/jpeg'],
    ['/p/out', 'image/jpeg'],
    ['/p/png', 'image/jpeg'],
    ['/p/out.png.jpg', 'image/jpeg'],
  ])('%s is written as %s', (path, type) => {
    const format = exportFormat(path);
    expect(format.type).toBe(type);
    if (format.type === 'image/jpeg') expect(format.quality).toBe(0.95);
  });

  it('sends the text after the first comma of a data URL', () => {
    expect(dataUrlPayload('data:image/png;base64,iVBO,Rw==')).toBe('iVBO,Rw==');
    expect(dataUrlPayload('data:,')).toBe('');
  });
});
