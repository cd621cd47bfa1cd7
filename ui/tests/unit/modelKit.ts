// Small crafted model descriptions for the model and icon tests.
import { bytesBase64 } from '../../src/models/description';

const b64 = (a: ArrayBufferView) => bytesBase64(new Uint8Array(a.buffer, a.byteOffset, a.byteLength));

export interface Face {
  v: [number, number, number];
  colour?: number;
  flat?: boolean;
  alpha?: number;
  priority?: number;
  texture?: number;
  uv?: number[];
}

export interface Shape {
  verts: number[][];
  faces: Face[];
  kind?: string;
  icon?: Record<string, unknown> | null;
  textures?: unknown[];
  lighting?: Record<string, number>;
  indexBits?: 16 | 32;
  priorities?: boolean;
}

export const hsl = (h: number, s: number, l: number) => (h << 10) | (s << 7) | l;

/** A description in the server's form. Icon defaults: no turning, camera at the origin. */
export function describe(s: Shape): Record<string, unknown> {
  const faces = s.faces;
  const m: Record<string, unknown> = {
    format: 1,
    kind: s.kind ?? 'item',
    vertex_count: s.verts.length,
    face_count: faces.length,
    positions: b64(new Int16Array(s.verts.flat())),
    indices: b64(s.indexBits === 32 ? new Uint32Array(faces.flatMap((f) => f.v)) : new Uint16Array(faces.flatMap((f) => f.v))),
    index_bits: s.indexBits ?? 16,
    colours: b64(new Uint16Array(faces.map((f) => f.colour ?? hsl(10, 4, 64)))),
    flags: b64(new Uint8Array(faces.map((f) => (f.flat === false ? 0 : 1)))),
  };
  if (faces.some((f) => f.alpha)) m.alphas = b64(new Uint8Array(faces.map((f) => f.alpha ?? 0)));
  if (s.priorities || faces.some((f) => f.priority)) m.priorities = b64(new Uint8Array(faces.map((f) => f.priority ?? 0)));
  if (s.textures) {
    m.textures = s.textures;
    m.face_textures = b64(new Uint8Array(faces.map((f) => (f.texture === undefined ? 0 : f.texture + 1))));
    m.uvs = b64(new Float32Array(faces.filter((f) => f.texture !== undefined).flatMap((f) => f.uv ?? [0, 0, 1, 0, 1, 1])));
  }
  if (s.lighting) m.lighting = s.lighting;
  if (s.icon !== null) {
    // The renderer lifts the model by half its height above y 0 (near) and moves it away by
    // zoom2d; both cancel here so that a vertex (x, y, z) lands at 16 + x·512/z, 16 + y·512/z.
    const half = Math.max(0, ...s.verts.map((v) => -v[1])) >> 1;
    m.icon = { xan2d: 0, yan2d: 0, zan2d: 0, zoom2d: half, xof2d: 0, yof2d: -half, turned: false, ...(s.icon ?? {}) };
  }
  return m;
}

/**
 * A square facing the icon camera (clockwise on screen with y down), at depth z, covering
 * screen columns and rows [x0, x1) by [y0, y1) when z is 512 (one unit a pixel, centre 16).
 */
export function square(x0: number, y0: number, x1: number, y1: number, z: number, base: number): { verts: number[][]; faces: Face[] } {
  const k = z / 512;
  const X = (sx: number) => Math.round((sx - 16) * k);
  const verts = [
    [X(x0), X(y0), z],
    [X(x1), X(y0), z],
    [X(x1), X(y1), z],
    [X(x0), X(y1), z],
  ];
  return {
    verts,
    faces: [
      { v: [base, base + 2, base + 1] },
      { v: [base, base + 3, base + 2] },
    ],
  };
}
