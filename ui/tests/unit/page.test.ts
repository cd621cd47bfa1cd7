import { beforeEach, describe, expect, test } from 'vitest';
import { launcherHost } from '../../src/host/launcherHost';
import { AccountActions } from '../../src/features/account/actions';
import { LauncherActions } from '../../src/features/launcher/actions';
import { SignInActions } from '../../src/features/sign-in/actions';
import { Page } from '../../src/page';
import { K_UI, SESSION_ENDED } from '../../src/frame/controller';
import { mockOfQuery } from '../../src/host/mockHost';
import { computerLabel, deviceTrustForPlay } from '../../src/util/device';
import type { Visibility } from '../../src/util/timers';
import { APP_INFO, CLIENT_OK, FakeBridge, ManualTimers, serverOf, settle, type Handler } from './fakeBridge';

const SIGNED_IN = { signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: 'wren_iron' };
const PROFILES = {
  discord: { id: 7, username: 'Wren', avatar_url: null, type: 'tarnwick' },
  tokens: 50,
  paid_tokens: 20,
  profiles: [
    { account_id: 1, login_username: 'wren', display_name: 'Wren' },
    { account_id: 2, login_username: 'wren_iron', display_name: 'Iron Wren' },
  ],
};

function setup(overrides: Record<string, Handler> = {}, server: Record<string, any> = {}, visibility?: Visibility) {
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    session_get: () => SIGNED_IN,
    settings_get: () => ({ look: '634', memoryMb: 4096 }),
    api_request: serverOf({
      'GET /launcher/status': [200, { players: 3 }],
      'GET /auth/profiles': [200, PROFILES],
      'GET /launcher/v2/store': [200, { products: [{ id: 'p', title: 'P', try_on: { obj: 5, use_anim: 2, render: '' } }] }],
      'GET /launcher/v2/home': [200, { news: [] }],
      'GET /launcher/v2/ui': [404, ''],
      'GET /auth/v2/creator-code': [200, { eligible: false }],
      ...server,
    }),
    launcher_update_check: () => ({ current: '2.0.34', available: false, version: null, notes: null, date: null, error: null }),
    client_state: () => CLIENT_OK,
    client_update: () => CLIENT_OK,
    renders_want: () => null,
    sign_out: () => null,
    session_last_profile: () => null,
    settings_set: () => null,
    launcher_update_install: () => new Promise(() => {}),
    ...overrides,
  });
  const timers = new ManualTimers();
  let hash = '';
  const page = new Page({
    host: launcherHost(bridge),
    timers,
    visibility,
    setHash: (r) => (hash = '#' + r),
    getHash: () => hash,
  });
  return { bridge, timers, page, hash: () => hash };
}

beforeEach(() => localStorage.clear());

