// ModelViewer and turntables in Chromium with software WebGL: the sample models against the
// reference pictures in model-refs/, and the rules that show in pixels.
import type { Browser, Page as Tab } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import sampleModels from '../../../sampledata/models.json';

const models = sampleModels as any;
import { blankPng, compareWithReference, drawnPixels, launchWebGlChromium, modelTab, readPng } from './modelKit';

let browser: Browser;
let tab: Tab;

beforeAll(async () => {
  browser = await launchWebGlChromium();
  tab = await modelTab(browser);
});

afterAll(async () => {
  await browser?.close();
});


async function snapshot(model: unknown, options: Record<string, unknown> = {}, size = 200, yaw = 30): Promise<Buffer> {
  const b64 = await tab.evaluate(([m, o, s, y]) => (window as any).models.snapshotBase64(m, o, s, s, y), [model, options, size, yaw] as const);
  return Buffer.from(b64, 'base64');
}

/** The colour at (x, y) of a PNG, [r, g, b, a]. */
function pixel(png: Buffer, x: number, y: number): number[] {
  const p = readPng(png);
  return Array.from(p.data.subarray((y * p.width + x) * 4, (y * p.width + x) * 4 + 4));
}

function opaqueShare(png: Buffer): number {
  const p = readPng(png);
  let n = 0;
  for (let i = 3; i < p.data.length; i += 4) if (p.data[i] > 0) n++;
  return n / (p.width * p.height);
}

const SAMPLES: [string, unknown][] = [
  ['item-4151', models.item['4151']],
  ['item-1002', models.item['1002']],
  ['item-1003', models.item['1003']],
  ['item-1004', models.item['1004']],
  ['item-1005', models.item['1005']],
  ['item-1006', models.item['1006']],
  ['npc-7273', models.npc['7273']],
  ['character', models.character],
];

describe('the sample models', () => {
  test.each(SAMPLES)('%s matches its reference picture', async (name, model) => {
    const png = await snapshot(model);
    expect(opaqueShare(png)).toBeGreaterThan(0.02);
    expect(compareWithReference(name, png)).toBeLessThan(0.01);
  });
});

// One triangle in the game's coordinates, facing the viewer at yaw 0.
const facing = (kind: string) => ({
  format: 1,
  kind,
  vertex_count: 3,
  face_count: 1,
  positions: Buffer.from(new Int16Array([-50, 50, 0, 50, 50, 0, 0, -50, 0]).buffer).toString('base64'),
  indices: Buffer.from(new Uint16Array([0, 1, 2]).buffer).toString('base64'),
  index_bits: 16,
  colours: Buffer.from(new Uint16Array([(20 << 10) | (6 << 7) | 70]).buffer).toString('base64'),
  flags: Buffer.from([1]).toString('base64'),
});

