// The page's one interface to whatever hosts it: the launcher's core (over the shell's command
// channel) or, in an ordinary browser, the game server itself.
import type {
  AppInfo,
  ClientState,
  HttpAnswer,
  LauncherUpdateStatus,
  PlayRequest,
  ProgressEvent,
  RenderSet,
  SessionInfo,
  Settings,
  WantedRender,
} from './commands';

export type AccountKind = 'sign-in' | 'register' | 'recover';

export interface WindowOps {
  minimize(): void;
  toggleMaximize(): void;
  close(): void;
  startDragging?(): void;
}

export interface PageHost {
  readonly kind: 'launcher' | 'browser';
  info(): Promise<AppInfo>;
  http(method: string, path: string, body: string | null): Promise<HttpAnswer>;
  session(): Promise<SessionInfo>;
  saveLastProfile(name: string): Promise<void>;
  /** Discord sign-in; `opened` gets each authorisation address the host opened. */
  signIn(opened: (url: string) => void): Promise<void>;
  accountAuth(kind: AccountKind, body: Record<string, unknown>): Promise<unknown>;
  signOut(): Promise<void>;
  openUrl(url: string): Promise<void>;
  reserveTab(): (url: string | null) => void;
  settings(): Promise<Partial<Settings>>;
  saveSettings(settings: Settings): Promise<void>;
  clientState(): Promise<ClientState>;
  updateClient(): Promise<ClientState>;
  play(req: PlayRequest): Promise<void>;
  onProgress(handler: (e: ProgressEvent) => void): () => void;
  onClientExit(handler: (code: number | null) => void): () => void;
  checkLauncherUpdate(): Promise<LauncherUpdateStatus>;
  installLauncherUpdate(): Promise<void>;
  render(kind: string, name: null, objId: number | null): Promise<RenderSet | null>;
  wantRenders(items: WantedRender[], publish: boolean): Promise<void>;
  /** Local file path to a loadable address (renders); identity in browser mode. */
  fileUrl(path: string): string;
  /** Present when the page draws its own title bar. */
  window: WindowOps | null;
  /** Browser mode: why the sign-in that brought the page back from Discord failed, once. */
  takeSignInError?(): string | null;
}

export const DEFAULT_SETTINGS: Settings = {
  graphics: 'hd',
  memoryMb: 2048,
  channel: 'stable',
  closeOnPlay: false,
  look: 'vale',
};

/**
 * Wraps a subscription that is only registered later (the shell answers `listen` with a promise)
 * so that the returned stop function is safe to call at any time, even before registration.
 */
export function lateUnlisten(registering: Promise<() => void>): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  registering.then(
    (fn) => {
      if (stopped) fn();
      else unlisten = fn;
    },
    (e) => console.error('listen failed', e),
  );
  return () => {
    if (stopped) return;
    stopped = true;
    unlisten?.();
  };
}
