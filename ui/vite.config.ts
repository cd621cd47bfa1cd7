import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { cpSync, existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

const here = import.meta.dirname;
const publicDir = resolve(here, 'public');
const devserver = process.env.TARNWICK_DEVSERVER;
const version = JSON.parse(readFileSync(resolve(here, 'package.json'), 'utf8')).version as string;

const TYPES: Record<string, string> = {
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.json': 'application/json',
};

/**
 * The page's own files (ui/public: art, icons, fonts, stone textures) live at /assets/, beside the
 * bundle, because page code addresses them as "/assets/<path>". The dev server serves them there
 * and the build copies them there. The display font's latin files (both weights) are preloaded;
 * the latin-ext ones load only when a page needs them.
 */
function pageAssets(): Plugin {
  let outDir = '';
  let codeBytes = 0;
  let codeGzip = 0;
  return {
    name: 'tarnwick-page-assets',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const url = (req.url ?? '').split('?')[0];
        if (!url.startsWith('/assets/')) return next();
        const file = resolve(publicDir, '.' + decodeURIComponent(url.slice('/assets'.length)));
        if (!file.startsWith(publicDir + '/') || !existsSync(file) || !statSync(file).isFile()) return next();
        res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream');
        res.end(readFileSync(file));
      });
    },
    transformIndexHtml(html) {
      const fontsDir = join(publicDir, 'fonts');
      const fonts = existsSync(fontsDir) ? readdirSync(fontsDir).filter((f) => /-latin-\d+-normal\.(woff2?|ttf|otf)$/.test(f)).sort() : [];
      const links = fonts
        .map((f) => `<link rel="preload" href="/assets/fonts/${f}" as="font" type="${TYPES[extname(f)]}" crossorigin />`)
        .join('\n    ');
      const css = existsSync(join(fontsDir, 'fonts.css')) ? '<link rel="stylesheet" href="/assets/fonts/fonts.css" />' : '';
      return html.replace('<!-- font-preloads -->', [links, css].filter(Boolean).join('\n    '));
    },
    writeBundle(_options, bundle) {
      for (const item of Object.values(bundle)) {
        const bytes = item.type === 'chunk' ? Buffer.from(item.code) : Buffer.from(item.source);
        codeBytes += bytes.length;
        codeGzip += gzipSync(bytes, { level: 9 }).length;
      }
    },
    closeBundle() {
      if (existsSync(publicDir)) cpSync(publicDir, join(outDir, 'assets'), { recursive: true });
      // The bundle is embedded in the launcher: say what it weighs, with and without the pictures
      // and fonts, so growth shows in every build log.
      const assets = existsSync(publicDir) ? folderBytes(publicDir) : 0;
      const kb = (n: number) => (n / 1024).toFixed(1) + ' KB';
      console.log(
        `page bundle: ${kb(codeBytes)} without assets (${kb(codeGzip)} gzipped), ` +
          `${kb(codeBytes + assets)} with assets (art, icons, fonts: ${kb(assets)})`,
      );
    },
  };
}

function folderBytes(dir: string): number {
  let n = 0;
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    n += e.isDirectory() ? folderBytes(p) : statSync(p).size;
  }
  return n;
}

export default defineConfig({
  base: '/',
  publicDir: false,
  plugins: [pageAssets()],
  define: { __APP_VERSION__: JSON.stringify(version) },
  resolve: { alias: { '@sampledata': resolve(here, '../sampledata') } },
  server: {
    fs: { allow: [here, resolve(here, '../sampledata')] },
    // Browser mode against a running development server: TARNWICK_DEVSERVER=http://127.0.0.1:PORT.
    proxy: devserver ? { '/api': devserver, '/feed': devserver } : undefined,
  },
  build: {
    outDir: process.env.TARNWICK_UI_OUT ?? 'dist',
    emptyOutDir: true,
    reportCompressedSize: true,
    target: 'es2022',
  },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
  },
});
