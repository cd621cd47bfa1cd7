// The home content in the page's own form, from the home answer or, on an older server, from
// the news and the featured item.
import { convertPacks, type TokenPack } from './packsModel';
import { idOrNull, isRecord, numberOrNull, records, textOr, textOrNull, type Json } from './read';
import { convertProduct, type Product } from './storeModel';

export interface HomeEvent {
  label: string;
  title: string;
  subtitle: string;
  imageUrl: string | null;
  /** A link text for `goLink`. */
  link: string | null;
  linkLabel: string | null;
}

export interface NewsItem {
  id: number | string;
  title: string;
  body: string;
  timestamp: string | number | null;
  image_url: string | null;
  author: string | null;
}

export interface HomeContent {
  event: HomeEvent | null;
  sale: { text: string; endsAt: string | null; link: string | null } | null;
  featured: { tag: string | null; product: Product }[];
  featuredPacks: { payments: boolean; packs: TokenPack[] } | null;
  news: NewsItem[];
}

export const EMPTY_HOME: HomeContent = { event: null, sale: null, featured: [], featuredPacks: null, news: [] };

/** The content from the server's home answer. */
export function buildHome(a: Record<string, any>): HomeContent {
  const e = isRecord(a.event) ? a.event : null;
  const newsId = idOrNull(e?.news_id);
  const event = e
    ? {
        label: textOr(e.label, '', 200),
        title: textOr(e.title, '', 500),
        subtitle: textOr(e.subtitle, '', 1000),
        imageUrl: textOrNull(e.image_url, 2000),
        link: textOrNull(e.link, 2000) ?? (newsId !== null ? 'launcher://news/' + newsId : null),
        linkLabel: textOrNull(e.link_label, 100),
      }
    : null;
  const s = isRecord(a.sale) ? a.sale : null;
  const sale = s ? { text: textOr(s.text, '', 500), endsAt: textOrNull(s.ends_at, 100), link: textOrNull(s.link, 2000) } : null;
  const featured = records(a.featured)
    .filter((f) => isRecord(f.product))
    .map((f) => ({ tag: textOrNull(f.tag, 100), product: convertProduct(f.product as Record<string, any>) }))
    .filter((f) => f.product.id !== '');
  const fp = isRecord(a.featured_packs) ? a.featured_packs : null;
  // The featured packs are priced in euros whatever the pack list says.
  const packs =
    a.featured_source === 'token_packs' && fp && Array.isArray(fp.packs)
      ? convertPacks({ ...fp, currency: 'eur' })
          .packs.filter((p) => String(p.tag ?? '').trim().toUpperCase() !== 'TEST')
          .slice(0, 3)
      : [];
  return {
    event,
    sale,
    featured,
    featuredPacks: packs.length ? { payments: fp?.payments === true, packs } : null,
    news: readNews(a.news),
  };
}

/** One news item; null without a title or body to show. */
export function readNewsItem(n: Json): NewsItem | null {
  const title = textOr(n.title, '', 500);
  const body = textOr(n.body, '', 100_000);
  if (!title && !body) return null;
  const ts = n.timestamp;
  return {
    id: idOrNull(n.id) ?? '',
    title,
    body,
    timestamp: numberOrNull(ts) ?? textOrNull(ts, 100),
    image_url: textOrNull(n.image_url, 2000),
    author: textOrNull(n.author, 200),
  };
}

/** The news list of an answer: items that are not records, or have nothing to show, are left out. */
export function readNews(v: unknown): NewsItem[] {
  return records(v, 200)
    .map(readNewsItem)
    .filter((n): n is NewsItem => n !== null);
}

/** An older server's home: the featured item as the event, and the news. */
export function olderHome(news: NewsItem[], featured: Record<string, any> | null): HomeContent {
  const event = featured
    ? {
        label: 'News',
        title: textOr(featured.title, '', 500),
        subtitle: textOr(featured.title, '', 500),
        imageUrl: textOrNull(featured.image_url, 2000),
        link: idOrNull(featured.id) !== null ? 'launcher://news/' + idOrNull(featured.id) : 'launcher://news',
        linkLabel: 'Read more',
      }
    : null;
  return { ...EMPTY_HOME, event, news };
}
