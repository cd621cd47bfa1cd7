// @vitest-environment node
// One set of sample data: mock mode and the development server read the same files the same
// way. Starts the built server (build/tarnwick-devserver, or TARNWICK_DEVSERVER_BIN) and asks
// both the same calls in the same order, as the account the sample session stands for.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { SampleBackend } from '../../src/mock/sampleServer';

const repo = resolve(import.meta.dirname, '../../..');
const sampleDir = join(repo, 'sampledata');
const binary = process.env.TARNWICK_DEVSERVER_BIN ?? join(repo, 'build/tarnwick-devserver');

let server: ChildProcess | null = null;
let base = '';
let token = '';
let dataDir = '';
// One for the whole file, as the server is: each test goes on from the state the last one left.
const mock = new SampleBackend({ delay: 0, sleep: async () => {} });

async function ask(method: string, path: string, body?: unknown, auth = token): Promise<[number, unknown]> {
  const res = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(auth ? { Authorization: 'Bearer ' + auth } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return [res.status, await res.json()];
}

beforeAll(async () => {
  if (!existsSync(binary)) return;
  dataDir = mkdtempSync(join(tmpdir(), 'sampledata-test-'));
  const child = spawn(binary, ['--port', '0', '--data', dataDir, '--sampledata', sampleDir, '--quiet', '--kdf-iterations', '1000'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  server = child;
  base = await new Promise<string>((ok, fail) => {
    createInterface({ input: child.stdout! }).once('line', ok);
    child.once('exit', (code) => fail(new Error('the development server exited with ' + code)));
  });
  // The first account of a fresh server is the one profiles.json was written for.
  const start = SampleBackend.startAccount();
  const [status, answer] = await ask('POST', '/auth/account/register', { username: start.username, password: 'hunter22!' }, '');
  expect(status).toBe(200);
  expect((answer as any).account).toEqual(start);
  token = (answer as any).session;
}, 30_000);

afterAll(() => {
  server?.kill('SIGTERM');
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

// In order: the calls that change state (creator code) see the earlier ones.
const CALLS: [string, string, unknown?][] = [
  ['GET', '/launcher/status'],
  ['GET', '/launcher/news'],
  ['GET', '/launcher/featured'],
  ['GET', '/launcher/v2/home'],
  ['GET', '/launcher/v2/ui'],
  ['GET', '/launcher/v2/pages/events'],
  ['GET', '/launcher/v2/pages/wiki-dragons'],
  ['GET', '/launcher/v2/pages/no-such-page'],
  ['GET', '/launcher/v2/store'],
  ['GET', '/launcher/v2/token-packs'],
  ['GET', '/launcher/v2/bonds'],
  ['GET', '/launcher/config'],
  ['GET', '/launcher/hiscores/meta'],
  ['GET', '/launcher/hiscores/board?board=skill:3&page=0&game_mode=1'],
  ['GET', '/launcher/hiscores/board?board=overall&page=2'],
  ['GET', '/launcher/hiscores/board?board=overall&page=999'],
  ['GET', '/launcher/hiscores/groups?board=overall&page=0&hardcore=1'],
  ['GET', '/launcher/hiscores/groups?board=overall&page=1'],
  ['GET', '/launcher/hiscores/board?board=overall&page=0'],
  ['GET', '/launcher/hiscores/board?board=overall&page=1&game_mode=1&xp_mode=-1'],
  ['GET', '/launcher/hiscores/board?board=skill:3&page=0&game_mode=4&group=FROSTBITE'],
  ['GET', '/launcher/hiscores/board?board=boss:Giant%20mole&page=0'],
  ['GET', '/launcher/hiscores/board?board=clue:all&page=0&xp_mode=0'],
  ['GET', '/launcher/hiscores/board?board=boss:Nobody&page=0'],
  ['GET', '/launcher/hiscores/groups?board=skill:2&page=0&hardcore=1'],
  ['GET', '/launcher/hiscores/groups?board=clue:all&page=0'],
  ['GET', '/launcher/hiscores/player?name=%20Zezima%20'],
  ['GET', '/launcher/hiscores/player?name='],
  ['GET', '/launcher/hiscores/player?name=Thirteen%20char'],
  ['GET', '/launcher/hiscores/group?name=Frostbite'],
  ['GET', '/launcher/hiscores/activity?name=Zezima'],
  ['GET', '/launcher/v2/model/item/4151'],
  ['GET', '/launcher/v2/model/item/1'],
  ['GET', '/launcher/v2/model/npc/7273'],
  ['GET', '/launcher/trading-post/offers?kind=all'],
  ['GET', '/launcher/trading-post/offers?kind=all&q=%20WHIP'],
  ['GET', '/launcher/trading-post/recent'],
  ['GET', '/auth/profiles'],
  ['GET', '/auth/v2/wallet'],
  ['GET', '/auth/v2/vote'],
  ['GET', '/auth/v2/my-shop'],
  ['GET', '/auth/v2/creator-code'],
  ['POST', '/auth/v2/creator-code', { code: '  ' }],
  ['POST', '/auth/v2/creator-code', { code: 'no such!' }],
  ['POST', '/auth/v2/creator-code', { code: ' wren ' }],
  ['POST', '/auth/v2/creator-code', { code: 'wren' }],
  ['GET', '/auth/v2/creator-code'],
  ['GET', '/auth/v2/2fa/status'],
  ['POST', '/auth/v2/2fa/confirm', { code: '123456' }],
  ['POST', '/auth/v2/2fa/remember', { code: '123456' }],
  ['POST', '/auth/v2/2fa/disable', { code: '123456' }],
  ['POST', '/auth/v2/2fa/device', { device_trust: 'nothing' }],
  ['POST', '/auth/account/sign-in', { username: ' ', password: 'x' }],
  ['POST', '/auth/account/register', { username: 'ab', password: 'long enough' }],
  ['POST', '/auth/account/register', { username: ' spaced ', password: 'short' }],
  ['POST', '/auth/account/recover', { username: 'Tester', password: 'long enough' }],
  ['POST', '/auth/account/recover', { username: 'Tester', recovery_code: 'x', password: 'short' }],
  ['POST', '/auth/v2/creator-code', '[1]'],
  ['GET', '/auth/v2/my-shop/reroll'],
  ['POST', '/auth/v2/my-shop/reveal', { slot: 2 }],
  ['POST', '/auth/v2/my-shop/reveal', { slot: 9 }],
  ['POST', '/auth/v2/my-shop/buy', { slot: 3, account_id: 1001 }],
  ['POST', '/auth/v2/my-shop/buy', { slot: 2, account_id: 42 }],
  ['POST', '/auth/v2/my-shop/buy', { slot: 2, account_id: 1001 }],
  ['POST', '/auth/v2/my-shop/buy', { slot: 2, account_id: 1001 }],
  ['POST', '/auth/v2/my-shop/buy', { slot: 4, account_id: 1001 }],
  ['POST', '/auth/v2/my-shop/reroll', {}],
  ['POST', '/auth/v2/my-shop/reroll', {}],
  ['GET', '/auth/v2/my-shop'],
  ['POST', '/auth/v2/my-shop/reveal', { slot: 0 }],
  ['POST', '/auth/v2/my-shop/reveal', { slot: 0 }],
  ['POST', '/auth/v2/my-shop/buy', { slot: 0, account_id: 1001 }],
  ['GET', '/auth/v2/my-shop/reroll'],
  ['POST', '/auth/v2/store/buy', { product_id: 103, account_id: 1001, quantity: 100 }],
  ['POST', '/auth/v2/store/buy', { product_id: 104, account_id: 1001 }],
  ['POST', '/auth/v2/store/buy', { product_id: 103, account_id: 1001, quantity: 101 }],
  ['POST', '/auth/v2/store/buy', { product_id: 103, account_id: 7 }],
  ['POST', '/auth/v2/store/buy', { product_id: 999, account_id: 1001 }],
  ['POST', '/auth/v2/store/buy', { product_id: 101, account_id: '101001' }],
  ['POST', '/auth/v2/store/buy', { product_id: 101, account_id: 1001 }],
  ['POST', '/auth/v2/store/buy', { product_id: 106, account_id: 1001 }],
  ['POST', '/auth/v2/store/buy', { product_id: 106, account_id: 1001 }],
  ['GET', '/launcher/v2/store'],
  ['GET', '/launcher/v2/render/7001/item.json'],
  ['GET', '/launcher/v2/render/4151/worn.json'],
  ['GET', '/auth/v2/wallet'],
  ['POST', '/auth/v2/coupons/check', { code: ' winter25 ', pack_id: 3 }],
  ['POST', '/auth/v2/coupons/check', { code: 'bonus200', pack_id: 3 }],
  ['POST', '/auth/v2/coupons/check', { code: 'BONUS200', pack_id: 1 }],
  ['POST', '/auth/v2/coupons/check', { code: 'NOPE', pack_id: 1 }],
  ['POST', '/auth/v2/coupons/check', { code: 'WINTER25', pack_id: 77 }],
  ['POST', '/auth/v2/token-packs/buy', { pack_id: 77 }],
  ['POST', '/auth/v2/bonds/buy', { account_id: 1001, quantity: 0 }],
  ['POST', '/auth/v2/bonds/buy', { account_id: 42, quantity: 5 }],
  ['GET', '/auth/store'],
  ['POST', '/auth/store/buy', { product_id: 'nope' }],
  ['GET', '/auth/store/status?session=nothing'],
  ['GET', '/auth/v2/fc/characters'],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=Tarn%20Wick&after=0'],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=%20tarn%20wick%20&after=2'],
  ['GET', '/auth/v2/fc/messages?account_id=101001&channel=Tarn%20Wick&after=0'],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=&after=0'],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=Zezima&after=0'],
  ['POST', '/auth/v2/fc/send', { account_id: 1001, channel: 'Tarn Wick', text: ' ' }],
  ['POST', '/auth/v2/fc/send', { account_id: 7, channel: 'Tarn Wick', text: 'hi' }],
  ['POST', '/auth/v2/fc/send', { account_id: 1001, channel: '', text: 'hi' }],
  ['POST', '/auth/v2/fc/send', { account_id: 1001, channel: 'Tarn Wick', text: 'a'.repeat(81) }],
  ['POST', '/auth/v2/fc/leave', { account_id: 1001, channel: 'Tarn Wick' }],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=Nobody%20Here&after=0'],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=lynx%20titan&after=0'],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=tester&after=0'],
  ['POST', '/auth/v2/fc/send', { account_id: 1001, channel: 'Lynx Titan', text: 'hi' }],
  ['POST', '/auth/v2/fc/send', { account_id: 1001, channel: 'Nobody Here', text: 'hi' }],
  ['POST', '/auth/v2/fc/leave', { account_id: 7, channel: 'Zezima' }],
  ['POST', '/auth/v2/fc/leave', { account_id: 1001, channel: 'Zezima' }],
  ['GET', '/auth/v2/fc/messages?account_id=1001&channel=Tarn%20Wick&after=0'],
];

describe.skipIf(!existsSync(binary))('mock mode and the development server', () => {
  test('every sample file is read by one of them', async () => {
    const files = readdirSync(sampleDir).filter((f) => f.endsWith('.json')).map((f) => f.slice(0, -5));
    const [, served] = await ask('GET', '/__test/sample-files');
    const byServer = (served as { files: string[] }).files;
    const mockSource = readdirSync(resolve(repo, 'ui/src/mock'))
      .map((f) => readFileSync(resolve(repo, 'ui/src/mock', f), 'utf8'))
      .join('\n');
    const byMock = [...mockSource.matchAll(/from '@sampledata\/([a-z0-9-]+)\.json'/g)].map((m) => m[1]);
    expect(files.filter((f) => !byServer.includes(f) && !byMock.includes(f))).toEqual([]);
    expect(byMock.filter((f) => !files.includes(f))).toEqual([]);
  });

  /** The Trading Post's times follow the clock in both: compared as whole minutes of age. */
  function tradingPostAges(answer: any) {
    for (const row of [...(answer.offers ?? []), ...(answer.trades ?? [])])
      for (const key of ['listed_at', 'traded_at']) if (typeof row[key] === 'number') row[key] = Math.round((Date.now() - row[key]) / 60_000);
  }

  // About a hundred calls to a real process: a busy machine needs the room.
  test('each call gets the same status and answer from both', async () => {
    for (const [method, path, body] of CALLS) {
      const text = body === undefined ? null : typeof body === 'string' ? body : JSON.stringify(body);
      const fromMock = await mock.http(method, path, text);
      const res = await fetch(base + path, {
        method,
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
        body: text ?? undefined,
      });
      const fromServer: [number, any] = [res.status, await res.json()];
      // The server names itself as the Discord stand-in; the page does not read it.
      if (path === '/launcher/config') delete fromServer[1].discord_origin;
      const fromSamples: [number, any] = [fromMock.status, JSON.parse(fromMock.body)];
      if (path.includes('/trading-post/')) for (const answer of [fromSamples, fromServer]) tradingPostAges(answer[1]);
      // The server's made-up trades come first; the sample trades follow.
      if (path.includes('/trading-post/recent')) fromServer[1].trades = fromServer[1].trades.slice(-fromSamples[1].trades.length);
      expect(fromSamples, method + ' ' + path).toEqual(fromServer);
    }
  }, 30_000); // about a hundred real requests on a machine that may be busy

  test('checkouts and chat lines: the same answers but for their fresh ids and times', async () => {
    const both = async (method: string, mockPath: string, serverPath: string, body?: unknown) => {
      const fromMock = await mock.http(method, mockPath, body === undefined ? null : JSON.stringify(body));
      const [status, fromServer] = await ask(method, serverPath, body);
      return [
        [fromMock.status, JSON.parse(fromMock.body)],
        [status, fromServer as any],
      ] as const;
    };
    const [[, mockBuy], [, serverBuy]] = await both('POST', '/auth/v2/token-packs/buy', '/auth/v2/token-packs/buy', { pack_id: 2, account_id: 1001 });
    expect(mockBuy.checkout_url).toBe('/checkout/' + mockBuy.session_id);
    expect(serverBuy.checkout_url).toBe(base + '/checkout/' + serverBuy.session_id);
    const [mockId, serverId] = [mockBuy.session_id, serverBuy.session_id];
    for (const a of [mockBuy, serverBuy]) delete a.session_id, delete a.checkout_url;
    expect(mockBuy).toEqual(serverBuy);
    // Paid on the server's checkout page (mock mode pays on its own): paid twice, then claimed
    // with the tokens, and claimed from then on.
    expect((await fetch(base + '/checkout/' + serverId + '/pay', { method: 'POST', redirect: 'manual' })).status).toBe(303);
    for (let i = 0; i < 5; i++) {
      const [m, s] = await both('GET', '/auth/store/status?session=' + mockId, '/auth/store/status?session=' + serverId);
      expect(m, 'status ask ' + i).toEqual(s);
    }
    const [mockWallet, serverWallet] = await both('GET', '/auth/v2/wallet', '/auth/v2/wallet');
    expect(mockWallet).toEqual(serverWallet);

    const [[, mockLine], [, serverLine]] = await both('POST', '/auth/v2/fc/send', '/auth/v2/fc/send', { account_id: 1001, channel: 'Zezima', text: ' hello ' });
    expect(Math.abs(mockLine.message.at - serverLine.message.at)).toBeLessThan(60_000);
    delete mockLine.message.at, delete serverLine.message.at;
    expect(mockLine).toEqual(serverLine);
  });

  test('chat: names and messages are counted in characters, and each channel has its own members', async () => {
    const both = async (method: string, path: string, body?: unknown) => {
      const fromMock = await mock.http(method, path, body === undefined ? null : JSON.stringify(body));
      const [status, fromServer] = await ask(method, path, body);
      return [[fromMock.status, JSON.parse(fromMock.body)], [status, fromServer as any]];
    };
    // Fifty "é" are 100 bytes but 50 characters, within the 80 of a message.
    for (const [status, answer] of await both('POST', '/auth/v2/fc/send', { account_id: 1001, channel: 'Zezima', text: 'é'.repeat(50) }))
      expect([status, answer.message?.text]).toEqual([200, 'é'.repeat(50)]);
    // Twelve accented characters make a name that may have a channel: nobody has this one.
    for (const [status, answer] of await both('GET', '/auth/v2/fc/messages?account_id=1001&channel=' + encodeURIComponent('É' + 'é'.repeat(11)) + '&after=0'))
      expect([status, answer.code]).toEqual([404, 'no_channel']);
    const members = async (channel: string) =>
      (await both('GET', '/auth/v2/fc/messages?account_id=1001&channel=' + encodeURIComponent(channel) + '&after=0')).map(([, a]) => a.channel.members.map((m: any) => m.name));
    expect(await members('Tarn Wick')).toEqual([
      ['Mod Ash', 'Zezima', 'Ranger', 'Tester'],
      ['Mod Ash', 'Zezima', 'Ranger', 'Tester'],
    ]);
    expect(await members('Zezima')).toEqual([
      ['Zezima', 'Woox', 'Sparc Mac', 'Tester'],
      ['Zezima', 'Woox', 'Sparc Mac', 'Tester'],
    ]);
  });

  test('a link code is fresh on the server and the sample one in mock mode', async () => {
    const fromMock = JSON.parse((await mock.http('POST', '/auth/link-code', '{}')).body);
    const [status, fromServer] = await ask('POST', '/auth/link-code', {});
    expect(status).toBe(200);
    expect(Object.keys(fromServer as object)).toEqual(Object.keys(fromMock));
    expect(fromMock.code).toBe(JSON.parse(readFileSync(join(sampleDir, 'link-code.json'), 'utf8')).code);
  });
});
