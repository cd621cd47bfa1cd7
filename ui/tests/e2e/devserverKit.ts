// What the suites against the development server share: accounts made through its interface, a
// tab that records what the page asks for, and a tab that starts signed in.
import type { Page as Tab, Request } from 'playwright-core';
import { newTab, totp, totpStep, type DevServer } from './harness';
import type { Browser } from 'playwright-core';

export interface Account {
  id: string;
  username: string;
  password: string;
  token: string;
  recoveryCodes: string[];
}

let serial = 0;

/** A fresh username (3 to 12 letters and digits) for each account a test makes. */
export function freshName(stem: string): string {
  serial += 1;
  return (stem + serial + String(process.pid % 1000)).slice(0, 12);
}

/** Registers an account through the server's interface, as another device would. */
export async function register(server: DevServer, stem: string, password = 'correct horse'): Promise<Account> {
  const username = freshName(stem);
  const a = await server.call('POST', '/auth/account/register', { username, password });
  if (a.status !== 200) throw new Error('register: ' + JSON.stringify(a.body));
  return { id: String(a.body.account.id), username, password, token: a.body.session, recoveryCodes: a.body.recovery_codes };
}

/** Turns two-factor on for an account through the interface; answers the secret and the step used. */
export async function enableTwoFactor(server: DevServer, account: Account): Promise<{ secret: string; step: number; backupCodes: string[] }> {
  const setup = await server.call('POST', '/auth/v2/2fa/setup', {}, account.token);
  if (setup.status !== 200) throw new Error('setup: ' + JSON.stringify(setup.body));
  const step = totpStep();
  const confirm = await server.call('POST', '/auth/v2/2fa/confirm', { code: totp(setup.body.secret, step), remember: false }, account.token);
  if (confirm.status !== 200) throw new Error('confirm: ' + JSON.stringify(confirm.body));
  return { secret: setup.body.secret, step, backupCodes: confirm.body.backup_codes };
}

/**
 * A code of a step after `used` that the server still takes: it accepts one step either side of
 * its clock and each step once, in increasing order.
 */
export function codeAfter(secret: string, used: number): { code: string; step: number } {
  const step = Math.max(used + 1, totpStep());
  if (step > totpStep() + 1) throw new Error('no fresh code until the next 30-second step');
  return { code: totp(secret, step), step };
}

export interface Seen {
  method: string;
  path: string;
  body: any;
  auth: string | null;
}

/** Records every request the page sends to the server (paths without the origin). */
export function recordRequests(tab: Tab, origin: string): Seen[] {
  const seen: Seen[] = [];
  tab.on('request', (r: Request) => {
    if (!r.url().startsWith(origin)) return;
    const url = new URL(r.url());
    if (url.pathname.startsWith('/assets/') || url.pathname === '/' || url.pathname === '/index.html') return;
    let body: any = null;
    try {
      body = r.postData() ? JSON.parse(r.postData()!) : null;
    } catch {
      body = r.postData();
    }
    seen.push({ method: r.method(), path: url.pathname + url.search, body, auth: r.headers().authorization ?? null });
  });
  return seen;
}

export interface OpenOptions {
  /** Starts with this account's session stored, as after an earlier visit. */
  signedIn?: Account;
  /** Account ids whose creator-code prompt counts as already seen. */
  asked?: string[];
  clipboard?: boolean;
  /** Installs Playwright's clock before the page loads, so that the test can move its timers. */
  clock?: boolean;
}

/** A new tab on the page at the server, with its requests recorded. */
export async function openPage(browser: Browser, server: DevServer, path = '/', opts: OpenOptions = {}): Promise<{ tab: Tab; seen: Seen[] }> {
  const tab = await newTab(browser);
  tab.setDefaultTimeout(10_000);
  if (opts.clipboard) await tab.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  // The web client is an outside site: a stand-in page, so no test leaves this machine.
  await tab.context().route(/^https:\/\/play\.tarnwick\.net\//, (r) => r.fulfill({ contentType: 'text/html', body: '<title>web client</title>' }));
  const seed = {
    asked: opts.asked ?? [],
    session: opts.signedIn ? { token: opts.signedIn.token, account: JSON.stringify({ username: opts.signedIn.username, avatar_url: '' }) } : null,
  };
  await tab.addInitScript((s) => {
    for (const id of s.asked) localStorage.setItem('tarnwick.creatorAsked.' + id, '1');
    // Only on the first load: later reloads see what the page itself kept.
    if (s.session && !sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('tarnwick.session', s.session.token);
      localStorage.setItem('tarnwick.account', s.session.account);
    }
  }, seed);
  if (opts.clock) await tab.clock.install();
  const seen = recordRequests(tab, server.url);
  await tab.goto(server.url + path);
  return { tab, seen };
}

export const button = (tab: Tab, name: string) => tab.getByRole('button', { name, exact: true });
export const field = (tab: Tab, label: string) => tab.getByLabel(label, { exact: true });
export const dialog = (tab: Tab) => tab.getByRole('dialog');
export const errorLine = (tab: Tab) => tab.locator('.signin-panel .error');
export const toast = (tab: Tab) => tab.locator('.toast');
export const stored = (tab: Tab, key: string) => tab.evaluate((k) => localStorage.getItem(k), key);
