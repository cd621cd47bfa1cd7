// Token packs and bonds in full mock mode in Chromium: the screens, the checkout that pays itself
// with the watch asking every second, and the banner on store routes only.
import { expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, openTab, servePage, shot } from './harness';

vi.setConfig({ testTimeout: 60_000 });

const suite = chromiumSuite(servePage);

async function open(path: string): Promise<Tab> {
  return openTab(suite.browser, suite.server.url + path);
}

const order = (tab: Tab) => tab.getByRole('region', { name: 'Your order' });
const banner = (tab: Tab) => tab.locator('.tokens-banner .tokens-banner-text');

test('the packs, the order with the rank hint, a checkout that pays itself, the banner only on store routes', async () => {
  const tab = await open('/?mock#/store/tokens');
  await tab.locator('.pack-card').first().waitFor();
  expect(await tab.locator('.pack-card .pack-tokens').allTextContents()).toEqual(['500', '1,000+100 bonus', '2,500+400 bonus', '6,000+1,500 bonus', '10']);
  expect(await tab.locator('.pack-card.picked').getAttribute('data-pack')).toBe('3');
  expect(await tab.locator('.pack-card').nth(2).locator('.tag-red').textContent()).toBe('-20%');
  expect(await tab.locator('.pack-card img.pack-art').evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).alt))).toEqual([
    '500 token pack', '1,000 token pack', '2,500 token pack', '6,000 token pack', '10 token pack',
  ]);
  await expect.poll(() => order(tab).locator('.rank-hint').count()).toBe(1);
  expect(await order(tab).getByRole('list', { name: 'Ways to pay' }).locator('li').count()).toBe(10);
  await shot(tab, 'tokens-mock');

  const [checkoutTab] = await Promise.all([
    tab.context().waitForEvent('page'),
    (async () => {
      await order(tab).getByRole('button', { name: 'Checkout' }).click();
      await tab.getByRole('dialog').getByRole('button', { name: 'Continue' }).click();
    })(),
  ]);
  await checkoutTab.close();
  await expect.poll(() => banner(tab).textContent(), { timeout: 5_000 }).toBe('✓ 2,900 tokens delivered. Thank you for your support!');
  await tab.evaluate(() => (location.hash = '#/home'));
  await expect.poll(() => tab.locator('.tokens-banner').count()).toBe(0);
  await tab.evaluate(() => (location.hash = '#/store/bonds'));
  await expect.poll(() => tab.locator('.tokens-banner').count()).toBe(1);
  await tab.getByText('$1.00 a bond').waitFor();
  await shot(tab, 'bonds-mock');
  await tab.close();
});
