// The item's 36x32 inventory icon, drawn in software the way the game client draws it: whole
// numbers wherever the game uses them (lighting, fixed-point sine tables, projection), painter's
// order by depth buckets and face priorities, no depth buffer. A pure function of the decoded
// model and its decoded textures, so the page, a worker and the Node tool give the same pixels.
import type { DecodedModel } from './description';

export const ICON_WIDTH = 36;
export const ICON_HEIGHT = 32;
/** Side of a texture as the icon samples it. */
export const ICON_TEXTURE_SIZE = 128;
export const NO_PICTURE = 'no picture';

export interface IconOptions {
  /** Power applied to every colour channel; default 0.6. */
  brightness?: number;
  /** 0 none, 1 dark ring, 2 dark and white rings; default 1. */
  outline?: 0 | 1 | 2;
  /** 0xRRGGBB of the drop shadow, 0 for none; default 0x302020. */
  shadow?: number;
}

/** RGBA pixels, row by row. */
export interface Picture {
  width: number;
  height: number;
  data: Uint8ClampedArray<ArrayBuffer>;
}

/** A texture as the icon uses it: 128x128 RGBA, already scaled (see `iconTexture`). */
export type IconTexture = Picture | null;

export const DEFAULT_ICON_OPTIONS = { brightness: 0.6, outline: 1, shadow: 0x302020 } as const;

// ---- Palette ----

const palettes = new Map<number, Int32Array>();

function hslChannel(p: number, q: number, t: number): number {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}

/** HSL (each 0 to 1) to RGB channels 0 to 1 by the standard rule. */
export function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  if (s === 0) return [l, l, l];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [hslChannel(p, q, h + 1 / 3), hslChannel(p, q, h), hslChannel(p, q, h - 1 / 3)];
}

/** The 65,536 colours of the game's HSL form at one brightness, made once per brightness. */
export function iconPalette(brightness: number): Int32Array {
  let pal = palettes.get(brightness);
  if (pal) return pal;
  pal = new Int32Array(65536);
  for (let hs = 0; hs < 512; hs++) {
    const h = (hs >> 3) / 64 + 1 / 128;
    const s = (hs & 7) / 8 + 1 / 16;
    for (let step = 0; step < 128; step++) {
      const rgb = hslToRgb(h, s, step / 128);
      let v = 0;
      for (const c of rgb) v = (v << 8) | Math.trunc(Math.pow(Math.trunc(c * 256) / 256, brightness) * 256);
      pal[(hs << 7) | step] = v === 0 ? 1 : v;
    }
  }
  palettes.set(brightness, pal);
  return pal;
}

// ---- The client's fixed-point tables ----

export const SIN = new Int32Array(2048);
export const COS = new Int32Array(2048);
for (let i = 0; i < 2048; i++) {
  SIN[i] = Math.trunc(65536 * Math.sin(i * 0.0030679615));
  COS[i] = Math.trunc(65536 * Math.cos(i * 0.0030679615));
}

const clamp = (v: number, lo: number, hi: number) => (v < lo ? lo : v > hi ? hi : v);

/** Channel / 256 to the power brightness, times 256, per channel value; made once per brightness. */
const powTables = new Map<number, Float64Array>();
function powTable(brightness: number): Float64Array {
  let t = powTables.get(brightness);
  if (!t) {
    t = new Float64Array(256);
    for (let c = 0; c < 256; c++) t[c] = Math.pow(c / 256, brightness) * 256;
    powTables.set(brightness, t);
  }
  return t;
}

// ---- Steps 2 to 4: vertices, normals, lighting ----

