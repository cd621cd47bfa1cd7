// What the viewer computes on the CPU, kept free of WebGL so it can be tested alone: the corner
// records in drawing order, the view frame, the camera and the turned light.
import type { DecodedModel, ModelLighting } from './description';

/** Floats per corner: position 3, normal 3, hue/saturation/lightness/alpha 4, priority/flat 2, u/v/texture 3. */
export const CORNER_FLOATS = 15;

export interface ViewFrame {
  centre: [number, number, number];
  halfHeight: number;
  halfWidth: number;
  radius: number;
}

export interface PreparedModel {
  corners: Float32Array;
  /** Faces drawn without blending come first: this many of them. */
  opaqueFaces: number;
  faces: number;
  frame: ViewFrame;
}

export function prepareModel(m: DecodedModel): PreparedModel {
  const n = m.vertexCount;
  // View coordinates: (x, -y, -z).
  const pos = new Float32Array(n * 3);
  for (let v = 0; v < n; v++) {
    pos[v * 3] = m.positions[v * 3];
    pos[v * 3 + 1] = -m.positions[v * 3 + 1];
    pos[v * 3 + 2] = -m.positions[v * 3 + 2];
  }
  const faceN = new Float32Array(m.faceCount * 3);
  const vertN = new Float32Array(n * 3);
  for (let f = 0; f < m.faceCount; f++) {
    const a = m.indices[f * 3] * 3, b = m.indices[f * 3 + 1] * 3, c = m.indices[f * 3 + 2] * 3;
    const ux = pos[b] - pos[a], uy = pos[b + 1] - pos[a + 1], uz = pos[b + 2] - pos[a + 2];
    const vx = pos[c] - pos[a], vy = pos[c + 1] - pos[a + 1], vz = pos[c + 2] - pos[a + 2];
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const len = Math.hypot(nx, ny, nz) || 1;
    faceN[f * 3] = nx / len;
    faceN[f * 3 + 1] = ny / len;
    faceN[f * 3 + 2] = nz / len;
    if ((m.flags[f] & 1) === 0) {
      for (const i of [a, b, c]) {
        vertN[i] += faceN[f * 3];
        vertN[i + 1] += faceN[f * 3 + 1];
        vertN[i + 2] += faceN[f * 3 + 2];
      }
    }
  }

  const order: number[] = [];
  const translucent = (f: number) => m.alphas !== null && m.alphas[f] !== 0;
  for (let f = 0; f < m.faceCount; f++) if (!translucent(f)) order.push(f);
  const opaqueFaces = order.length;
  for (let f = 0; f < m.faceCount; f++) if (translucent(f)) order.push(f);

  const corners = new Float32Array(m.faceCount * 3 * CORNER_FLOATS);
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  let o = 0;
  for (const f of order) {
    const flat = (m.flags[f] & 1) !== 0;
    const colour = m.colours[f];
    const tex = m.faceTextures[f];
    for (let k = 0; k < 3; k++) {
      const v = m.indices[f * 3 + k];
      for (let j = 0; j < 3; j++) {
        const p = pos[v * 3 + j];
        corners[o + j] = p;
        if (p < lo[j]) lo[j] = p;
        if (p > hi[j]) hi[j] = p;
        corners[o + 3 + j] = flat ? faceN[f * 3 + j] : vertN[v * 3 + j];
      }
      corners[o + 6] = colour >> 10;
      corners[o + 7] = (colour >> 7) & 7;
      corners[o + 8] = colour & 127;
      corners[o + 9] = m.alphas ? m.alphas[f] : 0;
      corners[o + 10] = m.priorities ? m.priorities[f] : 0;
      corners[o + 11] = flat ? 1 : 0;
      corners[o + 12] = tex >= 0 ? m.uvs[f * 6 + k * 2] : 0;
      corners[o + 13] = tex >= 0 ? m.uvs[f * 6 + k * 2 + 1] : 0;
      corners[o + 14] = tex;
      o += CORNER_FLOATS;
    }
  }
  if (m.faceCount === 0) {
    lo.fill(-1);
    hi.fill(1);
  }
  return { corners, opaqueFaces, faces: m.faceCount, frame: viewFrame(lo, hi) };
}

