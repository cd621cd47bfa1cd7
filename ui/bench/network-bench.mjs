#!/usr/bin/env node
// Benchmark of the page over a far network (not a test): every screen in Chromium, browser mode,
// against the development server with a fixed delay (BENCH_DELAY_MS, 300 ms) added to every
// request, as a fresh start (a new tab opened at the screen, signed in) and as a move inside the
// page (from home, by the address fragment). Per screen it prints the number of server requests,
// the longest chain of requests that each start after the previous one ended (all of them, and
// the data alone: without pictures and item models), and the time until the main area stops
// changing. The peer is the delay itself: the times are also given in round trips.
//
// Goals: a screen's data within 1 round trip, 2 where they depend on each other (the friends chat,
// content pages); a fresh start settles within 2 round trips of the first request plus the
// pictures' one, a move with its pictures and item models one round trip after the data; no
// resource is asked twice by one screen. With TARNWICK_UI_BASE_DIST set (a page built
// from an earlier commit) the same walk runs on that page first, and both are printed.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { builtPage, launchChromium } from './pageKit.mjs';

const DELAY = Number(process.env.BENCH_DELAY_MS ?? 300);
/** The main area counts as still once it has not changed for this long and nothing is asked. */
const QUIET_MS = Number(process.env.BENCH_QUIET_MS ?? 1500);
const SETTLE_LIMIT_MS = 30_000;
const root = resolve(import.meta.dirname, '../..');

/** Screens whose data depend on each other: the friends chat (characters, then messages), content pages (page, then blocks). */
const DEPENDENT = new Set(['friends', 'page/events', 'page/showcase', 'page/wiki']);

