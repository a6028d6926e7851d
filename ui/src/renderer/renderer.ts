// The test studio's compositor: the base and the texture live as two GPU textures on one WebGL 2
// canvas, and one fragment-shader pass blends them for every pixel. Images are uploaded once per
// change; parameters are plain uniforms, so every redraw is one small draw call.
import type { DecodedImage } from './bitmap';
import type { RenderParams } from './modes';
import { fragmentShader, vertexShader } from './shaders';
import { canvasSize, fitInside, type Size } from './sizing';
import { uniformValues } from './uniforms';

const uniformNames = [
  'uBase',
  'uTex',
  'uBaseSize',
  'uTexSize',
  'uScale',
  'uRot',
  'uOff',
  'uFlip',
  'uOpacity',
  'uMode',
  'uInvert',
  'uDesat',
  'uTile',
  'uHasTex',
  'uSplit',
] as const;

type UniformName = (typeof uniformNames)[number];

// The canvas limit the studio uses for its base.
export const defaultLimit = 4096;

export interface RendererHooks {
  // The drawing context was lost (the GPU was reset or the page gave it up). The renderer draws
  // nothing from then on; it still records what setBase and setTexture are given.
  onContextLost?: () => void;
  // The lost context is usable again: construct a new renderer on the same canvas and give it
  // the old one's `base` (with its `limit`) and `tex` again, then render.
  onContextRestored?: () => void;
}

export class CompositeRenderer {
  readonly canvas: HTMLCanvasElement;
  readonly gl: WebGL2RenderingContext;
  readonly prog: WebGLProgram;
  readonly baseTex: WebGLTexture;
  readonly texTex: WebGLTexture;
  readonly loc: Record<UniformName, WebGLUniformLocation | null>;
  // The largest texture (and so the largest canvas side) this context supports.
  readonly maxTextureSize: number;
  base: DecodedImage | null = null;
  tex: DecodedImage | null = null;
  // The size limit the current base was given with.
  limit = defaultLimit;
  private lost = false;
  private destroyed = false;
  private readonly hooks: RendererHooks;
  private readonly handleLost = (e: Event) => {
    if (this.destroyed || this.lost) return;
    e.preventDefault(); // lets the page restore the context
    this.lost = true;
    this.hooks.onContextLost?.();
  };
  private readonly handleRestored = () => {
    if (!this.destroyed) this.hooks.onContextRestored?.();
  };

  constructor(canvas: HTMLCanvasElement, hooks: RendererHooks = {}) {
    const gl = canvas.getContext('webgl2', {
      preserveDrawingBuffer: true,
      premultipliedAlpha: false,
      antialias: false,
    });
    if (!gl) throw new Error("WebGL2 isn't available");
    if (gl.isContextLost()) throw new Error('The WebGL2 context is lost');
    this.canvas = canvas;
    this.gl = gl;
    this.hooks = hooks;
    this.maxTextureSize = gl.getParameter(gl.MAX_TEXTURE_SIZE) as number;

    this.prog = link(gl, compile(gl, gl.VERTEX_SHADER, vertexShader), compile(gl, gl.FRAGMENT_SHADER, fragmentShader));
    gl.useProgram(this.prog);

    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const aPos = gl.getAttribLocation(this.prog, 'aPos');
    gl.enableVertexAttribArray(aPos);
    gl.vertexAttribPointer(aPos, 2, gl.FLOAT, false, 0, 0);

    this.loc = Object.fromEntries(uniformNames.map((n) => [n, gl.getUniformLocation(this.prog, n)])) as Record<
      UniformName,
      WebGLUniformLocation | null
    >;
    this.baseTex = makeTex(gl);
    this.texTex = makeTex(gl);
    gl.uniform1i(this.loc.uBase, 0);
    gl.uniform1i(this.loc.uTex, 1);

    canvas.addEventListener('webglcontextlost', this.handleLost);
    canvas.addEventListener('webglcontextrestored', this.handleRestored);
  }

  // Whether the drawing context was lost under this renderer (see RendererHooks).
  get contextLost(): boolean {
    return this.lost;
  }

  // Makes `image` the base and sizes the canvas to it, scaled down to `limit` (and to the GPU's
  // texture limit) on its longer side. Null forgets the base; the canvas keeps its picture.
  setBase(image: DecodedImage | null, limit = defaultLimit): void {
    this.base = image;
    this.setLimit(limit);
    if (image && !this.destroyed && !this.lost) this.upload(this.baseTex, 0, image);
  }

  // Sizes the canvas for the current base to a new longest-side limit without uploading the
  // base again (the studio draws the screen at the size it is shown and the export at the full
  // size). A new size clears the canvas: render after it.
  setLimit(limit: number): void {
    this.limit = limit;
    const image = this.base;
    if (!image || this.destroyed) return;
    const size = canvasSize(image.width, image.height, limit, this.maxTextureSize);
    if (this.canvas.width !== size.width) this.canvas.width = size.width;
    if (this.canvas.height !== size.height) this.canvas.height = size.height;
  }

