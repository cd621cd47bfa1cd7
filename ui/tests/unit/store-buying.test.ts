// Buying with tokens and loading the store, against a stand-in server behind the host: what is
// sent, what the balance becomes, which dialog shows, when the store is loaded again.
import { expect, test } from 'vitest';
import { Frame } from '../../src/frame/controller';
import { FEATURE_START, connectFeatures } from '../../src/features/index';
import { StoreActions } from '../../src/features/store/actions';
import type { PageHost } from '../../src/host/pageHost';
import { ManualTimers } from './fakeBridge';

const CURRENT = { products: [{ id: 7, title: 'Arrows', price_tokens: 3, max_quantity: 100, try_on: { obj: 892, use_anim: 426, render: ' r ' } }, { id: 8, title: 'Cape' }] };
const OLDER = { items: [{ id: 'fm', name: 'Mask', price: '€9.99', obj_id: 4151, use_anim: -1, render: '' }, { id: 'tp', name: 'Tokens', obj_id: -1 }], payments: true, admin: true };
const PROFILES = [
  { account_id: 1, login_username: 'wren', display_name: 'Wren' },
  { account_id: 2, login_username: 'wren_iron', display_name: 'Iron Wren' },
];

function setup(answers: Record<string, [number, unknown] | (() => [number, unknown] | Promise<[number, unknown]>)>) {
  const sent: { method: string; path: string; body: any }[] = [];
  const wanted: unknown[] = [];
  const host = {
    kind: 'launcher',
    http: async (method: string, path: string, body: string | null) => {
      sent.push({ method, path, body: body && JSON.parse(body) });
      const a = answers[method + ' ' + path] ?? [404, '{"error":"missing"}'];
      const [status, value] = typeof a === 'function' ? await a() : a;
      return { status, body: typeof value === 'string' ? value : JSON.stringify(value) };
    },
    wantRenders: async (items: unknown, publish: boolean) => {
      wanted.push({ items, publish });
      throw 'The disk is full.';
    },
  } as unknown as PageHost;
  const frame = new Frame({ host, start: FEATURE_START, timers: new ManualTimers(), setHash: () => {}, getHash: () => '' });
  connectFeatures(frame);
  frame.merge({ session: { signedIn: true, username: 'Wren', avatarUrl: null, lastProfile: null }, profiles: PROFILES, profile: 'wren', tokens: 100, paidTokens: 40 });
  const store = frame.use(StoreActions);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { frame, store, sent, wanted, settle, stores: () => sent.filter((s) => s.path === '/launcher/v2/store').length };
}

test('each store load tells the core the wanted items, with publish from the store\'s admin flag; its failure is ignored', async () => {
  const current = setup({ 'GET /launcher/v2/store': [200, CURRENT] });
  await current.store.loadStore();
  expect(current.wanted).toEqual([{ items: [{ objId: 892, anim: 426, recipe: ' r ' }], publish: false }]);
  expect(current.frame.state.storeError).toBeNull();

  const older = setup({ 'GET /auth/store': [200, OLDER] });
  await older.store.loadStore();
  expect(older.wanted).toEqual([{ items: [{ objId: 4151, anim: -1, recipe: '' }], publish: true }]);
  expect(older.frame.state.store?.source).toBe('v1');
});

test('buying: no character, the character picked in the dialog, a success, a 409 with and without a balance', async () => {
  let answer: [number, unknown] = [200, { tokens: 79, message: '7 x Arrows is on its way to Iron Wren.' }];
  const t = setup({ 'GET /launcher/v2/store': [200, CURRENT], 'POST /auth/v2/store/buy': () => answer });
  await t.store.loadStore();
  const arrows = t.frame.state.store!.products[0];

  t.frame.merge({ profile: null });
  t.store.buy(arrows, 7);
  expect(t.frame.state.dialog).toMatchObject({ title: 'Store', body: 'Create or link a character first: purchases are delivered to a character.' });
  t.frame.closeDialog();

  t.frame.merge({ profile: 'wren' });
  t.store.buy(arrows, 7);
  const d = t.frame.state.dialog!;
  expect(d.pick).toMatchObject({ label: 'For which character?', value: 'wren', options: [{ value: 'wren', label: 'Wren' }, { value: 'wren_iron', label: 'Iron Wren' }] });
  expect(d.pick!.body!('wren_iron')).toBe("Buy 7 x Arrows for 21 tokens?\nIt goes to Iron Wren as one stack: straight away if they're in game, else at their next login.");
  t.frame.confirmDialog('', 'wren_iron');
  await t.settle();
  expect(t.sent.at(-2)).toEqual({ method: 'POST', path: '/auth/v2/store/buy', body: { product_id: 7, account_id: 2, quantity: 7 } });
  expect(t.frame.state).toMatchObject({ tokens: 79, paidTokens: 40, purchase: { text: '✓ 7 x Arrows is on its way to Iron Wren.', tone: 'ok' }, toast: '7 x Arrows is on its way to Iron Wren.' });
  expect(t.stores()).toBe(2);

  answer = [409, { error: 'You need 3 tokens for this and have 2.', tokens: 2, paid_tokens: 0 }];
  await t.store.buyWithTokens(arrows, 1, 1);
  expect(t.frame.state).toMatchObject({ tokens: 2, paidTokens: 0, dialog: { title: 'Store', body: "That didn't work: You need 3 tokens for this and have 2." } });
  expect(t.stores()).toBe(3);
  t.frame.closeDialog();

  // Other refusals change nothing and load nothing.
  answer = [403, { error: 'Pick one of your own characters.' }];
  await t.store.buyWithTokens(arrows, 1, 1);
  expect(t.frame.state).toMatchObject({ tokens: 2, dialog: { body: "That didn't work: Pick one of your own characters." } });
  expect(t.stores()).toBe(3);
});

test.each([
  ['the characters', [200, { tokens: 100, profiles: PROFILES }], { title: 'Buy with tokens', pick: { value: 'wren' } }],
  ['none', [200, { tokens: 100, profiles: [] }], { title: 'Store', body: 'Create or link a character first: purchases are delivered to a character.' }],
  ['a 401', [401, { error: 'Sign in again.' }], null],
] as const)('a Buy pressed while the characters are coming waits for their answer: %s', async (_name, answer, dialog) => {
  let release = () => {};
  const held = new Promise<void>((r) => (release = r));
  const t = setup({ 'GET /launcher/v2/store': [200, CURRENT], 'GET /auth/profiles': async () => (await held, answer as [number, unknown]) });
  t.frame.merge({ profiles: [], profile: null });
  const loading = t.frame.services.loadAccount(false);
  await t.store.loadStore();
  // Pressed twice while waiting: one dialog, the newest press's.
  t.store.buy(t.frame.state.store!.products[0], 1);
  t.store.buy(t.frame.state.store!.products[0], 2);
  await t.settle();
  expect(t.frame.state.dialog).toBeNull();
  release();
  await loading;
  await t.settle();
  if (!dialog) {
    expect([t.frame.state.dialog, t.frame.state.session.signedIn]).toEqual([null, false]);
    return;
  }
  expect(t.frame.state.dialog).toMatchObject(dialog);
  if (dialog.title === 'Buy with tokens') expect(t.frame.state.dialog?.body).toContain('Buy 2 x Arrows');
  t.frame.closeDialog();
  expect(t.frame.state.dialog).toBeNull();
});
