// The page's one state record. Every change goes through `merge`; views are told once per turn
// (in a microtask after the last change), however many merges that turn made.
import type { AppInfo, ClientState, LauncherUpdateStatus, ProgressEvent, SessionInfo, Settings } from '../host/commands';
import { DEFAULT_SETTINGS } from '../host/pageHost';
import type { NavTab } from '../util/routes';

export interface Account {
  id: string | number;
  username: string;
  avatar_url: string | null;
  type: string;
}

export interface Profile {
  account_id: number;
  login_username: string;
  display_name: string;
  stats?: { combat_level?: number; total_level?: number; skills?: Record<string, number> };
  donated_cents?: number;
}

export interface UiConfig {
  nav: NavTab[];
  strings: Record<string, string>;
}

export interface DialogPick {
  label: string;
  options: { value: string; label: string }[];
  value: string;
  body?: (value: string) => string;
}

export interface Dialog {
  title: string;
  body: string;
  code?: string;
  input?: { placeholder?: string; value?: string; maxLength?: number };
  pick?: DialogPick;
  confirm?: string;
  cancel?: string;
  danger?: boolean;
  onConfirm?: (text: string, picked: string | null) => void;
  onCancel?: () => void;
}

export type ServerState = 'unknown' | 'online' | 'restarting' | 'down';

export interface PageState {
  info: AppInfo | null;
  booted: boolean;
  session: SessionInfo;
  account: Account | null;
  profiles: Profile[];
  profile: string | null;
  server: { state: ServerState; players: number; rebootSeconds: number };
  home: unknown;
  store: unknown;
  storeError: string | null;
  bonds: unknown;
  myShop: unknown;
  tokens: number | null;
  paidTokens: number | null;
  client: ClientState | null;
  progress: ProgressEvent | null;
  busy: 'signin' | 'update' | 'play' | null;
  status: string | null;
  settings: Settings;
  launcherUpdate: LauncherUpdateStatus | null;
  launcherUpdating: ProgressEvent | null;
  route: string;
  dialog: Dialog | null;
  toast: string | null;
  signInUrl: string | null;
  signInError: string | null;
  purchase: { text: string; tone: 'ok' | 'wait' | 'muted' } | null;
  ui: UiConfig;
}

export const SIGNED_OUT: SessionInfo = { signedIn: false, username: null, avatarUrl: null, lastProfile: null };

export type Listener = () => void;

export class PageStore {
  state: PageState;
  /** Bumped by every merge; a view compares it with the last one it drew. */
  version = 0;
  private listeners = new Set<Listener>();
  private pending = false;

  constructor(initial: PageState) {
    this.state = initial;
  }

  merge(change: Partial<PageState>): void {
    this.state = { ...this.state, ...change };
    this.version++;
    if (this.pending) return;
    this.pending = true;
    queueMicrotask(() => {
      this.pending = false;
      for (const l of [...this.listeners]) l();
    });
  }

  /**
   * Subscribes a view for as long as it lives. `seen` is the version it drew; when a change
   * came after that, the view is told at once instead of waiting for the next change.
   */
  subscribe(listener: Listener, seen = this.version): () => void {
    this.listeners.add(listener);
    if (seen !== this.version) listener();
    return () => {
      this.listeners.delete(listener);
    };
  }

  get listenerCount(): number {
    return this.listeners.size;
  }
}

export function initialState(route: string, ui: UiConfig): PageState {
  return {
    info: null,
    booted: false,
    session: SIGNED_OUT,
    account: null,
    profiles: [],
    profile: null,
    server: { state: 'unknown', players: 0, rebootSeconds: -1 },
    home: null,
    store: null,
    storeError: null,
    bonds: null,
    myShop: null,
    tokens: null,
    paidTokens: null,
    client: null,
    progress: null,
    busy: null,
    status: null,
    settings: { ...DEFAULT_SETTINGS },
    launcherUpdate: null,
    launcherUpdating: null,
    route,
    dialog: null,
    toast: null,
    signInUrl: null,
    signInError: null,
    purchase: null,
    ui,
  };
}
