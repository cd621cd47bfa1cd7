// The page in browser mode against the real development server: boot, the game-account sign-in
// with real authenticator codes, register and its recovery codes, recover, Discord through the
// server's stand-in, sign-out, the session that the server ends, and the dialogs after a sign-in.
import { describe, expect, test, vi } from 'vitest';
import type { Page as Tab } from 'playwright-core';
import { chromiumSuite, shot, startDevserver, totp, totpStep } from './harness';
import {
  button,
  codeAfter,
  dialog,
  enableTwoFactor,
  errorLine,
  field,
  freshName,
  openPage,
  register,
  stored,
  toast,
  type Seen,
} from './devserverKit';

// Each test drives real processes (and several sign-ins); a busy machine needs the room.
vi.setConfig({ testTimeout: 90_000 });

const suite = chromiumSuite(() => startDevserver());
const open = (path = '/', opts = {}) => openPage(suite.browser, suite.server, path, opts);
const welcome = (tab: Tab) => tab.getByRole('heading', { name: 'Welcome to Tarn Wick' });
const signedIn = (tab: Tab) => tab.locator('.navbar').waitFor();
const at = (seen: Seen[], path: string) => seen.findIndex((s) => s.path === path);

async function signInWithPassword(tab: Tab, username: string, password: string) {
  await button(tab, 'Sign in with Tarn-Wick account').click();
  await field(tab, 'Username').fill(username);
  await field(tab, 'Password').fill(password);
  await button(tab, 'Sign in').click();
}

describe('boot and the first visit', () => {
  test('boots in order, registers, shows the recovery codes, then the secure and creator-code dialogs', async () => {
    const { tab, seen } = await open('/', { clipboard: true });
    await welcome(tab).waitFor();
    await shot(tab, 'devserver-signin-choose');
    // Signed out: the world status and the navigation first, then public content, then the feed.
    await expect.poll(() => at(seen, '/feed/version.properties')).toBeGreaterThan(-1);
    await expect.poll(() => at(seen, '/api/launcher/v2/store')).toBeGreaterThan(-1);
    expect(at(seen, '/api/launcher/status')).toBe(0);
    expect(at(seen, '/api/launcher/v2/ui')).toBe(1);
    expect(at(seen, '/api/launcher/v2/home')).toBeGreaterThan(1);
    expect(seen.some((s) => s.path.startsWith('/api/auth/'))).toBe(false);
    await expect.poll(() => tab.getByRole('status', { name: 'World status' }).count()).toBe(0);

    const name = freshName('New');
    await button(tab, 'Create an account').click();
    await field(tab, 'Username (3 to 12 letters, numbers, spaces)').fill(name);
    await field(tab, 'Password (at least 8 characters)').fill('seven777');
    await field(tab, 'Password again').fill('seven777');
    await field(tab, 'Password again').press('Enter');
    await tab.getByRole('heading', { name: 'Your recovery codes' }).waitFor();
    const codes = await tab.getByRole('list', { name: 'Recovery codes' }).getByRole('listitem').allTextContents();
    expect(codes).toHaveLength(8);
    for (const c of codes) expect(c).toMatch(/^[A-Z2-7]{5}-[A-Z2-7]{5}$/);
    const reg = seen.find((s) => s.path === '/api/auth/account/register')!;
    expect(reg.body).toEqual({ username: name, password: 'seven777', label: 'Linux, Chrome', via: 'launcher' });
    await shot(tab, 'devserver-signin-codes');
    await button(tab, 'Copy codes').click();
    await expect.poll(() => toast(tab).textContent()).toBe('Copied.');
    expect(await tab.evaluate(() => navigator.clipboard.readText())).toBe(codes.join('\n'));
    // The session is the server's: it is kept before the codes are confirmed, and it works.
    const token = await stored(tab, 'tarnwick.session');
    expect((await suite.server.call('GET', '/auth/profiles', undefined, token!)).status).toBe(200);

    await button(tab, 'I have saved them').click();
    await dialog(tab).getByRole('heading', { name: 'Secure your account' }).waitFor();
    expect(await tab.locator('.account-name').textContent()).toBe(name);
    expect(await tab.locator('.account-kind').textContent()).toBe('Tarn-Wick account');
    expect(await tab.locator('.balance').textContent()).toMatch(/^[\d,]+ tokens$/);
    await shot(tab, 'devserver-dialog-secure');
    // Two dialogs came together: the second waits its turn.
    await button(tab, 'Later').click();
    await dialog(tab).getByRole('heading', { name: 'Got a creator code?' }).waitFor();
    const input = dialog(tab).getByPlaceholder('Creator code');
    await input.fill('no such!');
    await input.press('Enter');
    await expect.poll(() => dialog(tab).locator('.dialog-body').textContent()).toMatch(/^No creator has that code\.\n\nDid a streamer/);
    await shot(tab, 'devserver-dialog-creator-error');
    await dialog(tab).getByPlaceholder('Creator code').fill('wren');
    await dialog(tab).getByPlaceholder('Creator code').press('Enter');
    await expect.poll(() => toast(tab).textContent()).toBe('Creator code added.');
    expect(await dialog(tab).count()).toBe(0);
    expect(seen.filter((s) => s.path === '/api/auth/v2/creator-code' && s.method === 'POST').map((s) => s.body)).toEqual([
      { code: 'no such!' },
      { code: 'wren' },
    ]);

    // Back later: the stored session boots straight into the account, in order.
    seen.length = 0;
    await tab.reload();
    await signedIn(tab);
    await expect.poll(() => at(seen, '/api/launcher/v2/store')).toBeGreaterThan(-1);
    const order = ['/api/launcher/status', '/api/launcher/v2/ui', '/api/auth/profiles'].map((p) => at(seen, p));
    expect(order).toEqual([0, 1, 2]);
    for (const later of ['/api/launcher/v2/home', '/api/launcher/v2/store', '/feed/version.properties'])
      expect(at(seen, later)).toBeGreaterThan(2);
    // The prompt was shown once for this account on this computer: not asked again.
    expect(at(seen, '/api/auth/v2/creator-code')).toBe(-1);
    expect(seen.find((s) => s.path === '/api/auth/profiles')!.auth).toBe('Bearer ' + token);
    expect(await tab.locator('.account-name').textContent()).toBe(name);
    await tab.waitForTimeout(300);
    expect(await dialog(tab).count()).toBe(0);
    await shot(tab, 'devserver-home-signed-in');
    await tab.close();
  });

  test('register refusals come from the server: a taken name, a name it does not allow', async () => {
    const taken = await suite.server.call('POST', '/auth/account/register', { username: freshName('Tak'), password: 'longenough' });
    const { tab } = await open();
    await button(tab, 'Create an account').click();
    await field(tab, 'Username (3 to 12 letters, numbers, spaces)').fill(taken.body.account.username);
    await field(tab, 'Password (at least 8 characters)').fill('longenough');
    await field(tab, 'Password again').fill('longenough');
    await button(tab, 'Create account').click();
    await expect.poll(() => errorLine(tab).textContent()).toBe('That username is taken.');
    await field(tab, 'Username (3 to 12 letters, numbers, spaces)').fill('a!');
    await button(tab, 'Create account').click();
    await expect.poll(() => errorLine(tab).textContent()).toBe('Usernames are 3 to 12 letters, numbers and spaces.');
    await shot(tab, 'devserver-signin-register');
    await tab.close();
  });
});

