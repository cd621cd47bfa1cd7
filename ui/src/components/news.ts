// News items: how a route addresses one, which one a route shows, and its long date.
import type { NewsItem } from '../api/homeModel';

/** An item's address in "/news/<address>": its id, else its timestamp. */
export function newsAddress(n: NewsItem): string {
  const a = n.id !== undefined && n.id !== null && n.id !== '' ? n.id : n.timestamp;
  return a === undefined || a === null ? '' : String(a);
}

/** The item the route names, else the first; null without items. */
export function shownNews(items: NewsItem[], id: string | null): NewsItem | null {
  return (id !== null ? items.find((n) => newsAddress(n) === id) : undefined) ?? items[0] ?? null;
}

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** Day, full month name and year ("10 December 2026"); empty for a missing or broken time. */
export function longDate(t: unknown): string {
  if (t === null || t === undefined || t === '') return '';
  const d = new Date(t as string | number);
  return Number.isNaN(d.getTime()) ? '' : d.getDate() + ' ' + MONTHS[d.getMonth()] + ' ' + d.getFullYear();
}
