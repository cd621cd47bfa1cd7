// Token packs and bonds in browser mode against the real development server: a pack bought end
// to end (its checkout page opens in a new tab and "Pay" is pressed there), discount codes, a
// checkout answer without a session, a purchase that stays pending past the deadline, a failed
// payment, bonds for one and for several, and the staff test purchases.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, shot, startDevserver, type DevServer } from './harness';
import { dialog, openPage, register, type Account } from './devserverKit';

vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());

const banner = (tab: Tab) => tab.locator('.tokens-banner .tokens-banner-text');
const order = (tab: Tab) => tab.getByRole('region', { name: 'Your order' });
const pack = (tab: Tab, id: number) => tab.locator(`.pack-card[data-pack="${id}"]`);
const body = (tab: Tab) => dialog(tab).locator('.dialog-body').textContent();
const confirm = (tab: Tab, name: string) => dialog(tab).getByRole('button', { name, exact: true }).click();

async function tokensPage(server: DevServer, account: Account, path = '/store/tokens', clock = false) {
  const opened = await openPage(suite.browser, server, '/#' + path, { signedIn: account, asked: [account.id], clock });
  return opened;
}

/** Presses Checkout and Continue; gives the checkout tab that opened. */
async function checkout(tab: Tab): Promise<Tab> {
  await order(tab).getByRole('button', { name: 'Checkout' }).click();
  const [page] = await Promise.all([tab.waitForEvent('popup'), confirm(tab, 'Continue')]);
  // The tab opens blank while the call is made, then goes to the checkout address.
  await page.waitForURL(/\/checkout\/cs_dev_/);
  return page;
}

