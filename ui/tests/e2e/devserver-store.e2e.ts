// The store in browser mode against the real development server: stock that runs out, buying
// with enough and with too few tokens, a 409 that corrects the balance, render descriptions of
// one frame and of several, the narrow layout, and the older store's checkout for staff.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, shot, startDevserver } from './harness';
import { dialog, openPage, register, toast, type Account } from './devserverKit';
import type { DevServer } from './harness';

vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());

async function storeAt(server: DevServer, path: string, account: Account, viewport?: { width: number; height: number }) {
  const { tab, seen } = await openPage(suite.browser, server, '/#' + path, { signedIn: account, asked: [account.id] });
  if (viewport) await tab.setViewportSize(viewport);
  await tab.locator('.store-grid').waitFor();
  return { tab, seen };
}

const card = (tab: Tab, title: string) => tab.locator('.card', { has: tab.locator('.card-title', { hasText: title }) });
const detail = (tab: Tab) => tab.getByRole('article', { name: 'Product' });
const balance = (tab: Tab) => tab.locator('.balance').textContent();
const confirm = (tab: Tab, name: string) => dialog(tab).getByRole('button', { name, exact: true }).click();

describe('the current store', () => {
  test('stock runs out, a purchase with enough tokens, a 409 that corrects the balance, then too few', async () => {
    const account = await register(suite.server, 'Buyer');
    const { tab, seen } = await storeAt(suite.server, '/store/category/cosmetics/item/106', account);
    await expect.poll(() => balance(tab)).toBe('2,500 tokens');
    expect(await detail(tab).getByText('Only 1 left!').count()).toBe(1);

    // The last lantern: bought, and the reloaded store has none left.
    await detail(tab).locator('.buy-btn').click();
    expect(await dialog(tab).locator('.dialog-body').textContent()).toBe(
      "Buy Cracker lantern for 150 tokens?\nIt goes to " + account.username + ": straight away if they're in game, else at their next login.",
    );
    await confirm(tab, 'Buy');
    await expect.poll(() => tab.locator('.tokens-banner .tokens-banner-text').textContent()).toBe('✓ Cracker lantern is on its way to ' + account.username + '.');
    expect(await toast(tab).textContent()).toBe('Cracker lantern is on its way to ' + account.username + '.');
    expect(await balance(tab)).toBe('2,350 tokens');
    await expect.poll(() => card(tab, 'Cracker lantern').locator('.card-state').textContent()).toBe('Sold out');
    expect(await detail(tab).locator('.error').textContent()).toBe('Sold out: all gone.');
    expect([await detail(tab).locator('.buy-btn').textContent(), await detail(tab).locator('.buy-btn').isDisabled()]).toEqual(['Sold out', true]);
    const buys = seen.filter((r) => r.path === '/api/auth/v2/store/buy');
    expect(buys.map((r) => r.body)).toEqual([{ product_id: 106, account_id: Number(account.id), quantity: 1 }]);

    // The lantern's render has one frame: its picture is the render itself.
    await expect.poll(() => detail(tab).locator('.render-frame').getAttribute('src')).toBe('/api/launcher/v2/render/7001/item.png');

    // Another device spends most of the balance; the page still shows the old one.
    for (let i = 0; i < 2; i++) expect((await suite.server.call('POST', '/auth/v2/store/buy', { product_id: 101, account_id: Number(account.id) }, account.token)).status).toBe(200);
    await tab.evaluate(() => (location.hash = '#/store/item/101'));
    await detail(tab).locator('.buy-btn').click();
    await confirm(tab, 'Buy');
    await expect.poll(() => dialog(tab).locator('.dialog-body').textContent()).toBe("That didn't work: You need 900 tokens for this and have 550.");
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Store');
    expect(await balance(tab)).toBe('550 tokens');
    await confirm(tab, 'OK');

    // Now the page knows: too few tokens is said before anything is sent.
    const before = seen.length;
    await detail(tab).locator('.buy-btn').click();
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Not enough tokens');
    expect(await dialog(tab).locator('.dialog-body').textContent()).toBe('Frost dragon mask costs 900 tokens and you have 550.');
    expect(seen.slice(before).filter((r) => r.method === 'POST')).toEqual([]);
    await dialog(tab).getByRole('button', { name: 'Cancel' }).click();
    await tab.close();
  });

  test('a render of several frames plays; the narrow browser layout puts the note and ranks below', async () => {
    const account = await register(suite.server, 'Looker');
    const { tab } = await storeAt(suite.server, '/store/category/cosmetics/item/107', account);
    const seen = new Set<string>();
    await expect
      .poll(async () => (seen.add((await detail(tab).locator('.render-frame').getAttribute('src')) ?? ''), seen.size), { timeout: 10_000 })
      .toBeGreaterThan(2);
    for (const src of seen) expect(src).toMatch(/^\/api\/launcher\/v2\/render\/7002\/item\/frame\/[0-7]$/);
    await shot(tab, 'devserver-store-wide');

    const below = async () => {
      const grid = await tab.locator('.store-grid').boundingBox();
      const ranks = await tab.getByRole('region', { name: 'Donator ranks' }).boundingBox();
      return ranks!.y > grid!.y + grid!.height - 1;
    };
    expect(await below()).toBe(false);
    await tab.setViewportSize({ width: 900, height: 830 });
    await expect.poll(below).toBe(true);
    await shot(tab, 'devserver-store-narrow');
    await tab.close();
  });
});

