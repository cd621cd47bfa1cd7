// The page's controller: boot, timers, navigation, account loading, sign-out, dialogs, toasts and
// the long actions of the frame. Screens call its actions; every change lands in the PageStore.
import type { PageHost } from '../host/pageHost';
import { DEFAULT_SETTINGS } from '../host/pageHost';
import type { ClientState, PlayRequest, Settings } from '../host/commands';
import { endsSession, ServerApi, type MockMode, type SampleServer } from '../api/serverApi';
import { convertStore } from '../api/storeModel';
import { errorText, upperFirst } from '../util/format';
import { linkAction, routeOfHash, targetRoute, BUILTIN_NAV, type Target } from '../util/routes';
import { BUILTIN_STRINGS, lookupText } from '../util/texts';
import { storage } from '../util/storage';
import { PageStore, SIGNED_OUT, initialState, type Dialog, type PageState, type UiConfig } from './store';

export const K_UI = 'tarnwick.ui';
export const K_DEVICE_TRUST = 'tarnwick.deviceTrust';
export const K_CREATOR = 'tarnwick.creatorAsked.';

export const SESSION_ENDED = 'Your session ended. Sign in again.';

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
}

export const realTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as number),
  setInterval: (fn, ms) => setInterval(fn, ms),
};

/** What mock mode brings: the sample server and the sample session. Loaded on demand. */
export interface MockKit {
  server: SampleServer & { accountAuth(kind: string, body: Record<string, unknown>): Promise<unknown> };
  session: PageState['session'];
  /** The installation as mock mode pretends it, when no core stands behind the page. */
  client: MockClient;
}

export interface MockClient {
  state(channel: string): ClientState;
  /** After a simulated download: the client is current. */
  installed(channel: string): ClientState;
}

/** The simulated download of mock mode's Play: eleven steps of a 30 MB client, 120 ms apart. */
export const MOCK_DOWNLOAD = { file: 'dudadod-client.jar', total: 30_000_000, steps: 11, everyMs: 120, message: 'Downloading the client' };

/** The mock value of the page address: "mock" alone, "1" or "true" is full; "auth" is account mock. */
export function mockOfQuery(search: string): MockMode | null {
  const query = new URLSearchParams(search);
  if (!query.has('mock')) return null;
  const v = query.get('mock') ?? '';
  if (v === '' || v === '1' || v === 'true') return 'full';
  if (v === 'auth') return 'auth';
  return 'off';
}

export function mockOfInfo(v: unknown): MockMode {
  if (v === true || v === 'full') return 'full';
  if (v === 'auth') return 'auth';
  return 'off';
}

/** The stored navigation when it is usable, else the built-in one. */
export function cachedUi(): UiConfig {
  try {
    const parsed = JSON.parse(storage.get(K_UI) ?? 'null');
    if (parsed && Array.isArray(parsed.nav) && parsed.nav.length > 0 && parsed.strings && typeof parsed.strings === 'object')
      return { nav: parsed.nav, strings: { ...BUILTIN_STRINGS, ...parsed.strings } };
  } catch {
    /* a broken copy counts as none */
  }
  return { nav: BUILTIN_NAV, strings: { ...BUILTIN_STRINGS } };
}

export interface DeviceTrust {
  owner: string;
  token: string;
}

export function readDeviceTrust(): DeviceTrust | null {
  try {
    const v = JSON.parse(storage.get(K_DEVICE_TRUST) ?? 'null');
    return v && typeof v.token === 'string' ? { owner: String(v.owner ?? ''), token: v.token } : null;
  } catch {
    return null;
  }
}

/** The stored trust token when it belongs to this account (the two-factor panel's rule). */
export function deviceTrustOf(accountId: string | number | null | undefined): string | null {
  const t = readDeviceTrust();
  return t && accountId !== null && accountId !== undefined && t.owner === String(accountId) ? t.token : null;
}

