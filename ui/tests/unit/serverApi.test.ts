import { describe, expect, test } from 'vitest';
import { ApiError, ServerApi, isMissing } from '../../src/api/serverApi';

type Answer = { status: number; body: string } | Error | string;

/** A host whose `http` answers every request with one fixed answer and records the requests. */
function apiWith(answer: Answer, opts: { signedIn?: boolean } = {}) {
  const sent: { method: string; path: string; body: string | null }[] = [];
  const host = {
    http: async (method: string, path: string, body: string | null) => {
      sent.push({ method, path, body });
      if (answer instanceof Error || typeof answer === 'string') throw answer;
      return answer;
    },
  };
  return { api: new ServerApi(host, () => opts.signedIn ?? true), sent };
}

const html = '<!doctype html><html><body>Not Found</body></html>';

describe('transport', () => {
  test.each<[string, Answer, Record<string, unknown> | { error: string; status: number; notJson?: boolean }]>([
    ['200 JSON', { status: 200, body: '{"a":1}' }, { a: 1 }],
    ['204 empty', { status: 204, body: '' }, {}],
    ['200 JSON array counts as an empty object', { status: 200, body: '[1,2]' }, {}],
    ['200 HTML', { status: 200, body: html }, { error: 'The server returned 200.', status: 200, notJson: true }],
    ['500 with error text', { status: 500, body: '{"error":"Database is down."}' }, { error: 'Database is down.', status: 500 }],
    ['400 error not a string', { status: 400, body: '{"error":{"code":3}}' }, { error: 'The server returned 400.', status: 400 }],
    ['502 HTML', { status: 502, body: html }, { error: 'The server returned 502.', status: 502, notJson: true }],
    ['status 0', { status: 0, body: '' }, { error: 'The server is not answering.', status: 0 }],
    ['host error text', 'Command api_request: invalid argument "path".', { error: 'Command api_request: invalid argument "path".', status: 0 }],
    ['host Error', new Error('bad path'), { error: 'bad path', status: 0 }],
    ['host error without text', new Error(''), { error: 'The server is not answering.', status: 0 }],
  ])('%s', async (_, answer, expected) => {
    const { api } = apiWith(answer);
    const got = api.req('GET', '/x');
    if ('error' in expected && typeof expected.error === 'string' && 'status' in expected) {
      const e = await got.catch((e) => e);
      expect(e).toBeInstanceOf(ApiError);
      expect(e.message).toBe(expected.error);
      expect(e.status).toBe(expected.status);
      expect(e.notJson).toBe(expected.notJson ?? false);
    } else {
      await expect(got).resolves.toEqual(expected);
    }
  });

  test('bodies are sent as JSON text, GET sends none', async () => {
    const { api, sent } = apiWith({ status: 200, body: '{"code":"ABC"}' });
    await api.linkCode();
    await api.profiles();
    expect(sent).toEqual([
      { method: 'POST', path: '/auth/link-code', body: '{}' },
      { method: 'GET', path: '/auth/profiles', body: null },
    ]);
  });
});

describe('missing endpoints', () => {
  test.each<[number, string, boolean]>([
    [404, '{"error":"no"}', true],
    [405, '', true],
    [400, html, true],
    [403, html, true],
    [400, '{"error":"Bad input."}', false],
    [401, '{"error":"Sign in."}', false],
    [500, html, false],
    [200, html, false],
  ])('status %d with %s: missing %s', async (status, body, missing) => {
    const { api } = apiWith({ status, body });
    const e = await api.req('GET', '/x').catch((e) => e);
    expect(isMissing(e)).toBe(missing);
    if (missing) {
      await expect(api.ui()).resolves.toBeNull();
      await expect(api.wallet()).resolves.toBeNull();
      await expect(api.home()).resolves.toBeNull();
    } else {
      await expect(api.wallet()).rejects.toBeInstanceOf(ApiError);
    }
  });

  test('a page is null on 404 only', async () => {
    await expect(apiWith({ status: 404, body: html }).api.page('rules')).resolves.toBeNull();
    await expect(apiWith({ status: 405, body: html }).api.page('rules')).rejects.toThrow('The server returned 405.');
  });
});

