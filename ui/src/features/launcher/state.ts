import type { LauncherUpdateStatus, ProgressEvent } from '../../host/commands';

declare module '../../state/store' {
  interface PageState {
    /** The last result of the launcher update check. */
    launcherUpdate: LauncherUpdateStatus | null;
    /** The self-update's progress while it runs (drives the overlay). */
    launcherUpdating: ProgressEvent | null;
  }
}

export const launcherStart = { launcherUpdate: null, launcherUpdating: null };
