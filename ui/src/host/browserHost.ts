// PageHost in an ordinary browser: the page talks to the game server at "/api" itself, keeps a
// bearer session and the settings in local storage, and signs in with Discord by PKCE.
import type { AppInfo, ClientState, SessionInfo, Settings } from './commands';
import type { PageHost } from './pageHost';
import { storage, tabStorage } from '../util/storage';

export const API_BASE = '/api';
export const DISCORD_ORIGIN = 'https://discord.com';

const K_SESSION = 'tarnwick.session';
const K_ACCOUNT = 'tarnwick.account';
const K_PROFILE = 'tarnwick.profile';
const K_SETTINGS = 'tarnwick.settings';
const K_PKCE = 'tarnwick.pkce';
const K_AFTER = 'tarnwick.after';
const K_MODE = 'tarnwick.signinMode';

const NOT_ANSWERING = 'The server is not answering.';
const CANCELLED = 'Sign-in was cancelled.';

export function launcherOnly(action: string): Error {
  return new Error(action + ' needs the Tarn-Wick launcher app.');
}

/** Parses the key=value text of the client feed: comments and blank lines skipped. */
export function parseProperties(text: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith('#') || line.startsWith('!')) continue;
    const at = line.search(/[=:]/);
    if (at < 0) out[line] = '';
    else out[line.slice(0, at).trim()] = line.slice(at + 1).trim();
  }
  return out;
}