/**
 * The trust token Play may send: only this account's, or any while no account is known yet.
 * (Sign-in sends the stored token whoever owns it; the server judges it there.)
 */
export function deviceTrustForPlay(accountId: string | number | null | undefined): string | undefined {
  const t = readDeviceTrust();
  if (!t) return undefined;
  if (accountId === null || accountId === undefined || t.owner === String(accountId)) return t.token;
  return undefined;
}

/** The computer's name towards the server, from the browser engine's user agent. */
export function computerLabel(ua: string, inLauncher: boolean): string {
  let os = 'Unknown system';
  if (/Windows/.test(ua)) os = 'Windows';
  else if (/Mac OS X|Macintosh/.test(ua)) os = /iPhone|iPad/.test(ua) ? 'iOS' : 'Mac';
  else if (/Android/.test(ua)) os = 'Android';
  else if (/Linux/.test(ua)) os = 'Linux';
  if (inLauncher) return os + ', desktop launcher';
  const browser = /Edg\//.test(ua)
    ? 'Edge'
    : /Firefox\//.test(ua)
      ? 'Firefox'
      : /Chrome\//.test(ua)
        ? 'Chrome'
        : /Safari\//.test(ua)
          ? 'Safari'
          : 'browser';
  return os + ', ' + browser;
}

export interface PageOptions {
  host: PageHost;
  timers?: Timers;
  /** The page address's query text (for the mock value). */
  search?: string;
  hash?: string;
  loadMock?: () => Promise<MockKit>;
  /** Where navigation reads and writes the fragment; the browser's location by default. */
  setHash?: (route: string) => void;
  getHash?: () => string;
}

export class Page {
  readonly host: PageHost;
  readonly store: PageStore;
  api: ServerApi;
  mock: MockMode = 'off';
  mockKit: MockKit | null = null;
  private timers: Timers;
  private search: string;
  private loadMock: (() => Promise<MockKit>) | null;
  private setHash: (route: string) => void;
  private getHash: () => string;
  private toastTimer: unknown = null;
  private shopLoaded = false;
  private dialogQueue: Dialog[] = [];
  private bondsLoaded = false;

  constructor(opts: PageOptions) {
    this.host = opts.host;
    this.timers = opts.timers ?? realTimers;
    this.search = opts.search ?? '';
    this.loadMock = opts.loadMock ?? null;
    this.setHash = opts.setHash ?? ((route) => (window.location.hash = route));
    this.getHash = opts.getHash ?? (() => window.location.hash);
    this.store = new PageStore(initialState(routeOfHash(opts.hash ?? ''), cachedUi()));
    this.api = new ServerApi(this.host, 'off');
  }

  get state(): PageState {
    return this.store.state;
  }

  /**
   * Whether the page works the installation (Play, updates, memory, channel): inside the
   * launcher, or in mock mode, which stands in for the core.
   */
  get inLauncher(): boolean {
    return this.host.kind === 'launcher' || this.mockKit !== null;
  }

  /** Mock mode in an ordinary browser has no core: the sample installation answers instead. */
  private get mockClient(): MockClient | null {
    return this.mockKit && this.host.kind !== 'launcher' ? this.mockKit.client : null;
  }

  private merge(change: Partial<PageState>) {
    this.store.merge(change);
  }

  text(key: string, values?: Record<string, string | number | null | undefined>): string {
    return lookupText(this.state.ui.strings, key, values);
  }

  // ---- boot ----

  async boot(): Promise<void> {
    try {
      await this.bootSteps();
    } catch (e) {
      console.error('boot stopped', e);
    }
  }

