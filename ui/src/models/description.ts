// The model description the game server sends (JSON with Base64 arrays of little-endian data),
// unpacked into typed arrays. Shared by the WebGL viewer and the item icon renderer, so it must
// run in the page, in a worker and in Node alike: no DOM here.

export interface ModelTexture {
  /** Base64 PNG. */
  png: string;
  /** Animation direction (1 up, 2 right, 3 down, 4 left) and speed; animated when both are above 0. */
  direction: number;
  speed: number;
  /** Texels with alpha below half are black instead of see-through. */
  opaque: boolean;
}

export interface ModelLighting {
  ambient: number;
  contrast: number;
  x: number;
  y: number;
  z: number;
}

/** The item's inventory-icon view. */
export interface IconView {
  xan2d: number;
  yan2d: number;
  zan2d: number;
  zoom2d: number;
  xof2d: number;
  yof2d: number;
  /** Vertices already placed for the icon (3 per vertex), or null. */
  positions: Int16Array | null;
  /** False when the model positions must not be turned by the icon angles first. */
  turned: boolean;
}

export interface DecodedModel {
  kind: string;
  vertexCount: number;
  faceCount: number;
  /** x, y, z per vertex in game units, y pointing down. */
  positions: Int16Array;
  /** Three vertex indices per face. */
  indices: Uint32Array;
  /** 16-bit HSL colour per face: hue bits 10-15, saturation 7-9, lightness 0-6. */
  colours: Uint16Array;
  /** Bit 0 set: flat shaded. */
  flags: Uint8Array;
  /** Transparency out of 256 per face, or null when every face is opaque. */
  alphas: Uint8Array | null;
  /** Drawing priority 0 to 11 per face, or null when the model has none. */
  priorities: Uint8Array | null;
  /** At most 16. */
  textures: ModelTexture[];
  /** Texture number per face, -1 when untextured. */
  faceTextures: Int8Array;
  /** u, v of the three corners per face (zeros for untextured faces). */
  uvs: Float32Array;
  lighting: ModelLighting;
  icon: IconView | null;
}

export const MAX_TEXTURES = 16;
/**
 * The most vertices and faces a model may have: well above any character in full gear, and
 * small enough that what the viewer prepares from it (180 bytes a face) stays within tens of MB.
 */
export const MAX_VERTICES = 100_000;
export const MAX_FACES = 100_000;
/**
 * Textures are sampled at 128x128 (icons and the viewer's atlas alike), so a texture whose PNG
 * header claims more than this on either side is refused before it is decoded: decoding costs
 * memory and time in proportion to the claimed size, whatever the size of the file.
 */
export const MAX_TEXTURE_SIDE = 512;
export const DEFAULT_LIGHTING: Readonly<ModelLighting> = { ambient: 64, contrast: 850, x: -30, y: -50, z: -30 };

/**
 * Standard Base64 to bytes, without DOM or Node helpers so it runs everywhere. One pass over the
 * text, each character read once: white space anywhere is skipped and "=" may only close it,
 * so hostile padding or spacing costs time in proportion to its length.
 */
export function base64Bytes(text: string, what: string): Uint8Array {
  const length = text.length;
  const out = new Uint8Array(Math.floor((length * 3) / 4));
  let o = 0;
  let n = 0;
  let acc = 0;
  let bits = 0;
  let padded = false;
  for (let i = 0; i < length; i++) {
    const c = text.charCodeAt(i);
    const v = c < 128 ? B64[c] : isWhite(c) ? SPACE : BAD;
    if (v === SPACE) continue;
    if (v === PAD) {
      padded = true;
      continue;
    }
    if (v === BAD || padded) throw new Error(`The model's ${what} are not Base64.`);
    acc = ((acc << 6) | v) & 0xffffff;
    bits += 6;
    n++;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (acc >> bits) & 0xff;
    }
  }
  if (n % 4 === 1) throw new Error(`The model's ${what} are not Base64.`);
  return o === out.length ? out : out.slice(0, o);
}

const BAD = 255;
const SPACE = 254;
const PAD = 253;