export function base64Url(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomText(n: number): string {
  const bytes = new Uint8Array(n);
  crypto.getRandomValues(bytes);
  return base64Url(bytes);
}

async function challengeOf(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

function formEncode(v: string): string {
  return encodeURIComponent(v).replace(/%20/g, '+');
}

async function send(method: string, path: string, body: string | null): Promise<{ status: number; body: string }> {
  const headers: Record<string, string> = {};
  const token = storage.get(K_SESSION);
  if (token) headers.Authorization = 'Bearer ' + token;
  if (body !== null) headers['Content-Type'] = 'application/json';
  let res: Response;
  try {
    res = await fetch(API_BASE + path, { method, headers, body: body ?? undefined });
  } catch {
    throw new Error(NOT_ANSWERING);
  }
  const text = await res.text().catch(() => '');
  if (res.status === 401) storage.remove(K_SESSION);
  return { status: res.status, body: text };
}

/** Like the core's JSON call: the parsed answer, or one error text. */
async function sendJson(method: string, path: string, body: unknown): Promise<any> {
  const res = await send(method, path, body === undefined ? null : JSON.stringify(body));
  let value: any = null;
  try {
    value = res.body ? JSON.parse(res.body) : null;
  } catch {
    value = null;
  }
  if (res.status >= 200 && res.status < 300) return value;
  if (value && typeof value === 'object' && typeof value.error === 'string') throw new Error(value.error);
  throw new Error('The server returned ' + res.status + '.');
}

function keepSession(answer: any): any {
  if (answer && typeof answer === 'object' && typeof answer.session === 'string') {
    const account = answer.account ?? answer.discord ?? {};
    storage.set(K_SESSION, answer.session);
    storage.set(
      K_ACCOUNT,
      JSON.stringify({
        username: typeof account.username === 'string' ? account.username : 'Player',
        avatar_url: typeof account.avatar_url === 'string' ? account.avatar_url : '',
      }),
    );
    const { session: _drop, ...rest } = answer;
    return rest;
  }
  return answer;
}

export interface BrowserDefaults {
  version: string;
  webClientUrl: string;
  discordInvite: string;
  downloadUrl: string;
}

export function browserHost(defaults: BrowserDefaults, loc: Location = window.location): PageHost {
  const query = new URLSearchParams(loc.search);
  let returning: Promise<void> | null = null;
  let returnError: string | null = null;

  // Back from Discord: the address carries the code and the state of the attempt we stored.
  function finishDiscord(): Promise<void> {
    if (returning) return returning;
    const code = query.get('code');
    const state = query.get('state');
    const refused = query.get('error');
    const stored = tabStorage.get(K_PKCE);
    if ((!code && !refused) || !state || !stored) return (returning = Promise.resolve());
    returning = (async () => {
      tabStorage.remove(K_PKCE);
      const clean = new URL(loc.href);
      for (const key of ['code', 'state', 'error', 'error_description']) clean.searchParams.delete(key);
      history.replaceState(null, '', clean.toString());
      // Discord sends the player back with an error when they refuse (or Discord cannot go on).
      if (refused) {
        tabStorage.remove(K_AFTER);
        throw new Error(CANCELLED);
      }
      let pkce: { state: string; verifier: string; redirect_uri: string };
      try {
        pkce = JSON.parse(stored);
      } catch {
        return;
      }
      if (pkce.state !== state) throw new Error('State mismatch on the Discord redirect.');
      const answer = await sendJson('POST', '/auth/discord/exchange', {
        code,
        redirect_uri: pkce.redirect_uri,
        code_verifier: pkce.verifier,
        via: 'launcher',
      });
      if (!answer || typeof answer.session !== 'string') throw new Error('The server did not return a session.');
      keepSession(answer);
      const after = tabStorage.get(K_AFTER);
      tabStorage.remove(K_AFTER);
      if (after) loc.assign(after);
    })();
    return returning;
  }

  const info: AppInfo = {
    host: 'browser',
    version: defaults.version,
    platform: 'web',
    apiBase: API_BASE,
    manifestUrl: '/feed/version.properties',
    mock: false,
    webClientUrl: defaults.webClientUrl,
    discordInvite: defaults.discordInvite,
    downloadUrl: defaults.downloadUrl,
  };

  return {
    kind: 'browser',
    managesClient: false,
    updatesAtBoot: false,
    info: async () => ({ ...info }),
    http: send,
    session: async (): Promise<SessionInfo> => {
      await finishDiscord().catch((e) => {
        returnError = e instanceof Error ? e.message : String(e);
      });
      const token = storage.get(K_SESSION);
      let account: { username?: unknown; avatar_url?: unknown } = {};
      try {
        account = JSON.parse(storage.get(K_ACCOUNT) ?? '{}') ?? {};
      } catch {
        account = {};
      }
      return {
        signedIn: token !== null,
        username: typeof account.username === 'string' ? account.username : null,
        avatarUrl: typeof account.avatar_url === 'string' ? account.avatar_url : null,
        lastProfile: storage.get(K_PROFILE),
      };
    },
    saveLastProfile: async (name) => storage.set(K_PROFILE, name),
    signIn: async () => {
      const config = await sendJson('GET', '/launcher/config', undefined);
      const clientId = typeof config?.discord_client_id === 'string' ? config.discord_client_id : '';
      const redirect = typeof config?.redirect_uri === 'string' ? config.redirect_uri : '';
      if (config?.oauth_enabled !== true || !clientId || !redirect)
        throw new Error('Discord sign-in is not set up on the server.');
      const verifier = randomText(64);
      const state = randomText(24);
      tabStorage.set(K_PKCE, JSON.stringify({ state, verifier, redirect_uri: redirect }));
      tabStorage.set(K_MODE, 'discord');
      const url =
        DISCORD_ORIGIN +
        '/oauth2/authorize?client_id=' +
        formEncode(clientId) +
        '&response_type=code&scope=identify&redirect_uri=' +
        formEncode(redirect) +
        '&state=' +
        formEncode(state) +
        '&code_challenge=' +
        formEncode(await challengeOf(verifier)) +
        '&code_challenge_method=S256';
      loc.assign(url);
      // The page is leaving; the sign-in completes when it comes back.
      return new Promise<void>(() => undefined);
    },
    accountAuth: async (kind, body) => keepSession(await sendJson('POST', '/auth/account/' + kind, body)),
    signOut: async () => {
      if (storage.get(K_SESSION)) await send('POST', '/auth/logout', '{}').catch(() => undefined);
      storage.remove(K_SESSION);
      storage.remove(K_ACCOUNT);
      storage.remove(K_PROFILE);
    },
    openUrl: async (url) => {
      window.open(url, '_blank', 'noopener');
    },
    reserveTab: () => {
      // Opened while the click is still being handled, so pop-up blockers let it through.
      const tab = window.open('about:blank', '_blank');
      // The outside page must not reach back into this one through its opener.
      if (tab) tab.opener = null;
      return (url) => {
        if (!tab) {
          if (url) window.open(url, '_blank', 'noopener');
        } else if (url) tab.location.href = url;
        else tab.close();
      };
    },
    settings: async () => {
      try {
        return JSON.parse(storage.get(K_SETTINGS) ?? '{}') ?? {};
      } catch {
        return {};
      }
    },
    saveSettings: async (s: Settings) => storage.set(K_SETTINGS, JSON.stringify(s)),
    clientState: async (): Promise<ClientState> => {
      let remote: string | null = null;
      try {
        const res = await fetch('/feed/version.properties');
        if (res.ok) remote = parseProperties(await res.text()).version || null;
      } catch {
        remote = null;
      }
      return {
        installed: null,
        remote,
        upToDate: false,
        offline: remote === null,
        runtime: null,
        running: false,
        canPlay: true,
        message: null,
        changelog: null,
      };
    },
    updateClient: async () => {
      throw launcherOnly('Installing the client');
    },
    play: async () => {
      throw launcherOnly('Playing the desktop client');
    },
    onProgress: () => () => undefined,
    onClientExit: () => () => undefined,
    checkLauncherUpdate: async () => ({
      current: defaults.version,
      available: false,
      version: null,
      notes: null,
      date: null,
      error: null,
    }),
    installLauncherUpdate: async () => {
      throw launcherOnly('Updating');
    },
    render: async () => null,
    wantRenders: async () => undefined,
    fileUrl: (path) => path,
    takeSignInError: () => {
      const e = returnError;
      returnError = null;
      return e;
    },
    window: query.has('chrome')
      ? {
          minimize: () => undefined,
          toggleMaximize: () => {
            if (document.fullscreenElement) void document.exitFullscreen();
            else void document.documentElement.requestFullscreen?.();
          },
          close: () => window.close(),
        }
      : null,
  };
}

/** A sign-in started in order to play continues to the web client afterwards, with the look. */
export function rememberAfterSignIn(webClientUrl: string, look: string): void {
  const url = new URL(webClientUrl, window.location.href);
  url.searchParams.set('look', look);
  url.searchParams.set('from', 'launcher');
  tabStorage.set(K_AFTER, url.toString());
}
