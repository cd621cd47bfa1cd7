// The content-page rules: numbers and colours read within bounds, the text format and which
// link addresses may become links.
import { describe, expect, test } from 'vitest';
import { parseInline, parseText, parseTime, parseWikiText, plainText, readColour, readNumber, readPage, readText, textTarget, WIKI_FORMAT } from '../../src/api/contentModel';

describe('reading fields', () => {
  test.each([
    [7, 3],
    ['x', 1],
    [2.4, 2],
    [2.5, 3],
    [-4, 1],
    [NaN, 1],
    [Infinity, 1],
    [null, 1],
  ])('a width of %s counts as %s', (v, want) => expect(readNumber(v, 1, 3, 1)).toBe(want));

  test('colours are the four names, else the default; texts that are not texts are empty', () => {
    expect(readColour('pink', 'orange')).toBe('orange');
    expect(readColour('muted', 'white')).toBe('muted');
    expect(readColour(3, 'white')).toBe('white');
    expect(readText(12)).toBe('');
    expect(readText({ a: 1 })).toBe('');
  });

  test('a row draws at most three columns, each with its width; bad rows and widths read safely', () => {
    const page = readPage('x', {
      title: 5,
      content: { rows: [{ id: 'r', widths: [7, 'x', 2, 1], columns: [1, 2, 3, 4].map((n) => ({ blocks: [{ id: 'b' + n, type: 'divider' }] })) }, 'junk'] },
    })!;
    expect(page.title).toBe('');
    expect(page.content.rows).toHaveLength(1);
    expect(page.content.rows[0].columns.map((c) => c.width)).toEqual([3, 1, 2]);
    expect(readPage('x', null)).toBeNull();
    expect(readPage('x', { content: 'nope' })!.content.rows).toEqual([]);
  });

  test('published times: a date and time is UTC unless it names a zone; ISO times; junk is none', () => {
    expect(parseTime('2026-12-10 18:00:00')!.toISOString()).toBe('2026-12-10T18:00:00.000Z');
    expect(parseTime('2026-12-10 18:00:00+02:00')!.toISOString()).toBe('2026-12-10T16:00:00.000Z');
    expect(parseTime('2026-12-10T18:00:00Z')!.toISOString()).toBe('2026-12-10T18:00:00.000Z');
    expect(parseTime('soon')).toBeNull();
    expect(parseTime(17)).toBeNull();
  });
});

describe('link targets inside texts', () => {
  test.each([
    ['https://tarnwick.example/news', { type: 'url', value: 'https://tarnwick.example/news' }],
    ['screen:store', { type: 'screen', value: 'store' }],
    ['page:winter-events', { type: 'page', value: 'winter-events' }],
    ['product:dragon_axe', { type: 'product', value: 'dragon_axe' }],
    ['javascript:alert(1)', null],
    ['http://tarnwick.example/', null],
    ['https://a.example/x y', null],
    ['https://a.example/"onmouseover', null],
    ["https://a.example/'x", null],
    ['https://a.example/<script>', null],
    ['https://a.example\\evil', null],
    ['https://', null],
    ['page:Upper', null],
    ['page:' + 'a'.repeat(61), null],
    ['store', null],
  ])('%s', (address, want) => expect(textTarget(address)).toEqual(want));

  test('a script or plain-http address keeps only its label', () => {
    expect(parseInline('see [here](javascript:alert(1)) or [there](http://x.example)')).toEqual([
      { kind: 'text', text: 'see ' },
      { kind: 'link', label: 'here', target: null },
      { kind: 'text', text: ') or ' },
      { kind: 'link', label: 'there', target: null },
    ]);
  });
});

describe('the content text format', () => {
  test('paragraphs on empty lines, lists only when every line is a list line, lines joined by breaks', () => {
    expect(parseText('one\ntwo\n\n\n- a\n* b\n\n- c\nnot a list')).toEqual([
      { kind: 'para', lines: [[{ kind: 'text', text: 'one' }], [{ kind: 'text', text: 'two' }]] },
      { kind: 'list', items: [[{ kind: 'text', text: 'a' }], [{ kind: 'text', text: 'b' }]] },
      { kind: 'para', lines: [[{ kind: 'text', text: '- c' }], [{ kind: 'text', text: 'not a list' }]] },
    ]);
    expect(parseText(42)).toEqual([]);
  });

  test('bold, yellow and links inline; an unclosed star stays text', () => {
    expect(parseInline('**Frost** and *ice* to [store](screen:store) *open')).toEqual([
      { kind: 'bold', text: 'Frost' },
      { kind: 'text', text: ' and ' },
      { kind: 'yellow', text: 'ice' },
      { kind: 'text', text: ' to ' },
      { kind: 'link', label: 'store', target: { type: 'screen', value: 'store' } },
      { kind: 'text', text: ' *open' },
    ]);
  });
});

describe('the wiki text format', () => {
  test('list lines and plain lines mix; single stars are italic; game commands in code', () => {
    expect(parseWikiText('Intro\n- one\n- two\nafter *this* ::home_tp now\n\n* x')).toEqual([
      { kind: 'para', lines: [[{ kind: 'text', text: 'Intro' }]] },
      { kind: 'list', items: [[{ kind: 'text', text: 'one' }], [{ kind: 'text', text: 'two' }]] },
      {
        kind: 'para',
        lines: [[{ kind: 'text', text: 'after ' }, { kind: 'italic', text: 'this' }, { kind: 'text', text: ' ' }, { kind: 'code', text: '::home_tp' }, { kind: 'text', text: ' now' }]],
      },
      { kind: 'list', items: [[{ kind: 'text', text: 'x' }]] },
    ]);
  });

  test('a command needs a lower-case letter first and stands on its own', () => {
    expect(parseInline('::Home a::b ::9x', WIKI_FORMAT)).toEqual([{ kind: 'text', text: '::Home a::b ::9x' }]);
  });

  test('plain text drops link marks, stars and list marks and collapses spaces', () => {
    expect(plainText('- **Frost** [dragons](page:wiki-dragons)\n*  live*   here')).toBe('Frost dragons live here');
  });
});

test('the countdown end in British form, and the sprite scale and products a block lists', async () => {
  const { britishEnd, blockProducts } = await import('../../src/api/contentModel');
  const { spriteScale } = await import('../../src/components/SpriteImage');
  const d = new Date(2027, 5, 30, 21, 5);
  expect(britishEnd(d)).toBe('Wed 30 Jun, 21:05');
  expect(spriteScale({ width: 36, height: 32 }, 200, 2)).toBe(2);
  expect(spriteScale({ width: 36, height: 32 }, 100, 4)).toBe(2);
  expect(spriteScale({ width: 300, height: 32 }, 100, 4)).toBe(1);
  const p = (id: string, category = 'a', featured = false) => ({ id, category, featured });
  const all = [p('1'), p('2', 'b', true), p('3', 'b'), p('4')];
  expect(blockProducts({ mode: 'pick', ids: ['4', 9, '1', 1] }, all).map((x) => x.id)).toEqual(['4', '1', '1']);
  expect(blockProducts({ mode: 'pick', ids: 'x' }, all)).toEqual([]);
  expect(blockProducts({ mode: 'category', category: 'b' }, all).map((x) => x.id)).toEqual(['2', '3']);
  expect(blockProducts({}, all).map((x) => x.id)).toEqual(['2']);
  expect(blockProducts({ limit: 2 }, all.map((x) => ({ ...x, featured: false }))).map((x) => x.id)).toEqual(['1', '2']);
});
