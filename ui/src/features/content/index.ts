// Content pages, and the pages other features ask for.
import type { Feature } from '../../frame/feature';
import { ContentActions } from './actions';
import { ContentScreen } from './ContentScreen';
import { contentStart } from './state';

export const contentFeature = {
  start: contentStart,
  screens: { page: ContentScreen },
  services: (frame) => ({
    ensurePage: (slug) => frame.use(ContentActions).ensure(slug),
  }),
} satisfies Feature;
