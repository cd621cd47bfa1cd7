// Models benchmark: item icons per second (ItemIconRenderer, the sample items, scaled 2 times)
// in Node and in Chromium, beside a peer in the same run (the browser's 2D canvas filling the
// same triangles and reading its pixels back), and the time to make one turntable (100 pictures
// of 200×200 with software WebGL) beside 100 PNG encodings of a 200×200 2D canvas. Icon rates
// are per second of CPU time (Node's own, the page's main thread in Chromium) because this
// machine is shared; wall-clock rates are printed beside them.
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
  // Warm up first (the palette is made once, the code gets compiled): steady state is measured.
  for (const warm = performance.now(); performance.now() - warm < 500; ) for (const p of prepared) models.itemIconPicture(p.model, p.textures, { scale: 2 });
  let n = 0;
  const end = performance.now() + SECONDS * 1000;
  const start = performance.now();
  const cpu = process.cpuUsage();
  while (performance.now() < end) {
    for (const p of prepared) models.itemIconPicture(p.model, p.textures, { scale: 2 });
    n += prepared.length;
  }
  const used = process.cpuUsage(cpu);
  return { wall: n / ((performance.now() - start) / 1000), cpu: n / ((used.user + used.system) / 1e6) };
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
    // CPU time of the page's main thread, so that a busy machine does not hide the figure.
    const cdp = await tab.context().newCDPSession(tab);
    await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    const threadTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
    await tab.evaluate(async (raws) => {
      const m = window.models;
      const prepared = [];
      for (const raw of raws) {
        const model = m.decodeModel(raw);
        prepared.push({ model, textures: await m.pageIconTextures(model) });
      }
      const c = document.createElement('canvas');
      c.width = 36;
      c.height = 32;
      const g = c.getContext('2d', { willReadFrequently: true });
      window.bench = {
        ours: (p) => m.itemIconPicture(p.model, p.textures, { scale: 2 }),
        // The peer: the 2D canvas fills the same faces (front view, flat colours) and gives its pixels back.
        peer: (p) => {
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
        },
        warm(name) {
          const fn = this[name];
          for (const start = performance.now(); performance.now() - start < 500; ) for (const p of prepared) fn(p);
        },
        loop(name, seconds) {
          const fn = this[name];
          let n = 0;
          const start = performance.now();
          while (performance.now() - start < seconds * 1000) {
            for (const p of prepared) fn(p);
            n += prepared.length;
          }
          return { n, wall: (performance.now() - start) / 1000 };
        },
      };
    }, items);
    const icons = {};
    for (const name of ['ours', 'peer']) {
      await tab.evaluate((n) => window.bench.warm(n), name);
      const t0 = await threadTime();
      const r = await tab.evaluate(([n, s]) => window.bench.loop(n, s), [name, SECONDS]);
      const cpu = (await threadTime()) - t0;
      icons[name] = { wall: r.n / r.wall, cpu: r.n / cpu };
    }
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

const load = (await import('node:os')).loadavg()[0].toFixed(1);
const node = nodeIcons();
const c = await inChromium();
console.log(`(load average ${load} on this machine: rates are given a second of CPU time, wall-clock in brackets)`);
console.log(`item icons, Node: ${fmt(node.cpu)} a second (${fmt(node.wall)}); goal at least ${fmt(GOAL)}: ${(node.cpu / GOAL).toFixed(2)} of it`);
console.log(
  `item icons, Chromium: ${fmt(c.icons.ours.cpu)} a second (${fmt(c.icons.ours.wall)}); the 2D canvas filling the same faces: ` +
    `${fmt(c.icons.peer.cpu)} a second (${fmt(c.icons.peer.wall)}); ratio ${(c.icons.ours.cpu / c.icons.peer.cpu).toFixed(2)}; ` +
    `goal at least ${fmt(GOAL)}: ${(c.icons.ours.cpu / GOAL).toFixed(2)} of it`,
);
console.log(
  `one turntable (100 pictures of 200×200, software WebGL): ${fmt(c.turntable.ours)} ms; ` +
    `100 PNG encodings of a 200×200 2D canvas: ${fmt(c.turntable.peer)} ms; ratio ${(c.turntable.ours / c.turntable.peer).toFixed(2)}`,
);