  private async bootSteps(): Promise<void> {
    const info = { ...(await this.host.info()) };
    const fromQuery = mockOfQuery(this.search);
    this.mock = fromQuery ?? mockOfInfo(info.mock);
    info.mock = fromQuery ?? info.mock;
    if (this.mock !== 'off' && this.loadMock) this.mockKit = await this.loadMock();
    this.api = new ServerApi(this.host, this.mock, this.mockKit?.server ?? null, () => this.state.session.signedIn);

    const [session, settings] = await Promise.all([this.readSession(), this.host.settings()]);
    this.merge({
      info,
      session,
      settings: { ...DEFAULT_SETTINGS, ...settings },
      booted: true,
      signInError: this.host.takeSignInError?.() ?? null,
    });

    this.host.onProgress((e) => {
      if (e.task === 'launcher') this.merge({ launcherUpdating: e });
      else this.merge({ progress: e.phase === 'done' || e.phase === 'error' ? null : e });
    });
    this.host.onClientExit(() => {
      void this.refreshClient();
      if (this.state.session.signedIn) void this.loadAccount(false);
    });

    void this.pollStatus();
    void this.loadUi();

    if (session.signedIn) void this.loadAccount(true);
    else {
      void this.loadHome();
      void this.loadStore();
    }

    await this.checkLauncherUpdate(true);
    await this.refreshClient();

    const c = this.state.client;
    if (this.host.kind === 'launcher' && this.mock === 'off' && c && !c.upToDate && !c.offline && !c.running && !this.state.launcherUpdating)
      void this.updateClient();

    this.timers.setInterval(() => void this.loadHome(), 60_000);
    this.timers.setInterval(() => void this.loadUi(), 60_000);
    this.timers.setInterval(() => {
      if (!this.state.busy && !this.state.client?.running) void this.refreshClient();
    }, 300_000);
    if (this.host.kind === 'launcher') this.timers.setInterval(() => void this.checkLauncherUpdate(false), 300_000);
  }

  /** The session: the host's, or the sample one in mock mode. */
  readSession(): Promise<PageState['session']> {
    if (this.mockKit) {
      const signedOut = new URLSearchParams(this.search).has('signedout');
      return Promise.resolve(signedOut ? SIGNED_OUT : { ...this.mockKit.session });
    }
    return this.host.session();
  }

  // ---- world status and interface configuration ----

  async pollStatus(): Promise<void> {
    try {
      const s = await this.api.status();
      this.merge({ server: { state: s.rebootSeconds >= 0 ? 'restarting' : 'online', players: s.players, rebootSeconds: s.rebootSeconds } });
    } catch {
      this.merge({ server: { state: 'down', players: 0, rebootSeconds: -1 } });
    }
    this.timers.setTimeout(() => void this.pollStatus(), this.state.server.state === 'online' ? 30_000 : 5_000);
  }

  async loadUi(): Promise<void> {
    try {
      const ui = await this.api.ui();
      if (ui) {
        this.merge({ ui: { nav: ui.nav, strings: { ...BUILTIN_STRINGS, ...ui.strings } } });
        storage.set(K_UI, JSON.stringify(ui));
      } else {
        this.merge({ ui: { nav: BUILTIN_NAV, strings: { ...BUILTIN_STRINGS } } });
        storage.remove(K_UI);
      }
    } catch (e) {
      console.error('navigation load failed', e);
    }
  }

  // ---- navigation ----

  navigate(route: string): void {
    if (routeOfHash(this.getHash()) !== route) this.setHash(route);
    if (this.state.route !== route) this.merge({ route });
  }

  /** The fragment is the one source of the route: follow its changes. */
  followHash(hash: string): void {
    const route = routeOfHash(hash);
    if (route !== this.state.route) this.merge({ route });
  }

  goTarget(t: Target): void {
    const route = targetRoute(t);
    if (route) this.navigate(route);
    else if (t.type === 'url' && t.value.startsWith('https://')) void this.openUrl(t.value);
  }

  goLink(link: string | null | undefined): void {
    const a = linkAction(link);
    if (!a) return;
    if ('open' in a) void this.openUrl(a.open);
    else this.navigate(a.route);
  }

