// The hiscores screen.
import type { Feature } from '../../frame/feature';
import { HiscoresActions } from './actions';
import { HiscoresScreen } from './HiscoresScreen';
import { hiscoresStart } from './state';

export const hiscoresFeature = {
  start: hiscoresStart,
  screens: { hiscores: HiscoresScreen },
  stop: (frame) => frame.use(HiscoresActions).stop(),
} satisfies Feature;
