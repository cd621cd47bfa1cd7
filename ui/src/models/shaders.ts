// The viewer's shader texts (GLSL ES 1.00, so the plain WebGL context is enough).
//
// Per corner: position (3), normal (3), hue, saturation, lightness, alpha (4), priority and flat
// flag (2), texture u, v and number (-1: none) (3). Lighting is worked out per corner in whole
// numbers as the game does, for the front and the back of the face; the fragment picks by the
// side it shows.

export const VERTEX_SHADER = `
precision highp float;
attribute vec3 aPos;
attribute vec3 aNormal;
attribute vec4 aHsla;
attribute vec2 aPrioFlat;
attribute vec3 aUvTex;
uniform mat3 uRot;
uniform vec3 uCentre;
uniform float uDistance;
uniform mat4 uProj;
uniform vec3 uLight;
uniform vec2 uK;
uniform float uAmbient;
uniform vec4 uTex[16];
varying vec2 vLight;
varying vec4 vHsla;
varying vec3 vUvTex;
varying vec4 vTexInfo;

float whole(float x) { return sign(x) * floor(abs(x)); }

void main() {
  vec3 p = uRot * (aPos - uCentre);
  p.z -= uDistance;
  vec4 clip = uProj * vec4(p, 1.0);
  clip.z -= aPrioFlat.x * 0.00002 * clip.w;
  gl_Position = clip;

  vec3 n = uRot * aNormal;
  float len = length(n);
  float d = len > 0.0 ? dot(n / len, uLight) : 0.0;
  float k = aPrioFlat.y > 0.5 ? uK.y : uK.x;
  vTexInfo = vec4(0.0, 0.0, 0.0, 0.0);
  float lightness = aHsla.z;
  if (aUvTex.z > -0.5) {
    vTexInfo = uTex[int(aUvTex.z + 0.5)];
    if (vTexInfo.z > 0.5) lightness = 128.0;
  }
  float front = clamp(whole(lightness * whole(uAmbient + k * d) / 128.0), 2.0, 126.0);
  float back = clamp(whole(lightness * whole(uAmbient - k * d) / 128.0), 2.0, 126.0);
  vLight = vec2(front, back);
  vHsla = aHsla;
  vUvTex = aUvTex;
}
`;

export const FRAGMENT_SHADER = `
precision highp float;
varying vec2 vLight;
varying vec4 vHsla;
varying vec3 vUvTex;
varying vec4 vTexInfo;
uniform sampler2D uAtlas;
uniform vec2 uAtlasCells;
uniform float uBrightness;

float channel(float p, float q, float t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

vec3 hslToRgb(float h, float s, float l) {
  float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  float p = 2.0 * l - q;
  return vec3(channel(p, q, h + 1.0 / 3.0), channel(p, q, h), channel(p, q, h - 1.0 / 3.0));
}

void main() {
  float light = gl_FrontFacing ? vLight.x : vLight.y;
  float a = 1.0 - vHsla.w / 256.0;
  vec3 c;
  if (vUvTex.z > -0.5 && vTexInfo.z > 0.5) {
    float t = floor(vUvTex.z + 0.5);
    vec2 cell = vec2(mod(t, 4.0), floor(t / 4.0));
    vec4 texel = texture2D(uAtlas, (cell + fract(vUvTex.xy + vTexInfo.xy)) / uAtlasCells);
    if (texel.a < 0.5) {
      if (vTexInfo.w < 0.5) discard;
      texel = vec4(0.0, 0.0, 0.0, 1.0);
    }
    c = pow(texel.rgb, vec3(uBrightness)) * light / 128.0;
  } else {
    c = pow(hslToRgb(floor(vHsla.x + 0.5) / 64.0 + 1.0 / 128.0, floor(vHsla.y + 0.5) / 8.0 + 1.0 / 16.0, light / 128.0), vec3(uBrightness));
  }
  gl_FragColor = vec4(c * a, a);
}
`;
