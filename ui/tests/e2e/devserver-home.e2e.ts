// The home screen and the settings screen in browser mode against the real development server:
// the world status as the server's switches change it, Play opening the web client, every
// settings panel, and the two-factor flows with real authenticator codes from the server's secret.
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import QRCode from 'qrcode';
import { chromiumSuite, shot, shotPath, startDevserver, totp, totpStep } from './harness';
import { button, codeAfter, dialog, openPage, register, stored, toast, type Account, type OpenOptions } from './devserverKit';

// Each test drives real processes (and several sign-ins); a busy machine needs the room.
vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());

afterEach(async () => {
  // Switches outlive a test: put the server back as it started.
  for (const name of ['missing', 'faults', 'status'] as const) await suite.server.flip(name);
});

async function signedInAt(path: string, account: Account, opts: OpenOptions = {}) {
  const opened = await openPage(suite.browser, suite.server, path, { signedIn: account, asked: [account.id], ...opts });
  await opened.tab.locator('.navbar').waitFor();
  return opened;
}

const world = (tab: Tab) => tab.getByRole('status', { name: 'World status' });
const playBtn = (tab: Tab) => tab.locator('.play-btn');
const playState = async (tab: Tab) => [await playBtn(tab).textContent(), await playBtn(tab).isDisabled()];
const panel = (tab: Tab, title: string) => tab.getByRole('region', { name: title, exact: true });
const rowLabels = (tab: Tab, title: string) => panel(tab, title).locator('.row-label').allTextContents();

describe('the home screen', () => {
  test('the world status follows the server: online, a restart with and without a count, down, and back', async () => {
    const account = await register(suite.server, 'World');
    const { tab } = await signedInAt('/', account, { clock: true });
    await expect.poll(() => world(tab).textContent()).toBe('Status:  Online137 players online');
    expect(await playState(tab)).toEqual(['Play Now', false]);
    await shot(tab, 'devserver-home-online');

    // From here the page's time moves only when the test moves it. The poll after boot is due
    // within 30 s; every later one is due exactly 30 s (online) or 5 s (otherwise) after the last.
    await tab.clock.pauseAt(Date.now() + 1_000);
    await suite.server.flip('status', { players: 3, reboot_seconds: 40 });
    await tab.clock.fastForward(30_000);
    await expect.poll(() => world(tab).textContent()).toBe('Status:  RestartingRestarting in 40s');
    expect(await playState(tab)).toEqual(['Updating', true]);
    await shot(tab, 'devserver-home-restarting');

    await suite.server.flip('status', { players: 0, updating: true });
    await tab.clock.fastForward(4_000);
    await tab.waitForTimeout(300);
    expect(await world(tab).textContent()).toBe('Status:  RestartingRestarting in 40s');
    await tab.clock.fastForward(1_000);
    await expect.poll(() => world(tab).textContent()).toBe('Status:  RestartingRestarting for an update');

    await suite.server.flip('faults', { path: '/launcher/status', kind: 'status', status: 503 });
    await tab.clock.fastForward(5_000);
    await expect.poll(() => world(tab).textContent()).toBe('Status:  OfflineUpdating, back shortly');
    expect(await playState(tab)).toEqual(['Server offline', true]);
    await shot(tab, 'devserver-home-down');

    await suite.server.flip('faults');
    await suite.server.flip('status');
    await tab.clock.fastForward(5_000);
    await expect.poll(() => world(tab).textContent()).toBe('Status:  Online137 players online');
    expect(await playState(tab)).toEqual(['Play Now', false]);

    // Online again: the next look is 30 s away.
    await suite.server.flip('status', { players: 3, reboot_seconds: 12 });
    await tab.clock.fastForward(29_000);
    await tab.waitForTimeout(300);
    expect(await world(tab).textContent()).toBe('Status:  Online137 players online');
    await tab.clock.fastForward(1_000);
    await expect.poll(() => world(tab).textContent()).toBe('Status:  RestartingRestarting in 12s');
    await tab.close();
  });

  test('Play opens the web client with the chosen look; the launcher-only parts stay away', async () => {
    const account = await register(suite.server, 'Player');
    const { tab } = await signedInAt('/#/settings', account);
    await panel(tab, 'Game').getByLabel('Visuals').selectOption('634');
    await tab.locator('.nav-tab', { hasText: 'Home' }).click();
    const [popup] = await Promise.all([tab.context().waitForEvent('page'), playBtn(tab).click()]);
    await expect.poll(() => popup.url()).toBe('https://play.tarnwick.net/?look=634&from=launcher');
    expect(await tab.getByRole('status', { name: 'Play status' }).textContent()).toBe('The game opened in a new tab.');
    // No chooser, no progress, no "Update now": the installation is the launcher's business.
    expect(await tab.getByRole('dialog').count()).toBe(0);
    expect(await tab.getByRole('button', { name: 'Update now' }).count()).toBe(0);
    expect(await tab.locator('.play-panel').textContent()).toContain('Or get the desktop launcher for the full client.');
    await shot(tab, 'devserver-home-web-play');
    await popup.close();
    await tab.close();
  });
});

