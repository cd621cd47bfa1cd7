import { beforeEach, describe, expect, test } from 'vitest';
import { launcherHost } from '../../src/host/launcherHost';
import { AccountActions } from '../../src/features/account/actions';
import { PlayActions } from '../../src/features/play/actions';
import type { ClientState } from '../../src/host/commands';
import type { PageHost } from '../../src/host/pageHost';
import { Page } from '../../src/page';
import { MOCK_DOWNLOAD, type MockKit } from '../../src/host/mockHost';
import { initialState, type PageState } from '../../src/state/store';
import { FEATURE_START } from '../../src/features/index';
import { BUILTIN_NAV } from '../../src/util/routes';
import { BUILTIN_STRINGS, lookupText } from '../../src/util/texts';
import { memoryLabel, playButton, progressBar, showUpdateNow, statusLine } from '../../src/features/play/model';
import { groupedSecret, sentence } from '../../src/features/settings/twoFactorModel';
import { APP_INFO, CLIENT_OK, FakeBridge, ManualTimers, serverOf, settle, type Handler } from './fakeBridge';

const text = (key: string, values?: Record<string, string | number | null | undefined>) => lookupText(BUILTIN_STRINGS, key, values);

const client = (c: Partial<ClientState>): ClientState => ({ ...CLIENT_OK, ...c });
function state(change: Partial<PageState>): PageState {
  return { ...initialState('/home', { nav: BUILTIN_NAV, strings: BUILTIN_STRINGS }, FEATURE_START), server: { state: 'online', players: 3, rebootSeconds: -1 }, ...change };
}
const progress = (phase: string, done = 0, total = 0) => ({ task: 'client', phase, file: null, done, total, message: 'msg ' + phase });

describe('the status line', () => {
  test.each<[string, Partial<PageState>, string, string]>([
    ['before the client state', {}, 'Checking the client...', 'muted'],
    ['a progress event wins over the status', { progress: progress('download'), status: 'Starting...', busy: 'play' }, 'msg download', 'yellow'],
    ['the status text', { status: 'Started.', client: CLIENT_OK }, 'Started.', 'yellow'],
    ['cannot play, with a message', { client: client({ canPlay: false, message: 'No Java runtime found.' }) }, 'No Java runtime found.', 'red'],
    ['cannot play, no message: the normal line', { client: client({ canPlay: false, message: null }) }, 'Client up to date · v1.4.2', 'green'],
    ['offline with a version', { client: client({ offline: true, upToDate: false, remote: null }) }, 'Offline - playing installed version v1.4.2', 'orange'],
    ['offline without one', { client: client({ offline: true, upToDate: false, installed: null }) }, 'Offline - playing installed version', 'orange'],
    ['up to date', { client: CLIENT_OK }, 'Client up to date · v1.4.2', 'green'],
    ['an update waits', { client: client({ upToDate: false, installed: '1.4.1' }) }, 'Update v1.4.2 installs when you press Play', 'yellow'],
    ['nothing installed', { client: client({ upToDate: false, installed: null }) }, 'Play installs the client (v1.4.2)', 'yellow'],
    [
      'a restarting world overrides even a red message',
      { client: client({ canPlay: false, message: 'No Java runtime found.' }), server: { state: 'restarting', players: 0, rebootSeconds: 40 } },
      'Restarting for an update in 40s',
      'orange',
    ],
    ['restarting without a count', { client: CLIENT_OK, server: { state: 'restarting', players: 0, rebootSeconds: 0 } }, 'Restarting for an update...', 'orange'],
    ['a down world', { client: CLIENT_OK, server: { state: 'down', players: 0, rebootSeconds: -1 } }, 'Server updating, back shortly', 'orange'],
    [
      'while busy the world does not override',
      { busy: 'update', status: 'Checking for updates...', server: { state: 'down', players: 0, rebootSeconds: -1 } },
      'Checking for updates...',
      'yellow',
    ],
  ])('%s', (_, change, line, tone) => {
    expect(statusLine(state(change), text)).toEqual({ text: line, tone });
  });
});

describe('the Play button', () => {
  test.each<[string, Partial<PageState>, boolean, string, boolean]>([
    ['idle', { client: CLIENT_OK }, true, 'Play Now', false],
    ['cannot play inside the launcher', { client: client({ canPlay: false }) }, true, 'Play Now', true],
    ['cannot play matters only inside the launcher', { client: client({ canPlay: false }) }, false, 'Play Now', false],
    ['a running client does not disable it', { client: client({ running: true }) }, true, 'Play Now', false],
    ['updating', { busy: 'update' }, true, 'Updating', true],
    ['starting, even with the world down', { busy: 'play', server: { state: 'down', players: 0, rebootSeconds: -1 } }, true, 'Starting', true],
    ['world down', { server: { state: 'down', players: 0, rebootSeconds: -1 } }, true, 'Server offline', true],
    ['world restarting', { server: { state: 'restarting', players: 0, rebootSeconds: 9 } }, true, 'Updating', true],
  ])('%s', (_, change, inLauncher, label, disabled) => {
    expect(playButton(state(change), inLauncher, text)).toEqual({ label, disabled });
  });
});

