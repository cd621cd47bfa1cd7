// The home content: its loading and fallbacks, the featured packs' test filter, the featured
// cards' sources, the character's skills and the reuse of its model.
import { describe, expect, test, vi } from 'vitest';
import { buildHome } from '../../src/api/homeModel';
import { convertStore } from '../../src/api/storeModel';
import { HomeActions, MODEL_REUSE_MS } from '../../src/features/home/actions';
import { featuredCards, skillLevels } from '../../src/features/home/model';
import { settle } from './fakeBridge';
import { pageOn } from './homeKit';

const pack = (id: number, tag: unknown) => ({ id, tokens: 100, total_tokens: 100, price_cents: 499, tag });
const product = (id: number, extra: object = {}) => ({ id, title: 'P' + id, price_tokens: 10, ...extra });

describe('the home answer', () => {
  test.each([
    ['all tagged TEST in any case and spacing: product cards', ['TEST', ' test ', '\tTeSt'], null],
    ['one real pack among test packs', ['test', 'Popular'], ['2']],
    ['more than three: the first three real ones', ['', 'x', 'TEST', '', ''], ['1', '2', '4']],
  ])('%s', (_name, tags, ids) => {
    const home = buildHome({ featured_source: 'token_packs', featured_packs: { payments: true, packs: tags.map((t, i) => pack(i + 1, t)) } });
    expect(home.featuredPacks?.packs.map((p) => p.id) ?? null).toEqual(ids);
  });

  test('packs only when the source is token packs; the event link from news_id; news empty when absent', () => {
    const home = buildHome({ featured_source: 'products', featured_packs: { packs: [pack(1, '')] }, event: { title: 'T', news_id: 7 } });
    expect(home.featuredPacks).toBeNull();
    expect(home.event).toEqual({ label: '', title: 'T', subtitle: '', imageUrl: null, link: 'launcher://news/7', linkLabel: null });
    expect(home.news).toEqual([]);
  });
});

describe('loading the home content', () => {
  test('a first failure gives empty content, a later one keeps the old content', async () => {
    let fail = true;
    const { frame } = pageOn({ 'GET /launcher/v2/home': () => (fail ? [500, { error: 'Down.' }] : [200, { news: [{ id: 1, title: 'A' }] }]) });
    const home = frame.use(HomeActions);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await home.loadHome();
    expect(frame.state.home).toEqual({ event: null, sale: null, featured: [], featuredPacks: null, news: [] });
    fail = false;
    await home.loadHome();
    expect(frame.state.home?.news.map((n) => n.title)).toEqual(['A']);
    fail = true;
    await home.loadHome();
    expect(frame.state.home?.news.map((n) => n.title)).toEqual(['A']);
  });

  test('a missing home endpoint falls back to the news and the featured item', async () => {
    const { frame } = pageOn({
      'GET /launcher/news': [200, { news: [{ id: 3, title: 'N' }] }],
      'GET /launcher/featured': [200, { featured: { id: 3, title: 'Dragons', image_url: '/m/1' } }],
    });
    await frame.use(HomeActions).loadHome();
    expect(frame.state.home?.event).toEqual({ label: 'News', title: 'Dragons', subtitle: 'Dragons', imageUrl: '/m/1', link: 'launcher://news/3', linkLabel: 'Read more' });
    expect(frame.state.home?.news.length).toBe(1);

    const failing = pageOn({ 'GET /launcher/news': [500, {}], 'GET /launcher/featured': [500, {}] });
    await failing.frame.use(HomeActions).loadHome();
    expect(failing.frame.state.home).toEqual({ event: null, sale: null, featured: [], featuredPacks: null, news: [] });
  });
});

describe('the featured cards', () => {
  const store = convertStore({ products: [product(1), product(2, { featured: true, ribbon: 'Hot' }), product(3, { featured: true, tag: 'New' })] }, 'v2');
  test('the home list, else the store featured, else all products; each with its tag, else its ribbon', () => {
    const home = buildHome({ featured: [{ tag: 'Sale', product: product(9) }, { product: product(8, { ribbon: 'R' }) }] });
    expect(featuredCards(home, store).map((c) => [c.product.id, c.tag])).toEqual([['9', 'Sale'], ['8', 'R']]);
    expect(featuredCards(buildHome({}), store).map((c) => [c.product.id, c.tag])).toEqual([['2', 'Hot'], ['3', 'New']]);
    const plain = convertStore({ products: [product(1), product(2)] }, 'v2');
    expect(featuredCards(null, plain).map((c) => c.product.id)).toEqual(['1', '2']);
    expect(featuredCards(null, null)).toEqual([]);
  });
  test.each([
    [0, 1],
    [3, 3],
    [20, 8],
  ])('a count of %i shows at most %i', (count, most) => {
    const many = convertStore({ products: Array.from({ length: 10 }, (_, i) => product(i + 1)) }, 'v2');
    expect(featuredCards(null, many, count).length).toBe(most);
  });
});

test('skills default to 1, Hitpoints to 10 and the total to 32; known values are kept', () => {
  expect(skillLevels(null).map((s) => s.level)).toEqual([1, 1, 1, 1, 1, 1, 10, 32]);
  const known = skillLevels({ account_id: 1, login_username: 'a', display_name: 'A', stats: { total_level: 500, skills: { attack: 60, hitpoints: 70 } } });
  expect(known.map((s) => [s.name, s.level, s.icon])).toEqual([
    ['Attack', 60, 'skills/skill_197.png'],
    ['Strength', 1, 'skills/skill_198.png'],
    ['Defence', 1, 'skills/skill_199.png'],
    ['Ranged', 1, 'skills/skill_200.png'],
    ['Prayer', 1, 'skills/skill_201.png'],
    ['Magic', 1, 'skills/skill_202.png'],
    ['Hitpoints', 70, 'skills/skill_203.png'],
    ['Total level', 500, 'icons/tab_775.png'],
  ]);
});

test("a character's model answer is reused for a minute per name; a failure gives no model", async () => {
  const { frame, sent } = pageOn({ 'GET /auth/v2/model/character/wren': [200, { format: 1 }], 'GET /auth/v2/model/character/ash': [500, {}] });
  frame.merge({ info: { mock: false } as never });
  const home = frame.use(HomeActions);
  let now = 1_000_000;
  home.now = () => now;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  expect(await home.characterModel('wren')).toEqual({ format: 1 });
  now += MODEL_REUSE_MS - 1;
  await home.characterModel('wren');
  expect(await home.characterModel('ash')).toBeNull();
  expect(sent.filter((s) => s.endsWith('/wren'))).toHaveLength(1);
  now += 1;
  await home.characterModel('wren');
  await settle();
  expect(sent.filter((s) => s.endsWith('/wren'))).toHaveLength(2);

  frame.merge({ info: { mock: 'full' } as never });
  now += MODEL_REUSE_MS;
  expect(await home.characterModel('wren')).toBeNull();
  expect(sent.filter((s) => s.endsWith('/wren'))).toHaveLength(2);
});
