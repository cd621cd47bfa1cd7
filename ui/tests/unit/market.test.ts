// The Trading Post: ages, the offers asked once the search is still for 250 ms (only the latest
// answer shown), trades every 30 s, the activity list's failures, and the item-picture chain.
import { describe, expect, test, vi } from 'vitest';
import { ageText } from '../../src/components/ages';
import { fallbackPicture, servicePictureUrl } from '../../src/components/itemPicture';
import { ACTIVITY_EVERY_MS, MarketActions, SEARCH_QUIET_MS, TRADES_EVERY_MS } from '../../src/features/market/actions';
import { settle } from './fakeBridge';
import { pageOn } from './homeKit';

const MIN = 60_000;

test.each([
  [30_000, 'just now', 'just now'],
  [59 * MIN, '59m ago', '59m ago'],
  [61 * MIN, '1h ago', '1h ago'],
  [30.6 * MIN, '30m ago', '31m ago'],
  [(23 * 60 + 40) * MIN, '23h ago', '24h ago'],
  [36 * 60 * MIN, '1d ago', '2d ago'],
  [-5 * MIN, 'just now', 'just now'],
])('%i ms ago: "%s" rounded down, "%s" to the nearest', (ago, down, nearest) => {
  const now = 1_765_690_000_000;
  expect(ageText(now - ago, now)).toBe(down);
  expect(ageText(now - ago, now, 'nearest')).toBe(nearest);
});

describe('the offers search', () => {
  test('fast typing asks once, 250 ms after the last key, with the trimmed text', async () => {
    const { frame, timers, sent } = pageOn({ 'GET /launcher/trading-post/offers?kind=all&q=rune%20a': [200, { offers: [] }] });
    const m = frame.use(MarketActions);
    for (const text of ['r', 'ru', 'run', 'rune', ' rune a ']) m.searchChanged(text);
    expect(timers.timeouts.filter((t) => t.ms === SEARCH_QUIET_MS)).toHaveLength(1);
    timers.fire(SEARCH_QUIET_MS);
    await settle();
    expect(sent).toEqual(['GET /launcher/trading-post/offers?kind=all&q=rune%20a']);
    expect(frame.state.market).toMatchObject({ search: ' rune a ', offers: [], offersFor: 'rune a', offersError: null });
  });

  test('a late answer to an older search is not shown; a failure replaces the list, a success clears it', async () => {
    let release: (v: [number, unknown]) => void = () => {};
    const slow = new Promise<[number, unknown]>((r) => (release = r));
    let fail = false;
    const answers = {
      'GET /launcher/trading-post/offers?kind=all&q=old': () => slow as unknown as [number, unknown],
      'GET /launcher/trading-post/offers?kind=all&q=new': () => (fail ? [500, { error: 'The market is closed.' }] : [200, { offers: [{ item: 'New' }] }]) as [number, unknown],
    };
    const { frame } = pageOn(answers as never);
    const m = frame.use(MarketActions);
    const older = m.loadOffers('old');
    await m.loadOffers('new');
    release([200, { offers: [{ item: 'Old' }] }]);
    await older;
    expect(frame.state.market.offers).toMatchObject([{ item: 'New' }]);
    fail = true;
    await m.loadOffers('new');
    expect(frame.state.market.offersError).toBe('The market is closed.');
    fail = false;
    await m.loadOffers('new');
    expect(frame.state.market.offersError).toBeNull();
  });
});

test('recent trades on entering and every 30 s until the screen is left', async () => {
  const { frame, timers, sent } = pageOn({ 'GET /launcher/trading-post/recent': [200, { trades: [{ item: 'Bond' }] }] });
  const m = frame.use(MarketActions);
  m.enter();
  await settle();
  expect(sent.filter((s) => s.includes('recent'))).toHaveLength(1);
  timers.fire(TRADES_EVERY_MS);
  await settle();
  expect(sent.filter((s) => s.includes('recent'))).toHaveLength(2);
  expect(frame.state.market.trades).toMatchObject([{ item: 'Bond' }]);
  m.leave();
  expect(timers.timeouts.filter((t) => t.ms === TRADES_EVERY_MS || t.ms === SEARCH_QUIET_MS)).toEqual([]);
});

