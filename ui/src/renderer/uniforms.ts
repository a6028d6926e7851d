// The fragment shader's uniform values for one render.
import { blendModeIndex, type RenderParams } from './modes';
import type { Size } from './sizing';

export interface Uniforms {
  uBaseSize: [number, number];
  uTexSize: [number, number];
  uScale: number;
  uRot: number;
  uOff: [number, number];
  uFlip: [number, number];
  uOpacity: number;
  uMode: number;
  uInvert: boolean;
  uDesat: boolean;
  uTile: boolean;
  uHasTex: boolean;
  uSplit: number;
}

// `canvas` is the drawing-buffer size, `texture` the texture image's size or null without one.
export function uniformValues(params: RenderParams, split: number, canvas: Size, texture: Size | null): Uniforms {
  return {
    uBaseSize: [canvas.width, canvas.height],
    uTexSize: texture ? [texture.width, texture.height] : [1, 1],
    uScale: Math.max(0.01, params.scale),
    uRot: (params.rotate * Math.PI) / 180,
    uOff: [params.offsetX, params.offsetY],
    uFlip: [params.flipH ? -1 : 1, params.flipV ? -1 : 1],
    uOpacity: params.opacity,
    uMode: blendModeIndex.get(params.blend) ?? 0,
    uInvert: params.invert,
    uDesat: params.desaturate,
    uTile: params.tile,
    uHasTex: texture !== null,
    uSplit: split,
  };
}
