// Serves the built page on 127.0.0.1 and drives it in Debian's Chromium.
import { chromium, type Browser, type Page as Tab } from 'playwright-core';
import { preview, type PreviewServer } from 'vite';
import { resolve } from 'node:path';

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

export async function shot(tab: Tab, name: string): Promise<void> {
  await tab.screenshot({ path: resolve(here, 'shots', name + '.png') });
}
