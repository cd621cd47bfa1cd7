// My Shop in Chromium, browser mode against a stand-in server inside the test, on Playwright's
// clock: tiers from the percentage, "Reveal all" with the fast timings and the caption's count,
// the re-roll button during the show, each tier's bang, reduced motion, a failed reveal, the
// end time passing, buying and a re-roll refused for want of tokens.
import { expect, test } from 'vitest';
import type { Page as Tab, Route } from 'playwright-core';
import { chromiumSuite, newTab, servePage, shot } from './harness';
import { PROFILES } from './standInCore';

const suite = chromiumSuite(servePage);
const T0 = Date.parse('2027-03-01T12:00:00Z');

type Shop = { ends_at: string; cards: Record<string, any>[] };

function sampleShop(endsAt = T0 + 3 * 3600_000): { shop: Shop; hidden: Record<number, Record<string, any>> } {
  return {
    shop: {
      ends_at: new Date(endsAt).toISOString(),
      cards: [
        { slot: 0, revealed: true, percent_off: 30, list_tokens: 1000, price_tokens: 700, item: { obj: 385, name: 'Shark' } },
        { slot: 1, revealed: true, percent_off: 50, list_tokens: 2000, price_tokens: 1000, bundle: { items: [{ obj: 892, count: 500, name: 'Rune arrow' }, { obj: 385, count: 100, name: 'Shark', noted: true }] }, title: "Slayer's kit" },
        { slot: 2, revealed: true, tier: 'common', percent_off: 10, list_tokens: 300, price_tokens: 270, title: 'Old cape' },
        { slot: 3, revealed: false },
        { slot: 4, revealed: false },
        { slot: 5, revealed: false },
      ],
    },
    hidden: {
      3: { slot: 3, revealed: true, tier: 'common', percent_off: 12, list_tokens: 400, price_tokens: 352, item: { obj: 1, name: 'Bronze dagger' } },
      4: { slot: 4, revealed: true, tier: 'uncommon', percent_off: 35, list_tokens: 800, price_tokens: 520, cosmetic: { icon_url: '/launcher/v2/sprite/6199.png' }, title: 'Winter cape' },
      5: { slot: 5, revealed: true, tier: 'rare', percent_off: 60, list_tokens: 5000, price_tokens: 2000, item: { obj: 4151, name: 'Frost dragon mask' } },
    },
  };
}

async function openShop(opts: { reduced?: boolean; failSlot?: number; endsAt?: number; tokens?: number } = {}) {
  const tab = await newTab(suite.browser);
  const { shop, hidden } = sampleShop(opts.endsAt);
  const seen: string[] = [];
  const bodies: Record<string, any> = {};
  const routes: Record<string, (body: any) => [number, unknown]> = {
    'GET /launcher/status': () => [200, { players: 2 }],
    'GET /launcher/v2/store': () => [200, { products: [] }],
    'GET /launcher/v2/home': () => [200, {}],
    'GET /auth/v2/creator-code': () => [200, { eligible: false }],
    'GET /auth/profiles': () => [200, { ...PROFILES, tokens: opts.tokens ?? 12500 }],
    'GET /auth/v2/my-shop': () => [200, { enabled: true, ...shop }],
    'GET /auth/v2/my-shop/reroll': () => [200, { enabled: true, price_tokens: 150, used: false }],
    'POST /auth/v2/my-shop/reveal': (b) => {
      if (b.slot === opts.failSlot) return [409, { error: 'This card is gone.' }];
      const at = shop.cards.findIndex((c) => c.slot === b.slot);
      shop.cards[at] = hidden[b.slot];
      return [200, { card: hidden[b.slot] }];
    },
    'POST /auth/v2/my-shop/buy': (b) => {
      const card = shop.cards.find((c) => c.slot === b.slot)!;
      card.bought = true;
      return [200, { tokens: 11800, paid_tokens: 100, message: (card.title ?? card.item.name) + ' is on its way to Wren.', card }];
    },
    'POST /auth/v2/my-shop/reroll': () => [409, { tokens: 40, price_tokens: 175, error: 'Too few tokens.' }],
  };
  await tab.route('**/api/**', async (route: Route) => {
    const req = route.request();
    const key = req.method() + ' ' + new URL(req.url()).pathname.slice('/api'.length);
    seen.push(key);
    const body = req.postData() ? JSON.parse(req.postData()!) : null;
    if (body) bodies[key] = body;
    const [status, answer] = routes[key] ? routes[key](body) : [404, { error: 'Not found.' }];
    await route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(answer) });
  });
  await tab.addInitScript(() => {
    localStorage.setItem('tarnwick.session', 'tok-9');
    localStorage.setItem('tarnwick.account', JSON.stringify({ username: 'Wren', avatar_url: '' }));
    localStorage.setItem('tarnwick.creatorAsked.1', '1');
  });
  if (opts.reduced) await tab.emulateMedia({ reducedMotion: 'reduce' });
  await tab.clock.install({ time: T0 });
  await tab.goto(suite.server.url + '/#/store/my-shop');
  await tab.getByRole('heading', { name: 'Your Shop' }).waitFor();
  const count = (key: string) => seen.filter((s) => s === key).length;
  return { tab, seen, count, bodies };
}

