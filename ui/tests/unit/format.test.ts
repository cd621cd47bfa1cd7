import { describe, expect, test } from 'vitest';
import { countdownText, errorText, formatNumber, leftText, plainName, shortCoins, shortDate } from '../../src/util/format';
import { fill, lookupText } from '../../src/util/texts';

describe('numbers', () => {
  test.each([
    [0, '0', '0'],
    [12500, '12,500', '12,500'],
    [99_999, '99,999', '99,999'],
    [100_000, '100,000', '100K'],
    [1_234_567, '1,234,567', '1234K'],
    [9_999_999, '9,999,999', '9999K'],
    [10_000_000, '10,000,000', '10M'],
    [2_147_483_647, '2,147,483,647', '2147M'],
  ])('%d', (n, grouped, short) => {
    expect(formatNumber(n)).toBe(grouped);
    expect(shortCoins(n)).toBe(short);
  });
});

describe('dates and times', () => {
  const now = Date.parse('2026-12-14T12:00:00Z');
  test('shortDate is day and short month, empty for a bad date', () => {
    expect(shortDate('2026-12-03T12:00:00Z')).toBe('3 Dec');
    expect(shortDate('not a date')).toBe('');
    expect(shortDate(null)).toBe('');
  });
  test.each([
    [now + 5_000, '00:00:05'],
    [now + 3_600_000 + 61_000, '01:01:01'],
    [now + 86_400_000 + 3_000, '1d 00:00:03'],
    [now + 3 * 86_400_000 + 7_200_000, '3d 02:00:00'],
    [now, ''],
    [now - 1, ''],
    [null, ''],
  ])('countdownText(%s) = %j', (t, text) => expect(countdownText(t, now)).toBe(text));
  test.each([
    [now + 10 * 60_000, 'last hour'],
    [now + 3_600_000, 'last hour'],
    [now + 3_600_001, '2 hours left'],
    [now + 23.5 * 3_600_000, '24 hours left'],
    [now + 24 * 3_600_000, '1 days left'],
    [now + 49 * 3_600_000, '3 days left'],
    [now - 1000, ''],
    [undefined, ''],
  ])('leftText(%s) = %j', (t, text) => expect(leftText(t, now)).toBe(text));
});

test.each([
  ['<col=ff0000>IM</col> Iron Wren', 'Iron Wren'],
  ['<img=2>Mod\u00a0Wren ', 'Mod Wren'],
  ['<col=00ff00>a</col>b<col=1>c</col>', 'b'],
  ['plain', 'plain'],
  [null, ''],
])('plainName(%j) = %j', (input, out) => expect(plainName(input)).toBe(out));

test('errorText keeps texts and takes messages', () => {
  expect(errorText('Already working.')).toBe('Already working.');
  expect(errorText(new Error('The server is not answering.'))).toBe('The server is not answering.');
  expect(errorText({ message: 'from an object' })).toBe('from an object');
  expect(errorText(42)).toBe('42');
});

describe('texts', () => {
  test('server strings win, the built-in table is the fallback, unknown keys are empty', () => {
    expect(lookupText({ 'play.button': 'Go!' }, 'play.button')).toBe('Go!');
    expect(lookupText({}, 'play.button')).toBe('Play Now');
    expect(lookupText(null, 'no.such.key')).toBe('');
  });
  test('placeholders are filled and a missing value is empty', () => {
    expect(lookupText({}, 'play.up_to_date', { version: '1.4.2' })).toBe('Client up to date · v1.4.2');
    expect(lookupText({}, 'play.install')).toBe('Play installs the client (v)');
    expect(fill('{a}-{b}-{a}', { a: 1, b: null })).toBe('1--1');
  });
});
