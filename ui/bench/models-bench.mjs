// Models benchmark: item icons per second (ItemIconRenderer, the sample items, scaled 2 times)
// in Node and in Chromium, beside a peer in the same run (the browser's 2D canvas filling the
// same triangles and reading its pixels back), and the time to make one turntable (100 pictures
// of 200×200 with software WebGL) beside 100 PNG encodings of a 200×200 2D canvas.
//
// Needs the built models package: build/ui/tools/models.iife.js (`make build`), or
// TARNWICK_MODELS_BUNDLE.
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const here = import.meta.dirname;
const repo = resolve(here, '../..');
const bundlePath = process.env.TARNWICK_MODELS_BUNDLE ?? resolve(repo, process.env.BUILD ?? 'build', 'ui/tools/models.iife.js');
const bundle = readFileSync(bundlePath, 'utf8');
const samples = JSON.parse(readFileSync(resolve(repo, 'sampledata/models.json'), 'utf8'));
const items = Object.values(samples.item);
const SECONDS = Number(process.env.BENCH_SECONDS ?? 2);
const GOAL = 5000;

const fmt = (n) => Math.round(n).toLocaleString('en');

// ---- Node ----

function nodeIcons() {
  // In this realm (a separate vm context would slow every global look-up).
  const models = new Function(bundle + '\n;return models;')();
  const prepared = items.map((raw) => {
    const model = models.decodeModel(raw);
    const textures = model.textures.map((t) => {
      const png = PNG.sync.read(Buffer.from(t.png, 'base64'));
      return models.iconTexture({ width: png.width, height: png.height, data: new Uint8ClampedArray(png.data) }, t.opaque);
    });
    return { model, textures };
  });
  let n = 0;
  const end = performance.now() + SECONDS * 1000;
  const start = performance.now();
  while (performance.now() < end) {
    for (const p of prepared) models.itemIconPicture(p.model, p.textures, { scale: 2 });
    n += prepared.length;
  }
  return n / ((performance.now() - start) / 1000);
}

// ---- Chromium ----

async function inChromium() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
    headless: true,
  });
  try {
    const tab = await browser.newPage();
    await tab.setContent('<!doctype html><html><body></body></html>');
    await tab.addScriptTag({ content: bundle + '\n;window.models = models;' });
    const icons = await tab.evaluate(
      async ([raws, seconds]) => {
        const m = window.models;
        const prepared = [];
        for (const raw of raws) {
          const model = m.decodeModel(raw);
          prepared.push({ model, textures: await m.pageIconTextures(model) });
        }
        const time = (fn) => {
          let n = 0;
          const start = performance.now();
          const end = start + seconds * 1000;
          while (performance.now() < end) {
            for (const p of prepared) fn(p);
            n += prepared.length;
          }
          return n / ((performance.now() - start) / 1000);
        };
        const ours = time((p) => m.itemIconPicture(p.model, p.textures, { scale: 2 }));
        // The peer: the 2D canvas fills the same faces (front view, flat colours) and gives its pixels back.
        const c = document.createElement('canvas');
        c.width = 36;
        c.height = 32;
        const g = c.getContext('2d', { willReadFrequently: true });
        const peer = time((p) => {
          const { positions: v, indices: ix, faceCount } = p.model;
          g.clearRect(0, 0, 36, 32);
          for (let f = 0; f < faceCount; f++) {
            const a = ix[f * 3] * 3, b = ix[f * 3 + 1] * 3, d = ix[f * 3 + 2] * 3;
            g.fillStyle = f & 1 ? '#806040' : '#604020';
            g.beginPath();
            g.moveTo(18 + v[a] / 8, 16 + v[a + 1] / 8);
            g.lineTo(18 + v[b] / 8, 16 + v[b + 1] / 8);
            g.lineTo(18 + v[d] / 8, 16 + v[d + 1] / 8);
            g.fill();
          }
          g.getImageData(0, 0, 36, 32);
        });
        return { ours, peer };
      },
      [items, SECONDS],
    );
    const turntable = await tab.evaluate(async (raw) => {
      const m = window.models;
      const t0 = performance.now();
      const set = await new m.Turntables(async () => raw).get(1);
      const ours = performance.now() - t0;
      if (!set || set.frames.length !== 100) throw new Error('no turntable');
      const c = document.createElement('canvas');
      c.width = c.height = 200;
      const g = c.getContext('2d');
      const t1 = performance.now();
      for (let i = 0; i < 100; i++) {
        g.fillStyle = `hsl(${i * 3.6}, 60%, 50%)`;
        g.fillRect(50, 50, 100, 100);
        await new Promise((ok) => c.toBlob(ok, 'image/png'));
      }
      return { ours, peer: performance.now() - t1 };
    }, samples.item['1004']);
    return { icons, turntable };
  } finally {
    await browser.close();
  }
}

const node = nodeIcons();
console.log(`item icons, Node: ${fmt(node)} a second (goal at least ${fmt(GOAL)}: ${(node / GOAL).toFixed(2)} of it)`);
const c = await inChromium();
console.log(
  `item icons, Chromium: ${fmt(c.icons.ours)} a second; the 2D canvas filling the same faces: ${fmt(c.icons.peer)} a second; ` +
    `ratio ${(c.icons.ours / c.icons.peer).toFixed(2)} (goal at least ${fmt(GOAL)}: ${(c.icons.ours / GOAL).toFixed(2)} of it)`,
);
console.log(
  `one turntable (100 pictures of 200×200, software WebGL): ${fmt(c.turntable.ours)} ms; ` +
    `100 PNG encodings of a 200×200 2D canvas: ${fmt(c.turntable.peer)} ms; ratio ${(c.turntable.ours / c.turntable.peer).toFixed(2)}`,
);
