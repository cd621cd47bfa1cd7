// The home screen's content and the character card's model. Its screen puts other features'
// pieces beside its own, so the feature list composes it.
import type { Feature } from '../../frame/feature';
import { HomeActions } from './actions';
import { homeStart } from './state';

export const homeFeature = {
  start: homeStart,
  services: (frame) => ({
    loadHome: () => frame.use(HomeActions).loadHome(),
    characterModel: (login) => frame.use(HomeActions).characterModel(login),
  }),
} satisfies Feature;
