// What a feature brings to the page, listed in src/features/index.tsx.
import type { ComponentType } from 'preact';
import type { Screen } from '../util/routes';
import type { PageState } from '../state/store';
import type { Frame } from './controller';

export type ScreenName = Screen['screen'];

export interface Feature {
  /** What sign-out resets of its fields. */
  signedOut?: Partial<PageState>;
  /** What a session end (a 401 of the account data) resets of its fields. */
  sessionEnded?: Partial<PageState>;
  /** The screens it draws, by the names of the route table (util/routes.ts `screenOf`). */
  screens?: Partial<Record<ScreenName, ComponentType<{ screen: Screen }>>>;
  /** Plugs its actions into the frame's hooks; called once, when the frame is made. */
  connect?(frame: Frame): void;
}