describe('boot', () => {
  test('runs in order and loads the account of a signed-in session', async () => {
    const { bridge, page, timers } = setup();
    await page.boot();
    await settle();
    const names = bridge.names();
    expect(names.slice(0, 3)).toEqual(['app_info', 'session_get', 'settings_get']);
    expect(names.indexOf('launcher_update_check')).toBeLessThan(names.indexOf('client_state'));
    expect(names).not.toContain('client_update');
    const s = page.state;
    expect(s.booted).toBe(true);
    expect(s.settings).toEqual({ graphics: 'hd', memoryMb: 4096, channel: 'stable', closeOnPlay: false, look: '634' });
    expect(s.profile).toBe('wren_iron');
    expect([s.tokens, s.paidTokens]).toEqual([50, 20]);
    expect(s.server).toEqual({ state: 'online', players: 3, rebootSeconds: -1 });
    expect(bridge.calls.find((c) => c.name === 'renders_want')?.args).toEqual({
      items: [{ objId: 5, anim: 2, recipe: '' }],
      publish: false,
    });
    // The client state and the launcher update check run on intervals; home and navigation on the
    // screen's clock, a timeout at a time.
    expect(timers.intervals.map((i) => i.ms)).toEqual([300_000, 300_000]);
    expect(timers.timeouts.filter((t) => t.ms === 60_000)).toHaveLength(2);
  });

  test('while the window is hidden home and navigation wait to be shown; the client state check goes on', async () => {
    let hidden = false;
    const watchers = new Set<() => void>();
    const visibility: Visibility = {
      get hidden() {
        return hidden;
      },
      watch: (fn) => (watchers.add(fn), () => void watchers.delete(fn)),
    };
    const { bridge, page, timers } = setup({}, {}, visibility);
    await page.boot();
    await settle();
    const asked = (path: string) => bridge.calls.filter((c) => c.name === 'api_request' && c.args.path === path).length;
    const states = () => bridge.names().filter((n) => n === 'client_state').length;
    const [home, ui, client] = [asked('/launcher/v2/home'), asked('/launcher/v2/ui'), states()];
    hidden = true;
    timers.fire(60_000);
    for (const i of timers.intervals) if (i.ms === 300_000) i.fn();
    await settle();
    expect([asked('/launcher/v2/home'), asked('/launcher/v2/ui'), states()]).toEqual([home, ui, client + 1]);
    hidden = false;
    for (const fn of [...watchers]) fn();
    await settle();
    expect([asked('/launcher/v2/home'), asked('/launcher/v2/ui')]).toEqual([home + 1, ui + 1]);
  });

  test('an outdated idle client is updated at boot; a running one is not', async () => {
    const outdated = { ...CLIENT_OK, upToDate: false, installed: '1.4.1' };
    const a = setup({ client_state: () => outdated });
    await a.page.boot();
    expect(a.bridge.names()).toContain('client_update');

    const b = setup({ client_state: () => ({ ...outdated, running: true }) });
    await b.page.boot();
    expect(b.bridge.names()).not.toContain('client_update');
  });

  test('a launcher update found at boot installs at once, unless the client runs', async () => {
    const found = () => ({ current: '2.0.34', available: true, version: '2.0.35', notes: null, date: null, error: null });
    const a = setup({ launcher_update_check: found });
    await a.page.boot();
    expect(a.bridge.names()).toContain('launcher_update_install');
    expect(a.page.state.launcherUpdating?.message).toBe('Downloading the new launcher');
    expect(a.bridge.names()).not.toContain('client_update');

    const b = setup({ launcher_update_check: found });
    b.page.frame.store.merge({ client: { ...CLIENT_OK, running: true } });
    await b.page.frame.use(LauncherActions).checkLauncherUpdate(true);
    expect(b.page.state.launcherUpdate?.version).toBe('2.0.35');
    expect(b.bridge.names()).not.toContain('launcher_update_install');
  });

  test('the launcher update found at boot waits for the client state: a running client keeps it', async () => {
    const found = () => ({ current: '2.0.34', available: true, version: '2.0.35', notes: null, date: null, error: null });
    const { bridge, page } = setup({ launcher_update_check: found, client_state: () => ({ ...CLIENT_OK, running: true }) });
    await page.boot();
    await settle();
    expect(bridge.names()).not.toContain('launcher_update_install');
    expect(page.state.launcherUpdating).toBeNull();
  });

  test('a failed launcher install removes the overlay and says why', async () => {
    const { page } = setup({ launcher_update_install: () => Promise.reject('The signature does not match.') });
    await page.frame.use(LauncherActions).installLauncherUpdate();
    expect(page.state.launcherUpdating).toBeNull();
    expect(page.state.toast).toBe('Launcher update failed: The signature does not match.');
  });

  test('progress events: launcher ones drive the overlay, client ones end on done or error', async () => {
    const { bridge, page } = setup();
    await page.boot();
    const ev = (task: string, phase: string) => ({ task, phase, file: null, done: 1, total: 2, message: phase });
    bridge.emit('progress', ev('client', 'download'));
    expect(page.state.progress?.phase).toBe('download');
    bridge.emit('progress', ev('launcher', 'install'));
    expect(page.state.launcherUpdating?.phase).toBe('install');
    bridge.emit('progress', ev('client', 'error'));
    expect(page.state.progress).toBeNull();
  });

  test('a failing step leaves the page as far as it got', async () => {
    const { bridge, page } = setup({ settings_get: () => Promise.reject('broken') });
    await page.boot();
    expect(page.state.booted).toBe(false);
    expect(bridge.names()).toEqual(['app_info', 'session_get', 'settings_get']);
  });
});

