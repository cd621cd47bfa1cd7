// The page in an ordinary browser: it talks to "/api" itself with a stored bearer session and
// signs in with Discord by PKCE. The game server here is a small stand-in answering inside the
// test; the suite against the development server lives beside the other cross-process tests.
import { expect, test } from 'vitest';
import type { Page as Tab, Route } from 'playwright-core';
import { createHash } from 'node:crypto';
import { chromiumSuite, newTab, servePage, shot } from './harness';
import { PROFILES } from './standInCore';

const suite = chromiumSuite(servePage);

type Seen = { method: string; path: string; auth: string | null; body: any };

/** Serves /api/* from a table of handlers and records each request. */
async function standInServer(tab: Tab, routes: Record<string, (req: Seen) => [number, unknown]>): Promise<Seen[]> {
  const seen: Seen[] = [];
  await tab.route('**/api/**', async (route: Route) => {
    const req = route.request();
    const url = new URL(req.url());
    const entry: Seen = {
      method: req.method(),
      path: url.pathname.slice('/api'.length),
      auth: (await req.allHeaders()).authorization ?? null,
      body: req.postData() ? JSON.parse(req.postData()!) : null,
    };
    seen.push(entry);
    const handler = routes[entry.method + ' ' + entry.path];
    const [status, body] = handler ? handler(entry) : [404, { error: 'Not found.' }];
    await route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
  });
  return seen;
}

const common = {
  'GET /launcher/status': () => [200, { players: 2 }] as [number, unknown],
  'GET /launcher/v2/store': () => [200, { products: [] }] as [number, unknown],
  'GET /launcher/v2/home': () => [200, {}] as [number, unknown],
  'GET /auth/v2/creator-code': () => [200, { eligible: false }] as [number, unknown],
};

test('account sign-in keeps a bearer session; a 401 forgets it; sign-out tells the server', async () => {
  const tab = await newTab(suite.browser);
  let profiles: [number, unknown] = [200, PROFILES];
  const seen = await standInServer(tab, {
    ...common,
    'POST /auth/account/sign-in': () => [200, { session: 'tok-1', account: { id: 7, username: 'Wren', type: 'tarnwick' }, twofa_enabled: true }],
    'GET /auth/profiles': (r) => (r.auth === 'Bearer tok-1' ? profiles : [401, { error: 'Sign in first.' }]),
    'POST /auth/logout': () => [200, {}],
  });
  await tab.goto(suite.server.url + '/');
  await tab.getByRole('button', { name: 'Sign in with Tarn-Wick account' }).click();
  await tab.getByLabel('Username', { exact: true }).fill('  Wren ');
  await tab.getByLabel('Password', { exact: true }).fill('hunter22');
  await tab.getByRole('button', { name: 'Sign in', exact: true }).click();
  await tab.locator('.navbar').waitFor();
  const signIn = seen.find((s) => s.path === '/auth/account/sign-in')!;
  expect(signIn.body).toEqual({ username: 'Wren', password: 'hunter22', label: 'Linux, Chrome', via: 'launcher' });
  expect(signIn.auth).toBeNull();
  expect(await tab.evaluate(() => localStorage.getItem('tarnwick.session'))).toBe('tok-1');
  expect(await tab.locator('.titlebar').count()).toBe(0);

  await tab.reload();
  await tab.locator('.navbar').waitFor();
  expect(await tab.locator('.balance').textContent()).toBe('12,500 tokens');

  profiles = [401, { error: 'Session expired.' }];
  await tab.reload();
  await tab.getByRole('heading', { name: 'Welcome to Tarn Wick' }).waitFor();
  expect(await tab.locator('.toast').textContent()).toBe('Your session ended. Sign in again.');
  expect(await tab.evaluate(() => localStorage.getItem('tarnwick.session'))).toBeNull();
  await tab.close();
});

test('sign-out posts the logout with the session and forgets it', async () => {
  const tab = await newTab(suite.browser);
  const seen = await standInServer(tab, {
    ...common,
    'GET /auth/profiles': () => [200, PROFILES],
    'POST /auth/logout': () => [200, {}],
  });
  await tab.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('tarnwick.session', 'tok-9');
      localStorage.setItem('tarnwick.account', JSON.stringify({ username: 'Wren', avatar_url: '' }));
    }
  });
  await tab.goto(suite.server.url + '/?chrome');
  await tab.locator('.titlebar').waitFor();
  await tab.getByRole('button', { name: /Wren/ }).click();
  await tab.getByRole('menuitem', { name: 'Sign out' }).click();
  await tab.getByRole('heading', { name: 'Welcome to Tarn Wick' }).waitFor();
  const logout = seen.find((s) => s.path === '/auth/logout')!;
  expect([logout.method, logout.auth, logout.body]).toEqual(['POST', 'Bearer tok-9', {}]);
  expect(await tab.evaluate(() => [localStorage.getItem('tarnwick.session'), localStorage.getItem('tarnwick.account')])).toEqual([null, null]);
  await tab.close();
});

