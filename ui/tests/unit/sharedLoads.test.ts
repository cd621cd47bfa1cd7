// One round trip wherever one is enough: a read asked while the same read is under way joins it,
// item models are kept, a missing endpoint of an older server is remembered for the session, and
// each screen asks what it needs at once instead of after another answer.
import { beforeEach, describe, expect, test } from 'vitest';
import { ServerApi } from '../../src/api/serverApi';
import { Frame } from '../../src/frame/controller';
import { FEATURE_START, connectFeatures } from '../../src/features/index';
import { AccountActions } from '../../src/features/account/actions';
import { HiscoresActions } from '../../src/features/hiscores/actions';
import { MarketActions, SEARCH_QUIET_MS } from '../../src/features/market/actions';
import { MyShopActions } from '../../src/features/my-shop/actions';
import type { PageHost } from '../../src/host/pageHost';
import { SharedLoads } from '../../src/util/shared';
import { ManualTimers, settle } from './fakeBridge';

/** A promise and the functions that settle it. */
function held<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

/**
 * A server whose answers wait until the test gives them: `sent` lists the requests in order,
 * `answer` settles every request of that method and path still waiting.
 */
function heldServer() {
  const sent: string[] = [];
  const waiting: { key: string; ok: (a: { status: number; body: string }) => void }[] = [];
  const http = (method: string, path: string) => {
    const key = method + ' ' + path;
    sent.push(key);
    return new Promise<{ status: number; body: string }>((ok) => waiting.push({ key, ok }));
  };
  const answer = async (key: string, status: number, value: unknown) => {
    for (const w of waiting.filter((w) => w.key === key)) w.ok({ status, body: typeof value === 'string' ? value : JSON.stringify(value) });
    waiting.splice(0, waiting.length, ...waiting.filter((w) => w.key !== key));
    await settle();
  };
  return { sent, http, answer };
}

describe('SharedLoads', () => {
  test('a second asker joins the load under way; once it ended, the next ask loads again', async () => {
    const loads = new SharedLoads();
    const h = held<string>();
    let made = 0;
    const load = () => (made++, h.promise);
    const a = loads.join('k', load);
    const b = loads.join('k', load);
    expect(b).toBe(a);
    expect(made).toBe(1);
    h.resolve('x');
    expect(await b).toBe('x');
    await settle();
    void loads.join('k', () => (made++, Promise.resolve('y')));
    expect(made).toBe(2);
  });

  test('after `changed` and `forget` a new ask starts its own load, and the old one ending does not remove it', async () => {
    for (const end of ['changed', 'forget'] as const) {
      const loads = new SharedLoads();
      const old = held<string>();
      void loads.join('k', () => old.promise);
      loads[end]();
      const fresh = held<string>();
      const mine = loads.join('k', () => fresh.promise);
      old.resolve('old');
      await settle();
      // Still joined to the fresh load, not to a third.
      expect(loads.join('k', () => Promise.resolve('third'))).toBe(mine);
    }
  });

  test('kept answers stay until `forget`, survive `changed`; a failure is not kept', async () => {
    const loads = new SharedLoads();
    let made = 0;
    const ok = () => (made++, Promise.resolve('model'));
    await loads.keep('m', ok);
    loads.changed();
    await loads.keep('m', ok);
    expect(made).toBe(1);
    loads.forget();
    await loads.keep('m', ok);
    expect(made).toBe(2);
    await expect(loads.keep('f', () => Promise.reject(new Error('down')))).rejects.toThrow('down');
    await settle();
    expect(await loads.keep('f', () => Promise.resolve('up'))).toBe('up');
  });
});

describe('the server client', () => {
  test('reads of one path under way are joined; a POST meanwhile, or a sign-in, makes the next read its own', async () => {
    const server = heldServer();
    let signedIn = true;
    const api = new ServerApi({ http: server.http }, () => signedIn);
    const first = api.store();
    const second = api.store();
    expect(server.sent).toEqual(['GET /launcher/v2/store']);
    void api.buyWithTokens(1, 2, 1);
    await server.answer('POST /auth/v2/store/buy', 200, {});
    // The purchase may have changed the stock: the store is read again, from after it.
    const after = api.store();
    signedIn = false;
    void api.store().catch(() => undefined);
    expect(server.sent).toEqual(['GET /launcher/v2/store', 'POST /auth/v2/store/buy', 'GET /launcher/v2/store', 'GET /launcher/v2/store']);
    await server.answer('GET /launcher/v2/store', 200, { products: [] });
    expect((await first).products).toEqual([]);
    expect(await second).toEqual(await first);
    await after;
  });

  test('a GET that another reader asks after the first one ended goes to the server again', async () => {
    const server = heldServer();
    const api = new ServerApi({ http: server.http });
    const a = api.bonds();
    await server.answer('GET /launcher/v2/bonds', 404, '');
    await a;
    void api.bonds();
    expect(server.sent).toEqual(['GET /launcher/v2/bonds', 'GET /launcher/v2/bonds']);
  });

  test.each([
    ['home', '/launcher/v2/home', (api: ServerApi) => api.home(), null],
    ['store', '/launcher/v2/store', (api: ServerApi) => api.store(), '/auth/store'],
    ['token packs', '/launcher/v2/token-packs', (api: ServerApi) => api.tokenPacks(), '/auth/store'],
  ])('a missing %s endpoint is remembered until `forget`: the fallback is asked at once', async (_, path, call, fallback) => {
    const sent: string[] = [];
    const api = new ServerApi({
      http: async (_m, p) => {
        sent.push(p);
        return p === path ? { status: 404, body: '<html>Not Found</html>' } : { status: 200, body: '{"items":[]}' };
      },
    });
    const asked = (list: string[]) => list.filter((p) => p === path).length;
    await call(api);
    await call(api);
    expect(asked(sent)).toBe(1);
    if (fallback) expect(sent.filter((p) => p === fallback)).toHaveLength(2);
    api.forget();
    await call(api);
    expect(asked(sent)).toBe(2);
  });

  test('an endpoint that failed otherwise (500, no answer) is asked again', async () => {
    let status = 500;
    const sent: string[] = [];
    const api = new ServerApi({
      http: async (_m, p) => {
        sent.push(p);
        return { status, body: '{"error":"Database is down."}' };
      },
    });
    await expect(api.home()).rejects.toThrow('Database is down.');
    status = 0;
    await expect(api.home()).rejects.toThrow();
    status = 200;
    await api.home();
    expect(sent).toEqual(['/launcher/v2/home', '/launcher/v2/home', '/launcher/v2/home']);
  });

  test("an item's model is asked once for every asker, also after the first answer; a failure is asked again", async () => {
    let status = 0;
    const sent: string[] = [];
    const api = new ServerApi({
      http: async (_m, p) => {
        sent.push(p);
        return { status, body: status === 200 ? '{"format":1}' : '' };
      },
    });
    await expect(api.model('item', 4151)).rejects.toThrow();
    status = 200;
    const [a, b] = await Promise.all([api.model('item', 4151), api.model('item', 4151)]);
    expect(await api.model('item', 4151)).toBe(a);
    expect(b).toBe(a);
    expect(sent).toEqual(['/launcher/v2/model/item/4151', '/launcher/v2/model/item/4151']);
  });
});

