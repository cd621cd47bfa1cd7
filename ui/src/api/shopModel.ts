// The personal shop in the page's own form: its end time and its cards.
import { countOrNull, records } from './read';
import { convertProduct, num, str, type Product } from './storeModel';

export type Tier = 'rare' | 'uncommon' | 'common';

export interface BundleItem {
  obj: number | null;
  count: number;
  name: string;
  iconUrl: string | null;
  noted: boolean;
  cosmetic: boolean;
}

export interface ShopCard {
  slot: number;
  revealed: boolean;
  bought: boolean;
  tier: Tier;
  listTokens: number;
  percentOff: number;
  priceTokens: number;
  product: Product | null;
  obj: number | null;
  items: BundleItem[];
  cosmetic: { iconUrl: string | null } | null;
  pictureUrl: string | null;
  title: string;
}

export interface PersonalShop {
  endsAt: string | null;
  cards: ShopCard[];
}

export interface RerollOffer {
  enabled: boolean;
  priceTokens: number;
  used: boolean;
}

const TIERS: Tier[] = ['rare', 'uncommon', 'common'];

export function tierOf(tier: unknown, percentOff: number): Tier {
  if (TIERS.includes(tier as Tier)) return tier as Tier;
  return percentOff >= 50 ? 'rare' : percentOff >= 25 ? 'uncommon' : 'common';
}

/** A card of the server (an unrevealed one may carry only its slot and that it is hidden). */
export function convertCard(c: Record<string, any>): ShopCard {
  const percentOff = num(c.percent_off) ?? 0;
  const product = c.product && typeof c.product === 'object' ? convertProduct(c.product) : null;
  const item = c.item && typeof c.item === 'object' ? c.item : null;
  const bundle = c.bundle && typeof c.bundle === 'object' ? c.bundle : null;
  const cosmetic = c.cosmetic && typeof c.cosmetic === 'object' ? { iconUrl: str(c.cosmetic.icon_url) } : null;
  return {
    slot: countOrNull(c.slot) ?? 0,
    revealed: c.revealed === true,
    bought: c.bought === true,
    tier: tierOf(c.tier, percentOff),
    listTokens: num(c.list_tokens) ?? 0,
    percentOff,
    priceTokens: num(c.price_tokens) ?? 0,
    product,
    obj: num(item?.obj),
    items: records(bundle?.items).map((i) => ({
      obj: num(i?.obj),
      count: num(i?.count) ?? 1,
      name: str(i?.name) ?? '',
      iconUrl: str(i?.icon_url),
      noted: i?.noted === true,
      cosmetic: i?.cosmetic === true,
    })),
    cosmetic,
    pictureUrl: str(c.picture_url),
    title: str(c.title) ?? product?.title ?? str(item?.name) ?? '',
  };
}

/** The shop answer; one that is not enabled counts as no shop. */
export function convertShop(a: Record<string, any> | null): PersonalShop | null {
  if (!a || a.enabled !== true) return null;
  return { endsAt: str(a.ends_at), cards: records(a.cards).map(convertCard) };
}
