// Hostile sizes in model descriptions:
// - a Base64 field holding 1 MB of white space, in the window's own engine (JavaScriptCore, run by
//   jsc-run.c, which scripts/bench.d/model-bounds compiles) and in Chromium: decodeModel's time
//   beside the engine removing the same white space with its own replace (JavaScriptCore) or
//   reading the text with atob (Chromium) and beside a script loop that only reads each character
//   once (the floor for any reader written in script), and the former trailing-padding pattern at 20,000 and
//   40,000 spaces, which grows with the square (Chromium's engine gives up on such patterns and
//   finishes them another way, so it is timed in the window's);
// - a model whose texture's PNG header says 8192×8192 (a few KB of file): the peak memory one item
//   icon and one viewer add to the browser's processes, beside decoding that PNG through the
//   canvas as the page did before (the peer).
// Goals: under 50 ms for the white space, under 64 MB for the texture.
//
// Needs the built models package: build/ui/tools/models.iife.js (`make build`), or
// TARNWICK_MODELS_BUNDLE.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

const here = import.meta.dirname;
const repo = resolve(here, '../..');
const bundlePath = process.env.TARNWICK_MODELS_BUNDLE ?? resolve(repo, process.env.BUILD ?? 'build', 'ui/tools/models.iife.js');
const bundle = readFileSync(bundlePath, 'utf8');
const samples = JSON.parse(readFileSync(resolve(repo, 'sampledata/models.json'), 'utf8'));
const MB = 1024 * 1024;

/** An all-black PNG of that size at one bit a pixel: small to send, width × height × 4 bytes once decoded. */
function blankPng(width, height) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([1, 0, 0, 0, 0], 8);
  const raw = Buffer.alloc((1 + Math.ceil(width / 8)) * height);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// ---- The browser's processes, by /proc ----

function children() {
  const byParent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(name));
    } catch {
      /* gone meanwhile */
    }
  }
  return byParent;
}

/** Every process below this one (the browser and its helpers). */
function descendants() {
  const byParent = children();
  const out = [];
  const walk = (pid) => {
    for (const c of byParent.get(pid) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(process.pid);
  return out;
}

function statusKb(pid, key) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

/** Resets each process's peak resident size to its current one (clear_refs 5) and notes the current sizes. */
function markMemory() {
  const before = new Map();
  for (const pid of descendants()) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      /* not ours or gone */
    }
    before.set(pid, statusKb(pid, 'VmRSS'));
  }
  return before;
}

/** MB the processes' peaks rose above their sizes at the mark (new processes count whole). */
function peakSince(before) {
  let kb = 0;
  for (const pid of descendants()) kb += Math.max(0, statusKb(pid, 'VmHWM') - (before.get(pid) ?? 0));
  return kb / 1024;
}

// ---- The cases ----

