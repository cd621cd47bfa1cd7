// Content pages and the wiki in browser mode against the real development server and its sample
// pages: the column limit, a block that throws, an article's lead, the contents box, section
// routes, the search's ranking and keyboard, and screenshots of each view.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, shot, startDevserver } from './harness';
import { openPage, register, type Account } from './devserverKit';

vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());
let account: Account | null = null;

async function at(route: string, init?: () => void): Promise<Tab> {
  account ??= await register(suite.server, 'Reader');
  const { tab } = await openPage(suite.browser, suite.server, '/#' + route, { signedIn: account, asked: [account.id] });
  if (init) {
    await tab.addInitScript(init);
    await tab.reload();
  }
  await tab.locator('.navbar').waitFor();
  return tab;
}

const wikiScroll = (tab: Tab) => tab.locator('.wk-main').evaluate((el) => el.scrollTop);

describe('content pages', () => {
  test('a row of four columns draws three; bad values read within bounds; the page is titled', async () => {
    const tab = await at('/page/showcase');
    await tab.locator('[data-row="s1"]').waitFor();
    expect(await tab.locator('.page-title').textContent()).toBe('Showcase');
    expect(await tab.locator('[data-row="s1"] > .cp-column').evaluateAll((cs) => cs.map((c) => c.getAttribute('data-width')))).toEqual(['3', '1', '1']);
    expect(await tab.getByText('A fourth column (not drawn)').count()).toBe(0);
    const heading = tab.locator('h4.cp-heading', { hasText: 'Every block' });
    expect(await heading.getAttribute('class')).toBe('cp-heading cp-small orange');
    // Links that fail the target rules show their label only.
    const text = tab.locator('[data-row="s1"] .cp-text').first();
    expect(await text.locator('a').allTextContents()).toEqual(['store link', 'a page', 'a product', 'web']);
    expect(await text.textContent()).toContain('bad ones: script');
    expect(await tab.getByText('Nested (not drawn)').count()).toBe(0);
    await expect.poll(() => tab.locator('[data-block="countdown"]').allTextContents()).toEqual([
      expect.stringMatching(/^Until the thaw\d+d \d\d:\d\d:\d\d\w{3} 30 Jun, \d\d:\d\d$/),
      'A bad time—',
      'Long pastNow!',
    ]);
    await tab.getByText('Open the Trading Post').first().waitFor();
    await shot(tab, 'devserver-content-showcase');
    await tab.close();
  });

  test('a block that throws is left out, logged, and the rest of the page draws', async () => {
    const logged: string[] = [];
    const tab = await at('/home', () => {
      // The countdown's end date goes through the engine's date parts: make them fail.
      Intl.DateTimeFormat.prototype.formatToParts = () => {
        throw new Error('no date parts today');
      };
    });
    tab.on('console', (m) => logged.push(m.text()));
    await tab.evaluate(() => (location.hash = '#/page/showcase'));
    await tab.locator('[data-row="s4"]').waitFor();
    expect(await tab.locator('[data-block="countdown"]').allTextContents()).toEqual(['A bad time—', 'Long pastNow!']);
    expect(await tab.getByText('Inside a panel.').count()).toBe(1);
    expect(logged.some((l) => l.startsWith('page block left out: scount'))).toBe(true);
    await tab.close();
  });

  test('a page the server does not have: the missing text and Back to Home', async () => {
    const tab = await at('/page/no-such-page');
    await tab.getByRole('button', { name: 'Back to Home' }).click();
    await tab.waitForFunction(() => location.hash === '#/home');
    await tab.close();
  });
});