describe('signing in with a game account', () => {
  test('the code step with real authenticator codes, remembered, then sign-out and back without a code', async () => {
    const account = await register(suite.server, 'Guard');
    const twofa = await enableTwoFactor(suite.server, account);
    const { tab, seen } = await open('/', { asked: [account.id] });

    await signInWithPassword(tab, account.username, 'not the password');
    await expect.poll(() => errorLine(tab).textContent()).toBe('Wrong username or password.');
    await shot(tab, 'devserver-signin-account');

    await field(tab, 'Password').fill(account.password);
    await button(tab, 'Sign in').click();
    await tab.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
    expect(await field(tab, 'Username').count()).toBe(0);
    const code = tab.getByPlaceholder('123456');
    await code.fill(totp(twofa.secret, totpStep() - 5));
    await code.press('Enter');
    await expect.poll(() => errorLine(tab).textContent()).toBe('That code is not right. Try the newest code from your app.');
    await shot(tab, 'devserver-signin-code-step');

    const fresh = codeAfter(twofa.secret, twofa.step);
    await tab.getByLabel('Remember this computer for 30 days').check();
    await code.fill(fresh.code.slice(0, 3) + ' ' + fresh.code.slice(3));
    await button(tab, 'Sign in').click();
    await signedIn(tab);
    const sent = seen.filter((s) => s.path === '/api/auth/account/sign-in').map((s) => s.body);
    expect(sent.at(-1)).toEqual({
      username: account.username,
      password: account.password,
      code: fresh.code,
      remember: true,
      label: 'Linux, Chrome',
      via: 'launcher',
    });
    const trust = JSON.parse((await stored(tab, 'tarnwick.deviceTrust'))!);
    expect(trust.owner).toBe(account.id);
    expect(trust.token).toMatch(/\S{20,}/);
    expect(await tab.locator('.account-name').textContent()).toBe(account.username);
    expect(await tab.locator('.avatar-letter').textContent()).toBe(account.username[0]);
    // Two-factor is on: no "Secure your account".
    await tab.waitForTimeout(300);
    expect(await dialog(tab).count()).toBe(0);

    // Sign-out ends the session on the server, not only in the page.
    const token = (await stored(tab, 'tarnwick.session'))!;
    await tab.getByRole('button', { name: new RegExp(account.username) }).click();
    await tab.getByRole('menuitem', { name: 'Sign out' }).click();
    await welcome(tab).waitFor();
    const logout = seen.find((s) => s.path === '/api/auth/logout')!;
    expect([logout.method, logout.auth, logout.body]).toEqual(['POST', 'Bearer ' + token, {}]);
    expect((await suite.server.call('GET', '/auth/profiles', undefined, token)).status).toBe(401);
    expect(await stored(tab, 'tarnwick.session')).toBeNull();
    expect(await tab.evaluate(() => location.hash)).toBe('#/home');

    // This computer is remembered: the stored trust token spares the code.
    const before = seen.length;
    await signInWithPassword(tab, account.username, account.password);
    await signedIn(tab);
    const again = seen.slice(before).filter((s) => s.path === '/api/auth/account/sign-in');
    expect(again).toHaveLength(1);
    expect(again[0].body.device_trust).toBe(trust.token);
    expect(again[0].body.code).toBeUndefined();
    await tab.close();
  });

  test('Back from the code step keeps the name and drops the password', async () => {
    const account = await register(suite.server, 'Back');
    await enableTwoFactor(suite.server, account);
    const { tab } = await open('/', { asked: [account.id] });
    await signInWithPassword(tab, account.username, account.password);
    await tab.getByPlaceholder('123456').waitFor();
    await button(tab, 'Back').click();
    await button(tab, 'Sign in with Tarn-Wick account').click();
    expect([await field(tab, 'Username').inputValue(), await field(tab, 'Password').inputValue()]).toEqual([account.username, '']);
    await tab.close();
  });
});

