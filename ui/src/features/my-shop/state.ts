import type { PersonalShop } from '../../api/shopModel';

declare module '../../state/store' {
  interface PageState {
    myShop: PersonalShop | null;
  }
}

export const myShopStart = { myShop: null };
