#!/usr/bin/env node
// Makes the sample models of ../models.json (items, an npc, a character wearing gear and the
// podium's character) from simple solids: boxes, prisms and spheres, built here from nothing.
// Run it after changing a shape: `node sampledata/models/make-models.mjs`.
//
// Shapes are written in view coordinates (y up, the viewer looking down -z) with every
// triangle turning counter-clockwise seen from outside, then stored in game coordinates
// (x, -y, -z), which keeps the turning sense.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// ---- Colours in the game's 16-bit HSL form ----

const hsl = (hue, sat, light) => (hue << 10) | (sat << 7) | light;

// ---- PNG (8-bit RGBA, no filter) ----

const CRC = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(buf) {
  let c = -1;
  for (const b of buf) c = CRC[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(width, height, pixel) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), y * (width * 4 + 1) + 1 + x * 4);
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head[8] = 8;
  head[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', head),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]).toString('base64');
}

// ---- Solids ----

class Mesh {
  constructor() {
    this.verts = [];
    this.faces = []; // { v: [a, b, c], colour, flat, alpha, priority, texture, uv }
  }
  vertex(p) {
    this.verts.push(p.map(Math.round));
    return this.verts.length - 1;
  }
  /**
   * Adds a convex solid: `tris` index its own `points`; every triangle is turned to face away
   * from the solid's centre, then `style(faceIndex, triangle)` gives its looks.
   */
  solid(points, tris, style) {
    const centre = [0, 1, 2].map((k) => points.reduce((s, p) => s + p[k], 0) / points.length);
    const base = this.verts.length;
    points.forEach((p) => this.vertex(p));
    tris.forEach((t, i) => {
      const [a, b, c] = t.map((k) => points[k]);
      const u = sub(b, a), v = sub(c, a);
      const n = cross(u, v);
      const mid = [0, 1, 2].map((k) => (a[k] + b[k] + c[k]) / 3);
      const tri = dot(n, sub(mid, centre)) < 0 ? [t[0], t[2], t[1]] : t;
      const flipped = tri !== t;
      const look = style(i, tri, flipped);
      this.faces.push({ v: tri.map((k) => base + k), ...look });
    });
  }
}

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

function place(p, { at = [0, 0, 0], rz = 0, rx = 0 } = {}) {
  let [x, y, z] = p;
  if (rx) [y, z] = [y * Math.cos(rx) - z * Math.sin(rx), y * Math.sin(rx) + z * Math.cos(rx)];
  if (rz) [x, y] = [x * Math.cos(rz) - y * Math.sin(rz), x * Math.sin(rz) + y * Math.cos(rz)];
  return [x + at[0], y + at[1], z + at[2]];
}

/** A box of half sizes (hx, hy, hz); quads split in two, with texture corners per quad. */
function box(mesh, [hx, hy, hz], where, look) {
  const pts = [];
  for (const x of [-hx, hx]) for (const y of [-hy, hy]) for (const z of [-hz, hz]) pts.push(place([x, y, z], where));
  const id = (x, y, z) => x * 4 + y * 2 + z;
  const quads = [
    [id(0, 0, 1), id(1, 0, 1), id(1, 1, 1), id(0, 1, 1)],
    [id(1, 0, 0), id(0, 0, 0), id(0, 1, 0), id(1, 1, 0)],
    [id(1, 0, 1), id(1, 0, 0), id(1, 1, 0), id(1, 1, 1)],
    [id(0, 0, 0), id(0, 0, 1), id(0, 1, 1), id(0, 1, 0)],
    [id(0, 1, 1), id(1, 1, 1), id(1, 1, 0), id(0, 1, 0)],
    [id(0, 0, 0), id(1, 0, 0), id(1, 0, 1), id(0, 0, 1)],
  ];
  const tris = quads.flatMap((q) => [[q[0], q[1], q[2]], [q[0], q[2], q[3]]]);
  const UV = [[0, 1], [1, 1], [1, 0], [0, 0]];
  mesh.solid(pts, tris, (i, _tri, flipped) => {
    const corners = i % 2 === 0 ? [0, 1, 2] : [0, 2, 3];
    const order = flipped ? [corners[0], corners[2], corners[1]] : corners;
    return { flat: true, ...look(Math.floor(i / 2)), uv: order.flatMap((k) => UV[k]) };
  });
}

