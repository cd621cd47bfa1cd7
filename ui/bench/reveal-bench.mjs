#!/usr/bin/env node
// Benchmark of My Shop's reveal show (not a test): a rare card's bang in the built page in mock
// mode, in Chromium, with the page thread's long tasks (PerformanceObserver 'longtask', over
// 50 ms), the intervals between animation frames and the page thread's busy time (Chromium's
// own counters) while the bang is on screen. The peer, in
// the same tab and run, is a plain CSS transform animating an element of the stage's size for
// the same time, so the ratio of frame rates shows what the show's effects cost. Each run
// reloads the sample shop, re-rolls it (the re-roll deals a rare card in slot 0) and reveals
// that card. Reads the built page from TARNWICK_UI_DIST or ui/dist.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { builtPage, launchChromium, servePage } from './pageKit.mjs';

const dist = builtPage();
const runs = Number(process.env.BENCH_RUNS ?? 3);
const BANG_MS = 6000; // the rare tier's show time (not fast: one card)

const { server, base } = await servePage(dist);
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 1280, height: 830 } });
const tab = await context.newPage();
const cdp = await context.newCDPSession(tab);
await cdp.send('Performance.enable');
/** The page thread's busy time so far in ms, split as Chromium counts it. */
async function busy() {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value * 1000]));
  return { task: m.TaskDuration, script: m.ScriptDuration, style: m.RecalcStyleDuration, layout: m.LayoutDuration };
}
tab.setDefaultTimeout(20_000);
// The sample account has been asked for a creator code already, so no prompt covers the shop.
const sampleAccount = JSON.parse(readFileSync(join(import.meta.dirname, '../../sampledata/profiles.json'), 'utf8')).discord.id;
await tab.addInitScript((id) => {
  localStorage.setItem('tarnwick.creatorAsked.' + id, '1');
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}, sampleAccount);

/** Frame intervals and long tasks on the page thread for `ms` from now. */
async function record(ms) {
  const before = await busy();
  const r = await tab.evaluate(
    (ms) =>
      new Promise((done) => {
        const from = performance.now();
        const times = [];
        const frame = (t) => {
          times.push(t);
          if (t - from < ms) requestAnimationFrame(frame);
          else {
            const intervals = times.slice(1).map((t, i) => t - times[i]);
            const tasks = window.__longTasks.filter((l) => l.start + l.duration > from && l.start < t);
            done({ span: t - times[0], frames: intervals.length, intervals, tasks: tasks.map((l) => l.duration) });
          }
        };
        requestAnimationFrame(frame);
      }),
    ms,
  );
  const after = await busy();
  r.busy = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
  return r;
}

async function rareBang(run) {
  // A new document each run: mock mode's shop starts afresh with its re-roll unused.
  await tab.goto(`${base}/?mock&run=${run}#/store/my-shop`);
  await tab.locator('.reroll').filter({ hasText: 'Re-roll' }).waitFor();
  await tab.locator('.reroll').click();
  await tab.getByRole('dialog').getByRole('button', { name: /^Re-roll for/ }).click();
  await tab.getByRole('button', { name: 'Mystery discount 1: reveal' }).click();
  await tab.locator('.reveal-stage[data-phase="bang"].tier-rare').waitFor();
  const r = await record(BANG_MS - 200);
  // The peer runs on the same page once the stage has gone.
  await tab.locator('.reveal-stage').waitFor({ state: 'detached' });
  return r;
}

/** The peer: one element of the stage's size turning by a CSS transform, on the same page. */
async function plainTransform() {
  await tab.evaluate(() => {
    const el = document.createElement('div');
    el.id = 'bench-peer';
    el.style.cssText = 'position:fixed;inset:0;z-index:60;background:radial-gradient(circle,#402c10,#000);animation:bench-spin 2s linear infinite';
    const style = document.createElement('style');
    style.textContent = '@keyframes bench-spin{from{transform:rotate(0) scale(1)}to{transform:rotate(360deg) scale(1.2)}}';
    document.head.append(style);
    document.body.append(el);
  });
  const r = await record(BANG_MS - 200);
  await tab.evaluate(() => document.getElementById('bench-peer')?.remove());
  return r;
}

const sum = (xs) => xs.reduce((a, b) => a + b, 0);
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const fps = (r) => (r.frames * 1000) / r.span;
const show = [];
const peer = [];
for (let i = 0; i < runs; i++) {
  show.push(await rareBang(i));
  peer.push(await plainTransform());
}
await browser.close();
server.close();

function line(name, rs) {
  const intervals = rs.flatMap((r) => r.intervals);
  const tasks = rs.flatMap((r) => r.tasks);
  const rate = sum(rs.map((r) => r.frames * 1000)) / sum(rs.map((r) => r.span));
  const spent = (k) => (sum(rs.map((r) => r.busy[k])) / sum(rs.map((r) => r.span))) * 1000;
  console.log(
    `${name}: ${rate.toFixed(1)} frames/s over ${rs.length} x ${(BANG_MS / 1000).toFixed(0)} s; frame interval median ${pct(intervals, 0.5).toFixed(1)} ms, ` +
      `95th ${pct(intervals, 0.95).toFixed(1)} ms, longest ${Math.max(...intervals).toFixed(1)} ms; ` +
      `long tasks ${tasks.length}${tasks.length ? ' (longest ' + Math.max(...tasks).toFixed(0) + ' ms)' : ''}; ` +
      `page thread busy ${spent('task').toFixed(0)} ms a second (script ${spent('script').toFixed(0)}, style ${spent('style').toFixed(0)}, layout ${spent('layout').toFixed(0)})`,
  );
  return { rate, tasks };
}
console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(', ')} (${runs} run(s))`);
const a = line('rare bang, mock mode', show);
const b = line('peer: plain CSS transform, same size and time', peer);
console.log(`ratio of frame rates bang/peer ${(a.rate / b.rate).toFixed(2)} (per run: ${show.map((r, i) => (fps(r) / fps(peer[i])).toFixed(2)).join(', ')})`);
// The goal: no long task over 50 ms on the page thread during the bang.
process.exit(a.tasks.length === 0 ? 0 : 1);
