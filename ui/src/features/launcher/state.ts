import type { LauncherUpdateStatus, ProgressEvent } from '../../host/commands';

declare module '../../state/store' {
  interface PageState {
    /** The last result of the launcher update check. */
    launcherUpdate: LauncherUpdateStatus | null;
    /** The self-update's progress while it runs (drives the overlay). */
    launcherUpdating: ProgressEvent | null;
    /** A check runs. */
    launcherChecking: boolean;
    /** Why the last check failed, when it did (its result then says nothing). */
    launcherCheckError: string | null;
  }
}

export const launcherStart = { launcherUpdate: null, launcherUpdating: null, launcherChecking: false, launcherCheckError: null };