describe('drawing rules', () => {
  test('the triangle faces the viewer at yaw 0 (counter-clockwise fronts)', async () => {
    expect(opaqueShare(await snapshot(facing('character'), {}, 64, 0))).toBeGreaterThan(0.1);
  });

  test('items are drawn two-sided, characters are culled', async () => {
    expect(opaqueShare(await snapshot(facing('item'), {}, 64, 180))).toBeGreaterThan(0.1);
    expect(opaqueShare(await snapshot(facing('character'), {}, 64, 180))).toBe(0);
    // The option overrides the kind.
    expect(opaqueShare(await snapshot(facing('character'), { twoSided: true }, 64, 180))).toBeGreaterThan(0.1);
  });

  test('a model without faces draws nothing', async () => {
    const png = await snapshot({ format: 1, kind: 'item', vertex_count: 0, face_count: 0 }, {}, 64);
    expect(opaqueShare(png)).toBe(0);
  });

  test('a translucent face listed first is drawn after the opaque face behind it', async () => {
    // Two squares (two faces each): a half-clear blue one in front listed first, an opaque red one behind.
    const sq = (z: number) => [-60, -60, z, 60, -60, z, 60, 60, z, -60, 60, z];
    const model = {
      format: 1,
      kind: 'item',
      vertex_count: 8,
      face_count: 4,
      positions: Buffer.from(new Int16Array([...sq(-40), ...sq(40)]).buffer).toString('base64'),
      indices: Buffer.from(new Uint16Array([0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6]).buffer).toString('base64'),
      index_bits: 16,
      colours: Buffer.from(new Uint16Array([(43 << 10) | (7 << 7) | 60, (43 << 10) | (7 << 7) | 60, (0 << 10) | (7 << 7) | 60, (0 << 10) | (7 << 7) | 60]).buffer).toString('base64'),
      flags: Buffer.from([1, 1, 1, 1]).toString('base64'),
      alphas: Buffer.from([128, 128, 0, 0]).toString('base64'),
    };
    const png = await snapshot(model, {}, 64, 0);
    const [r, g, b, a] = pixel(png, 32, 32);
    expect(a).toBe(255);
    // Red from behind shows through the blue.
    expect(r).toBeGreaterThan(60);
    expect(b).toBeGreaterThan(60);
    expect(g).toBeLessThan(Math.min(r, b));
  });

  test('format 2 fails with the decoder\'s sentence and the caller keeps its fallback picture', async () => {
    const logged: string[] = [];
    const listener = (m: { text(): string }) => logged.push(m.text());
    tab.on('console', listener);
    const result = await tab.evaluate(() => {
      document.body.innerHTML = '<div id="box"><img id="fallback" alt="fallback" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="><div id="slot"></div></div>';
      const v = (window as any).models.mountModelViewer(document.getElementById('slot'), { format: 2 }, {}, 'character');
      return { viewer: v === null, fallback: !!document.getElementById('fallback'), canvases: document.querySelectorAll('canvas').length };
    });
    tab.off('console', listener);
    expect(result).toEqual({ viewer: true, fallback: true, canvases: 0 });
    expect(logged).toContain('3D character unavailable: unsupported model format 2');
  });

  test('a canvas without a 3D context fails with "WebGL is not available"', async () => {
    const message = await tab.evaluate(() => {
      const c = document.createElement('canvas');
      c.getContext('2d');
      try {
        new (window as any).models.ModelViewer(c);
        return 'made';
      } catch (e) {
        return (e as Error).message;
      }
    });
    expect(message).toBe('WebGL is not available');
  });
});

describe('turning, spinning and the context', () => {
  async function spinAfter(reduced: boolean, ms: number): Promise<number> {
    await tab.emulateMedia({ reducedMotion: reduced ? 'reduce' : 'no-preference' });
    return tab.evaluate(
      async ([model, wait]) => {
        document.body.innerHTML = '<canvas id="c" style="width:200px;height:200px"></canvas>';
        const v = new (window as any).models.ModelViewer(document.getElementById('c'), {});
        v.setModel(model);
        await new Promise((r) => setTimeout(r, wait));
        const yaw = v.view.yaw;
        v.dispose();
        return yaw;
      },
      [models.item['4151'], ms] as const,
    );
  }

  test('it spins on its own, but not when the system asks for reduced motion', async () => {
    expect(await spinAfter(false, 600)).toBeGreaterThan(1);
    expect(await spinAfter(true, 600)).toBe(0);
    await tab.emulateMedia({ reducedMotion: 'no-preference' });
  });

  test('drag turns and keeps pitch within 60 degrees, the wheel zooms within 0.5 to 4, a double click resets', async () => {
    await tab.evaluate((model) => {
      document.body.innerHTML = '<canvas id="c" style="width:300px;height:300px;display:block"></canvas>';
      const v = new (window as any).models.ModelViewer(document.getElementById('c'), { spin: false });
      v.setModel(model);
      (window as any).viewer = v;
    }, models.character);
    await tab.mouse.move(150, 150);
    await tab.mouse.down();
    await tab.mouse.move(250, 400, { steps: 5 });
    await tab.mouse.up();
    let view = await tab.evaluate(() => (window as any).viewer.view);
    expect(view.yaw).toBeCloseTo((100 * 0.01 * 180) / Math.PI, 3);
    expect(view.pitch).toBeCloseTo(60, 6);
    await tab.mouse.move(150, 150);
    await tab.mouse.wheel(0, -2000);
    await expect.poll(() => tab.evaluate(() => (window as any).viewer.view.zoom)).toBe(4);
    await tab.mouse.dblclick(150, 150);
    view = await tab.evaluate(() => (window as any).viewer.view);
    expect(view).toEqual({ yaw: 0, pitch: 8, zoom: 1 });
  });

  test('a lost context stops drawing and calls the handler', async () => {
    const called = await tab.evaluate(async (model) => {
      document.body.innerHTML = '<canvas id="c" style="width:100px;height:100px"></canvas>';
      const c = document.getElementById('c') as HTMLCanvasElement;
      let lost = 0;
      const v = new (window as any).models.ModelViewer(c, { onContextLost: () => lost++ });
      v.setModel(model);
      c.getContext('webgl')!.getExtension('WEBGL_lose_context')!.loseContext();
      await new Promise((r) => setTimeout(r, 100));
      let snapshot = 'taken';
      try {
        v.snapshotPixels(10, 10, 0);
      } catch (e) {
        snapshot = (e as Error).message;
      }
      return { lost, snapshot };
    }, models.item['4151']);
    expect(called).toEqual({ lost: 1, snapshot: 'The 3D view is gone.' });
  });
});

