// The home screen's Play panel and the settings screen in Chromium: inside the launcher with a
// stand-in core, and in mock mode (the sample server, with real time-based two-factor codes).
import { describe, expect, test } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, newTab, openTab, servePage, shot, totp } from './harness';
import { CLIENT_OUTDATED, NO_UPDATE, PROFILES, calls, emit, injectCore, setRoute, windowOps, type CoreSetup } from './standInCore';

const suite = chromiumSuite(servePage);

const CLIENT_OK = { ...CLIENT_OUTDATED, installed: '1.4.2', upToDate: true, message: null };
const base: CoreSetup = {
  session: { signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null },
  client: CLIENT_OK,
  update: NO_UPDATE,
  routes: {
    'GET /launcher/status': [200, { players: 2 }],
    'GET /auth/profiles': [200, PROFILES],
    'GET /launcher/v2/store': [200, { products: [] }],
    'GET /launcher/v2/home': [200, {}],
    'GET /auth/v2/creator-code': [200, { eligible: false }],
  },
};

async function inLauncher(setup: Partial<CoreSetup>, hash = ''): Promise<Tab> {
  const tab = await newTab(suite.browser);
  tab.setDefaultTimeout(10_000);
  await injectCore(tab, { ...base, ...setup, routes: { ...base.routes, ...setup.routes } });
  await tab.goto(suite.server.url + '/' + hash);
  await tab.locator('.navbar').waitFor();
  return tab;
}

async function inMock(hash = ''): Promise<Tab> {
  const tab = await openTab(suite.browser, suite.server.url + '/?mock' + hash, {
    before: (t) => t.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.url }),
  });
  await tab.locator('.navbar').waitFor();
  return tab;
}

const playBtn = (tab: Tab) => tab.locator('.play-btn');
const statusLine = (tab: Tab) => tab.getByRole('status', { name: 'Play status' });
const line = async (tab: Tab) => [await statusLine(tab).textContent(), await statusLine(tab).getAttribute('class')];
const chooser = (tab: Tab) => tab.getByRole('dialog', { name: 'Choose your visuals' });
const names = async (tab: Tab) => (await calls(tab)).map((c) => c.name);
const count = async (tab: Tab, name: string) => (await names(tab)).filter((n) => n === name).length;

