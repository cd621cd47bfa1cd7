// The Trading Post's records as the page reads them: open offers and recent trades. Names come
// from players; every field is read to its type, and a missing item name reads as empty.
import { boolOr, countOrNull, numberOr, records, textOr, type Json } from './read';

export interface Offer {
  item: string;
  price: number;
  quantity: number;
  seller: string;
  seller_online: boolean;
  listed_at: number;
  kind: string;
  obj?: number;
}

export interface Trade {
  obj?: number;
  item: string;
  quantity: number;
  price: number;
  seller: string;
  buyer: string;
  traded_at: number;
  side: string;
}

const objOf = (v: unknown) => countOrNull(v) ?? undefined;

export function readOffer(o: Json): Offer {
  return {
    item: textOr(o.item, '', 200),
    price: numberOr(o.price),
    quantity: numberOr(o.quantity),
    seller: textOr(o.seller, '', 100),
    seller_online: boolOr(o.seller_online),
    listed_at: numberOr(o.listed_at),
    kind: textOr(o.kind, '', 20),
    obj: objOf(o.obj),
  };
}

export function readTrade(t: Json): Trade {
  return {
    obj: objOf(t.obj),
    item: textOr(t.item, '', 200),
    quantity: numberOr(t.quantity),
    price: numberOr(t.price),
    seller: textOr(t.seller, '', 100),
    buyer: textOr(t.buyer, '', 100),
    traded_at: numberOr(t.traded_at),
    side: textOr(t.side, '', 20),
  };
}

export const readOffers = (v: unknown): Offer[] => records(v).map(readOffer);
export const readTrades = (v: unknown): Trade[] => records(v).map(readTrade);
