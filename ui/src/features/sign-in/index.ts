// The sign-in screens: drawn by the frame while signed out, so no screen of the route table.
import type { Feature } from '../../frame/feature';
import { signInStart } from './state';

export const signInFeature = { start: signInStart } satisfies Feature;
