// @vitest-environment node
// The style sheets: each feature's rules live in its folder and reach only its own elements. A
// feature's selectors each name a class of its prefix (the prefix itself, or the prefix and "-")
// and no other feature's; the frame's and shared widgets' sheets name no feature's class; no
// selector or animation name is defined twice. My Shop's card rules once sat beside the store's
// in one sheet and shrank the store's picture slot.
import { describe, expect, test } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const src = join(import.meta.dirname, '../../src');

/** Each feature folder with rules, and its class prefix. */
const PREFIX: Record<string, string> = {
  'sign-in': 'signin',
  home: 'home',
  play: 'play',
  settings: 'settings',
  store: 'store',
  tokens: 'tokens',
  'my-shop': 'my-shop',
  hiscores: 'hs',
  news: 'news-screen',
  market: 'market',
  vote: 'vote',
  friends: 'fc',
  content: 'cp',
  wiki: 'wk',
  launcher: 'launcher',
};

function cssFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((n) => {
    const p = join(dir, n);
    return statSync(p).isDirectory() ? cssFiles(p) : n.endsWith('.css') ? [p] : [];
  });
}

/** Walks a sheet's blocks, comments left out: `visit` gets each block's prelude and body and
 * says whether to walk into it (an at-rule's block). */
function eachBlock(css: string, visit: (prelude: string, body: string) => boolean): void {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const walk = (from: number, to: number) => {
    let i = from;
    while (i < to) {
      const open = text.indexOf('{', i);
      if (open < 0 || open >= to) return;
      let depth = 0;
      let close = open;
      for (; close < to; close++) {
        if (text[close] === '{') depth++;
        else if (text[close] === '}' && --depth === 0) break;
      }
      if (visit(text.slice(i, open).trim(), text.slice(open + 1, close))) walk(open + 1, close);
      i = close + 1;
    }
  };
  walk(0, text.length);
}

/** The selectors (at-rule blocks opened) and the animation names of one sheet. */
function readSheet(css: string): { selectors: string[]; keyframes: string[] } {
  const selectors: string[] = [];
  const keyframes: string[] = [];
  eachBlock(css, (prelude) => {
    if (prelude.startsWith('@keyframes')) keyframes.push(prelude.slice('@keyframes'.length).trim());
    else if (prelude.startsWith('@')) return true;
    else selectors.push(...splitTop(prelude));
    return false;
  });
  return { selectors, keyframes };
}

/** The rules of one sheet (inside at-rules too) as their selector text and declarations. */
function readRules(css: string): { selector: string; declarations: Map<string, string> }[] {
  const rules: { selector: string; declarations: Map<string, string> }[] = [];
  eachBlock(css, (prelude, body) => {
    if (prelude.startsWith('@media') || prelude.startsWith('@supports')) return true;
    if (!prelude.startsWith('@')) {
      const declarations = new Map<string, string>();
      for (const d of body.split(';')) {
        const colon = d.indexOf(':');
        if (colon > 0) declarations.set(d.slice(0, colon).trim().toLowerCase(), d.slice(colon + 1).trim().replace(/\s+/g, ' '));
      }
      rules.push({ selector: prelude.replace(/\s+/g, ' '), declarations });
    }
    return false;
  });
  return rules;
}

/**
 * Why a sheet's texture rules would not draw their textures by whole pixels: a rule that puts
 * an image in a background or a border image must say `image-rendering: pixelated` (else a
 * HiDPI screen smooths it), and a border image must be cut and drawn at the same size and
 * repeated (`N fill / Npx repeat`), never stretched or rounded to a fraction.
 */
function textureFaults(css: string): string[] {
  const faults: string[] = [];
  for (const { selector, declarations } of readRules(css)) {
    const textured = ['background', 'background-image', 'border-image', 'border-image-source'].filter((p) => /url\(/.test(declarations.get(p) ?? ''));
    if (textured.length === 0) continue;
    if (!/^(pixelated|crisp-edges)$/.test(declarations.get('image-rendering') ?? '')) faults.push(`${selector}: no image-rendering: pixelated`);
    const border = declarations.get('border-image');
    if (border && /url\(/.test(border)) {
      const m = /url\([^)]*\)\s+([\d\s]+?)(?:\s+fill)?\s*\/\s*([\d\spx]+?)\s*(repeat|round|space|stretch)?\s*$/.exec(border);
      const slices = m?.[1].trim().split(/\s+/).map(Number).join(' ');
      const widths = m?.[2].trim().split(/\s+/).map((w) => Number(w.replace(/px$/, ''))).join(' ');
      if (!m || slices !== widths || !/px/.test(m[2])) faults.push(`${selector}: border image not cut and drawn at one size (${border})`);
      else if (m[3] !== 'repeat') faults.push(`${selector}: border image ${m[3] ?? 'stretched'}, not repeated`);
    }
  }
  return faults;
}

/** A selector list split at the commas outside brackets, each trimmed and its white space made single. */
function splitTop(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    if (list[i] === '(' || list[i] === '[') depth++;
    else if (list[i] === ')' || list[i] === ']') depth--;
    else if (list[i] === ',' && depth === 0) {
      out.push(list.slice(start, i));
      start = i + 1;
    }
  }
  out.push(list.slice(start));
  return out.map((s) => s.trim().replace(/\s+/g, ' ')).filter(Boolean);
}

