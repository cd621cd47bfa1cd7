// The frame as drawn by the built page in Chromium: the display font's text, the Discord button,
// and the keyboard (focus, Escape, a dialog that keeps the focus).
import { expect, test } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, openTab, servePage } from './harness';

const suite = chromiumSuite(servePage);

async function open(query: string): Promise<Tab> {
  const tab = await openTab(suite.browser, suite.server.url + '/' + query);
  await tab.evaluate(() => document.fonts.ready.then(() => undefined));
  return tab;
}

const activeText = (tab: Tab) => tab.evaluate(() => document.activeElement?.textContent ?? null);

/** Presses Tab until the focused element's text is `text` (at most 12 times). */
async function tabTo(tab: Tab, text: string) {
  for (let i = 0; i < 12 && (await activeText(tab)) !== text; i++) await tab.keyboard.press('Tab');
  expect(await activeText(tab)).toBe(text);
}

test('the display font draws "fi" and "fl" as their two letters', async () => {
  const tab = await open('?mock&signedout');
  // The sign-in panel may draw after the fonts are ready.
  await tab.waitForSelector('.signin-panel p');
  // A joiner-breaking mark between the letters keeps any ligature away: with ligatures off the
  // pair is exactly as wide with it as without.
  const widths = await tab.evaluate(() =>
    ['fi', 'fl', 'first', 'find'].map((t) => {
      const measure = (s: string) => {
        const span = document.createElement('span');
        span.textContent = s;
        document.querySelector('.signin-panel p')!.appendChild(span);
        const w = span.getBoundingClientRect().width;
        span.remove();
        return w;
      };
      return [measure(t), measure(t[0] + '\u200c' + t.slice(1))];
    }),
  );
  for (const [joined, apart] of widths) expect(joined).toBeCloseTo(apart, 1);
  expect(await tab.evaluate(() => getComputedStyle(document.body).fontFamily)).toContain('TarnWick');
  await tab.close();
});

test('the Discord button is Discord blue, without the stone border image', async () => {
  const tab = await open('?mock&signedout');
  const style = await tab
    .getByRole('button', { name: 'Sign in with Discord' })
    .evaluate((b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).borderImageSource]);
  expect(style).toEqual(['rgb(88, 101, 242)', 'none']);
  await tab.close();
});

test('keyboard: focus draws the pressed stone, Escape closes the menu and the dialog, a dialog keeps the focus', async () => {
  const tab = await open('?mock&signedout');
  await tabTo(tab, 'Sign in with Tarn-Wick account');
  const focused = await tab.evaluate(() => {
    const s = getComputedStyle(document.activeElement!);
    return [s.outlineStyle, s.borderImageSource];
  });
  expect(focused[0]).toBe('none');
  expect(focused[1]).toContain('button-on.png');
  await tab.close();

  const home = await open('?mock');
  const account = home.locator('.account-btn');
  await account.click();
  await home.getByRole('menu').waitFor();
  await home.keyboard.press('Escape');
  await expect.poll(() => home.getByRole('menu').count()).toBe(0);
  expect(await home.evaluate(() => document.activeElement?.classList.contains('account-btn'))).toBe(true);

  await home.evaluate(() => (location.hash = '#/settings'));
  const link = home.getByRole('button', { name: 'Link an existing character' });
  await link.focus();
  await home.keyboard.press('Enter');
  const dialog = home.getByRole('dialog');
  await dialog.waitFor();
  const inDialog = () => home.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
  for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await home.keyboard.press(key);
    expect(await inDialog()).toBe(true);
  }
  await home.keyboard.press('Escape');
  await expect.poll(() => dialog.count()).toBe(0);
  expect(await activeText(home)).toBe('Link an existing character');
  await home.close();
});
