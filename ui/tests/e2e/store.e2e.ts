// The store in mock mode in Chromium: cards, the detail and its states, a limited offer ending
// on Playwright's clock, the own-amount field, buying with tokens; with "auth" mock and a store
// answered by the test: nothing featured, a search without match, render descriptions.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, openTab, servePage, shot, shotPath } from './harness';

vi.setConfig({ testTimeout: 60_000 });

const suite = chromiumSuite(servePage);

async function open(path: string, before?: (tab: Tab) => Promise<void>): Promise<Tab> {
  return openTab(suite.browser, suite.server.url + path, { before });
}

const button = (tab: Tab, name: string) => tab.getByRole('button', { name, exact: true });
const card = (tab: Tab, title: string) => tab.locator('.card', { has: tab.locator('.card-title', { hasText: title }) });
const detail = (tab: Tab) => tab.getByRole('article', { name: 'Product' });
const dialog = (tab: Tab) => tab.getByRole('dialog');
const titles = (tab: Tab) => tab.locator('.card-title').allTextContents();

describe('full mock', () => {
  test('the store: categories, cards, a sold-out product, and the ranks panel', async () => {
    const tab = await open('/?mock#/store');
    await expect.poll(() => titles(tab)).toEqual(['Frost dragon mask', 'Bond bundle']);
    expect(await tab.locator('.store-cat').allTextContents()).toEqual(['Featured', 'Cosmetics', 'Bundles', 'Supplies', 'Membership']);
    expect(await tab.locator('.store-cat.on').textContent()).toBe('Featured');
    expect(await tab.locator('.store-note').textContent()).toBe('Pay with tokens. Items arrive in game at once, or in your claim box when you next log in.');
    // The first listed is picked: on sale, its old price struck, its ribbon on top.
    expect(await detail(tab).locator('.detail-title').textContent()).toBe('Frost dragon mask');
    expect(await detail(tab).locator('.detail-mark').textContent()).toBe('Winter sale');
    expect(await detail(tab).locator('.detail-description').textContent()).toBe('A mask carved from frost dragon bone.\n- Cosmetic\n- Tradeable');
    expect(await detail(tab).locator('.detail-price').textContent()).toBe('900');
    expect(await detail(tab).locator('.struck').textContent()).toBe('1,200');
    expect(await card(tab, 'Frost dragon mask').locator('.card-percent').textContent()).toBe('-25%');
    expect(await card(tab, 'Bond bundle').locator('.card-limits').textContent()).toMatch(/^Limited12 leftEnds in \d+d \d\d:\d\d:\d\d$/);
    await shot(tab, 'store');

    await button(tab, 'Cosmetics').click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/store/category/cosmetics');
    await card(tab, 'Golden gnome').locator('.card-price').click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/store/category/cosmetics/item/104');
    expect(await card(tab, 'Golden gnome').locator('.card-state').textContent()).toBe('Sold out');
    expect(await card(tab, 'Golden gnome').locator('.card-picture').getAttribute('class')).toContain('greyed');
    expect(await detail(tab).locator('.error').textContent()).toBe('Sold out: all gone.');
    expect(await detail(tab).getByText('One per account.').count()).toBe(1);
    const soldOut = detail(tab).locator('.buy-btn');
    expect([await soldOut.textContent(), await soldOut.isDisabled()]).toEqual(['Sold out', true]);
    await shot(tab, 'store-detail-sold-out');

    // The chosen character's rank and its way to the next.
    const ranks = tab.getByRole('region', { name: 'Donator ranks' });
    expect(await ranks.locator('.rank-row').allTextContents()).toEqual(['SupporterAny', 'Donator ✓€10.00', 'Super donator€50.00', 'Legend€250.00']);
    expect(await ranks.locator('.rank-row').first().getAttribute('title')).toBe('From €0.00 donated: the title "Supporter" and its icon before your name in game.');
    expect(await ranks.locator('.rank-total').textContent()).toBe('Tester€15.00');
    expect(await ranks.locator('.progress-label').textContent()).toBe('€15.00 / €50.00');
    expect(await ranks.getByText('€35.00 to go').count()).toBe(1);
    await ranks.screenshot({ path: shotPath('store-ranks') });
    // The benefits table closes by Escape, by its backdrop and by its button.
    for (const close of ['Escape', 'backdrop', '×'] as const) {
      await button(tab, 'Donator benefits').click();
      const table = dialog(tab);
      expect(await table.locator('th').allTextContents()).toEqual(['Donator Benefits', 'Supporter(€0)', 'Donator(€10)', 'Super donator(€50)', 'Legend(€250)']);
      expect(await table.locator('tbody tr').first().locator('td').allTextContents()).toEqual(['Title before your name', '✗', '✓', '✓', '✓']);
      if (close === 'Escape') await tab.keyboard.press('Escape');
      else if (close === 'backdrop') await tab.mouse.click(5, 400);
      else await button(tab, 'Close').click();
      await expect.poll(() => dialog(tab).count()).toBe(0);
    }
    await tab.close();
  });

  test('a limited offer whose end passes while shown turns "Ended" within a second', async () => {
    const end = Date.parse('2027-06-30T20:00:00Z');
    const tab = await open('/?mock#/store/item/102', (t) => t.clock.install({ time: end - 60_000 }));
    await expect.poll(() => detail(tab).locator('.detail-title').textContent()).toBe('Bond bundle');
    // The view redraws once a second: within the second after this it shows two seconds left.
    await tab.clock.pauseAt(end - 3_000);
    await tab.clock.runFor(1_000);
    await expect.poll(() => detail(tab).getByText(/^Ends in /).textContent()).toBe('Ends in 00:00:02');
    expect(await card(tab, 'Bond bundle').locator('.tag-gold').textContent()).toBe('Ends in 00:00:02');
    expect(await detail(tab).getByText('At most 2 per account.').count()).toBe(1);
    // A second past the end it has ended.
    await tab.clock.runFor(3_000);
    await expect.poll(() => detail(tab).locator('.buy-btn').textContent()).toBe('Ended');
    expect(await detail(tab).locator('.buy-btn').isDisabled()).toBe(true);
    expect(await detail(tab).locator('.error').textContent()).toBe('This offer has ended.');
    expect(await card(tab, 'Bond bundle').locator('.card-state').textContent()).toBe('Ended');
    expect(await card(tab, 'Bond bundle').locator('.tag-gold').count()).toBe(0);
    await tab.close();
  });

  test('the own amount keeps digits only, then buying with enough tokens and with too few', async () => {
    const tab = await open('/?mock#/store/category/supplies/item/103');
    await expect.poll(() => detail(tab).locator('.detail-title').textContent()).toBe('Rune arrows');
    expect(await detail(tab).locator('.quantity-row button').allTextContents()).toEqual(['1', '5', '10', '25', '50', '100', 'X']);
    expect(await detail(tab).locator('.quantity .yellow').textContent()).toBe('1 × 3 = 3 tokens');
    await button(tab, 'Own amount').click();
    const own = tab.getByPlaceholder('*');
    expect(await own.inputValue()).toBe('');
    expect(await detail(tab).locator('.quantity .error').textContent()).toBe('Enter a whole number, 1 to 100.');
    expect(await detail(tab).locator('.buy-btn').isDisabled()).toBe(true);
    await own.pressSequentially('0');
    expect(await own.inputValue()).toBe('');
    expect(await detail(tab).locator('.quantity .error').textContent()).toBe('Enter a whole number, 1 to 100.');
    await own.fill('');
    await own.pressSequentially('007');
    expect(await own.inputValue()).toBe('7');
    expect(await detail(tab).locator('.quantity .yellow').textContent()).toBe('7 × 3 = 21 tokens');
    await own.pressSequentially('777');
    expect(await own.inputValue()).toBe('7777');
    expect(await detail(tab).locator('.quantity .error').textContent()).toBe('At most 100 in one order.');
    await own.fill('7');
    await shot(tab, 'store-own-amount');

    // Enough tokens: the character is asked, the balance falls, the banner and the toast say so.
    await detail(tab).locator('.buy-btn').click();
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Buy with tokens');
    expect(await dialog(tab).locator('.dialog-body').textContent()).toBe(
      "Buy 7 x Rune arrows for 21 tokens?\nIt goes to Tester as one stack: straight away if they're in game, else at their next login.",
    );
    await dialog(tab).locator('select').selectOption({ label: 'Tester 2' });
    expect(await dialog(tab).locator('.dialog-body').textContent()).toContain('It goes to Tester 2 as one stack');
    await dialog(tab).getByRole('button', { name: 'Buy', exact: true }).click();
    await expect.poll(() => tab.locator('.tokens-banner .tokens-banner-text').textContent()).toBe('✓ 7 x Rune arrows is on its way to Tester 2.');
    expect(await tab.locator('.toast').textContent()).toBe('7 x Rune arrows is on its way to Tester 2.');
    expect(await tab.locator('.balance').textContent()).toBe('2,479 tokens');

    // Too few: 2,479 tokens for 2,500.
    await tab.evaluate(() => (location.hash = '#/store/item/101'));
    for (let i = 0; i < 2; i++) {
      await detail(tab).locator('.buy-btn').click();
      await dialog(tab).getByRole('button', { name: 'Buy', exact: true }).click();
      await expect.poll(() => tab.locator('.balance').textContent()).toBe(i === 0 ? '1,579 tokens' : '679 tokens');
    }
    await detail(tab).locator('.buy-btn').click();
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Not enough tokens');
    expect(await dialog(tab).locator('.dialog-body').textContent()).toBe('Frost dragon mask costs 900 tokens and you have 679.');
    await dialog(tab).getByRole('button', { name: 'Buy tokens' }).click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/store/tokens');
    await tab.close();
  });
});

