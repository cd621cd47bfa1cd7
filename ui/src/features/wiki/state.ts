import type { SearchEntry } from './model';

declare module '../../state/store' {
  interface PageState {
    /** The search index, once built. */
    wikiIndex: SearchEntry[] | null;
    /** The contents box folded away (for every article while the page lives). */
    wikiContentsHidden: boolean;
  }
}

export const wikiStart = { wikiIndex: null, wikiContentsHidden: false };
