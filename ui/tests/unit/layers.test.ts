// The page's folders depend downwards only (see the folder map in ui/README.md): a change that
// imports upwards, or imports anything from another feature's folder, fails here. Features reach
// each other only through the frame's services (frame/services.ts), filled in by the feature list.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { expect, test } from 'vitest';

const src = resolve(import.meta.dirname, '../../src');

/** Lower number = lower layer. The top: main.tsx, App.tsx, page.ts and the feature list. */
const LAYERS: [RegExp, number][] = [
  [/^util\//, 0],
  [/^host\//, 1],
  [/^api\//, 2],
  [/^state\//, 3],
  [/^frame\//, 4],
  [/^(components|models)\//, 5],
  [/^features\/index\.tsx$/, 7],
  [/^features\//, 6],
  [/^mock\//, 7],
  [/^[^/]+$/, 7],
];

const layerOf = (file: string) => LAYERS.find(([re]) => re.test(file))![1];
const featureOf = (file: string) => /^features\/([^/]+)\//.exec(file)?.[1] ?? null;

/** Why `file` may not import `target` (both relative to src/), or null when it may. */
function wrongImport(file: string, target: string): string | null {
  if (layerOf(target) > layerOf(file)) return 'upwards';
  const [from, to] = [featureOf(file), featureOf(target)];
  if (from && to && from !== to) return 'from another feature';
  return null;
}

function files(dir: string): string[] {
  return readdirSync(dir).flatMap((n) => {
    const p = join(dir, n);
    return statSync(p).isDirectory() ? files(p) : /\.tsx?$/.test(n) ? [relative(src, p)] : [];
  });
}

function importsOf(file: string): string[] {
  const text = readFileSync(join(src, file), 'utf8');
  const out: string[] = [];
  for (const m of text.matchAll(/(?:from|import)\s*\(?\s*'(\.[^']+)'/g)) {
    const target = relative(src, resolve(src, dirname(file), m[1]));
    const withExt = ['', '.ts', '.tsx', '/index.ts', '/index.tsx'].map((e) => target + e).find((t) => {
      try {
        return statSync(join(src, t)).isFile();
      } catch {
        return false;
      }
    });
    out.push(withExt ?? target);
  }
  return out;
}

test.each([
  ['features/home/Home.tsx', 'components/PackCard.tsx', 'ok'],
  ['features/home/Home.tsx', 'features/home/actions.ts', 'ok'],
  ['features/index.tsx', 'features/tokens/actions.ts', 'ok'],
  ['page.ts', 'features/play/actions.ts', 'ok'],
  ['frame/Header.tsx', 'features/launcher/actions.ts', 'upwards'],
  ['api/storeModel.ts', 'state/store.ts', 'upwards'],
  ['features/home/PackCard.tsx', 'features/tokens/actions.ts', 'from another feature'],
  ['features/home/Home.tsx', 'features/store/model.ts', 'from another feature'],
  ['features/wiki/WikiScreen.tsx', 'features/content/Blocks.tsx', 'from another feature'],
  ['features/news/state.ts', 'features/news-extra/state.ts', 'from another feature'],
])('%s -> %s: %s', (file, target, why) => {
  expect(wrongImport(file, target) ?? 'ok').toBe(why);
});

test('imports go down the layers, and no feature imports from another feature', () => {
  const wrong: string[] = [];
  for (const file of files(src)) {
    for (const target of importsOf(file)) {
      if (target.startsWith('..')) continue;
      const why = wrongImport(file, target);
      if (why) wrong.push(file + ' -> ' + target + ' (' + why + ')');
    }
  }
  expect(wrong).toEqual([]);
});
