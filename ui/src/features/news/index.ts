// The news screen.
import type { Feature } from '../../frame/feature';
import { NewsScreen } from './NewsScreen';

export const newsFeature = { screens: { news: NewsScreen } } satisfies Feature;