// "auth" mock: the public store comes from the server, here the test's own answers.
const renderPng = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR42mP8z8DwnwEJMCJzAAAhYQTw4iK8HAAAAABJRU5ErkJggg==', 'base64');

async function ownStore(tab: Tab, products: unknown[]) {
  await tab.route('**/api/**', (route) => {
    const path = new URL(route.request().url()).pathname.slice('/api'.length);
    if (path === '/launcher/v2/store')
      return route.fulfill({ json: { donator_ranks: [], categories: [{ id: 'c', name: 'Things' }], products } });
    if (path === '/launcher/v2/render/9001/item.json') return route.fulfill({ json: { frames: 1, frame_url: '/launcher/v2/render/9001/item/frame/' } });
    if (path === '/launcher/v2/render/9002/item.json')
      return route.fulfill({ json: { frames: 3, frame_url: '/launcher/v2/render/9002/item/frame/', info: { delays: [10, 10, 10] } } });
    if (path.startsWith('/launcher/v2/render/')) return route.fulfill({ contentType: 'image/png', body: renderPng });
    return route.fulfill({ status: 404, json: { error: 'missing' } });
  });
}

const plain = (id: number, title: string, item: string | null) => ({ id, title, category: 'c', price_tokens: 10, featured: false, renders: { item } });