function viewFrame(lo: number[], hi: number[]): ViewFrame {
  const halfHeight = (hi[1] - lo[1]) / 2;
  const side = Math.max(Math.abs(lo[0]), Math.abs(hi[0]), Math.abs(lo[2]), Math.abs(hi[2]));
  const halfWidth = Math.max(side, (hi[0] - lo[0]) / 2, (hi[2] - lo[2]) / 2);
  return {
    centre: [0, (lo[1] + hi[1]) / 2, 0],
    halfHeight,
    halfWidth,
    radius: Math.hypot(side, halfHeight),
  };
}

const TAN15 = Math.tan((15 * Math.PI) / 180);

export interface Camera {
  distance: number;
  near: number;
  far: number;
  /** Column-major perspective matrix. */
  projection: Float32Array;
}

export function camera(frame: ViewFrame, aspect: number, fill: number, zoom: number): Camera {
  const fit = Math.max(frame.halfHeight / fill / TAN15, frame.halfWidth / fill / (TAN15 * aspect));
  const distance = (fit + frame.halfWidth) / zoom;
  const near = Math.max(1, distance / 100);
  const far = distance + 4 * frame.radius + 10;
  const f = 1 / TAN15;
  const projection = new Float32Array([
    f / aspect, 0, 0, 0,
    0, f, 0, 0,
    0, 0, (far + near) / (near - far), -1,
    0, 0, (2 * far * near) / (near - far), 0,
  ]);
  return { distance, near, far, projection };
}

/** Rows (cos y, 0, sin y), (sin p sin y, cos p, -sin p cos y), (-cos p sin y, sin p, cos p cos y); angles in radians. */
export function rotationRows(yaw: number, pitch: number): number[][] {
  const cy = Math.cos(yaw), sy = Math.sin(yaw), cp = Math.cos(pitch), sp = Math.sin(pitch);
  return [
    [cy, 0, sy],
    [sp * sy, cp, -sp * cy],
    [-cp * sy, sp, cp * cy],
  ];
}

/** The same rotation, column-major for a mat3 uniform. */
export function rotationMatrix(yaw: number, pitch: number): Float32Array {
  const r = rotationRows(yaw, pitch);
  return new Float32Array([r[0][0], r[1][0], r[2][0], r[0][1], r[1][1], r[2][1], r[0][2], r[1][2], r[2][2]]);
}

export interface Light {
  /** Unit light vector in view space, turned by the starting view only. */
  direction: [number, number, number];
  /** k for smooth and for flat faces. */
  smooth: number;
  flat: number;
  ambient: number;
}

export function lightFor(l: ModelLighting, yaw: number, pitch: number): Light {
  const v = [l.x, -l.y, -l.z];
  const r = rotationRows(yaw, pitch);
  const t = r.map((row) => row[0] * v[0] + row[1] * v[1] + row[2] * v[2]);
  const len = Math.hypot(t[0], t[1], t[2]) || 1;
  const m = Math.trunc(Math.hypot(l.x, l.y, l.z));
  const f = (l.contrast * m) >> 8;
  return {
    direction: [t[0] / len, t[1] / len, t[2] / len],
    smooth: f === 0 ? 0 : (m * 256) / f,
    flat: f === 0 ? 0 : (m * 256) / (f + (f >> 1)),
    ambient: l.ambient,
  };
}

/** The texture's scroll after `seconds`: (seconds × speed × 50 / 128) mod 1 along its direction. */
export function textureOffset(direction: number, speed: number, seconds: number): [number, number] {
  if (!(direction > 0 && speed > 0)) return [0, 0];
  const s = ((seconds * speed * 50) / 128) % 1;
  switch (direction) {
    case 1: return [0, -s];
    case 2: return [s, 0];
    case 3: return [0, s];
    case 4: return [-s, 0];
    default: return [0, 0];
  }
}
