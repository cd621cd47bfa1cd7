// Screens as a person sees them, rendered into a scratch element against a stand-in command
// channel: the account kind, the two-factor backup codes, the launcher panel.
import { afterEach, beforeEach, expect, test } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { launcherHost } from '../../src/host/launcherHost';
import { Page } from '../../src/page';
import { FrameContext } from '../../src/frame/context';
import { Header } from '../../src/frame/Header';
import { SettingsScreen } from '../../src/features/settings/Settings';
import { APP_INFO, CLIENT_OK, FakeBridge, ManualTimers, serverOf, type Handler } from './fakeBridge';

let root: HTMLElement;

const NO_UPDATE = { current: '2.0.34', available: false, version: null, notes: null, date: null, error: null };

async function show(view: () => preact.JSX.Element, overrides: Record<string, Handler> = {}, server: Record<string, any> = {}) {
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    // A game account is recorded without an avatar.
    session_get: () => ({ signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null }),
    settings_get: () => ({}),
    api_request: serverOf({ 'GET /launcher/status': [200, { players: 3 }], ...server }),
    launcher_update_check: () => NO_UPDATE,
    client_state: () => CLIENT_OK,
    renders_want: () => null,
    ...overrides,
  });
  const page = new Page({ host: launcherHost(bridge), timers: new ManualTimers(), setHash: () => {}, getHash: () => '' });
  root = document.createElement('div');
  document.body.appendChild(root);
  await act(async () => {
    await page.boot();
    render(<FrameContext.Provider value={page.frame}>{view()}</FrameContext.Provider>, root);
  });
  await settle();
  return { page, bridge };
}

const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
const text = (sel: string) => root.querySelector(sel)?.textContent ?? null;
const byText = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement;

beforeEach(() => localStorage.clear());
afterEach(() => {
  render(null, root);
  root.remove();
});

test('a game account is one from the first frame, even when its characters do not load', async () => {
  await show(
    () => (
      <>
        <Header />
        <SettingsScreen />
      </>
    ),
    {},
    { 'GET /auth/profiles': [500, { error: 'Database is down.' }] },
  );
  expect(text('.account-kind')).toBe('Tarn-Wick account');
  expect(root.querySelector('.avatar-letter')?.textContent).toBe('W');
  expect(text('[aria-label="Account"] .muted')).toBe('(Tarn-Wick account)');
});

test('the backup codes show after "Turn on" even when the status reload fails', async () => {
  let statusCalls = 0;
  await show(() => <SettingsScreen />, {}, {
    'GET /auth/profiles': [200, { discord: { id: 7, username: 'Wren', avatar_url: null, type: 'tarnwick' }, tokens: 1, profiles: [] }],
    'GET /auth/v2/2fa/status': () => (++statusCalls === 1 ? [200, { enabled: false, backup_codes_left: 0, remembered_devices: 0 }] : [500, { error: 'Down.' }]),
    'POST /auth/v2/2fa/setup': [200, { secret: 'ABCDEFGH', otpauth_uri: 'otpauth://totp/x?secret=ABCDEFGH' }],
    'POST /auth/v2/2fa/confirm': [200, { backup_codes: ['aaaa-1111', 'bbbb-2222'] }],
  });
  await act(() => byText('Set up').click());
  await settle();
  const code = root.querySelector<HTMLInputElement>('input[placeholder="123456"]')!;
  await act(() => {
    code.value = '123456';
    code.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(() => byText('Turn on').click());
  await settle();
  await settle();
  expect(statusCalls).toBe(2);
  expect([...root.querySelectorAll('[aria-label="Backup codes"] li')].map((li) => li.textContent)).toEqual(['aaaa-1111', 'bbbb-2222']);
});

test('the launcher panel says when the check failed, and that a check runs', async () => {
  let answer: () => Promise<unknown> = () => Promise.reject('The update feed is not answering.');
  await show(() => <SettingsScreen />, { launcher_update_check: () => answer() });
  const updates = () => [...root.querySelectorAll('.row')].find((r) => r.querySelector('.row-label')?.textContent === 'Updates')!;
  expect(updates().querySelector('.green-text')).toBeNull();
  expect(updates().querySelector('.error')?.textContent).toBe('The update feed is not answering.');
  let finish: (v: unknown) => void = () => {};
  answer = () => new Promise((r) => (finish = r));
  await act(() => byText('Check now').click());
  await settle();
  expect(updates().textContent).toContain('Checking...');
  expect(byText('Check now').disabled).toBe(true);
  await act(async () => finish(NO_UPDATE));
  await settle();
  expect(updates().querySelector('.green-text')?.textContent).toBe('Up to date');
});
