// The page in full mock mode in Chromium: boot, every way of signing in, sign-out, dialogs.
import { describe, expect, test } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, newTab, servePage, shot } from './harness';

const suite = chromiumSuite(servePage);

/** Opens the page; `asked` marks the creator-code prompt as already seen for these account ids. */
async function open(query: string, asked: (string | number)[] = []): Promise<Tab> {
  const tab = await newTab(suite.browser);
  await tab.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.url });
  await tab.addInitScript((ids) => {
    for (const id of ids) localStorage.setItem('tarnwick.creatorAsked.' + id, '1');
  }, asked);
  await tab.goto(suite.server.url + '/' + query);
  return tab;
}

const button = (tab: Tab, name: string) => tab.getByRole('button', { name, exact: true });
const field = (tab: Tab, label: string) => tab.getByLabel(label, { exact: true });
const dialog = (tab: Tab) => tab.getByRole('dialog');
const errorLine = (tab: Tab) => tab.locator('.signin-panel .error');

describe('signed in at start', () => {
  test('draws the frame with the balance, the shop and the account, and marks the current tab', async () => {
    const tab = await open('?mock', ['1001']);
    await expect.poll(() => tab.locator('.balance').textContent()).toBe('2,500 tokens');
    await expect.poll(() => tab.locator('.header button', { hasText: 'My Shop' }).locator('.chip').textContent()).toBe('2');
    expect(await tab.locator('.account-name').textContent()).toBe('Tester');
    expect(await tab.locator('.account-kind').textContent()).toBe('Tarn-Wick account');
    // Mock mode has no server to draw the bonds icon: the button falls back to its text.
    await expect.poll(() => tab.getByRole('button', { name: 'Bonds' }).textContent()).toBe('$1');
    expect(await tab.locator('[aria-current="page"]').textContent()).toBe('Home');
    expect(await tab.locator('.titlebar').count()).toBe(0);
    expect(await tab.evaluate(() => document.documentElement.classList.contains('web'))).toBe(true);
    await shot(tab, 'home');

    await tab.locator('.nav-tab', { hasText: 'Store' }).click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/store');
    expect(await tab.locator('[aria-current="page"]').textContent()).toBe('Store');
    expect(await tab.locator('.page-title').textContent()).toBe('Store');
    await shot(tab, 'store-placeholder');

    await tab.evaluate(() => (location.hash = '#/page/wiki-items/Whip'));
    await expect.poll(() => tab.locator('[aria-current="page"]').textContent()).toBe('Wiki');

    // A tab to an outside address opens it beside the page and leaves the page where it was.
    await tab.context().route('https://forum.tarnwick.net/**', (route) => route.fulfill({ body: 'forum' }));
    const [forum] = await Promise.all([tab.waitForEvent('popup'), tab.locator('.nav-tab', { hasText: 'Forum' }).click()]);
    await expect.poll(() => forum.url()).toBe('https://forum.tarnwick.net/');
    expect(await tab.evaluate(() => location.hash)).toBe('#/page/wiki-items/Whip');
    await forum.close();
    await tab.close();
  });

  test('the account menu opens settings, closes on an outside press, and signs out', async () => {
    const tab = await open('?mock#/vote', ['1001']);
    await button(tab, 'Tester Tarn-Wick account').click();
    const menu = tab.getByRole('menu', { name: 'Choose Option' });
    await menu.waitFor();
    await shot(tab, 'account-menu');
    await tab.mouse.click(600, 500);
    await expect.poll(() => menu.count()).toBe(0);
    await button(tab, 'Tester Tarn-Wick account').click();
    await tab.getByRole('menuitem', { name: 'Settings' }).click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/settings');
    await button(tab, 'Tester Tarn-Wick account').click();
    await tab.getByRole('menuitem', { name: 'Sign out' }).click();
    await tab.getByRole('heading', { name: 'Welcome to Tarn Wick' }).waitFor();
    expect(await tab.evaluate(() => location.hash)).toBe('#/home');
    await tab.close();
  });
});