const classesOf = (selector: string) => [...selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]);
const ownerOf = (cls: string) => Object.keys(PREFIX).find((f) => cls === PREFIX[f] || cls.startsWith(PREFIX[f] + '-')) ?? null;

interface Sheet {
  file: string;
  feature: string | null;
  selectors: string[];
  keyframes: string[];
}

function sheets(): Sheet[] {
  return cssFiles(src).map((path) => {
    const file = relative(src, path);
    const m = /^features\/([^/]+)\//.exec(file);
    return { file, feature: m ? m[1] : null, ...readSheet(readFileSync(path, 'utf8')) };
  });
}

describe('the reader', () => {
  test('reads selectors inside at-rules, lists split outside brackets, animation names', () => {
    const sheet = readSheet('/* .x { } */ .a, :where(.b, .c) .d { color: red }\n@media (max-width: 9px) { html.web .e { } }\n@keyframes spin { from { top: 0 } to { top: 1px } }');
    expect(sheet).toEqual({ selectors: ['.a', ':where(.b, .c) .d', 'html.web .e'], keyframes: ['spin'] });
  });

  test('finds the texture rules that would not draw by whole pixels', () => {
    const sheet = `.ok { background: #000 url(/a.png) repeat; border-image: url(/b.png) 8 fill / 8px repeat; image-rendering: pixelated }
      @media (min-width: 1px) { .soft { background: url(/a.png) } }
      .cut { border-image: url(/b.png) 8 fill / 12px repeat; image-rendering: pixelated }
      .round { border-image: url(/b.png) 4 / 4px round; image-rendering: crisp-edges }
      .stretched { border-image: url(/b.png) 4 fill / 4px; image-rendering: pixelated }
      .plain { background: #123; border-image-source: none }`;
    expect(textureFaults(sheet)).toEqual([
      '.soft: no image-rendering: pixelated',
      '.cut: border image not cut and drawn at one size (url(/b.png) 8 fill / 12px repeat)',
      '.round: border image round, not repeated',
      '.stretched: border image stretched, not repeated',
    ]);
  });
});

describe('the style sheets', () => {
  const all = sheets();

  test('the frame and shared widgets in style.css and components/, each feature in its own folder under its prefix', () => {
    for (const s of all) {
      if (s.feature === null) expect(['style.css', 'components/'].some((p) => s.file.startsWith(p)), s.file).toBe(true);
      else expect(PREFIX[s.feature], s.file + ' has no prefix').toBeDefined();
    }
    // Each feature sheet is loaded by a module of its own folder.
    for (const s of all.filter((x) => x.feature)) {
      const dir = join(src, 'features', s.feature!);
      const name = s.file.split('/').pop()!;
      const loaded = readdirSync(dir).some((n) => /\.tsx?$/.test(n) && readFileSync(join(dir, n), 'utf8').includes(`import './${name}';`));
      expect(loaded, s.file + ' is imported by its feature').toBe(true);
    }
  });

  test("a feature's selectors each name one of its own classes and none of another feature's", () => {
    const wrong: string[] = [];
    for (const s of all.filter((x) => x.feature))
      for (const sel of s.selectors) {
        const owners = classesOf(sel).map(ownerOf);
        if (!owners.includes(s.feature) || owners.some((o) => o !== null && o !== s.feature)) wrong.push(s.file + ': ' + sel);
      }
    expect(wrong).toEqual([]);
  });

  test("the frame's and shared widgets' sheets name no feature's class", () => {
    const wrong = all.filter((s) => !s.feature).flatMap((s) => s.selectors.filter((sel) => classesOf(sel).some((c) => ownerOf(c) !== null)).map((sel) => s.file + ': ' + sel));
    expect(wrong).toEqual([]);
  });

  test('no selector is defined in two sheets, and animation names are unique and carry their feature prefix', () => {
    const where = new Map<string, string>();
    const twice: string[] = [];
    for (const s of all)
      for (const sel of new Set(s.selectors)) {
        const first = where.get(sel);
        if (first !== undefined && first !== s.file) twice.push(`${sel} (${first}, ${s.file})`);
        where.set(sel, s.file);
      }
    expect(twice).toEqual([]);
    const names = all.flatMap((s) => s.keyframes);
    expect(names.filter((n, i) => names.indexOf(n) !== i)).toEqual([]);
    const unprefixed = all.filter((s) => s.feature).flatMap((s) => s.keyframes.filter((k) => ownerOf(k) !== s.feature).map((k) => s.file + ': ' + k));
    expect(unprefixed).toEqual([]);
  });

  test('every texture draws by whole pixels: image-rendering pixelated, border images cut and drawn 1:1 and repeated', () => {
    const faults = cssFiles(src).flatMap((path) => textureFaults(readFileSync(path, 'utf8')).map((f) => relative(src, path) + ': ' + f));
    expect(faults).toEqual([]);
  });
});
