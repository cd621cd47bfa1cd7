// The home content, the news and the Trading Post in mock mode in Chromium: the signed-in home
// screen, news addressed by id and by timestamp, the offers' search and both tables' ages.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, openTab, servePage, shot } from './harness';

vi.setConfig({ testTimeout: 60_000 });

const suite = chromiumSuite(servePage);

async function open(path: string): Promise<Tab> {
  return openTab(suite.browser, suite.server.url + path, { before: (tab) => tab.setViewportSize({ width: 1280, height: 860 }) });
}

describe('mock mode', () => {
  test('the home screen: the server event, the featured packs without the test pack, the character and the activity', async () => {
    const tab = await open('/?mock#/home');
    const banner = tab.getByRole('region', { name: 'Event' });
    await expect.poll(() => banner.getAttribute('data-event')).toBe('server');
    expect(await banner.locator('.home-event-row').textContent()).toBe('Event:Slay them before the thaw, until 30 June.Read more');
    const row = tab.getByRole('region', { name: 'Featured' });
    expect(await row.locator('.home-featured-cards').getAttribute('data-kind')).toBe('packs');
    expect(await row.locator('.pack-card').count()).toBe(3);
    expect(await row.locator('[data-pack="9"]').count()).toBe(0);
    expect(await row.locator('.small-link').textContent()).toBe('All token packs');
    expect(await row.locator('.home-featured-sale').textContent()).toMatch(/^Winter sale: up to 25% off · \d+ days left$/);

    const char = tab.getByRole('region', { name: 'Character' });
    expect(await char.locator('.home-char-slot').getAttribute('data-model')).toBe('picture');
    expect(await char.locator('.home-skill').count()).toBe(8);

    const activity = tab.getByRole('region', { name: 'Trading Post activity' });
    await expect.poll(() => activity.locator('li').count()).toBe(6);
    const whens = await activity.locator('.tp-when').allTextContents();
    expect(whens.slice(0, 3)).toEqual(['1200K · just now', '175 · 59m ago', '9750K · 1h ago']);
    expect(await activity.locator('.tp-when .coins').first().getAttribute('title')).toBe('1,200,000 coins each');
    expect(await activity.locator('li').nth(1).getAttribute('class')).toBe('shaded');
    expect(await activity.locator('li a').first().getAttribute('title')).toBe('Zezima sold to Tester');
    // Mock mode has no server for the buy and sell marks' sprites: each failed mark is left out.
    await expect.poll(() => activity.locator('.tp-mark').count()).toBe(0);
    await shot(tab, 'home-content-mock');

    await banner.getByRole('button', { name: 'Read more' }).click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/news/12');
    await tab.close();
  });

  test('news: the list, an unknown id shows the first item, an item without an id opens by its timestamp', async () => {
    const tab = await open('/?mock#/news/999');
    await expect.poll(() => tab.locator('.news-title').textContent()).toBe('Frost Dragons return to the north');
    expect(await tab.locator('.news-meta').textContent()).toBe('10 December 2026 · Mod Ash');
    expect(await tab.locator('.news-row-date').allTextContents()).toEqual(['10 Dec', '3 Dec', '20 Nov', '31 Oct']);
    expect(await tab.locator('.news-row.current .news-row-title').textContent()).toBe('Frost Dragons return to the north');
    // Bodies are text: the marks in them stay as typed.
    expect(await tab.locator('.news-body').textContent()).toContain('The **frost dragons** are back');
    await shot(tab, 'news-mock');

    await tab.locator('.news-row', { hasText: 'Raids of the Undying end' }).click();
    expect(await tab.evaluate(() => decodeURIComponent(location.hash))).toBe('#/news/2026-10-31T08:00:00Z');
    await expect.poll(() => tab.locator('.news-title').textContent()).toBe('Raids of the Undying end');
    expect(await tab.locator('.news-meta').textContent()).toBe('31 October 2026');
    expect(await tab.locator('.news-picture').count()).toBe(0);
    expect(await tab.locator('.news-row.current').getAttribute('aria-current')).toBe('page');
    await tab.close();
  });

  test('the Trading Post: offers with their colours, coins and ages, a search without match, recent trades', async () => {
    const tab = await open('/?mock#/market');
    const offers = tab.locator('[data-table="offers"] tbody tr');
    await expect.poll(() => offers.count()).toBe(7);
    const second = await offers.nth(1).locator('td').allTextContents();
    expect(second).toEqual(['Rune arrow', 'Buying', '5,000', '180', 'Ranger', '59m ago']);
    expect(await offers.nth(2).locator('td').last().textContent()).toBe('1h ago');
    expect(await offers.nth(2).locator('.coins').getAttribute('title')).toBe('9,800,000 coins');
    expect(await offers.nth(2).locator('.coins').textContent()).toBe('9800K');
    expect(await offers.nth(0).locator('.tp-dot').getAttribute('class')).toBe('tp-dot online');
    expect(await offers.nth(1).locator('.tp-dot').getAttribute('class')).toBe('tp-dot');
    await shot(tab, 'market-mock');

    await tab.getByPlaceholder('item name').fill('  dragon scale ');
    await expect.poll(() => tab.locator('.market-list').textContent()).toBe('No offers for "dragon scale".');
    await tab.getByRole('button', { name: 'Recent trades' }).click();
    expect(await tab.getByRole('button', { name: 'Recent trades' }).getAttribute('aria-pressed')).toBe('true');
    const trades = tab.locator('[data-table="trades"] tbody tr');
    expect(await trades.nth(1).locator('td').allTextContents()).toEqual(['Rune arrow', '2,000', '175', 'Woox', 'Ranger', '59m ago']);
    await tab.close();
  });
});
