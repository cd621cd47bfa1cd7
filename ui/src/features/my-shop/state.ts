import type { PersonalShop, RerollOffer } from '../../api/shopModel';
import type { Stage } from './show';

declare module '../../state/store' {
  interface PageState {
    myShop: PersonalShop | null;
    /** A load of the shop has ended (so no shop means "closed", not "loading"). */
    myShopLoaded: boolean;
    myShopReroll: RerollOffer | null;
    myShopRerolling: boolean;
    /** The reveal show's stage while it is on screen. */
    myShopStage: Stage | null;
    /** Reduced motion: slots whose reveal is being asked, and slots turning in place. */
    myShopBusy: number[];
    myShopTurning: number[];
  }
}

export const myShopStart = {
  myShop: null,
  myShopLoaded: false,
  myShopReroll: null,
  myShopRerolling: false,
  myShopStage: null,
  myShopBusy: [],
  myShopTurning: [],
};