test('Discord sign-in by PKCE in the browser', async () => {
  const tab = await newTab(suite.browser);
  const redirect = suite.server.url + '/';
  const seen = await standInServer(tab, {
    ...common,
    'GET /launcher/config': () => [200, { oauth_enabled: true, discord_client_id: '4242', redirect_uri: redirect }],
    'POST /auth/discord/exchange': () => [200, { session: 'tok-d', discord: { id: '99', username: 'Disco', avatar_url: null } }],
    'GET /auth/profiles': (r) => [r.auth === 'Bearer tok-d' ? 200 : 401, { ...PROFILES, discord: { id: '99', username: 'Disco', avatar_url: null, type: 'discord' } }],
  });
  let authorize: URL | null = null;
  await tab.route('https://discord.com/**', async (route) => {
    authorize = new URL(route.request().url());
    const back = new URL(redirect);
    back.searchParams.set('code', 'the-code');
    back.searchParams.set('state', authorize.searchParams.get('state')!);
    await route.fulfill({ status: 302, headers: { location: back.toString() } });
  });
  await tab.goto(suite.server.url + '/');
  await tab.getByRole('button', { name: 'Sign in with Discord' }).click();
  await tab.locator('.navbar').waitFor();

  const q = authorize!.searchParams;
  expect(authorize!.pathname).toBe('/oauth2/authorize');
  expect([q.get('client_id'), q.get('response_type'), q.get('scope'), q.get('redirect_uri'), q.get('code_challenge_method')]).toEqual([
    '4242', 'code', 'identify', redirect, 'S256',
  ]);
  expect(q.get('state')).toMatch(/^[A-Za-z0-9_-]{32}$/);
  const exchange = seen.find((s) => s.path === '/auth/discord/exchange')!;
  expect(exchange.body).toMatchObject({ code: 'the-code', redirect_uri: redirect, via: 'launcher' });
  expect(exchange.body.code_verifier).toMatch(/^[A-Za-z0-9_-]{86}$/);
  const challenge = createHash('sha256').update(exchange.body.code_verifier).digest('base64url');
  expect(q.get('code_challenge')).toBe(challenge);
  expect(await tab.evaluate(() => location.search)).toBe('');
  expect(await tab.locator('.account-kind').textContent()).toBe('Signed in with Discord');
  await shot(tab, 'browser-discord-signed-in');
  await tab.close();
});

test('Discord sign-in without server set-up says so', async () => {
  const tab = await newTab(suite.browser);
  await standInServer(tab, { ...common, 'GET /launcher/config': () => [200, { oauth_enabled: false }] });
  await tab.goto(suite.server.url + '/');
  await tab.getByRole('button', { name: 'Sign in with Discord' }).click();
  await tab.getByText('Discord sign-in is not set up on the server.').waitFor();
  await tab.close();
});

test.each([
  ['with a foreign state is refused', '?code=stolen&state=theirs', 'State mismatch on the Discord redirect.'],
  ['after a cancelled authorisation says so', '?error=access_denied&error_description=The+user+denied&state=mine', 'Sign-in was cancelled.'],
])('a return from Discord %s, cleans the address and forgets the attempt', async (_, query, said) => {
  const tab = await newTab(suite.browser);
  const seen = await standInServer(tab, { ...common });
  await tab.goto(suite.server.url + '/');
  await tab.evaluate(() => sessionStorage.setItem('tarnwick.pkce', JSON.stringify({ state: 'mine', verifier: 'v', redirect_uri: 'r' })));
  await tab.goto(suite.server.url + '/' + query);
  await tab.locator('.signin-panel .error', { hasText: said }).waitFor();
  expect(seen.some((s) => s.path === '/auth/discord/exchange')).toBe(false);
  expect(await tab.evaluate(() => [location.search, localStorage.getItem('tarnwick.session'), sessionStorage.getItem('tarnwick.pkce')])).toEqual([
    '',
    null,
    null,
  ]);
  await tab.close();
});
