// Serves the built page on 127.0.0.1 (from Vite's preview server or the development server)
// and drives it in Debian's Chromium.
import { chromium, type Browser, type Page as Tab } from 'playwright-core';
import { preview, type PreviewServer } from 'vite';
import { afterAll, beforeAll } from 'vitest';
import { spawn } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const here = import.meta.dirname;
export const uiRoot = resolve(here, '../..');

export const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export async function servePage(): Promise<{ url: string; close: () => Promise<void> }> {
  const dist = process.env.TARNWICK_UI_DIST ?? resolve(uiRoot, 'dist');
  const server: PreviewServer = await preview({
    root: uiRoot,
    configFile: false,
    logLevel: 'silent',
    build: { outDir: dist },
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
  });
  const addr = server.httpServer.address();
  if (!addr || typeof addr === 'string') throw new Error('no address');
  return {
    url: `http://127.0.0.1:${addr.port}`,
    close: () => new Promise<void>((r) => server.httpServer.close(() => r())),
  };
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: CHROMIUM_FLAGS, headless: true });
}

export async function newTab(browser: Browser): Promise<Tab> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 830 } });
  const tab = await context.newPage();
  tab.on('pageerror', (e) => console.error('page error:', e.message));
  return tab;
}

/**
 * A new tab at `url` with the creator-code question already seen by the accounts `asked` (the
 * mock's account by default), answering within 10 s; `before` runs before the page loads.
 */
export async function openTab(browser: Browser, url: string, { asked = ['1001'], before }: { asked?: string[]; before?: (tab: Tab) => Promise<void> } = {}): Promise<Tab> {
  const tab = await newTab(browser);
  tab.setDefaultTimeout(10_000);
  await tab.addInitScript((ids) => {
    for (const id of ids) localStorage.setItem('tarnwick.creatorAsked.' + id, '1');
  }, asked);
  await before?.(tab);
  await tab.goto(url);
  return tab;
}

/** Where a screenshot of that name goes (for shots of one element: `locator.screenshot`). */
export const shotPath = (name: string) => resolve(here, 'shots', name + '.png');

export async function shot(tab: Tab, name: string): Promise<void> {
  await tab.screenshot({ path: shotPath(name) });
}

// ---- Shared suite set-up ----

/** Something the suite serves the page from: its base address and how to stop it. */
export interface Served {
  url: string;
  close: () => Promise<void>;
}

/**
 * Starts the page's server and Chromium (`launch`, the plain one unless told) before the file's
 * tests and stops both after them. Read `server` and `browser` inside tests (they are set once
 * the hooks ran).
 */
export function chromiumSuite<S extends Served>(serve: () => Promise<S>, launch: () => Promise<Browser> = launchChromium): { readonly server: S; readonly browser: Browser } {
  let server: S | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await serve();
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get server() {
      if (!server) throw new Error('the suite has not started its server');
      return server;
    },
    get browser() {
      if (!browser) throw new Error('the suite has not started Chromium');
      return browser;
    },
  };
}

// ---- The development server ----

export interface Answer {
  status: number;
  body: any;
}

export interface DevServer extends Served {
  /** The state folder of this run (a temporary folder, removed on close). */
  data: string;
  /** One JSON call at the base address; `token` becomes the bearer session. */
  call(method: string, path: string, body?: unknown, token?: string): Promise<Answer>;
  /** Flips a test switch (POST /__test/<name> with the body, or DELETE without one). */
  flip(name: 'missing' | 'faults' | 'status' | 'reset-page', body?: unknown): Promise<void>;
}

/** The devserver binary: CTest names it; by hand the build folder's copy is used. */
export function devserverBinary(): string {
  return process.env.TARNWICK_DEVSERVER_BIN ?? resolve(uiRoot, '../build/tarnwick-devserver');
}

/**
 * Starts tarnwick-devserver on a free port of 127.0.0.1 with a fresh data folder, serving the
 * built page at / (browser mode, the interface under /api).
 */
export async function startDevserver(extraArgs: string[] = []): Promise<DevServer> {
  const bin = devserverBinary();
  if (!existsSync(bin)) throw new Error(`No devserver at ${bin}: build the tarnwick-devserver target or set TARNWICK_DEVSERVER_BIN.`);
  const data = mkdtempSync(join(tmpdir(), 'tarnwick-devserver-'));
  const dist = process.env.TARNWICK_UI_DIST ?? resolve(uiRoot, 'dist');
  const args = ['--port', '0', '--data', data, '--web', dist, '--sampledata', resolve(uiRoot, '../sampledata'), '--quiet'];
  // Cheap password hashes: the suites register many accounts and never test the hash's cost.
  args.push('--kdf-iterations', '1000', ...extraArgs);
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise<void>((r) => child.once('exit', () => r()));
  const url = await new Promise<string>((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error('the devserver did not start within 20 s: ' + stderr)), 20_000);
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        ok(out.slice(0, nl).trim());
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`the devserver ended (${code}) before it answered: ${stderr}`));
    });
  });
  const call = async (method: string, path: string, body?: unknown, token?: string): Promise<Answer> => {
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = 'Bearer ' + token;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const res = await fetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await res.text();
    let parsed: any = text;
    try {
      parsed = text ? JSON.parse(text) : {};
    } catch {
      /* not JSON: the text stays */
    }
    return { status: res.status, body: parsed };
  };
  return {
    url,
    data,
    call,
    async flip(name, body) {
      const a = await call(body === undefined ? 'DELETE' : 'POST', '/__test/' + name, body);
      if (a.status !== 200) throw new Error(`switch ${name}: ${a.status} ${JSON.stringify(a.body)}`);
    },
    async close() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const late = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await exited;
        clearTimeout(late);
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

// ---- Authenticator codes ----

/** The 30-second step of a time (milliseconds). */
export const totpStep = (at = Date.now()) => Math.floor(at / 30_000);

/** The authenticator app's code of a base32 secret for a step (RFC 6238: HMAC-SHA1, six digits). */
export function totp(secret: string, step = totpStep()): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const ch of secret.replace(/[\s=]+/g, '').toUpperCase()) bits += alphabet.indexOf(ch).toString(2).padStart(5, '0');
  const key = Buffer.from((bits.match(/.{8}/g) ?? []).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac('sha1', key).update(counter).digest();
  const o = mac[mac.length - 1] & 0x0f;
  return String((mac.readUInt32BE(o) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}
