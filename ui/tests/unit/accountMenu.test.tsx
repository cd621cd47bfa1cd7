// The account menu hears Escape from the moment it shows: a key pressed before the browser's next
// frame closes it too.
import { afterEach, expect, test } from 'vitest';
import { render } from 'preact';
import { Header } from '../../src/frame/Header';
import { APP_INFO, CLIENT_OK, FakeBridge, serverOf } from './fakeBridge';
import { drawPage } from './screenKit';

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

test('Escape right after the menu opened closes it and gives the focus back to its button', async () => {
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    session_get: () => ({ signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null }),
    settings_get: () => ({}),
    launcher_update_check: () => ({ current: '2.0.34', available: false, version: null, notes: null, date: null, error: null }),
    client_state: () => CLIENT_OK,
    renders_want: () => null,
    api_request: serverOf({ 'GET /auth/profiles': [200, { discord: { id: 7, username: 'Wren', type: 'tarnwick' }, tokens: 5, profiles: [] }] }),
  });
  ({ root } = await drawPage(bridge, <Header />));
  const button = root.querySelector<HTMLButtonElement>('.account-btn')!;
  const menu = () => root.querySelector('[role="menu"]');
  // Outside `act`: the menu draws on the next microtask, while effects wait for a painted frame.
  button.click();
  for (let i = 0; i < 5 && !menu(); i++) await Promise.resolve();
  expect(menu()).not.toBeNull();
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  for (let i = 0; i < 5 && menu(); i++) await Promise.resolve();
  expect(menu()).toBeNull();
  expect(document.activeElement).toBe(button);
});
