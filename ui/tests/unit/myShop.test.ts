// The personal shop's rules: card conversion and tiers, texts, effect bounds, and the reveal
// show's queue and timings on a clock the test moves.
import { describe, expect, test } from 'vitest';
import { convertCard, type ShopCard } from '../../src/api/shopModel';
import { effectsOf, emptyShopText, itemsText, queueCaption, rerollAskText, rerollButton, stageName } from '../../src/features/my-shop/model';
import { cubicBezier, motionAt, particlesEnd, PUFF, SPARK, SPOKE } from '../../src/features/my-shop/bang';
import { RevealShow, type Stage } from '../../src/features/my-shop/show';
import { MyShopActions } from '../../src/features/my-shop/actions';
import { Frame } from '../../src/frame/controller';
import { FEATURE_START, connectFeatures } from '../../src/features/index';
import type { PageHost } from '../../src/host/pageHost';
import { ManualTimers } from './fakeBridge';

describe('cards', () => {
  test.each([
    [{ percent_off: 30 }, 'uncommon'],
    [{ percent_off: 50 }, 'rare'],
    [{ percent_off: 24 }, 'common'],
    [{ percent_off: 25 }, 'uncommon'],
    [{ percent_off: 80, tier: 'common' }, 'common'],
    [{ percent_off: 10, tier: 'legendary' }, 'common'],
    [{}, 'common'],
  ])('%j is %s', (c, tier) => expect(convertCard({ slot: 0, revealed: true, ...c }).tier).toBe(tier));

  test('a face-down card of only slot and revealed; the title falls back to the product, then the item', () => {
    const down = convertCard({ slot: 3, revealed: false });
    expect(down).toMatchObject({ slot: 3, revealed: false, bought: false, listTokens: 0, priceTokens: 0, product: null, obj: null, items: [], cosmetic: null, title: '' });
    expect(convertCard({ slot: 1, revealed: 'yes', bought: 1, item: { obj: 385, name: 'Shark' } })).toMatchObject({ revealed: false, bought: false, obj: 385, title: 'Shark' });
    expect(convertCard({ slot: 1, cosmetic: { icon_url: '/x.png' } }).cosmetic).toEqual({ iconUrl: '/x.png' });
  });

  test('the items text of a bundle', () => {
    const items = convertCard({ bundle: { items: [{ count: 500, name: 'Rune arrow' }, { count: 100, name: 'Shark', noted: true }, { count: 1, name: 'Mask' }] } }).items;
    expect(itemsText(items)).toBe('500 x Rune arrow, 100 x Shark (noted), Mask');
  });
});

describe('texts', () => {
  const now = Date.parse('2027-01-01T00:00:00Z');
  test('the re-roll button in each state', () => {
    const offer = { enabled: true, priceTokens: 150, used: false };
    expect(rerollButton(offer, false, false)).toMatchObject({ label: 'Re-roll', disabled: false, price: 150, title: 'Swap all your cards for a fresh set (once per shop)' });
    expect(rerollButton(offer, false, true).disabled).toBe(true);
    expect(rerollButton(offer, true, false)).toMatchObject({ label: 'Re-rolling...', disabled: true });
    expect(rerollButton({ ...offer, used: true }, false, false)).toMatchObject({ label: 'Re-roll used', disabled: true, title: 'You used your re-roll for this shop. New offers bring a new one.' });
  });

  test('the empty shop and the re-roll question, with and without an end time', () => {
    expect(emptyShopText('2027-01-01T01:00:05Z', now)).toBe('No offers for you this time. New ones come in 01:00:05.');
    expect(emptyShopText(null, now)).toBe('No offers for you this time. New ones come soon.');
    expect(rerollAskText(150, true, '2027-01-02T00:00:00Z', now)).toBe(
      'Swap all your cards for a fresh set for 150 tokens?\nYour current offers are gone for good (what you already bought stays yours). You can re-roll once per shop: new offers come in 1d 00:00:00.',
    );
    expect(rerollAskText(1500, false, null, now)).toBe('Swap all your cards for a fresh set for 1,500 tokens?\nYour current offers are gone for good. You can re-roll once per shop.');
  });

  test('captions and the stage name', () => {
    expect([2, 1, 0].map(queueCaption)).toEqual(['2 more to go · click for the next', '1 more to go · click for the next', 'Click anywhere to continue']);
    expect(stageName(null)).toBe('Revealing your offer');
    expect(stageName(convertCard({ tier: 'rare', title: 'Mask', percent_off: 55 }))).toBe('Rare! Mask, 55% off');
  });
});

