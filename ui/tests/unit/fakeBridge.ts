// A stand-in of the shell's command channel for page tests: each command answers from a table,
// events are sent by the test, and every call is recorded in order.
import type { ShellBridge } from '../../src/host/commands';

export type Handler = (args: any) => unknown;

export class FakeBridge implements ShellBridge {
  calls: { name: string; args: any }[] = [];
  private listeners = new Map<string, Set<(m: { event: string; payload: unknown }) => void>>();
  windowCalls: string[] = [];

  constructor(public handlers: Record<string, Handler>) {}

  async invoke(name: string, args: unknown): Promise<unknown> {
    this.calls.push({ name, args });
    const h = this.handlers[name];
    if (!h) throw 'Not available yet.';
    return h(args);
  }

  async listen(event: string, handler: (m: { event: string; payload: unknown }) => void): Promise<() => void> {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(handler);
    return () => this.listeners.get(event)!.delete(handler);
  }

  emit(event: string, payload: unknown) {
    for (const l of this.listeners.get(event) ?? []) l({ event, payload });
  }

  listenerCount(event: string) {
    return this.listeners.get(event)?.size ?? 0;
  }

  convertFileSrc(path: string) {
    return 'file-src:' + path;
  }

  window = {
    minimize: () => void this.windowCalls.push('minimize'),
    toggleMaximize: () => void this.windowCalls.push('toggleMaximize'),
    close: () => void this.windowCalls.push('close'),
  };

  names() {
    return this.calls.map((c) => c.name);
  }
}

/** A server behind `api_request`: path to [status, body object]. */
export function serverOf(routes: Record<string, [number, unknown] | ((body: any) => [number, unknown])>): Handler {
  return ({ method, path, body }) => {
    const r = routes[method + ' ' + path.split('?')[0]] ?? routes[path.split('?')[0]];
    const [status, answer] = typeof r === 'function' ? r(body ? JSON.parse(body) : null) : (r ?? [404, { error: 'Not found.' }]);
    return { status, body: typeof answer === 'string' ? answer : JSON.stringify(answer) };
  };
}

export const APP_INFO = {
  host: 'tarnwick-desktop',
  version: '2.0.34',
  platform: 'linux-x86_64',
  apiBase: 'http://127.0.0.1:9',
  manifestUrl: 'http://127.0.0.1:9/updates/version.properties',
  mock: false,
  webClientUrl: 'https://play.example/',
  discordInvite: 'https://discord.example/invite',
};

export const CLIENT_OK = {
  installed: '1.4.2',
  remote: '1.4.2',
  upToDate: true,
  offline: false,
  runtime: 'bundled 21',
  running: false,
  canPlay: true,
  message: null,
  changelog: null,
};

/** The boot of a signed-in game account with the client current and no launcher update; a test adds its server. */
export const SIGNED_IN_BOOT = {
  app_info: () => APP_INFO,
  session_get: () => ({ signedIn: true, username: 'Wren', avatarUrl: '', lastProfile: null }),
  settings_get: () => ({}),
  launcher_update_check: () => ({ current: '2.0.34', available: false, version: null, notes: null, date: null, error: null }),
  client_state: () => CLIENT_OK,
};

/** Fake timers: nothing runs until the test fires them. */
export class ManualTimers {
  timeouts: { fn: () => void; ms: number; id: number }[] = [];
  intervals: { fn: () => void; ms: number }[] = [];
  private next = 1;
  setTimeout = (fn: () => void, ms: number) => {
    const id = this.next++;
    this.timeouts.push({ fn, ms, id });
    return id;
  };
  clearTimeout = (id: unknown) => {
    this.timeouts = this.timeouts.filter((t) => t.id !== id);
  };
  setInterval = (fn: () => void, ms: number) => {
    this.intervals.push({ fn, ms });
    return 0;
  };
  /** Runs the pending timeouts of the given length. */
  fire(ms: number) {
    const due = this.timeouts.filter((t) => t.ms === ms);
    this.timeouts = this.timeouts.filter((t) => t.ms !== ms);
    for (const t of due) t.fn();
  }
}

export const settle = () => new Promise((r) => setTimeout(r, 0));
