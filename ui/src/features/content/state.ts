import type { ContentPage } from './model';

/** One slug's page: undefined until its first answer; null when the server has none. */
export interface PageSlot {
  page: ContentPage | null | undefined;
  error: string | null;
  loading: boolean;
}

declare module '../../state/store' {
  interface PageState {
    /** Content pages remembered per slug while the page lives (the wiki's too). */
    pages: Record<string, PageSlot>;
  }
}

export const contentStart = { pages: {} };

export const EMPTY_SLOT: PageSlot = { page: undefined, error: null, loading: false };