describe('a server without an endpoint', () => {
  test('no navigation endpoint: the built-in tabs replace the stored ones', async () => {
    const account = await register(suite.server, 'Navi');
    const tabs = (tab: Tab) => tab.locator('.nav-tab').allTextContents();
    const { tab } = await signedInAt('/', account);
    // The server's navigation, kept for the next start.
    await expect.poll(() => tabs(tab)).toEqual(['Home', 'Store', 'Hiscores', 'Vote', 'Market', 'Friends', 'News', 'Events', 'Wiki', 'Forum', 'Settings']);
    expect(JSON.parse((await stored(tab, 'tarnwick.ui'))!).nav).toHaveLength(11);

    await suite.server.flip('missing', { path: '/launcher/v2/ui' });
    await tab.reload();
    await tab.locator('.navbar').waitFor();
    await expect.poll(() => tabs(tab)).toEqual(['Home', 'Store', 'Hiscores', 'Vote', 'Market', 'News', 'Wiki', 'Settings']);
    expect(await stored(tab, 'tarnwick.ui')).toBeNull();
    await shot(tab, 'devserver-home-builtin-nav');
    await tab.close();
  });
});

describe('the settings screen', () => {
  test('Game, Account and Launcher panels against the server; settings kept in the browser', async () => {
    const account = await register(suite.server, 'Setter');
    const { tab } = await signedInAt('/#/settings', account);
    const game = panel(tab, 'Game');
    // Memory, channel and what happens at start are the desktop launcher's: not offered here.
    expect(await rowLabels(tab, 'Game')).toEqual(['Visuals', 'High detail']);
    expect(await game.getByLabel('Visuals').locator('option').allTextContents()).toEqual(['VALE Visuals', '2011 Visuals (Beta)']);
    expect(await game.locator('label.check').textContent()).toBe('On');
    await game.getByLabel('High detail').uncheck();
    expect(await game.locator('label.check').textContent()).toBe('Off');
    await game.getByLabel('Visuals').selectOption('634');
    expect(JSON.parse((await stored(tab, 'tarnwick.settings'))!)).toMatchObject({ look: '634', graphics: 'classic', memoryMb: 2048 });
    await game.screenshot({ path: shotPath('devserver-settings-game') });

    const profiles = await suite.server.call('GET', '/auth/profiles', undefined, account.token);
    const names = profiles.body.profiles.map((p: any) => p.display_name);
    expect(names[0]).toBe(account.username);
    const acct = panel(tab, 'Account');
    expect(await acct.locator('.row-control').allTextContents()).toEqual([account.username + ' (Tarn-Wick account)', names.join(', ')]);
    await acct.screenshot({ path: shotPath('devserver-settings-account') });
    await button(tab, 'Link an existing character').click();
    await dialog(tab).getByRole('heading', { name: 'Link an existing character' }).waitFor();
    expect(await dialog(tab).locator('.dialog-body').textContent()).toBe(
      'Log in on the character you want to link, then type this in the chat. The code works once and expires in 10 minutes.',
    );
    expect(await dialog(tab).locator('.code-box').textContent()).toMatch(/^::discord [A-Z2-7]{6}$/);
    await shot(tab, 'devserver-settings-link-code');
    await button(tab, 'OK').click();

    expect(await rowLabels(tab, 'Launcher')).toEqual(['Version', 'Server']);
    expect(await panel(tab, 'Launcher').locator('.row-control').allTextContents()).toEqual(['2.0.34 web', suite.server.url + '/api']);
    expect(await panel(tab, 'Client').count()).toBe(0);
    await panel(tab, 'Launcher').screenshot({ path: shotPath('devserver-settings-launcher') });

    // The choices stay with this browser.
    await tab.reload();
    await tab.locator('.navbar').waitFor();
    expect(await game.getByLabel('Visuals').inputValue()).toBe('634');
    expect(await game.getByLabel('High detail').isChecked()).toBe(false);
    await shot(tab, 'devserver-settings');
    await tab.close();
  });
});