describe('dialogs', () => {
  test('creator code: once per account, Enter confirms, a bad code comes back with its error, backdrop cancels', async () => {
    const tab = await open('?mock');
    await dialog(tab).getByRole('heading', { name: 'Got a creator code?' }).waitFor();
    const input = dialog(tab).getByPlaceholder('Creator code');
    await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await input.getAttribute('maxlength')).toBe('24');
    await shot(tab, 'dialog-creator-code');
    await input.fill('no pe');
    await input.press('Enter');
    await expect
      .poll(() => dialog(tab).locator('.dialog-body').textContent())
      .toMatch(/^No creator has that code\.\n\nDid a streamer/);
    await dialog(tab).getByPlaceholder('Creator code').fill('wren');
    await dialog(tab).getByPlaceholder('Creator code').press('Enter');
    await expect.poll(() => tab.locator('.toast').textContent()).toBe('Creator code added.');
    expect(await dialog(tab).count()).toBe(0);

    await tab.reload();
    await tab.locator('.navbar').waitFor();
    await tab.waitForTimeout(600);
    expect(await dialog(tab).count()).toBe(0);
    await tab.close();

    const again = await open('?mock');
    await dialog(again).waitFor();
    await again.mouse.click(20, 800);
    await expect.poll(() => dialog(again).count()).toBe(0);
    await again.close();
  });
});