function iconVertices(model: DecodedModel): Int32Array {
  const icon = model.icon!;
  const n = model.vertexCount;
  const out = new Int32Array(n * 3);
  if (icon.positions) {
    out.set(icon.positions);
    return out;
  }
  const src = model.positions;
  if (!icon.turned) {
    out.set(src);
    return out;
  }
  const turn = (a: number) => (a * 2 * Math.PI) / 2048;
  const ax = turn(icon.xan2d), ay = turn(icon.yan2d), az = turn(icon.zan2d);
  const sx = Math.sin(ax), cx = Math.cos(ax), sy = Math.sin(ay), cy = Math.cos(ay), sz = Math.sin(az), cz = Math.cos(az);
  for (let v = 0; v < n; v++) {
    let x = src[v * 3], y = src[v * 3 + 1], z = src[v * 3 + 2];
    if (icon.xan2d !== 0) {
      const y2 = y * cx + z * sx;
      z = z * cx - y * sx;
      y = y2;
    }
    if (icon.yan2d !== 0) {
      const x2 = x * cy - z * sy;
      z = x * sy + z * cy;
      x = x2;
    }
    if (icon.zan2d !== 0) {
      const x2 = x * cz - y * sz;
      y = x * sz + y * cz;
      x = x2;
    }
    out[v * 3] = Math.round(x);
    out[v * 3 + 1] = Math.round(y);
    out[v * 3 + 2] = Math.round(z);
  }
  return out;
}

/**
 * Per face and corner: the corner colour (16-bit HSL for untextured faces, the light 2 to 126
 * for textured ones). Returns three entries per face.
 */
/** A textured face's corner keeps its light (2 to 126); an untextured one its colour with the lightness lit. */
function cornerColour(textured: boolean, colour: number, light: number): number {
  return textured ? clamp(light, 2, 126) : (colour & 0xff80) + clamp(((colour & 127) * light) >> 7, 2, 126);
}

function lightFaces(model: DecodedModel, verts: Int32Array, textured: Uint8Array): Int32Array {
  const { faceCount, indices, flags, colours, lighting } = model;
  const faceN = new Int32Array(faceCount * 3);
  const sum = new Int32Array(model.vertexCount * 3);
  const cnt = new Int32Array(model.vertexCount);
  for (let f = 0; f < faceCount; f++) {
    const ia = indices[f * 3], ib = indices[f * 3 + 1], ic = indices[f * 3 + 2];
    const a = ia * 3, b = ib * 3, c = ic * 3;
    const ux = verts[b] - verts[a], uy = verts[b + 1] - verts[a + 1], uz = verts[b + 2] - verts[a + 2];
    const vx = verts[c] - verts[a], vy = verts[c + 1] - verts[a + 1], vz = verts[c + 2] - verts[a + 2];
    let nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    while (nx > 8192 || ny > 8192 || nz > 8192 || nx < -8192 || ny < -8192 || nz < -8192) {
      nx >>= 1;
      ny >>= 1;
      nz >>= 1;
    }
    const len = Math.max(1, Math.trunc(Math.sqrt(nx * nx + ny * ny + nz * nz)));
    nx = Math.trunc((nx * 256) / len);
    ny = Math.trunc((ny * 256) / len);
    nz = Math.trunc((nz * 256) / len);
    faceN[f * 3] = nx;
    faceN[f * 3 + 1] = ny;
    faceN[f * 3 + 2] = nz;
    if ((flags[f] & 1) === 0) {
      sum[a] += nx; sum[a + 1] += ny; sum[a + 2] += nz; cnt[ia]++;
      sum[b] += nx; sum[b + 1] += ny; sum[b + 2] += nz; cnt[ib]++;
      sum[c] += nx; sum[c + 1] += ny; sum[c + 2] += nz; cnt[ic]++;
    }
  }
  const { ambient, contrast, x: lx, y: ly, z: lz } = lighting;
  const L = (Math.trunc(Math.sqrt(lx * lx + ly * ly + lz * lz)) * contrast) >> 8;
  const flatDiv = L + (L >> 1) || 1;
  const out = new Int32Array(faceCount * 3);
  for (let f = 0; f < faceCount; f++) {
    const tex = textured[f] === 1;
    const col = colours[f];
    if (flags[f] & 1) {
      const light = ambient + Math.trunc((lx * faceN[f * 3] + ly * faceN[f * 3 + 1] + lz * faceN[f * 3 + 2]) / flatDiv);
      out[f * 3] = out[f * 3 + 1] = out[f * 3 + 2] = cornerColour(tex, col, light);
    } else {
      for (let k = 0; k < 3; k++) {
        const v = indices[f * 3 + k];
        const div = L * cnt[v] || 1;
        const light = ambient + Math.trunc((lx * sum[v * 3] + ly * sum[v * 3 + 1] + lz * sum[v * 3 + 2]) / div);
        out[f * 3 + k] = cornerColour(tex, col, light);
      }
    }
  }
  return out;
}

