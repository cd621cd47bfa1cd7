// The page's folders depend downwards only (see the folder map in ui/README.md): a change that
// imports upwards, or one feature's views from another feature, fails here.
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

test('imports go down the layers, and no feature draws another feature\'s views', () => {
  const wrong: string[] = [];
  for (const file of files(src)) {
    for (const target of importsOf(file)) {
      if (target.startsWith('..')) continue;
      const [from, to] = [featureOf(file), featureOf(target)];
      if (layerOf(target) > layerOf(file)) wrong.push(file + ' -> ' + target);
      else if (from && to && from !== to && target.endsWith('.tsx')) wrong.push(file + ' -> ' + target + ' (a view of another feature)');
    }
  }
  expect(wrong).toEqual([]);
});
