// How views reach the page: one context, and a hook that subscribes for the view's lifetime.
import { createContext } from 'preact';
import { useContext, useEffect, useReducer } from 'preact/hooks';
import type { Page } from '../state/page';
import type { PageState } from '../state/store';

export const PageContext = createContext<Page>(null as unknown as Page);

export function usePage(): Page {
  return useContext(PageContext);
}

/** The state record; the view re-renders after each batch of changes while it is shown. */
export function usePageState(): PageState {
  const page = usePage();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const seen = page.store.version;
  useEffect(() => page.store.subscribe(redraw as () => void, seen), [page]);
  return page.store.state;
}