  openUrl(url: string): Promise<void> {
    return this.host.openUrl(url).catch((e) => console.error('open failed', e));
  }

  /** Server images and media: absolute addresses stay, paths go to the game server. */
  serverUrl(path: string): string {
    if (path.startsWith('http://') || path.startsWith('https://')) return path;
    return (this.state.info?.apiBase ?? '') + path;
  }

  // ---- toasts and dialogs ----

  showToast(text: string): void {
    if (this.toastTimer !== null) this.timers.clearTimeout(this.toastTimer);
    this.merge({ toast: text });
    this.toastTimer = this.timers.setTimeout(() => {
      this.toastTimer = null;
      this.merge({ toast: null });
    }, 4_000);
  }

  /**
   * Shows a dialog; while another is open it waits its turn, so that two prompts that arrive
   * together (the creator code and "Secure your account" after a sign-in) are both seen.
   */
  openDialog(d: Dialog): void {
    if (this.state.dialog) this.dialogQueue.push(d);
    else this.merge({ dialog: d });
  }

  private nextDialog(): Dialog | null {
    const d = this.state.dialog;
    this.merge({ dialog: this.dialogQueue.shift() ?? null });
    return d;
  }

  confirmDialog(text: string, picked: string | null): void {
    this.nextDialog()?.onConfirm?.(text, picked);
  }

  /** The lone "OK" of a dialog without a confirm action: closes it and nothing else. */
  closeDialog(): void {
    this.nextDialog();
  }

  cancelDialog(): void {
    this.nextDialog()?.onCancel?.();
  }

  // ---- account ----

  /** A 401 from the store, characters or balance: the page signs out, the core keeps its own rule. */
  endSession(): void {
    this.merge({ session: SIGNED_OUT, account: null, profiles: [] });
    this.showToast(SESSION_ENDED);
  }

  async loadAccount(withExtras = true): Promise<void> {
    try {
      const a = await this.api.profiles();
      const profiles = Array.isArray(a.profiles) ? a.profiles : [];
      const wanted = [this.state.profile, this.state.session.lastProfile];
      const chosen =
        wanted.map((w) => profiles.find((p: any) => w && p.login_username === w)).find(Boolean) ?? profiles[0] ?? null;
      this.merge({
        account: a.discord ?? this.state.account,
        profiles,
        profile: chosen ? chosen.login_username : null,
        tokens: typeof a.tokens === 'number' ? a.tokens : this.state.tokens,
        paidTokens: typeof a.paid_tokens === 'number' ? a.paid_tokens : this.state.paidTokens,
      });
      if (!('tokens' in a)) {
        const w = await this.api.wallet();
        if (w) this.merge({ tokens: w.tokens ?? this.state.tokens, paidTokens: w.paid_tokens ?? this.state.paidTokens });
      }
    } catch (e) {
      if (endsSession(e)) {
        this.endSession();
        return;
      }
      console.error('account load failed', e);
    }
    if (withExtras) {
      void this.loadHome();
      void this.loadStore();
      void this.askCreatorCode();
    }
  }

  /** Reloads the balance alone (after purchases). */
  async loadWallet(): Promise<void> {
    try {
      const w = await this.api.wallet();
      if (w) this.merge({ tokens: w.tokens ?? this.state.tokens, paidTokens: w.paid_tokens ?? this.state.paidTokens });
    } catch (e) {
      if (endsSession(e)) this.endSession();
    }
  }

  chooseProfile(login: string): void {
    this.merge({ profile: login });
    void this.host.saveLastProfile(login).catch((e) => console.error('saving the character failed', e));
  }

  async signOut(): Promise<void> {
    try {
      await this.host.signOut();
    } catch (e) {
      console.error('sign-out failed', e);
    }
    this.shopLoaded = false;
    this.dialogQueue = [];
    this.setHash('/home');
    this.merge({
      session: SIGNED_OUT,
      account: null,
      profiles: [],
      profile: null,
      store: null,
      myShop: null,
      tokens: null,
      paidTokens: null,
      dialog: null,
      route: '/home',
    });
  }

