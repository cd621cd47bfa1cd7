// Mock mode, at the host seam: a PageHost that wraps the real one (the launcher's or the
// browser's) and answers from the sample data instead, so that no action of the page knows
// about mock mode. Full mock answers every server call from the sample server; "auth" mock
// takes the account data from it and the public data from the real server. The sign-in, the
// session and Play are simulated; in an ordinary browser the installation is too.
import type { AppInfo, ClientState, HttpAnswer, ProgressEvent, SessionInfo } from './commands';
import { bodyIsNotJson, missingEndpoint, type AccountKind, type PageHost } from './pageHost';
import { sleep, type Timers } from '../util/timers';

export type MockMode = 'off' | 'full' | 'auth';

/** A stand-in server: answers a request with a status and a body text. */
export interface SampleServer {
  http(method: string, path: string, body: string | null): Promise<HttpAnswer>;
  accountAuth(kind: AccountKind, body: Record<string, unknown>): Promise<unknown>;
}

/** The installation as mock mode pretends it, when no core stands behind the page. */
export interface MockClient {
  state(channel: string): ClientState;
  /** After a simulated download: the client is current. */
  installed(channel: string): ClientState;
}

/** What mock mode brings: the sample server, the sample session and the sample installation. */
export interface MockKit {
  server: SampleServer;
  session: SessionInfo;
  client: MockClient;
}

/** The simulated download of mock mode's Play: eleven steps of a 30 MB client, 120 ms apart. */
export const MOCK_DOWNLOAD = { file: 'dudadod-client.jar', total: 30_000_000, steps: 11, everyMs: 120, message: 'Downloading the client' };

/** How long the simulated Discord sign-in takes. */
export const MOCK_SIGN_IN_MS = 600;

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

/**
 * Which server calls the sample server answers: all of them in full mock; in "auth" mock the
 * account data (under /auth/), except the older store's catalogue, which is public data.
 */
export function sampleAnswers(mode: MockMode, path: string): boolean {
  return mode === 'full' || (mode === 'auth' && path.startsWith('/auth/') && path !== '/auth/store');
}

/** Where "auth" mock lets the sample data stand in for a server that lacks the endpoint. */
const STANDS_IN = new Set(['/launcher/v2/store', '/launcher/v2/token-packs', '/launcher/v2/bonds']);

/** 3D podium and character models are never asked in mock mode: they answer "missing". */
const NO_MODELS = /^\/(launcher\/v2\/model\/podium|auth\/v2\/model\/character)\//;

export interface MockOptions {
  mode: Exclude<MockMode, 'off'>;
  kit: MockKit;
  /** The application information as the real host gave it. */
  info: AppInfo;
  /** The page address's query text ("signedout" starts signed out). */
  search: string;
  timers: Timers;
}

export function mockHost(inner: PageHost, opts: MockOptions): PageHost {
  const { mode, kit, timers } = opts;
  const sample = (m: string, p: string, b: string | null) => kit.server.http(m, p, b);
  const progressHandlers = new Set<(e: ProgressEvent) => void>();
  // Without a core the sample installation answers; inside the launcher the core still does.
  const ownClient = inner.kind !== 'launcher';
  let channel = 'stable';

  const download = async () => {
    const { file, total, steps, everyMs, message } = MOCK_DOWNLOAD;
    for (let i = 0; i < steps; i++) {
      if (i > 0) await sleep(timers, everyMs);
      const e: ProgressEvent = { task: 'client', phase: 'download', file, done: (total * i) / (steps - 1), total, message };
      for (const h of [...progressHandlers]) h(e);
    }
  };

  return {
    ...inner,
    managesClient: true,
    // The sample installation is not the player's: boot leaves the real one alone.
    updatesAtBoot: false,
    info: async () => ({ ...opts.info, mock: mode }),
    http: async (method, path, body) => {
      if (NO_MODELS.test(path)) return { status: 404, body: '' };
      if (sampleAnswers(mode, path)) return sample(method, path, body);
      const answer = await inner.http(method, path, body);
      if (method === 'GET' && STANDS_IN.has(path) && missingEndpoint(answer.status, bodyIsNotJson(answer.body)))
        return sample(method, path, body);
      return answer;
    },
    session: async () =>
      new URLSearchParams(opts.search).has('signedout')
        ? { signedIn: false, username: null, avatarUrl: null, lastProfile: null }
        : { ...kit.session },
    signIn: () => sleep(timers, MOCK_SIGN_IN_MS),
    accountAuth: (kind, body) => kit.server.accountAuth(kind, body),
    settings: async () => {
      const s = await inner.settings();
      channel = s.channel ?? 'stable';
      return s;
    },
    saveSettings: (s) => {
      channel = s.channel;
      return inner.saveSettings(s);
    },
    clientState: () => (ownClient ? Promise.resolve(kit.client.state(channel)) : inner.clientState()),
    updateClient: async () => {
      if (!ownClient) return inner.updateClient();
      await download();
      return kit.client.installed(channel);
    },
    play: async () => {
      await download();
      if (ownClient) kit.client.installed(channel);
      return 'Started (mock).';
    },
    onProgress: (handler) => {
      progressHandlers.add(handler);
      const stopInner = inner.onProgress(handler);
      return () => {
        progressHandlers.delete(handler);
        stopInner();
      };
    },
  };
}

/**
 * The host the page runs on: the real one, or the mock host around it when the page address
 * (else the application information) asks for mock mode. Also gives the information to show.
 */
export async function hostFor(
  base: PageHost,
  search: string,
  timers: Timers,
  loadKit: (() => Promise<MockKit>) | null,
): Promise<{ host: PageHost; info: AppInfo }> {
  const info = { ...(await base.info()) };
  const fromQuery = mockOfQuery(search);
  const mode = fromQuery ?? mockOfInfo(info.mock);
  if (fromQuery) info.mock = fromQuery;
  if (mode === 'off' || !loadKit) return { host: base, info };
  const kit = await loadKit();
  const host = mockHost(base, { mode, kit, info, search, timers });
  return { host, info: await host.info() };
}
