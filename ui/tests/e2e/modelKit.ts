// Shared set-up of the model suites: the models package bundled into one script for a blank
// page in Chromium (with software WebGL), and picture comparison against the reference
// pictures in model-refs/ (TARNWICK_UPDATE_REFS=1 rewrites them; look at them before committing).
import type { Browser, Page as Tab } from 'playwright-core';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import { build } from 'vite';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';
import { resolve } from 'node:path';
import { CHROMIUM_FLAGS, here, uiRoot } from './harness';

export const refDir = resolve(here, 'model-refs');

/** Debian's Chromium draws WebGL with SwiftShader; ask for it by name so it stays so. */
export function launchWebGlChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [...CHROMIUM_FLAGS, '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
    headless: true,
  });
}

let bundle: Promise<string> | null = null;

/** The models package as one script that sets `window.models`. */
export function modelBundle(): Promise<string> {
  bundle ??= (async () => {
    const out = (await build({
      configFile: false,
      logLevel: 'silent',
      root: uiRoot,
      publicDir: false,
      resolve: { alias: { '@sampledata': resolve(uiRoot, '../sampledata') } },
      build: {
        write: false,
        minify: false,
        lib: { entry: resolve(here, 'modelEntry.ts'), formats: ['iife'], name: 'models', fileName: () => 'models.js' },
      },
    })) as { output: { code?: string }[] }[];
    return out[0].output[0].code!;
  })();
  return bundle;
}

/** A blank page on the page's background with the models package loaded. */
export async function modelTab(browser: Browser): Promise<Tab> {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const tab = await context.newPage();
  tab.on('pageerror', (e) => console.error('page error:', e.message));
  await tab.setContent('<!doctype html><html><body style="margin:0;background:#1a150f"></body></html>');
  await tab.addScriptTag({ content: await modelBundle() });
  return tab;
}

export function readPng(bytes: Buffer): { width: number; height: number; data: Buffer } {
  const p = PNG.sync.read(bytes);
  return { width: p.width, height: p.height, data: p.data };
}

export function writePng(path: string, p: { width: number; height: number; data: Uint8Array }): void {
  const png = new PNG({ width: p.width, height: p.height });
  png.data = Buffer.from(p.data);
  writeFileSync(path, PNG.sync.write(png));
}

/**
 * Compares a picture with its reference: the share of pixels whose channels differ by more than
 * `tolerance` (alpha included). Software rasterisers differ in edge pixels and rounding, so the
 * suites allow a small share.
 */
export function compareWithReference(name: string, png: Buffer, tolerance = 24): number {
  const path = resolve(refDir, name + '.png');
  mkdirSync(resolve(here, 'shots'), { recursive: true });
  writeFileSync(resolve(here, 'shots', 'model-' + name + '.png'), png);
  if (process.env.TARNWICK_UPDATE_REFS === '1' || !existsSync(path)) {
    if (process.env.TARNWICK_UPDATE_REFS !== '1') throw new Error(`No reference picture ${path}: run with TARNWICK_UPDATE_REFS=1 and look at it.`);
    writeFileSync(path, png);
    return 0;
  }
  const a = readPng(png), b = readPng(readFileSync(path));
  if (a.width !== b.width || a.height !== b.height) return 1;
  let off = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    for (let k = 0; k < 4; k++) {
      if (Math.abs(a.data[i + k] - b.data[i + k]) > tolerance) {
        off++;
        break;
      }
    }
  }
  return off / (a.width * a.height);
}

/**
 * A PNG of that size, all black, one bit a pixel: a few kilobytes of file that a decoder would
 * still unpack to width x height x 4 bytes.
 */
export function blankPng(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([1, 0, 0, 0, 0], 8); // bit depth 1, greyscale, deflate, no filter, no interlace
  const raw = Buffer.alloc((1 + Math.ceil(width / 8)) * height);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

/** How many pixels of a PNG differ from the colour (r, g, b) by more than a little: what was drawn over a plain background. */
export function drawnPixels(png: Buffer, [r, g, b]: [number, number, number]): number {
  const p = readPng(png);
  let n = 0;
  for (let i = 0; i < p.data.length; i += 4) if (Math.abs(p.data[i] - r) + Math.abs(p.data[i + 1] - g) + Math.abs(p.data[i + 2] - b) > 24) n++;
  return n;
}

/** Pixels of a PNG that differ from its most common colour (taken for the background). */
export function drawnOverBackground(png: Buffer): number {
  const p = readPng(png);
  const counts = new Map<number, number>();
  for (let i = 0; i < p.data.length; i += 4) {
    const key = (p.data[i] << 16) | (p.data[i + 1] << 8) | p.data[i + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const mode = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
  return drawnPixels(png, [mode >> 16, (mode >> 8) & 255, mode & 255]);
}
