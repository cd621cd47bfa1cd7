// The checkout and the purchase watch against a stand-in server, on timers and a clock the test
// moves: the reserved tab, the banner per status, the balance reloads, the deadline.
import { expect, test } from 'vitest';
import { Frame } from '../../src/frame/controller';
import { FEATURE_START, connectFeatures } from '../../src/features/index';
import { TokensActions } from '../../src/features/tokens/actions';
import { DEADLINE_MS, PurchaseWatch } from '../../src/features/tokens/watch';
import type { PageHost } from '../../src/host/pageHost';
import { ManualTimers, settle } from './fakeBridge';

function setup(answers: Record<string, [number, unknown] | (() => [number, unknown])>) {
  const sent: string[] = [];
  const opened: (string | null)[] = [];
  const host = {
    kind: 'browser',
    http: async (method: string, path: string) => {
      sent.push(method + ' ' + path);
      const a = answers[method + ' ' + path.split('?')[0]] ?? [404, { error: 'missing' }];
      const [status, value] = typeof a === 'function' ? a() : a;
      return { status, body: JSON.stringify(value) };
    },
    reserveTab: () => (url: string | null) => void opened.push(url),
  } as unknown as PageHost;
  const timers = new ManualTimers();
  const frame = new Frame({ host, start: FEATURE_START, timers, setHash: () => {}, getHash: () => '' });
  connectFeatures(frame);
  frame.merge({ session: { signedIn: true, username: 'Wren', avatarUrl: null, lastProfile: null }, profiles: [{ account_id: 1, login_username: 'wren', display_name: 'Wren' }], profile: 'wren' });
  return { frame, timers, sent, opened, tokens: frame.use(TokensActions) };
}

const wallets = (sent: string[]) => sent.filter((s) => s === 'GET /auth/v2/wallet').length;

test('a paid purchase: waiting, paid twice reloads the balance once, a failed ask skipped, delivered with a toast, then no more asks', async () => {
  const statuses: [number, unknown][] = [[200, { status: 'pending' }], [200, { status: 'paid' }], [500, { error: 'Busy.' }], [200, { status: 'paid' }], [200, { status: 'claimed' }]];
  const t = setup({
    'POST /auth/v2/token-packs/buy': [200, { session_id: 'cs_1', checkout_url: 'https://pay.example/c/cs_1', message: 'Go pay.' }],
    'GET /auth/store/status': () => statuses.shift()!,
    'GET /auth/v2/wallet': [200, { tokens: 1600, paid_tokens: 1100 }],
  });
  await t.tokens.startCheckout(() => t.frame.api.buyTokenPack(2, 1), '1,100 tokens', 'Wren');
  expect(t.opened).toEqual(['https://pay.example/c/cs_1']);
  expect(t.frame.state.purchase).toEqual({ text: 'Waiting for your payment for 1,100 tokens... (finish it in your browser)', tone: 'wait' });
  const banners: string[] = [];
  for (let i = 0; i < 5; i++) {
    t.timers.fire(3000);
    await settle();
    await settle();
    banners.push(t.frame.state.purchase!.text);
  }
  expect(banners).toEqual([
    'Waiting for your payment for 1,100 tokens... (finish it in your browser)',
    'Payment received! 1,100 tokens is on its way.',
    'Payment received! 1,100 tokens is on its way.',
    'Payment received! 1,100 tokens is on its way.',
    '✓ 1,100 tokens delivered. Thank you for your support!',
  ]);
  expect(t.frame.state.purchase!.tone).toBe('ok');
  expect(t.frame.state.toast).toBe('1,100 tokens delivered.');
  expect(wallets(t.sent)).toBe(2);
  expect(t.frame.state.tokens).toBe(1600);
  expect(t.timers.timeouts.filter((x) => x.ms === 3000)).toEqual([]);
});

test('a failed call opens nothing; an answer without a session shows its message and starts no watch', async () => {
  const t = setup({ 'POST /auth/v2/bonds/buy': [409, { error: 'Bonds are sold out.' }] });
  await t.tokens.startCheckout(() => t.frame.api.buyBonds(1, 3), '3 bonds', 'Wren');
  expect(t.opened).toEqual([null]);
  expect(t.frame.state.dialog).toMatchObject({ title: 'Store', body: "That didn't work: Bonds are sold out." });
  t.frame.closeDialog();

  const u = setup({ 'POST /auth/v2/bonds/buy': [200, { message: 'Your bonds are on the way.', checkout_url: 'javascript:alert(1)' }] });
  await u.tokens.startCheckout(() => u.frame.api.buyBonds(1, 3), '3 bonds', 'Wren');
  expect(u.opened).toEqual([null]);
  expect(u.frame.state.dialog).toMatchObject({ title: 'Store', body: 'Your bonds are on the way.' });
  expect(u.frame.state.purchase).toBeNull();
  expect(u.timers.timeouts).toEqual([]);
});

