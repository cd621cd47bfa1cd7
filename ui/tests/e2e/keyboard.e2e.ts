// The keyboard alone, in mock mode (no mouse anywhere): signing in, Play and the visuals
// chooser, the settings, the store's buy flow and the friends chat. Every stop on the way must
// show that it has the focus; dialogs keep the focus while open and give it back when they go.
// (frame.e2e.ts has the account menu, the link-code dialog and the pressed stone of a focus.)
import { expect, test } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, openTab, servePage, shot } from './harness';

const suite = chromiumSuite(servePage);

async function open(address: string): Promise<Tab> {
  return openTab(suite.browser, suite.server.url + '/' + address, { asked: ['1001', '7001'] });
}

/** What the focused control is called: its label, else its text (empty on the page itself). */
const focused = (tab: Tab) =>
  tab.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return '';
    const named = el.getAttribute('aria-label');
    if (named) return named;
    const labels = (el as HTMLInputElement).labels;
    if (labels?.length) return labels[0].textContent!.trim();
    return (el.getAttribute('placeholder') || el.textContent || '').trim();
  });

/**
 * Whether the focused control looks different from the same control without the focus (an
 * outline, the pressed stone, a border or text colour): it is blurred to compare, then focused again.
 */
const focusShows = (tab: Tab) =>
  tab.evaluate(() => {
    const el = document.activeElement as HTMLElement;
    const props = ['outline-style', 'outline-color', 'box-shadow', 'border-image-source', 'border-top-color', 'background-color', 'background-image', 'color', 'text-decoration-line'];
    const look = () => {
      const s = getComputedStyle(el);
      return props.map((p) => (p === 'outline-color' && s.outlineStyle === 'none' ? '' : s.getPropertyValue(p))).join('|');
    };
    const withFocus = look();
    el.blur();
    const without = look();
    el.focus();
    return withFocus !== without;
  });

/** Every focus stop the walks passed that did not show itself. */
let unseen: string[] = [];

/** Presses `key` until the control called `name` has the focus (at most `max` presses). */
async function reach(tab: Tab, name: string | RegExp, key = 'Tab', max = 40): Promise<void> {
  const is = (n: string) => (typeof name === 'string' ? n === name : name.test(n));
  for (let i = 0; i < max; i++) {
    await tab.keyboard.press(key);
    const now = await focused(tab);
    if (now && !(await focusShows(tab))) unseen.push(now);
    if (is(now)) return;
  }
  throw new Error(`${key} never reached "${name}" (focus on "${await focused(tab)}")`);
}

/** Checks that `keys` keep the focus inside the open dialog. */
async function staysIn(tab: Tab, keys: string[]): Promise<void> {
  for (const key of keys) {
    await tab.keyboard.press(key);
    expect(await tab.evaluate(() => !!document.activeElement?.closest('[role="dialog"]')), key).toBe(true);
    if (!(await focusShows(tab))) unseen.push(await focused(tab));
  }
}

const finish = async (tab: Tab) => {
  await tab.close();
  const hidden = unseen;
  unseen = [];
  expect(hidden, 'focus stops that do not show the focus').toEqual([]);
};

test('sign-in: every control of the first panel, then a game account with its code step', async () => {
  const tab = await open('?mock&signedout');
  await tab.getByRole('button', { name: 'Sign in with Discord' }).waitFor();
  const stops: string[] = [];
  for (let i = 0; i < 8; i++) {
    await tab.keyboard.press('Tab');
    stops.push(await focused(tab));
  }
  for (const name of ['Sign in with Discord', 'Sign in with Tarn-Wick account', 'Play in your browser', 'Join our Discord']) expect(stops).toContain(name);

  await reach(tab, 'Sign in with Tarn-Wick account', 'Shift+Tab');
  await tab.keyboard.press('Enter');
  await expect.poll(() => focused(tab)).toBe('Username');
  await tab.keyboard.type('guard');
  await reach(tab, 'Password');
  await tab.keyboard.type('hunter22');
  await tab.keyboard.press('Enter');
  await tab.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
  await expect.poll(() => focused(tab)).toBe('Code');
  await tab.keyboard.type('123456');
  await reach(tab, 'Remember this computer for 30 days');
  await tab.keyboard.press('Space');
  expect(await tab.getByLabel('Remember this computer for 30 days').isChecked()).toBe(true);
  await reach(tab, 'Code', 'Shift+Tab');
  await tab.keyboard.press('Enter');
  await tab.locator('.navbar').waitFor();
  expect(await tab.locator('.account-name').textContent()).toBe('guard');
  expect(await tab.evaluate(() => localStorage.getItem('tarnwick.deviceTrust'))).toContain('7001');
  await finish(tab);
});