describe('token packs', () => {
  test('a pack bought end to end: the checkout tab, Pay, the banner to delivered, the balance reloaded once for two paid answers', async () => {
    const account = await register(suite.server, 'Packer');
    const { tab, seen } = await tokensPage(suite.server, account);
    await expect.poll(() => tab.locator('.balance').textContent()).toBe('2,500 tokens');
    // The packs come in their own answer, which may land after the balance.
    await expect.poll(() => tab.locator('.pack-card').count()).toBe(5);
    expect(await tab.locator('.pack-card.picked').getAttribute('data-pack')).toBe('3');
    expect(await pack(tab, 3).locator('.pack-per').textContent()).toBe('€6.89 per 1,000 tokens');
    expect(await pack(tab, 3).locator('.struck').textContent()).toBe('€24.99');
    expect(await tab.locator('.account').count()).toBe(0);
    await shot(tab, 'devserver-tokens-packs');

    await pack(tab, 2).click();
    expect(await order(tab).locator('.order-tokens').textContent()).toBe('1,000 tokens');
    await order(tab).getByRole('button', { name: 'Checkout' }).click();
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Checkout');
    expect(await body(tab)).toBe(
      'Buy 1,100 tokens for €9.99?\nPayment opens a secure Stripe checkout in your browser. The tokens go to your account (all your characters); the donator rank goes to ' +
        account.username + '.',
    );
    const [pay] = await Promise.all([tab.waitForEvent('popup'), confirm(tab, 'Continue')]);
    await pay.waitForURL(/\/checkout\//);
    expect(pay.url()).toMatch(new RegExp('^' + suite.server.url + '/checkout/cs_dev_'));
    expect(await banner(tab).textContent()).toBe('Waiting for your payment for 1,100 tokens... (finish it in your browser)');
    const walletsBefore = seen.filter((r) => r.path === '/api/auth/v2/wallet').length;
    await shot(tab, 'devserver-tokens-waiting');
    await pay.getByRole('button', { name: 'Pay' }).click();
    await pay.getByText('Paid. You can close this tab').waitFor();
    await expect.poll(() => banner(tab).textContent(), { timeout: 10_000 }).toBe('Payment received! 1,100 tokens is on its way.');
    await shot(tab, 'devserver-tokens-paid');
    await expect.poll(() => banner(tab).textContent(), { timeout: 15_000 }).toBe('✓ 1,100 tokens delivered. Thank you for your support!');
    expect(await tab.locator('.toast').textContent()).toBe('1,100 tokens delivered.');
    await expect.poll(() => tab.locator('.balance').textContent()).toBe('3,600 tokens');
    const statuses = seen.filter((r) => r.path.startsWith('/api/auth/store/status'));
    expect(statuses.length).toBeGreaterThanOrEqual(3);
    // Paid twice then claimed: one reload for the two paid answers, one for the delivery.
    expect(seen.filter((r) => r.path === '/api/auth/v2/wallet').length - walletsBefore).toBe(2);
    await shot(tab, 'devserver-tokens-delivered');
    // "Hide" removes the banner; it shows on store routes only.
    await tab.getByRole('button', { name: 'Hide' }).click();
    expect(await tab.locator('.tokens-banner').count()).toBe(0);
    const sent = seen.filter((r) => r.path === '/api/auth/v2/token-packs/buy').map((r) => r.body);
    expect(sent).toEqual([{ pack_id: 2, account_id: Number(account.id) }]);
    await pay.close();
    await tab.close();
  });

  test('discount codes: one that applies, then the server\'s error for a pack it does not apply to, the quote dropped', async () => {
    const account = await register(suite.server, 'Coder');
    const { tab, seen } = await tokensPage(suite.server, account);
    await pack(tab, 3).waitFor();
    await order(tab).getByRole('button', { name: 'Have a code?' }).click();
    const code = order(tab).getByLabel('Code');
    await code.fill(' bonus200 ');
    await code.press('Enter');
    await expect.poll(() => order(tab).getByRole('button', { name: 'Remove' }).count()).toBe(1);
    expect(await code.isDisabled()).toBe(true);
    expect(await code.inputValue()).toBe('BONUS200');
    expect(await order(tab).locator('.order-line').allTextContents()).toContain('Code BONUS200+200 tokens');
    expect(await order(tab).locator('.order-line').last().textContent()).toBe('You get3,100 tokens');
    await shot(tab, 'devserver-tokens-code');

    await pack(tab, 1).click();
    await expect.poll(() => order(tab).locator('.code-error').textContent()).toBe('That code does not apply to this pack.');
    expect(await order(tab).getByRole('button', { name: 'Remove' }).count()).toBe(0);
    expect(await code.isDisabled()).toBe(false);
    expect(await order(tab).locator('.order-total').textContent()).toBe('€4.99');
    const checks = seen.filter((r) => r.path === '/api/auth/v2/coupons/check').map((r) => r.body);
    expect(checks).toEqual([{ code: 'bonus200', pack_id: 3 }, { code: 'BONUS200', pack_id: 1 }]);

    // A percentage off on another pack: the struck list price, the total and the dialog's line.
    await pack(tab, 3).click();
    await expect.poll(() => order(tab).locator('.code-error').count()).toBe(0);
    await code.fill('WINTER25');
    await order(tab).getByRole('button', { name: 'Apply' }).click();
    await expect.poll(() => order(tab).locator('.order-total').textContent()).toBe('€14.99');
    expect(await order(tab).locator('.order-line', { hasText: 'Total' }).locator('.struck').textContent()).toBe('€19.99');
    await order(tab).getByRole('button', { name: 'Checkout' }).click();
    expect(await body(tab)).toBe(
      'Buy 2,900 tokens for €14.99?\nCode WINTER25: 25% off (was €19.99).\nPayment opens a secure Stripe checkout in your browser. The tokens go to your account (all your characters); the donator rank goes to ' +
        account.username + '.',
    );
    await dialog(tab).getByRole('button', { name: 'Cancel' }).click();
    await tab.close();
  });

  test('a checkout answer without a session: its message in a dialog, no tab stays open, no watch', async () => {
    const account = await register(suite.server, 'Nosess');
    const { tab, seen } = await tokensPage(suite.server, account);
    await pack(tab, 3).waitFor();
    await tab.route('**/api/auth/v2/token-packs/buy', (r) => r.fulfill({ contentType: 'application/json', body: JSON.stringify({ message: 'Payments are paused for maintenance.' }) }));
    await order(tab).getByRole('button', { name: 'Checkout' }).click();
    await confirm(tab, 'Continue');
    await expect.poll(() => body(tab)).toBe('Payments are paused for maintenance.');
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Store');
    await expect.poll(() => tab.context().pages().length).toBe(1);
    expect(await tab.locator('.tokens-banner').count()).toBe(0);
    await tab.waitForTimeout(300);
    expect(seen.filter((r) => r.path.startsWith('/api/auth/store/status'))).toEqual([]);
    await tab.close();
  });

  test('a purchase that stays pending until the deadline; a failed payment', async () => {
    const account = await register(suite.server, 'Waiter');
    const { tab } = await tokensPage(suite.server, account, '/store/tokens', true);
    await pack(tab, 3).waitFor();
    const page = await checkout(tab);
    await expect.poll(() => banner(tab).textContent()).toBe('Waiting for your payment for 2,900 tokens... (finish it in your browser)');
    await tab.clock.fastForward('29:00');
    expect(await banner(tab).textContent()).toBe('Waiting for your payment for 2,900 tokens... (finish it in your browser)');
    await tab.clock.fastForward('01:10');
    await expect.poll(() => banner(tab).textContent()).toBe("No payment seen for 2,900 tokens. If you paid, it arrives at " + account.username + "'s next login.");
    await page.close();

    // A new checkout replaces the finished watch; Fail on its page ends it.
    const failing = await checkout(tab);
    await failing.getByRole('button', { name: 'Fail' }).click();
    await failing.getByText('did not go through').waitFor();
    await tab.clock.fastForward(3_100);
    await expect.poll(() => banner(tab).textContent()).toBe('The payment for 2,900 tokens did not go through. Nothing was charged or delivered.');
    expect(await tab.locator('.tokens-banner').getAttribute('class')).toContain('tone-muted');
    await shot(tab, 'devserver-tokens-failed');
    await failing.close();
    await tab.close();
  });
});

describe('bonds', () => {
  test('one bond and several: the order, the dialog for a character, the checkout and its delivery', async () => {
    const account = await register(suite.server, 'Bonder');
    const { tab, seen } = await tokensPage(suite.server, account, '/store/bonds');
    const offer = tab.getByRole('region', { name: '$1 Bond' });
    await offer.getByText('$1.00 a bond').waitFor();
    expect(await offer.getByText('A tradeable item: sell it to other players, or redeem it in game for 100 tokens.').count()).toBe(1);
    expect(await order(tab).locator('.order-value').allTextContents()).toEqual(['1 bond', '$1.00']);
    await shot(tab, 'devserver-bonds');

    await order(tab).getByRole('button', { name: 'Checkout' }).click();
    expect(await body(tab)).toBe(
      'Buy 1 bond for $1.00?\nPayment opens a secure Stripe checkout in your browser.\nThe bond go to ' + account.username +
        ": straight away if they're in game, else at their next login.\nBuying bonds gives no donator rank: it counts when a bond is redeemed in game.",
    );
    await dialog(tab).getByRole('button', { name: 'Cancel' }).click();

    await offer.getByRole('button', { name: '25', exact: true }).click();
    expect(await offer.locator('.quantity .yellow').textContent()).toBe('25 × $1.00 = $25.00');
    expect(await order(tab).locator('.order-value').allTextContents()).toEqual(['25 bonds', '$25.00']);
    await offer.getByRole('button', { name: 'Own amount' }).click();
    expect(await order(tab).locator('.order-value').allTextContents()).toEqual(['—', '—']);
    expect(await order(tab).getByRole('button', { name: 'Checkout' }).isDisabled()).toBe(true);
    await offer.locator('.quantity-own input').fill('7');
    const page = await checkout(tab);
    expect(await page.getByText('Order: 7 bonds, $7.00.').count()).toBe(1);
    await page.getByRole('button', { name: 'Pay' }).click();
    await expect.poll(() => banner(tab).textContent(), { timeout: 20_000 }).toBe('✓ 7 bonds delivered. Thank you for your support!');
    expect(seen.filter((r) => r.path === '/api/auth/v2/bonds/buy').map((r) => r.body)).toEqual([{ account_id: Number(account.id), quantity: 7 }]);
    await page.close();
    await tab.close();
  });
});

describe('test purchases', () => {
  test('staff see "Give (test)" and the test texts, and get the pack free', async () => {
    const staffServer = await startDevserver(['--test-purchases', '--admin', 'Staffer']);
    try {
      const made = await staffServer.call('POST', '/auth/account/register', { username: 'Staffer', password: 'correct horse' });
      const staff: Account = { id: String(made.body.account.id), username: 'Staffer', password: '', token: made.body.session, recoveryCodes: [] };
      const { tab } = await tokensPage(staffServer, staff);
      await pack(tab, 3).waitFor();
      await order(tab).getByRole('button', { name: 'Give (test)' }).click();
      expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Test purchase');
      expect(await body(tab)).toBe('Test purchase: 2,900 tokens, free (staff only).\nThe donator rank goes to Staffer.');
      await confirm(tab, 'Give it');
      await expect.poll(() => banner(tab).textContent(), { timeout: 10_000 }).toBe('✓ 2,900 tokens delivered. Thank you for your support!');
      await expect.poll(() => tab.locator('.balance').textContent()).toBe('5,400 tokens');
      expect(tab.context().pages().length).toBe(1);

      await tab.evaluate(() => (location.hash = '#/store/bonds'));
      await order(tab).getByRole('button', { name: 'Give (test)' }).click();
      expect(await body(tab)).toBe(
        "Test purchase: 1 bond, free (staff only).\nThe bond go to Staffer: straight away if they're in game, else at their next login.\nBuying bonds gives no donator rank: it counts when a bond is redeemed in game.",
      );
      await shot(tab, 'devserver-bonds-test-purchase');
      await dialog(tab).getByRole('button', { name: 'Cancel' }).click();
      await tab.close();
    } finally {
      await staffServer.close();
    }
  });
});
