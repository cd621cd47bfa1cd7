// The discount code of "/store/tokens" while its checks are slow: picking another pack, removing
// the code and checking out during a check, with the server's answers held back by the test.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import type { Page } from '../../src/page';
import { DialogView } from '../../src/frame/DialogView';
import { TokensScreen } from '../../src/features/tokens/TokensScreen';
import { APP_INFO, CLIENT_OK, FakeBridge } from './fakeBridge';
import { drawPage, settle } from './screenKit';

let root: HTMLElement;

const PACKS = {
  currency: 'eur',
  payments: true,
  packs: [
    { id: 1, tokens: 2500, bonus_tokens: 400, total_tokens: 2900, price_cents: 1999, price: '€19.99', ribbon: 'Best' },
    { id: 2, tokens: 500, bonus_tokens: 0, total_tokens: 500, price_cents: 499, price: '€4.99' },
  ],
};

/** The quote of the code "SAVE" for a pack: a quarter off. */
const quoteFor = (pack: number) => {
  const p = PACKS.packs.find((x) => x.id === pack)!;
  const cents = Math.round(p.price_cents * 0.75);
  return {
    code: 'SAVE',
    kind: 'percent_off',
    percent_off: 25,
    bonus_tokens: 0,
    list_price_cents: p.price_cents,
    list_price: p.price,
    price_cents: cents,
    price: '€' + (cents / 100).toFixed(2),
    discount: '€' + ((p.price_cents - cents) / 100).toFixed(2),
    tokens: p.total_tokens,
  };
};

interface Held {
  pack: number;
  answer: () => void;
}

async function showTokens() {
  const held: Held[] = [];
  const reply = (status: number, body: unknown) => ({ status, body: JSON.stringify(body) });
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    session_get: () => ({ signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: 'wren' }),
    settings_get: () => ({}),
    launcher_update_check: () => ({ current: '2.0.34', available: false, version: null, notes: null, date: null, error: null }),
    client_state: () => CLIENT_OK,
    renders_want: () => null,
    api_request: ({ method, path, body }: { method: string; path: string; body: string | null }) => {
      const route = method + ' ' + path.split('?')[0];
      if (route === 'GET /launcher/v2/token-packs') return reply(200, PACKS);
      if (route === 'GET /auth/profiles')
        return reply(200, { discord: { id: 7, username: 'Wren', avatar_url: null, type: 'tarnwick' }, tokens: 10, profiles: [{ account_id: 3, login_username: 'wren', display_name: 'Wren' }] });
      if (route === 'POST /auth/v2/coupons/check') {
        const pack = JSON.parse(body!).pack_id as number;
        return new Promise((resolve) => held.push({ pack, answer: () => resolve(reply(200, quoteFor(pack))) }));
      }
      return reply(404, { error: 'Not found.' });
    },
  });
  let page: Page;
  ({ page, root } = await drawPage(bridge, (
    <>
      <TokensScreen />
      <DialogView />
    </>
  )));
  return { page, held };
}

const button = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement | undefined;
const codeButton = () => root.querySelector<HTMLButtonElement>('.code-fields button')!;
const total = () => root.querySelector('.order-total')?.textContent;
const pick = (id: number) => act(() => root.querySelector<HTMLButtonElement>(`[data-pack="${id}"]`)!.click());

async function typeCode(code: string) {
  await act(() => button('Have a code?')!.click());
  const field = root.querySelector<HTMLInputElement>('input[aria-label="Code"]')!;
  await act(() => {
    field.value = code;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(() => codeButton().click());
}

/** "SAVE" applied to the first pack. */
async function applied(held: Held[]) {
  await typeCode('SAVE');
  held.shift()!.answer();
  await settle();
  expect(total()).toBe('€14.99');
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  render(null, root);
  root.remove();
});

test('picking another pack while a code is checked leaves "Apply" usable, and the old answer is dropped', async () => {
  const { held } = await showTokens();
  await typeCode('SAVE');
  expect(codeButton().textContent).toBe('...');
  expect(codeButton().disabled).toBe(true);
  await pick(2);
  expect(codeButton().textContent).toBe('Apply');
  expect(codeButton().disabled).toBe(false);
  held.shift()!.answer();
  await settle();
  expect(root.querySelector('.code-fields input')!.hasAttribute('disabled')).toBe(false);
  expect(total()).toBe('€4.99');
});

test('after picking another pack the old quote is not in force until the check for the new one answers', async () => {
  const { held } = await showTokens();
  await applied(held);
  await pick(2);
  expect(held.map((h) => h.pack)).toEqual([2]);
  expect(total()).toBe('€4.99');
  await act(() => button('Checkout')!.click());
  await settle();
  const body = root.querySelector('.dialog-body')!.textContent!;
  expect(body).toContain('Buy 500 tokens for €4.99?');
  expect(body).not.toContain('2,900');
  expect(body).not.toContain('SAVE');
  await act(() => button('Cancel')!.click());
  held.shift()!.answer();
  await settle();
  expect(total()).toBe('€3.74');
});

test('"Remove" during a check for a newly picked pack is not undone by its answer', async () => {
  const { held } = await showTokens();
  await applied(held);
  await pick(2);
  await act(() => button('Remove')!.click());
  held.shift()!.answer();
  await settle();
  expect(total()).toBe('€4.99');
  const field = root.querySelector<HTMLInputElement>('input[aria-label="Code"]')!;
  expect([field.value, field.disabled, codeButton().textContent]).toEqual(['', false, 'Apply']);
});