/** A prism or frustum along y with n sides: radius r0 at y0, r1 at y1 (0 for a point). */
function prism(mesh, n, [r0, y0], [r1, y1], where, look) {
  const pts = [];
  const ring = (r, y) => {
    const start = pts.length;
    if (r === 0) pts.push(place([0, y, 0], where));
    else for (let i = 0; i < n; i++) pts.push(place([r * Math.cos((2 * Math.PI * i) / n), y, r * Math.sin((2 * Math.PI * i) / n)], where));
    return start;
  };
  const a = ring(r0, y0), b = ring(r1, y1);
  const at = (start, r, i) => (r === 0 ? start : start + (i % n));
  const tris = [];
  for (let i = 0; i < n; i++) {
    if (r0 && r1) tris.push([at(a, r0, i), at(b, r1, i), at(b, r1, i + 1)], [at(a, r0, i), at(b, r1, i + 1), at(a, r0, i + 1)]);
    else tris.push([at(a, r0, i), at(b, r1, i), r1 ? at(b, r1, i + 1) : at(a, r0, i + 1)]);
  }
  const capStart = tris.length;
  if (r0) for (let i = 1; i < n - 1; i++) tris.push([a, a + i, a + i + 1]);
  if (r1) for (let i = 1; i < n - 1; i++) tris.push([b, b + i, b + i + 1]);
  mesh.solid(pts, tris, (i) => look(i >= capStart ? 'cap' : 'side', i));
}

/** An ellipsoid of radii (rx, ry, rz) from rings of latitude, smooth shaded. */
function sphere(mesh, [rx, ry, rz], rings, segments, where, look) {
  const pts = [place([0, ry, 0], where)];
  for (let r = 1; r < rings; r++) {
    const t = (Math.PI * r) / rings;
    for (let s = 0; s < segments; s++) {
      const p = (2 * Math.PI * s) / segments;
      pts.push(place([rx * Math.sin(t) * Math.cos(p), ry * Math.cos(t), rz * Math.sin(t) * Math.sin(p)], where));
    }
  }
  pts.push(place([0, -ry, 0], where));
  const bottom = pts.length - 1;
  const at = (r, s) => 1 + (r - 1) * segments + (s % segments);
  const tris = [];
  for (let s = 0; s < segments; s++) tris.push([0, at(1, s), at(1, s + 1)]);
  for (let r = 1; r < rings - 1; r++)
    for (let s = 0; s < segments; s++) tris.push([at(r, s), at(r + 1, s), at(r + 1, s + 1)], [at(r, s), at(r + 1, s + 1), at(r, s + 1)]);
  for (let s = 0; s < segments; s++) tris.push([at(rings - 1, s), bottom, at(rings - 1, s + 1)]);
  mesh.solid(pts, tris, (i, tri) => look(i, tri.map((k) => pts[k])));
}

// ---- The description ----

function le(array, Type) {
  return Buffer.from(new Type(array).buffer).toString('base64');
}

function describe(mesh, { kind, icon, textures, indexBits = 16, lighting }) {
  const faces = mesh.faces;
  const game = mesh.verts.flatMap(([x, y, z]) => [x, -y, -z]);
  const model = {
    format: 1,
    kind,
    vertex_count: mesh.verts.length,
    face_count: faces.length,
    positions: le(game, Int16Array),
    indices: le(faces.flatMap((f) => f.v), indexBits === 32 ? Uint32Array : Uint16Array),
    index_bits: indexBits,
    colours: le(faces.map((f) => f.colour ?? 0), Uint16Array),
    flags: le(faces.map((f) => (f.flat ? 1 : 0)), Uint8Array),
  };
  if (faces.some((f) => f.alpha)) model.alphas = le(faces.map((f) => f.alpha ?? 0), Uint8Array);
  if (faces.some((f) => f.priority)) model.priorities = le(faces.map((f) => f.priority ?? 0), Uint8Array);
  if (textures) {
    model.textures = textures;
    model.face_textures = le(faces.map((f) => (f.texture === undefined ? 0 : f.texture + 1)), Uint8Array);
    model.uvs = le(faces.filter((f) => f.texture !== undefined).flatMap((f) => f.uv), Float32Array);
  }
  if (lighting) model.lighting = lighting;
  if (icon) model.icon = icon;
  return model;
}

