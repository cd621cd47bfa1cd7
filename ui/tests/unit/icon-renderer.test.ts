// ItemIconRenderer on small crafted models: what each step shows in pixels.
import { describe as group, expect, test } from 'vitest';
import { decodeModel } from '../../src/models/description';
import { ItemIconRenderer, iconPalette, iconTexture, itemIconPicture, trimPicture, scalePicture, type Picture } from '../../src/models/itemIcon';
import { describe, hsl, square, type Face, type Shape } from './modelKit';

const plain = new ItemIconRenderer({ outline: 0, shadow: 0 });

function draw(shape: Shape, r = plain, textures: (Picture | null)[] = []): Picture {
  const p = r.render(decodeModel(describe(shape)), textures);
  if (!p) throw new Error('no picture');
  return p;
}

const rgba = (p: Picture, x: number, y: number) => Array.from(p.data.subarray((y * p.width + x) * 4, (y * p.width + x) * 4 + 4));
const rgb = (p: Picture, x: number, y: number) => {
  const [r, g, b, a] = rgba(p, x, y);
  return a === 0 ? null : (r << 16) | (g << 8) | b;
};

/** The drawn pixels as "x,y" texts. */
function drawn(p: Picture): Set<string> {
  const out = new Set<string>();
  for (let y = 0; y < p.height; y++) for (let x = 0; x < p.width; x++) if (p.data[(y * p.width + x) * 4 + 3]) out.add(`${x},${y}`);
  return out;
}

function box(p: Picture): [number, number, number, number] | null {
  const t = trimPicture(p);
  if (!t) return null;
  let x0 = 99, y0 = 99;
  for (const k of drawn(p)) {
    const [x, y] = k.split(',').map(Number);
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
  }
  return [x0, y0, x0 + t.width, y0 + t.height];
}

/** Several squares (each with its own face looks) in one shape. */
function squares(...parts: [[number, number, number, number, number], Partial<Face>][]): Shape {
  const verts: number[][] = [];
  const faces: Face[] = [];
  for (const [[x0, y0, x1, y1, z], look] of parts) {
    const s = square(x0, y0, x1, y1, z, verts.length);
    verts.push(...s.verts);
    faces.push(...s.faces.map((f) => ({ ...f, ...look })));
  }
  return { verts, faces };
}

test('a square facing the camera fills the rows and columns the projection gives it', () => {
  expect(box(draw(squares([[8, 6, 20, 30, 512], {}])))).toEqual([8, 6, 20, 30]);
});

group('clipping and culling', () => {
  // A square of two faces at z 50 (one unit is ten pixels there); vertex 1 belongs to the first face only.
  const at50 = (z1: number): Shape => ({
    verts: [[-1, -1, 50], [1, -1, z1], [1, 1, 50], [-1, 1, 50]],
    faces: [{ v: [0, 2, 1] }, { v: [0, 3, 2] }],
  });

  test('a corner at z 50 is drawn; at 49 its face is skipped and the other face still drawn', () => {
    const whole = draw(at50(50));
    expect(box(whole)).toEqual([6, 6, 26, 26]);
    const half = draw(at50(49));
    expect(rgb(half, 24, 8)).toBeNull(); // upper-right: the clipped face
    expect(rgb(half, 8, 24)).not.toBeNull();
    expect(drawn(half).size).toBeLessThan(drawn(whole).size);
  });

  test('faces turning counter-clockwise on screen face away: nothing drawn, and trimmed there is no picture', () => {
    const s = squares([[8, 8, 20, 20, 512], {}]);
    s.faces = s.faces.map((f) => ({ ...f, v: [f.v[0], f.v[2], f.v[1]] as [number, number, number] }));
    const p = new ItemIconRenderer().render(decodeModel(describe(s)), [])!;
    expect([p.width, p.height]).toEqual([36, 32]);
    expect(drawn(p).size).toBe(0);
    expect(itemIconPicture(decodeModel(describe(s)), [], { trim: true })).toBeNull();
    expect(itemIconPicture(decodeModel(describe(s)), [])).not.toBeNull();
  });
});

test('negative values shift right by flooring: a vertex at x 10 turned half round lands at -10, not -9', () => {
  // zan2d 1024: sin is 0 and cos -65535 in the client's table, so x' = (x × -65535) >> 16.
  const p = draw({
    verts: [[10, 0, 512], [-20, 0, 512], [-20, 20, 512]],
    faces: [{ v: [0, 1, 2] }],
    icon: { zan2d: 1024 },
  });
  // Corners land at (6, 16), (35, 16), (35, -4): row 15 starts at column 7.45.
  expect(box(p)).toEqual([7, 0, 35, 16]);
  expect(rgb(p, 7, 15)).not.toBeNull();
});

