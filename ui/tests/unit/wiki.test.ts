// The wiki's rules: groups from the main page, an article's parts and sections, the infobox
// rows, the footer, and the search's scores, snippets and full results.
import { describe, expect, test } from 'vitest';
import { headingLook, readPage } from '../../src/api/contentModel';
import {
  anchorOf,
  footerText,
  fullResults,
  groupIcon,
  infoboxRows,
  markPieces,
  resultsCount,
  searchEntry,
  sectionsOf,
  snippet,
  splitArticle,
  suggest,
  welcomeTitle,
  wikiGroups,
  type SearchEntry,
} from '../../src/features/wiki/model';

const page = (slug: string, blocks: unknown[], title = 'T') => readPage(slug, { title, content: { rows: [{ id: 'r', columns: [{ blocks }] }] } })!;
const button = (label: string, value: string) => ({ id: label, type: 'button', label, target: { type: 'page', value } });

test('a heading of size "small" and colour "pink" is a small orange heading', () => {
  expect(headingLook({ size: 'small', color: 'pink' })).toEqual({ size: 'small', align: 'left', color: 'orange' });
  expect(headingLook({ size: 'huge', align: 'center', color: 'yellow' })).toEqual({ size: 'large', align: 'center', color: 'yellow' });
});

test('groups come from link panels only, without the main page or other pages', () => {
  const main = page('wiki', [
    { id: 'p1', type: 'panel', title: 'Getting started', blocks: [{ id: 'i', type: 'image' }, button('Basics', 'wiki-basics'), button('Home', 'wiki'), button('Events', 'events')] },
    { id: 'p2', type: 'panel', blocks: [button('Dragons', 'wiki-dragons')] },
    { id: 'p3', type: 'panel', title: 'Mixed', blocks: [button('X', 'wiki-x'), { id: 't', type: 'text', text: 'no' }] },
    { id: 'p4', type: 'panel', title: 'Only a picture', blocks: [{ id: 'i2', type: 'image' }] },
  ]);
  expect(wikiGroups(main)).toEqual([
    { title: 'Getting started', links: [{ slug: 'wiki-basics', label: 'Basics' }] },
    { title: 'Pages', links: [{ slug: 'wiki-dragons', label: 'Dragons' }] },
  ]);
});

test.each([
  ['Your Character', 'icons/tab_778.png'],
  ['Around the realm', 'icons/icon_676.png'],
  ['Bossing and raids', 'skills/skill_197.png'],
  ['New players', 'icons/tab_776.png'],
  ['About us', 'icons/tab_775.png'],
  ['Token shop', 'icons/icon_5201.png'],
  ['Miscellany', 'icons/tab_780.png'],
])('group %s has icon %s', (title, icon) => expect(groupIcon(title)).toBe(icon));

describe('articles', () => {
  const article = page('wiki-dragons', [
    { id: 'h', type: 'heading', text: 'Frost dragons' },
    { id: 'l1', type: 'text', color: 'muted', text: 'Lead one.' },
    { id: 'l2', type: 'text', color: 'muted', text: 'Lead two.' },
    { id: 'b1', type: 'text', text: 'Body text.' },
    { id: 'box', type: 'panel', title: ' At a Glance ', blocks: [{ id: 'bt', type: 'text', text: '- Level: 120\n\nRegion:Frostfell\n* A lonely line\nAn overly long key name here: 3' }] },
    { id: 'nav', type: 'panel', title: 'See more', blocks: [button('Basics', 'wiki-basics')] },
    { id: 'h.2!', type: 'heading', text: 'Where' },
    { id: 'h3', type: 'heading', text: '' },
    { id: 'pan', type: 'panel', title: 'Drops', blocks: [{ id: 'h4', type: 'heading', text: 'Rare drops' }, { id: 'x', type: 'text', text: 'A frost *axe*.' }] },
  ]);

  test('the first heading is the title and the muted texts after it the lead; infobox and navigation boxes leave the body', () => {
    const a = splitArticle(article);
    expect(a.title).toBe('Frost dragons');
    expect(a.lead.map((b) => b.id)).toEqual(['l1', 'l2']);
    expect(a.infobox?.id).toBe('box');
    expect(a.navs.map((b) => b.id)).toEqual(['nav']);
    expect(a.body.map((b) => b.id)).toEqual(['b1', 'h.2!', 'h3', 'pan']);
    expect(sectionsOf(a.body)).toEqual([
      { id: 'wk-h2', heading: 'Where' },
      { id: 'wk-pan', heading: 'Drops' },
      { id: 'wk-h4', heading: 'Rare drops' },
    ]);
    expect(splitArticle(page('wiki-x', [{ id: 't', type: 'text', text: 'no heading' }], 'Page title')).title).toBe('Page title');
  });

  test('infobox lines: key and value pairs, other lines across', () => {
    expect(infoboxRows(splitArticle(article).infobox!)).toEqual([
      { kind: 'pair', key: 'Level', value: '120' },
      { kind: 'line', text: 'Region:Frostfell' },
      { kind: 'line', text: 'A lonely line' },
      { kind: 'line', text: 'An overly long key name here: 3' },
    ]);
  });

  test('anchors, footer, welcome title', () => {
    expect(anchorOf('a b/c_d-e')).toBe('wk-abc_d-e');
    expect(footerText('2026-12-10 18:00:00')).toBe('This page was last published on 10 December 2026. Written by the Tarn-Wick team.');
    expect(footerText('whenever')).toBe('Written by the Tarn-Wick team.');
    expect(welcomeTitle('Tarn-Wick Wiki')).toBe('Welcome to the Tarn-Wick Wiki!');
    expect(welcomeTitle('Welcome, adventurer')).toBe('Welcome, adventurer');
  });

  test('the search entry: title, group, thumbnail, intro and sections with their words', () => {
    const groups = [{ title: 'Bosses', links: [{ slug: 'wiki-dragons', label: 'Dragons' }] }];
    const e = searchEntry(article, groups);
    expect(e).toMatchObject({ slug: 'wiki-dragons', title: 'Frost dragons', group: 'Bosses', thumb: null, intro: 'Lead one. Lead two. Level: 120 Region:Frostfell A lonely line An overly long key name here: 3' });
    expect(e.sections).toEqual([
      { id: 'wk-h2', heading: 'Where', text: '' },
      { id: 'wk-pan', heading: 'Drops', text: '' },
      { id: 'wk-h4', heading: 'Rare drops', text: 'A frost axe.' },
    ]);
    expect(searchEntry(page('wiki', []), groups)).toMatchObject({ title: 'Main Page', group: 'Tarn-Wick Wiki' });
  });
});

