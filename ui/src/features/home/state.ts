import type { HomeContent } from '../../api/homeModel';

declare module '../../state/store' {
  interface PageState {
    /** The home content; empty content once a first load failed. */
    home: HomeContent | null;
  }
}

export const homeStart = { home: null };