describe("a screen's viewer and its canvas", () => {
  const BACKGROUND: [number, number, number] = [0x1a, 0x15, 0x0f];
  const drawn = async () => drawnPixels(await tab.locator('#slot').screenshot(), BACKGROUND);

  async function mount(model: unknown): Promise<void> {
    await tab.evaluate((m) => {
      document.body.innerHTML = '<style>#slot canvas { display: block; width: 160px; height: 160px }</style><div id="slot" style="width:160px;height:160px"></div>';
      const w = window as any;
      w.events = [];
      w.viewer = w.models.mountModelViewer(
        document.getElementById('slot'),
        m,
        { spin: false, onContextLost: () => w.events.push('lost'), onContextRestored: () => w.events.push('restored') },
        'character',
        { className: 'view', title: 'Drag to turn', label: 'A character in 3D' },
      );
    }, model);
  }

  test('a closed viewer takes its canvas with it, and the next one in the same place draws on a new canvas', async () => {
    await mount(models.character);
    const first = await tab.evaluate(() => {
      const v = (window as any).viewer;
      (window as any).first = v.canvas;
      return { className: v.canvas.className, title: v.canvas.title, label: v.canvas.getAttribute('aria-label'), role: v.canvas.getAttribute('role') };
    });
    expect(first).toEqual({ className: 'view', title: 'Drag to turn', label: 'A character in 3D', role: 'img' });
    await expect.poll(drawn).toBeGreaterThan(500);
    for (let i = 0; i < 3; i++) {
      const after = await tab.evaluate((m) => {
        const w = window as any;
        const slot = document.getElementById('slot')!;
        w.viewer.dispose();
        const left = slot.querySelectorAll('canvas').length;
        w.viewer = w.models.mountModelViewer(slot, m, { spin: false }, 'character');
        return { left, now: slot.querySelectorAll('canvas').length, fresh: w.viewer.canvas !== w.first, oldGone: !w.first.isConnected };
      }, models.character);
      expect(after).toEqual({ left: 0, now: 1, fresh: true, oldGone: true });
      await expect.poll(drawn).toBeGreaterThan(500);
    }
  });

  test('a lost context hides the canvas and calls the handler; when it comes back the viewer draws again', async () => {
    await mount(models.item['1004']);
    await expect.poll(drawn).toBeGreaterThan(500);
    await tab.evaluate(() => {
      const w = window as any;
      w.lose = w.viewer.canvas.getContext('webgl').getExtension('WEBGL_lose_context');
      w.lose.loseContext();
    });
    await expect.poll(() => tab.evaluate(() => (window as any).events)).toEqual(['lost']);
    expect(await tab.evaluate(() => (window as any).viewer.canvas.hidden)).toBe(true);
    await tab.evaluate(() => (window as any).lose.restoreContext());
    await expect.poll(() => tab.evaluate(() => (window as any).events)).toEqual(['lost', 'restored']);
    expect(await tab.evaluate(() => (window as any).viewer.canvas.hidden)).toBe(false);
    await expect.poll(drawn).toBeGreaterThan(500);
    // The texture came back with the context: the snapshot matches a fresh viewer's.
    const again = await tab.evaluate(async () => {
      const v = (window as any).viewer;
      await v.texturesSettled();
      return (window as any).models.blobBase64(await v.snapshot(200, 200, 30));
    });
    expect(compareWithReference('item-1004', Buffer.from(again, 'base64'))).toBeLessThan(0.01);
    await tab.evaluate(() => (window as any).viewer.dispose());
  });
});

