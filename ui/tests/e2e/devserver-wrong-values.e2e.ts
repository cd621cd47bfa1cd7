// Every screen, signed in against the development server, while each of its answers carries
// wrong values: a seeded mix of null, wrong types, lone surrogates, huge numbers and texts,
// emptied lists, null entries in lists and missing keys. Each screen must show something (its
// content, less of it, or its failure text), the frame must stay, and once the answers are sound
// again another screen works in the same page without a reload.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab, Route } from 'playwright-core';
import { chromiumSuite, newTab, shot, startDevserver } from './harness';
import { register, type Account } from './devserverKit';
import { wrongText } from '../wrongValues';

vi.setConfig({ testTimeout: 120_000 });

const suite = chromiumSuite(() => startDevserver());

const SEEDS = (process.env.TARNWICK_WRONG_VALUE_SEEDS ?? '1,2,3').split(',').map(Number);

/** Each route and the screen it shows. */
const ROUTES: [string, string][] = [
  ['/home', 'home'],
  ['/store', 'store'],
  ['/store/tokens', 'tokens'],
  ['/store/bonds', 'bonds'],
  ['/store/my-shop', 'myShop'],
  ['/news', 'news'],
  ['/market', 'market'],
  ['/hiscores', 'hiscores'],
  ['/vote', 'vote'],
  ['/friends', 'friends'],
  ['/settings', 'settings'],
  ['/page/showcase', 'page'],
  ['/page/wiki', 'wiki'],
  ['/page/wiki-dragons', 'wiki'],
];

// ---- the page ----

interface Watch {
  wrong: boolean;
  mutated: number;
  errors: string[];
}

/** Answers of the server's interface pass through the generator while `watch.wrong` is on. */
async function wrongAnswers(tab: Tab, seed: number, watch: Watch): Promise<void> {
  await tab.route('**/api/**', async (route: Route) => {
    if (!watch.wrong) return route.fallback();
    const response = await route.fetch().catch(() => null);
    if (!response) return route.abort();
    const url = new URL(route.request().url());
    const body = await response.text();
    const changed = (response.headers()['content-type'] ?? '').includes('json') ? wrongText(seed, url.pathname + url.search, body) : null;
    if (changed !== null) watch.mutated++;
    await route.fulfill({ response, body: changed ?? body });
  });
  tab.on('console', (m) => {
    if (m.type() === 'error') watch.errors.push(m.text());
  });
  tab.on('pageerror', (e) => watch.errors.push('page error: ' + e.message));
}

/** What the screen shows below its header, without any "Loading..." (empty when nothing). */
const shown = (tab: Tab) =>
  tab.evaluate(() => {
    const screen = document.querySelector('.main .screen');
    if (!screen) return { screen: null, failed: false, text: '', pictures: 0, page: document.body.innerText.slice(0, 200) };
    const copy = screen.cloneNode(true) as HTMLElement;
    copy.querySelectorAll('header.header').forEach((h) => h.remove());
    const text = (copy.textContent ?? '').replace(/Loading\.\.\./g, '').trim();
    const pictures = copy.querySelectorAll('img, canvas, svg, [role="img"]').length;
    return { screen: screen.getAttribute('data-screen'), failed: screen.hasAttribute('data-failed'), text: text.slice(0, 80), pictures };
  });

async function visit(tab: Tab, route: string, screen: string, watch?: Watch): Promise<{ failed: boolean }> {
  await tab.evaluate((r) => (location.hash = '#' + r), route);
  const deadline = Date.now() + 20_000;
  let last = await shown(tab);
  while (!(last.screen === screen && last.text !== '')) {
    if (Date.now() > deadline) throw new Error(`${route} shows nothing: ${JSON.stringify(last)}; logged: ${watch?.errors.slice(-5).join(' | ').slice(0, 800)}`);
    await tab.waitForTimeout(50);
    last = await shown(tab);
  }
  expect(await tab.locator('.navbar').count(), 'the frame stays').toBe(1);
  return { failed: last.failed };
}

/** A tab with the account's session stored, not yet at the page (the answers are changed from its first load). */
async function signedIn(account: Account): Promise<Tab> {
  const tab = await newTab(suite.browser);
  // The machine may be busy with other builds: the page gets room to load.
  tab.setDefaultTimeout(30_000);
  tab.setDefaultNavigationTimeout(30_000);
  await tab.addInitScript((s) => {
    localStorage.setItem('tarnwick.creatorAsked.' + s.id, '1');
    localStorage.setItem('tarnwick.session', s.token);
    localStorage.setItem('tarnwick.account', JSON.stringify({ username: s.username, avatar_url: '' }));
  }, account);
  return tab;
}

describe('wrong values in every answer', () => {
  let account: Account | null = null;

  test.each(SEEDS)('seed %i: every screen shows something, and a sound answer afterwards draws in the same page', async (seed) => {
    account ??= await register(suite.server, 'Wrong');
    const watch: Watch = { wrong: true, mutated: 0, errors: [] };
    const tab = await signedIn(account);
    await wrongAnswers(tab, seed, watch);
    await tab.goto(suite.server.url + '/#/home');
    await tab.locator('.navbar').waitFor();
    const failed: string[] = [];
    for (const [route, screen] of ROUTES) {
      if ((await visit(tab, route, screen, watch)).failed) failed.push(route);
    }
    if (seed === SEEDS[0]) await shot(tab, 'devserver-wrong-values-' + seed);
    expect(watch.mutated).toBeGreaterThan(10);
    // What the boundaries and readers reported, for whoever reads the run.
    const contained = watch.errors.filter((e) => /^(screen failed|page piece failed|home piece left out|page block left out|wiki block left out):/.test(e));
    console.log(`seed ${seed}: ${watch.mutated} answers changed; screens failed: ${failed.join(', ') || 'none'}; pieces left out: ${contained.length}`);
    expect(watch.errors.filter((e) => e.startsWith('page error:'))).toEqual([]);

    // Sound answers again: screens that load on entering draw their real content.
    watch.wrong = false;
    await visit(tab, '/hiscores', 'hiscores');
    await tab.getByRole('table', { name: 'Players' }).locator('tbody tr').first().waitFor();
    await visit(tab, '/market', 'market');
    await tab.locator('[data-table="offers"] tbody tr').first().waitFor();
    await visit(tab, '/page/wiki-frost-giants', 'wiki');
    await tab.locator('[data-view="article"]').waitFor();
    await tab.close();
  });
});
