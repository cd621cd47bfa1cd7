// The frame's controller: the host, the server client and the one store, navigation, dialogs,
// toasts, the world-status poll, the navigation table, sign-out and the session end. Features
// build on it: each gets its own actions from `use`, plugs into the frame through the few hooks
// below (what sign-out and a session end reset and stop, what the header loads), and asks other
// features' work of `services` (./services.ts); src/features/index.tsx fills in both.
import type { PageHost } from '../host/pageHost';
import { ServerApi } from '../api/serverApi';
import { readNav, readStrings } from '../api/uiModel';
import { computerLabel } from '../util/device';
import { linkAction, routeOfHash, targetRoute, BUILTIN_NAV, type Target } from '../util/routes';
import { storage } from '../util/storage';
import { BUILTIN_STRINGS, lookupText } from '../util/texts';
import { documentVisibility, realTimers, whileShown, type Timers, type Visibility } from '../util/timers';
import { UNCONNECTED, type FrameServices } from './services';
import { PageStore, SIGNED_OUT, initialState, type Dialog, type FeatureFields, type PageState, type UiConfig } from '../state/store';

export const K_UI = 'tarnwick.ui';
export const SESSION_ENDED = 'Your session ended. Sign in again.';

/** The stored navigation when it is usable, else the built-in one. */
export function cachedUi(): UiConfig {
  try {
    const parsed = JSON.parse(storage.get(K_UI) ?? 'null');
    const nav = readNav(parsed?.nav);
    if (nav.length > 0 && parsed.strings && typeof parsed.strings === 'object') return { nav, strings: { ...BUILTIN_STRINGS, ...readStrings(parsed.strings) } };
  } catch {
    /* a broken copy counts as none */
  }
  return { nav: BUILTIN_NAV, strings: { ...BUILTIN_STRINGS } };
}

/** How features plug into the frame (filled in by src/features/index.tsx). */
export interface FrameHooks {
  /** The fields sign-out resets, beyond the session, the dialog and the route. */
  signedOut: Partial<PageState>;
  /** The fields a session end (a 401 of the store, characters or balance) resets. */
  sessionEnded: Partial<PageState>;
  /**
   * The one list of work that may outlive a screen (purchase watch, reveal show, polls, the chat)
   * and of what features loaded for the account: each entry stops its feature's, at sign-out
   * and at a session's end, before the fields are reset.
   */
  stopWork: (() => void)[];
  /** Run when a header is shown: its one-time loads. */
  onHeaderShown: (() => void)[];
}

export interface FrameOptions {
  host: PageHost;
  /** The features' start values (src/features/index.tsx). */
  start: FeatureFields;
  timers?: Timers;
  /** Whether the page is shown; the document's visibility by default. */
  visibility?: Visibility;
  hash?: string;
  /** Where navigation reads and writes the fragment; the browser's location by default. */
  setHash?: (route: string) => void;
  getHash?: () => string;
}

export class Frame {
  host: PageHost;
  api: ServerApi;
  readonly store: PageStore;
  /** The clock of work that goes on while the window is minimised or hidden. */
  readonly timers: Timers;
  /**
   * The clock of work that only serves the screen (polls of what is shown, clocks, render sets
   * playing, reveal shows): it holds while the page is hidden and catches up once when shown.
   */
  readonly screenTimers: Timers;
  readonly visibility: Visibility;
  readonly hooks: FrameHooks = {
    signedOut: {},
    sessionEnded: {},
    stopWork: [],
    onHeaderShown: [],
  };
  /** Other features' work, by name (filled in by src/features/index.tsx). */
  services: FrameServices = UNCONNECTED;
  private setHash: (route: string) => void;
  private getHash: () => string;
  private toastTimer: unknown = null;
  private dialogQueue: Dialog[] = [];
  private actions = new Map<unknown, unknown>();

  constructor(opts: FrameOptions) {
    this.host = opts.host;
    this.timers = opts.timers ?? realTimers;
    this.visibility = opts.visibility ?? documentVisibility;
    this.screenTimers = whileShown(this.timers, this.visibility);
    this.setHash = opts.setHash ?? ((route) => (window.location.hash = route));
    this.getHash = opts.getHash ?? (() => window.location.hash);
    this.store = new PageStore(initialState(routeOfHash(opts.hash ?? ''), cachedUi(), opts.start));
    this.api = this.serverApiOf(this.host);
  }

  get state(): PageState {
    return this.store.state;
  }

  merge(change: Partial<PageState>): void {
    this.store.merge(change);
  }

  /** The actions of a feature: one instance per frame, made on first use. */
  use<T>(Actions: new (frame: Frame) => T): T {
    let a = this.actions.get(Actions) as T | undefined;
    if (!a) {
      a = new Actions(this);
      this.actions.set(Actions, a);
    }
    return a;
  }

  /** From now on the page runs on this host (boot puts the mock host here in mock mode). */
  setHost(host: PageHost): void {
    this.host = host;
    this.api = this.serverApiOf(host);
  }

  private serverApiOf(host: PageHost): ServerApi {
    return new ServerApi(host, () => this.state.session.signedIn);
  }

  text(key: string, values?: Record<string, string | number | null | undefined>): string {
    return lookupText(this.state.ui.strings, key, values);
  }

  /** This computer's name towards the server. */
  label(): string {
    return computerLabel(navigator.userAgent, this.host.kind === 'launcher');
  }

  // ---- world status and the navigation table ----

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

  // ---- the session ----

  /**
   * A 401 from the store, characters or balance: the page signs out, the core keeps its own rule.
   * Without a session there is none to end (a signed-out store load is refused with 401 too).
   */
  endSession(): void {
    if (!this.state.session.signedIn) return;
    this.stopWork();
    this.merge({ session: SIGNED_OUT, ...this.hooks.sessionEnded });
    this.showToast(SESSION_ENDED);
  }

  async signOut(): Promise<void> {
    // The work stops first, so that nothing of this session lands while the host signs out, and
    // again after, for work started meanwhile.
    this.stopWork();
    try {
      await this.host.signOut();
    } catch (e) {
      console.error('sign-out failed', e);
    }
    this.stopWork();
    this.dialogQueue = [];
    this.setHash('/home');
    this.merge({ session: SIGNED_OUT, ...this.hooks.signedOut, dialog: null, route: '/home' });
  }

  /**
   * Stops every feature's work; one that fails to stop does not keep the others going. The
   * server client forgets what it shared and remembered, so the next session asks afresh.
   */
  private stopWork(): void {
    this.api.forget();
    for (const stop of this.hooks.stopWork) {
      try {
        stop();
      } catch (e) {
        console.error('stopping work failed', e);
      }
    }
  }

  /** A header was shown: the one-time loads of what it shows. */
  headerShown(): void {
    for (const load of this.hooks.onHeaderShown) load();
  }
}
