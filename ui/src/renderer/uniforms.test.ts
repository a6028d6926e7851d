import { describe, expect, it } from 'vitest';
import { defaultParams, type RenderParams } from './modes';
import { uniformValues } from './uniforms';

const canvas = { width: 800, height: 400 };
const params = (p: Partial<RenderParams> = {}): RenderParams => ({ ...defaultParams, tile: false, ...p });

describe('uniformValues', () => {
  it('gives the defaults with a texture', () => {
    expect(uniformValues(params(), 0, canvas, { width: 300, height: 200 })).toEqual({
      uBaseSize: [800, 400],
      uTexSize: [300, 200],
      uScale: 1,
      uRot: 0,
      uOff: [0, 0],
      uFlip: [1, 1],
      uOpacity: 1,
      uMode: 9,
      uInvert: false,
      uDesat: false,
      uTile: false,
      uHasTex: true,
      uSplit: 0,
    });
  });

  it('gives a unit texture size and no texture without one', () => {
    const u = uniformValues(params(), 0.25, canvas, null);
    expect([u.uTexSize, u.uHasTex, u.uSplit]).toEqual([[1, 1], false, 0.25]);
  });

  it.each<[string, Partial<RenderParams>, Partial<ReturnType<typeof uniformValues>>]>([
    ['an unknown blend draws as normal', { blend: 'vivid-light' }, { uMode: 0 }],
    ['a tiny scale is raised to 0.01', { scale: 0.001 }, { uScale: 0.01 }],
    ['a negative scale is raised to 0.01', { scale: -2 }, { uScale: 0.01 }],
    ['a scale above 0.01 is kept', { scale: 2.5 }, { uScale: 2.5 }],
    ['degrees become radians', { rotate: -90 }, { uRot: -Math.PI / 2 }],
    ['offsets as given', { offsetX: 0.5, offsetY: -0.5 }, { uOff: [0.5, -0.5] }],
    ['a horizontal flip mirrors x', { flipH: true }, { uFlip: [-1, 1] }],
    ['a vertical flip mirrors y', { flipV: true }, { uFlip: [1, -1] }],
    [
      'the flags as given',
      { invert: true, desaturate: true, tile: true, opacity: 0.3 },
      { uInvert: true, uDesat: true, uTile: true, uOpacity: 0.3 },
    ],
  ])('%s', (_, p, expected) => {
    expect(uniformValues(params(p), 0, canvas, { width: 1, height: 1 })).toMatchObject(expected);
  });

  it('maps each of the fourteen ids to its position', () => {
    const ids = [
      'normal',
      'darken',
      'multiply',
      'color-burn',
      'linear-burn',
      'lighten',
      'screen',
      'color-dodge',
      'linear-dodge',
      'overlay',
      'soft-light',
      'hard-light',
      'difference',
      'exclusion',
    ];
    expect(ids.map((blend) => uniformValues(params({ blend }), 0, canvas, null).uMode)).toEqual(ids.map((_, i) => i));
  });
});
