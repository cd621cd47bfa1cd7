// The page inside the launcher with the real core (its headless mode) against the development
// server: what browser mode cannot show. The client that cannot play for want of a Java runtime,
// the memory list saved into the launcher's own settings file, and the client channel that
// brings the beta manifest's version.
import { afterEach, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromiumSuite, newTab, shot, shotPath, startDevserver } from './harness';
import { headlessCore, type HeadlessCore } from './headlessCore';
import { register } from './devserverKit';

// Each test drives real processes (and several sign-ins); a busy machine needs the room.
vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());
let core: HeadlessCore | null = null;

afterEach(async () => {
  await core?.close();
  core = null;
  await suite.server.flip('status');
});

/** A launcher that installed the client and signed in on an earlier start, opened on `hash`. */
async function launcher(hash = ''): Promise<{ tab: Tab; core: HeadlessCore }> {
  const c = (core = headlessCore(suite.server));
  const account = await register(suite.server, 'Core');
  await c.run('client_update');
  await c.run('account_auth', { path: '/auth/account/sign-in', body: { username: account.username, password: account.password } });
  const tab = await newTab(suite.browser);
  tab.setDefaultTimeout(15_000);
  await tab.addInitScript((id) => localStorage.setItem('tarnwick.creatorAsked.' + id, '1'), account.id);
  await c.attach(tab);
  await tab.goto(suite.server.url + '/' + hash);
  await tab.locator('.navbar').waitFor();
  return { tab, core: c };
}

const statusLine = (tab: Tab) => tab.getByRole('status', { name: 'Play status' });
const line = async (tab: Tab) => [await statusLine(tab).textContent(), await statusLine(tab).getAttribute('class')];
const panel = (tab: Tab, title: string) => tab.getByRole('region', { name: title, exact: true });
const NO_JAVA = 'No Java runtime found. Install Java 21, or ask for a launcher build with a runtime.';

test("a client that cannot play shows the core's message in red; a restarting world still takes the line", async () => {
  const { tab, core } = await launcher();
  await expect.poll(() => line(tab)).toEqual([NO_JAVA, 'play-status tone-red']);
  expect(await tab.locator('.play-btn').isDisabled()).toBe(true);
  expect(await tab.locator('.play-btn').textContent()).toBe('Play Now');
  // The client is current: boot does not start an update.
  expect(core.calls.map((c) => c.name)).not.toContain('client_update');
  expect(await tab.locator('.titlebar-version').textContent()).toBe('Launcher 2.0.34');
  await shot(tab, 'devserver-core-cannot-play');

  await suite.server.flip('status', { players: 0, reboot_seconds: 40 });
  await tab.reload();
  await tab.locator('.navbar').waitFor();
  await expect.poll(() => line(tab)).toEqual(['Restarting for an update in 40s', 'play-status tone-orange']);
  await shot(tab, 'devserver-core-restarting');
  await tab.close();
});

test('memory choices in the settings file; the beta channel brings its own client version', async () => {
  const { tab, core } = await launcher('#/settings');
  const game = panel(tab, 'Game');
  const memory = game.getByLabel('Memory');
  expect(await memory.locator('option').allTextContents()).toEqual(['512 MB', '768 MB', '1 GB', '1.5 GB', '2 GB', '3 GB', '4 GB']);
  expect(await memory.inputValue()).toBe('2048');
  const settingsFile = () => JSON.parse(readFileSync(join(core.home, 'launcher-v2-settings.json'), 'utf8'));
  await memory.selectOption({ label: '1.5 GB' });
  await expect.poll(() => settingsFile().memoryMb).toBe(1536);
  await memory.selectOption({ label: '3 GB' });
  await expect.poll(() => settingsFile().memoryMb).toBe(3072);
  await game.screenshot({ path: shotPath('devserver-core-settings-game') });

  const client = panel(tab, 'Client');
  const installed = client.locator('.row').first();
  await expect.poll(() => installed.textContent()).toBe('Installedv1.0.0');
  expect(await installed.locator('.green-text').count()).toBe(1);
  expect(await client.locator('.row').nth(1).textContent()).toBe('Java runtimeNone found');
  const before = core.calls.filter((c) => c.name === 'client_state').length;
  await game.getByLabel('Client channel').selectOption('beta');
  await expect.poll(() => installed.textContent()).toBe('Installedv1.0.0 (latest v1.0.0-beta)');
  expect(await installed.locator('.yellow').count()).toBe(1);
  expect(core.calls.filter((c) => c.name === 'client_state').length).toBe(before + 1);
  expect(settingsFile().channel).toBe('beta');
  await client.screenshot({ path: shotPath('devserver-core-settings-client') });
  await shot(tab, 'devserver-core-settings');

  // Back on stable the installed client is current again.
  await game.getByLabel('Client channel').selectOption('stable');
  await expect.poll(() => installed.textContent()).toBe('Installedv1.0.0');
  await tab.close();
});