describe('sign-in screen', () => {
  test('game account with the authenticator code step', async () => {
    const tab = await open('?mock&signedout', [7001]);
    await shot(tab, 'signin-choose');
    await button(tab, 'Sign in with Tarn-Wick account').click();
    await expect.poll(() => field(tab, 'Username').evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await field(tab, 'Username').getAttribute('maxlength')).toBe('12');
    await button(tab, 'Sign in').click();
    expect(await errorLine(tab).textContent()).toBe('Enter your username and password.');

    await field(tab, 'Username').fill('guard');
    await field(tab, 'Password').fill('wrongpass');
    await field(tab, 'Password').press('Enter');
    await expect.poll(() => errorLine(tab).textContent()).toBe('Wrong username or password.');

    await field(tab, 'Password').fill('hunter22');
    await button(tab, 'Sign in').click();
    await tab.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
    const code = tab.getByPlaceholder('123456');
    await expect.poll(() => code.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await code.getAttribute('inputmode')).toBe('numeric');
    await code.fill('12 34');
    await code.press('Enter');
    expect(await errorLine(tab).textContent()).toBe('Enter the 6-digit code from your authenticator app.');
    await code.fill('000 000');
    await code.press('Enter');
    await expect.poll(() => errorLine(tab).textContent()).toBe('That code is not right. Try the newest code from your app.');
    await shot(tab, 'signin-code-step');

    await tab.getByLabel('Remember this computer for 30 days').check();
    await code.fill('123 456');
    await button(tab, 'Sign in').click();
    await tab.locator('.navbar').waitFor();
    expect(await tab.locator('.account-name').textContent()).toBe('guard');
    expect(await tab.locator('.account-kind').textContent()).toBe('Tarn-Wick account');
    expect(await tab.locator('.avatar-letter').textContent()).toBe('G');
    const trust = await tab.evaluate(() => JSON.parse(localStorage.getItem('tarnwick.deviceTrust')!));
    expect(trust).toEqual({ owner: '7001', token: 'sample-device-trust-7001' });
    await tab.waitForTimeout(400);
    expect(await dialog(tab).count()).toBe(0);
    await tab.close();
  });

  test('Back from the code step clears the password but keeps the name', async () => {
    const tab = await open('?mock&signedout', [7001]);
    await button(tab, 'Sign in with Tarn-Wick account').click();
    await field(tab, 'Username').fill('guard');
    await field(tab, 'Password').fill('hunter22');
    await button(tab, 'Sign in').click();
    await tab.getByPlaceholder('123456').waitFor();
    await button(tab, 'Back').click();
    await button(tab, 'Sign in with Tarn-Wick account').click();
    expect(await field(tab, 'Username').inputValue()).toBe('guard');
    expect(await field(tab, 'Password').inputValue()).toBe('');
    await tab.close();
  });

  test('register shows the recovery codes, copies them, then signs in and asks to secure the account', async () => {
    const tab = await open('?mock&signedout', [7002]);
    await button(tab, 'Create an account').click();
    expect(await tab.locator('.signin-panel h1').textContent()).toBe('Create a Tarn-Wick account');
    await field(tab, 'Username (3 to 12 letters, numbers, spaces)').fill('New Wren');
    await field(tab, 'Password (at least 8 characters)').fill('seven77');
    await field(tab, 'Password again').fill('seven77');
    await field(tab, 'Password again').press('Enter');
    expect(await errorLine(tab).textContent()).toBe('Passwords must be at least 8 characters long.');
    await field(tab, 'Password again').fill('seven777');
    await button(tab, 'Create account').click();
    expect(await errorLine(tab).textContent()).toBe('The passwords are not the same.');
    await shot(tab, 'signin-register');

    await field(tab, 'Password (at least 8 characters)').fill('seven777');
    await button(tab, 'Create account').click();
    await tab.getByRole('heading', { name: 'Your recovery codes' }).waitFor();
    const codes = await tab.getByRole('list', { name: 'Recovery codes' }).getByRole('listitem').allTextContents();
    expect(codes).toHaveLength(8);
    await shot(tab, 'signin-codes');
    await button(tab, 'Copy codes').click();
    await expect.poll(() => tab.locator('.toast').textContent()).toBe('Copied.');
    expect(await tab.evaluate(() => navigator.clipboard.readText())).toBe(codes.join('\n'));

    await button(tab, 'I have saved them').click();
    await dialog(tab).getByRole('heading', { name: 'Secure your account' }).waitFor();
    expect(await dialog(tab).locator('.dialog-body').textContent()).toContain(
      'so a stolen password is not enough.\n\nIt takes a minute and we strongly recommend it.',
    );
    expect(await tab.locator('.account-name').textContent()).toBe('New Wren');
    await shot(tab, 'dialog-secure');
    await button(tab, 'Set up now').click();
    expect(await tab.evaluate(() => location.hash)).toBe('#/settings');
    await tab.close();
  });

  test('recover: passwords must match locally, the length and the code are judged by the server, then signed in', async () => {
    const tab = await open('?mock&signedout', [7001]);
    await button(tab, 'Sign in with Tarn-Wick account').click();
    await button(tab, 'Forgot password?').click();
    await field(tab, 'Username').fill('Wren');
    await field(tab, 'Recovery code').fill('WRONG-CODE');
    await field(tab, 'New password (at least 8 characters)').fill('short');
    await field(tab, 'New password again').fill('shorter');
    await field(tab, 'New password again').press('Enter');
    expect(await errorLine(tab).textContent()).toBe('The passwords are not the same.');
    await field(tab, 'New password again').fill('short');
    await button(tab, 'Set new password').click();
    await expect.poll(() => errorLine(tab).textContent()).toBe('Passwords must be at least 8 characters long.');
    await shot(tab, 'signin-recover');
    await field(tab, 'New password (at least 8 characters)').fill('longer pass');
    await field(tab, 'New password again').fill('longer pass');
    await button(tab, 'Set new password').click();
    await expect.poll(() => errorLine(tab).textContent()).toBe('That recovery code is not right.');
    // The first recovery code of sign-in.json, typed as people do.
    await field(tab, 'Recovery code').fill(' k7pm2-qxa4b ');
    await button(tab, 'Set new password').click();
    await tab.locator('.navbar').waitFor();
    expect(await tab.locator('.toast').textContent()).toBe('Your password is changed. Every other sign-in was signed out.');
    await tab.waitForTimeout(300);
    expect(await dialog(tab).count()).toBe(0);
    await tab.close();
  });

  test('Discord in mock mode signs in after a short wait', async () => {
    const tab = await open('?mock&signedout', ['1001']);
    await tab.getByRole('heading', { name: 'Welcome to Tarn Wick' }).waitFor();
    // The page's clock stands still until the test moves it, so the waiting state cannot slip by.
    await tab.clock.install();
    await button(tab, 'Sign in with Discord').click();
    await button(tab, 'Waiting for Discord...').waitFor();
    expect(await button(tab, 'Waiting for Discord...').isDisabled()).toBe(true);
    await tab.getByText('Finish signing in in your browser.').waitFor();
    await shot(tab, 'signin-discord-waiting');
    await tab.clock.runFor(2_000);
    await tab.locator('.navbar').waitFor();
    // Mock mode's Discord sign-in is the sample session: the account profiles.json was written for.
    expect(await tab.locator('.account-name').textContent()).toBe('Tester');
    await tab.close();
  });
});
