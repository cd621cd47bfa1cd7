// The token packs in the page's form, from both stores; the money form; what 1,000 tokens cost.
import { describe, expect, test } from 'vitest';
import { centsOfText, convertPacks, legacyPacks, moneyText } from '../../src/api/packsModel';
import { packArt, percentOf, perThousandText } from '../../src/components/packCardModel';
import { preselectedPack } from '../../src/features/tokens/model';

describe('the money form', () => {
  test.each([
    [499, 'eur', '€4.99'],
    [100, 'USD', '$1.00'],
    [1050, 'gbp', '£10.50'],
    [350, 'chf', 'CHF 3.50'],
    [5, undefined, '€0.05'],
    [0, '', '€0.00'],
  ])('%i cents in %s is %s', (cents, currency, text) => expect(moneyText(cents, currency)).toBe(text));
});

describe('a money text read as cents', () => {
  test.each([
    ['€4,99', 499],
    ['€4.99', 499],
    ['4,5 €', 450],
    ['€ 12', 1200],
    ['€1.234,56', 123456],
    ['$1,234.56', 123456],
    ['free', null],
    [null, null],
  ])('%s is %s', (text, cents) => expect(centsOfText(text)).toBe(cents));
});

describe('the current store\'s packs', () => {
  const a = convertPacks({
    currency: 'usd',
    payments: true,
    packs: [
      { id: 7, tokens: 1000, bonus_tokens: 100, total_tokens: 1150, price_cents: 999, was_price_cents: 1299, percent_off: 0, tag: '', ribbon: 'Best', art_url: '/art/7.png' },
      { id: 8, tokens: 500, bonus_tokens: 50, price_cents: 450, price: '4,50 $', was_price_cents: 500, was_price: 'was 5', percent_off: 12, tag: 'New' },
      { id: 9, tokens: 10 },
    ],
  });
  test('fields, defaults and the money form of the currency', () => {
    expect(a).toMatchObject({ currency: 'usd', payments: true, testPurchases: false });
    expect(a.packs).toEqual([
      { id: '7', tokens: 1000, bonus: 100, total: 1150, priceCents: 999, price: '$9.99', wasCents: 1299, wasPrice: '$12.99', percentOff: 0, tag: null, ribbon: 'Best', artUrl: '/art/7.png', legacy: false },
      { id: '8', tokens: 500, bonus: 50, total: 550, priceCents: 450, price: '4,50 $', wasCents: 500, wasPrice: 'was 5', percentOff: 12, tag: 'New', ribbon: null, artUrl: null, legacy: false },
      { id: '9', tokens: 10, bonus: 0, total: 10, priceCents: 0, price: '$0.00', wasCents: null, wasPrice: null, percentOff: 0, tag: null, ribbon: null, artUrl: null, legacy: false },
    ]);
  });
  test('payments off means test purchases', () => {
    expect(convertPacks({ packs: [] })).toEqual({ currency: 'eur', payments: false, testPurchases: true, packs: [] });
  });
});

test('the older store\'s packs: items below object id 0, price texts with commas', () => {
  const a = legacyPacks({
    payments: false,
    test_purchases: true,
    items: [
      { id: 'mask', name: 'Mask', obj_id: 4151, price: '€9,99' },
      { id: 'tp1', count: 1000, obj_id: -1, price: '€9,99', was: '€12,49', percent_off: 20 },
      { id: 'tp2', count: 5000, obj_id: -2, price: '€39.99', price_cents: 3900 },
      { id: 'tp3', count: 20000, obj_id: -3, price: '€1.499,00' },
    ],
  });
  expect(a).toMatchObject({ currency: 'eur', payments: false, testPurchases: true });
  expect(a.packs.map((p) => [p.id, p.tokens, p.bonus, p.total, p.priceCents, p.price, p.wasCents, p.wasPrice, p.percentOff, p.legacy])).toEqual([
    ['tp1', 1000, 0, 1000, 999, '€9,99', 1249, '€12,49', 20, true],
    ['tp2', 5000, 0, 5000, 3900, '€39.99', null, null, 0, true],
    ['tp3', 20000, 0, 20000, 149900, '€1.499,00', null, null, 0, true],
  ]);
});

describe('what a card shows', () => {
  const pack = (over: object) => ({ ...convertPacks({ packs: [{ id: 1, tokens: 1000, price_cents: 999 }] }).packs[0], ...over });
  test.each([
    [{ priceCents: 999, total: 1100 }, '€9.08 per 1,000 tokens'],
    [{ priceCents: 499, total: 500 }, '€9.98 per 1,000 tokens'],
    [{ priceCents: 4999, total: 7500 }, '€6.67 per 1,000 tokens'],
    [{ priceCents: 1, total: 10 }, '€1.00 per 1,000 tokens'],
    [{ priceCents: 1, total: 3000 }, '€0.00 per 1,000 tokens'],
    [{ priceCents: 999, total: 0 }, ''],
  ])('the price per 1,000 of %o', (over, text) => expect(perThousandText(pack(over))).toBe(text));

  test.each([
    [{ percentOff: 15, wasCents: 2000, priceCents: 1000 }, 15],
    [{ percentOff: 0, wasCents: 2499, priceCents: 1999 }, 20],
    [{ percentOff: 0, wasCents: null }, 0],
    [{ percentOff: 0, wasCents: 900, priceCents: 999 }, 0],
  ])('the percentage of %o', (over, p) => expect(percentOf(pack(over))).toBe(p));

  test('pictures by position, the last one beyond six, an own picture first', () => {
    expect([0, 1, 5, 6, 11].map((i) => packArt(pack({}), i).url)).toEqual(['tokens/pack-1.png', 'tokens/pack-2.png', 'tokens/pack-6.png', 'tokens/pack-6.png', 'tokens/pack-6.png']);
    expect(packArt(pack({ artUrl: '/a.png' }), 3)).toEqual({ url: '/a.png', own: true });
  });

  test('preselection: the first with a ribbon, else with a tag, else the first', () => {
    const p = (id: string, ribbon: string | null, tag: string | null) => pack({ id, ribbon, tag });
    expect(preselectedPack([p('a', null, 'x'), p('b', 'r', null)])?.id).toBe('b');
    expect(preselectedPack([p('a', null, null), p('b', null, 't')])?.id).toBe('b');
    expect(preselectedPack([p('a', null, null), p('b', null, null)])?.id).toBe('a');
    expect(preselectedPack([])).toBeNull();
  });
});