describe('auth mock with the test\'s store', () => {
  test('nothing featured lists everything; a search without match; one frame or several', async () => {
    const tab = await open('/?mock=auth#/store', (t) =>
      ownStore(t, [plain(1, 'Lantern', '/launcher/v2/render/9001/item.png'), plain(2, 'Cape', '/launcher/v2/render/9002/item.png'), plain(3, 'Hat', null)]),
    );
    await expect.poll(() => titles(tab)).toEqual(['Lantern', 'Cape', 'Hat']);
    expect(await tab.locator('.store-cat.on').textContent()).toBe('Featured');
    // One frame: the render picture itself. Several: the frames play.
    await expect.poll(() => detail(tab).locator('.render-frame').getAttribute('src')).toBe('/api/launcher/v2/render/9001/item.png');
    await tab.waitForTimeout(400);
    expect(await detail(tab).locator('.render-frame').getAttribute('src')).toBe('/api/launcher/v2/render/9001/item.png');
    await card(tab, 'Cape').locator('.card-price').click();
    const seen = new Set<string>();
    await expect.poll(async () => (seen.add((await detail(tab).locator('.render-frame').getAttribute('src')) ?? ''), seen.size), { timeout: 5_000 }).toBe(3);
    expect([...seen].sort()).toEqual([0, 1, 2].map((i) => '/api/launcher/v2/render/9002/item/frame/' + i));
    // Cards ask for icons only: no icon, so their titles stand in.
    expect(await card(tab, 'Cape').locator('.picture-title').textContent()).toBe('Cape');
    // Without any picture the detail shows the title too.
    await card(tab, 'Hat').locator('.card-price').click();
    await expect.poll(() => detail(tab).locator('.detail-picture').textContent()).toBe('Hat');

    await tab.getByPlaceholder('item name').fill('  DRAGON  ');
    await expect.poll(() => tab.locator('.store-main .store-message').textContent()).toBe('Nothing here for "DRAGON".');
    expect(await tab.locator('.store-cat.on').count()).toBe(0);
    await shot(tab, 'store-search-empty');
    await button(tab, 'Things').click();
    expect(await tab.getByPlaceholder('item name').inputValue()).toBe('');
    expect(await titles(tab)).toEqual(['Lantern', 'Cape', 'Hat']);
    await tab.close();
  });

  test('a product the server no longer has in stock: the refusal in a dialog, the store reloaded', async () => {
    // The test's store still offers the gnome that the sample account server has sold out.
    const tab = await open('/?mock=auth#/store', (t) => ownStore(t, [{ ...plain(104, 'Golden gnome', null), stock_left: 5 }]));
    await expect.poll(() => titles(tab)).toEqual(['Golden gnome']);
    expect(await detail(tab).getByText('Only 5 left!').count()).toBe(1);
    const stores: string[] = [];
    tab.on('request', (r) => r.url().endsWith('/api/launcher/v2/store') && stores.push(r.url()));
    await detail(tab).locator('.buy-btn').click();
    await dialog(tab).getByRole('button', { name: 'Buy', exact: true }).click();
    await expect.poll(() => dialog(tab).locator('.dialog-body').textContent()).toBe("That didn't work: Sold out.");
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Store');
    await expect.poll(() => stores.length).toBe(1);
    expect(await tab.locator('.balance').textContent()).toBe('2,500 tokens');
    await tab.close();
  });
});
