// The home content, the news and the Trading Post in browser mode against the real development
// server, in Chromium with software WebGL: the signed-in home screen with the character's model,
// the picture service falling back to the page's own icons, the fallbacks of the home content,
// news addressing, and the offers search counted on the server.
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import type { Browser, Page as Tab } from 'playwright-core';
import { shot, startDevserver, type DevServer } from './harness';
import { openPage, register, type Account } from './devserverKit';
import { launchWebGlChromium } from './modelKit';

vi.setConfig({ testTimeout: 90_000 });

let server: DevServer;
let browser: Browser;
let account: Account;
beforeAll(async () => {
  server = await startDevserver();
  browser = await launchWebGlChromium();
  account = await register(server, 'Homer');
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});
afterEach(async () => {
  for (const name of ['missing', 'faults'] as const) await server.flip(name);
});

async function at(path: string, before?: (tab: Tab) => Promise<unknown>) {
  const opened = await openPage(browser, server, '/#' + path, { signedIn: account, asked: [account.id] });
  await opened.tab.setViewportSize({ width: 1280, height: 860 });
  // Answers the test changes apply from a fresh load on.
  if (before) {
    await before(opened.tab);
    await opened.tab.reload();
  }
  await opened.tab.locator('.navbar').waitFor();
  return opened;
}

const region = (tab: Tab, name: string) => tab.getByRole('region', { name, exact: true });
const offerRequests = async () => (await server.call('GET', '/__test/trading-post')).body.offer_requests as number;

describe('the home screen', () => {
  test("signed in: the server's event, its featured packs, the character's model and the activity with the service's pictures", async () => {
    const { tab } = await at('/home');
    const banner = region(tab, 'Event');
    await expect.poll(() => banner.getAttribute('data-event')).toBe('server');
    expect(await region(tab, 'Featured').locator('.pack-card').count()).toBe(3);
    await expect.poll(() => region(tab, 'Character').locator('.home-char-slot').getAttribute('data-model'), { timeout: 20_000 }).toBe('shown');
    expect(await region(tab, 'Character').locator('canvas').getAttribute('title')).toBe('Drag to turn, scroll to zoom, double-click to reset');
    const activity = region(tab, 'Trading Post activity');
    await expect.poll(() => activity.locator('li').count()).toBeGreaterThan(5);
    const pictures = activity.locator('.item-picture');
    await expect.poll(() => pictures.first().getAttribute('data-source')).toBe('service');
    await expect.poll(() => pictures.first().locator('img').evaluate((i: HTMLImageElement) => i.naturalWidth)).toBe(24);
    expect(await pictures.first().locator('img').getAttribute('src')).toMatch(/^\/api\/launcher\/item-pictures\/[^ ]+\.png$/);
    // The sample ages, after the made-up trades of the server's first seconds.
    expect(await activity.locator('.tp-when').allTextContents()).toEqual(expect.arrayContaining(['175 · 59m ago', '9750K · 1h ago']));
    // The server's sprites draw the buy and sell marks.
    await expect.poll(() => activity.locator('.tp-mark').first().evaluate((i: HTMLImageElement) => i.naturalWidth)).toBeGreaterThan(0);
    expect(await activity.locator('.tp-mark').evaluateAll((marks) => [...new Set(marks.map((m) => m.getAttribute('title')))].sort())).toEqual(['Buy offer filled', 'Sell offer filled']);
    await tab.waitForTimeout(500);
    await shot(tab, 'devserver-home-content');
    await tab.close();
  });

  test("the picture service failing: the trade pictures are the page's own icons", async () => {
    await server.flip('faults', { path: '/launcher/item-pictures/*', kind: 'status', status: 503 });
    const { tab } = await at('/home');
    const first = region(tab, 'Trading Post activity').locator('.item-picture').first();
    await expect.poll(() => first.getAttribute('data-source'), { timeout: 20_000 }).toBe('fallback');
    expect(await first.locator('img').getAttribute('src')).toMatch(/^(blob|data):/);
    await tab.close();
  });

  test('a home load failing before any content: the default event and the store products', async () => {
    await server.flip('faults', { path: '/launcher/v2/home', kind: 'status', status: 500 });
    const { tab } = await at('/home');
    const banner = region(tab, 'Event');
    await expect.poll(() => banner.getAttribute('data-event')).toBe('default');
    expect(await banner.locator('.home-event-row').textContent()).toBe('New event:Raids of the Undying — party up for the cursed shoreRead more');
    const row = region(tab, 'Featured');
    // No home content: the store's featured products.
    await expect.poll(() => row.locator('.card-title').allTextContents()).toEqual(['Frost dragon mask', 'Bond bundle']);
    expect(await row.locator('.home-featured-cards').getAttribute('data-kind')).toBe('products');
    expect(await row.locator('.small-link').textContent()).toBe('View store');
    await banner.getByRole('button', { name: 'Read more' }).click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/news');
    await tab.close();
  });

  test('featured packs all tagged " test " fall back to product cards', async () => {
    const { tab } = await at('/home', (t) =>
      t.route('**/api/launcher/v2/home', async (r) => {
        const answer = await (await r.fetch()).json();
        for (const p of answer.featured_packs.packs) p.tag = ' test ';
        await r.fulfill({ json: answer });
      }),
    );
    const row = region(tab, 'Featured');
    await expect.poll(() => row.locator('.home-featured-cards').getAttribute('data-kind')).toBe('products');
    // The product cards may wait for the store's own answer.
    await expect.poll(() => row.locator('.card-title').allTextContents()).toEqual(['Frost dragon mask', 'Bond bundle', 'Rune arrows']);
    await tab.close();
  });
});