describe('signing in with Discord', () => {
  test("PKCE in the browser, authorised by the server's Discord stand-in, exchanged by the server", async () => {
    const { tab, seen } = await open();
    const name = freshName('Disco');
    // Discord's address goes to the server's stand-in, which checks the client, the redirect and
    // the challenge and answers with its redirect back to the page.
    let authorize: URL | null = null;
    await tab.route('https://discord.com/**', async (route) => {
      authorize = new URL(route.request().url());
      const res = await fetch(suite.server.url + authorize.pathname + authorize.search + '&auto=1&username=' + name, { redirect: 'manual' });
      await route.fulfill({ status: res.status, headers: Object.fromEntries(res.headers), body: await res.text() });
    });
    await button(tab, 'Sign in with Discord').click();
    await signedIn(tab);
    expect(authorize!.searchParams.get('redirect_uri')).toBe(suite.server.url + '/');
    expect(await tab.locator('.account-kind').textContent()).toBe('Signed in with Discord');
    expect(await tab.locator('.account-name').textContent()).toBe(name);
    expect(await tab.evaluate(() => location.search)).toBe('');
    const exchange = seen.find((s) => s.path === '/api/auth/discord/exchange')!;
    expect(exchange.body).toMatchObject({ redirect_uri: suite.server.url + '/', via: 'launcher' });
    const token = (await stored(tab, 'tarnwick.session'))!;
    const profiles = await suite.server.call('GET', '/auth/profiles', undefined, token);
    expect(profiles.body.discord.username).toBe(name);
    // The code works once: the same return address again is refused by the server.
    await tab.evaluate(() => {
      sessionStorage.setItem('tarnwick.pkce', JSON.stringify({ state: 's', verifier: 'v'.repeat(86), redirect_uri: location.origin + '/' }));
      localStorage.removeItem('tarnwick.session');
    });
    await tab.goto(suite.server.url + '/?code=' + encodeURIComponent(exchange.body.code) + '&state=s');
    await welcome(tab).waitFor();
    await expect.poll(() => errorLine(tab).textContent()).toBe('The Discord sign-in code is not valid. Try again.');
    await shot(tab, 'devserver-discord-refused');
    await tab.close();
  });
});

