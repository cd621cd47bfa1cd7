// The wiki: staff pages in a frame of their own, with a search over their index.
import type { Feature } from '../../frame/feature';
import { WikiScreen } from './WikiScreen';
import { wikiStart } from './state';

export const wikiFeature = { start: wikiStart, screens: { wiki: WikiScreen } } satisfies Feature;