describe('two-factor authentication in the settings', () => {
  const twoFactor = (tab: Tab) => panel(tab, 'Two-factor authentication');
  const codeField = (tab: Tab) => twoFactor(tab).getByLabel('Code', { exact: true });
  const tfError = (tab: Tab) => twoFactor(tab).locator('.tf-error');

  test('set up with the QR code, turn on, backup codes, remember this computer, forget devices, turn off', async () => {
    const account = await register(suite.server, 'Secure');
    const { tab, seen } = await signedInAt('/#/settings', account, { clipboard: true });
    const tf = twoFactor(tab);
    await expect.poll(() => tf.locator('p').first().textContent()).toMatch(/^Off\. Protect your characters/);
    expect(await tf.locator('p.error').textContent()).toBe(
      'Your Tarn-Wick account is protected only by its password. We strongly recommend turning two-factor on.',
    );
    await tf.screenshot({ path: shotPath('devserver-2fa-off') });

    const [setupAnswer] = await Promise.all([
      tab.waitForResponse((r) => r.url().endsWith('/api/auth/v2/2fa/setup')).then((r) => r.json()),
      button(tab, 'Set up').click(),
    ]);
    const qr = tf.getByRole('img', { name: 'QR code for your authenticator app' });
    await expect.poll(() => qr.getAttribute('data-modules')).not.toBeNull();
    // The code field takes the focus, ready for the app's code.
    await expect.poll(() => codeField(tab).evaluate((e) => e === document.activeElement)).toBe(true);
    // The QR code carries the server's otpauth address at level M inside a 4-module quiet zone.
    const modules = Number(await qr.getAttribute('data-modules'));
    expect(modules).toBe(QRCode.create(setupAnswer.otpauth_uri, { errorCorrectionLevel: 'M' }).modules.size);
    expect(await qr.getAttribute('viewBox')).toBe(`0 0 ${modules + 8} ${modules + 8}`);
    expect([await qr.getAttribute('width'), await qr.getAttribute('height')]).toEqual(['184', '184']);
    expect(setupAnswer.otpauth_uri).toContain('secret=' + setupAnswer.secret);
    // The key as a player types it by hand: groups of four, copied without the spaces.
    const shown = (await tf.locator('.tf-secret').textContent())!;
    expect(shown).toMatch(/^([A-Z2-7]{4} )*[A-Z2-7]{1,4}$/);
    const secret = shown.replace(/ /g, '');
    expect(secret).toBe(setupAnswer.secret);
    await button(tab, 'Copy key').click();
    expect(await tab.evaluate(() => navigator.clipboard.readText())).toBe(secret);
    await tf.screenshot({ path: shotPath('devserver-2fa-setup') });

    await codeField(tab).fill('12345');
    await codeField(tab).press('Enter');
    expect(await tfError(tab).textContent()).toBe('Enter the 6-digit code from your app.');
    await codeField(tab).fill(totp(secret, totpStep() - 4));
    await button(tab, 'Turn on').click();
    await expect.poll(() => tfError(tab).textContent()).toBe('That code is not right. Try the newest code from your app.');

    const first = codeAfter(secret, -1);
    await codeField(tab).fill(first.code);
    await button(tab, 'Turn on').click();
    await tf.getByText('Two-factor authentication is on.').waitFor();
    const confirm = seen.find((s) => s.path === '/api/auth/v2/2fa/confirm' && s.body.code === first.code)!;
    expect(confirm.body).toEqual({ code: first.code, remember: false, label: 'Linux, Chrome' });
    const backup = await tf.getByRole('list', { name: 'Backup codes' }).getByRole('listitem').allTextContents();
    expect(backup).toHaveLength(8);
    await button(tab, 'Copy codes').click();
    await expect.poll(() => toast(tab).textContent()).toBe('Copied.');
    expect(await tab.evaluate(() => navigator.clipboard.readText())).toBe(backup.join('\n'));
    await tf.screenshot({ path: shotPath('devserver-2fa-backup-codes') });
    await button(tab, 'I have saved them').click();

    await expect.poll(() => tf.locator('p').first().textContent()).toBe(
      'On. The game asks for a code from your authenticator app when you log in. (8 backup codes left.)',
    );
    expect(await tf.locator('.tf-devices').textContent()).toBe('No remembered devices.');
    expect(await stored(tab, 'tarnwick.deviceTrust')).toBeNull();
    await tf.screenshot({ path: shotPath('devserver-2fa-on') });

    // "Turn off" with nothing typed asks for a code and sends nothing.
    await button(tab, 'Turn off').click();
    expect(await tfError(tab).textContent()).toBe('Enter a code from your app or a backup code.');
    expect(seen.some((s) => s.path === '/api/auth/v2/2fa/disable')).toBe(false);

    const second = codeAfter(secret, first.step);
    await codeField(tab).fill(second.code);
    await button(tab, 'Remember this computer').click();
    await expect.poll(() => toast(tab).textContent()).toBe('This computer is remembered for 30 days.');
    await expect
      .poll(() => tf.locator('.tf-devices').textContent())
      .toBe('This computer is remembered: no code is asked here until it expires. 1 remembered device.');
    expect(await button(tab, 'Remember this computer').count()).toBe(0);
    const trust = JSON.parse((await stored(tab, 'tarnwick.deviceTrust'))!);
    expect(trust.owner).toBe(account.id);
    expect((await suite.server.call('POST', '/auth/v2/2fa/device', { device_trust: trust.token }, account.token)).body.trusted).toBe(true);
    await tf.screenshot({ path: shotPath('devserver-2fa-remembered') });

    await button(tab, 'Forget all remembered devices').click();
    await expect.poll(() => toast(tab).textContent()).toBe('Forgot 1 remembered device.');
    await expect.poll(() => tf.locator('.tf-devices').textContent()).toBe('No remembered devices.');
    expect(await stored(tab, 'tarnwick.deviceTrust')).toBeNull();
    expect((await suite.server.call('POST', '/auth/v2/2fa/device', { device_trust: trust.token }, account.token)).body.trusted).toBe(false);
    await button(tab, 'Remember this computer').waitFor();

    // A used backup code turns it off; the account's sign-in then needs no code.
    await codeField(tab).fill(backup[5]);
    await codeField(tab).press('Enter');
    await expect.poll(() => toast(tab).textContent()).toBe('Two-factor authentication is off.');
    await expect.poll(() => tf.locator('p').first().textContent()).toMatch(/^Off\./);
    const signIn = await suite.server.call('POST', '/auth/account/sign-in', { username: account.username, password: account.password });
    expect(signIn.body.twofa_required).toBeUndefined();
    expect(typeof signIn.body.session).toBe('string');
    await tab.close();
  });

  test('turning on with "Remember this computer" trusts this computer at once; a wrong turn-off code is refused', async () => {
    const account = await register(suite.server, 'Trusty');
    const { tab } = await signedInAt('/#/settings', account);
    const tf = twoFactor(tab);
    const [setupAnswer] = await Promise.all([
      tab.waitForResponse((r) => r.url().endsWith('/api/auth/v2/2fa/setup')).then((r) => r.json()),
      button(tab, 'Set up').click(),
    ]);
    await tf.getByLabel('Remember this computer for 30 days').check();
    const first = codeAfter(setupAnswer.secret, -1);
    await codeField(tab).fill(first.code);
    await codeField(tab).press('Enter');
    await button(tab, 'I have saved them').click();
    await expect
      .poll(() => tf.locator('.tf-devices').textContent())
      .toBe('This computer is remembered: no code is asked here until it expires. 1 remembered device.');
    expect(JSON.parse((await stored(tab, 'tarnwick.deviceTrust'))!).owner).toBe(account.id);
    expect(await button(tab, 'Remember this computer').count()).toBe(0);

    await codeField(tab).fill('WRONG-CODE');
    await button(tab, 'Turn off').click();
    await expect.poll(() => tfError(tab).textContent()).toBe('That code is not right. Try the newest code from your app.');
    expect(await stored(tab, 'tarnwick.deviceTrust')).not.toBeNull();
    await tab.close();
  });

  test('a server without the two-factor endpoints, and one whose status fails', async () => {
    const account = await register(suite.server, 'Older');
    await suite.server.flip('missing', { path: '/auth/v2/2fa/*' });
    const { tab } = await signedInAt('/#/settings', account);
    await expect.poll(() => twoFactor(tab).locator('p').textContent()).toBe('Not available on this server yet.');
    await twoFactor(tab).screenshot({ path: shotPath('devserver-2fa-missing') });
    await tab.close();

    await suite.server.flip('missing');
    await suite.server.flip('faults', { path: '/auth/v2/2fa/status', kind: 'status', status: 500 });
    const again = await signedInAt('/#/settings', account);
    await expect
      .poll(() => twoFactor(again.tab).locator('p').textContent())
      .toBe('Could not load your two-factor setting. Try again later.');
    await again.tab.close();
  });
});
