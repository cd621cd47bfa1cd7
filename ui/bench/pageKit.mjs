// What the page benchmarks share: the built page served over loopback, and Chromium started the
// way the page's tests start it.
import { createServer } from 'node:http';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

/** The built page's folder (TARNWICK_UI_DIST or ui/dist); stops the run when it holds no page. */
export function builtPage() {
  const dist = resolve(process.env.TARNWICK_UI_DIST ?? join(import.meta.dirname, '..', 'dist'));
  if (!existsSync(join(dist, 'index.html'))) {
    console.error(`no built page in ${dist}: build first`);
    process.exit(1);
  }
  return dist;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.json': 'application/json', '.woff2': 'font/woff2' };

/** Serves `dist` on 127.0.0.1, with `extra` path -> HTML pages of the benchmark's own. */
export async function servePage(dist, extra = {}) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path in extra) {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      return res.end(extra[path]);
    }
    const file = resolve(dist, '.' + (path === '/' ? '/index.html' : path));
    if (!file.startsWith(dist) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}