test.each([
  ['common', 18, 7, 0],
  ['uncommon', 44, 12, 4],
  ['rare', 84, 20, 11],
] as const)('effects of %s stay in their bounds', (tier, sparks, smoke, fireworks) => {
  for (const r of [() => 0, () => 0.999999]) {
    const e = effectsOf(tier, r);
    expect([e.sparks.length, e.smoke.length, e.fireworks.length]).toEqual([sparks, smoke, fireworks]);
    e.sparks.forEach((s, i) => {
      expect(Math.abs(s.angle - (360 / sparks) * i)).toBeLessThanOrEqual(7);
      expect(s.distance).toBeGreaterThanOrEqual(26);
      expect(s.distance).toBeLessThanOrEqual(70);
      expect([4, 6, 8, 10]).toContain(s.size);
      expect(s.delay).toBeLessThanOrEqual(140);
    });
    e.smoke.forEach((s, i) => {
      expect(Math.abs(s.angle - (360 / smoke) * i)).toBeLessThanOrEqual(12);
      expect([10, 14, 18, 22]).toContain(s.size);
      expect(['#8a8478', '#5c564c', '#a8a294']).toContain(s.colour);
    });
    e.fireworks.forEach((f, i) => {
      if (i % 2 === 0) expect(f.x >= 6 && f.x <= 32).toBe(true);
      else expect(f.x >= 68 && f.x <= 94).toBe(true);
      expect(f.y >= 10 && f.y <= 62).toBe(true);
      expect(f.delay).toBeGreaterThanOrEqual(i * 260);
      expect(f.delay).toBeLessThanOrEqual(i * 420 + 200);
    });
  }
});

describe('the particles move as their CSS animations did', () => {
  test('cubic-bezier: the ends, and known points of ease-out', () => {
    const easeOut = cubicBezier(0, 0, 0.58, 1);
    expect([easeOut(-1), easeOut(0), easeOut(1), easeOut(2)]).toEqual([0, 0, 1, 1]);
    // ease-out at x = 0.5: t = 0.62575 solves x(t) = 0.5 (found apart by bisection), y(t) = 0.68464.
    expect(easeOut(0.5)).toBeCloseTo(0.68464, 4);
    // A curve whose y passes 1 (the card's turn): the overshoot stays.
    expect(Math.max(...[0.2, 0.3, 0.4].map(cubicBezier(0.2, 1.4, 0.4, 1)))).toBeGreaterThan(1);
  });

  test.each([
    // motion, delay, time: where it is (share of its way out), scale, opacity
    ['spark during its delay: at the centre, whole', SPARK, 100, 50, 0, 1, 1],
    ['spark at 80 %: still opaque', SPARK, 0, 880, SPARK.ease(0.8), 1 - 0.6 * SPARK.ease(0.8), 1],
    ['spark at 90 %: fading on the curve anew', SPARK, 0, 990, SPARK.ease(0.9), 1 - 0.6 * SPARK.ease(0.9), 1 - SPARK.ease(0.5)],
    ['spark after its end: out and gone', SPARK, 140, 5000, 1, 0.4, 0],
    ['puff at its start: half size, 0.8', PUFF, 0, 0, 0, 0.5, 0.8],
    ['puff halfway', PUFF, 200, 1100, PUFF.ease(0.5), 0.5 + 1.9 * PUFF.ease(0.5), 0.8 * (1 - PUFF.ease(0.5))],
    ['spoke at its end', SPOKE, 4000, 4900, 1, 0.4, 0],
  ] as const)('%s', (_, m, delay, t, way, scale, alpha) => {
    const at = motionAt(m, delay, t);
    expect(at.way).toBeCloseTo(way, 6);
    expect(at.scale).toBeCloseTo(scale, 6);
    expect(at.alpha).toBeCloseTo(alpha, 6);
  });

  test('the loop ends with the last particle: the latest firework of a rare bang, else the smoke', () => {
    const r = () => 0.999999;
    const rare = effectsOf('rare', r);
    expect(particlesEnd(rare)).toBeCloseTo(Math.max(...rare.fireworks.map((f) => f.delay)) + 900, 3);
    const common = effectsOf('common', r);
    expect(particlesEnd(common)).toBeCloseTo(Math.max(...common.smoke.map((s) => s.delay)) + 1800, 3);
  });
});

/** Timers on a virtual clock: `advance` runs what falls due, in order. */
class Clock {
  t = 0;
  private due: { at: number; fn: () => void; id: number }[] = [];
  private n = 0;
  timers = {
    setTimeout: (fn: () => void, ms: number) => (this.due.push({ at: this.t + ms, fn, id: ++this.n }), this.n),
    clearTimeout: (id: unknown) => void (this.due = this.due.filter((d) => d.id !== id)),
    setInterval: () => 0,
  };
  async advance(ms: number) {
    const end = this.t + ms;
    for (;;) {
      await flush();
      const next = this.due.filter((d) => d.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!next) break;
      this.due = this.due.filter((d) => d !== next);
      this.t = next.at;
      next.fn();
    }
    this.t = end;
    await flush();
  }
}
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