/** The white-space case in JavaScriptCore; null without JS_RUNNER (the compiled jsc-run). */
function whiteSpaceInWindowEngine() {
  const runner = process.env.JS_RUNNER;
  if (!runner) return null;
  const dir = mkdtempSync(join(tmpdir(), 'model-bounds-'));
  try {
    const script = join(dir, 'case.js');
    writeFileSync(
      script,
      `${bundle};\nvar raw = ${JSON.stringify(samples.item['4151'])};\n(${String(() => {
        const median = (fn, runs) => {
          const t = [];
          for (let i = 0; i < runs; i++) {
            const start = now();
            fn();
            t.push(now() - start);
          }
          return t.sort((a, b) => a - b)[runs >> 1];
        };
        const spaced = (n) => raw.colours.slice(0, 4) + ' '.repeat(n) + raw.colours.slice(4);
        const hostile = { ...raw, colours: spaced(1024 * 1024) };
        const ours = median(() => models.decodeModel(hostile), 7);
        const peer = median(() => hostile.colours.replace(/\s+/g, ''), 7);
        const loop = median(() => {
          const t = hostile.colours;
          let sum = 0;
          for (let i = 0; i < t.length; i++) sum += t.charCodeAt(i);
          return sum;
        }, 7);
        const former = [20_000, 40_000].map((n) => {
          const text = spaced(n);
          return median(() => text.replace(/[\s=]+$/g, ''), 1);
        });
        return JSON.stringify({ ours, peer, loop, former });
      })})()`,
    );
    return JSON.parse(execFileSync(runner, [script], { encoding: 'utf8' }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function freshTab(browser) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.setContent('<!doctype html><html><body></body></html>');
  await tab.addScriptTag({ content: bundle + '\n;window.models = models;' });
  return tab;
}

async function whiteSpace(browser) {
  const tab = await freshTab(browser);
  try {
    return await tab.evaluate((raw) => {
      const median = (fn, runs = 7) => {
        const t = [];
        for (let i = 0; i < runs; i++) {
          const start = performance.now();
          fn();
          t.push(performance.now() - start);
        }
        return t.sort((a, b) => a - b)[runs >> 1];
      };
      const spaced = (n) => raw.colours.slice(0, 4) + ' '.repeat(n) + raw.colours.slice(4);
      const hostile = { ...raw, colours: spaced(1024 * 1024) };
      const ours = median(() => window.models.decodeModel(hostile));
      const peer = median(() => atob(hostile.colours));
      const loop = median(() => {
        const t = hostile.colours;
        let sum = 0;
        for (let i = 0; i < t.length; i++) sum += t.charCodeAt(i);
        return sum;
      });
      return { ours, peer, loop };
    }, samples.item['4151']);
  } finally {
    await tab.context().close();
  }
}

async function bigTexture(browser, which) {
  const tab = await freshTab(browser);
  try {
    const raw = samples.item['1004'];
    const model = { ...raw, textures: [{ ...raw.textures[0], png: blankPng(8192, 8192).toString('base64') }] };
    await tab.evaluate((m) => (window.model = m), model);
    await tab.evaluate(() => new Promise((ok) => setTimeout(ok, 200)));
    const mark = markMemory();
    const start = performance.now();
    const result = await tab.evaluate(async (w) => {
      const m = window.models;
      if (w === 'ours') {
        const icon = await m.itemIconPixels(window.model, { scale: 2 });
        const viewer = new m.ModelViewer(document.createElement('canvas'), { spin: false, interactive: false });
        viewer.setModel(window.model);
        await viewer.texturesSettled();
        viewer.dispose();
        return icon ? 'icon' : 'no icon';
      }
      // The peer: the texture decoded through the canvas at the size its header claims, as before.
      const bytes = Uint8Array.from(atob(window.model.textures[0].png), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
      const c = document.createElement('canvas');
      c.width = bitmap.width;
      c.height = bitmap.height;
      const g = c.getContext('2d', { willReadFrequently: true });
      g.drawImage(bitmap, 0, 0);
      bitmap.close();
      return g.getImageData(0, 0, 128, 128).width === 128 ? 'decoded' : 'not decoded';
    }, which);
    const ms = performance.now() - start;
    return { mb: peakSince(mark), ms, result };
  } finally {
    await tab.context().close();
  }
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  headless: true,
});
try {
  const load = loadavg()[0].toFixed(1);
  const jsc = whiteSpaceInWindowEngine();
  const w = await whiteSpace(browser);
  const ours = await bigTexture(browser, 'ours');
  const peer = await bigTexture(browser, 'peer');
  const fmt = (n) => n.toFixed(1);
  console.log(`(load average ${load}; times are medians of 7 runs)`);
  if (jsc) {
    console.log(
      `1 MB of white space in a Base64 field, the window's engine: decodeModel ${fmt(jsc.ours)} ms; its own replace of the white space ${fmt(jsc.peer)} ms (ratio ${(jsc.ours / jsc.peer).toFixed(2)}); ` +
        `a script loop reading each character once ${fmt(jsc.loop)} ms (ratio ${(jsc.ours / jsc.loop).toFixed(2)}); goal under 50 ms: ${(jsc.ours / 50).toFixed(2)} of it`,
    );
    console.log(`the former trailing-padding pattern there: ${fmt(jsc.former[0])} ms at 20,000 spaces, ${fmt(jsc.former[1])} ms at 40,000`);
  } else console.log("(the window's engine skipped: JS_RUNNER is not set)");
  console.log(
    `1 MB of white space in a Base64 field, Chromium: decodeModel ${fmt(w.ours)} ms; atob of the same text ${fmt(w.peer)} ms (ratio ${(w.ours / w.peer).toFixed(2)}); ` +
      `a script loop reading each character once ${fmt(w.loop)} ms (ratio ${(w.ours / w.loop).toFixed(2)}); goal under 50 ms: ${(w.ours / 50).toFixed(2)} of it`,
  );
  console.log(
    `a texture whose header says 8192×8192: one icon and one viewer add ${fmt(ours.mb)} MB at the peak (${ours.result}, ${Math.round(ours.ms)} ms); ` +
      `decoding it through the canvas as before adds ${fmt(peer.mb)} MB (${Math.round(peer.ms)} ms); ratio ${(ours.mb / peer.mb).toFixed(3)}; ` +
      `goal under 64 MB: ${(ours.mb / 64).toFixed(2)} of it`,
  );
} finally {
  await browser.close();
}