describe('the Play panel inside the launcher', () => {
  test('a client that cannot play: red message, Play disabled; a restarting world overrides the line', async () => {
    // Offline, so that boot does not start a client update whose status would cover the line.
    const client = { ...CLIENT_OUTDATED, offline: true, remote: null, canPlay: false, message: 'No Java runtime found.' };
    const tab = await inLauncher({ client });
    await expect.poll(() => line(tab)).toEqual([client.message, 'play-status tone-red']);
    expect(await playBtn(tab).isDisabled()).toBe(true);
    expect(await playBtn(tab).textContent()).toBe('Play Now');
    expect(await tab.getByRole('button', { name: 'Update now' }).count()).toBe(0);
    await shot(tab, 'home-cannot-play');

    await tab.close();
    const restarting = await inLauncher({ client, routes: { 'GET /launcher/status': [200, { players: 0, reboot_seconds: 40 }] } });
    await expect.poll(() => line(restarting)).toEqual(['Restarting for an update in 40s', 'play-status tone-orange']);
    expect([await playBtn(restarting).textContent(), await playBtn(restarting).isDisabled()]).toEqual(['Updating', true]);
    expect(await restarting.getByRole('status', { name: 'World status' }).textContent()).toBe('Status:  RestartingRestarting in 40s');
    await shot(restarting, 'home-restarting');
    await restarting.close();
  });

  test('a down world: "Server offline", the orange line, and the red world status', async () => {
    const tab = await inLauncher({ routes: { 'GET /launcher/status': [502, '<html>Bad Gateway</html>'] } });
    await expect.poll(() => playBtn(tab).textContent()).toBe('Server offline');
    expect(await playBtn(tab).isDisabled()).toBe(true);
    expect(await line(tab)).toEqual(['Server updating, back shortly', 'play-status tone-orange']);
    expect(await tab.getByRole('status', { name: 'World status' }).textContent()).toBe('Status:  OfflineUpdating, back shortly');
    await shot(tab, 'home-world-down');
    await tab.close();
  });

  test('Play: chooser, save, progress without a bar for sign-in and start, MB labels, client exit', async () => {
    const tab = await inLauncher({ delays: { play: 60_000 } });
    await expect.poll(() => line(tab)).toEqual(['Client up to date · v1.4.2', 'play-status tone-green']);
    await shot(tab, 'home-up-to-date');
    await playBtn(tab).click();
    const dialog = chooser(tab);
    await dialog.waitFor();
    const cards = dialog.getByRole('radio');
    expect(await cards.allTextContents()).toEqual(['✓VALE VisualsThe game as it looks today', 'Beta2011 VisualsThe 2011 HD look, with its models and world']);
    expect(await cards.nth(0).getAttribute('aria-checked')).toBe('true');
    expect(await dialog.locator('img').nth(1).getAttribute('src')).toBe('/assets/art/visuals-2011-hd.webp');
    expect(await dialog.getByLabel('High detail').isChecked()).toBe(true);
    expect(await dialog.locator('label.check').getAttribute('title')).toBe('Lumen HD on. Turn it off on older machines.');
    await dialog.getByLabel('High detail').uncheck();
    expect(await dialog.locator('img').nth(1).getAttribute('src')).toBe('/assets/art/visuals-2011-ld.webp');
    await cards.nth(1).click();
    expect(await cards.nth(1).getAttribute('aria-checked')).toBe('true');
    await shot(tab, 'home-chooser');
    // Enter on a button is the button's; elsewhere it plays.
    await dialog.getByRole('button', { name: 'Cancel' }).focus();
    await tab.keyboard.press('Enter');
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await count(tab, 'play')).toBe(0);

    await playBtn(tab).click();
    await chooser(tab).getByLabel('High detail').uncheck();
    // Enter in the box is the box's; on a card it plays.
    await tab.keyboard.press('Enter');
    expect(await chooser(tab).count()).toBe(1);
    await chooser(tab).getByRole('radio').nth(1).click();
    await tab.keyboard.press('Enter');
    await expect.poll(() => count(tab, 'play')).toBe(1);
    const all = await calls(tab);
    const set = all.findIndex((c) => c.name === 'settings_set');
    expect(set).toBeGreaterThan(-1);
    expect(set).toBeLessThan(all.findIndex((c) => c.name === 'play'));
    expect(all[set].args.settings).toMatchObject({ look: '634', graphics: 'classic' });
    expect(all.find((c) => c.name === 'play')!.args).toEqual({ req: { displayName: 'Wren', passwordLogin: false } });
    expect([await playBtn(tab).textContent(), await playBtn(tab).isDisabled()]).toEqual(['Starting', true]);
    expect(await line(tab)).toEqual(['Starting...', 'play-status tone-yellow']);

    const bar = tab.locator('.play-panel .progress');
    for (const [phase, message] of [['token', 'Signing in...'], ['launch', 'Starting the game...']]) {
      await emit(tab, 'progress', { task: 'client', phase, file: null, done: 0, total: 0, message });
      await expect.poll(() => statusLine(tab).textContent()).toBe(message);
      expect(await bar.count()).toBe(0);
    }
    await emit(tab, 'progress', { task: 'client', phase: 'download', file: 'dudadod-client.jar', done: 12_345_678, total: 30_000_000, message: 'Downloading client 1.4.2' });
    await expect.poll(() => bar.locator('.progress-label').textContent()).toBe('12.3 MB / 30.0 MB');
    await shot(tab, 'home-downloading');
    await emit(tab, 'progress', { task: 'client', phase: 'verify', file: null, done: 0, total: 0, message: 'Checking the client...' });
    await expect.poll(() => bar.getAttribute('class')).toBe('progress indeterminate');
    await emit(tab, 'progress', { task: 'client', phase: 'done', file: null, done: 0, total: 0, message: '' });
    await expect.poll(() => bar.count()).toBe(0);
    expect(await statusLine(tab).textContent()).toBe('Starting...');

    const before = await count(tab, 'client_state');
    await emit(tab, 'client-exit', 0);
    await expect.poll(() => count(tab, 'client_state')).toBe(before + 1);
    expect(await windowOps(tab)).toEqual([]);
    await tab.close();
  });

  test('a running client: Play still plays, the update asks to close the game first', async () => {
    const running = { ...CLIENT_OUTDATED, running: true };
    const tab = await inLauncher({ client: running });
    await expect.poll(() => tab.getByRole('button', { name: 'Update now' }).count()).toBe(1);
    expect(await playBtn(tab).isDisabled()).toBe(false);
    await tab.getByRole('button', { name: 'Update now' }).click();
    await expect.poll(() => line(tab)).toEqual(['Close the game client first, then press Update.', 'play-status tone-yellow']);
    expect(await names(tab)).not.toContain('client_update');
    await playBtn(tab).click();
    await chooser(tab).getByRole('radio').nth(0).dblclick();
    await expect.poll(() => statusLine(tab).textContent()).toBe('Started.');
    expect(await count(tab, 'play')).toBe(1);
    expect(await chooser(tab).count()).toBe(0);
    await tab.close();
  });

  test('"Update now" runs the client update; a failure is its status; the chooser closes by ×, Escape and backdrop', async () => {
    const tab = await inLauncher({ client: CLIENT_OUTDATED, fail: { client_update: 'Download failed: the server answered 503.' } });
    // Boot already tried once (an outdated idle client is updated at start).
    await expect.poll(() => statusLine(tab).textContent()).toBe('Update failed: Download failed: the server answered 503.');
    await tab.getByRole('button', { name: 'Update now' }).click();
    await expect.poll(() => count(tab, 'client_update')).toBe(2);
    expect(await statusLine(tab).textContent()).toBe('Update failed: Download failed: the server answered 503.');
    for (const close of [
      () => chooser(tab).getByRole('button', { name: 'Close' }).click(),
      () => tab.keyboard.press('Escape'),
      () => tab.mouse.click(20, 800),
    ]) {
      await playBtn(tab).click();
      await chooser(tab).waitFor();
      await close();
      await expect.poll(() => chooser(tab).count()).toBe(0);
    }
    expect(await count(tab, 'play')).toBe(0);

    // A pressed button swaps its filled border image, or the press would not show.
    const stone = tab.getByRole('button', { name: 'Play in browser' });
    const source = () => stone.evaluate((e) => getComputedStyle(e).borderImageSource);
    expect(await source()).toContain('/assets/ui/button-small.png');
    await stone.hover();
    await tab.mouse.down();
    expect(await source()).toContain('/assets/ui/button-on.png');
    await tab.mouse.up();
    // Only the latin font files are preloaded; latin-ext loads when a page needs it.
    const preloads = await tab.evaluate(() => [...document.querySelectorAll('link[rel=preload]')].map((l) => l.getAttribute('href')));
    expect(preloads).toEqual(['/assets/fonts/pixelify-sans-latin-400-normal.woff2', '/assets/fonts/pixelify-sans-latin-700-normal.woff2']);
    await tab.close();
  });
});