// ---- Textures (16 by 16; alpha only 0 or 255 so every decoder reads the same texels) ----

const planks = png(16, 16, (x, y) => {
  const seam = y % 8 === 0 || (x === (y < 8 ? 5 : 11));
  const grain = ((x * 7 + y * 3) % 5) * 6;
  return seam ? [70, 40, 20, 255] : [150 + grain, 100 + grain / 2, 50, 255];
});
const runes = png(16, 16, (x, y) => {
  const on = (x === 3 || x === 12 || y === 4 || (x + y) % 7 === 0) && x > 1 && x < 14 && y > 1 && y < 14;
  const corner = (x < 2 || x > 13) && (y < 2 || y > 13);
  return corner ? [0, 0, 0, 0] : on ? [120, 220, 255, 255] : [90, 90, 100, 255];
});

// ---- Items ----

const items = {};

// A sword: flat blade, guard and grip; a long thin shape seen diagonally.
{
  const m = new Mesh();
  const steel = hsl(38, 1, 90), gold = hsl(8, 6, 60), grip = hsl(5, 4, 30);
  prism(m, 4, [18, 20], [0, 240], { rz: 0 }, () => ({ colour: steel, flat: true }));
  box(m, [50, 7, 10], { at: [0, 12, 0] }, () => ({ colour: gold }));
  prism(m, 6, [8, -60], [8, 5], {}, () => ({ colour: grip, flat: true }));
  sphere(m, [12, 12, 12], 4, 6, { at: [0, -70, 0] }, () => ({ colour: gold, flat: false }));
  items['4151'] = describe(m, {
    kind: 'item',
    icon: { xan2d: 500, yan2d: 0, zan2d: 512 + 256, zoom2d: 4200, xof2d: 0, yof2d: 0 },
  });
}

// A gem: a smooth sphere beside flat facets.
{
  const m = new Mesh();
  sphere(m, [70, 90, 70], 8, 12, {}, (_i, corners) => ({ colour: hsl(40, 7, 70 - Math.round(corners[0][1] / 6)), flat: false }));
  items['1002'] = describe(m, { kind: 'item', icon: { xan2d: 300, yan2d: 200, zan2d: 0, zoom2d: 3400, xof2d: 0, yof2d: 90 } });
}

// A shield: a board of priority 1 with an emblem of priorities 10 and 11 just in front of it
// (the queue of 10 and 11 waits until it is nearer than the board's average). 32-bit indices.
{
  const m = new Mesh();
  box(m, [110, 130, 12], {}, (side) => ({ colour: side === 0 ? hsl(2, 5, 45) : hsl(2, 4, 30), priority: 1 }));
  const front = 50;
  const quad = (x0, y0, x1, y1, look) => {
    const a = m.vertex([x0, y0, front]), b = m.vertex([x1, y0, front]), c = m.vertex([x1, y1, front]), d = m.vertex([x0, y1, front]);
    m.faces.push({ v: [a, b, c], flat: true, ...look }, { v: [a, c, d], flat: true, ...look });
  };
  quad(-20, -110, 20, 110, { colour: hsl(10, 7, 80), priority: 10 });
  quad(-90, -20, 90, 20, { colour: hsl(10, 7, 80), priority: 10 });
  quad(-35, -35, 35, 35, { colour: hsl(44, 7, 50), priority: 11 });
  items['1003'] = describe(m, {
    kind: 'item',
    indexBits: 32,
    icon: { xan2d: 60, yan2d: 1900, zan2d: 0, zoom2d: 4600, xof2d: 0, yof2d: -150, turned: false },
  });
}

// A crate with a plank texture on every side.
{
  const m = new Mesh();
  box(m, [70, 70, 70], {}, () => ({ colour: hsl(7, 5, 50), texture: 0 }));
  items['1004'] = describe(m, {
    kind: 'item',
    textures: [{ png: planks, anim: { direction: 0, speed: 0 }, opaque: true }],
    icon: { xan2d: 300, yan2d: 300, zan2d: 0, zoom2d: 3400, xof2d: 0, yof2d: 0 },
  });
}

