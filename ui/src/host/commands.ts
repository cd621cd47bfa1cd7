// The command channel between the page and the core: every command with its arguments and its
// result. This map must agree with the core's command table (names, argument names and JSON
// types; `tarnwick-launcher --commands` prints it); a command missing here cannot be called, and
// a wrong argument is a compile error.

export interface AppInfo {
  host: string;
  version: string;
  platform: string;
  apiBase: string;
  manifestUrl: string;
  mock: boolean | string;
  webClientUrl: string;
  discordInvite: string;
  /** Browser mode only: where the desktop launcher is offered. */
  downloadUrl?: string;
}

export interface Settings {
  graphics: string;
  memoryMb: number;
  channel: string;
  closeOnPlay: boolean;
  look: string;
  memoryRaised?: boolean;
}

export interface SessionInfo {
  signedIn: boolean;
  username: string | null;
  avatarUrl: string | null;
  lastProfile: string | null;
}

export interface HttpAnswer {
  status: number;
  body: string;
}

export interface ClientState {
  installed: string | null;
  remote: string | null;
  upToDate: boolean;
  offline: boolean;
  runtime: string | null;
  running: boolean;
  canPlay: boolean;
  message: string | null;
  changelog: string | null;
}

export interface PlayRequest {
  displayName: string;
  passwordLogin: boolean;
  deviceTrust?: string;
}

export interface WantedRender {
  objId: number;
  anim: number;
  recipe: string;
}

export interface RenderSet {
  frames: string[];
  delays: number[] | null;
}

export interface LauncherUpdateStatus {
  current: string;
  available: boolean;
  version: string | null;
  notes: string | null;
  date: string | null;
  error: string | null;
  /**
   * False when this launcher cannot replace its own file (installed by the system's package
   * manager, or in a read-only folder): new versions then come with the system's package
   * updates and the page never starts the install. Absent where nothing says so (browser mode).
   */
  canInstall?: boolean;
}

export interface DiscordUser {
  id: string;
  username: string;
  avatar_url: string | null;
}

export interface ProgressEvent {
  task: string;
  phase: string;
  file: string | null;
  done: number;
  total: number;
  message: string;
}

type NoArgs = Record<string, never>;

export interface Commands {
  app_info: { args: NoArgs; result: AppInfo };
  settings_get: { args: NoArgs; result: Settings };
  settings_set: { args: { settings: Settings }; result: null };
  open_url: { args: { url: string }; result: null };
  api_request: { args: { method: string; path: string; body: string | null }; result: HttpAnswer };
  session_get: { args: NoArgs; result: SessionInfo };
  session_last_profile: { args: { name: string }; result: null };
  sign_out: { args: NoArgs; result: null };
  account_auth: { args: { path: string; body: unknown }; result: unknown };
  discord_sign_in: { args: NoArgs; result: DiscordUser };
  client_state: { args: NoArgs; result: ClientState };
  client_update: { args: NoArgs; result: ClientState };
  play: { args: { req: PlayRequest }; result: null };
  renders_want: { args: { items: WantedRender[]; publish: boolean }; result: null };
  render_set: { args: { kind: string; name: string | null; objId: number | null }; result: RenderSet | null };
  launcher_update_check: { args: NoArgs; result: LauncherUpdateStatus };
  launcher_update_install: { args: NoArgs; result: null };
}

export type CommandName = keyof Commands;

/** An argument's JSON type as the core's router checks it (ArgType in core/router.h). */
export type ArgType = 'string' | 'object' | 'array' | 'boolean' | 'any' | 'string or null' | 'integer or null';

/** A command's shape: where the core runs it and the JSON type of each argument by name. */
export interface CommandShape<A> {
  runs: 'dispatcher' | 'task';
  args: A extends NoArgs ? Record<string, never> : { [N in keyof A]-?: ArgType };
}

/**
 * Every command of the map above with its shape, so the compiler holds it to exactly those
 * commands and argument names. tests/unit/commandTable.test.ts compares it with the launcher's
 * own table (`tarnwick-launcher --commands`) both ways.
 */
export const COMMAND_TABLE: { [K in CommandName]: CommandShape<Commands[K]['args']> } = {
  app_info: { runs: 'dispatcher', args: {} },
  settings_get: { runs: 'dispatcher', args: {} },
  settings_set: { runs: 'dispatcher', args: { settings: 'object' } },
  open_url: { runs: 'dispatcher', args: { url: 'string' } },
  api_request: { runs: 'task', args: { method: 'string', path: 'string', body: 'string or null' } },
  session_get: { runs: 'dispatcher', args: {} },
  session_last_profile: { runs: 'dispatcher', args: { name: 'string' } },
  sign_out: { runs: 'task', args: {} },
  account_auth: { runs: 'task', args: { path: 'string', body: 'any' } },
  discord_sign_in: { runs: 'task', args: {} },
  client_state: { runs: 'task', args: {} },
  client_update: { runs: 'task', args: {} },
  play: { runs: 'task', args: { req: 'object' } },
  renders_want: { runs: 'task', args: { items: 'array', publish: 'boolean' } },
  render_set: { runs: 'task', args: { kind: 'string', name: 'string or null', objId: 'integer or null' } },
  launcher_update_check: { runs: 'task', args: {} },
  launcher_update_install: { runs: 'task', args: {} },
};

export interface Events {
  progress: ProgressEvent;
  'client-exit': number | null;
  'signin-opened': string;
}

/** The global the shell injects at document start; its presence means "inside the launcher". */
export interface ShellBridge {
  invoke(name: string, args: unknown): Promise<unknown>;
  /** Handlers receive `{event, payload}`, as the shell delivers them. */
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): Promise<() => void>;
  convertFileSrc(path: string): string;
  window: {
    minimize(): void | Promise<void>;
    toggleMaximize(): void | Promise<void>;
    close(): void | Promise<void>;
    startDragging?(): void | Promise<void>;
  };
}

declare global {
  interface Window {
    __TARNWICK__?: ShellBridge;
    tarnwickVisit?: { exchangeExtras?: () => Record<string, unknown> };
  }
}

export function invoke<K extends CommandName>(
  bridge: ShellBridge,
  name: K,
  args: Commands[K]['args'],
): Promise<Commands[K]['result']> {
  return bridge.invoke(name, args) as Promise<Commands[K]['result']>;
}

export function listen<K extends keyof Events>(
  bridge: ShellBridge,
  event: K,
  handler: (payload: Events[K]) => void,
): Promise<() => void> {
  return bridge.listen(event, (message) => handler(message.payload as Events[K]));
}
