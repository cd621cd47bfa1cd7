// What a feature brings to the page. Each feature declares itself in its own folder
// (features/<area>/index.ts); src/features/index.tsx only lists them.
import type { ComponentType } from 'preact';
import type { Screen } from '../util/routes';
import type { PageState } from '../state/store';
import type { Frame } from './controller';
import type { FrameServices } from './services';

export type ScreenName = Screen['screen'];

export interface Feature {
  /** Its fields of the page state with their start values (declared in its state.ts). */
  start?: Partial<PageState>;
  /** What sign-out resets of its fields. */
  signedOut?: Partial<PageState>;
  /** What a session end (a 401 of the account data) resets of its fields. */
  sessionEnded?: Partial<PageState>;
  /** The screens it draws, by the names of the route table (util/routes.ts `screenOf`). */
  screens?: Partial<Record<ScreenName, ComponentType<{ screen: Screen }>>>;
  /**
   * Stops its work that may outlive a screen (a watch, a show, polls, the chat) and forgets
   * what it loaded for the account: run at sign-out and at a session's end, before the fields
   * are reset, so that no answer of the old session lands afterwards.
   */
  stop?(frame: Frame): void;
  /** The work of its that other features ask for by name (frame/services.ts). */
  services?(frame: Frame): Partial<FrameServices>;
  /** Plugs its actions into the frame's other hooks; called once, when the frame is made. */
  connect?(frame: Frame): void;
}