group('colour 0 is stored as 1', () => {
  test('a palette entry that comes out black is 1, and so is the drawn pixel: it counts as drawn', () => {
    expect(iconPalette(4)[hsl(0, 0, 2)]).toBe(1);
    const r = new ItemIconRenderer({ brightness: 4, outline: 1, shadow: 0x302020 });
    const p = draw(squares([[10, 10, 20, 20, 512], { colour: hsl(0, 0, 2) }]), r);
    expect(rgba(p, 15, 15)).toEqual([0, 0, 1, 255]);
    // The outline rings the shape instead of filling it.
    expect(rgba(p, 9, 15)).toEqual([0, 0, 1, 255]);
    expect(box(p)).toEqual([9, 9, 22, 22]);
  });

  test('a black texel is stored as 1', () => {
    const black: Picture = { width: 1, height: 1, data: new Uint8ClampedArray([0, 0, 0, 255]) };
    const s = squares([[10, 10, 20, 20, 512], { texture: 0 }]);
    s.textures = [{ png: '', anim: { direction: 0, speed: 0 }, opaque: false }];
    expect(rgba(draw(s, plain, [iconTexture(black, false)]), 15, 15)).toEqual([0, 0, 1, 255]);
  });
});

group('outline and shadow', () => {
  const shape = squares([[10, 10, 20, 20, 512], {}]);

  test('outline 1 is a ring of 0x000001 around the drawn pixels; outline 2 adds a white ring around that', () => {
    const one = draw(shape, new ItemIconRenderer({ outline: 1, shadow: 0 }));
    expect(rgba(one, 9, 15)).toEqual([0, 0, 1, 255]);
    expect(rgba(one, 15, 20)).toEqual([0, 0, 1, 255]);
    expect(rgb(one, 9, 9)).toBeNull(); // diagonal neighbours do not count
    expect(rgb(one, 8, 15)).toBeNull();
    const two = draw(shape, new ItemIconRenderer({ outline: 2, shadow: 0 }));
    expect(rgb(two, 9, 15)).toBe(0x000001);
    expect(rgb(two, 8, 15)).toBe(0xffffff);
    expect(rgb(two, 9, 9)).toBe(0xffffff);
    expect(rgb(two, 7, 15)).toBeNull();
  });

  test('the shadow falls one pixel down and right of the drawn shape, without spreading', () => {
    const p = draw(shape, new ItemIconRenderer({ outline: 0, shadow: 0x302020 }));
    const shadow = new Set<string>();
    for (let y = 0; y < 32; y++) for (let x = 0; x < 36; x++) if (rgb(p, x, y) === 0x302020) shadow.add(`${x},${y}`);
    const expected = new Set<string>();
    for (let i = 11; i <= 20; i++) expected.add(`20,${i}`).add(`${i},20`);
    expect(shadow).toEqual(expected);
    // With the default outline the shadow is cast by the ring too.
    const q = draw(shape, new ItemIconRenderer());
    expect(rgb(q, 21, 20)).toBe(0x302020);
    expect(rgb(q, 21, 21)).toBeNull();
    expect(rgb(q, 9, 9)).toBeNull();
  });
});

/** The colour a face of that colour facing the camera gets, drawn alone. */
const alone = (colour: number) => rgb(draw(squares([[8, 8, 24, 24, 700], { colour }])), 16, 16);

group('painter\'s order and priorities', () => {
  const NEAR = hsl(0, 7, 60), FAR = hsl(22, 7, 60), FARTHEST = hsl(44, 7, 60);
  const top = (nearPriority: number | null, farPriority: number | null, farthest?: number) => {
    const parts: [[number, number, number, number, number], Partial<Face>][] = [
      [[8, 8, 20, 20, 600], { colour: NEAR, priority: nearPriority ?? 0 }],
      [[12, 12, 24, 24, 900], { colour: FAR, priority: farPriority ?? 0 }],
    ];
    if (farthest !== undefined) parts.push([[0, 26, 6, 31, 1500], { colour: FARTHEST, priority: farthest }]);
    const shape = squares(...parts);
    shape.priorities = nearPriority !== null;
    const p = draw(shape);
    const c = rgb(p, 16, 16);
    return c === alone(NEAR) ? 'near' : c === alone(FAR) ? 'far' : c;
  };

  test.each([
    ['no priorities: the nearer face is painted last', null, null, undefined, 'near'],
    ['equal priorities keep the depth order', 0, 0, undefined, 'near'],
    ['priority 10 behind a priority 0 face is drawn before it', 0, 10, undefined, 'near'],
    ['priority 11 waits for the priority 1 and 2 average: drawn after priority 0 though farther', 0, 11, 1, 'far'],
    ['the queue holds 10 before 11: a farther 11 covers a nearer 10', 10, 11, undefined, 'far'],
    ['a nearer 11 after a farther 10', 11, 10, undefined, 'near'],
  ])('%s', (_name, near, far, farthest, expected) => {
    expect(top(near, far, farthest)).toBe(expected);
  });
});