  async askCreatorCode(reason?: string): Promise<void> {
    const key = K_CREATOR + String(this.state.account?.id ?? '');
    if (!reason && storage.get(key) !== null) return;
    let answer: Record<string, any> | null;
    try {
      answer = await this.api.creatorCode();
    } catch {
      return;
    }
    if (!answer || !answer.eligible) return;
    // The reason is a sentence of its own; it gets a full stop only when it has none.
    const lead = reason ? upperFirst(reason) + (/[.!?]$/.test(reason) ? '' : '.') + '\n\n' : '';
    this.openDialog({
      title: 'Got a creator code?',
      body:
        lead +
        'Did a streamer, a video or a site send you to Tarn Wick? Enter their creator code so they get the credit. It changes nothing for you.\n\n' +
        'No code? Just skip this. You can also type ::creator <code> in game during your first two weeks.',
      input: { placeholder: 'Creator code', value: '', maxLength: 24 },
      confirm: 'Add code',
      cancel: 'Skip',
      onConfirm: (text) => {
        const code = text.trim();
        if (!code) return;
        this.api.claimCreatorCode(code).then(
          (message) => this.showToast(message),
          (e) => void this.askCreatorCode(errorText(e)),
        );
      },
    });
    storage.set(key, '1');
  }

  /** After a game-account answer: keep the trust token, store the session, load the account. */
  async completeAccountSignIn(answer: any): Promise<void> {
    if (!answer || typeof answer !== 'object' || !answer.account) return;
    const account = answer.account;
    if (typeof answer.device_trust === 'string' && answer.device_trust)
      storage.set(K_DEVICE_TRUST, JSON.stringify({ owner: String(account.id), token: answer.device_trust }));
    const session = await this.readSession();
    // The answer's account stands until the characters load, so a game account never shows as Discord.
    this.merge({
      session: { ...session, signedIn: true, username: account.username ?? session.username },
      account: { id: account.id, username: account.username, avatar_url: account.avatar_url ?? null, type: account.type ?? 'tarnwick' },
      signInError: null,
    });
    await this.loadAccount(true);
    if (answer.twofa_enabled === true) return;
    this.openDialog({
      title: 'Secure your account',
      body:
        'Your Tarn-Wick account is protected only by its password. Turn on two-factor authentication: a code from an authenticator app on your phone is then needed to log in, so a stolen password is not enough.\n\n' +
        'It takes a minute and we strongly recommend it.',
      confirm: 'Set up now',
      cancel: 'Later',
      onConfirm: () => this.navigate('/settings'),
    });
  }

  accountAuth(kind: 'sign-in' | 'register' | 'recover', body: Record<string, unknown>): Promise<unknown> {
    const full: Record<string, unknown> = { ...body, label: this.label(), via: 'launcher' };
    const extras = window.tarnwickVisit?.exchangeExtras?.();
    if (extras && typeof extras === 'object') Object.assign(full, extras);
    if (this.mockKit) return this.mockKit.server.accountAuth(kind, full);
    return this.host.accountAuth(kind, full);
  }

  label(): string {
    return computerLabel(navigator.userAgent, this.host.kind === 'launcher');
  }

  async discordSignIn(): Promise<void> {
    if (this.state.busy) return;
    this.merge({ busy: 'signin', signInError: null, signInUrl: null });
    try {
      if (this.mockKit) await new Promise((r) => this.timers.setTimeout(() => r(null), 600));
      else await this.host.signIn((url) => this.merge({ signInUrl: url }));
      const session = await this.readSession();
      this.merge({ session: { ...session, signedIn: true } });
      await this.loadAccount(true);
    } catch (e) {
      this.merge({ signInError: errorText(e) });
    } finally {
      this.merge({ busy: null });
    }
  }

