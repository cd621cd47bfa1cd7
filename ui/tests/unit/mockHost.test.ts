// Mock mode at the host seam: which calls the sample server answers, and what it stands in for.
import { describe, expect, test } from 'vitest';
import { ServerApi } from '../../src/api/serverApi';
import { mockHost, type MockKit } from '../../src/host/mockHost';
import type { PageHost } from '../../src/host/pageHost';
import { APP_INFO, CLIENT_OK, ManualTimers } from './fakeBridge';

const kit: MockKit = {
  server: {
    http: async (method, path) => ({ status: 200, body: JSON.stringify({ from: 'sample', method, path }) }),
    accountAuth: async () => ({}),
  },
  session: { signedIn: true, username: 'Tester', avatarUrl: '', lastProfile: null },
  client: { state: () => CLIENT_OK, installed: () => CLIENT_OK },
};

function real() {
  const sent: string[] = [];
  const host = {
    kind: 'browser',
    http: async (_m: string, path: string) => {
      sent.push(path);
      return path === '/launcher/v2/store' ? { status: 404, body: '<html>' } : { status: 200, body: '{"from":"server","players":1}' };
    },
  } as unknown as PageHost;
  return { host, sent };
}

const over = (mode: 'full' | 'auth', host: PageHost, search = '') =>
  mockHost(host, { mode, kit, info: { ...APP_INFO }, search, timers: new ManualTimers() });

describe('mock modes', () => {
  test('"auth" takes account data from the samples, public data and the older store from the server', async () => {
    const { host, sent } = real();
    const api = new ServerApi(over('auth', host));
    expect(await api.req('GET', '/auth/profiles')).toMatchObject({ from: 'sample' });
    expect(await api.req('GET', '/auth/v2/wallet')).toMatchObject({ from: 'sample' });
    await api.status();
    expect((await api.olderStore()).from).toBe('server');
    // A missing current store is stood in for by the sample one, before any older store.
    const store = await api.store();
    expect(store.source).toBe('v2');
    expect(sent).toEqual(['/launcher/status', '/auth/store', '/launcher/v2/store']);
  });

  test('full mock never reaches the host and shows no 3D podium or character', async () => {
    const { host, sent } = real();
    const api = new ServerApi(over('full', host));
    expect(await api.req('GET', '/launcher/news')).toMatchObject({ from: 'sample' });
    await expect(api.podiumModel(1, 'overall')).resolves.toBeNull();
    await expect(api.characterModel('wren')).resolves.toBeNull();
    expect(sent).toEqual([]);
  });

  test('the sample session, signed out with "signedout"; the page works the installation', async () => {
    const { host } = real();
    expect(await over('full', host).session()).toMatchObject({ signedIn: true, username: 'Tester' });
    expect((await over('full', host, '?mock&signedout').session()).signedIn).toBe(false);
    expect([over('auth', host).managesClient, over('auth', host).updatesAtBoot, over('auth', host).kind]).toEqual([true, false, 'browser']);
  });
});