describe('recovering a forgotten password', () => {
  test('a wrong code and a short password are the server\'s refusals; a right code signs in and ends other sessions', async () => {
    const account = await register(suite.server, 'Mira');
    const { tab, seen } = await open('/', { asked: [account.id] });
    await button(tab, 'Sign in with Tarn-Wick account').click();
    await button(tab, 'Forgot password?').click();
    await field(tab, 'Username').fill(' ' + account.username + ' ');
    await field(tab, 'Recovery code').fill('AAAAA-AAAAA');
    await field(tab, 'New password (at least 8 characters)').fill('a new pass');
    await field(tab, 'New password again').fill('a new pass');
    await field(tab, 'New password again').press('Enter');
    await expect.poll(() => errorLine(tab).textContent()).toBe('That recovery code is not right.');

    const recovery = account.recoveryCodes[3];
    await field(tab, 'Recovery code').fill(' ' + recovery.toLowerCase() + ' ');
    await field(tab, 'New password (at least 8 characters)').fill('short');
    await field(tab, 'New password again').fill('short');
    await button(tab, 'Set new password').click();
    await expect.poll(() => errorLine(tab).textContent()).toBe('Passwords must be at least 8 characters long.');
    await shot(tab, 'devserver-signin-recover');

    await field(tab, 'New password (at least 8 characters)').fill('a new pass');
    await field(tab, 'New password again').fill('a new pass');
    await button(tab, 'Set new password').click();
    await signedIn(tab);
    expect(await toast(tab).textContent()).toBe('Your password is changed. Every other sign-in was signed out.');
    const sent = seen.filter((s) => s.path === '/api/auth/account/recover').at(-1)!.body;
    expect([sent.username, sent.recovery_code]).toEqual([account.username, recovery.toLowerCase()]);
    await shot(tab, 'devserver-recovered');

    // The other device's session ended; the code is used up; the new password works.
    expect((await suite.server.call('GET', '/auth/profiles', undefined, account.token)).status).toBe(401);
    const reuse = await suite.server.call('POST', '/auth/account/recover', { username: account.username, recovery_code: recovery, password: 'third pass' });
    expect(reuse.status).toBe(403);
    const signIn = await suite.server.call('POST', '/auth/account/sign-in', { username: account.username, password: 'a new pass' });
    expect(signIn.status).toBe(200);
    await tab.close();
  });
});

describe('a session the server ended', () => {
  test('the next account load signs the page out with the toast', async () => {
    const account = await register(suite.server, 'Ends');
    const { tab, seen } = await open('/', { signedIn: account, asked: [account.id] });
    await signedIn(tab);
    await expect.poll(() => tab.locator('.balance').textContent()).toMatch(/^[\d,]+ tokens$/);
    // The first page's own loads are over before the session ends (no request for a second), so
    // that it is the reloaded page's account load that meets the ended session.
    await expect
      .poll(async () => {
        const before = seen.length;
        await new Promise((r) => setTimeout(r, 1000));
        return seen.length === before;
      }, { timeout: 20_000 })
      .toBe(true);
    // Signed out elsewhere with the same session (another tab pressing Sign out).
    expect((await suite.server.call('POST', '/auth/logout', {}, account.token)).status).toBe(200);

    seen.length = 0;
    // The toast lasts 4 s; on a loaded machine it can come and go before a poll, so the page
    // records every toast it shows.
    await tab.addInitScript(() => {
      const shown: string[] = ((window as unknown as { __toasts: string[] }).__toasts = []);
      new MutationObserver(() => {
        const text = document.querySelector('.toast')?.textContent;
        if (text && shown.at(-1) !== text) shown.push(text);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await tab.reload();
    await welcome(tab).waitFor();
    await expect
      .poll(() => tab.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts))
      .toContain('Your session ended. Sign in again.');
    expect(seen.find((s) => s.path === '/api/auth/profiles')!.auth).toBe('Bearer ' + account.token);
    expect(await stored(tab, 'tarnwick.session')).toBeNull();
    expect(await tab.locator('.navbar').count()).toBe(0);
    await shot(tab, 'devserver-session-ended');
    await tab.close();
  });

  test("other calls show the server's text where their data would be, and the dead session is dropped", async () => {
    const account = await register(suite.server, 'Gone');
    const { tab } = await open('/#/settings', { signedIn: account, asked: [account.id] });
    await signedIn(tab);
    expect((await suite.server.call('POST', '/auth/logout', {}, account.token)).status).toBe(200);
    await button(tab, 'Link an existing character').click();
    await dialog(tab).getByRole('heading', { name: 'Link an existing character' }).waitFor();
    expect(await dialog(tab).locator('.dialog-body').textContent()).toBe('Your session has ended. Sign in again.');
    await button(tab, 'OK').click();
    expect(await stored(tab, 'tarnwick.session')).toBeNull();
    await tab.reload();
    await welcome(tab).waitFor();
    await tab.close();
  });
});