describe('settings inside the launcher', () => {
  test('memory labels and saving, the channel refreshing the client, client and launcher panels', async () => {
    const tab = await inLauncher(
      {
        clientByChannel: { stable: CLIENT_OUTDATED, beta: { ...CLIENT_OUTDATED, remote: '1.5.0-beta.2', changelog: 'Lumen HD lighting.' } },
        update: { ...NO_UPDATE, error: "Couldn't check for launcher updates." },
      },
      '#/settings',
    );
    const memory = tab.getByLabel('Memory', { exact: true });
    expect(await memory.locator('option').allTextContents()).toEqual(['512 MB', '768 MB', '1 GB', '1.5 GB', '2 GB', '3 GB', '4 GB']);
    expect(await memory.inputValue()).toBe('2048');
    await memory.selectOption({ label: '1.5 GB' });
    await expect.poll(async () => (await calls(tab)).filter((c) => c.name === 'settings_set').map((c) => c.args.settings.memoryMb)).toEqual([1536]);

    const client = tab.getByRole('region', { name: 'Client' });
    await expect.poll(() => client.locator('.row').first().textContent()).toBe('Installedv1.4.1 (latest v1.4.2)');
    expect(await client.getByText('Java runtime').locator('..').textContent()).toBe('Java runtimebundled 21');
    const before = await count(tab, 'client_state');
    await tab.getByLabel('Client channel').selectOption('beta');
    await expect.poll(() => client.locator('.row').first().textContent()).toBe('Installedv1.4.1 (latest v1.5.0-beta.2)');
    expect(await count(tab, 'client_state')).toBe(before + 1);
    expect(await client.textContent()).toContain("What's newLumen HD lighting.");

    const launcher = tab.getByRole('region', { name: 'Launcher' });
    expect(await launcher.locator('.row').allTextContents()).toEqual([
      'Version2.0.34 linux-x86_64',
      "UpdatesCouldn't check for launcher updates. Check now",
      'Serverhttp://127.0.0.1:9',
      'Client feedhttp://127.0.0.1:9/updates/version.properties',
    ]);
    expect(await launcher.locator('.error').textContent()).toBe("Couldn't check for launcher updates.");
    await launcher.scrollIntoViewIfNeeded();
    await shot(tab, 'settings-launcher');
    await launcher.getByRole('button', { name: 'Check now' }).click();
    await expect.poll(() => count(tab, 'launcher_update_check')).toBe(2);
    expect(await names(tab)).not.toContain('launcher_update_install');

    await tab.getByLabel('When the game starts').selectOption({ label: 'Minimise the launcher' });
    await expect.poll(async () => (await calls(tab)).filter((c) => c.name === 'settings_set').at(-1)?.args.settings.closeOnPlay).toBe(true);
    await tab.close();
  });

  test('two-factor: a missing endpoint, a failed load, and the off state of a game account', async () => {
    const tab = await inLauncher({}, '#/settings');
    const panel = tab.getByRole('region', { name: 'Two-factor authentication' });
    await expect.poll(() => panel.locator('p').textContent()).toBe('Not available on this server yet.');
    const reopen = async () => {
      await tab.evaluate(() => (location.hash = '#/home'));
      await playBtn(tab).waitFor();
      await tab.evaluate(() => (location.hash = '#/settings'));
    };
    await setRoute(tab, 'GET /auth/v2/2fa/status', [500, { error: 'database down' }]);
    await reopen();
    await expect.poll(() => panel.locator('p').textContent()).toBe('Could not load your two-factor setting. Try again later.');
    await setRoute(tab, 'GET /auth/v2/2fa/status', [200, { enabled: false, backup_codes_left: 0, remembered_devices: 0 }]);
    await setRoute(tab, 'POST /auth/v2/2fa/setup', [429, { error: 'too many tries, wait a minute' }]);
    await reopen();
    await expect
      .poll(() => panel.locator('p.error').first().textContent())
      .toBe('Your Tarn-Wick account is protected only by its password. We strongly recommend turning two-factor on.');
    await panel.getByRole('button', { name: 'Set up' }).click();
    await expect.poll(() => panel.locator('.tf-error').textContent()).toBe('Too many tries, wait a minute.');
    await tab.close();
  });
});