const card = (tab: Tab, slot: number) => tab.locator(`.shop-card[data-slot="${slot}"]`);
const stage = (tab: Tab) => tab.locator('.reveal-stage');

/** The bang's particle canvas: what it draws. */
async function particles(tab: Tab) {
  const c = tab.locator('.reveal-stage canvas.particles');
  const n = async (k: string) => Number(await c.getAttribute('data-' + k));
  return { fireworks: await n('fireworks'), spokes: await n('spokes'), smoke: await n('smoke'), sparks: await n('sparks') };
}

async function settle(tab: Tab, ms: number) {
  await tab.clock.runFor(ms);
  await tab.waitForTimeout(ms);
}

async function phase(tab: Tab, p: string) {
  await tab.locator(`.reveal-stage[data-phase="${p}"]`).waitFor();
}

test('cards, "Reveal all" with fast timings and the count, the re-roll during the show, each bang', async () => {
  const { tab, count } = await openShop();
  expect(await card(tab, 0).locator('.card-tier').textContent()).toBe('Uncommon');
  expect(await card(tab, 1).locator('.card-tier').textContent()).toBe('Rare · 2 items');
  expect(await card(tab, 1).locator('.card-tier').getAttribute('title')).toBe('500 x Rune arrow, 100 x Shark (noted)');
  await expect.poll(() => card(tab, 2).textContent()).toContain('No longer in the store');
  expect(await tab.locator('.my-shop-expiry').textContent()).toMatch(/^Offers expire 1 March at \d\d:00 \(0[23]:\d\d:\d\d\)$/);
  const reroll = tab.locator('.reroll');
  expect([(await reroll.textContent())!.replace(/\s+/g, ' '), await reroll.getAttribute('title'), await reroll.isDisabled()]).toEqual(['Re-roll 150', 'Swap all your cards for a fresh set (once per shop)', false]);
  await shot(tab, 'my-shop');

  // From here the clock moves only when the test moves it; each step waits for the reveal's answer first.
  await tab.clock.pauseAt(T0 + 30_000);
  const answered = (n: number) => expect.poll(() => count('POST /auth/v2/my-shop/reveal')).toBe(n).then(() => tab.waitForTimeout(100));
  await tab.getByRole('button', { name: 'Reveal all' }).click();
  await phase(tab, 'charge');
  expect(await stage(tab).getAttribute('aria-label')).toBe('Revealing your offer');
  expect(await reroll.isDisabled()).toBe(true);
  await answered(1);
  await tab.clock.runFor(700);
  await phase(tab, 'bang');
  expect(await stage(tab).getAttribute('aria-label')).toBe('Common Bronze dagger, 12% off');
  expect(await tab.locator('.reveal-next').textContent()).toBe('2 more to go · click for the next');
  expect(await particles(tab)).toEqual({ fireworks: 0, spokes: 0, smoke: 7, sparks: 18 });
  expect(await tab.locator('.rays').count()).toBe(0);
  // The particles move on the page's clock, the CSS layers on the real one: both go on 400 ms.
  await settle(tab, 400);
  await shot(tab, 'my-shop-bang-common');
  await tab.clock.runFor(1100);
  await phase(tab, 'out');
  await tab.clock.runFor(240);
  await phase(tab, 'charge');
  await answered(2);
  await tab.clock.runFor(700);
  await phase(tab, 'build');
  await tab.clock.runFor(700);
  await phase(tab, 'bang');
  expect(await tab.locator('.reveal-next').textContent()).toBe('1 more to go · click for the next');
  expect(await particles(tab)).toEqual({ fireworks: 4, spokes: 4 * 14, smoke: 12, sparks: 44 });
  await settle(tab, 400);
  await shot(tab, 'my-shop-bang-uncommon');
  // A click goes on at once, without the 2,200 ms.
  await stage(tab).click();
  await phase(tab, 'out');
  await tab.clock.runFor(240);
  await answered(3);
  await tab.clock.runFor(700);
  await tab.clock.runFor(1700);
  await phase(tab, 'bang');
  expect(await tab.locator('.reveal-next').textContent()).toBe('Click anywhere to continue');
  expect(await particles(tab)).toEqual({ fireworks: 11, spokes: 11 * 14, smoke: 20, sparks: 84 });
  expect(await tab.locator('.reveal-stage canvas.rays').getAttribute('data-bands')).toBe('2');
  expect(await tab.locator('.flash').count()).toBe(2);
  expect(await stage(tab).getAttribute('aria-label')).toBe('Rare! Frost dragon mask, 60% off');
  await settle(tab, 500);
  await shot(tab, 'my-shop-bang-rare');
  await tab.clock.runFor(3100);
  await tab.clock.runFor(240);
  await stage(tab).waitFor({ state: 'detached' });
  expect(await reroll.isDisabled()).toBe(false);
  expect(await tab.getByRole('button', { name: 'Reveal all' }).count()).toBe(0);
  expect(await card(tab, 5).locator('.card-tier').textContent()).toBe('Rare');
});

