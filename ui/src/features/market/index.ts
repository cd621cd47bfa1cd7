// The Trading Post screen and the home screen's activity list: their polls end at sign-out and at
// a session's end as they do when their screen is left.
import type { Feature } from '../../frame/feature';
import { MarketActions } from './actions';
import { MarketScreen } from './MarketScreen';
import { marketStart } from './state';

export const marketFeature = {
  start: marketStart,
  screens: { market: MarketScreen },
  stop: (frame) => frame.use(MarketActions).stop(),
  services: (frame) => ({
    showActivity: () => frame.use(MarketActions).showActivity(),
    hideActivity: () => frame.use(MarketActions).hideActivity(),
  }),
} satisfies Feature;
