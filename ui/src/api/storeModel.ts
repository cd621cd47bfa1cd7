// The store catalogue in the page's own form, from the current store answer or the older one.
import { encodePart } from '../util/wellFormed';
import { idOrNull, isRecord, numberOrNull, records, textOrNull } from './read';

export interface Product {
  id: string;
  title: string;
  description: string;
  category: string;
  priceTokens: number | null;
  wasTokens: number | null;
  money: string | null;
  wasMoney: string | null;
  percentOff: number;
  saleEndsAt: string | null;
  tag: string | null;
  ribbon: string | null;
  featured: boolean;
  isNew: boolean;
  stockLeft: number | null;
  limited: boolean;
  endsAt: string | null;
  limitPerAccount: number | null;
  maxQuantity: number;
  minRank: string | null;
  imageUrl: string | null;
  mediaUrl: string | null;
  iconUrl: string | null;
  renders: { item: string | null; worn: string | null; use: string | null };
  objId: number | null;
  useAnim: number;
  recipe: string;
  legacy: boolean;
}

export interface DonatorRank {
  name: string;
  min_cents: number;
  /** The minimum as money text, e.g. "€10.00". */
  min: string;
  /** Six hexadecimal digits, or anything else (drawn yellow). */
  colour: string | null;
  sprite_id: number | string | null;
}

export interface DonatorBenefit {
  text: string;
  /** One per rank: true, false or a text. */
  values: (boolean | string)[];
}

export interface StoreRecord {
  source: 'v2' | 'v1';
  donatorRanks: DonatorRank[];
  donatorBenefits: DonatorBenefit[] | null;
  categories: { id: string; name: string }[];
  products: Product[];
  payments: boolean;
  testPurchases: boolean;
  admin: boolean;
}

/** A text (well formed, bounded) or null. */
export const str = (v: unknown): string | null => textOrNull(v);
/** A finite number within the safe range, or null. */
export const num = (v: unknown): number | null => numberOrNull(v);
export const list = (v: unknown): any[] => (Array.isArray(v) ? v : []);
/** An identifier as text; empty when there is none. */
const idText = (v: unknown): string => String(idOrNull(v) ?? '');

/** One product of the current store's wire form, in the page's form. */
export function convertProduct(p: Record<string, any>): Product {
  return currentProduct(p);
}

function currentProduct(p: any): Product {
  const renders = isRecord(p.renders) ? p.renders : {};
  const onSale =
    num(p.sale_price_tokens) !== null &&
    num(p.price_now_tokens) !== null &&
    num(p.price_tokens) !== null &&
    p.price_now_tokens < p.price_tokens;
  const grantItem = list(p.grants).find((g) => g && g.type === 'item');
  const tryOn = isRecord(p.try_on) ? p.try_on : null;
  const media = list(p.media);
  return {
    id: idText(p.id),
    title: str(p.title) ?? '',
    description: str(p.description) ?? '',
    category: str(p.category) ?? '',
    priceTokens: num(p.price_now_tokens) ?? num(p.price_tokens),
    wasTokens: onSale ? num(p.price_tokens) : null,
    money: null,
    wasMoney: null,
    percentOff: onSale ? (num(p.percent_off) ?? 0) : 0,
    saleEndsAt: onSale ? str(p.sale_ends_at) : null,
    tag: p.new ? 'New' : str(p.tag),
    ribbon: str(p.ribbon),
    featured: p.featured === true,
    isNew: p.new === true,
    stockLeft: num(p.stock_left),
    limited: p.limited === true,
    endsAt: str(p.available_until),
    limitPerAccount: num(p.limit_per_account),
    maxQuantity: Math.min(10_000, Math.max(1, Math.floor(num(p.max_quantity) ?? 1))),
    minRank: null,
    imageUrl: str(p.image_url) ?? str(renders.item),
    mediaUrl: p.image_kind === undefined || p.image_kind === null || p.image_kind === 'media' ? str(media[0]) : null,
    iconUrl: str(p.icon_url) ?? str(renders.icon),
    renders: { item: str(renders.item), worn: str(renders.worn), use: str(renders.use) },
    objId: num(tryOn?.obj) ?? num(grantItem?.obj),
    useAnim: num(tryOn?.use_anim) ?? -1,
    recipe: str(tryOn?.render) ?? '',
    legacy: false,
  };
}