test.each([
  ['the Trading Post', (m: MarketActions) => m.enter(), (m: MarketActions) => m.leave(), TRADES_EVERY_MS],
  ['the home activity', (m: MarketActions) => m.showActivity(), (m: MarketActions) => m.hideActivity(), ACTIVITY_EVERY_MS],
])('%s: leaving and coming back during loads never doubles the poll, and nothing is asked after leaving', async (_name, enter, leave, every) => {
  const { frame, timers, sent } = pageOn({ 'GET /launcher/trading-post/recent': [200, { trades: [] }], 'GET /launcher/config': [200, {}] });
  const m = frame.use(MarketActions);
  const recent = () => sent.filter((s) => s.includes('recent')).length;
  enter(m);
  for (let i = 0; i < 3; i++) {
    leave(m);
    enter(m);
  }
  await settle();
  const atStart = recent();
  for (let round = 1; round <= 2; round++) {
    timers.fire(every);
    await settle();
    expect(recent()).toBe(atStart + round);
  }
  timers.fire(every);
  leave(m);
  await settle();
  timers.fire(every);
  await settle();
  expect(recent()).toBe(atStart + 3);
  expect(timers.timeouts.filter((t) => t.ms === every)).toEqual([]);
});

test('the activity list keeps its trades after a later failure, and the configured picture address is read once', async () => {
  let fail = false;
  const { frame, sent, timers } = pageOn({
    'GET /launcher/trading-post/recent': () => (fail ? [503, {}] : [200, { trades: [{ item: 'Bond' }] }]),
    'GET /launcher/config': [200, { item_picture_url: ' /pictures/ ' }],
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const m = frame.use(MarketActions);
  fail = true;
  m.showActivity();
  await settle();
  expect([frame.state.activity, frame.state.activityFailed]).toEqual([null, true]);
  fail = false;
  timers.fire(ACTIVITY_EVERY_MS);
  await settle();
  fail = true;
  timers.fire(ACTIVITY_EVERY_MS);
  await settle();
  expect(frame.state.activity).toMatchObject([{ item: 'Bond' }]);
  m.hideActivity();
  m.showActivity();
  await settle();
  expect(frame.state.itemPictureBase).toBe('/pictures/');
  expect(sent.filter((s) => s.includes('config'))).toHaveLength(1);
});

describe('the trade picture chain', () => {
  test("the service's address: spaces to underscores, escaped, with .png", () => {
    expect(servicePictureUrl('http://127.0.0.1:9/p/', "Zamorak's cape & hood")).toBe("http://127.0.0.1:9/p/Zamorak's_cape_%26_hood.png");
  });
  test.each([
    ['the page icon first', 'own', 'store', 'own'],
    ['the store picture without an own icon', null, 'store', 'store'],
    ['a failing own icon counts as none', 'throws', 'store', 'store'],
    ['nothing at all', null, null, null],
  ])('%s', async (_name, own, store, expected) => {
    const s = {
      pageIcon: async () => {
        if (own === 'throws') throw new Error('no WebGL');
        return own;
      },
      storeIcon: async () => store,
    };
    expect(await fallbackPicture(s, 4151)).toBe(expected);
  });
  test('an item without an object id has no fallback', async () => {
    const s = { pageIcon: vi.fn(async () => 'own'), storeIcon: vi.fn(async () => 'store') };
    expect(await fallbackPicture(s, undefined)).toBeNull();
    expect(await fallbackPicture(s, -1)).toBeNull();
    expect(s.pageIcon).not.toHaveBeenCalled();
  });
});
