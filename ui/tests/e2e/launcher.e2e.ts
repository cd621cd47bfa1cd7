// The page inside the launcher, with a stand-in core behind the shell's command channel: boot
// order, title bar, the session end on 401, and the launcher-update overlay.
import { expect, test } from 'vitest';
import { chromiumSuite, newTab, servePage, shot } from './harness';
import { CLIENT_OUTDATED, NO_UPDATE, PROFILES, calls, emit, injectCore, windowOps, type CoreSetup } from './standInCore';

const suite = chromiumSuite(servePage);

const signedIn = { signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null };
const base: CoreSetup = {
  session: signedIn,
  client: CLIENT_OUTDATED,
  update: NO_UPDATE,
  routes: {
    'GET /launcher/status': [200, { players: 1 }],
    'GET /auth/profiles': [200, PROFILES],
    'GET /launcher/v2/store': [200, { products: [] }],
    'GET /launcher/v2/home': [200, {}],
    'GET /auth/v2/creator-code': [200, { eligible: false }],
  },
};

async function open(setup: CoreSetup, hash = '') {
  const tab = await newTab(suite.browser);
  await injectCore(tab, setup);
  await tab.goto(suite.server.url + '/' + hash);
  return tab;
}

test('boots in order, draws the title bar, and its buttons reach the window', async () => {
  const tab = await open({ ...base, delays: { session_get: 2000 } });
  await tab.getByText('Loading...').waitFor();
  await tab.locator('.navbar').waitFor();
  await expect.poll(async () => (await calls(tab)).some((c) => c.name === 'client_update')).toBe(true);
  const names = (await calls(tab)).map((c) => c.name);
  expect(names.slice(0, 3)).toEqual(['app_info', 'session_get', 'settings_get']);
  const at = (n: string) => names.indexOf(n);
  expect(at('launcher_update_check')).toBeGreaterThan(at('settings_get'));
  expect(at('client_state')).toBeGreaterThan(at('launcher_update_check'));
  expect(at('client_update')).toBeGreaterThan(at('client_state'));
  const profileCall = (await calls(tab)).find((c) => c.name === 'api_request' && c.args.path === '/auth/profiles');
  expect(profileCall?.args).toEqual({ method: 'GET', path: '/auth/profiles', body: null });

  expect(await tab.locator('.titlebar-version').textContent()).toBe('Launcher 2.0.34');
  expect(await tab.evaluate(() => document.documentElement.classList.contains('web'))).toBe(false);
  expect(await tab.locator('.balance').textContent()).toBe('12,500 tokens');
  await expect.poll(() => tab.getByRole('status', { name: 'World status' }).textContent()).toBe('Status:  Online1 player online');
  await shot(tab, 'launcher-home');
  for (const name of ['Minimise', 'Maximise', 'Close']) await tab.getByRole('button', { name, exact: true }).click();
  await tab.locator('.titlebar-name').hover();
  await tab.mouse.down();
  await tab.mouse.up();
  expect(await windowOps(tab)).toEqual(['minimize', 'toggleMaximize', 'close', 'startDragging']);

  // The context menu is the page's own inside the launcher, except in fields.
  const blocked = await tab.evaluate(() => {
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.querySelector('.navbar')!.dispatchEvent(ev);
    return ev.defaultPrevented;
  });
  expect(blocked).toBe(true);
  await tab.close();
});

test('a 401 from the characters ends the page session with a toast, leaving the core alone', async () => {
  const tab = await open({ ...base, routes: { ...base.routes, 'GET /auth/profiles': [401, { error: 'Session expired.' }] } });
  await tab.getByRole('heading', { name: 'Welcome to Tarn Wick' }).waitFor();
  expect(await tab.locator('.toast').textContent()).toBe('Your session ended. Sign in again.');
  expect((await calls(tab)).map((c) => c.name)).not.toContain('sign_out');
  await shot(tab, 'launcher-session-ended');
  await tab.close();
});

test('a launcher update found at boot installs at once behind the overlay', async () => {
  const update = { ...NO_UPDATE, available: true, version: '2.0.35' };
  const tab = await open({ ...base, update, hang: ['launcher_update_install'] });
  const overlay = tab.getByRole('alertdialog', { name: 'Updating the launcher' });
  await overlay.waitFor();
  expect(await overlay.textContent()).toContain('Version 2.0.35. Downloading the new launcher');
  await emit(tab, 'progress', { task: 'launcher', phase: 'download', file: null, done: 1_500_000, total: 4_000_000, message: 'Downloading launcher 2.0.35' });
  await expect.poll(() => overlay.locator('.progress-label').textContent()).toBe('1.5 MB / 4.0 MB');
  await shot(tab, 'launcher-update-overlay');
  const names = (await calls(tab)).map((c) => c.name);
  expect(names).toContain('launcher_update_install');
  expect(names).not.toContain('client_update');
  await tab.close();
});

test('a failed install drops the overlay, says why, and the header offers it again', async () => {
  const update = { ...NO_UPDATE, available: true, version: '2.0.35' };
  const tab = await open({ ...base, update, fail: { launcher_update_install: 'The update signature is not valid.' } });
  await expect.poll(() => tab.locator('.toast').textContent()).toBe('Launcher update failed: The update signature is not valid.');
  expect(await tab.getByRole('alertdialog').count()).toBe(0);
  const again = tab.getByRole('button', { name: 'Launcher 2.0.35 ready - restart', exact: true });
  await again.click();
  await expect.poll(async () => (await calls(tab)).filter((c) => c.name === 'launcher_update_install').length).toBe(2);
  await tab.close();
});
