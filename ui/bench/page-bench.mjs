#!/usr/bin/env node
// Benchmark of the page (not a test): the initial JavaScript's gzipped size, and the boot time in
// Chromium in mock mode, from navigation to the first drawn frame of the signed-in layout. The
// peer is a blank page loaded the same way in the same browser, so the ratio shows what the
// page itself costs. Reads the built page from TARNWICK_UI_DIST or ui/dist.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { builtPage, launchChromium, servePage } from './pageKit.mjs';

const dist = builtPage();
const runs = Number(process.env.BENCH_RUNS ?? 15);
const GOAL_KB = 150;
const GOAL_MS = 300;

// Initial JavaScript: the module scripts index.html loads and their static imports (modulepreload).
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const initial = [...html.matchAll(/<(?:script[^>]*type="module"[^>]*src|link[^>]*rel="modulepreload"[^>]*href)="([^"]+)"/g)].map((m) => m[1]);
let gz = 0;
let raw = 0;
for (const src of initial) {
  const bytes = readFileSync(join(dist, src.replace(/^\//, '')));
  raw += bytes.length;
  gz += gzipSync(bytes, { level: 9 }).length;
}

const { server, base } = await servePage(dist, { '/blank.html': '<!doctype html><title>blank</title><div id="app">Signed in</div>' });
const browser = await launchChromium();

// One tab for all runs, with the HTTP cache off: every run fetches the page afresh over loopback,
// while the browser's own start-up (a new renderer per context) stays out of the figures.
const context = await browser.newContext({ viewport: { width: 1280, height: 830 } });
const tab = await context.newPage();
const cdp = await context.newCDPSession(tab);
await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
await tab.addInitScript(() => {
  // The run ends at the first frame drawn after the signed-in layout (or the blank page's
  // content) appeared.
  const sel = location.pathname === '/blank.html' ? '#app' : '.navbar';
  const seen = () => {
    if (!document.querySelector(sel)) return false;
    requestAnimationFrame(() => (window.__drawnAt = performance.now()));
    return true;
  };
  new MutationObserver((_, obs) => seen() && obs.disconnect()).observe(document, { childList: true, subtree: true });
});

/** Milliseconds from navigation start to that first frame. */
async function boot(url) {
  await tab.goto(url);
  await tab.waitForFunction(() => window.__drawnAt !== undefined);
  return tab.evaluate(() => window.__drawnAt);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
await boot(`${base}/?mock`);
const page = [];
const blank = [];
for (let i = 0; i < runs; i++) {
  page.push(await boot(`${base}/?mock`));
  blank.push(await boot(`${base}/blank.html`));
}
await browser.close();
server.close();

const kb = gz / 1024;
const pageMs = median(page);
const blankMs = median(blank);
console.log(`initial JavaScript: ${initial.length} file(s), ${(raw / 1024).toFixed(1)} KB, ${kb.toFixed(1)} KB gzipped (goal at most ${GOAL_KB} KB)`);
console.log(`boot to the first signed-in frame, mock mode, median of ${runs}: ${pageMs.toFixed(0)} ms (goal at most ${GOAL_MS} ms)`);
console.log(`blank page, same browser, median of ${runs}: ${blankMs.toFixed(0)} ms; ratio page/blank ${(pageMs / blankMs).toFixed(2)}`);
process.exit(kb <= GOAL_KB && pageMs <= GOAL_MS ? 0 : 1);