async function startDevserver(dist, extra = []) {
  const bin = process.env.TARNWICK_DEVSERVER_BIN ?? join(root, process.env.BUILD ?? 'build', 'tarnwick-devserver');
  const data = mkdtempSync(join(tmpdir(), 'tarnwick-bench-'));
  const args = ['--port', '0', '--data', data, '--web', dist, '--sampledata', join(root, 'sampledata'), '--quiet', '--kdf-iterations', '1000', ...extra];
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) ok(out.slice(0, out.indexOf('\n')).trim());
    });
    child.once('exit', (code) => fail(new Error('the devserver ended (' + code + ') before it answered')));
  });
  const call = async (method, path, body, token) => {
    const headers = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = 'Bearer ' + token;
    const res = await fetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    return { status: res.status, body: await res.json().catch(() => null) };
  };
  return {
    url,
    call,
    close() {
      child.kill('SIGTERM');
      rmSync(data, { recursive: true, force: true });
    },
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A server request the page makes (its own files under /assets/ and the document are the page, not data). */
const counted = (path) => path.startsWith('/api/') || path.startsWith('/feed/');
const isPicture = (r) => r.type === 'image' || /\/(sprite|media|render)\//.test(r.path);
/** Item and character models: they follow the answer that names them (the store, the characters). */
const isModel = (r) => /\/v2\/model\/(item|npc|character)\//.test(r.path);

/** The longest run of requests each asked after the one before it was answered. */
function longestChain(requests) {
  const rs = [...requests].sort((a, b) => a.start - b.start);
  const depth = rs.map(() => 1);
  for (let i = 0; i < rs.length; i++)
    for (let j = 0; j < i; j++) if (rs[j].end !== null && rs[j].end <= rs[i].start) depth[i] = Math.max(depth[i], depth[j] + 1);
  return Math.max(0, ...depth);
}

/**
 * Runs the walk on one built page; answers a row per screen and kind. An older server (`missing`:
 * the endpoints it lacks) gets one fresh start and the moves to `older` twice over, and the
 * count of asks of each missing endpoint.
 */
async function walk(dist, label, missing = []) {
  const server = await startDevserver(dist, missing.flatMap((m) => ['--missing', m]));
  const browser = await launchChromium();
  const name = ('bench' + (process.pid % 10000)).slice(0, 12);
  const reg = await server.call('POST', '/auth/account/register', { username: name, password: 'correct horse' });
  if (reg.status !== 200) throw new Error('register: ' + JSON.stringify(reg.body));
  const token = reg.body.session;
  const accountId = String(reg.body.account.id);
  const store = await server.call('GET', '/launcher/v2/store');
  const product = store.body?.products?.[0]?.id;
  const all = ['home', 'store', ...(product !== undefined ? ['store/item/' + product] : []), 'store/tokens', 'store/bonds', 'store/my-shop', 'hiscores', 'vote', 'market', 'news', 'friends', 'settings', 'page/events', 'page/showcase', 'page/wiki'];
  // BENCH_SCREENS=store,vote walks those alone (home always: the moves start from it).
  const only = process.env.BENCH_SCREENS?.split(',');
  const older = ['home', 'store', 'store/tokens', 'news', 'page/events'];
  const screens = missing.length ? older : only ? all.filter((s) => s === 'home' || only.some((o) => s.startsWith(o))) : all;

  async function newTab() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 830 } });
    const requests = [];
    const byRequest = new Map();
    // The far network: every request of the server waits, nothing leaves this machine.
    await context.route(
      () => true,
      async (route) => {
        if (!route.request().url().startsWith(server.url)) return route.abort();
        await sleep(DELAY);
        await route.continue().catch(() => undefined);
      },
    );
    context.on('request', (r) => {
      if (!r.url().startsWith(server.url)) return;
      const u = new URL(r.url());
      if (!counted(u.pathname)) return;
      const rec = { method: r.method(), path: u.pathname + u.search, type: r.resourceType(), start: Date.now(), end: null };
      byRequest.set(r, rec);
      requests.push(rec);
    });
    const ended = (r) => {
      const rec = byRequest.get(r);
      if (rec) rec.end = Date.now();
    };
    context.on('requestfinished', ended);
    context.on('requestfailed', ended);
    const tab = await context.newPage();
    await tab.addInitScript(
      ({ token, account, id }) => {
        localStorage.setItem('tarnwick.creatorAsked.' + id, '1');
        if (!sessionStorage.getItem('seeded')) {
          sessionStorage.setItem('seeded', '1');
          localStorage.setItem('tarnwick.session', token);
          localStorage.setItem('tarnwick.account', account);
        }
        // The page's timers that keep data fresh (the world status every 5 or 30 s, home and the
        // navigation every minute, ...) stay off: each screen's figures hold what it asks itself.
        const later = window.setTimeout;
        const every = window.setInterval;
        window.setTimeout = (fn, ms, ...rest) => (ms >= 5000 ? later(() => undefined, 0) : later(fn, ms, ...rest));
        window.setInterval = (fn, ms, ...rest) => (ms >= 5000 ? every(() => undefined, 2 ** 30) : every(fn, ms, ...rest));
        // What the main area shows, without the digits (clocks and countdowns tick) and without
        // the frames of a playing render; the last time it changed.
        const sig = () => {
          const m = document.querySelector('main.main');
          if (!m) return '';
          const imgs = [...m.querySelectorAll('img:not(.render-frame)')];
          const loaded = imgs.filter((i) => i.complete && i.naturalWidth > 0).length;
          return m.textContent.replace(/\d/g, '') + '|' + m.querySelectorAll('*').length + '|' + loaded;
        };
        window.__sig = '';
        window.__changedAt = Date.now();
        setInterval(() => {
          const now = sig();
          if (now !== window.__sig) {
            window.__sig = now;
            window.__changedAt = Date.now();
          }
        }, 25);
      },
      { token, account: JSON.stringify({ username: name, avatar_url: '' }), id: accountId },
    );
    return { context, tab, requests };
  }

  /** Waits until the main area has been still for QUIET_MS with nothing in flight; the figures since `t0`. */
  async function settle(tab, requests, t0, screen, kind) {
    const limit = Date.now() + SETTLE_LIMIT_MS;
    for (;;) {
      await sleep(100);
      const changedAt = await tab.evaluate(() => window.__changedAt);
      const mine = requests.filter((r) => r.start >= t0);
      const busy = mine.some((r) => r.end === null);
      if ((!busy && Date.now() - Math.max(changedAt, ...mine.map((r) => r.end))) >= QUIET_MS || Date.now() > limit) {
        const keys = mine.map((r) => r.method + ' ' + r.path);
        const twice = [...new Set(keys.filter((k, i) => keys.indexOf(k) !== i))];
        const data = mine.filter((r) => !isPicture(r) && !isModel(r));
        if (process.env.BENCH_VERBOSE)
          for (const r of mine) console.log(`  ${kind} ${screen}: ${String(r.start - t0).padStart(5)} .. ${String(r.end === null ? '-' : r.end - t0).padStart(5)}  ${r.method} ${r.path}`);
        return {
          screen,
          kind,
          requests: mine.length,
          chain: longestChain(mine),
          dataChain: longestChain(data),
          settleMs: Math.max(0, changedAt - t0),
          afterFirstMs: mine.length ? Math.max(0, changedAt - Math.min(...mine.map((r) => r.start))) : 0,
          twice,
          timedOut: Date.now() > limit,
          // The first ask of an endpoint an older server lacks costs the fallback's round trip.
          missingAsked: mine.some((r) => missing.some((m) => r.path === '/api' + m)),
        };
      }
    }
  }

  const rows = [];
  for (const screen of missing.length ? ['home'] : screens) {
    const { context, tab, requests } = await newTab();
    const t0 = Date.now();
    await tab.goto(server.url + '/#/' + screen);
    rows.push(await settle(tab, requests, t0, screen, 'fresh'));
    await context.close();
  }
  const { context, tab, requests } = await newTab();
  await tab.goto(server.url + '/#/home');
  await settle(tab, requests, 0, 'home', 'warm-up');
  const go = async (route) => {
    const t0 = await tab.evaluate((r) => {
      const at = Date.now();
      window.__changedAt = at;
      location.hash = r;
      return at;
    }, '/' + route);
    return t0;
  };
  const moves = [...screens.slice(1), 'home'];
  for (const screen of missing.length ? [...moves, ...moves] : moves) {
    if (screen === 'home') await settle(tab, requests, await go('settings'), 'settings', 'between');
    const t0 = await go(screen);
    rows.push(await settle(tab, requests, t0, screen, 'move'));
    if (screen !== 'home') await settle(tab, requests, await go('home'), 'home', 'between');
  }
  // One session: the tab of the moves, from its start on.
  const asks = missing.map((m) => [m, requests.filter((r) => r.path === '/api' + m).length]);
  await context.close();
  await browser.close();
  server.close();
  return { label, rows, asks };
}

