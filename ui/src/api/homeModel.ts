// The home content in the page's own form, from the home answer or, on an older server, from
// the news and the featured item.
import { convertPacks, type TokenPack } from './packsModel';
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
  const e = a.event && typeof a.event === 'object' ? a.event : null;
  const event = e
    ? {
        label: e.label ?? '',
        title: e.title ?? '',
        subtitle: e.subtitle ?? '',
        imageUrl: e.image_url ?? null,
        link: e.link ?? (e.news_id !== undefined && e.news_id !== null ? 'launcher://news/' + e.news_id : null),
        linkLabel: e.link_label ?? null,
      }
    : null;
  const s = a.sale && typeof a.sale === 'object' ? a.sale : null;
  const sale = s ? { text: s.text ?? '', endsAt: s.ends_at ?? null, link: s.link ?? null } : null;
  const featured = (Array.isArray(a.featured) ? a.featured : [])
    .filter((f: any) => f && f.product)
    .map((f: any) => ({ tag: f.tag ?? null, product: convertProduct(f.product) }));
  const fp = a.featured_packs;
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
    featuredPacks: packs.length ? { payments: fp.payments === true, packs } : null,
    news: Array.isArray(a.news) ? a.news : [],
  };
}

/** An older server's home: the featured item as the event, and the news. */
export function olderHome(news: NewsItem[], featured: Record<string, any> | null): HomeContent {
  const event = featured
    ? {
        label: 'News',
        title: featured.title,
        subtitle: featured.title,
        imageUrl: featured.image_url ?? null,
        link: featured.id !== undefined && featured.id !== null ? 'launcher://news/' + featured.id : 'launcher://news',
        linkLabel: 'Read more',
      }
    : null;
  return { ...EMPTY_HOME, event, news };
}