describe('search', () => {
  const entry = (slug: string, title: string, sections: [string, string][] = []): SearchEntry => ({
    slug,
    title,
    group: 'G',
    thumb: null,
    intro: '',
    sections: sections.map(([heading, text], i) => ({ id: 'wk-' + i, heading, text })),
  });
  const index = [
    entry('wiki-c', 'Ice dragons of the north'),
    entry('wiki-b', 'Dragons lair'),
    entry('wiki-a', 'Dragons', [['Habitat', 'They sleep in caves.']]),
    entry('wiki-d', 'Slayer', [['Dragons to slay', 'Bring fire.'], ['Fire dragons', 'Hot.'], ['Gear', 'Shields against dragons.']]),
  ];

  test('page hits rank equal > begins > contains, then section hits by heading start, heading, text', () => {
    const hits = suggest(index, '  DRAGONS ');
    expect(hits.map((h) => (h.kind === 'page' ? h.entry.slug + ':' + h.score : h.section.heading + ':' + h.score))).toEqual([
      'wiki-a:3',
      'wiki-b:2',
      'wiki-c:1',
      'Dragons to slay:3',
      'Fire dragons:2',
      'Gear:1',
    ]);
    expect(suggest(index, '   ')).toEqual([]);
  });

  test('at most six page hits and six section hits', () => {
    const many = Array.from({ length: 9 }, (_, i) => entry('wiki-' + i, 'Axe ' + i, [['Axe', 'axe']]));
    const hits = suggest(many, 'axe');
    expect(hits.filter((h) => h.kind === 'page')).toHaveLength(6);
    expect(hits.filter((h) => h.kind === 'section')).toHaveLength(6);
  });

  test.each([
    ['short text', 'short', 'short text'],
    ['one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen dragon sixteen seventeen eighteen nineteen twenty twentyone twentytwo', 'dragon', '…eleven twelve thirteen fourteen fifteen dragon sixteen seventeen eighteen nineteen twenty twentyone…'],
    // The cut 40 characters before the match lands on the start of "keep": the word stays.
    ['cut keep words to fill it up to forty chars dragon tail', 'dragon', '…keep words to fill it up to forty chars dragon tail'],
    ['cut inside words to fill it up to forty chars dragon tail', 'dragon', '…words to fill it up to forty chars dragon tail'],
  ])('snippet of %s', (text, q, want) => expect(snippet(text, text.indexOf(q), q.length)).toBe(want));

  test('full results: title matches first, then by matching parts, up to three parts each', () => {
    const r = fullResults(index, 'dragon');
    expect(r.map((x) => x.entry.slug)).toEqual(['wiki-c', 'wiki-b', 'wiki-a', 'wiki-d']);
    expect(r[3].parts.map((p) => p.section.heading)).toEqual(['Dragons to slay', 'Fire dragons', 'Gear']);
    expect(resultsCount(0, 'x')).toBe('No page containing “x”.');
    expect(resultsCount(1, 'x')).toBe('One page containing “x”.');
    expect(resultsCount(4, ' x ')).toBe('4 pages containing “x”.');
  });

  test('every occurrence is marked, any case', () => {
    expect(markPieces('Dragon dragons', 'drag')).toEqual([
      { text: 'Drag', mark: true },
      { text: 'on ', mark: false },
      { text: 'drag', mark: true },
      { text: 'ons', mark: false },
    ]);
  });
});