  // Makes `image` the texture; null shows the base alone.
  setTexture(image: DecodedImage | null): void {
    this.tex = image;
    if (image && !this.destroyed && !this.lost) this.upload(this.texTex, 1, image);
  }

  // Draws the composite; pixels left of `split` (a fraction of the canvas width) show the base.
  render(params: RenderParams, split = 0): void {
    if (!this.base || this.destroyed || this.lost) return;
    const { gl, loc } = this;
    const size = { width: gl.drawingBufferWidth, height: gl.drawingBufferHeight };
    gl.viewport(0, 0, size.width, size.height);
    gl.useProgram(this.prog);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.baseTex);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, this.texTex);
    // Repeat only while tiling: otherwise the texture's edge would blend with its opposite edge.
    const wrap = params.tile ? gl.REPEAT : gl.CLAMP_TO_EDGE;
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, wrap);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, wrap);

    const u = uniformValues(params, split, size, this.tex);
    gl.uniform2f(loc.uBaseSize, ...u.uBaseSize);
    gl.uniform2f(loc.uTexSize, ...u.uTexSize);
    gl.uniform1f(loc.uScale, u.uScale);
    gl.uniform1f(loc.uRot, u.uRot);
    gl.uniform2f(loc.uOff, ...u.uOff);
    gl.uniform2f(loc.uFlip, ...u.uFlip);
    gl.uniform1f(loc.uOpacity, u.uOpacity);
    gl.uniform1i(loc.uMode, u.uMode);
    gl.uniform1i(loc.uInvert, Number(u.uInvert));
    gl.uniform1i(loc.uDesat, Number(u.uDesat));
    gl.uniform1i(loc.uTile, Number(u.uTile));
    gl.uniform1i(loc.uHasTex, Number(u.uHasTex));
    gl.uniform1f(loc.uSplit, u.uSplit);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  // Releases the drawing context; the renderer is not used afterwards.
  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.canvas.removeEventListener('webglcontextlost', this.handleLost);
    this.canvas.removeEventListener('webglcontextrestored', this.handleRestored);
    // After a loss the context may already serve a successor on the same canvas.
    if (!this.lost) this.gl.getExtension('WEBGL_lose_context')?.loseContext();
  }

  // Uploads the whole image as level 0, rows unflipped, colours premultiplied by their alpha
  // (bitmaps are decoded so; plain pixels and the canvas of a scaled-down image are premultiplied
  // by this flag) and not converted; an image beyond the GPU's texture limit is scaled down to
  // fit first.
  private upload(texture: WebGLTexture, unit: number, image: DecodedImage): void {
    const { gl } = this;
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    const fit = fitInside(image.width, image.height, this.maxTextureSize);
    const source = fit.width < image.width || fit.height < image.height ? shrink(image.source, fit) : image.source;
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
    const error = gl.getError();
    if (error !== gl.NO_ERROR && !gl.isContextLost())
      throw new Error(`Can't upload a ${image.width} × ${image.height} image to the GPU (error ${error})`);
  }
}

function compile(gl: WebGL2RenderingContext, type: GLenum, text: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new Error('shader error');
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader) || 'shader error');
  return shader;
}

function link(gl: WebGL2RenderingContext, vertex: WebGLShader, fragment: WebGLShader): WebGLProgram {
  const prog = gl.createProgram();
  gl.attachShader(prog, vertex);
  gl.attachShader(prog, fragment);
  gl.linkProgram(prog);
  if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(prog) || 'link error');
  return prog;
}

// A 2D texture with linear filtering, no mipmaps and edge clamping (render switches the
// texture's wrapping to repeat while tiling).
function makeTex(gl: WebGL2RenderingContext): WebGLTexture {
  const tex = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, tex);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return tex;
}

// Draws the image at a smaller size on a 2D canvas, for images the GPU cannot take whole.
function shrink(image: ImageBitmap | ImageData, size: Size): TexImageSource {
  let source: CanvasImageSource | OffscreenCanvas = image as ImageBitmap;
  if (image instanceof ImageData) {
    const full = canvas2d({ width: image.width, height: image.height });
    full.ctx.putImageData(image, 0, 0);
    source = full.canvas;
  }
  const { canvas, ctx } = canvas2d(size);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(source, 0, 0, size.width, size.height);
  return canvas;
}

// A 2D canvas of the given size (offscreen where the web view has one) with its context.
function canvas2d(size: Size) {
  const canvas =
    typeof OffscreenCanvas === 'undefined'
      ? Object.assign(document.createElement('canvas'), { width: size.width, height: size.height })
      : new OffscreenCanvas(size.width, size.height);
  const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!ctx) throw new Error(`Can't scale a ${size.width} × ${size.height} image down for the GPU`);
  return { canvas, ctx };
}
