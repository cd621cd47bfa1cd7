// The model description decoder and what the viewer prepares from it on the CPU.
import { describe as group, expect, test } from 'vitest';
import { base64Bytes, bytesBase64, decodeModel, DEFAULT_LIGHTING, MAX_FACES, MAX_TEXTURE_SIDE, MAX_VERTICES, pngSize, texturePng } from '../../src/models/description';
import { CORNER_FLOATS, lightFor, prepareModel, textureOffset } from '../../src/models/geometry';
import models from '@sampledata/models.json';
import { describe, hsl } from './modelKit';

const b64 = (a: ArrayBufferView) => bytesBase64(new Uint8Array(a.buffer, a.byteOffset, a.byteLength));

const tri = {
  verts: [[0, 0, 0], [100, -50, 7], [-32768, 32767, 3]],
  faces: [
    { v: [0, 1, 2] as [number, number, number], colour: 0xffff, flat: true, alpha: 200, priority: 11, texture: 1, uv: [0.5, 0.25, 1, 0, -1, 2] },
    { v: [2, 1, 0] as [number, number, number], colour: hsl(10, 3, 5), flat: false },
  ],
  textures: [{ png: 'AAAA', opaque: true }, { png: 'BBBB', anim: { direction: 3, speed: 2 } }],
  lighting: { ambient: 80, x: 1 },
};