  // ---- content loads ----

  async loadHome(): Promise<void> {
    try {
      const a = await this.api.home();
      if (a) {
        this.merge({ home: buildHome(a) });
        return;
      }
      const [news, featured] = await Promise.all([this.api.news().catch(() => []), this.api.featured()]);
      const event = featured
        ? {
            label: 'News',
            title: featured.title,
            subtitle: featured.title,
            imageUrl: featured.image_url ?? null,
            link: featured.id !== undefined && featured.id !== null ? 'launcher://news/' + featured.id : 'launcher://news',
            linkLabel: 'Read more',
          }
        : null;
      this.merge({ home: { event, sale: null, featured: [], featuredPacks: null, news } });
    } catch (e) {
      console.error('home load failed', e);
      if (this.state.home === null) this.merge({ home: { event: null, sale: null, featured: [], featuredPacks: null, news: [] } });
    }
  }

  async loadStore(): Promise<void> {
    try {
      const store = await this.api.store();
      this.merge({ store, storeError: null });
      const items = store.products
        .filter((p) => p.objId !== null)
        .map((p) => ({ objId: p.objId as number, anim: p.useAnim, recipe: p.recipe }));
      this.host.wantRenders(items, store.admin).catch(() => undefined);
    } catch (e) {
      if (endsSession(e)) this.endSession();
      this.merge({ storeError: errorText(e) });
    }
  }

  /** The header's one-time loads of the bonds offer and the personal shop. */
  loadHeaderExtras(): void {
    if (!this.bondsLoaded) {
      this.bondsLoaded = true;
      this.api.bonds().then(
        (bonds) => this.merge({ bonds }),
        () => (this.bondsLoaded = false),
      );
    }
    if (!this.shopLoaded) {
      this.shopLoaded = true;
      this.api.myShop().then(
        (myShop) => this.merge({ myShop }),
        () => (this.shopLoaded = false),
      );
    }
  }

  // ---- client and launcher ----

  async refreshClient(): Promise<void> {
    try {
      const mock = this.mockClient;
      this.merge({ client: mock ? mock.state(this.state.settings.channel) : await this.host.clientState() });
    } catch (e) {
      console.error('client state failed', e);
    }
  }

  async updateClient(): Promise<void> {
    if (this.state.busy) return;
    if (this.state.client?.running) {
      this.merge({ status: 'Close the game client first, then press Update.' });
      return;
    }
    this.merge({ busy: 'update', status: 'Checking for updates...' });
    try {
      const mock = this.mockClient;
      let client: ClientState;
      if (mock) {
        await this.mockDownload();
        client = mock.installed(this.state.settings.channel);
      } else client = await this.host.updateClient();
      this.merge({ client, status: client.upToDate ? 'Client up to date' : client.message });
    } catch (e) {
      this.merge({ status: 'Update failed: ' + errorText(e) });
      void this.refreshClient();
    } finally {
      this.merge({ busy: null, progress: null });
    }
  }

  async checkLauncherUpdate(autoInstall: boolean): Promise<void> {
    try {
      const u = await this.host.checkLauncherUpdate();
      this.merge({ launcherUpdate: u });
      if (autoInstall && u.available && !this.state.client?.running) void this.installLauncherUpdate();
    } catch (e) {
      console.error('launcher update check failed', e);
    }
  }

  async installLauncherUpdate(): Promise<void> {
    this.merge({
      launcherUpdating: { task: 'launcher', phase: 'download', file: null, done: 0, total: 0, message: 'Downloading the new launcher' },
    });
    try {
      await this.host.installLauncherUpdate();
    } catch (e) {
      this.merge({ launcherUpdating: null });
      this.showToast('Launcher update failed: ' + errorText(e));
    }
  }