/** A frame behind the held server, signed in. */
function frameOnHeld() {
  const server = heldServer();
  const host = { kind: 'browser', http: server.http, wantRenders: async () => undefined } as unknown as PageHost;
  const timers = new ManualTimers();
  const frame = new Frame({ host, start: FEATURE_START, timers, setHash: () => {}, getHash: () => '' });
  connectFeatures(frame);
  frame.merge({ session: { signedIn: true, username: 'Wren', avatarUrl: null, lastProfile: null } });
  return { frame, timers, server };
}

describe('what each screen asks at once', () => {
  beforeEach(() => localStorage.clear());

  test('the account load asks home and the store together with the characters', async () => {
    const { frame, server } = frameOnHeld();
    void frame.use(AccountActions).loadAccount(true);
    await settle();
    expect(server.sent.sort()).toEqual(['GET /auth/profiles', 'GET /launcher/v2/home', 'GET /launcher/v2/store']);
    // The creator code needs the account, so it waits for the characters.
    await server.answer('GET /auth/profiles', 200, { discord: { id: 7, username: 'Wren' }, profiles: [] });
    expect(server.sent.at(-1)).toBe('GET /auth/v2/creator-code');
  });

  test('My Shop asks the re-roll offer together with the shop, and the header joins the screen', async () => {
    const { frame, server } = frameOnHeld();
    const shop = frame.use(MyShopActions);
    void shop.loadShop();
    void shop.enter();
    await settle();
    expect(server.sent).toEqual(['GET /auth/v2/my-shop', 'GET /auth/v2/my-shop/reroll']);
  });

  test('the Trading Post asks the offers on entering at once; a changed search waits 250 ms', async () => {
    const { frame, timers, server } = frameOnHeld();
    const m = frame.use(MarketActions);
    m.enter();
    await settle();
    expect(server.sent).toContain('GET /launcher/trading-post/offers?kind=all');
    expect(timers.timeouts.filter((t) => t.ms === SEARCH_QUIET_MS)).toEqual([]);
    m.searchChanged('rune');
    expect(timers.timeouts.filter((t) => t.ms === SEARCH_QUIET_MS)).toHaveLength(1);
  });

  test("the podium's models are asked with the board, once each: the figures join them", async () => {
    const { frame, server } = frameOnHeld();
    const h = frame.use(HiscoresActions);
    h.enter();
    await settle();
    const podium = (list: string[]) => list.filter((p) => p.includes('/model/podium/'));
    expect(podium(server.sent)).toEqual(['1', '2', '3'].map((r) => 'GET /launcher/v2/model/podium/' + r + '?board=overall'));
    expect(server.sent).toContain('GET /launcher/hiscores/board?board=overall&page=0');
    for (const r of [1, 2, 3]) await server.answer('GET /launcher/v2/model/podium/' + r + '?board=overall', 200, { format: 1 });
    // The board arrives after the models: the figures it draws get the models kept for the visit.
    expect(await h.podiumModel(2, 'overall', -1, -1)).toEqual({ format: 1 });
    expect(podium(server.sent)).toHaveLength(3);
    h.stop();
    void h.podiumModel(2, 'overall', -1, -1);
    expect(podium(server.sent)).toHaveLength(4);
  });

  test('sign-out forgets a missing endpoint: the next session asks for it again', async () => {
    const { frame, server } = frameOnHeld();
    const home = frame.api.home();
    await server.answer('GET /launcher/v2/home', 404, '');
    expect(await home).toBeNull();
    expect(await frame.api.home()).toBeNull();
    expect(server.sent).toEqual(['GET /launcher/v2/home']);
    frame.host.signOut = async () => undefined;
    await frame.signOut();
    void frame.api.home();
    expect(server.sent).toEqual(['GET /launcher/v2/home', 'GET /launcher/v2/home']);
  });
});
