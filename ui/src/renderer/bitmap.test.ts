import { describe, expect, it } from 'vitest';
import { coverSize, hasDetailFor, type DecodedImage } from './bitmap';

describe('coverSize', () => {
  it.each([
    ['a square preview covers a wide canvas by its width', [2400, 2400], [782, 512], [782, 782]],
    ['a wide preview covers a tall box by its height', [2400, 1200], [300, 900], [1800, 900]],
    ['a tall preview covers a wide box by its width', [1200, 2400], [900, 300], [900, 1800]],
    ['an image smaller than the box keeps its size (never scaled up)', [400, 300], [800, 600], [400, 300]],
    ['an image exactly covering the box keeps its size', [800, 600], [800, 100], [800, 600]],
    ['sides are rounded and keep one pixel', [2400, 3], [10, 0], [10, 1]],
  ])('%s', (_, [w, h], [bw, bh], expected) => {
    const size = coverSize({ width: w, height: h }, { width: bw, height: bh });
    expect([size.width, size.height]).toEqual(expected);
  });
});

describe('hasDetailFor', () => {
  const image = (width: number, height: number, whole?: [number, number]): DecodedImage => ({
    source: {} as ImageData,
    width,
    height,
    ...(whole ? { whole: { url: 'asset://x', width: whole[0], height: whole[1] } } : {}),
  });
  it.each([
    ['a whole image has every detail', image(2400, 2400), [9000, 9000], true],
    ['a scaled-down image covering the box', image(782, 782, [2400, 2400]), [782, 512], true],
    ['a scaled-down image with room to spare', image(1173, 1173, [2400, 2400]), [782, 512], true],
    ['a pixel short (rounding) still counts', image(781, 781, [2400, 2400]), [782, 512], true],
    ['a larger scale asks for more', image(782, 782, [2400, 2400]), [1564, 1024], false],
    ['a box beyond the whole image asks for the whole image', image(2000, 1000, [2400, 1200]), [5000, 100], false],
  ])('%s', (_, img, [bw, bh], expected) => {
    expect(hasDetailFor(img, { width: bw, height: bh })).toBe(expected);
  });
});