  /** Merges, stores and saves; a failed save is the core's concern and the new values stay. */
  async saveSettings(change: Partial<Settings>): Promise<void> {
    const settings = { ...this.state.settings, ...change };
    this.merge({ settings });
    try {
      await this.host.saveSettings(settings);
    } catch (e) {
      console.error('saving the settings failed', e);
    }
    if ('channel' in change) void this.refreshClient();
  }

  /** Play from the visuals chooser: save the choice, wait for the save, then play. */
  async playWith(look: Settings['look'], hd: boolean): Promise<void> {
    if (this.state.busy) return;
    await this.saveSettings({ look, graphics: hd ? 'hd' : 'classic' });
    await this.play();
  }

  async play(): Promise<void> {
    if (this.state.busy) return;
    const s = this.state;
    const displayName = s.account?.username || s.session.username || 'Tarn-Wick';
    this.merge({ busy: 'play', status: 'Starting...' });
    try {
      if (this.mockKit) {
        await this.mockDownload();
        if (this.mockClient) this.mockClient.installed(this.state.settings.channel);
        this.merge({ status: 'Started (mock).' });
      } else {
        const req: PlayRequest = { displayName, passwordLogin: false };
        const trust = deviceTrustForPlay(s.account?.id);
        if (trust) req.deviceTrust = trust;
        await this.host.play(req);
        this.merge({ status: 'Started.' });
        if (this.state.settings.closeOnPlay) this.host.window?.minimize();
      }
    } catch (e) {
      this.merge({ status: errorText(e) });
    } finally {
      this.merge({ busy: null, progress: null });
      void this.refreshClient();
    }
  }

  /** Browser mode's Play: the web client in a new tab, with the chosen look. */
  openWebClient(): void {
    const open = this.host.reserveTab();
    const base = this.state.info?.webClientUrl ?? '';
    try {
      const url = new URL(base, window.location.href);
      url.searchParams.set('look', this.state.settings.look);
      url.searchParams.set('from', 'launcher');
      open(url.toString());
      this.merge({ status: this.text('play.web_started') });
    } catch (e) {
      open(null);
      this.merge({ status: errorText(e) });
    }
  }

  private async mockDownload(): Promise<void> {
    const { file, total, steps, everyMs, message } = MOCK_DOWNLOAD;
    for (let i = 0; i < steps; i++) {
      if (i > 0) await new Promise((r) => this.timers.setTimeout(() => r(null), everyMs));
      this.merge({ progress: { task: 'client', phase: 'download', file, done: (total * i) / (steps - 1), total, message } });
    }
  }
}

/** The home content record from the server's home answer. */
export function buildHome(a: Record<string, any>) {
  const e = a.event && typeof a.event === 'object' ? a.event : null;
  const event = e
    ? {
        label: e.label ?? '',
        title: e.title ?? '',
        subtitle: e.subtitle ?? '',
        imageUrl: e.image_url ?? null,
        link: e.link ?? (e.news_id !== undefined && e.news_id !== null ? 'launcher://news/' + e.news_id : null),
        linkLabel: e.link_label ?? null,
      }
    : null;
  const s = a.sale && typeof a.sale === 'object' ? a.sale : null;
  const sale = s ? { text: s.text ?? '', endsAt: s.ends_at ?? null, link: s.link ?? null } : null;
  const featured = (Array.isArray(a.featured) ? a.featured : [])
    .filter((f: any) => f && f.product)
    .map((f: any) => ({ tag: f.tag ?? null, product: convertStore({ products: [f.product] }, 'v2').products[0] }));
  const fp = a.featured_packs;
  const packs =
    a.featured_source === 'token_packs' && fp && Array.isArray(fp.packs)
      ? fp.packs.filter((p: any) => String(p?.tag ?? '').trim().toUpperCase() !== 'TEST').slice(0, 3)
      : [];
  return {
    event,
    sale,
    featured,
    featuredPacks: packs.length ? { payments: fp.payments === true, packs } : null,
    news: Array.isArray(a.news) ? a.news : [],
  };
}