test('Play: the visuals chooser by arrows, Space and Escape, then Enter plays with the chosen look', async () => {
  const tab = await open('?mock#/home');
  await tab.locator('.play-btn:not([disabled])').waitFor();
  await reach(tab, 'Play Now');
  await tab.keyboard.press('Enter');
  const chooser = tab.getByRole('dialog', { name: 'Choose your visuals' });
  await chooser.waitFor();
  const checked = () => chooser.locator('[role="radio"][aria-checked="true"] .play-look-title').textContent();
  const onChecked = () => tab.evaluate(() => document.activeElement?.getAttribute('aria-checked'));
  expect(await onChecked()).toBe('true');
  const first = await checked();
  await tab.keyboard.press('ArrowRight');
  expect(await checked()).not.toBe(first);
  expect(await onChecked()).toBe('true');
  await tab.keyboard.press('ArrowLeft');
  expect(await checked()).toBe(first);
  await staysIn(tab, ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']);
  await reach(tab, 'High detail');
  const box = chooser.getByRole('checkbox', { name: 'High detail' });
  const hd = await box.isChecked();
  await tab.keyboard.press('Space');
  expect(await box.isChecked()).toBe(!hd);
  await shot(tab, 'keyboard-chooser');
  await tab.keyboard.press('Escape');
  await chooser.waitFor({ state: 'detached' });
  expect(await focused(tab)).toBe('Play Now');

  // Space opens it too; the arrows pick "2011 Visuals" and Enter on the card plays.
  await tab.keyboard.press('Space');
  await chooser.waitFor();
  while ((await checked()) !== '2011 Visuals') await tab.keyboard.press('ArrowRight');
  await tab.keyboard.press('Enter');
  await chooser.waitFor({ state: 'detached' });
  await expect.poll(() => tab.getByRole('status', { name: 'Play status' }).textContent()).toBe('Started (mock).');
  expect(await tab.evaluate(() => JSON.parse(localStorage.getItem('tarnwick.settings') ?? '{}').look)).toBe('634');
  await finish(tab);
});

test('settings: a list, the check box and the memory changed by keys are saved', async () => {
  const tab = await open('?mock#/settings');
  await tab.getByLabel('Memory').waitFor();
  const visuals = tab.getByLabel('Visuals');
  const memory = tab.getByLabel('Memory');
  const detail = tab.getByRole('checkbox', { name: 'High detail' });
  const before = [await visuals.inputValue(), await detail.isChecked(), await memory.inputValue()];
  await reach(tab, 'Visuals');
  await tab.keyboard.press('ArrowDown');
  await reach(tab, 'High detail');
  await tab.keyboard.press('Space');
  await reach(tab, 'Memory');
  await tab.keyboard.press('ArrowDown');
  const after = [await visuals.inputValue(), await detail.isChecked(), await memory.inputValue()];
  for (let i = 0; i < 3; i++) expect(after[i], 'setting ' + i).not.toEqual(before[i]);
  await shot(tab, 'keyboard-settings');

  await tab.reload();
  await tab.getByLabel('Memory').waitFor();
  await expect.poll(async () => [await visuals.inputValue(), await detail.isChecked(), await memory.inputValue()]).toEqual(after);
  await finish(tab);
});

test("the store: pick a product, a quantity of one's own, buy, and the confirmation dialog", async () => {
  const tab = await open('?mock#/store/category/supplies');
  const arrows = tab.locator('.store-grid .card[aria-label="Rune arrows"] .card-price');
  await arrows.waitFor();
  // The price buttons are named by their amount: step to the one inside the product's card.
  for (let i = 0; i < 40 && !(await arrows.evaluate((b) => b === document.activeElement)); i++) {
    await tab.keyboard.press('Tab');
    if (!(await focusShows(tab))) unseen.push(await focused(tab));
  }
  await tab.keyboard.press('Enter');
  const detail = tab.getByRole('article', { name: 'Product' });
  await detail.locator('.detail-title', { hasText: 'Rune arrows' }).waitFor();

  await reach(tab, '5');
  await tab.keyboard.press('Space');
  await expect.poll(() => detail.locator('.quantity .yellow').textContent()).toBe('5 × 3 = 15 tokens');
  await reach(tab, 'Own amount');
  await tab.keyboard.press('Enter');
  await reach(tab, 'Enter amount:');
  await tab.keyboard.type('7');
  await expect.poll(() => detail.locator('.quantity .yellow').textContent()).toBe('7 × 3 = 21 tokens');
  await reach(tab, 'Buy');

  // Escape leaves the dialog and puts the focus back on Buy.
  await tab.keyboard.press('Enter');
  const dialog = tab.getByRole('dialog', { name: 'Buy with tokens' });
  await dialog.waitFor();
  await staysIn(tab, ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']);
  await tab.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  expect(await focused(tab)).toBe('Buy');
  expect(await tab.locator('.balance').textContent()).toBe('2,500 tokens');

  // Again: the character picked by arrows, then Buy.
  await tab.keyboard.press('Enter');
  await dialog.waitFor();
  await reach(tab, /Tester 2/, 'Shift+Tab');
  await tab.keyboard.press('ArrowDown');
  expect(await dialog.locator('.dialog-body').textContent()).toContain('It goes to Tester 2 as one stack');
  await shot(tab, 'keyboard-buy');
  await reach(tab, 'Buy');
  await tab.keyboard.press('Enter');
  await expect.poll(() => tab.locator('.toast').textContent()).toBe('7 x Rune arrows is on its way to Tester 2.');
  expect(await tab.locator('.balance').textContent()).toBe('2,479 tokens');
  expect(await focused(tab)).toBe('Buy');
  await finish(tab);
});

test('the friends chat: leave, join a channel by its owner, type and send', async () => {
  const tab = await open('?mock#/friends');
  await tab.locator('.fc-log .fc-line').first().waitFor();
  await reach(tab, 'Leave');
  await tab.keyboard.press('Enter');
  await tab.locator('.fc-log').waitFor({ state: 'detached' });

  await reach(tab, 'Channel:', 'Shift+Tab');
  await tab.keyboard.type('Tarn Wick');
  await tab.keyboard.press('Enter');
  await tab.locator('.fc-log .fc-line').first().waitFor();
  // The log takes the focus, so a long one scrolls by keys.
  await reach(tab, 'Chat messages');
  await reach(tab, 'Tester:');
  await tab.keyboard.type('hello from the keys');
  await tab.keyboard.press('Enter');
  await tab.locator('.fc-log .fc-text', { hasText: 'hello from the keys' }).waitFor();
  expect(await focused(tab)).toBe('Tester:');
  expect(await tab.getByLabel('Tester:').inputValue()).toBe('');
  await shot(tab, 'keyboard-chat');
  await finish(tab);
});

test('My Shop: a reveal goes on by keys, and a bundle\'s view keeps the focus and gives it back', async () => {
  const tab = await open('?mock#/store/my-shop');
  // The cards come after the frame: a person waits for them before going to one.
  await tab.getByRole('button', { name: 'Mystery discount 3: reveal' }).waitFor();
  await reach(tab, 'Mystery discount 3: reveal');
  await tab.keyboard.press('Enter');
  const stage = tab.locator('.reveal-stage');
  await expect.poll(() => stage.getAttribute('data-phase'), { timeout: 10_000 }).toBe('bang');
  expect(await tab.evaluate(() => document.activeElement?.classList.contains('reveal-stage'))).toBe(true);
  await tab.keyboard.press('Enter');
  await expect.poll(() => stage.getAttribute('data-phase')).toBe('out');
  await tab.keyboard.press('Space');
  await stage.waitFor({ state: 'detached' });

  await reach(tab, "Open Slayer's kit");
  await tab.keyboard.press('Enter');
  await expect.poll(() => focused(tab)).toBe('Close');
  await staysIn(tab, ['Tab', 'Tab', 'Shift+Tab', 'Tab']);
  await tab.keyboard.press('Escape');
  await expect.poll(() => focused(tab)).toBe("Open Slayer's kit");
  await finish(tab);
});
