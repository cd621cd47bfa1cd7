// Token packs and the bonds offer in the page's own form, from the current endpoints or the
// older store.
import { countOrNull, idOrNull, records } from './read';
import { list, num, str } from './storeModel';

export interface TokenPack {
  id: string;
  tokens: number;
  bonus: number;
  total: number;
  priceCents: number;
  price: string;
  wasCents: number | null;
  wasPrice: string | null;
  percentOff: number;
  tag: string | null;
  ribbon: string | null;
  artUrl: string | null;
  legacy: boolean;
}

export interface TokenPackList {
  currency: string;
  payments: boolean;
  testPurchases: boolean;
  packs: TokenPack[];
}

export interface BondsOffer {
  currency: string;
  payments: boolean;
  priceCents: number;
  price: string;
  maxQuantity: number;
  presets: number[];
  tokensPerBond: number;
  iconUrl: string | null;
}

const SIGNS: Record<string, string> = { EUR: '€', USD: '$', GBP: '£' };

/** Cents in a currency's money form: "€4.99", "$1.00", "CHF 3.50". */
export function moneyText(cents: number, currency: string | null | undefined): string {
  const code = (typeof currency === 'string' && currency ? currency : 'eur').toUpperCase();
  return (SIGNS[code] ?? code + ' ') + (cents / 100).toFixed(2);
}

/** Cents of 1,000 tokens at a pack's price: "€9.08" for 1,100 tokens at €9.99; null without tokens. */
export function perThousandCents(priceCents: number, totalTokens: number): number | null {
  return totalTokens > 0 ? Math.round(priceCents / (totalTokens / 1000)) : null;
}

/**
 * The cents of a money text such as "€4,99": its digits, a comma read as a point. Where a text
 * has several marks ("€1.234,56") only the last one is the point: the others group digits.
 */
export function centsOfText(text: string | null): number | null {
  if (!text || !/\d/.test(text)) return null;
  const marks = text.replace(/[^0-9.,]/g, '').replace(/,/g, '.');
  const last = marks.lastIndexOf('.');
  const plain = last < 0 ? marks : marks.slice(0, last).replace(/\./g, '') + '.' + marks.slice(last + 1);
  const n = Number(plain);
  return Number.isFinite(n) ? Math.round(n * 100) : null;
}

/** An empty tag or ribbon is none. */
const label = (v: unknown): string | null => str(v) || null;

function currentPack(p: Record<string, any>, currency: string): TokenPack {
  const tokens = num(p.tokens) ?? 0;
  const bonus = num(p.bonus_tokens) ?? 0;
  const priceCents = num(p.price_cents) ?? 0;
  const wasCents = num(p.was_price_cents);
  return {
    id: String(idOrNull(p.id) ?? ''),
    tokens,
    bonus,
    total: num(p.total_tokens) ?? tokens + bonus,
    priceCents,
    price: str(p.price) ?? moneyText(priceCents, currency),
    wasCents,
    wasPrice: label(p.was_price) ?? (wasCents !== null ? moneyText(wasCents, currency) : null),
    percentOff: num(p.percent_off) ?? 0,
    tag: label(p.tag),
    ribbon: label(p.ribbon),
    artUrl: label(p.art_url),
    legacy: false,
  };
}

function olderPack(i: Record<string, any>): TokenPack {
  const count = num(i.count) ?? 0;
  return {
    id: String(idOrNull(i.id) ?? ''),
    tokens: count,
    bonus: 0,
    total: count,
    priceCents: num(i.price_cents) ?? centsOfText(str(i.price)) ?? 0,
    price: str(i.price) ?? '',
    wasCents: centsOfText(str(i.was)),
    wasPrice: label(i.was),
    percentOff: num(i.percent_off) ?? 0,
    tag: null,
    ribbon: null,
    artUrl: null,
    legacy: true,
  };
}

/** The current token-pack answer: test purchases when payments are off. */
export function convertPacks(a: Record<string, any>): TokenPackList {
  const currency = str(a.currency) ?? 'eur';
  const payments = a.payments === true;
  return { currency, payments, testPurchases: !payments, packs: records(a.packs)
      .map((p) => currentPack(p, currency))
      .filter((p) => p.id !== '') };
}

/** The older store's token packs: its items with a negative object id. */
export function legacyPacks(a: Record<string, any>): TokenPackList {
  return {
    currency: 'eur',
    payments: a.payments === true,
    testPurchases: a.test_purchases === true,
    packs: records(a.items)
      .filter((i) => typeof i.obj_id === 'number' && i.obj_id < 0)
      .map(olderPack)
      .filter((p) => p.id !== ''),
  };
}

export function convertBonds(a: Record<string, any>): BondsOffer {
  const currency = str(a.currency) ?? 'eur';
  const priceCents = num(a.price_cents) ?? 0;
  return {
    currency,
    payments: a.payments === true,
    priceCents,
    price: str(a.price) ?? moneyText(priceCents, currency),
    maxQuantity: Math.min(100_000, countOrNull(a.max_quantity, 1) ?? 1),
    presets: list(a.presets).filter((n): n is number => countOrNull(n, 1) !== null),
    tokensPerBond: num(a.tokens_per_bond) ?? 0,
    iconUrl: str(a.icon_url),
  };
}
