// The store: its catalogue is the account's view (stock, own amounts), so sign-out drops it.
import type { Feature } from '../../frame/feature';
import { StoreActions } from './actions';
import { StoreScreen } from './StoreScreen';
import { storeStart } from './state';

export const storeFeature = {
  start: storeStart,
  signedOut: { store: null },
  screens: { store: StoreScreen },
  stop: (frame) => frame.use(StoreActions).stop(),
  services: (frame) => ({
    loadStore: () => frame.use(StoreActions).loadStore(),
  }),
} satisfies Feature;
