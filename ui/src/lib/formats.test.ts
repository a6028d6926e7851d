import { describe, expect, it } from 'vitest';
import {
  blendLabel,
  formatAddedDate,
  formatDimensions,
  formatFileSize,
  formatMegapixels,
  plural,
  resolutionClass,
  seamlessLabel,
  toneLabel,
} from './formats';

const size = (width: number | null, height: number | null) => ({ width, height });

describe('display formats', () => {
  it.each([
    [999_999, '1000 KB'],
    [1_000_000, '1.0 MB'],
    [1_250_000_000, '1.25 GB'],
    [499, '0 KB'],
  ])('formatFileSize(%d) is %s', (bytes, text) => expect(formatFileSize(bytes)).toBe(text));

  it.each([
    [3840, 2160, '4K'],
    [1279, 800, 'SD'],
    [1280, 720, 'HD'],
    [1080, 1920, '2K'],
    [7680, 10, '8K'],
    [null, 800, null],
    [0, 800, null],
  ])('resolutionClass(%s×%s) is %s', (w, h, cls) => expect(resolutionClass(size(w, h))).toBe(cls));

  it('writes dimensions and megapixels, or a dash when a side is unknown', () => {
    expect(formatDimensions(size(4000, 3000))).toBe('4000×3000');
    expect(formatMegapixels(size(4000, 3000))).toBe('12.0 MP');
    expect(formatDimensions(size(4000, null))).toBe('–');
    expect(formatMegapixels(size(0, 10))).toBe('–');
  });

  it('labels blends, tones and seamless scores', () => {
    expect([blendLabel('soft-light'), blendLabel(null), blendLabel('glow')]).toEqual([
      'Soft Light',
      'Normal',
      'Normal',
    ]);
    expect([toneLabel('mid'), toneLabel(null), toneLabel('odd')]).toEqual(['Mid gray', '–', '–']);
    expect([0.6, 0.59, 0.35, 0.2, null].map(seamlessLabel)).toEqual(['Yes', 'Almost', 'Almost', 'No', '–']);
  });

  it('plurals with s unless the count is 1', () => {
    expect([plural(0, 'texture'), plural(1, 'texture'), plural(2, 'texture')]).toEqual([
      '0 textures',
      '1 texture',
      '2 textures',
    ]);
  });
});

describe('formatAddedDate', () => {
  const now = new Date(2024, 5, 15, 10, 0, 0);
  const at = (d: Date) => d.getTime() / 1000;
  it.each([
    [new Date(2024, 5, 15, 1, 0), 'Today'],
    [new Date(2024, 5, 14, 23, 0), 'Yesterday'],
    [new Date(2024, 5, 13, 11, 0), 'Yesterday'],
    [new Date(2024, 5, 12, 9, 0), '3 days ago'],
    [new Date(2024, 5, 1), 'Jun 1'],
    [new Date(2023, 11, 24), 'Dec 24, 2023'],
  ])('%s reads %s', (when, text) => expect(formatAddedDate(at(when), now)).toBe(text));
});