describe('session end', () => {
  test.each(['GET /auth/profiles', 'GET /launcher/v2/store'])('a 401 from %s signs the page out with a toast', async (route) => {
    const { bridge, page } = setup({}, { [route]: [401, { error: 'Session expired.' }] });
    await page.boot();
    await settle();
    expect(page.state.session.signedIn).toBe(false);
    expect(page.state.account).toBeNull();
    expect(page.state.toast).toBe(SESSION_ENDED);
    expect(bridge.names()).not.toContain('sign_out');
  });

  test('a signed-out start on a server without the current store ends no session', async () => {
    const { page } = setup({ session_get: () => ({ signedIn: false, username: null, avatarUrl: null, lastProfile: null }) }, {
      'GET /launcher/v2/store': [404, '<html>'],
    });
    await page.boot();
    await settle();
    expect(page.state.storeError).toBe('Sign in to see the store.');
    expect(page.state.toast).toBeNull();
  });

  test('other failures of the account load keep the session', async () => {
    const { page } = setup({}, { 'GET /auth/profiles': [500, { error: 'Database is down.' }] });
    await page.boot();
    await settle();
    expect(page.state.session.signedIn).toBe(true);
    expect(page.state.toast).toBeNull();
  });

  test('without tokens in the profiles, the wallet gives the balance', async () => {
    const { tokens: _t, paid_tokens: _p, ...noTokens } = PROFILES;
    const { page } = setup({}, { 'GET /auth/profiles': [200, noTokens], 'GET /auth/v2/wallet': [200, { tokens: 9 }] });
    await page.boot();
    await settle();
    expect([page.state.tokens, page.state.paidTokens]).toEqual([9, null]);
  });
});

test('sign-out forgets the account and goes home', async () => {
  const { bridge, page, hash } = setup();
  await page.boot();
  await settle();
  page.frame.navigate('/store');
  await page.frame.signOut();
  expect(bridge.names()).toContain('sign_out');
  const s = page.state;
  expect([s.session.signedIn, s.account, s.profiles, s.profile, s.store, s.tokens, s.route]).toEqual([
    false, null, [], null, null, null, '/home',
  ]);
  expect(hash()).toBe('#/home');
});

describe('world status', () => {
  test('polls every 30 s while online, every 5 s otherwise', async () => {
    let answer: [number, unknown] = [200, { players: 1 }];
    const { page, timers } = setup({}, { 'GET /launcher/status': () => answer });
    await page.frame.pollStatus();
    expect(timers.timeouts.map((t) => t.ms)).toEqual([30_000]);
    answer = [200, { players: 1, reboot_seconds: 40 }];
    timers.fire(30_000);
    await settle();
    expect(page.state.server).toEqual({ state: 'restarting', players: 1, rebootSeconds: 40 });
    expect(timers.timeouts.map((t) => t.ms)).toEqual([5_000]);
    answer = [502, '<html>'];
    timers.fire(5_000);
    await settle();
    expect(page.state.server).toEqual({ state: 'down', players: 0, rebootSeconds: -1 });
  });
});

describe('navigation config', () => {
  const nav = [{ id: 'x', label: 'X', target: { type: 'screen', value: 'vote' }, icon: { type: 'builtin', value: 'i' } }];

  test('a server table is used and cached; a missing one removes the cache', async () => {
    let answer: [number, unknown] = [200, { nav, strings: { 'play.button': 'Go' } }];
    const { page } = setup({}, { 'GET /launcher/v2/ui': () => answer });
    await page.frame.loadUi();
    expect(page.state.ui.nav).toEqual(nav);
    expect(page.frame.text('play.button')).toBe('Go');
    expect(page.frame.text('store.empty')).toBe('Nothing here');
    expect(JSON.parse(localStorage.getItem(K_UI)!).nav).toEqual(nav);

    const next = setup();
    expect(next.page.state.ui.nav).toEqual(nav);

    answer = [404, '<html>'];
    await page.frame.loadUi();
    expect(page.state.ui.nav.map((t) => t.id)[0]).toBe('home');
    expect(localStorage.getItem(K_UI)).toBeNull();
  });

  test('an empty server tab list keeps the built-in tabs; a broken cache is ignored', async () => {
    localStorage.setItem(K_UI, '{"nav":[],"strings":{}}');
    const { page } = setup({}, { 'GET /launcher/v2/ui': [200, { nav: [], strings: {} }] });
    expect(page.state.ui.nav).toHaveLength(8);
    await page.frame.loadUi();
    expect(page.state.ui.nav).toHaveLength(8);
  });

  test('a url target opens https only; link texts follow goLink', async () => {
    const { bridge, page, hash } = setup({ open_url: () => null });
    page.frame.goTarget({ type: 'url', value: 'http://plain.example' });
    page.frame.goTarget({ type: 'url', value: 'https://safe.example' });
    page.frame.goLink('launcher://store/product/whip');
    expect(bridge.calls.filter((c) => c.name === 'open_url').map((c) => c.args.url)).toEqual(['https://safe.example']);
    expect(page.state.route).toBe('/store/item/whip');
    expect(hash()).toBe('#/store/item/whip');
  });
});