// A rune tablet: a stone slab whose front carries glowing runes that scroll upwards.
{
  const m = new Mesh();
  box(m, [80, 110, 14], {}, (side) => (side === 0 ? { colour: hsl(36, 1, 40), texture: 0 } : { colour: hsl(36, 1, 35) }));
  items['1005'] = describe(m, {
    kind: 'item',
    textures: [{ png: runes, anim: { direction: 1, speed: 2 }, opaque: false }],
    icon: { xan2d: 150, yan2d: 1800, zan2d: 0, zoom2d: 4000, xof2d: 0, yof2d: -110 },
  });
}

// A potion: red liquid in a half-clear smooth bottle with a cork. The glass comes first in the
// face list, so only the drawing order keeps the liquid visible through it.
{
  const m = new Mesh();
  sphere(m, [60, 60, 60], 7, 10, { at: [0, -30, 0] }, () => ({ colour: hsl(30, 2, 100), alpha: 150, flat: false }));
  prism(m, 8, [22, 20], [22, 75], {}, () => ({ colour: hsl(30, 2, 100), alpha: 150, flat: false }));
  sphere(m, [48, 48, 48], 6, 8, { at: [0, -32, 0] }, () => ({ colour: hsl(0, 7, 50), flat: false }));
  prism(m, 8, [18, 75], [18, 100], {}, () => ({ colour: hsl(6, 4, 40), flat: true }));
  items['1006'] = describe(m, { kind: 'item', icon: { xan2d: 150, yan2d: 0, zan2d: 0, zoom2d: 3600, xof2d: 0, yof2d: -90 } });
}

// Any other id: a plain cube.
{
  const m = new Mesh();
  box(m, [40, 40, 40], {}, (side) => ({ colour: hsl(8, 4, 50 + side * 6) }));
  items.default = describe(m, { kind: 'item', icon: { xan2d: 300, yan2d: 300, zan2d: 0, zoom2d: 2200, xof2d: 0, yof2d: 0 } });
}

// ---- An npc: a slime with eyes ----

function slime() {
  const m = new Mesh();
  sphere(m, [90, 70, 80], 7, 12, { at: [0, 70, 0] }, () => ({ colour: hsl(20, 6, 55), flat: false }));
  for (const x of [-30, 30]) sphere(m, [12, 16, 8], 4, 6, { at: [x, 95, 74] }, () => ({ colour: hsl(0, 0, 4), flat: false }));
  return describe(m, { kind: 'npc' });
}

// ---- Characters wearing gear ----

function character({ body, legs, helm, cape }) {
  const m = new Mesh();
  const skin = hsl(5, 3, 70);
  box(m, [18, 55, 18], { at: [-22, 55, 0] }, () => ({ colour: legs }));
  box(m, [18, 55, 18], { at: [22, 55, 0] }, () => ({ colour: legs }));
  box(m, [44, 55, 24], { at: [0, 165, 0] }, () => ({ colour: body }));
  box(m, [13, 52, 13], { at: [-58, 160, 0], rz: -0.12 }, () => ({ colour: body }));
  box(m, [13, 52, 13], { at: [58, 160, 0], rz: 0.12 }, () => ({ colour: body }));
  sphere(m, [26, 30, 26], 6, 10, { at: [0, 250, 0] }, () => ({ colour: skin, flat: false }));
  prism(m, 8, [32, 255], [0, 300], {}, () => ({ colour: helm, flat: true }));
  box(m, [40, 60, 3], { at: [0, 150, -30] }, () => ({ colour: cape }));
  // A sword in the right hand and a shield on the left arm.
  prism(m, 4, [7, 95], [0, 215], { at: [70, 0, 30] }, () => ({ colour: hsl(38, 1, 90), flat: true }));
  box(m, [4, 45, 35], { at: [-76, 160, 0] }, () => ({ colour: hsl(2, 5, 40) }));
  return m;
}

const hero = character({ body: hsl(42, 4, 45), legs: hsl(6, 3, 30), helm: hsl(38, 1, 75), cape: hsl(0, 6, 40) });
const champion = character({ body: hsl(8, 6, 55), legs: hsl(42, 3, 25), helm: hsl(8, 6, 70), cape: hsl(42, 6, 35) });

const models = {
  item: items,
  npc: { 7273: slime(), default: slime() },
  character: describe(hero, { kind: 'character' }),
  podium: describe(champion, { kind: 'character' }),
};

writeFileSync(join(here, '..', 'models.json'), JSON.stringify(models, null, 2) + '\n');
