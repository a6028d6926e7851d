import { describe, expect, it } from 'vitest';
import { canvasSize, fitInside } from './sizing';

describe('canvasSize', () => {
  it.each([
    ['a wide base is scaled to the limit', 6000, 3000, 4096, 16384, [4096, 2048]],
    ['a tall base is scaled to the limit', 3000, 6000, 4096, 16384, [2048, 4096]],
    ['a base within the limit keeps its size', 1000, 800, 4096, 16384, [1000, 800]],
    ['a base exactly at the limit keeps its size', 4096, 10, 4096, 16384, [4096, 10]],
    ['a smaller GPU texture limit wins over the limit', 6000, 3000, 4096, 2048, [2048, 1024]],
    ['a larger GPU texture limit changes nothing', 1000, 800, 4096, 32768, [1000, 800]],
    ['sides are rounded', 4097, 3001, 4096, 16384, [4096, 3000]],
    ['a very thin base keeps one pixel', 16400, 2, 4096, 16384, [4096, 1]],
  ])('%s', (_, w, h, limit, max, expected) => {
    const size = canvasSize(w, h, limit, max);
    expect([size.width, size.height]).toEqual(expected);
  });
});

describe('fitInside', () => {
  it('leaves an image that fits alone and scales a larger one to the GPU limit', () => {
    expect(fitInside(16384, 100, 16384)).toEqual({ width: 16384, height: 100 });
    expect(fitInside(16400, 8, 16384)).toEqual({ width: 16384, height: 8 });
    expect(fitInside(20000, 30000, 16384)).toEqual({ width: 10923, height: 16384 });
  });
});
