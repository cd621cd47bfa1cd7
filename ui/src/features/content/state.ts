import type { PageSlot } from '../../api/contentModel';

declare module '../../state/store' {
  interface PageState {
    /** Content pages remembered per slug while the page lives (the wiki's too). */
    pages: Record<string, PageSlot>;
  }
}

export const contentStart = { pages: {} };