// ---- The renderer ----

/**
 * Draws item icons. `render` is pure apart from the palettes it makes once per brightness and
 * keeps for every renderer.
 */
export class ItemIconRenderer {
  readonly brightness: number;
  readonly outline: 0 | 1 | 2;
  readonly shadow: number;
  private readonly palette: Int32Array;
  private readonly pow: Float64Array;

  constructor(options: IconOptions = {}) {
    this.brightness = options.brightness ?? DEFAULT_ICON_OPTIONS.brightness;
    this.outline = options.outline ?? DEFAULT_ICON_OPTIONS.outline;
    this.shadow = options.shadow ?? DEFAULT_ICON_OPTIONS.shadow;
    this.palette = iconPalette(this.brightness);
    this.pow = powTable(this.brightness);
  }

  /**
   * The 36x32 icon, or null when the model has no faces or no icon record. `textures[i]` is the
   * model's texture i at 128x128 (null when it could not be read: its faces draw from their colours).
   */
  render(model: DecodedModel, textures: readonly IconTexture[] = []): Picture | null {
    if (!model.icon || model.faceCount === 0) return null;
    const px = this.drawFaces(model, textures);
    this.finish(px);
    const data = new Uint8ClampedArray(ICON_WIDTH * ICON_HEIGHT * 4);
    const bytes = new Uint8Array(data.buffer);
    for (let i = 0; i < px.length; i++) {
      const c = px[i];
      if (c === 0) continue;
      bytes[i * 4] = c >> 16;
      bytes[i * 4 + 1] = (c >> 8) & 255;
      bytes[i * 4 + 2] = c & 255;
      bytes[i * 4 + 3] = 255;
    }
    return { width: ICON_WIDTH, height: ICON_HEIGHT, data };
  }

