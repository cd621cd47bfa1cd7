// News items: their address, the item a route shows, the long date.
import { expect, test } from 'vitest';
import type { NewsItem } from '../../src/api/homeModel';
import { longDate, newsAddress, shownNews } from '../../src/components/news';

const item = (id: NewsItem['id'] | null, timestamp: string): NewsItem => ({ id: id as NewsItem['id'], title: 'T', body: '', timestamp, image_url: null, author: null });
const A = item(12, '2026-12-10T18:00:00Z');
const B = item(null, '2026-10-31T08:00:00Z');
const C = item('', '2026-09-01T08:00:00Z');

test.each([
  ['its id', '12', A],
  ['an item without an id, by its timestamp', '2026-10-31T08:00:00Z', B],
  ['an empty id counts as none', '2026-09-01T08:00:00Z', C],
  ['an unknown id: the first item', '99', A],
  ['no id: the first item', null, A],
])('the route names %s', (_name, id, shown) => {
  expect(shownNews([A, B, C], id)).toBe(shown);
});

test('addresses, no item without news, and long British dates', () => {
  expect([A, B].map(newsAddress)).toEqual(['12', '2026-10-31T08:00:00Z']);
  expect(shownNews([], '12')).toBeNull();
  expect(longDate('2026-12-10T18:00:00Z')).toBe('10 December 2026');
  expect(longDate('not a date')).toBe('');
  expect(longDate(null)).toBe('');
});