describe('endpoint rules', () => {
  test.each([
    ['{"players":5,"reboot_seconds":-1}', { players: 5, rebootSeconds: -1 }],
    ['{"players":5}', { players: 5, rebootSeconds: -1 }],
    ['{"players":5,"reboot_seconds":90}', { players: 5, rebootSeconds: 90 }],
    ['{"players":5,"updating":true,"reboot_seconds":90}', { players: 5, rebootSeconds: 0 }],
  ])('status %s', async (body, expected) => {
    await expect(apiWith({ status: 200, body }).api.status()).resolves.toEqual(expected);
  });

  test('a status without a player count is no answer', async () => {
    const e = await apiWith({ status: 200, body: '{"players":"many"}' }).api.status().catch((e) => e);
    expect([e.message, e.status]).toEqual(['The server is not answering.', 0]);
  });

  test.each([
    ['{"nav":[],"strings":{}}', null],
    ['{"nav":[{"id":"a"}]}', null],
    ['{"nav":{"id":"a"},"strings":{}}', null],
    // A tab without a label or target is left out, and a list of none counts as none.
    ['{"nav":[{"id":"a"}],"strings":{"k":"v"}}', null],
    [
      '{"nav":[null,{"id":"a","label":"A","target":{"type":"screen","value":"home"}},{"id":7}],"strings":{"k":"v","n":3}}',
      { nav: [{ id: 'a', label: 'A', target: { type: 'screen', value: 'home' }, icon: { type: 'builtin', value: '' } }], strings: { k: 'v' } },
    ],
  ])('ui %s', async (body, expected) => {
    await expect(apiWith({ status: 200, body }).api.ui()).resolves.toEqual(expected);
  });

  test('lists default to empty, featured failures give nothing', async () => {
    const empty = apiWith({ status: 200, body: '{}' }).api;
    await expect(empty.news()).resolves.toEqual([]);
    await expect(empty.tradingPostOffers()).resolves.toEqual([]);
    await expect(empty.featured()).resolves.toBeNull();
    await expect(apiWith({ status: 500, body: '' }).api.featured()).resolves.toBeNull();
  });

  test('a link code answer without a code fails with status 500', async () => {
    const e = await apiWith({ status: 200, body: '{}' }).api.linkCode().catch((e) => e);
    expect([e.message, e.status]).toEqual(['The server did not return a code.', 500]);
  });

  test('defaults of answers', async () => {
    const api = apiWith({ status: 200, body: '{}' }).api;
    await expect(api.claimCreatorCode(' X ')).resolves.toBe('Creator code added.');
    await expect(api.twoFactorForget()).resolves.toBe(0);
    await expect(api.twoFactorConfirm('1', false, 'l')).resolves.toEqual({ backupCodes: [], deviceTrust: null });
    await expect(api.purchaseStatus('s')).resolves.toBe('pending');
    await expect(api.rerollOffer()).resolves.toEqual({ enabled: false, priceTokens: 0, used: false });
    await expect(api.myShop()).resolves.toBeNull();
  });

  test('query values are escaped and names trimmed', async () => {
    const { api, sent } = apiWith({ status: 200, body: '{"offers":[],"name":"Iron Wren"}' });
    await api.hiscoresPlayer('  Iron Wren ');
    await api.tradingPostOffers('  rune & co ');
    await api.tradingPostOffers('   ');
    await api.hiscoresBoard('skill:attack', 2, 4, -1, 'The Group');
    await api.hiscoresGroups('overall', 0, true);
    expect(sent.map((s) => s.path)).toEqual([
      '/launcher/hiscores/player?name=Iron%20Wren',
      '/launcher/trading-post/offers?kind=all&q=rune%20%26%20co',
      '/launcher/trading-post/offers?kind=all',
      '/launcher/hiscores/board?board=skill%3Aattack&page=2&game_mode=4&group=The%20Group',
      '/launcher/hiscores/groups?board=overall&page=0&hardcore=1',
    ]);
  });
});

