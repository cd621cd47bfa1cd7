// The page's one state record. Every change goes through `merge`; views are told once per turn
// (in a microtask after the last change), however many merges that turn made.
//
// The record is built from slices. The frame's fields are declared here; each feature declares
// its own fields next to its code, by adding them to `PageState`:
//
//   declare module '../../state/store' {
//     interface PageState { myField: MyRecord | null }
//   }
//
// and hands their start values to the feature list (src/features/index.tsx), which fails to
// compile while a declared field has no start value.
import type { AppInfo, SessionInfo, Settings } from '../host/commands';
import { DEFAULT_SETTINGS } from '../host/pageHost';
import type { NavTab } from '../util/routes';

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

/** The frame's fields. */
export interface FrameFields {
  info: AppInfo | null;
  booted: boolean;
  session: SessionInfo;
  settings: Settings;
  server: { state: ServerState; players: number; rebootSeconds: number };
  /** The one long action under way; while set, other long actions do not start. */
  busy: 'signin' | 'update' | 'play' | null;
  route: string;
  dialog: Dialog | null;
  toast: string | null;
  ui: UiConfig;
}

/** The whole record: the frame's fields, and the fields each feature adds (see above). */
export interface PageState extends FrameFields {}

/** The fields a feature declares: everything in `PageState` beyond the frame's. */
export type FeatureFields = Omit<PageState, keyof FrameFields>;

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

/** The frame's start values. */
export function frameStart(route: string, ui: UiConfig): FrameFields {
  return {
    info: null,
    booted: false,
    session: SIGNED_OUT,
    settings: { ...DEFAULT_SETTINGS },
    server: { state: 'unknown', players: 0, rebootSeconds: -1 },
    busy: null,
    route,
    dialog: null,
    toast: null,
    ui,
  };
}

/** The whole start record: the frame's values and every feature's. */
export function initialState(route: string, ui: UiConfig, features: FeatureFields): PageState {
  return { ...frameStart(route, ui), ...features };
}