  /** Steps 2 to 9: the faces painted into 0xRRGGBB pixels, 0 meaning empty. */
  drawFaces(model: DecodedModel, textures: readonly IconTexture[]): Int32Array {
    const icon = model.icon!;
    const verts = iconVertices(model);
    // 1 where the face's texture could be read: such faces are drawn from the texture.
    const textured = new Uint8Array(model.faceCount);
    for (let f = 0; f < model.faceCount; f++) {
      const t = model.faceTextures[f];
      if (t >= 0 && textures[t]) textured[f] = 1;
    }
    const corners = lightFaces(model, verts, textured);

    // Projection with the fixed-point tables.
    const n = model.vertexCount;
    let up = 0, down = 0, side2 = 0;
    for (let v = 0; v < n; v++) {
      const x = verts[v * 3], y = verts[v * 3 + 1], z = verts[v * 3 + 2];
      if (-y > up) up = -y;
      if (y > down) down = y;
      if (x * x + z * z > side2) side2 = x * x + z * z;
    }
    const side = Math.trunc(Math.sqrt(side2) + 0.99);
    const xa = icon.xan2d & 2047, ya = icon.yan2d & 2047, za = icon.zan2d & 2047;
    const near = (up >> 1) + ((icon.zoom2d * SIN[xa]) >> 16) + icon.yof2d;
    const depth = ((icon.zoom2d * COS[xa]) >> 16) + icon.yof2d;
    const centre = (SIN[xa] * near + COS[xa] * depth) >> 16;
    const sx = new Int32Array(n), sy = new Int32Array(n), sz = new Int32Array(n), rel = new Int32Array(n);
    const clipped = new Uint8Array(n);
    for (let v = 0; v < n; v++) {
      let x = verts[v * 3], y = verts[v * 3 + 1], z = verts[v * 3 + 2];
      if (za !== 0) {
        const S = SIN[za], C = COS[za];
        const x2 = (y * S + x * C) >> 16;
        y = (y * C - x * S) >> 16;
        x = x2;
      }
      if (ya !== 0) {
        const S = SIN[ya], C = COS[ya];
        const x2 = (z * S + x * C) >> 16;
        z = (z * C - x * S) >> 16;
        x = x2;
      }
      x += icon.xof2d;
      y += near;
      z += depth;
      {
        const S = SIN[xa], C = COS[xa];
        const y2 = (y * C - z * S) >> 16;
        z = (y * S + z * C) >> 16;
        y = y2;
      }
      sz[v] = z;
      if (z < 50) {
        clipped[v] = 1;
        continue;
      }
      sx[v] = 16 + Math.trunc((x * 512) / z);
      sy[v] = 16 + Math.trunc((y * 512) / z);
      rel[v] = z - centre;
    }

    // Culling and depth buckets.
    const offset = Math.trunc(Math.sqrt(side * side + up * up) + 0.99);
    const bucketCount = Math.max(1, offset + Math.trunc(Math.sqrt(side * side + down * down) + 0.99));
    // Buckets as linked lists in face order: filled from the last face, each put at its bucket's head.
    const head = new Int32Array(bucketCount).fill(-1);
    const next = new Int32Array(model.faceCount);
    const faceBucket = new Int32Array(model.faceCount);
    const { indices } = model;
    for (let f = model.faceCount - 1; f >= 0; f--) {
      const a = indices[f * 3], b = indices[f * 3 + 1], c = indices[f * 3 + 2];
      if (clipped[a] || clipped[b] || clipped[c]) continue;
      if ((sx[b] - sx[a]) * (sy[c] - sy[a]) - (sy[b] - sy[a]) * (sx[c] - sx[a]) >= 0) continue;
      const bucket = clamp(Math.trunc((rel[a] + rel[b] + rel[c]) / 3) + offset, 0, bucketCount - 1);
      faceBucket[f] = bucket;
      next[f] = head[bucket];
      head[bucket] = f;
    }

    const px = new Int32Array(ICON_WIDTH * ICON_HEIGHT);
    const draw = (f: number) => this.fillFace(model, f, corners, textured[f] ? textures[model.faceTextures[f]]! : null, sx, sy, sz, px);

    if (!model.priorities) {
      for (let b = bucketCount - 1; b >= 0; b--) for (let f = head[b]; f >= 0; f = next[f]) draw(f);
      return px;
    }
    // Per priority, its faces in drawing order (far to near), in one array of 12 runs.
    const count = new Int32Array(12);
    const sums = new Float64Array(12);
    for (let b = bucketCount - 1; b >= 0; b--) {
      for (let f = head[b]; f >= 0; f = next[f]) {
        const p = Math.min(model.priorities[f], 11);
        count[p]++;
        if (p < 10) sums[p] += b;
      }
    }
    const start = new Int32Array(13);
    for (let p = 0; p < 12; p++) start[p + 1] = start[p] + count[p];
    const order = new Int32Array(start[12]);
    const fillAt = start.slice(0, 12);
    for (let b = bucketCount - 1; b >= 0; b--) for (let f = head[b]; f >= 0; f = next[f]) order[fillAt[Math.min(model.priorities[f], 11)]++] = f;
    const avg = (p: number, q: number) => {
      const k = count[p] + count[q];
      return k === 0 ? 0 : Math.trunc((sums[p] + sums[q]) / k);
    };
    const a = avg(1, 2), b = avg(3, 4), c = avg(6, 8);
    // The faces of priority 10 and then 11 form one queue: they are adjacent in `order`.
    let q = start[10];
    const drawQueueAbove = (limit: number) => {
      while (q < start[12] && faceBucket[order[q]] > limit) draw(order[q++]);
    };
    for (let p = 0; p < 10; p++) {
      if (p === 0) drawQueueAbove(a);
      else if (p === 3) drawQueueAbove(b);
      else if (p === 5) drawQueueAbove(c);
      for (let i = start[p]; i < start[p + 1]; i++) draw(order[i]);
    }
    while (q < start[12]) draw(order[q++]);
    return px;
  }