function olderProduct(i: any): Product {
  return {
    id: idText(i.id),
    title: str(i.name) ?? '',
    description: str(i.description) ?? '',
    category: str(i.category) ?? 'Items',
    priceTokens: null,
    wasTokens: null,
    money: str(i.price),
    wasMoney: str(i.was),
    percentOff: num(i.percent_off) ?? 0,
    saleEndsAt: null,
    tag: null,
    ribbon: null,
    featured: false,
    isNew: false,
    stockLeft: null,
    limited: false,
    endsAt: null,
    limitPerAccount: null,
    maxQuantity: 1,
    minRank: str(i.min_rank),
    imageUrl: null,
    mediaUrl: null,
    iconUrl: null,
    renders: { item: null, worn: null, use: null },
    objId: num(i.obj_id),
    useAnim: num(i.use_anim) ?? -1,
    recipe: str(i.render) ?? '',
    legacy: true,
  };
}

function rankOf(r: any): DonatorRank {
  const sprite = r.sprite_id;
  return {
    name: str(r.name) ?? '',
    min_cents: num(r.min_cents) ?? 0,
    min: str(r.min) ?? '',
    colour: str(r.colour),
    sprite_id: num(sprite) ?? (str(sprite) || null),
  };
}

export function convertStore(a: Record<string, any>, source: 'v2' | 'v1'): StoreRecord {
  if (source === 'v2') {
    return {
      source,
      donatorRanks: records(a.donator_ranks)
        .map(rankOf)
        .sort((x, y) => x.min_cents - y.min_cents),
      donatorBenefits: Array.isArray(a.donator_benefits)
        ? a.donator_benefits
            .filter(isRecord)
            .map((b) => ({ text: str(b.text) ?? '', values: list(b.values).map((v) => (typeof v === 'boolean' ? v : (str(v) ?? (num(v) !== null ? String(v) : '')))) }))
        : null,
      categories: records(a.categories)
        .map((c) => ({ id: idText(c.id), name: str(c.name) ?? idText(c.id) }))
        .filter((c) => c.id !== ''),
      products: records(a.products)
        .map(currentProduct)
        .filter((p) => p.id !== ''),
      payments: true,
      testPurchases: false,
      admin: false,
    };
  }
  const items = records(a.items).filter((i) => typeof i.obj_id === 'number' && i.obj_id >= 0 && idText(i.id) !== '');
  const categories: { id: string; name: string }[] = [];
  for (const i of items) {
    const c = str(i.category) ?? 'Items';
    if (!categories.some((x) => x.id === c)) categories.push({ id: c, name: c });
  }
  return {
    source,
    donatorRanks: [],
    donatorBenefits: null,
    categories,
    products: items.map(olderProduct),
    payments: a.payments === true,
    testPurchases: a.test_purchases === true,
    admin: a.admin === true,
  };
}

export type ProductState = 'Sold out' | 'Ended' | null;

/** Sold out, or past its end; else null (on sale). */
export function productState(p: Product, now: number): ProductState {
  if (p.stockLeft === 0) return 'Sold out';
  if (p.endsAt !== null) {
    const end = Date.parse(p.endsAt);
    if (!Number.isNaN(end) && end <= now) return 'Ended';
  }
  return null;
}

/** A product's own address: under its category when picked from one, else under the store. */
export function productRoute(p: Product, category: string | null): string {
  const id = encodePart(p.id);
  return category === null ? '/store/item/' + id : '/store/category/' + encodePart(p.category) + '/item/' + id;
}
