// The compositor's two shaders: a full-canvas quad and one pass that places, adjusts and blends
// the texture over the base for every pixel.

export const vertexShader = `#version 300 es
in vec2 aPos;
out vec2 vUv;
void main() {
  vUv = vec2(aPos.x * 0.5 + 0.5, 0.5 - aPos.y * 0.5);
  gl_Position = vec4(aPos, 0.0, 1.0);
}
`;

export const fragmentShader = `#version 300 es
precision highp float;
in vec2 vUv;
out vec4 outColor;
uniform sampler2D uBase;
uniform sampler2D uTex;
uniform vec2 uBaseSize;
uniform vec2 uTexSize;
uniform float uScale;
uniform float uRot;
uniform vec2 uOff;
uniform vec2 uFlip;
uniform float uOpacity;
uniform int uMode;
uniform bool uInvert;
uniform bool uDesat;
uniform bool uTile;
uniform bool uHasTex;
uniform float uSplit;

float softD(float b) { return b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(b); }

float ch(int m, float b, float t) {
  if (m == 0) return t;                                   // normal
  if (m == 1) return min(b, t);                           // darken
  if (m == 2) return b * t;                               // multiply
  if (m == 3) return b >= 1.0 ? 1.0 : (t <= 0.0 ? 0.0 : 1.0 - min(1.0, (1.0 - b) / t)); // color burn
  if (m == 4) return max(0.0, b + t - 1.0);               // linear burn
  if (m == 5) return max(b, t);                           // lighten
  if (m == 6) return 1.0 - (1.0 - b) * (1.0 - t);         // screen
  if (m == 7) return b <= 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : min(1.0, b / (1.0 - t))); // color dodge
  if (m == 8) return min(1.0, b + t);                     // linear dodge (add)
  if (m == 9) return b < 0.5 ? 2.0 * b * t : 1.0 - 2.0 * (1.0 - b) * (1.0 - t); // overlay
  if (m == 10) return t < 0.5 ? b - (1.0 - 2.0 * t) * b * (1.0 - b) : b + (2.0 * t - 1.0) * (softD(b) - b); // soft light
  if (m == 11) return t < 0.5 ? 2.0 * b * t : 1.0 - 2.0 * (1.0 - b) * (1.0 - t); // hard light
  if (m == 12) return abs(b - t);                         // difference
  return b + t - 2.0 * b * t;                             // exclusion
}

void main() {
  vec4 base = texture(uBase, vUv);
  if (!uHasTex || vUv.x < uSplit) { outColor = vec4(base.rgb, 1.0); return; }

  vec2 p = vUv * uBaseSize;
  vec2 c = uBaseSize * (0.5 + uOff);
  float cover = max(uBaseSize.x / uTexSize.x, uBaseSize.y / uTexSize.y) * uScale;
  vec2 q = p - c;
  float s = sin(-uRot), co = cos(-uRot);
  q = vec2(co * q.x - s * q.y, s * q.x + co * q.y) * uFlip;
  vec2 uv = q / (uTexSize * cover) + 0.5;

  float inside = 1.0;
  if (uTile) uv = fract(uv);
  else inside = step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);

  vec4 tx = texture(uTex, uv);
  vec3 t = tx.a > 0.0 ? tx.rgb / tx.a : vec3(0.0); // the texture is stored premultiplied
  if (uDesat) t = vec3(dot(t, vec3(0.2126, 0.7152, 0.0722)));
  if (uInvert) t = 1.0 - t;
  vec3 b = base.rgb;
  vec3 r = vec3(ch(uMode, b.r, t.r), ch(uMode, b.g, t.g), ch(uMode, b.b, t.b));
  float a = clamp(tx.a * uOpacity * inside, 0.0, 1.0);
  outColor = vec4(mix(b, r, a), 1.0);
}
`;