  private fillFace(
    model: DecodedModel,
    f: number,
    corners: Int32Array,
    tex: IconTexture,
    sx: Int32Array,
    sy: Int32Array,
    sz: Int32Array,
    px: Int32Array,
  ): void {
    const i0 = model.indices[f * 3], i1 = model.indices[f * 3 + 1], i2 = model.indices[f * 3 + 2];
    const x0 = sx[i0], y0 = sy[i0], x1 = sx[i1], y1 = sy[i1], x2 = sx[i2], y2 = sy[i2];
    const area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    if (area === 0) return;
    const flat = (model.flags[f] & 1) !== 0;
    const c0 = corners[f * 3], c1 = corners[f * 3 + 1], c2 = corners[f * 3 + 2];
    const alpha = model.alphas ? model.alphas[f] : 0;
    const pal = this.palette;
    const pow = this.pow;
    const hueSat = c0 & 0xff80;
    const l0 = c0 & 127, l1 = c1 & 127, l2 = c2 & 127;
    const z0 = sz[i0], z1 = sz[i1], z2 = sz[i2];
    const uv = model.uvs;
    const top = Math.max(0, Math.min(y0, y1, y2));
    const bottom = Math.min(ICON_HEIGHT, Math.max(y0, y1, y2));
    for (let r = top; r < bottom; r++) {
      let left = Infinity, right = -Infinity;
      for (let e = 0; e < 3; e++) {
        const xa = e === 0 ? x0 : e === 1 ? x1 : x2, ya = e === 0 ? y0 : e === 1 ? y1 : y2;
        const xb = e === 0 ? x1 : e === 1 ? x2 : x0, yb = e === 0 ? y1 : e === 1 ? y2 : y0;
        if (ya === yb) continue;
        if (ya < yb ? r < ya || r >= yb : r < yb || r >= ya) continue;
        const x = xa + ((xb - xa) * (r - ya)) / (yb - ya);
        if (x < left) left = x;
        if (x > right) right = x;
      }
      if (!(left < right)) continue;
      const frac = left - Math.trunc(left);
      const from = Math.max(0, Math.trunc(left));
      const to = Math.min(ICON_WIDTH, Math.trunc(right));
      for (let col = from; col < to; col++) {
        let colour: number;
        if (!tex && flat) {
          colour = pal[c0];
        } else {
          const p = col + frac;
          const w1 = ((p - x0) * (y2 - y0) - (r - y0) * (x2 - x0)) / area;
          const w2 = ((x1 - x0) * (r - y0) - (y1 - y0) * (p - x0)) / area;
          const w0 = 1 - w1 - w2;
          if (!tex) {
            colour = pal[hueSat | clamp(Math.trunc(w0 * l0 + w1 * l1 + w2 * l2), 0, 127)];
          } else {
            const q0 = w0 / z0, q1 = w1 / z1, q2 = w2 / z2;
            const qs = q0 + q1 + q2;
            const u = (q0 * uv[f * 6] + q1 * uv[f * 6 + 2] + q2 * uv[f * 6 + 4]) / qs;
            const v = (q0 * uv[f * 6 + 1] + q1 * uv[f * 6 + 3] + q2 * uv[f * 6 + 5]) / qs;
            const tu = Math.trunc((u - Math.floor(u)) * ICON_TEXTURE_SIZE) & 127;
            const tv = Math.trunc((v - Math.floor(v)) * ICON_TEXTURE_SIZE) & 127;
            const t = (tv * ICON_TEXTURE_SIZE + tu) * 4;
            if (tex.data[t + 3] < 128) continue;
            const light = flat ? c0 : w0 * c0 + w1 * c1 + w2 * c2;
            const k = light / 128;
            const rr = Math.trunc(Math.min(255, pow[tex.data[t]] * k));
            const gg = Math.trunc(Math.min(255, pow[tex.data[t + 1]] * k));
            const bb = Math.trunc(Math.min(255, pow[tex.data[t + 2]] * k));
            colour = (rr << 16) | (gg << 8) | bb || 1;
          }
        }
        const at = r * ICON_WIDTH + col;
        if (alpha !== 0) {
          const old = px[at];
          const keep = 256 - alpha;
          const rb = (((colour & 0xff00ff) * keep + (old & 0xff00ff) * alpha) & 0xff00ff00) >>> 8;
          const g = (((colour & 0xff00) * keep + (old & 0xff00) * alpha) & 0xff0000) >>> 8;
          colour = rb | g || 1;
        }
        px[at] = colour;
      }
    }
  }

  /** Steps 10: outline rings and drop shadow, in place. */
  finish(px: Int32Array): void {
    if (this.outline >= 1) ring(px, 0x000001);
    if (this.outline >= 2) ring(px, 0xffffff);
    if (this.shadow !== 0) {
      for (let y = ICON_HEIGHT - 1; y >= 1; y--) {
        for (let x = ICON_WIDTH - 1; x >= 1; x--) {
          const i = y * ICON_WIDTH + x;
          if (px[i] === 0 && px[i - ICON_WIDTH - 1] !== 0) px[i] = this.shadow;
        }
      }
    }
  }
}