describe('toasts and dialogs', () => {
  test('a new toast restarts the 4 s timer', () => {
    const { page, timers } = setup();
    page.frame.showToast('one');
    page.frame.showToast('two');
    expect(timers.timeouts).toHaveLength(1);
    timers.fire(4_000);
    expect(page.state.toast).toBeNull();
  });

  test('confirm closes first, then runs the action with the text and the pick; cancel runs onCancel', () => {
    const { page } = setup();
    const seen: unknown[] = [];
    page.frame.openDialog({
      title: 't',
      body: 'b',
      onConfirm: (text, picked) => seen.push(['confirm', text, picked, page.state.dialog]),
      onCancel: () => seen.push(['cancel', page.state.dialog]),
    });
    page.frame.confirmDialog('abc', '2');
    page.frame.openDialog({ title: 't', body: 'b', onCancel: () => seen.push(['cancel', page.state.dialog]) });
    page.frame.cancelDialog();
    page.frame.openDialog({ title: 't', body: 'b', onCancel: () => seen.push('should not run') });
    page.frame.closeDialog();
    expect(seen).toEqual([
      ['confirm', 'abc', '2', null],
      ['cancel', null],
    ]);
  });
});

test('a dialog opened while another is shown waits its turn', () => {
  const { page } = setup();
  page.frame.openDialog({ title: 'first', body: '' });
  page.frame.openDialog({ title: 'second', body: '' });
  expect(page.state.dialog?.title).toBe('first');
  page.frame.cancelDialog();
  expect(page.state.dialog?.title).toBe('second');
  page.frame.closeDialog();
  expect(page.state.dialog).toBeNull();
});

describe('creator code', () => {
  test('asked once per account; a failed claim asks again with the reason on top', async () => {
    const claims: string[] = [];
    const { page } = setup({}, {
      'GET /auth/v2/creator-code': [200, { eligible: true }],
      'POST /auth/v2/creator-code': (body: any) => {
        claims.push(body.code);
        return body.code === 'GOOD' ? [200, {}] : [400, { error: body.code === 'dot' ? 'No such code.' : 'there is no such code' }];
      },
    });
    page.frame.store.merge({ account: { id: 7, username: 'Wren', avatar_url: null, type: 'tarnwick' } });
    await page.frame.use(AccountActions).askCreatorCode();
    expect(page.state.dialog?.title).toBe('Got a creator code?');
    expect(page.state.dialog?.input).toEqual({ placeholder: 'Creator code', value: '', maxLength: 24 });
    expect(localStorage.getItem('tarnwick.creatorAsked.7')).toBe('1');
    page.frame.confirmDialog('  nope ', null);
    await settle();
    await settle();
    expect(claims).toEqual(['nope']);
    expect(page.state.dialog?.body.startsWith('There is no such code.\n\nDid a streamer')).toBe(true);
    page.frame.confirmDialog('dot', null);
    await settle();
    await settle();
    expect(page.state.dialog?.body.startsWith('No such code.\n\nDid a streamer')).toBe(true);
    page.frame.confirmDialog('GOOD', null);
    await settle();
    expect(page.state.toast).toBe('Creator code added.');
    page.frame.store.merge({ dialog: null });
    await page.frame.use(AccountActions).askCreatorCode();
    expect(page.state.dialog).toBeNull();
  });
});

