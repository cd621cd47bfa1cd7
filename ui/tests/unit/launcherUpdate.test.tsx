// The launcher update notice as a player sees it: an update this launcher can install offers the
// restart; one it cannot (a package's install, a read-only folder) says the system's package
// updates bring it, and nothing starts the install.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import type { Page } from '../../src/page';
import { HeaderUpdateNotice, SettingsUpdateNotice } from '../../src/frame/UpdateNotice';
import { APP_INFO, CLIENT_OK, FakeBridge, serverOf } from './fakeBridge';
import { drawPage, settle } from './screenKit';

let root: HTMLElement;

const FOUND = { current: '2.0.34', available: true, version: '2.0.35', notes: null, date: null, error: null };
const PACKAGED = "Launcher 2.0.35 comes with the system's package updates";

async function boot(found: Record<string, unknown>) {
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    session_get: () => ({ signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null }),
    settings_get: () => ({}),
    api_request: serverOf({ 'GET /launcher/status': [200, { players: 3 }] }),
    launcher_update_check: () => found,
    launcher_update_install: () => new Promise(() => {}),
    client_state: () => CLIENT_OK,
    renders_want: () => null,
  });
  let page: Page;
  ({ page, root } = await drawPage(bridge, (
    <>
      <header>
        <HeaderUpdateNotice />
      </header>
      <section>
        <SettingsUpdateNotice />
      </section>
    </>
  )));
  return { page, bridge };
}

const buttons = () => [...root.querySelectorAll('button')].map((b) => b.textContent);

beforeEach(() => localStorage.clear());
afterEach(() => {
  render(null, root);
  root.remove();
});

test('an update this launcher cannot install says the system\'s packages bring it, and is never installed', async () => {
  const { page, bridge } = await boot({ ...FOUND, canInstall: false });
  expect(root.querySelector('header')?.textContent).toBe(PACKAGED);
  expect(root.querySelector('section')?.textContent).toBe(PACKAGED);
  expect(buttons()).toEqual([]);
  expect(bridge.names()).not.toContain('launcher_update_install');
  expect(page.state.launcherUpdating).toBeNull();

  // Asked to install anyway (a stale button, another caller), the page says the same and
  // leaves the core alone.
  await act(() => page.frame.services.installLauncherUpdate());
  await settle();
  expect(page.state.toast).toBe(PACKAGED);
  expect(page.state.launcherUpdating).toBeNull();
  expect(bridge.names()).not.toContain('launcher_update_install');
});

test('an update this launcher can install offers the restart and installs at boot', async () => {
  for (const found of [{ ...FOUND, canInstall: true }, FOUND]) {
    const { page, bridge } = await boot(found);
    expect(bridge.names(), JSON.stringify(found)).toContain('launcher_update_install');
    // The overlay runs now; the notices come back once it is gone.
    page.frame.store.merge({ launcherUpdating: null });
    await settle();
    expect(buttons()).toEqual(['Launcher 2.0.35 ready - restart', 'Install 2.0.35 and restart']);
    expect(root.textContent).not.toContain('package');
    render(null, root);
    root.remove();
  }
});