group('textures and transparency', () => {
  const red = (alpha: number): Picture => ({ width: 2, height: 2, data: new Uint8ClampedArray(Array(4).fill([200, 0, 0, alpha]).flat()) });
  const textured = (opaque: boolean) => {
    const s = squares([[10, 10, 20, 20, 512], { texture: 0, uv: [0, 0, 1, 1, 1, 0] }]);
    s.textures = [{ png: '', anim: { direction: 0, speed: 0 }, opaque }];
    return s;
  };

  test.each([
    [127, false, null],
    [128, false, 'red'],
    [127, true, 0x000001],
    [128, true, 'red'],
  ])('a texel of alpha %i (opaque texture: %s)', (alpha, opaque, expected) => {
    const c = rgb(draw(textured(opaque), plain, [iconTexture(red(alpha), opaque)]), 15, 15);
    if (expected === 'red') expect(c! >> 16).toBeGreaterThan(100);
    else expect(c).toBe(expected);
  });

  test('a texture that could not be read leaves its faces their colours', () => {
    const s = textured(false);
    s.faces = s.faces.map((f) => ({ ...f, colour: hsl(0, 0, 100) }));
    expect(rgb(draw(s, plain, [null]), 15, 15)).toBe(alone(hsl(0, 0, 100)));
  });

  test('a transparent face blends with what is under it, red-and-blue and green apart', () => {
    const under = hsl(0, 7, 60), over = hsl(44, 7, 60);
    const p = draw(squares([[8, 8, 24, 24, 900], { colour: under }], [[12, 12, 20, 20, 600], { colour: over, alpha: 64 }]));
    const a = alone(under)!, b = alone(over)!;
    const rb = (((b & 0xff00ff) * 192 + (a & 0xff00ff) * 64) >>> 8) & 0xff00ff;
    const g = (((b & 0xff00) * 192 + (a & 0xff00) * 64) >>> 8) & 0xff00;
    expect(rgb(p, 10, 10)).toBe(a);
    expect(rgb(p, 16, 16)).toBe(rb | g);
  });
});

test('helpers: scaling is nearest-neighbour, trimming keeps the drawn box', () => {
  const p = draw(squares([[10, 10, 12, 13, 512], {}]));
  const t = trimPicture(p)!;
  expect([t.width, t.height]).toEqual([2, 3]);
  const s = scalePicture(t, 2);
  expect([s.width, s.height]).toEqual([4, 6]);
  expect(rgba(s, 3, 5)).toEqual(rgba(t, 1, 2));
  expect(rgba(s, 0, 0)).toEqual(rgba(t, 0, 0));
});

test('no picture for a model without faces or without an icon record', () => {
  const empty = decodeModel(describe({ verts: [], faces: [] }));
  expect(new ItemIconRenderer().render(empty)).toBeNull();
  const noIcon = decodeModel(describe({ ...squares([[8, 8, 20, 20, 512], {}]), icon: null }));
  expect(itemIconPicture(noIcon, [])).toBeNull();
});

group('outside values that would break the arithmetic', () => {
  test('contrast 0 divides flat faces by 1, as smooth ones, instead of by 0', () => {
    const flat = squares([[10, 10, 20, 20, 512], { colour: hsl(20, 5, 100) }]);
    const smooth = squares([[10, 10, 20, 20, 512], { colour: hsl(20, 5, 100), flat: false }]);
    for (const s of [flat, smooth]) {
      s.lighting = { ambient: 64, contrast: 0 };
      // The light saturates (64 + 7680): lightness 126, where a division by 0 gave 2.
      expect(rgb(draw(s), 15, 15)).toBe(iconPalette(0.6)[hsl(20, 5, 126)]);
    }
  });

  test('icon angles beyond a whole turn wrap round', () => {
    const shape = squares([[8, 8, 20, 20, 512], {}]);
    const turned = draw({ ...shape, icon: { zan2d: 100 } });
    expect(draw({ ...shape, icon: { zan2d: 100 + 2048 } }).data).toEqual(turned.data);
  });
});