describe('textures above the size limit', () => {
  test('an 8192x8192 texture is left out by its header: the icon and the view draw from the colours, with a warning', async () => {
    const model = { ...models.item['1004'], textures: [{ ...models.item['1004'].textures[0], png: blankPng(8192, 8192).toString('base64') }] };
    const logged: string[] = [];
    const listener = (m: { text(): string }) => logged.push(m.text());
    tab.on('console', listener);
    const icon = await tab.evaluate((m) => (window as any).models.iconBase64(m, { scale: 1 }), model);
    const view = await snapshot(model);
    tab.off('console', listener);
    expect(icon).not.toBeNull();
    expect(opaqueShare(view)).toBeGreaterThan(0.02);
    expect(logged.filter((l) => l.startsWith('texture left out:'))).toEqual([
      "texture left out: The model's texture is 8192x8192 pixels, above the limit of 512x512.",
      "texture left out: The model's texture is 8192x8192 pixels, above the limit of 512x512.",
    ]);
  });
});

describe('turntables', () => {
  test('100 pictures of 200 by 200 with delay 2, made once per item, pausing every 20; none without a model or faces', async () => {
    const result = await tab.evaluate(async (model) => {
      const m = (window as any).models;
      let loads = 0;
      let pauses = 0;
      const t = new m.Turntables(
        async (id: number) => {
          loads++;
          return id === 1 ? model : id === 2 ? { format: 1, kind: 'item', vertex_count: 0, face_count: 0 } : null;
        },
        { pause: async () => void pauses++ },
      );
      const [a, b] = await Promise.all([t.get(1), t.get(1)]);
      const none = [await t.get(2), await t.get(3)];
      const img = new Image();
      img.src = a.frames[37];
      await img.decode();
      return { same: a === b, frames: a.frames.length, delays: [...new Set(a.delays)], loads, pauses, none, size: [img.width, img.height] };
    }, models.item['1004']);
    expect(result).toEqual({ same: true, frames: 100, delays: [2], loads: 3, pauses: 5, none: [null, null], size: [200, 200] });
  });

  test('a page kept busy gets its pictures without waiting for an idle moment', async () => {
    // A timer task of 20 ms after another leaves the page no idle time, as on a busy machine.
    // Pictures that waited for idle time (or even one task each) would let a round pass per
    // picture; made at once, a turntable of 100 lets only a few pass.
    const rounds = await tab.evaluate(async (model) => {
      const m = (window as any).models;
      let rounds = 0;
      let on = true;
      const busy = () => {
        const t = performance.now();
        while (performance.now() - t < 20);
        rounds++;
        if (on) setTimeout(busy, 0);
      };
      const t = new m.Turntables(async () => model, { pause: async () => undefined });
      setTimeout(busy, 0);
      const set = await t.get(1);
      on = false;
      if (set?.frames.length !== 100) throw new Error('no turntable');
      return rounds;
    }, models.item['1004']);
    expect(rounds).toBeLessThan(10);
  });
});
