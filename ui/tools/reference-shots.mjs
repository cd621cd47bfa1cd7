#!/usr/bin/env node
// Draws the page's reference look into docs/look/: the sign-in screen, the home screen, the
// settings screen, the store, a dialog and a toast, in headless Chromium at 1280x830 in mock
// mode. Run it (`make reference-shots`) whenever the look changes and commit the pictures with the change,
// so a reviewer sees what changed. Reads the built page from TARNWICK_UI_DIST or ui/dist.
import { existsSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { preview } from 'vite';
import { chromium } from 'playwright-core';

const uiRoot = resolve(import.meta.dirname, '..');
const dist = resolve(process.env.TARNWICK_UI_DIST ?? join(uiRoot, 'dist'));
const out = resolve(process.argv[2] ?? join(uiRoot, '..', 'docs', 'look'));

if (!existsSync(join(dist, 'index.html'))) {
  console.error(`no built page in ${dist}: build first (make build)`);
  process.exit(1);
}
mkdirSync(out, { recursive: true });

const server = await preview({
  root: uiRoot,
  configFile: false,
  logLevel: 'silent',
  build: { outDir: dist },
  preview: { host: '127.0.0.1', port: 0, strictPort: false },
});
const base = `http://127.0.0.1:${server.httpServer.address().port}`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});

/** A fresh tab at `query`, settled: fonts loaded and no animation half-way. */
async function open(query) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 830 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
  const tab = await context.newPage();
  tab.on('pageerror', (e) => console.error('page error:', e.message));
  await tab.goto(base + '/' + query);
  await tab.evaluate(() => document.fonts.ready);
  return tab;
}

async function shoot(tab, name) {
  await tab.waitForTimeout(400);
  const file = join(out, name + '.png');
  await tab.screenshot({ path: file, animations: 'disabled' });
  console.log(file);
}

const button = (tab, name) => tab.getByRole('button', { name, exact: true });

try {
  // Signed out: the first sign-in screen.
  let tab = await open('?mock&signedout');
  await tab.getByRole('heading', { name: 'Welcome to Tarn Wick' }).waitFor();
  await shoot(tab, 'signin');
  await tab.context().close();

  // Signed in: the creator-code prompt of a first visit is the dialog; closed, the home screen.
  tab = await open('?mock');
  const dialog = tab.getByRole('dialog');
  await dialog.waitFor();
  await shoot(tab, 'dialog');
  await dialog.getByRole('button', { name: 'Skip' }).click();
  await dialog.waitFor({ state: 'detached' });
  await tab.locator('.play-panel').waitFor();
  await shoot(tab, 'home');

  await tab.evaluate(() => (location.hash = '#/settings'));
  await tab.getByRole('region', { name: 'Game', exact: true }).waitFor();
  await shoot(tab, 'settings');

  // The store grid: product cards with their 150-pixel picture slots.
  await tab.evaluate(() => (location.hash = '#/store'));
  await tab.locator('.store-grid .card .pixel-icon').first().waitFor();
  await shoot(tab, 'store');
  await tab.context().close();

  // A toast: a new account's recovery codes, copied.
  tab = await open('?mock&signedout');
  await button(tab, 'Create an account').click();
  await tab.getByLabel('Username (3 to 12 letters, numbers, spaces)', { exact: true }).fill('New Wren');
  await tab.getByLabel('Password (at least 8 characters)', { exact: true }).fill('seven777');
  await tab.getByLabel('Password again', { exact: true }).fill('seven777');
  await button(tab, 'Create account').click();
  await tab.getByRole('heading', { name: 'Your recovery codes' }).waitFor();
  await button(tab, 'Copy codes').click();
  await tab.locator('.toast').waitFor();
  await shoot(tab, 'toast');
  await tab.context().close();
} finally {
  await browser.close();
  await new Promise((r) => server.httpServer.close(r));
}
