import { describe, expect, it } from 'vitest';
import { readGridSize, readSettings, readTestHeight, readTestOpen } from './settings';

describe('stored settings', () => {
  it.each([
    [undefined, 180],
    ['', 180],
    ['0', 180],
    ['big', 180],
    ['250', 250],
    ['250px', 250],
    ['254', 250],
    ['5', 110],
    ['99999', 360],
    ['-200', 180],
  ])('gridSize %s gives %d', (text, size) => expect(readGridSize(text)).toBe(size));

  it.each([
    ['0.15', 0.52],
    ['0.85', 0.52],
    ['0.2', 0.2],
    ['0.16', 0.2],
    ['0.84', 0.8],
    ['0.613', 0.613],
    ['half', 0.52],
    ['', 0.52],
    [undefined, 0.52],
  ])('testHeight %s gives %d', (text, share) => expect(readTestHeight(text)).toBe(share));

  it('hides the test area only for "0"', () => {
    expect([readTestOpen('0'), readTestOpen('false'), readTestOpen(undefined), readTestOpen('1')]).toEqual([
      false,
      true,
      true,
      true,
    ]);
  });

  it('reads every key with its defaults', () => {
    expect(readSettings({})).toEqual({ theme: '', gridSize: 180, testOpen: true, testHeight: 0.52, testImage: '' });
    expect(
      readSettings({ theme: 'chalk', gridSize: '300', testOpen: '0', testHeight: '0.4', testImage: '/a.png' }),
    ).toEqual({
      theme: 'chalk',
      gridSize: 300,
      testOpen: false,
      testHeight: 0.4,
      testImage: '/a.png',
    });
  });
});