describe('store', () => {
  test('a missing current store falls back to the older one when signed in', async () => {
    const sent: string[] = [];
    const api = new ServerApi({
      http: async (_m, path) => {
        sent.push(path);
        if (path.startsWith('/launcher/v2/')) return { status: 404, body: html };
        return {
          status: 200,
          body: JSON.stringify({
            payments: true,
            items: [
              { id: 1, name: 'Whip', category: 'Weapons', price: '€5.00', obj_id: 4151 },
              { id: 2, name: '100 tokens', price: '€1.00', obj_id: -1, count: 100 },
              { id: 3, name: 'Cape', category: null, price: '€2.00', obj_id: 0 },
              { id: 4, name: 'Axe', category: 'Weapons', price: '€3.00', obj_id: 1351 },
            ],
          }),
        };
      },
    });
    const store = await api.store();
    expect(sent).toEqual(['/launcher/v2/store', '/auth/store']);
    expect(store.source).toBe('v1');
    expect(store.categories).toEqual([
      { id: 'Weapons', name: 'Weapons' },
      { id: 'Items', name: 'Items' },
    ]);
    expect(store.products.map((p) => [p.id, p.category, p.money, p.legacy])).toEqual([
      ['1', 'Weapons', '€5.00', true],
      ['3', 'Items', '€2.00', true],
      ['4', 'Weapons', '€3.00', true],
    ]);
    const packs = await api.tokenPacks();
    expect(packs.packs.map((p: any) => p.id)).toEqual(['2']);
  });

  test('signed out, the older store is not asked', async () => {
    const { api, sent } = apiWith({ status: 404, body: '' }, { signedIn: false });
    const e = await api.store().catch((e) => e);
    expect([e.message, e.status]).toEqual(['Sign in to see the store.', 401]);
    const e2 = await api.tokenPacks().catch((e) => e);
    expect([e2.message, e2.status]).toEqual(['Sign in to buy tokens.', 401]);
    expect(sent.map((s) => s.path)).toEqual(['/launcher/v2/store', '/launcher/v2/token-packs']);
  });

  test('current-store products: sale only when the sale price is below the list price', async () => {
    const products = [
      { id: 'a', title: 'A', price_tokens: 400, price_now_tokens: 300, sale_price_tokens: 300, percent_off: 25, sale_ends_at: 'T' },
      { id: 'b', title: 'B', price_tokens: 400, price_now_tokens: 400, sale_price_tokens: 400, percent_off: 25, sale_ends_at: 'T' },
      { id: 'c', new: true, tag: 'Hot', price_tokens: 5, max_quantity: 0, try_on: { obj: 9, use_anim: 3, render: 'r' } },
      { id: 'd', grants: [{ type: 'bundle' }, { type: 'item', obj: 77 }], renders: { item: '/r.png' } },
    ];
    const { api } = apiWith({ status: 200, body: JSON.stringify({ products }) });
    const got = (await api.store()).products;
    expect(got.map((p) => [p.priceTokens, p.wasTokens, p.percentOff, p.saleEndsAt])).toEqual([
      [300, 400, 25, 'T'],
      [400, null, 0, null],
      [5, null, 0, null],
      [null, null, 0, null],
    ]);
    expect(got[2]).toMatchObject({ tag: 'New', isNew: true, maxQuantity: 1, objId: 9, useAnim: 3, recipe: 'r' });
    expect(got[3]).toMatchObject({ objId: 77, useAnim: -1, recipe: '', imageUrl: '/r.png', description: '' });
  });
});
