// The quantity picker's rules and the donator ranks' amounts and progress.
import { describe, expect, test } from 'vitest';
import { choicesUpTo, ONE, openOwn, ownAmountText, pickChoice, quantityLines, typeOwn } from '../../src/components/quantity';
import { currencyPrefix, currentRank, nextRank, rankAmount, rankColour, rankProgress, shortMinimum } from '../../src/components/donatorRanks';
import type { DonatorRank } from '../../src/api/storeModel';
import { formatNumber } from '../../src/util/format';

describe('the quantity picker', () => {
  test('the listed amounts go up to the maximum', () => {
    expect(choicesUpTo(3)).toEqual([1]);
    expect(choicesUpTo(25)).toEqual([1, 5, 10, 25]);
    expect(choicesUpTo(1000)).toEqual([1, 5, 10, 25, 50, 100]);
  });

  test.each([
    ['0', 100, ''],
    ['007', 100, '7'],
    ['12a3', 100, '123'],
    ['99999', 100, '9999'],
    ['-5', 3, '5'],
    ['1 000', 1000, '1000'],
  ])('typed %j (max %i) keeps %j', (typed, max, kept) => {
    expect(ownAmountText(typed, max)).toBe(kept);
  });

  const lines = (s: Parameters<typeof quantityLines>[0], balance: number | null = null) => quantityLines(s, 100, 3, balance, formatNumber);

  test('what the field says: the sum, a short balance, an empty field, too many', () => {
    expect(lines(typeOwn('007', 100))).toEqual([{ text: '7 × 3 = 21 tokens', tone: 'yellow' }]);
    expect(lines(typeOwn('40', 100), 100)).toEqual([
      { text: '40 × 3 = 120 tokens', tone: 'yellow' },
      { text: 'You have 100 tokens.', tone: 'red' },
    ]);
    expect(typeOwn('0', 100).quantity).toBeNull();
    expect(lines(typeOwn('0', 100))).toEqual([{ text: 'Enter a whole number, 1 to 100.', tone: 'red' }]);
    expect(lines(typeOwn('101', 100))).toEqual([{ text: 'At most 100 in one order.', tone: 'red' }]);
  });

  test('"X" keeps an own valid amount, else starts empty; a listed amount closes the field', () => {
    expect(openOwn(ONE, 100)).toEqual({ quantity: null, own: true, text: '' });
    expect(openOwn(typeOwn('7', 100), 100)).toEqual({ quantity: 7, own: true, text: '7' });
    expect(openOwn(typeOwn('25', 100), 100)).toEqual({ quantity: null, own: true, text: '' });
    expect(openOwn(typeOwn('200', 100), 100)).toEqual({ quantity: null, own: true, text: '' });
    expect(pickChoice(5)).toEqual({ quantity: 5, own: false, text: '' });
  });
});

describe('donator ranks', () => {
  const rank = (name: string, min_cents: number, min: string, colour: string | null = 'ff981f'): DonatorRank => ({ name, min_cents, min, colour, sprite_id: null });
  const ranks = [rank('Supporter', 0, '€0.00'), rank('Donator', 1000, '€10.00'), rank('Super', 5000, '€50.00', 'red'), rank('Legend', 25000, '€250.00')];

  test('the currency is the first minimum without its amount', () => {
    expect(currencyPrefix(ranks)).toBe('€');
    expect(currencyPrefix([rank('A', 0, 'US$ 1,000.00')])).toBe('US$');
    expect(currencyPrefix([])).toBe('');
    expect(rankAmount('€', 1500)).toBe('€15.00');
    expect(rankAmount('€', 5)).toBe('€0.05');
  });

  test.each([
    [0, 'Supporter', 'Donator', 0, '€0.00 / €10.00', '€10.00 to go'],
    [1500, 'Donator', 'Super', 0.125, '€15.00 / €50.00', '€35.00 to go'],
    [4999, 'Donator', 'Super', 3999 / 4000, '€49.99 / €50.00', '€0.01 to go'],
    [5000, 'Super', 'Legend', 0, '€50.00 / €250.00', '€200.00 to go'],
    [25000, 'Legend', null, 1, '', ''],
    [99999, 'Legend', null, 1, '', ''],
  ])('donated %i cents: %s, next %s', (cents, cur, next, fraction, label, toGo) => {
    expect(currentRank(ranks, cents)?.name).toBe(cur);
    expect(nextRank(ranks, cents)?.name ?? null).toBe(next);
    const p = rankProgress(ranks, cents);
    expect(p.fraction).toBeCloseTo(fraction, 10);
    expect([p.label, p.toGo]).toEqual([label, toGo]);
  });

  test('below the first rank the bar starts at nothing', () => {
    const paidOnly = [rank('Donator', 1000, '€10.00'), rank('Legend', 5000, '€50.00')];
    expect(currentRank(paidOnly, 500)).toBeNull();
    expect(rankProgress(paidOnly, 500)).toMatchObject({ fraction: 0.5, label: '€5.00 / €10.00', toGo: '€5.00 to go' });
  });

  test('colours and the short minimum of the benefits table', () => {
    expect(ranks.map(rankColour)).toEqual(['#ff981f', '#ff981f', 'var(--yellow)', '#ff981f']);
    expect(rankColour(rank('x', 0, '', null))).toBe('var(--yellow)');
    expect(['€10.00', '10,00 €', '€10,00', '€10.50'].map(shortMinimum)).toEqual(['€10', '10,00 €', '€10', '€10.50']);
  });
});