describe('account sign-in completion', () => {
  test('keeps the trust token, stores the session, and asks to secure a password-only account', async () => {
    const { page } = setup({ session_get: () => ({ ...SIGNED_IN, username: 'Player' }) });
    await page.frame.use(SignInActions).completeAccountSignIn({ account: { id: 7, username: 'Wren' }, device_trust: 'dt-1', twofa_enabled: false });
    expect(JSON.parse(localStorage.getItem('tarnwick.deviceTrust')!)).toEqual({ owner: '7', token: 'dt-1' });
    expect(page.state.session).toMatchObject({ signedIn: true, username: 'Wren' });
    expect(page.state.account?.id).toBe(7);
    expect(page.state.dialog?.title).toBe('Secure your account');
    page.frame.confirmDialog('', null);
    expect(page.state.route).toBe('/settings');
  });

  test('no dialog with two-factor on; nothing at all without an account', async () => {
    const { page } = setup();
    await page.frame.use(SignInActions).completeAccountSignIn({ twofa_required: true });
    expect(page.state.session.signedIn).toBe(false);
    await page.frame.use(SignInActions).completeAccountSignIn({ account: { id: 7, username: 'Wren' }, twofa_enabled: true });
    expect(page.state.session.signedIn).toBe(true);
    expect(page.state.dialog).toBeNull();
  });

  test('Discord sign-in shows the opened address and stops listening when the command ends', async () => {
    let finish: (v: unknown) => void = () => {};
    const { bridge, page } = setup({ discord_sign_in: () => new Promise((r) => (finish = r)) });
    const done = page.frame.use(SignInActions).discordSignIn();
    await settle();
    expect(page.state.busy).toBe('signin');
    bridge.emit('signin-opened', 'https://discord.example/oauth2/authorize?x=1');
    expect(page.state.signInUrl).toBe('https://discord.example/oauth2/authorize?x=1');
    expect(bridge.listenerCount('signin-opened')).toBe(1);
    await page.frame.use(SignInActions).discordSignIn();
    finish({ id: '1', username: 'Wren', avatar_url: null });
    await done;
    expect(bridge.listenerCount('signin-opened')).toBe(0);
    expect(bridge.names().filter((n) => n === 'discord_sign_in')).toHaveLength(1);
    expect([page.state.busy, page.state.session.signedIn]).toEqual([null, true]);
  });

  test('a Discord failure is kept as the sign-in error', async () => {
    const { bridge, page } = setup({ discord_sign_in: () => Promise.reject('Sign-in was cancelled.') });
    await page.frame.use(SignInActions).discordSignIn();
    expect(page.state.signInError).toBe('Sign-in was cancelled.');
    expect(page.state.busy).toBeNull();
    expect(bridge.listenerCount('signin-opened')).toBe(0);
  });
});

test.each([
  ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Safari/537.36 Edg/120', false, 'Windows, Edge'],
  ['Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0', false, 'Linux, Firefox'],
  ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Mobile Safari/604.1', false, 'iOS, Safari'],
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)', true, 'Mac, desktop launcher'],
  ['Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36', false, 'Android, Chrome'],
  ['Something else', false, 'Unknown system, browser'],
])('computer label of %s', (ua, launcher, label) => expect(computerLabel(ua, launcher)).toBe(label));

test.each([
  ['?mock', 'full'],
  ['?mock=1', 'full'],
  ['?mock=true', 'full'],
  ['?mock=auth', 'auth'],
  ['?mock=0', 'off'],
  ['?other', null],
])('mock value of %s is %s', (q, mode) => expect(mockOfQuery(q)).toBe(mode));

test('the trust token goes to Play only for its owner, or while no account is known', () => {
  expect(deviceTrustForPlay(7)).toBeUndefined();
  localStorage.setItem('tarnwick.deviceTrust', JSON.stringify({ owner: '7', token: 'dt' }));
  expect([deviceTrustForPlay(7), deviceTrustForPlay('7'), deviceTrustForPlay(null), deviceTrustForPlay(8)]).toEqual(['dt', 'dt', 'dt', undefined]);
  localStorage.setItem('tarnwick.deviceTrust', '{not json');
  expect(deviceTrustForPlay(null)).toBeUndefined();
});