test('the progress bar: MB labels with a total, none for the sign-in and start phases', () => {
  expect(progressBar(state({ progress: progress('download', 1_500_000, 30_000_000) }))).toEqual({ done: 1_500_000, total: 30_000_000, label: '1.5 MB / 30.0 MB' });
  expect(progressBar(state({ progress: progress('verify') }))).toEqual({ done: 0, total: 0, label: undefined });
  expect([progressBar(state({ progress: progress('token') })), progressBar(state({ progress: progress('launch') })), progressBar(state({}))]).toEqual([null, null, null]);
});

test('"Update now" only inside the launcher, idle, known, behind, online and installed', () => {
  const behind = client({ upToDate: false, installed: '1.4.1' });
  expect(showUpdateNow(state({ client: behind }), true)).toBe(true);
  for (const [s, inLauncher] of [
    [state({ client: behind }), false],
    [state({ client: behind, busy: 'play' }), true],
    [state({}), true],
    [state({ client: CLIENT_OK }), true],
    [state({ client: { ...behind, offline: true } }), true],
    [state({ client: { ...behind, installed: null } }), true],
  ] as const)
    expect(showUpdateNow(s, inLauncher)).toBe(false);
});

test('labels and texts of the settings screen', () => {
  expect([512, 768, 1024, 1536, 2048, 3072, 4096].map(memoryLabel)).toEqual(['512 MB', '768 MB', '1 GB', '1.5 GB', '2 GB', '3 GB', '4 GB']);
  expect(groupedSecret('NM5J6DBB2TSXVCGA6GZ')).toBe('NM5J 6DBB 2TSX VCGA 6GZ');
  expect([sentence('enter a code'), sentence('That code is not right.'), sentence(' why? ')]).toEqual(['Enter a code.', 'That code is not right.', 'Why?']);
});

function setup(overrides: Record<string, Handler> = {}, opts: { mock?: MockKit } = {}) {
  const bridge = new FakeBridge({
    app_info: () => APP_INFO,
    session_get: () => ({ signedIn: true, username: 'Session Wren', avatarUrl: '', lastProfile: null }),
    settings_get: () => ({}),
    api_request: serverOf({
      'GET /launcher/status': [200, { players: 3 }],
      'GET /auth/profiles': [200, { discord: { id: 7, username: 'Wren', avatar_url: null, type: 'tarnwick' }, tokens: 1, profiles: [] }],
    }),
    launcher_update_check: () => ({ current: '2.0.34', available: false, version: null, notes: null, date: null, error: null }),
    client_state: () => CLIENT_OK,
    client_update: () => CLIENT_OK,
    settings_set: () => null,
    play: () => null,
    renders_want: () => null,
    ...overrides,
  });
  const timers = new ManualTimers();
  const page = new Page({
    host: launcherHost(bridge),
    timers,
    setHash: () => undefined,
    getHash: () => '',
    search: opts.mock ? '?mock' : '',
    loadMock: opts.mock ? async () => opts.mock! : undefined,
  });
  return { bridge, page, timers };
}

beforeEach(() => localStorage.clear());

