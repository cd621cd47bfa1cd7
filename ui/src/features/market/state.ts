import type { Offer, Trade } from '../../components/TradingPost';

export interface MarketState {
  /** The search text as typed. */
  search: string;
  /** Null before the first answer. */
  offers: Offer[] | null;
  /** The trimmed search text the shown offers answer. */
  offersFor: string;
  offersError: string | null;
  trades: Trade[] | null;
  tradesError: string | null;
}

declare module '../../state/store' {
  interface PageState {
    market: MarketState;
    /** The recent trades of the home screen's activity list; null while none arrived. */
    activity: Trade[] | null;
    activityFailed: boolean;
    /** The item-picture service's address from the server's configuration; null for none. */
    itemPictureBase: string | null;
  }
}

export const MARKET_START: MarketState = { search: '', offers: null, offersFor: '', offersError: null, trades: null, tradesError: null };

export const marketStart = { market: MARKET_START, activity: null, activityFailed: false, itemPictureBase: null };
