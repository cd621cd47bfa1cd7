// Play, the client update and the settings record.
import type { Feature } from '../../frame/feature';
import { PlayActions } from './actions';
import { playStart } from './state';

export const playFeature = {
  start: playStart,
  services: (frame) => ({
    refreshClient: () => frame.use(PlayActions).refreshClient(),
    updateClient: () => frame.use(PlayActions).updateClient(),
    saveSettings: (change) => frame.use(PlayActions).saveSettings(change),
  }),
} satisfies Feature;