describe('the wiki', () => {
  test('the main page: welcome, counts, group cards and the side column', async () => {
    const tab = await at('/page/wiki');
    await tab.locator('[data-view="main"]').waitFor();
    expect(await tab.locator('.wk-title').textContent()).toBe('Welcome to the Tarn-Wick Wiki!');
    expect(await tab.locator('.wk-counts').textContent()).toBe('Number of articles:8Number of groups:3Last published:14 December 2026');
    expect(await tab.locator('.wk-kicker').allTextContents()).toEqual(['2 articles', '4 articles', '2 articles', 'Tarn-Wick Wiki']);
    expect(await tab.locator('.wk-side nav').evaluateAll((ns) => ns.map((n) => n.getAttribute('aria-label')))).toEqual([
      'Navigation',
      'Getting started',
      'Bossing and raids',
      'Around the realm',
      'Tarn-Wick',
    ]);
    expect(await tab.locator('.wk-footer').textContent()).toBe('This page was last published on 14 December 2026. Written by the Tarn-Wick team.');
    await shot(tab, 'devserver-wiki-main');
    await tab.close();
  });

  test('an article: both muted texts as the lead, the infobox, the contents box and its toggle', async () => {
    const tab = await at('/page/wiki-dragons');
    await tab.locator('[data-view="article"]').waitFor();
    expect(await tab.locator('.wk-trail').textContent()).toBe('Main page › Bossing and raids › Dragons');
    expect(await tab.locator('.wk-lead p').allTextContents()).toEqual([
      'Dragons are the oldest and strongest beasts of Tarn-Wick.',
      'They guard the frozen north and hoard coins beyond counting.',
    ]);
    expect(await tab.locator('.wk-body').textContent()).not.toContain('oldest and strongest');
    expect(await tab.locator('.wk-infobox th[scope="row"]').allTextContents()).toEqual(['Level', 'Hitpoints', 'Region', 'Weakness']);
    expect(await tab.locator('.wk-contents li').allTextContents()).toEqual(['Habitat', 'Fighting dragons', 'Drops', 'Lore', 'The first dragon', 'Model']);
    expect(await tab.locator('.wk-body code').allTextContents()).toEqual(['::pray_fire']);
    expect(await tab.locator('.wk-body a.wk-external').getAttribute('title')).toBe('https://tarnwick.example/forum/dragons');
    await shot(tab, 'devserver-wiki-article');
    await tab.locator('.wk-contents').getByText('hide').click();
    expect(await tab.locator('.wk-contents li').count()).toBe(0);
    // The choice holds on the next article; one of two sections has no contents box at all.
    await tab.evaluate(() => (location.hash = '#/page/wiki-dragon-lair'));
    await tab.locator('[data-slug="wiki-dragon-lair"]').waitFor();
    expect(await tab.locator('.wk-contents-head').textContent()).toBe('Contents [show]');
    await tab.evaluate(() => (location.hash = '#/page/wiki-frost-giants'));
    await tab.locator('[data-slug="wiki-frost-giants"]').waitFor();
    expect(await tab.locator('.wk-contents').count()).toBe(0);
    await tab.close();
  });

  test('a section route scrolls to its section; an unknown one stays at the top', async () => {
    const tab = await at('/page/wiki-dragons/wk-s3-lore');
    await tab.locator('[data-view="article"]').waitFor();
    await expect.poll(() => wikiScroll(tab)).toBeGreaterThan(100);
    const lore = await tab.locator('#wk-s3-lore').boundingBox();
    const area = await tab.locator('.wk-main').boundingBox();
    // In view: at the top of the article area, or as high as the article's end lets it go.
    expect(lore!.y).toBeGreaterThanOrEqual(area!.y);
    expect(lore!.y + lore!.height).toBeLessThanOrEqual(area!.y + area!.height);
    await tab.evaluate(() => (location.hash = '#/page/wiki-dragons/nowhere'));
    await expect.poll(() => wikiScroll(tab)).toBe(0);
    await tab.close();
  });

  test('search: equal > begins > contains, the keyboard, sections and the full results', async () => {
    const tab = await at('/page/wiki');
    await tab.locator('[data-view="main"]').waitFor();
    const box = tab.getByLabel('Search the wiki');
    await box.click();
    await box.fill('dragons');
    await tab.locator('.wk-suggest li[data-hit]').first().waitFor();
    const pages = await tab.locator('.wk-suggest li[data-hit="page"] b').allTextContents();
    expect(pages).toEqual(['Dragons', 'Dragons of the north', 'Slaying dragons']);
    await box.fill('dragon');
    await expect.poll(() => tab.locator('.wk-suggest li[data-hit="page"] b').allTextContents()).toEqual(['Dragon lair', 'Dragons', 'Dragons of the north', 'Slaying dragons']);
    expect(await tab.locator('.wk-suggest mark').first().textContent()).toMatch(/^dragon$/i);
    await shot(tab, 'devserver-wiki-search');
    await box.press('ArrowDown');
    await box.press('ArrowDown');
    expect(await tab.locator('.wk-suggest li.selected b').textContent()).toBe('Dragons');
    await box.press('Enter');
    await tab.waitForFunction(() => location.hash === '#/page/wiki-dragons');
    expect(await box.inputValue()).toBe('');

    await box.fill('drops');
    await tab.locator('.wk-suggest li[data-hit="section"]').first().click();
    await tab.waitForFunction(() => /^#\/page\/wiki-[a-z-]+\/wk-/.test(location.hash));

    await box.fill('frostfell');
    await box.press('Enter');
    await tab.locator('[data-view="results"]').waitFor();
    expect(await tab.locator('[data-view="results"] > p:not(.wk-from)').textContent()).toMatch(/^\d+ pages containing “frostfell”\.$/);
    await shot(tab, 'devserver-wiki-results');
    await box.fill('x');
    await box.press('Escape');
    expect(await tab.locator('.wk-suggest').count()).toBe(0);
    await tab.close();
  });
});
