// The launcher's self-update.
import type { Feature } from '../../frame/feature';
import { LauncherActions } from './actions';
import { launcherStart } from './state';

export const launcherFeature = {
  start: launcherStart,
  services: (frame) => ({
    checkLauncherUpdate: (autoInstall) => frame.use(LauncherActions).checkLauncherUpdate(autoInstall),
    installLauncherUpdate: () => frame.use(LauncherActions).installLauncherUpdate(),
  }),
} satisfies Feature;