describe('the older store', () => {
  test('a staff account sees the money products and the checkout dialog, which hands over to the checkout', async () => {
    const older = await startDevserver(['--missing', '/launcher/v2/store', '--admin', 'Staffer']);
    try {
      const made = await older.call('POST', '/auth/account/register', { username: 'Staffer', password: 'correct horse' });
      const staff: Account = { id: String(made.body.account.id), username: 'Staffer', password: '', token: made.body.session, recoveryCodes: [] };
      expect((await older.call('GET', '/auth/store', undefined, staff.token)).body.admin).toBe(true);
      const { tab, seen } = await storeAt(older, '/store', staff);
      await expect.poll(() => tab.locator('.card-title').allTextContents()).toEqual(['Frost dragon mask', 'Rune arrows x1000']);
      expect(await tab.locator('.store-cat').allTextContents()).toEqual(['Featured', 'Cosmetics', 'Supplies']);
      expect(await tab.locator('.store-note').textContent()).toBe(
        'Payments open a secure checkout (Stripe). Items arrive in game at once, or in your claim box when you next log in.',
      );
      expect(await tab.getByRole('region', { name: 'Donator ranks' }).count()).toBe(0);
      expect(await detail(tab).locator('.detail-price').textContent()).toBe('€9.99');
      expect(await detail(tab).locator('.struck').textContent()).toBe('€12.99');
      await card(tab, 'Rune arrows x1000').locator('.card-price').click();
      expect(await detail(tab).getByText('Needs Donator rank or higher.').count()).toBe(1);
      expect(await tab.locator('.quantity').count()).toBe(0);

      await detail(tab).locator('.buy-btn').click();
      expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Checkout');
      expect(await dialog(tab).locator('.dialog-body').textContent()).toBe(
        'Buy Rune arrows x1000 (€2.99) for ' + staff.username + '?\nPayment opens a secure Stripe checkout in your browser.',
      );
      await shot(tab, 'devserver-store-older-checkout');
      const [checkout] = await Promise.all([tab.waitForEvent('popup'), confirm(tab, 'Continue')]);
      await expect.poll(() => checkout.url()).toMatch(/\/checkout\/cs_dev_/);
      await expect.poll(() => tab.locator('.tokens-banner .tokens-banner-text').textContent()).toBe('Waiting for your payment for Rune arrows x1000... (finish it in your browser)');
      const sent = seen.filter((r) => r.path === '/api/auth/store/buy').map((r) => r.body);
      expect(sent).toEqual([{ product_id: 'ra1', account_id: String(Number(staff.id)) }]);
      await tab.close();
    } finally {
      await older.close();
    }
  });
});