/** White space outside ASCII, as a regular expression's \s knows it (one character, so constant time). */
function isWhite(c: number): boolean {
  return /\s/.test(String.fromCharCode(c));
}

const B64 = (() => {
  const t = new Uint8Array(128).fill(BAD);
  const a = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  for (let i = 0; i < a.length; i++) t[a.charCodeAt(i)] = i;
  for (const c of '\t\n\v\f\r ') t[c.charCodeAt(0)] = SPACE;
  t['='.charCodeAt(0)] = PAD;
  return t;
})();

export function bytesBase64(bytes: Uint8Array): string {
  const a = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  let s = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const v = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    s += a[(v >> 18) & 63] + a[(v >> 12) & 63];
    s += i + 1 < bytes.length ? a[(v >> 6) & 63] : '=';
    s += i + 2 < bytes.length ? a[v & 63] : '=';
  }
  return s;
}

type Json = Record<string, unknown>;

function count(v: unknown, what: string, max: number): number {
  const n = v === undefined || v === null ? 0 : Number(v);
  if (!Number.isInteger(n) || n < 0) throw new Error(`The model's ${what} is not a count.`);
  if (n > max) throw new Error(`The model's ${what} ${n} is above the limit of ${max}.`);
  return n;
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** Width and height from a PNG's header (its first chunk, IHDR), or null when the bytes are not a PNG. */
export function pngSize(bytes: Uint8Array): { width: number; height: number } | null {
  if (bytes.length < 24) return null;
  for (let i = 0; i < 8; i++) if (bytes[i] !== PNG_SIGNATURE[i]) return null;
  if (String.fromCharCode(bytes[12], bytes[13], bytes[14], bytes[15]) !== 'IHDR') return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

/**
 * A texture's PNG bytes, checked by its header before anything decodes it. Fails with one
 * sentence when it is not a PNG or is larger than MAX_TEXTURE_SIDE on a side.
 */
export function texturePng(base64: string): Uint8Array {
  const bytes = base64Bytes(base64, 'texture pictures');
  const size = pngSize(bytes);
  if (!size) throw new Error("The model's texture is not a PNG picture.");
  if (size.width > MAX_TEXTURE_SIDE || size.height > MAX_TEXTURE_SIDE)
    throw new Error(`The model's texture is ${size.width}x${size.height} pixels, above the limit of ${MAX_TEXTURE_SIDE}x${MAX_TEXTURE_SIDE}.`);
  return bytes;
}

function num(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

/** Reads `len` little-endian values of `size` bytes from a Base64 field (missing: `fill` or an error). */
function field(m: Json, key: string, what: string, len: number, size: number): DataView | null {
  const v = m[key];
  if (v === undefined || v === null) return null;
  if (typeof v !== 'string') throw new Error(`The model's ${what} are not Base64.`);
  const bytes = base64Bytes(v, what);
  if (bytes.length < len * size) throw new Error(`The model's ${what} are too short.`);
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function int16s(view: DataView | null, len: number): Int16Array {
  const out = new Int16Array(len);
  if (view) for (let i = 0; i < len; i++) out[i] = view.getInt16(i * 2, true);
  return out;
}

function bytesOf(view: DataView | null, len: number): Uint8Array | null {
  if (!view) return null;
  return new Uint8Array(view.buffer, view.byteOffset, len).slice();
}

/**
 * Unpacks a model description. Fails with "unsupported model format <value>" unless `format`
 * is 1, and with one sentence when an array is missing, short or names a vertex that is not there.
 */
export function decodeModel(input: unknown): DecodedModel {
  if (input === null || typeof input !== 'object' || Array.isArray(input)) throw new Error('The model is not a JSON object.');
  const m = input as Json;
  if (m.format !== 1) throw new Error('unsupported model format ' + String(m.format));
  const vertexCount = count(m.vertex_count, 'vertex count', MAX_VERTICES);
  const faceCount = count(m.face_count, 'face count', MAX_FACES);
  const kind = typeof m.kind === 'string' ? m.kind : '';

  const posView = field(m, 'positions', 'positions', vertexCount * 3, 2);
  if (!posView && vertexCount > 0) throw new Error("The model's positions are missing.");
  const positions = int16s(posView, vertexCount * 3);

  const wide = m.index_bits === 32;
  const idxView = field(m, 'indices', 'indices', faceCount * 3, wide ? 4 : 2);
  if (!idxView && faceCount > 0) throw new Error("The model's indices are missing.");
  const indices = new Uint32Array(faceCount * 3);
  for (let i = 0; i < faceCount * 3; i++) {
    const v = wide ? idxView!.getUint32(i * 4, true) : idxView!.getUint16(i * 2, true);
    if (v >= vertexCount) throw new Error(`The model's face ${Math.floor(i / 3)} names vertex ${v} of ${vertexCount}.`);
    indices[i] = v;
  }

  const colView = field(m, 'colours', 'colours', faceCount, 2);
  const colours = new Uint16Array(faceCount);
  if (colView) for (let i = 0; i < faceCount; i++) colours[i] = colView.getUint16(i * 2, true);
  const flags = bytesOf(field(m, 'flags', 'flags', faceCount, 1), faceCount) ?? new Uint8Array(faceCount);
  const alphas = bytesOf(field(m, 'alphas', 'alphas', faceCount, 1), faceCount);
  const priorities = bytesOf(field(m, 'priorities', 'priorities', faceCount, 1), faceCount);

  const textures: ModelTexture[] = [];
  if (Array.isArray(m.textures)) {
    for (const t of m.textures.slice(0, MAX_TEXTURES)) {
      const r = (t ?? {}) as Json;
      // The animation is a record { direction, speed }; a pair [direction, speed] is read too.
      const anim = r.anim as unknown;
      const pair = Array.isArray(anim) ? anim : [(anim as Json | null)?.direction, (anim as Json | null)?.speed];
      textures.push({
        png: typeof r.png === 'string' ? r.png : '',
        direction: num(pair[0], 0),
        speed: num(pair[1], 0),
        opaque: r.opaque === true,
      });
    }
  }

  const faceTextures = new Int8Array(faceCount).fill(-1);
  const uvs = new Float32Array(faceCount * 6);
  const ftView = field(m, 'face_textures', 'face textures', faceCount, 1);
  if (ftView) {
    let textured = 0;
    for (let f = 0; f < faceCount; f++) if (ftView.getUint8(f) !== 0) textured++;
    const uvView = field(m, 'uvs', 'texture coordinates', textured * 6, 4);
    let k = 0;
    for (let f = 0; f < faceCount; f++) {
      const t = ftView.getUint8(f);
      if (t === 0) continue;
      // A face naming a texture the model does not carry is drawn from its colour.
      if (t - 1 < textures.length) faceTextures[f] = t - 1;
      for (let j = 0; j < 6; j++) uvs[f * 6 + j] = uvView ? uvView.getFloat32((k * 6 + j) * 4, true) : 0;
      k++;
    }
  }

  const l = (m.lighting ?? {}) as Json;
  const lighting: ModelLighting = {
    ambient: num(l.ambient, DEFAULT_LIGHTING.ambient),
    contrast: num(l.contrast, DEFAULT_LIGHTING.contrast),
    x: num(l.x, DEFAULT_LIGHTING.x),
    y: num(l.y, DEFAULT_LIGHTING.y),
    z: num(l.z, DEFAULT_LIGHTING.z),
  };

  let icon: IconView | null = null;
  if (m.icon && typeof m.icon === 'object') {
    const r = m.icon as Json;
    const placed = field(r, 'positions', 'icon positions', vertexCount * 3, 2);
    icon = {
      xan2d: Math.trunc(num(r.xan2d, 0)),
      yan2d: Math.trunc(num(r.yan2d, 0)),
      zan2d: Math.trunc(num(r.zan2d, 0)),
      zoom2d: Math.trunc(num(r.zoom2d, 2000)),
      xof2d: Math.trunc(num(r.xof2d, 0)),
      yof2d: Math.trunc(num(r.yof2d, 0)),
      positions: placed ? int16s(placed, vertexCount * 3) : null,
      turned: r.turned !== false,
    };
  }

  return { kind, vertexCount, faceCount, positions, indices, colours, flags, alphas, priorities, textures, faceTextures, uvs, lighting, icon };
}
