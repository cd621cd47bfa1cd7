// The item icon tool (build/ui/tools/item-icon.mjs) against the page's own icons in Chromium:
// the same module, so the same pixels; and the tool's exit statuses.
import type { Browser, Page as Tab } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import sampleModels from '../../../sampledata/models.json';
import { uiRoot } from './harness';
import { launchWebGlChromium, modelTab, readPng } from './modelKit';

const models = sampleModels as any;
const tool =
  process.env.TARNWICK_ITEM_ICON_TOOL ??
  (process.env.TARNWICK_UI_DIST ? resolve(process.env.TARNWICK_UI_DIST, '../tools/item-icon.mjs') : resolve(uiRoot, '../build/ui/tools/item-icon.mjs'));

let browser: Browser;
let tab: Tab;
const dir = mkdtempSync(join(tmpdir(), 'item-icon-'));

beforeAll(async () => {
  browser = await launchWebGlChromium();
  tab = await modelTab(browser);
});

afterAll(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

function runTool(model: unknown, args: string[] = []) {
  const input = join(dir, 'model.json');
  const output = join(dir, 'icon.png');
  rmSync(output, { force: true });
  writeFileSync(input, typeof model === 'string' ? model : JSON.stringify(model));
  const r = spawnSync(process.execPath, [tool, input, output, ...args], { encoding: 'utf8' });
  let png: ReturnType<typeof readPng> | null = null;
  try {
    png = readPng(readFileSync(output));
  } catch {
    png = null;
  }
  return { status: r.status, stderr: r.stderr, png };
}

async function pageIcon(model: unknown, opts: Record<string, unknown>) {
  return tab.evaluate(([m, o]) => (window as any).models.iconBase64(m, o), [model, opts] as const);
}

describe('the tool draws the very pixels the page draws', () => {
  const cases: [string, string[], Record<string, unknown>][] = [];
  for (const id of Object.keys(models.item)) cases.push([id, [], { scale: 2 }]);
  cases.push(['1004', ['--trim', '--outline', '2', '--shadow', '000000', '--brightness', '0.8', '--scale', '3'], { trim: true, outline: 2, shadow: 0, brightness: 0.8, scale: 3 }]);
  cases.push(['1005', ['--scale', '1'], { scale: 1 }]);

  test.each(cases)('item %s %j', async (id, args, opts) => {
    const model = models.item[id];
    const fromTool = runTool(model, args);
    expect(fromTool.status, fromTool.stderr).toBe(0);
    const fromPage = await pageIcon(model, opts);
    expect(fromPage).not.toBeNull();
    expect([fromTool.png!.width, fromTool.png!.height]).toEqual([fromPage.width, fromPage.height]);
    expect(Buffer.compare(fromTool.png!.data, Buffer.from(fromPage.data, 'base64'))).toBe(0);
    if (!args.includes('--trim')) expect([fromPage.width, fromPage.height]).toEqual(args.includes('--scale') ? [36, 32] : [72, 64]);
  });
});

describe('the tool\'s answers', () => {
  // Behind the icon camera: every vertex is clipped.
  const behind = () => ({ ...models.item.default, icon: { ...models.item.default.icon, zoom2d: -5000 } });

  test.each([
    ['format 2', { ...models.item.default, format: 2 }, [], 1, 'unsupported model format 2\n'],
    ['a model that is not JSON', '{', [], 1, join(dir, 'model.json') + ' is not JSON.\n'],
    ['no faces', { format: 1, kind: 'item', vertex_count: 0, face_count: 0, icon: models.item.default.icon }, [], 3, 'no picture\n'],
    ['no icon record', { ...models.npc['7273'] }, [], 3, 'no picture\n'],
    ['trimmed to nothing', behind(), ['--trim'], 3, 'no picture\n'],
    ['a bad option', models.item.default, ['--outline', '3'], 2, '--outline takes 0, 1 or 2.\n'],
  ])('%s', (_name, model, args, status, stderr) => {
    const r = runTool(model, args as string[]);
    expect(r.status).toBe(status);
    expect(r.stderr.split('\n')[0] + '\n').toBe(stderr);
    expect(r.png).toBeNull();
  });

  test('a model behind the camera without trim gives a transparent 72 by 64 picture', () => {
    const r = runTool(behind());
    expect(r.status).toBe(0);
    expect([r.png!.width, r.png!.height]).toEqual([72, 64]);
    expect(r.png!.data.every((v, i) => i % 4 !== 3 || v === 0)).toBe(true);
  });
});

test('the page makes each item icon once and gives an address of a 72 by 64 PNG', async () => {
  const r = await tab.evaluate(async (model) => {
    const m = (window as any).models;
    let loads = 0;
    const icons = new m.ItemIcons(async (id: number) => {
      loads++;
      return id === 1 ? model : null;
    });
    const [a, b] = await Promise.all([icons.get(1), icons.get(1)]);
    const img = new Image();
    img.src = a;
    await img.decode();
    const none = await icons.get(2);
    const trimmed = (await icons.get(1, true)) !== a;
    return { same: a === b, size: [img.width, img.height], loads, none, trimmed };
  }, models.item['4151']);
  expect(JSON.stringify(r)).toBe(JSON.stringify({ same: true, size: [72, 64], loads: 3, none: null, trimmed: true }));
});