describe('news and the Trading Post', () => {
  test('an unknown news id shows the first item; an item without an id opens by its timestamp', async () => {
    const { tab } = await at('/news/12345');
    await expect.poll(() => tab.locator('.news-title').textContent()).toBe('Frost Dragons return to the north');
    await expect.poll(() => tab.locator('.news-picture').evaluate((i: HTMLImageElement) => i.naturalWidth)).toBeGreaterThan(0);
    await shot(tab, 'devserver-news');
    await tab.locator('.news-row', { hasText: 'Raids of the Undying end' }).click();
    await expect.poll(() => tab.locator('.news-title').textContent()).toBe('Raids of the Undying end');
    expect(await tab.locator('.news-body').textContent()).toBe('The cursed shore is quiet again.\nThanks to every party that held the line.\n\nSee you next autumn.');
    await tab.close();
  });

  test('fast typing asks the server once, 250 ms after the last key; ages and the search filter', async () => {
    const { tab } = await at('/market');
    const rows = tab.locator('[data-table="offers"] tbody tr');
    await expect.poll(() => rows.count()).toBe(7);
    expect(await rows.nth(1).locator('td').last().textContent()).toBe('59m ago');
    expect(await rows.nth(2).locator('td').last().textContent()).toBe('1h ago');
    await shot(tab, 'devserver-market');

    await server.call('DELETE', '/__test/trading-post');
    const search = tab.getByPlaceholder('item name');
    await tab.evaluate(() => document.addEventListener('input', () => ((window as any).lastKey = performance.now()), true));
    await search.pressSequentially('rune', { delay: 60 });
    await expect.poll(() => rows.count()).toBe(4);
    // The page's own clock: from the last key to the start of the request that followed it.
    const gap = await tab.evaluate(() => {
      const asked = performance.getEntriesByType('resource').filter((e) => e.name.includes('/trading-post/offers?kind=all&q=rune'));
      return asked[asked.length - 1].startTime - (window as any).lastKey;
    });
    expect(gap).toBeGreaterThanOrEqual(249);
    expect(gap).toBeLessThan(1000);
    await tab.waitForTimeout(400);
    expect(await offerRequests()).toBe(1);
    expect(await rows.locator('td:first-child').allTextContents()).toEqual(['Rune arrow', 'Rune platebody', 'Rune scimitar', 'Death rune']);

    await tab.getByRole('button', { name: 'Recent trades' }).click();
    await expect.poll(() => tab.locator('[data-table="trades"] tbody tr').count()).toBeGreaterThan(5);
    await tab.close();
  });
});
