// My Shop in browser mode against the real development server: a card revealed with the show on
// Playwright's clock and bought from the account's balance, the card whose product left the
// store, one re-roll whose cards reveal, a second re-roll from another window refused, and a
// short end time passing that brings a fresh shop and re-roll.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, shot, startDevserver } from './harness';
import { dialog, openPage, register, toast, type Account } from './devserverKit';

vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());

async function shopOf(account: Account, clock = false) {
  const { tab, seen } = await openPage(suite.browser, suite.server, '/#/store/my-shop', { signedIn: account, asked: [account.id], clock });
  await tab.getByRole('heading', { name: 'Your Shop' }).waitFor();
  const asked = (path: string) => seen.filter((r) => r.method === 'GET' && r.path === '/api' + path).length;
  return { tab, seen, asked };
}

const card = (tab: Tab, slot: number) => tab.locator(`.shop-card[data-slot="${slot}"]`);
const faceDown = (tab: Tab, slot: number) => tab.getByRole('button', { name: `Mystery discount ${slot + 1}: reveal` });
const balance = (tab: Tab) => tab.locator('.balance').textContent();
const reroll = (tab: Tab) => tab.locator('.reroll');
const rerollState = async (tab: Tab) => [(await reroll(tab).textContent())!.replace(/\s+/g, ' ').trim(), await reroll(tab).isDisabled()];
const stagePhase = (tab: Tab, phase: string) => tab.locator(`.reveal-stage[data-phase="${phase}"]`).waitFor();

