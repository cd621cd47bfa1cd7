import type { BondsOffer } from '../../api/packsModel';

export interface PurchaseBanner {
  text: string;
  tone: 'ok' | 'wait' | 'muted';
}

declare module '../../state/store' {
  interface PageState {
    bonds: BondsOffer | null;
    /** The purchase banner over the store screens. */
    purchase: PurchaseBanner | null;
  }
}

export const tokensStart = { bonds: null, purchase: null };