/** Every empty pixel with a drawn neighbour (left, up, right, down) takes `colour`. */
function ring(px: Int32Array, colour: number): void {
  const drawn = new Uint8Array(px.length);
  for (let i = 0; i < px.length; i++) drawn[i] = px[i] !== 0 ? 1 : 0;
  for (let y = 0, i = 0; y < ICON_HEIGHT; y++) {
    for (let x = 0; x < ICON_WIDTH; x++, i++) {
      if (drawn[i]) continue;
      const near =
        (x > 0 ? drawn[i - 1] : 0) |
        (y > 0 ? drawn[i - ICON_WIDTH] : 0) |
        (x < ICON_WIDTH - 1 ? drawn[i + 1] : 0) |
        (y < ICON_HEIGHT - 1 ? drawn[i + ICON_WIDTH] : 0);
      if (near) px[i] = colour;
    }
  }
}

// ---- Helpers around the picture ----

/** A texture's decoded pixels scaled to 128x128 without smoothing; in an opaque texture, texels below half alpha become black. */
export function iconTexture(src: Picture, opaque: boolean): Picture {
  const S = ICON_TEXTURE_SIZE;
  const data = new Uint8ClampedArray(S * S * 4);
  if (src.width <= 0 || src.height <= 0) return { width: S, height: S, data };
  for (let y = 0; y < S; y++) {
    const yy = Math.floor(((y + 0.5) * src.height) / S);
    for (let x = 0; x < S; x++) {
      const xx = Math.floor(((x + 0.5) * src.width) / S);
      const s = (yy * src.width + xx) * 4, d = (y * S + x) * 4;
      if (opaque && src.data[s + 3] < 128) {
        data[d + 3] = 255;
        continue;
      }
      data[d] = src.data[s];
      data[d + 1] = src.data[s + 1];
      data[d + 2] = src.data[s + 2];
      data[d + 3] = src.data[s + 3];
    }
  }
  return { width: S, height: S, data };
}

/** The picture `n` times larger, nearest-neighbour. */
export function scalePicture(p: Picture, n: number): Picture {
  const w = p.width * n, h = p.height * n;
  const data = new Uint8ClampedArray(w * h * 4);
  const src = new Uint32Array(p.data.buffer, p.data.byteOffset, p.width * p.height);
  const dst = new Uint32Array(data.buffer);
  // One row of the output is made from the source row, then copied for the other n - 1.
  for (let y = 0; y < p.height; y++) {
    const from = y * p.width;
    const out = y * n * w;
    for (let x = 0, o = out; x < p.width; x++) {
      const v = src[from + x];
      for (let j = 0; j < n; j++) dst[o++] = v;
    }
    for (let k = 1; k < n; k++) dst.copyWithin(out + k * w, out, out + w);
  }
  return { width: w, height: h, data };
}

/** The smallest box holding every drawn (non-transparent) pixel, or null when nothing was drawn. */
export function trimPicture(p: Picture): Picture | null {
  let x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
  for (let y = 0; y < p.height; y++) {
    for (let x = 0; x < p.width; x++) {
      if (p.data[(y * p.width + x) * 4 + 3] === 0) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  if (x1 < 0) return null;
  const w = x1 - x0 + 1, h = y1 - y0 + 1;
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) data.set(p.data.subarray(((y0 + y) * p.width + x0) * 4, ((y0 + y) * p.width + x0 + w) * 4), y * w * 4);
  return { width: w, height: h, data };
}

/**
 * What the store and other screens show for an item: the icon scaled `scale` times (2 in the
 * page), trimmed first when asked; null ("no picture") for a model without faces or icon record,
 * or a trimmed icon with nothing drawn.
 */
export function itemIconPicture(
  model: DecodedModel,
  textures: readonly IconTexture[],
  opts: IconOptions & { trim?: boolean; scale?: number } = {},
): Picture | null {
  const icon = new ItemIconRenderer(opts).render(model, textures);
  if (!icon) return null;
  const cut = opts.trim ? trimPicture(icon) : icon;
  if (!cut) return null;
  const scale = opts.scale ?? 2;
  return scale === 1 ? cut : scalePicture(cut, scale);
}