describe('Play', () => {
  test('sends the account name and its trust token, says "Started." and minimises when asked', async () => {
    localStorage.setItem('tarnwick.deviceTrust', JSON.stringify({ owner: '7', token: 'dt-7' }));
    const { bridge, page } = setup({ settings_get: () => ({ closeOnPlay: true }) });
    await page.boot();
    await page.frame.use(AccountActions).loadAccount(false);
    bridge.calls = [];
    await page.frame.use(PlayActions).playWith('634', false);
    expect(bridge.names().slice(0, 2)).toEqual(['settings_set', 'play']);
    expect(bridge.calls[0].args.settings).toMatchObject({ look: '634', graphics: 'classic', closeOnPlay: true });
    expect(bridge.calls[1].args).toEqual({ req: { displayName: 'Wren', passwordLogin: false, deviceTrust: 'dt-7' } });
    expect(page.state.status).toBe('Started.');
    expect(bridge.windowCalls).toEqual(['minimize']);
    expect([page.state.busy, page.state.progress]).toEqual([null, null]);
    await settle();
    expect(bridge.names()).toContain('client_state');
  });

  test('without an account: the session name, no foreign token; a failure is the status line', async () => {
    localStorage.setItem('tarnwick.deviceTrust', JSON.stringify({ owner: '8', token: 'dt-8' }));
    const { bridge, page } = setup({ play: () => Promise.reject('Close the game first: the update replaces the client it is running on.') });
    await page.boot();
    page.frame.store.merge({ account: { id: 7, username: '', avatar_url: null, type: 'discord' } });
    await page.frame.use(PlayActions).play();
    expect(bridge.calls.find((c) => c.name === 'play')!.args.req).toEqual({ displayName: 'Session Wren', passwordLogin: false });
    expect(page.state.status).toBe('Close the game first: the update replaces the client it is running on.');
    expect(bridge.windowCalls).toEqual([]);
  });

  test('a saved failure still plays; busy guards a second press and the update', async () => {
    let release: () => void = () => undefined;
    const { bridge, page } = setup({
      settings_set: () => Promise.reject('Permission denied'),
      play: () => new Promise<null>((r) => (release = () => r(null))),
    });
    await page.boot();
    const first = page.frame.use(PlayActions).playWith('vale', true);
    await settle();
    expect(page.state.settings.graphics).toBe('hd');
    expect(page.state.busy).toBe('play');
    await page.frame.use(PlayActions).play();
    await page.frame.use(PlayActions).updateClient();
    expect(bridge.names().filter((n) => n === 'play' || n === 'client_update')).toEqual(['play']);
    release();
    await first;
    expect(page.state.status).toBe('Started.');
  });

  test('mock mode simulates the download: eleven steps to 30 MB, then "Started (mock)."', async () => {
    const mock: MockKit = {
      server: { http: async () => ({ status: 404, body: '' }), accountAuth: async () => ({}) },
      session: { signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null },
      client: { state: () => CLIENT_OK, installed: () => CLIENT_OK },
    };
    const { bridge, page, timers } = setup({}, { mock });
    await page.boot();
    const seen: number[] = [];
    const merge = page.frame.store.merge.bind(page.frame.store);
    page.frame.store.merge = (change) => {
      if (change.progress) seen.push(change.progress.done);
      merge(change);
    };
    const playing = page.frame.use(PlayActions).play();
    for (let i = 0; i < MOCK_DOWNLOAD.steps; i++) {
      await settle();
      timers.fire(MOCK_DOWNLOAD.everyMs);
    }
    await playing;
    expect(seen).toHaveLength(11);
    expect([seen[0], seen[5], seen[10]]).toEqual([0, 15_000_000, 30_000_000]);
    expect(page.state.status).toBe('Started (mock).');
    expect(bridge.names()).not.toContain('play');
  });
});

describe('client update', () => {
  test('refused while the client runs; a failure says so and refreshes', async () => {
    const { bridge, page } = setup({ client_update: () => Promise.reject('Download failed.') });
    page.frame.store.merge({ client: client({ running: true }) });
    await page.frame.use(PlayActions).updateClient();
    expect(page.state.status).toBe('Close the game client first, then press Update.');
    expect(bridge.names()).toEqual([]);
    page.frame.store.merge({ client: CLIENT_OK });
    await page.frame.use(PlayActions).updateClient();
    expect(page.state.status).toBe('Update failed: Download failed.');
    expect(bridge.names()).toEqual(['client_update', 'client_state']);
  });

  test('the answer replaces the client state; the status says up to date or the message', async () => {
    const behind = client({ upToDate: false, message: 'Couldn’t reach the update server. timeout', offline: true });
    let answer: ClientState = CLIENT_OK;
    const { page } = setup({ client_update: () => answer });
    await page.frame.use(PlayActions).updateClient();
    expect(page.state.status).toBe('Client up to date');
    answer = behind;
    await page.frame.use(PlayActions).updateClient();
    expect([page.state.client, page.state.status]).toEqual([behind, behind.message]);
  });
});

test('a channel change saves the whole record and refreshes the client state; others do not', async () => {
  const { bridge, page } = setup();
  await page.frame.use(PlayActions).saveSettings({ memoryMb: 3072 });
  await page.frame.use(PlayActions).saveSettings({ channel: 'beta' });
  await settle();
  expect(bridge.names()).toEqual(['settings_set', 'settings_set', 'client_state']);
  expect(bridge.calls[1].args.settings).toEqual({ graphics: 'hd', memoryMb: 3072, channel: 'beta', closeOnPlay: false, look: 'vale' });
});

test('browser mode: Play opens the web client with the look in a reserved tab', () => {
  const opened: (string | null)[] = [];
  const host = { kind: 'browser', managesClient: false, reserveTab: () => (url: string | null) => void opened.push(url) } as unknown as PageHost;
  const page = new Page({ host, timers: new ManualTimers(), setHash: () => undefined, getHash: () => '' });
  expect(page.frame.host.managesClient).toBe(false);
  page.frame.store.merge({ info: { ...APP_INFO }, settings: { ...page.state.settings, look: '634' } });
  page.frame.use(PlayActions).openWebClient();
  expect(opened).toEqual(['https://play.example/?look=634&from=launcher']);
  expect(page.state.status).toBe('The game opened in a new tab.');
});
