// Dialogs form one stack: a dialog opened over My Shop's bundle view takes Escape and Tab first,
// and closing it leaves the bundle view open with the focus back inside it.
import { afterEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import type { Page } from '../../src/page';
import { DialogView } from '../../src/frame/DialogView';
import { MyShopScreen } from '../../src/features/my-shop/MyShopScreen';
import { APP_INFO, CLIENT_OK, FakeBridge, serverOf } from './fakeBridge';
import { drawPage, settle } from './screenKit';

let root: HTMLElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

const SHOP = {
  enabled: true,
  ends_at: null,
  cards: [
    {
      slot: 0,
      revealed: true,
      percent_off: 50,
      list_tokens: 2000,
      price_tokens: 1000,
      bundle: { items: [{ obj: 892, count: 500, name: 'Rune arrow' }] },
      title: "Slayer's kit",
    },
  ],
};

async function showShop() {
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    session_get: () => ({ signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: 'wren' }),
    settings_get: () => ({}),
    launcher_update_check: () => ({ current: '2.0.34', available: false, version: null, notes: null, date: null, error: null }),
    client_state: () => CLIENT_OK,
    renders_want: () => null,
    render_set: () => null,
    api_request: serverOf({
      'GET /auth/profiles': [200, { discord: { id: 7, username: 'Wren', type: 'tarnwick' }, tokens: 5000, profiles: [{ account_id: 3, login_username: 'wren', display_name: 'Wren' }] }],
      'GET /auth/v2/my-shop': [200, SHOP],
      'GET /auth/v2/my-shop/reroll': [200, { enabled: false }],
    }),
  });
  let page: Page;
  ({ page, root } = await drawPage(bridge, (
    <>
      <MyShopScreen />
      <DialogView />
    </>
  )));
  return page;
}

const key = (k: string, shift = false) => act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: k, shiftKey: shift, bubbles: true, cancelable: true })));
const bundleView = () => root.querySelector('.bundle-view');
const dialog = () => root.querySelector('.dialog:not(.bundle-view)');

test('a dialog over the bundle view takes Escape and Tab first; closing it leaves the bundle view open', async () => {
  await showShop();
  await act(() => root.querySelector<HTMLButtonElement>('.card-title')!.click());
  expect(bundleView()).not.toBeNull();
  const buy = [...bundleView()!.querySelectorAll('button')].find((b) => b.textContent === 'Buy')!;
  buy.focus();
  await act(() => buy.click());
  await settle();
  expect(dialog()?.textContent).toContain('Buy with tokens');

  // Tab goes round inside the dialog, never into the bundle view under it.
  for (let i = 0; i < 4; i++) {
    await key('Tab');
    expect(dialog()!.contains(document.activeElement)).toBe(true);
  }
  await key('Tab', true);
  expect(dialog()!.contains(document.activeElement)).toBe(true);

  await key('Escape');
  await settle();
  expect(dialog()).toBeNull();
  expect(bundleView()).not.toBeNull();
  expect(document.activeElement).toBe(buy);

  // With the dialog gone, the bundle view has the keys again.
  await key('Tab');
  expect(bundleView()!.contains(document.activeElement)).toBe(true);
  await key('Escape');
  expect(bundleView()).toBeNull();
});