function showOn(tiers: Record<number, string>, failSlot = -1) {
  const clock = new Clock();
  const log: string[] = [];
  const put: number[] = [];
  const failed: unknown[] = [];
  const show = new RevealShow({
    timers: clock.timers,
    now: () => clock.t,
    reveal: async (slot) => {
      if (slot === failSlot) throw new Error('Card gone.');
      return convertCard({ slot, revealed: true, tier: tiers[slot], title: 'Card ' + slot, percent_off: 10 }) as ShopCard;
    },
    put: (c) => put.push(c.slot),
    fail: (e) => failed.push(e),
    changed: (s: Stage | null) => log.push(s ? `${clock.t} ${s.slot} ${s.phase}${s.fast ? ' fast' : ''} ${s.left}` : `${clock.t} closed`),
  });
  return { clock, log, put, failed, show };
}

describe('the reveal show', () => {
  test('one rare card: charge at least 1,300 ms, build 1,700, bang 6,000, out 240', async () => {
    const t = showOn({ 0: 'rare' });
    t.show.add([0]);
    await t.clock.advance(20_000);
    expect(t.log).toEqual(['0 0 charge 0', '1300 0 build 0', '3000 0 bang 0', '9000 0 out 0', '9240 closed']);
    expect(t.put).toEqual([0]);
  });

  test('"Reveal all" over three cards runs fast and counts down 2, 1, 0', async () => {
    const t = showOn({ 1: 'common', 2: 'uncommon', 3: 'rare' });
    t.show.add([1, 2, 3]);
    await t.clock.advance(30_000);
    expect(t.log).toEqual([
      '0 1 charge fast 2', '700 1 bang fast 2', '2200 1 out fast 2',
      '2440 2 charge fast 1', '3140 2 build fast 1', '3840 2 bang fast 1', '6040 2 out fast 1',
      '6280 3 charge fast 0', '6980 3 build fast 0', '8680 3 bang fast 0', '12280 3 out fast 0',
      '12520 closed',
    ]);
  });

  test('a click during the bang goes out at once, a click during out takes the next; clicks while charging do nothing', async () => {
    const t = showOn({ 0: 'common', 1: 'common' });
    t.show.add([0]);
    t.show.goOn();
    await t.clock.advance(1300);
    expect(t.show.stage?.phase).toBe('bang');
    t.show.add([1]);
    expect(t.show.stage).toMatchObject({ fast: true, left: 1 });
    t.show.goOn();
    expect(t.show.stage?.phase).toBe('out');
    t.show.goOn();
    expect(t.show.stage).toMatchObject({ slot: 1, phase: 'charge' });
    await t.clock.advance(700);
    expect(t.show.stage?.phase).toBe('bang');
    t.show.goOn();
    t.show.goOn();
    expect(t.show.stage).toBeNull();
    await t.clock.advance(10_000);
    expect(t.log.at(-1)).toBe('2000 closed');
  });

  test('a failure empties the queue and closes the stage', async () => {
    const t = showOn({ 0: 'common', 2: 'common' }, 1);
    t.show.add([0, 1, 2]);
    await t.clock.advance(30_000);
    expect(t.put).toEqual([0]);
    expect(t.failed).toHaveLength(1);
    expect(t.show.stage).toBeNull();
    expect(t.log.filter((l) => l.includes(' 2 '))).toEqual([]);
  });

  test('a slot already queued or on stage is not queued twice', async () => {
    const t = showOn({ 0: 'common' });
    t.show.add([0]);
    t.show.add([0]);
    await t.clock.advance(10_000);
    expect(t.put).toEqual([0]);
  });
});

test.each(['sign-out', 'a session end'])('%s during the reveal show: the stage closes, the queue empties, a late reveal lands nowhere', async (ending) => {
  const sent: string[] = [];
  let answer: (body: unknown) => void = () => {};
  const host = {
    kind: 'browser',
    signOut: async () => {},
    http: (method: string, path: string) => {
      sent.push(method + ' ' + path);
      if (path === '/auth/v2/my-shop/reveal') return new Promise((r) => (answer = (body) => r({ status: 200, body: JSON.stringify(body) })));
      return Promise.resolve({ status: 404, body: '{"error":"missing"}' });
    },
  } as unknown as PageHost;
  const timers = new ManualTimers();
  const frame = new Frame({ host, start: FEATURE_START, timers, setHash: () => {}, getHash: () => '' });
  connectFeatures(frame);
  frame.merge({
    session: { signedIn: true, username: 'Wren', avatarUrl: null, lastProfile: null },
    myShop: { endsAt: null, cards: [convertCard({ slot: 0 }), convertCard({ slot: 1 })] },
  });
  frame.use(MyShopActions).revealAll();
  expect(frame.state.myShopStage?.slot).toBe(0);
  if (ending === 'sign-out') await frame.signOut();
  else frame.endSession();
  expect(frame.state.myShopStage).toBeNull();
  answer({ card: { slot: 0, revealed: true, percent_off: 50 } });
  await new Promise((r) => setTimeout(r, 0));
  for (const t of [...timers.timeouts]) timers.fire(t.ms);
  await new Promise((r) => setTimeout(r, 0));
  expect(frame.state.myShopStage).toBeNull();
  expect(sent.filter((s) => s.includes('reveal'))).toHaveLength(1);
});
