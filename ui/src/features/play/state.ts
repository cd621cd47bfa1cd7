import type { ClientState, ProgressEvent } from '../../host/commands';

declare module '../../state/store' {
  interface PageState {
    /** The last client state. */
    client: ClientState | null;
    /** The last client progress event while a task runs. */
    progress: ProgressEvent | null;
    /** The one-line status under the Play button. */
    status: string | null;
  }
}

export const playStart = { client: null, progress: null, status: null };
