// The screens' 3D viewers against the real development server, in Chromium with software WebGL:
// each time a screen shows a model again (another character, a page visited again, another
// podium board) it is drawn on a fresh canvas, never on one whose context an earlier viewer gave up.
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import type { Browser, Locator, Page as Tab } from 'playwright-core';
import { shot, shotPath, startDevserver, type DevServer } from './harness';
import { openPage, register, type Account } from './devserverKit';
import { drawnOverBackground, launchWebGlChromium } from './modelKit';

vi.setConfig({ testTimeout: 120_000 });

let server: DevServer;
let browser: Browser;
let account: Account;
beforeAll(async () => {
  server = await startDevserver();
  browser = await launchWebGlChromium();
  account = await register(server, 'Viewer');
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** A signed-in tab at that route, collecting what the page logs about 3D. */
async function at(path: string): Promise<{ tab: Tab; logged: string[] }> {
  const { tab } = await openPage(browser, server, '/#' + path, { signedIn: account, asked: [account.id] });
  await tab.setViewportSize({ width: 1280, height: 900 });
  const logged: string[] = [];
  tab.on('console', (m) => {
    if (/3D|texture/.test(m.text())) logged.push(m.text());
  });
  await tab.locator('.navbar').waitFor();
  return { tab, logged };
}

/** Marks the canvases now inside `place`, so that a later check can tell a new one from them. */
const markCanvases = (place: Locator) => place.evaluate((el) => el.querySelectorAll('canvas').forEach((c) => (c.dataset.earlier = '1')));

/** Waits until `place` holds one visible canvas that is not an earlier one, with the model drawn on it. */
async function drawnOnNewCanvas(place: Locator): Promise<void> {
  await expect.poll(() => place.locator('canvas:visible:not([data-earlier])').count(), { timeout: 20_000 }).toBe(1);
  await expect.poll(async () => drawnOverBackground(await place.screenshot()), { timeout: 20_000 }).toBeGreaterThan(400);
  expect(await place.locator('canvas').count()).toBe(1);
}

describe('3D viewers shown again', () => {
  test('the character card draws each character after three switches, and again after its context was lost', async () => {
    const { tab, logged } = await at('/home');
    const card = tab.getByRole('region', { name: 'Character', exact: true });
    const slot = card.locator('.home-char-slot');
    await expect.poll(() => slot.getAttribute('data-model'), { timeout: 20_000 }).toBe('shown');
    await drawnOnNewCanvas(slot);
    for (const index of [1, 0, 1]) {
      await markCanvases(slot);
      await card.locator('.home-char-list').selectOption({ index });
      await drawnOnNewCanvas(slot);
      expect(await slot.getAttribute('data-model')).toBe('shown');
    }
    expect(await card.locator('.home-char-list').inputValue()).toMatch(/_2$/);
    expect(logged).toEqual([]);

    // A lost context shows the flat picture until the context comes back.
    await slot.locator('canvas').evaluate((c: HTMLCanvasElement) => {
      (window as any).lose = c.getContext('webgl')!.getExtension('WEBGL_lose_context');
      (window as any).lose.loseContext();
    });
    await expect.poll(() => slot.getAttribute('data-model')).toBe('picture');
    await slot.locator('img.home-char-base').waitFor();
    expect(await slot.locator('canvas:visible').count()).toBe(0);
    await tab.evaluate(() => (window as any).lose.restoreContext());
    await expect.poll(() => slot.getAttribute('data-model')).toBe('shown');
    await expect.poll(async () => drawnOverBackground(await slot.screenshot()), { timeout: 20_000 }).toBeGreaterThan(400);
    expect(await slot.locator('img.home-char-base').count()).toBe(0);
    await tab.waitForTimeout(300);
    await card.screenshot({ path: shotPath('devserver-character-switched') });
    await shot(tab, 'devserver-home-character-switched');
    await tab.close();
  });

  test("a content page's model block is drawn on each visit", async () => {
    const { tab, logged } = await at('/page/events');
    const block = tab.locator('.cp-model-box').first();
    await drawnOnNewCanvas(block);
    for (const visit of [1, 2]) {
      await markCanvases(block);
      await tab.evaluate(() => (location.hash = '#/home'));
      await tab.locator('.home-char-slot').waitFor();
      await tab.evaluate(() => (location.hash = '#/page/events'));
      await drawnOnNewCanvas(tab.locator('.cp-model-box').first());
      expect(await tab.locator('.cp-model-box').first().locator('span.muted').count(), `visit ${visit}`).toBe(0);
    }
    expect(logged).toEqual([]);
    await tab.close();
  });

  test('the podium draws its three characters again on another board', async () => {
    const { tab, logged } = await at('/hiscores');
    const podium = tab.locator('.hs-podium');
    await expect.poll(() => podium.locator('canvas.hs-model:visible').count(), { timeout: 20_000 }).toBe(3);
    await markCanvases(podium);
    await tab.getByLabel('Game mode').selectOption({ label: 'Group ironman' });
    await expect.poll(() => podium.locator('canvas.hs-model:visible:not([data-earlier])').count(), { timeout: 20_000 }).toBe(3);
    for (let i = 0; i < 3; i++) {
      const figure = podium.locator('.hs-figure').nth(i);
      await expect.poll(async () => drawnOverBackground(await figure.screenshot()), { timeout: 20_000 }).toBeGreaterThan(400);
    }
    expect(logged).toEqual([]);
    await tab.close();
  });
});