test.each([
  ['failed', 'The payment for 2 bonds did not go through. Nothing was charged or delivered.'],
  ['expired', 'The payment for 2 bonds did not go through. Nothing was charged or delivered.'],
  ['review', 'Your payment for 2 bonds needs a check by staff. Ask on Discord.'],
  ['refunded', 'Your payment for 2 bonds needs a check by staff. Ask on Discord.'],
  ['disputed', 'Your payment for 2 bonds needs a check by staff. Ask on Discord.'],
])('a status of %s ends the watch with its banner', async (status, text) => {
  const banners: { text: string; tone: string }[] = [];
  const timers = new ManualTimers();
  const w = new PurchaseWatch({ timers, now: () => 0, status: async () => status, banner: (b) => banners.push(b), reloadBalance: () => banners.push({ text: 'reload', tone: '' }), toast: () => {} });
  w.start({ sessionId: 's', label: '2 bonds', name: 'Wren' }, 1000);
  timers.fire(1000);
  await settle();
  expect(banners.at(-1)).toEqual({ text, tone: 'muted' });
  expect(banners.length).toBe(2);
  expect(timers.timeouts).toEqual([]);
});

test('pending until the deadline (asked each minute here): the waiting banner stays, then "No payment seen"; a newer watch replaces the old', async () => {
  let now = 0;
  const asked: string[] = [];
  const banners: string[] = [];
  const timers = new ManualTimers();
  const w = new PurchaseWatch({ timers, now: () => now, status: async (id) => (asked.push(id), 'pending'), banner: (b) => banners.push(b.text), reloadBalance: () => {}, toast: () => {} });
  w.start({ sessionId: 'a', label: '500 tokens', name: 'Wren' }, 60_000);
  for (now = 60_000; now < DEADLINE_MS; now += 60_000) {
    timers.fire(60_000);
    await settle();
  }
  expect(banners).toEqual(['Waiting for your payment for 500 tokens... (finish it in your browser)']);
  timers.fire(60_000);
  await settle();
  expect(banners.at(-1)).toBe("No payment seen for 500 tokens. If you paid, it arrives at Wren's next login.");
  expect(timers.timeouts).toEqual([]);
  expect(asked.length).toBe(DEADLINE_MS / 60_000 - 1);

  w.start({ sessionId: 'b', label: 'x', name: 'Wren' }, 60_000);
  w.start({ sessionId: 'c', label: 'y', name: 'Wren' }, 60_000);
  expect(timers.timeouts.length).toBe(1);
  timers.fire(60_000);
  await settle();
  expect(asked.at(-1)).toBe('c');
});

test('the mock mode asks every second', async () => {
  const t = setup({ 'POST /auth/store/buy': [200, { session_id: 'cs_9' }], 'GET /auth/store/status': [200, {}] });
  t.frame.merge({ info: { mock: 'full' } as any });
  await t.tokens.startCheckout(() => t.frame.api.olderCheckout('tp1', 1), '1,000 tokens', 'Wren');
  expect(t.timers.timeouts.map((x) => x.ms)).toEqual([1000]);
});

test.each([
  ['sign-out', (t: ReturnType<typeof setup>) => t.frame.signOut()],
  ['a session end', (t: ReturnType<typeof setup>) => t.frame.endSession()],
])('%s during a purchase watch: no more asks, and no toast or banner from an answer under way', async (_name, end) => {
  let answer: (v: [number, unknown]) => void = () => {};
  const t = setup({
    'POST /auth/v2/token-packs/buy': [200, { session_id: 'cs_2', checkout_url: 'https://pay.example/c/cs_2' }],
    'GET /auth/store/status': () => new Promise((r) => (answer = r)) as never,
  });
  (t.frame.host as any).signOut = async () => {};
  await t.tokens.startCheckout(() => t.frame.api.buyTokenPack(1, 1), '2,900 tokens', 'Wren');
  t.timers.fire(3000);
  expect(t.sent.filter((s) => s.startsWith('GET /auth/store/status'))).toHaveLength(1);
  await end(t);
  answer([200, { status: 'claimed' }]);
  await settle();
  await settle();
  t.timers.fire(3000);
  await settle();
  expect(t.sent.filter((s) => s.startsWith('GET /auth/store/status'))).toHaveLength(1);
  expect(t.frame.state.toast === null || !t.frame.state.toast.includes('delivered')).toBe(true);
  expect(t.frame.state.purchase).toBeNull();
  expect(t.timers.timeouts.filter((x) => x.ms === 3000)).toEqual([]);
});