describe('My Shop against the development server', () => {
  test('a card revealed on the clock and bought; the card whose product left the store', async () => {
    const account = await register(suite.server, 'Shopper');
    const { tab } = await shopOf(account, true);
    await expect.poll(() => balance(tab)).toBe('2,500 tokens');
    expect(await card(tab, 4).textContent()).toContain('No longer in the store');
    expect(await card(tab, 4).getByRole('button', { name: 'Buy' }).count()).toBe(0);
    expect(await card(tab, 1).textContent()).toContain('Bought');

    // The show's timings run on the page's clock; the reveal's answer comes from the server.
    await tab.clock.pauseAt((await tab.evaluate(() => Date.now())) + 2000);
    const answer = tab.waitForResponse((r) => r.url().endsWith('/api/auth/v2/my-shop/reveal'));
    await faceDown(tab, 3).click();
    await stagePhase(tab, 'charge');
    expect((await (await answer).json()).card.title).toBe('Winter cape');
    await tab.waitForTimeout(100);
    await tab.clock.runFor(1300);
    await stagePhase(tab, 'build');
    await tab.clock.runFor(700);
    await stagePhase(tab, 'bang');
    expect(await tab.locator('.reveal-stage').getAttribute('aria-label')).toBe('Uncommon Winter cape, 35% off');
    expect(await tab.locator('.reveal-next').textContent()).toBe('Click anywhere to continue');
    await tab.waitForTimeout(300);
    await shot(tab, 'devserver-my-shop-bang');
    await tab.locator('.reveal-stage').click();
    await stagePhase(tab, 'out');
    await tab.clock.runFor(240);
    await expect.poll(() => tab.locator('.reveal-stage').count()).toBe(0);
    expect(await card(tab, 3).locator('.card-tier').textContent()).toBe('Uncommon');

    await card(tab, 3).getByRole('button', { name: 'Buy' }).click();
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Buy with tokens');
    await dialog(tab).getByRole('button', { name: 'Buy', exact: true }).click();
    await expect.poll(() => toast(tab).textContent()).toBe('Winter cape is on its way to ' + account.username + '.');
    expect(await balance(tab)).toBe('1,980 tokens');
    await expect.poll(() => card(tab, 3).textContent()).toContain('Bought');
    expect((await suite.server.call('GET', '/auth/v2/wallet', undefined, account.token)).body.tokens).toBe(1980);
    await shot(tab, 'devserver-my-shop-bought');
    await tab.close();
  });

  test('one re-roll deals cards that reveal; a second one, from another window, is refused', async () => {
    const account = await register(suite.server, 'Roller');
    const { tab } = await shopOf(account);
    const { tab: other } = await shopOf(account);
    await tab.emulateMedia({ reducedMotion: 'reduce' });
    await expect.poll(() => rerollState(tab)).toEqual(['Re-roll 150', false]);

    await reroll(tab).click();
    expect(await dialog(tab).locator('.dialog-title').textContent()).toBe('Re-roll your shop?');
    expect(await dialog(tab).locator('.dialog-body').textContent()).toMatch(
      /^Swap all your cards for a fresh set for 150 tokens\?\nYour current offers are gone for good \(what you already bought stays yours\)\. You can re-roll once per shop: new offers come in .+\.$/,
    );
    await dialog(tab).getByRole('button', { name: 'Re-roll for 150 tokens' }).click();
    await expect.poll(() => toast(tab).textContent()).toBe('Your shop was re-rolled: fresh cards to reveal!');
    expect(await balance(tab)).toBe('2,350 tokens');
    expect(await rerollState(tab)).toEqual(['Re-roll used', true]);
    expect(await reroll(tab).getAttribute('title')).toBe('You used your re-roll for this shop. New offers bring a new one.');
    await expect.poll(() => tab.getByRole('button', { name: /^Mystery discount \d: reveal$/ }).count()).toBe(5);

    // Each re-rolled card turns into an offer (they once turned into empty cards).
    await tab.getByRole('button', { name: 'Reveal all' }).click();
    await expect.poll(() => tab.locator('.shop-card .card-title').allTextContents(), { timeout: 10_000 }).toEqual([
      "Dragon hunter's pack",
      'Aurora cape',
      'Rune arrows',
      'Shark',
      'Retired holiday cracker',
    ]);
    expect(await card(tab, 0).locator('.card-tier').textContent()).toBe('Rare · 2 items');
    expect(await card(tab, 4).textContent()).toContain('No longer in the store');
    await shot(tab, 'devserver-my-shop-rerolled');

    // The other window still offers the re-roll: the server refuses it, and the window catches up.
    expect(await rerollState(other)).toEqual(['Re-roll 150', false]);
    await reroll(other).click();
    await dialog(other).getByRole('button', { name: 'Re-roll for 150 tokens' }).click();
    await expect.poll(() => dialog(other).locator('.dialog-body').textContent()).toBe("That didn't work: You used your re-roll for this shop.");
    expect(await dialog(other).locator('.dialog-title').textContent()).toBe('My Shop');
    await dialog(other).getByRole('button', { name: 'OK' }).click();
    await expect.poll(() => rerollState(other)).toEqual(['Re-roll used', true]);
    await expect.poll(() => balance(other)).toBe('2,350 tokens');
    expect((await suite.server.call('GET', '/auth/v2/wallet', undefined, account.token)).body.tokens).toBe(2350);
    await tab.close();
    await other.close();
  });

  test('a short end time passing loads a fresh shop and re-roll', async () => {
    const account = await register(suite.server, 'Waiter');
    expect((await suite.server.call('POST', '/auth/v2/my-shop/reroll', {}, account.token)).status).toBe(200);
    const ends = await suite.server.call('POST', '/__test/my-shop/ends', { account_id: Number(account.id), in_ms: 6000 });
    expect(ends.status).toBe(200);
    const { tab, asked } = await shopOf(account);
    await expect.poll(() => rerollState(tab)).toEqual(['Re-roll used', true]);
    expect(await tab.locator('.my-shop-expiry').textContent()).toMatch(/^Offers expire .+ \((00:00:0\d|now)\)$/);
    expect(await faceDown(tab, 0).count()).toBe(1);
    const loads = () => [asked('/auth/v2/my-shop'), asked('/auth/v2/my-shop/reroll')];
    const before = loads();

    // A short real wait: the page's own second tick sees the end pass.
    await expect.poll(() => rerollState(tab), { timeout: 10_000 }).toEqual(['Re-roll 150', false]);
    expect(await card(tab, 0).locator('.card-title').textContent()).toBe('Frost dragon mask');
    expect(await faceDown(tab, 2).count()).toBe(1);
    expect(await tab.locator('.my-shop-expiry').textContent()).toMatch(/^Offers expire 30 June at \d\d:00 \(/);
    expect(loads()).toEqual(before.map((n) => n + 1));
    await tab.close();
  });
});