group('decode', () => {
  test.each([16, 32] as const)('every field, with %i-bit indices', (bits) => {
    const m = decodeModel(describe({ ...tri, indexBits: bits, icon: { xan2d: 1, yan2d: 2, zan2d: 3, zoom2d: 4, xof2d: -5, yof2d: 6 } }));
    expect(m.kind).toBe('item');
    expect([m.vertexCount, m.faceCount]).toEqual([3, 2]);
    expect(Array.from(m.positions)).toEqual(tri.verts.flat());
    expect(Array.from(m.indices)).toEqual([0, 1, 2, 2, 1, 0]);
    expect(Array.from(m.colours)).toEqual([0xffff, hsl(10, 3, 5)]);
    expect(Array.from(m.flags)).toEqual([1, 0]);
    expect(Array.from(m.alphas!)).toEqual([200, 0]);
    expect(Array.from(m.priorities!)).toEqual([11, 0]);
    expect(m.textures).toEqual([
      { png: 'AAAA', direction: 0, speed: 0, opaque: true },
      { png: 'BBBB', direction: 3, speed: 2, opaque: false },
    ]);
    expect(Array.from(m.faceTextures)).toEqual([1, -1]);
    expect(Array.from(m.uvs)).toEqual([0.5, 0.25, 1, 0, -1, 2, 0, 0, 0, 0, 0, 0]);
    expect(m.lighting).toEqual({ ...DEFAULT_LIGHTING, ambient: 80, x: 1 });
    expect(m.icon).toEqual({ xan2d: 1, yan2d: 2, zan2d: 3, zoom2d: 4, xof2d: -5, yof2d: 6, positions: null, turned: false });
  });

  test('the optional arrays default: opaque, no priorities, untextured, default light; icon positions and turning', () => {
    const raw = describe({ verts: tri.verts, faces: [{ v: [0, 1, 2] }] });
    delete raw.flags;
    raw.icon = { xan2d: 0, yan2d: 0, zan2d: 0, zoom2d: 900, xof2d: 0, yof2d: 0, positions: b64(new Int16Array([1, 2, 3, 4, 5, 6, 7, 8, 9])) };
    const m = decodeModel(raw);
    expect(m.alphas).toBeNull();
    expect(m.priorities).toBeNull();
    expect(Array.from(m.flags)).toEqual([0]);
    expect(Array.from(m.faceTextures)).toEqual([-1]);
    expect(m.textures).toEqual([]);
    expect(m.lighting).toEqual(DEFAULT_LIGHTING);
    expect(Array.from(m.icon!.positions!)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(m.icon!.turned).toBe(true);
    expect(decodeModel({ ...raw, icon: undefined }).icon).toBeNull();
  });

  test('a model without faces decodes', () => {
    const m = decodeModel({ format: 1, kind: 'npc', vertex_count: 0, face_count: 0 });
    expect([m.faceCount, m.indices.length, m.kind]).toEqual([0, 0, 'npc']);
  });

  test('at most 16 textures are used; a face naming one beyond them draws from its colour', () => {
    const raw = describe({ ...tri, textures: Array.from({ length: 20 }, () => ({ png: '' })) });
    raw.face_textures = b64(new Uint8Array([18, 16]));
    raw.uvs = b64(new Float32Array([1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2]));
    const m = decodeModel(raw);
    expect(m.textures.length).toBe(16);
    expect(Array.from(m.faceTextures)).toEqual([-1, 15]);
    expect(Array.from(m.uvs.slice(6))).toEqual([2, 2, 2, 2, 2, 2]);
  });

  test.each([
    [{ format: 2 }, 'unsupported model format 2'],
    [{ format: '1' }, 'unsupported model format 1'],
    [{ format: 1.5 }, 'unsupported model format 1.5'],
    [{ format: null }, 'unsupported model format null'],
    [{ format: undefined }, 'unsupported model format undefined'],
    [{ indices: b64(new Uint16Array([0, 1, 3, 0, 0, 0])) }, "The model's face 0 names vertex 3 of 3."],
    [{ positions: b64(new Int16Array([1, 2, 3])) }, "The model's positions are too short."],
    [{ positions: undefined }, "The model's positions are missing."],
    [{ colours: '!!!' }, "The model's colours are not Base64."],
    [{ face_count: -1 }, "The model's face count is not a count."],
    [{ face_count: MAX_FACES + 1 }, "The model's face count 100001 is above the limit of 100000."],
    [{ vertex_count: MAX_VERTICES + 1 }, "The model's vertex count 100001 is above the limit of 100000."],
  ])('%o fails with "%s"', (change, message) => {
    const raw = { ...describe(tri), ...change };
    expect(() => decodeModel(raw)).toThrow(new Error(message));
  });

  test('what is not a JSON object fails with one sentence', () => {
    for (const v of [null, [], 'x', 3]) expect(() => decodeModel(v)).toThrow('The model is not a JSON object.');
  });

  test('the sample models decode', () => {
    const all = [...Object.values(models.item), ...Object.values(models.npc), models.character, models.podium];
    for (const raw of all) expect(decodeModel(raw).faceCount).toBeGreaterThan(0);
    expect(decodeModel(models.item['1003']).priorities).not.toBeNull();
  });
});

group('Base64 fields', () => {
  test.each([
    ['QUJD', 'ABC'],
    ['QUI=', 'AB'],
    ['QUI', 'AB'],
    ['QQ==', 'A'],
    [' Q U\nJ D\t', 'ABC'],
    ['QQ==  \n = ', 'A'],
    ['QUJD\u00a0', 'ABC'],
    ['', ''],
  ])('%j reads as %j', (text, bytes) => {
    expect(new TextDecoder().decode(base64Bytes(text, 'colours'))).toBe(bytes);
  });

  test.each(['QQ==QQ==', 'Q', 'QU!D', 'QUJDé', 'QU\ud800JD'])('%j is not Base64', (text) => {
    expect(() => base64Bytes(text, 'colours')).toThrow(new Error("The model's colours are not Base64."));
  });

  // Each character is read once, whatever its kind: time in proportion to the length, also for
  // the long runs of white space and padding that a pattern matched from every start made slow.
  test.each([
    ['white space', ' '.repeat(200_000)],
    ['padding and white space', 'QQ' + '= \n'.repeat(70_000)],
    ['white space between the characters', 'QUJD '.repeat(50_000)],
  ])('%s: one read a character', (_, text) => {
    let reads = 0;
    const counted = Object.assign(new String(text), {
      charCodeAt(i: number) {
        reads++;
        return text.charCodeAt(i);
      },
    });
    base64Bytes(counted as unknown as string, 'colours');
    expect(reads).toBe(text.length);
  });
});

group('textures by their PNG header', () => {
  // A PNG's signature and header chunk; what follows it does not matter to the check.
  const header = (width: number, height: number) => {
    const b = new Uint8Array(33);
    b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(b.buffer).setUint32(16, width);
    new DataView(b.buffer).setUint32(20, height);
    return b;
  };

  test('the size is read from the header; what is not a PNG has none', () => {
    expect(pngSize(header(8192, 64))).toEqual({ width: 8192, height: 64 });
    expect(pngSize(header(1, 1).slice(0, 23))).toBeNull();
    expect(pngSize(new TextEncoder().encode('GIF89a' + ' '.repeat(30)))).toBeNull();
  });

  test.each([
    [MAX_TEXTURE_SIDE, MAX_TEXTURE_SIDE, null],
    [128, 128, null],
    [8192, 8192, "The model's texture is 8192x8192 pixels, above the limit of 512x512."],
    [MAX_TEXTURE_SIDE + 1, 1, "The model's texture is 513x1 pixels, above the limit of 512x512."],
    [1, 100_000, "The model's texture is 1x100000 pixels, above the limit of 512x512."],
  ])('%ix%i: %s', (w, h, message) => {
    const png = bytesBase64(header(w, h));
    if (message) expect(() => texturePng(png)).toThrow(new Error(message));
    else expect(texturePng(png).length).toBe(33);
  });

  test('a texture that is not a PNG is refused before decoding', () => {
    expect(() => texturePng(bytesBase64(new TextEncoder().encode('GIF89a' + ' '.repeat(30))))).toThrow("The model's texture is not a PNG picture.");
    expect(() => texturePng('!!')).toThrow("The model's texture pictures are not Base64.");
  });
});

group('what the viewer prepares', () => {
  test('a translucent face listed first is drawn after every opaque face', () => {
    const m = decodeModel(describe({
      verts: [[0, 0, 0], [10, 0, 0], [0, 10, 0]],
      faces: [{ v: [0, 1, 2], alpha: 100, colour: 1 }, { v: [0, 1, 2], colour: 2 }, { v: [0, 1, 2], colour: 3 }],
    }));
    const p = prepareModel(m);
    expect(p.opaqueFaces).toBe(2);
    const lightnessOf = (face: number) => p.corners[face * 3 * CORNER_FLOATS + 8];
    expect([lightnessOf(0), lightnessOf(1), lightnessOf(2)]).toEqual([2, 3, 1]);
  });

  test('a model without faces frames -1 to 1', () => {
    const p = prepareModel(decodeModel({ format: 1, kind: 'item', vertex_count: 0, face_count: 0 }));
    expect(p.frame).toEqual({ centre: [0, 0, 0], halfHeight: 1, halfWidth: 1, radius: Math.SQRT2 });
    expect(p.corners.length).toBe(0);
  });

  test('corner records: view coordinates, flat and smooth normals, colour parts, texture or -1', () => {
    const m = decodeModel(describe(tri));
    const p = prepareModel(m);
    const corner = (i: number) => Array.from(p.corners.slice(i * CORNER_FLOATS, (i + 1) * CORNER_FLOATS));
    // Face 1 (opaque) comes first; its first corner is vertex 2, (x, -y, -z).
    const c = corner(0);
    expect(c.slice(0, 3)).toEqual([-32768, -32767, -3]);
    expect(c.slice(6, 12)).toEqual([10, 3, 5, 0, 0, 0]);
    expect(c.slice(12)).toEqual([0, 0, -1]);
    // The smooth face's vertex normal is its (unit) face normal: vertex 2 is in no other smooth face.
    expect(Math.hypot(c[3], c[4], c[5])).toBeCloseTo(1, 5);
    // Face 0 (translucent, flat, textured): the face normal is the reverse of face 1's.
    const d = corner(3);
    expect(d.slice(3, 6).map((v) => Math.round(v * 1e5))).toEqual(c.slice(3, 6).map((v) => Math.round(-v * 1e5)));
    expect(d.slice(6, 12)).toEqual([63, 7, 127, 200, 11, 1]);
    expect(d.slice(12)).toEqual([0.5, 0.25, 1]);
    // View y runs from -32767 to 50.
    expect(p.frame.centre).toEqual([0, (50 - 32767) / 2, 0]);
  });

  test('the light: default lighting gives k 77.4 for smooth and 51.7 for flat faces; turned by the starting view', () => {
    const l = lightFor(DEFAULT_LIGHTING, 0, 0);
    expect(l.smooth).toBeCloseTo((65 * 256) / 215, 6);
    expect(l.flat).toBeCloseTo((65 * 256) / (215 + 107), 6);
    const len = Math.hypot(30, 50, 30);
    expect(l.direction.map((v) => v * len)).toEqual([-30, 50, 30].map((v) => expect.closeTo(v, 6)));
    const turned = lightFor(DEFAULT_LIGHTING, Math.PI / 2, 0).direction;
    expect(turned.map((v) => v * len)).toEqual([30, 50, 30].map((v) => expect.closeTo(v, 6)));
    expect(lightFor({ ...DEFAULT_LIGHTING, contrast: 0 }, 0, 0)).toMatchObject({ smooth: 0, flat: 0 });
  });

  test.each([
    [1, [0, -0.5]],
    [2, [0.5, 0]],
    [3, [0, 0.5]],
    [4, [-0.5, 0]],
    [5, [0, 0]],
  ])('texture animation, direction %i', (direction, offset) => {
    // speed 1 for 1.28 s: 1.28 × 50 / 128 = 0.5.
    expect(textureOffset(direction, 1, 1.28).map((v) => v + 0)).toEqual(offset.map((v) => expect.closeTo(v, 9)));
    expect(textureOffset(direction, 0, 1.28)).toEqual([0, 0]);
  });
});
