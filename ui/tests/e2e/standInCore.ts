// A stand-in of the launcher's core for the page in Chromium: it injects the shell's global at
// document start, answers the commands from a small table and records every call in order.
import type { Page as Tab } from 'playwright-core';
import { APP_INFO } from '../unit/fakeBridge';

export interface CoreSetup {
  session: { signedIn: boolean; username: string | null; avatarUrl: string | null; lastProfile: string | null };
  client: Record<string, unknown>;
  update: Record<string, unknown>;
  /** "METHOD /path" to [status, body]; anything else answers 404. */
  routes: Record<string, [number, unknown]>;
  /** Commands whose answer is held back this many ms. */
  delays?: Record<string, number>;
  /** Commands that never answer (the launcher install restarts the program). */
  hang?: string[];
  /** Commands that fail with this text. */
  fail?: Record<string, string>;
  /** The client state per channel, following the saved settings (instead of `client`). */
  clientByChannel?: Record<string, Record<string, unknown>>;
}

export async function injectCore(tab: Tab, setup: CoreSetup): Promise<void> {
  await tab.addInitScript((cfg: CoreSetup & { appInfo: typeof APP_INFO }) => {
    const calls: { name: string; args: unknown }[] = [];
    const windowOps: string[] = [];
    const listeners: Record<string, Set<(m: { event: string; payload: unknown }) => void>> = {};
    let session = cfg.session;
    let settings: any = { graphics: 'hd', memoryMb: 2048, channel: 'stable', closeOnPlay: false, look: 'vale', memoryRaised: true };
    const answer = (name: string, args: any): unknown => {
      switch (name) {
        case 'app_info':
          return cfg.appInfo;
        case 'session_get':
          return session;
        case 'settings_get':
          return settings;
        case 'settings_set':
          settings = { ...args.settings, memoryRaised: true };
          return null;
        case 'api_request': {
          const r = cfg.routes[args.method + ' ' + args.path.split('?')[0]] ?? [404, '<html>Not Found</html>'];
          if (r[0] === 401) session = { ...session, signedIn: false };
          return { status: r[0], body: typeof r[1] === 'string' ? r[1] : JSON.stringify(r[1]) };
        }
        case 'client_state':
        case 'client_update':
          return cfg.clientByChannel?.[settings.channel] ?? cfg.client;
        case 'launcher_update_check':
          return cfg.update;
        case 'sign_out':
          session = { signedIn: false, username: null, avatarUrl: null, lastProfile: null };
          return null;
        default:
          return null;
      }
    };
    (window as any).__core = {
      calls,
      windowOps,
      setRoute(key: string, answer: [number, unknown]) {
        cfg.routes[key] = answer;
      },
      emit(event: string, payload: unknown) {
        for (const l of listeners[event] ?? []) l({ event, payload });
      },
    };
    (window as any).__TARNWICK__ = {
      invoke(name: string, args: unknown) {
        calls.push({ name, args });
        if (cfg.hang?.includes(name)) return new Promise(() => {});
        if (cfg.fail?.[name]) return Promise.reject(cfg.fail[name]);
        const delay = cfg.delays?.[name] ?? 0;
        return new Promise((resolve) => setTimeout(() => resolve(answer(name, args)), delay));
      },
      listen(event: string, handler: (m: { event: string; payload: unknown }) => void) {
        (listeners[event] ??= new Set()).add(handler);
        return Promise.resolve(() => listeners[event].delete(handler));
      },
      convertFileSrc: (path: string) => 'tarnwick-file://' + path,
      window: {
        minimize: () => windowOps.push('minimize'),
        toggleMaximize: () => windowOps.push('toggleMaximize'),
        close: () => windowOps.push('close'),
        startDragging: () => windowOps.push('startDragging'),
      },
    };
  }, { ...setup, appInfo: APP_INFO });
}

export const calls = (tab: Tab) => tab.evaluate(() => (window as any).__core.calls as { name: string; args: any }[]);
export const windowOps = (tab: Tab) => tab.evaluate(() => (window as any).__core.windowOps as string[]);
export const emit = (tab: Tab, event: string, payload: unknown) =>
  tab.evaluate(([e, p]) => (window as any).__core.emit(e, p), [event, payload] as const);

export const setRoute = (tab: Tab, key: string, answer: [number, unknown]) =>
  tab.evaluate(([k, a]) => (window as any).__core.setRoute(k, a), [key, answer] as const);

export const PROFILES = {
  discord: { id: 7, username: 'Wren', avatar_url: null, type: 'tarnwick' },
  tokens: 12500,
  paid_tokens: 100,
  profiles: [{ account_id: 1, login_username: 'wren', display_name: 'Wren' }],
};

export const CLIENT_OUTDATED = {
  installed: '1.4.1', remote: '1.4.2', upToDate: false, offline: false, runtime: 'bundled 21',
  running: false, canPlay: true, message: 'Update v1.4.2 installs when you press Play', changelog: null,
};

export const NO_UPDATE = { current: '2.0.34', available: false, version: null, notes: null, date: null, error: null };
