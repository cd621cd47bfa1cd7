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
  /** What the page runs in: the launcher's window, or an ordinary browser. */
  readonly kind: 'launcher' | 'browser';
  /**
   * Whether the page works the installation (the launcher's Play panel, the memory and channel
   * rows, the Client panel): inside the launcher, and in mock mode, which stands in for the core.
   */
  readonly managesClient: boolean;
  /** Whether boot may start the client update of an outdated, idle client on its own. */
  readonly updatesAtBoot: boolean;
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
  /** Starts the game; a host that only pretends to answers with the status line to show instead. */
  play(req: PlayRequest): Promise<string | void>;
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

/**
 * An answer that means "this server has no such endpoint": 404, 405, or any 4xx whose body is not
 * JSON (an older server's error page). The one rule for it, used by ServerApi and the mock host.
 */
export function missingEndpoint(status: number, notJson: boolean): boolean {
  return status === 404 || status === 405 || (status >= 400 && status <= 499 && notJson);
}

/** Whether an answer's body is not JSON (an empty body counts as JSON: an empty answer). */
export function bodyIsNotJson(body: string): boolean {
  if (body === '') return false;
  try {
    JSON.parse(body);
    return false;
  } catch {
    return true;
  }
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
