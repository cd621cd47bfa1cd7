// An idle screen stays idle: once a screen of mock mode has loaded and nobody touches it, nothing
// on it runs (no CSS animation, no animation frame asked for, no change to the document), and
// its scroll areas carry the page's own scrollbars, which draw nothing by themselves (WebKitGTK's
// overlay scrollbars fade in and out on their own, redrawing the whole window each step).
import { describe, expect, test } from 'vitest';
import { chromium } from 'playwright-core';
import { CHROMIUM_FLAGS, chromiumSuite, openTab, servePage } from './harness';

// With scrollbars drawn (headless Chromium hides them all by default), so their width shows.
const suite = chromiumSuite(servePage, () =>
  chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: CHROMIUM_FLAGS, headless: true, ignoreDefaultArgs: ['--hide-scrollbars'] }),
);

// Every screen of mock mode where nothing is meant to move (the store and My Shop count down,
// the hiscores' first place sparkles, the events page spins a model).
const STILL = ['/home', '/store/tokens', '/store/bonds', '/vote', '/market', '/news', '/friends', '/page/wiki', '/settings'];

describe('an idle screen', () => {
  test('runs nothing once loaded, and scrolls with the page’s own scrollbars', async () => {
    const tab = await openTab(suite.browser, suite.server.url + '/?mock#/home');
    await tab.evaluate(() => {
      const seen = ((window as any).__idle = { frames: 0, changes: 0 });
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (f) => (seen.frames++, raf(f));
      new MutationObserver((m) => (seen.changes += m.length)).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const still = { animations: [], frames: 0, changes: 0 };
    const found: Record<string, unknown> = {};
    for (const route of STILL) {
      await tab.evaluate((r) => (location.hash = '#' + r), route);
      await tab.locator(`[aria-current="page"]`).first().waitFor();
      // Mock answers and pictures come within a second or two (longer on a busy machine): the
      // screen gets ten one-second looks to fall quiet, and the last look is what it does.
      for (let look = 0; look < 10; look++) {
        found[route] = await tab.evaluate(async () => {
          const seen = (window as any).__idle;
          const [frames, changes] = [seen.frames, seen.changes];
          await new Promise((r) => setTimeout(r, 1000));
          const running = document.getAnimations().filter((a) => a.playState === 'running');
          return {
            animations: running.map((a) => (a as CSSAnimation).animationName ?? 'animation'),
            frames: seen.frames - frames,
            changes: seen.changes - changes,
          };
        });
        if (JSON.stringify(found[route]) === JSON.stringify(still)) break;
      }
    }
    expect(found).toEqual(Object.fromEntries(STILL.map((r) => [r, still])));

    // Settings is taller than the window: its scroll area has the page's scrollbar, 10 pixels wide
    // (Chromium's own is 15).
    await tab.evaluate(() => (location.hash = '#/settings'));
    const main = tab.locator('.main');
    await expect.poll(() => main.evaluate((m) => m.scrollHeight > m.clientHeight)).toBe(true);
    expect(await main.evaluate((m) => (m as HTMLElement).offsetWidth - m.clientWidth)).toBe(10);
    await tab.close();
  }, 120_000);
});