describe('mock mode', () => {
  test('Play shows the simulated download and ends "Started (mock)."; the choice is kept', async () => {
    const tab = await inMock();
    await expect.poll(() => line(tab)).toEqual(['Update v1.4.2 installs when you press Play', 'play-status tone-yellow']);
    await shot(tab, 'home-mock');
    await playBtn(tab).click();
    await chooser(tab).getByRole('radio').nth(1).dblclick();
    await expect.poll(() => tab.locator('.play-panel .progress-label').textContent()).toMatch(/^\d+\.\d MB \/ 30\.0 MB$/);
    await expect.poll(() => statusLine(tab).textContent()).toBe('Started (mock).');
    await expect.poll(() => statusLine(tab).getAttribute('class')).toBe('play-status tone-yellow');
    expect(await tab.evaluate(() => JSON.parse(localStorage.getItem('tarnwick.settings') ?? '{}').look)).toBe('634');
    await playBtn(tab).click();
    expect(await chooser(tab).getByRole('radio').nth(1).getAttribute('aria-checked')).toBe('true');
    await tab.close();
  });

  test('settings: two-factor on with real codes, remembered, forgotten, off with a backup code; link code', async () => {
    const tab = await inMock('#/settings');
    for (const name of ['Game', 'Account', 'Client', 'Launcher'])
      await tab.getByRole('region', { name, exact: true }).screenshot({ path: `${import.meta.dirname}/shots/settings-mock-${name.toLowerCase()}.png` });
    const account = tab.getByRole('region', { name: 'Account' });
    expect(await account.locator('.row').allTextContents()).toEqual(['Signed in asTester (Tarn-Wick account)', 'CharactersTester, Tester 2']);
    await account.getByRole('button', { name: 'Link an existing character' }).click();
    const dialog = tab.getByRole('dialog', { name: 'Link an existing character' });
    await expect.poll(() => dialog.locator('.code-box').textContent()).toBe('::discord K7Q2PX');
    await shot(tab, 'settings-link-code');
    await dialog.getByRole('button', { name: 'OK' }).click();

    const panel = tab.getByRole('region', { name: 'Two-factor authentication' });
    const err = panel.locator('.tf-error');
    await panel.getByRole('button', { name: 'Set up' }).click();
    const qr = panel.getByRole('img', { name: 'QR code for your authenticator app' });
    await expect.poll(() => qr.getAttribute('data-modules')).not.toBeNull();
    // Level M for this address needs a version 5 symbol or more: 37 modules and up, plus 4 each side.
    const modules = Number(await qr.getAttribute('data-modules'));
    expect(modules).toBeGreaterThanOrEqual(37);
    expect(await qr.getAttribute('viewBox')).toBe(`0 0 ${modules + 8} ${modules + 8}`);
    expect(await qr.evaluate((e) => [e.getBoundingClientRect().width, getComputedStyle(e).borderTopWidth])).toEqual([188, '2px']);
    const shown = (await panel.locator('.tf-secret').textContent())!;
    expect(shown).toMatch(/^([A-Z2-7]{4} )+[A-Z2-7]{1,4}$/);
    const secret = shown.replace(/ /g, '');
    const field = panel.getByPlaceholder('123456');
    expect(await field.evaluate((e) => e === document.activeElement)).toBe(true);
    expect([await field.getAttribute('maxlength'), await field.getAttribute('inputmode')]).toEqual(['6', 'numeric']);
    await panel.getByRole('button', { name: 'Copy key' }).click();
    await expect.poll(() => tab.evaluate(() => navigator.clipboard.readText())).toBe(secret);
    await shot(tab, 'settings-2fa-setup');

    await field.fill('12 34');
    await field.press('Enter');
    expect(await err.textContent()).toBe('Enter the 6-digit code from your app.');
    const wrong = String((Number(totp(secret)) + 500_000) % 1_000_000).padStart(6, '0');
    await field.fill(wrong);
    await panel.getByRole('button', { name: 'Turn on' }).click();
    await expect.poll(() => err.textContent()).toBe('That code is not right. Try the newest code from your app.');
    await panel.getByLabel('Remember this computer for 30 days').check();
    await field.fill(totp(secret));
    await field.press('Enter');
    await panel.getByText('Two-factor authentication is on.').waitFor();
    const codes = await panel.getByRole('list', { name: 'Backup codes' }).locator('li').allTextContents();
    expect(codes).toHaveLength(8);
    await panel.getByRole('button', { name: 'Copy codes' }).click();
    await expect.poll(() => tab.evaluate(() => navigator.clipboard.readText())).toBe(codes.join('\n'));
    expect(await tab.locator('.toast').textContent()).toBe('Copied.');
    await shot(tab, 'settings-2fa-codes');
    await panel.getByRole('button', { name: 'I have saved them' }).click();

    // On, and this computer trusted: no "Remember this computer".
    await expect
      .poll(() => panel.locator('.tf-devices').textContent())
      .toBe('This computer is remembered: no code is asked here until it expires. 1 remembered device.');
    expect(await panel.locator('p').first().textContent()).toBe('On. The game asks for a code from your authenticator app when you log in. (8 backup codes left.)');
    expect(await panel.getByRole('button', { name: 'Remember this computer' }).count()).toBe(0);
    await shot(tab, 'settings-2fa-on');
    const code = panel.getByPlaceholder('Code or backup code');
    expect(await code.getAttribute('maxlength')).toBe('12');
    await code.fill('   ');
    await panel.getByRole('button', { name: 'Turn off' }).click();
    expect(await err.textContent()).toBe('Enter a code from your app or a backup code.');

    await panel.getByRole('button', { name: 'Forget all remembered devices' }).click();
    await expect.poll(() => tab.locator('.toast').textContent()).toBe('Forgot 1 remembered device.');
    await expect.poll(() => panel.locator('.tf-devices').textContent()).toBe('No remembered devices.');
    expect(await tab.evaluate(() => localStorage.getItem('tarnwick.deviceTrust'))).toBeNull();
    await code.fill(totp(secret));
    await panel.getByRole('button', { name: 'Remember this computer' }).click();
    await expect.poll(() => tab.locator('.toast').textContent()).toBe('This computer is remembered for 30 days.');
    await expect.poll(() => panel.getByRole('button', { name: 'Remember this computer' }).count()).toBe(0);
    expect(JSON.parse((await tab.evaluate(() => localStorage.getItem('tarnwick.deviceTrust')))!).owner).toBe('1001');

    await code.fill(codes[3]);
    await code.press('Enter');
    await expect.poll(() => tab.locator('.toast').textContent()).toBe('Two-factor authentication is off.');
    await expect.poll(() => panel.locator('p').first().textContent()).toMatch(/^Off\. Protect your characters/);
    expect(await tab.evaluate(() => localStorage.getItem('tarnwick.deviceTrust'))).toBeNull();
    await shot(tab, 'settings-2fa-off');
    await tab.close();
  });
});