test('reduced motion reveals in place, 220 ms apart, and turns for 1,200 ms', async () => {
  const { tab, seen } = await openShop({ reduced: true });
  await tab.clock.pauseAt(T0 + 30_000);
  await tab.getByRole('button', { name: 'Reveal all' }).click();
  await card(tab, 3).locator('.card-face').waitFor();
  expect(seen.filter((s) => s.endsWith('/reveal'))).toHaveLength(1);
  await tab.clock.runFor(220);
  await card(tab, 4).locator('.card-face').waitFor();
  await tab.clock.runFor(220);
  await card(tab, 5).locator('.card-face').waitFor();
  expect(await stage(tab).count()).toBe(0);
  expect(await card(tab, 5).getAttribute('class')).toContain('turning');
  await tab.clock.runFor(1200);
  await expect.poll(() => tab.locator('.shop-card.turning').count()).toBe(0);
});

test('a reveal that fails empties the queue, closes the stage, tells and reloads the shop', async () => {
  const { tab, count } = await openShop({ failSlot: 4 });
  const loads = count('GET /auth/v2/my-shop');
  await tab.getByRole('button', { name: 'Reveal all' }).click();
  await tab.clock.runFor(700);
  await phase(tab, 'bang');
  await stage(tab).click();
  await tab.clock.runFor(240);
  await tab.getByRole('dialog', { name: 'My Shop' }).waitFor();
  expect(await tab.getByRole('dialog', { name: 'My Shop' }).textContent()).toContain("That didn't work: This card is gone.");
  expect(await stage(tab).count()).toBe(0);
  await expect.poll(() => count('GET /auth/v2/my-shop')).toBe(loads + 1);
  expect(count('POST /auth/v2/my-shop/reveal')).toBe(2);
});

