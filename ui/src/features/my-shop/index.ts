// The personal shop: the account's own offers, loaded once when a header is shown. Sign-out and
// a session's end stop the reveal show and forget the shop.
import type { Feature } from '../../frame/feature';
import { MyShopActions } from './actions';
import { MyShopScreen } from './MyShopScreen';
import { myShopStart } from './state';

const FORGOTTEN = { myShop: null, myShopLoaded: false, myShopReroll: null, myShopStage: null, myShopBusy: [], myShopTurning: [] };

export const myShopFeature = {
  start: myShopStart,
  signedOut: FORGOTTEN,
  sessionEnded: FORGOTTEN,
  screens: { myShop: MyShopScreen },
  stop: (frame) => frame.use(MyShopActions).stop(),
  connect: (frame) => frame.hooks.onHeaderShown.push(() => frame.use(MyShopActions).loadShop()),
} satisfies Feature;