/** The goals of one row: an empty list when it meets them. */
function missed(r) {
  const out = [];
  // Each request starts once what it needs is known: the screen's data in one round trip, two
  // where they depend on each other.
  const extra = r.missingAsked ? 1 : 0;
  const dataGoal = (DEPENDENT.has(r.screen) ? 2 : 1) + extra;
  if (r.dataChain > dataGoal) out.push(`data chain ${r.dataChain} > ${dataGoal}`);
  // A fresh start: within 2 round trips of the first request plus the pictures' one; a move:
  // pictures and models one round trip after the data they are named in.
  const goal = r.kind === 'fresh' ? 3 + extra : dataGoal + 1;
  if (r.chain > goal) out.push(`chain ${r.chain} > ${goal}`);
  if (r.twice.length > 0) out.push('asked twice: ' + r.twice.join(', '));
  if (r.timedOut) out.push('never settled');
  return out;
}

function print({ label, rows, asks }) {
  console.log(`\n${label}: ${DELAY} ms added to every request, main area still for ${QUIET_MS} ms`);
  console.log('kind   screen               requests  chain  data chain  settled ms  after the first request (ms, round trips)  goals');
  let fails = 0;
  for (const r of rows) {
    const m = missed(r);
    if (m.length) fails++;
    console.log(
      `${r.kind.padEnd(6)} ${r.screen.padEnd(20)} ${String(r.requests).padStart(8)}  ${String(r.chain).padStart(5)}  ${String(r.dataChain).padStart(10)}  ${String(r.settleMs).padStart(10)}  ${String(r.afterFirstMs).padStart(8)} ${('(' + (r.afterFirstMs / DELAY).toFixed(1) + ')').padStart(7)}                          ${m.length ? 'MISSED ' + m.join('; ') : 'met'}`,
    );
  }
  const sum = (kind) => rows.filter((r) => r.kind === kind).reduce((a, r) => a + r.afterFirstMs, 0);
  for (const [path, n] of asks) {
    // Remembered for the session: asked once, then the fallback at once.
    if (n > 1) fails++;
    console.log(`${label}: the missing ${path} asked ${n} time(s) in the session (goal: once)`);
  }
  console.log(`${label}: ${rows.length + asks.length - fails} of ${rows.length + asks.length} rows meet the goals; settled after the first request, in total: fresh starts ${sum('fresh')} ms, moves ${sum('move')} ms`);
  return fails;
}

const OLDER = ['/launcher/v2/home', '/launcher/v2/store', '/launcher/v2/token-packs'];
const runs = [];
const base = process.env.TARNWICK_UI_BASE_DIST ? resolve(process.env.TARNWICK_UI_BASE_DIST) : null;
if (base) runs.push(await walk(base, 'before (TARNWICK_UI_BASE_DIST)'));
runs.push(await walk(builtPage(), 'this page'));
const olderRuns = [];
if (base) olderRuns.push(await walk(base, 'before, older server', OLDER));
olderRuns.push(await walk(builtPage(), 'this page, older server', OLDER));
console.log(`load average ${loadavg().map((x) => x.toFixed(1)).join(' ')}`);
let fails = 0;
for (const r of runs) fails = print(r);
for (const r of olderRuns) {
  const f = print(r);
  if (r === olderRuns.at(-1)) fails += f;
}
if (runs.length === 2) {
  // The peer is the page before: the same walk, the same server, the same run.
  const total = (run, kind) => run.rows.filter((r) => r.kind === kind).reduce((a, r) => a + r.afterFirstMs, 0);
  for (const [a, b] of [[runs[0], runs[1]], olderRuns])
    for (const kind of ['fresh', 'move'])
      console.log(`${b.label}, ${kind}: settled after the first request in ${total(b, kind)} ms against ${total(a, kind)} ms before, ratio ${(total(b, kind) / total(a, kind)).toFixed(2)}`);
}
process.exit(fails === 0 ? 0 : 1);
