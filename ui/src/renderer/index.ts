// The compositor as one module: the studio imports it from here, and the build also emits it as
// its own file (assets/renderer.js) that the page can load by name.
export { decodeBitmap, type DecodedImage } from './bitmap';
export { blendModeIndex, blendModes, defaultParams, type BlendMode, type RenderParams, type TestParams } from './modes';
export { CompositeRenderer, defaultLimit, type RendererHooks } from './renderer';
export { canvasSize, fitInside, type Size } from './sizing';