test('the end time passing loads the shop and the re-roll offer again', async () => {
  const { tab, count } = await openShop({ endsAt: T0 + 5_000 });
  const [shops, offers] = [count('GET /auth/v2/my-shop'), count('GET /auth/v2/my-shop/reroll')];
  await tab.clock.runFor(6_000);
  await expect.poll(() => count('GET /auth/v2/my-shop')).toBe(shops + 1);
  await expect.poll(() => count('GET /auth/v2/my-shop/reroll')).toBe(offers + 1);
  expect(await tab.locator('.my-shop-expiry').textContent()).toMatch(/\(now\)$/);
});

test('buying a card for a character; a re-roll refused with the answer\'s price; too few tokens', async () => {
  const { tab, bodies } = await openShop();
  await card(tab, 0).getByRole('button', { name: 'Buy' }).click();
  const dialog = tab.getByRole('dialog', { name: 'Buy with tokens' });
  expect(await dialog.textContent()).toContain('For which character?');
  expect(await dialog.textContent()).toContain("Buy Shark for 700 tokens (30% off 1,000)?\nIt goes to Wren: straight away if they're in game, else at their next login.");
  await dialog.getByRole('button', { name: 'Buy' }).click();
  await card(tab, 0).getByText('Bought').waitFor();
  expect(bodies['POST /auth/v2/my-shop/buy']).toEqual({ slot: 0, account_id: 1 });
  expect(await tab.locator('.tokens-banner').textContent()).toContain('✓ Shark is on its way to Wren.');
  await tab.locator('.reroll').click();
  const ask = tab.getByRole('dialog', { name: 'Re-roll your shop?' });
  expect(await ask.textContent()).toContain('(what you already bought stays yours). You can re-roll once per shop: new offers come in 0');
  await ask.getByRole('button', { name: 'Re-roll for 150 tokens' }).click();
  const poor = tab.getByRole('dialog', { name: 'Not enough tokens' });
  await poor.waitFor();
  expect(await poor.textContent()).toContain('A re-roll costs 175 tokens and you have 40.');
  await poor.getByRole('button', { name: 'Buy tokens' }).click();
  await expect.poll(() => tab.evaluate(() => location.hash)).toBe('#/store/tokens');
});

test('a dialog over the bundle view takes Escape and Tab first; closing it leaves the bundle view open', async () => {
  const { tab } = await openShop();
  await card(tab, 1).getByRole('button', { name: "Slayer's kit", exact: true }).click();
  const view = tab.getByRole('dialog', { name: "Slayer's kit" });
  await view.getByRole('button', { name: 'Buy' }).click();
  const dialog = tab.getByRole('dialog', { name: 'Buy with tokens' });
  await dialog.waitFor();
  const focusInDialog = () => tab.evaluate(() => document.activeElement?.closest('[role="dialog"]')?.querySelector('h2')?.textContent === 'Buy with tokens');
  for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab']) {
    await tab.keyboard.press(key);
    expect(await focusInDialog()).toBe(true);
  }
  await shot(tab, 'my-shop-bundle-dialog');
  await tab.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  expect(await view.isVisible()).toBe(true);
  await shot(tab, 'my-shop-bundle-after-dialog');
  expect(await tab.evaluate(() => document.activeElement?.textContent)).toBe('Buy');
  await tab.keyboard.press('Escape');
  await view.waitFor({ state: 'detached' });
});

test('mock mode: the sample shop with a bundle, a bought card and an offer whose product left the store', async () => {
  const tab = await newTab(suite.browser);
  await tab.addInitScript(() => localStorage.setItem('tarnwick.creatorAsked.1001', '1'));
  await tab.goto(suite.server.url + '/?mock#/store/my-shop');
  await card(tab, 4).getByText('No longer in the store').waitFor();
  expect(await card(tab, 1).getByText('Bought').count()).toBe(1);
  await card(tab, 1).getByRole('button', { name: "Slayer's kit", exact: true }).click();
  const view = tab.getByRole('dialog', { name: "Slayer's kit" });
  expect(await view.textContent()).toContain('Shark (noted)');
  expect(await view.textContent()).toContain('Frost dragon mask · cosmetic');
  await shot(tab, 'my-shop-bundle');
  await tab.keyboard.press('Escape');
  await view.waitFor({ state: 'detached' });
});
